#pragma once
// Text rasteriser: draws a line of text into a coverage mask (one byte per
// pixel, 0 = no ink, 255 = full ink) that the caller blends into its own
// pixels in any colour. The font is Noto Sans CJK JP, so Japanese text draws
// as well as ASCII.
//
// Drawing text needs a QGuiApplication (Qt's font database lives in it).
// The program makes its own application object before anything draws; code
// that runs without one (tests, tools) gets one from EnsureGuiApplication,
// which every routine here calls first.
//
// Main thread only: EnsureGuiApplication may make the application object,
// which Qt allows on the main thread alone (and keeps it in an unguarded
// global). Once the application exists, DrawText may run on any thread (the
// picture readers' placeholders are drawn on the picture cache's workers).

#include <cstdint>
#include <string_view>
#include <vector>

namespace TextRaster {

// Makes sure a QGuiApplication exists. When there is no application object
// yet, one is made and kept until the process ends (never destroyed, since
// destroying it after Qt's own globals at exit would crash); it uses the platform
// named by QT_QPA_PLATFORM, or "offscreen" when that is unset, so it never
// needs a display. False when a non-GUI application object (a bare
// QCoreApplication) is already running: text cannot be drawn then.
bool EnsureGuiApplication();

// A W x H coverage mask, rows top-down, W bytes per row.
struct TMask {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Coverage;
  uint8_t At(int32_t X, int32_t Y) const { return Coverage[static_cast<size_t>(Y) * Width + X]; }
};

// Text (UTF-8) drawn anti-aliased in a W x H mask with the top-left corner of
// its character cell at (X, Y) (the cell is the font's ascent plus descent
// high; the baseline lies one ascent below Y), the font's em height being
// PixelHeight pixels. Ink outside the mask is clipped. An empty mask (all 0)
// when W or H is not positive, PixelHeight < 1, or no GUI application can be
// had.
TMask DrawText(int32_t W, int32_t H, int32_t X, int32_t Y, std::string_view Text, int32_t PixelHeight);

} // namespace TextRaster
