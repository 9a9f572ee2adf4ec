// A layout file of any bytes naming the drawing board's and the scene
// painter's kinds (boards, pads, leaves, chips, nibs, pen and polygon faces,
// scene cels, stems and seats), read by a folder canvas as a folder is
// opened, then painted once on a small screen, as the opened folder is
// shown: nothing raises out of the reader or the paint; a read that fails
// leaves the scene as it was; and what the canvas then writes reads back as
// the scene it wrote (the painter and its faces, the canvas's own, are never
// written). What the text asks of pixels, faces and off-screens is bounded
// by the load's budget, so no input of a few bytes costs much.

#include <cstdint>
#include <string>

#include "canvas/Sondal2Lib.h"
#include "fuzz/support/FuzzCanvas.h"

namespace {

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = FuzzCanvas::SetUp();
  Sondal2Lib::RegisterClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzCanvas::LayoutRoundTrip(Data, Size, g_folder, true);
  return 0;
}
