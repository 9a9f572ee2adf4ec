#include "foundation/QueldeText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/Low.h"

TSimpleText::TSimpleText() { FLines.resize(static_cast<size_t>(FCapacity)); }

void TSimpleText::Add(std::string S) {
  FLines[static_cast<size_t>(FCount)] = std::move(S);
  ++FCount;
  if (FCount >= FCapacity) {
    FCapacity += FGrowBy;
    FLines.resize(static_cast<size_t>(FCapacity));
  }
}

TsText TSimpleText::GetLines() const { return TsText(FLines.begin(), FLines.begin() + FCount); }

void TSimpleText::SaveToFile(const std::string& FileName) const {
  if (!QueldeLow::SaveLinesToFile(GetLines(), FileName)) throw EInOutError("cannot write " + FileName);
}

namespace QueldeLow {

std::string JoinLines(const TsText& Lines) {
  size_t total = 0;
  for (const auto& l : Lines) total += l.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& l : Lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

namespace {

// The first CR or LF in [P, End), or End. Eight bytes at a time: a byte is
// one of them where it is zero after an XOR with that byte, and the lowest
// zero byte of a word is the lowest one the borrow trick marks (a mark
// above a zero byte may be false, never one below it).
const char* FindLineEnd(const char* P, const char* End) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    constexpr uint64_t kCr = kOnes * '\r', kLf = kOnes * '\n';
    for (; End - P >= 8; P += 8) {
      uint64_t w;
      std::memcpy(&w, P, sizeof w);
      const uint64_t cr = w ^ kCr, lf = w ^ kLf;
      const uint64_t marks = (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
      if (marks) return P + std::countr_zero(marks) / 8;
    }
  }
  while (P < End && *P != '\r' && *P != '\n') ++P;
  return P;
}

} // namespace

TLineCursor::TLineCursor(std::string_view Text) {
  const size_t nul = Text.find('\0');
  if (nul != std::string_view::npos) Text = Text.substr(0, nul);
  if (Text.empty()) return;
  FP = Text.data();
  FEnd = FP + Text.size();
}

bool TLineCursor::Next(std::string_view& Line) {
  if (FP == FEnd) return false;
  const char* const stop = FindLineEnd(FP, FEnd);
  Line = std::string_view(FP, static_cast<size_t>(stop - FP));
  FP = stop;
  PassLineEnd();
  return true;
}

void TLineCursor::Pass(size_t Length) {
  FP += std::min(Length, static_cast<size_t>(FEnd - FP));
  PassLineEnd();
}

void TLineCursor::PassLineEnd() {
  if (FP < FEnd && *FP == '\r') ++FP;
  if (FP < FEnd && *FP == '\n') ++FP;
}

size_t CountLines(std::string_view Text) {
  TLineCursor lines(Text);
  size_t n = 0;
  for (std::string_view line; lines.Next(line);) ++n;
  return n;
}

std::vector<std::string_view> SplitLineViews(std::string_view Text) {
  std::vector<std::string_view> lines;
  TLineCursor cursor(Text);
  for (std::string_view line; cursor.Next(line);) lines.push_back(line);
  return lines;
}

TsText SplitLines(std::string_view Text) {
  const std::vector<std::string_view> views = SplitLineViews(Text);
  return TsText(views.begin(), views.end());
}

TsText SplitLines(const char* P) {
  if (!P) return TsText();
  return SplitLines(std::string_view(P));
}

void AppendLine(std::string S, TsText& Lines) { Lines.push_back(std::move(S)); }

bool LoadTextFromFile(const std::string& FileName, std::string& Text) {
  std::string bytes;
  if (Low::ReadWholeFile(FileName, bytes) != 0) return false;
  Low::DecodeFileBytes(bytes);
  Text = std::move(bytes);
  return true;
}

bool LoadLinesFromFile(const std::string& FileName, TsText& Lines) {
  std::string text;
  if (!LoadTextFromFile(FileName, text)) return false;
  Lines = SplitLines(text);
  return true;
}

bool SaveLinesToFile(const TsText& Lines, const std::string& FileName) {
  return Low::SafeWriteFile(FileName, JoinLines(Lines)) == 0;
}

namespace {

// Where the first OpenMark starts (O), where the text after it starts
// (From) and where the first CloseMark starts (C); false when either is
// missing or the close mark comes first. An open mark that overlaps the
// close mark leaves nothing between (From = C).
bool FindMarkers(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark, size_t& O,
                 size_t& From, size_t& C) {
  O = Text.find(OpenMark);
  C = Text.find(CloseMark);
  if (O == std::string_view::npos || C == std::string_view::npos || O >= C) return false;
  From = O + OpenMark.size() <= C ? O + OpenMark.size() : C;
  return true;
}

} // namespace

void SplitByMarkers(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                    std::string& Before, std::string& Between, std::string& After) {
  size_t o = 0, from = 0, c = 0;
  if (FindMarkers(Text, OpenMark, CloseMark, o, from, c)) {
    Before.assign(Text.substr(0, o));
    Between.assign(Text.substr(from, c - from));
    After.assign(Text.substr(c + CloseMark.size()));
  } else {
    Before.assign(Text);
    Between.clear();
    After.clear();
  }
}

std::string TextBetweenMarkers(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark) {
  return std::string(BetweenMarkersView(Text, OpenMark, CloseMark));
}

std::string_view BetweenMarkersView(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark) {
  size_t o = 0, from = 0, c = 0;
  return FindMarkers(Text, OpenMark, CloseMark, o, from, c) ? Text.substr(from, c - from) : std::string_view();
}

std::string ValueOf(std::string_view Text, std::string_view Name) { return std::string(ValueOfView(Text, Name)); }

std::string_view ValueOfView(std::string_view Text, std::string_view Name) {
  std::string_view value;
  ValuesOfView(Text, std::span<const std::string_view>(&Name, 1), std::span<std::string_view>(&value, 1));
  return value;
}

void ValuesOfView(std::string_view Text, std::span<const std::string_view> Names, std::span<std::string_view> Values) {
  // Walk the lines in place: no list is built for a lookup. Each name takes
  // the value of the first line that names it; a value found points into
  // Text, even an empty one, and one not found points nowhere.
  const size_t count = std::min(Names.size(), Values.size());
  for (size_t k = 0; k < count; ++k) Values[k] = std::string_view();
  size_t left = count;
  const size_t nul = Text.find('\0');
  if (nul != std::string_view::npos) Text = Text.substr(0, nul);
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n && left > 0) {
    size_t start = i;
    while (i < n && Text[i] != '\r' && Text[i] != '\n') ++i;
    std::string_view line = Text.substr(start, i - start);
    if (i < n && Text[i] == '\r') ++i;
    if (i < n && Text[i] == '\n') ++i;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, eq);
    for (size_t k = 0; k < count; ++k)
      if (!Values[k].data() && Low::SameText(name, Names[k])) {
        Values[k] = line.substr(eq + 1);
        --left;
      }
  }
}

std::string HtmlEscape(std::string_view Text) {
  std::string out;
  AppendHtmlEscaped(out, Text);
  return out;
}

void AppendHtmlEscaped(std::string& Out, std::string_view Text) {
  Out.reserve(Out.size() + Text.size());
  // Runs of bytes that stay as they are go in whole.
  size_t run = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char* ref = nullptr;
    switch (Text[i]) {
      case '&': ref = "&amp;"; break;
      case '<': ref = "&lt;"; break;
      case '>': ref = "&gt;"; break;
      case '"': ref = "&quot;"; break;
      case '\'': ref = "&#39;"; break;
      default: continue;
    }
    Out.append(Text.data() + run, i - run);
    Out += ref;
    run = i + 1;
  }
  Out.append(Text.data() + run, Text.size() - run);
}

} // namespace QueldeLow
