#pragma once
// The words of a leaf's script (unit SondalLib): how a leaf was made, kept
// in its item script. The board's leaves and the scene painter's cels keep
// the same words with the same meanings, and read and write them here.
//
//   Diffusion(number);                 always written
//   BlotPumpUp(n);BlotPumpDown(n);     written for the blot commands only,
//                                      never read (a blot sets them itself)
//   DiffuseMode(text);SproutCmd(text);CelState(text);SeedCel(text);
//   SproutCel(text);                   each written bare when not empty
//
// Numbers must be finite; texts must be ones a script gives back as they
// are. Whatever breaks that raises, so a reader of files skips the
// statement and what loads can be saved.

#include <cstdint>
#include <string>
#include <string_view>

namespace SondalLib {

// The number Text of the statement Keyword; raises EConvertError for text
// that is not a finite number.
double FiniteNumber(std::string_view Keyword, std::string_view Text);

// The pigment synthesis word of layers and nibs: "Synth"(letter), G, W, M
// or L for 0..3 (any case). True when Statement is that word with one
// argument; Synth changes only for one of the four letters, any other text
// being taken and ignored.
bool ParseSynth(std::string_view Statement, uint8_t& Synth);
// "Synth(letter);" appended to Script; a value past 3 is written as G.
void AppendSynth(std::string& Script, uint8_t Synth);

// Whether a pigment command of the blot family ("BlotColor", "BlotFltrA",
// "BlotFltrR"), whose pump values the script keeps.
bool IsBlotCommand(std::string_view Command);

struct TLeafWords {
  // True when Statement is one of the words read (with one argument) and
  // was taken; OldSpelling also takes "Diffsion" for "Diffusion".
  bool ParseLeafWord(std::string_view Statement, bool OldSpelling);
  // The words, in the order above, appended to Script.
  void AppendLeafWords(std::string& Script) const;

  double Diffusion = 0;
  std::string DiffuseMode;
  int32_t BlotPumpUp = 0;
  int32_t BlotPumpDown = 0;
  std::string SproutCmd;
  std::string CelState;
  std::string SeedCel;
  std::string SproutCel;
};

} // namespace SondalLib
