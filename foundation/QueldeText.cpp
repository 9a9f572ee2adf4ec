#include "foundation/QueldeText.h"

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

std::vector<std::string_view> SplitLineViews(std::string_view Text) {
  std::vector<std::string_view> lines;
  const size_t nul = Text.find('\0');
  if (nul != std::string_view::npos) Text = Text.substr(0, nul);
  if (Text.empty()) return lines;
  const char* p = Text.data();
  const char* const end = p + Text.size();
  // The next CR and the next LF at or after p, each looked for again only
  // once p has passed it, so the text is scanned about twice in all (by
  // memchr, which reads many bytes at a time).
  auto next = [&](char C) {
    const void* at = std::memchr(p, C, static_cast<size_t>(end - p));
    return at ? static_cast<const char*>(at) : end;
  };
  const char* cr = next('\r');
  const char* lf = next('\n');
  while (p < end) {
    if (cr < p) cr = next('\r');
    if (lf < p) lf = next('\n');
    const char* const stop = cr < lf ? cr : lf;
    lines.emplace_back(p, static_cast<size_t>(stop - p));
    p = stop;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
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
  // Walk the lines in place: no list is built for a lookup.
  const size_t nul = Text.find('\0');
  if (nul != std::string_view::npos) Text = Text.substr(0, nul);
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n) {
    size_t start = i;
    while (i < n && Text[i] != '\r' && Text[i] != '\n') ++i;
    std::string_view line = Text.substr(start, i - start);
    if (i < n && Text[i] == '\r') ++i;
    if (i < n && Text[i] == '\n') ++i;
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && Low::SameText(line.substr(0, eq), Name)) return line.substr(eq + 1);
  }
  return std::string_view();
}

} // namespace QueldeLow
