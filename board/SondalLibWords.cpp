/*
 * Turns statements of a leaf's script into fields and the fields back into statements.
 * ParseLeafWord takes one statement per call, and its result tells whether the statement was one
 * of its words; AppendLeafWords adds to the end of the script it is given.
 */
#include "board/SondalLibWords.h"

#include <cmath>

#include "foundation/Low.h"
#include "foundation/QueldeScript.h"
#include "items/QueldaScript.h"

namespace SondalLib {

double FiniteNumber(std::string_view Keyword, std::string_view Text) {
  const double v = QueldeLow::StrToFloat(Text);
  if (!std::isfinite(v))
    throw EConvertError(std::string(Keyword) + ": not a finite number: '" + std::string(Text) + "'");
  return v;
}

namespace {
// The position is the stored number, so 'M' is 2; another order would change what saved scripts
// mean.
constexpr char kSynthLetters[] = {'G', 'W', 'M', 'L'};
} // namespace

bool ParseSynth(std::string_view Statement, uint8_t& Synth) {
  std::string a[1];
  if (!QueldeLow::ParseCall("Synth", 1, Statement, a)) return false;
  const std::string letter = Low::UpperCase(a[0]);
  for (uint8_t m = 0; m < 4; ++m)
    if (letter.size() == 1 && letter[0] == kSynthLetters[m]) Synth = m;
  return true;
}

void AppendSynth(std::string& Script, uint8_t Synth) {
  Script += "Synth(";
  Script += Synth < 4 ? kSynthLetters[Synth] : 'G';
  Script += ");";
}

bool IsBlotCommand(std::string_view Command) {
  // Case counts here, unlike in the keywords of ParseLeafWord: "blotcolor" gets no pump words.
  return Command == "BlotColor" || Command == "BlotFltrA" || Command == "BlotFltrR";
}

bool TLeafWords::ParseLeafWord(std::string_view Statement, bool OldSpelling) {
  const QueldeLow::TCallParts call = QueldeLow::CutCall(Statement);
  std::string_view a[2];
  // The count is tested before the keyword, so a known word with two arguments gives false.
  if (QueldeLow::SplitArgs(call.ArgText, a) != 1) return false;
  const std::string_view key = call.Keyword;
  if (Low::SameText(key, "Diffusion") || (OldSpelling && Low::SameText(key, "Diffsion"))) {
    // FiniteNumber raises before the assignment, so a refused number leaves the old Diffusion.
    Diffusion = FiniteNumber(key, a[0]);
    return true;
  }
  std::string* text = nullptr;
  if (Low::SameText(key, "DiffuseMode"))
    text = &DiffuseMode;
  else if (Low::SameText(key, "SproutCmd"))
    text = &SproutCmd;
  else if (Low::SameText(key, "CelState"))
    text = &CelState;
  else if (Low::SameText(key, "SeedCel"))
    text = &SeedCel;
  else if (Low::SameText(key, "SproutCel"))
    text = &SproutCel;
  else
    return false;
  *text = Quelda::BareValue(key, a[0]);
  return true;
}

void TLeafWords::AppendLeafWords(std::string& Script) const {
  using QueldeLow::FormatCall;
  // NaN or an infinity goes out as 0, since ParseLeafWord would raise on it.
  Script += FormatCall("Diffusion", {std::isfinite(Diffusion) ? Diffusion : 0.0}, 3);
  if (IsBlotCommand(SproutCmd)) {
    Script += FormatCall("BlotPumpUp", {BlotPumpUp}, 3);
    Script += FormatCall("BlotPumpDown", {BlotPumpDown}, 3);
  }
  auto text = [&Script](std::string_view Keyword, const std::string& Value) {
    // An empty text writes nothing, so a later read leaves that field as it was.
    if (!Value.empty()) Script += FormatCall(Keyword, {Quelda::BareArg(Keyword, Value)}, 3);
  };
  text("DiffuseMode", DiffuseMode);
  text("SproutCmd", SproutCmd);
  text("CelState", CelState);
  text("SeedCel", SeedCel);
  text("SproutCel", SproutCel);
}

} // namespace SondalLib
