// A layout file of any bytes, read by a folder canvas as a folder is opened:
// nothing raises out of the reader; a read that fails leaves the scene as it
// was; and what the canvas then writes into the same file (the bytes around
// the block kept) reads back as the scene it wrote.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzCanvas.h"

namespace {

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = FuzzCanvas::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzCanvas::LayoutRoundTrip(Data, Size, g_folder, false);
  return 0;
}
