// A board file of any bytes, opened on the drawing board as the board folder
// of a picture holds it: nothing raises out of the open and nothing is read
// after it was freed; a refused file is left as it was, with nothing made
// beside it; a board that opened saves, and what it saved opens again (read
// cleanly, org of the same size) and saves to the same bytes. The board's
// messages are answered by a host that shows nothing (without a window
// they would fill the fuzzer's log).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "fuzz/support/FuzzTree.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"
#include "items/SimpleQueldeImg.h"
#include "platform/Dialogs.h"

namespace {

namespace fs = std::filesystem;

Dialogs::TSilentHost g_dialogs;
std::string g_folder;   // the picture's folder
std::string g_picture;  // rose.jpg in it
std::string g_board;    // its board folder
std::string g_file;     // the board file

std::string Read(const std::string& File) {
  std::string bytes;
  if (Low::ReadWholeFile(File, bytes) != 0) return "(unreadable)";
  return bytes;
}

// Every path under the picture's folder, sorted.
std::vector<std::string> Listing() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(g_folder, ec)) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

void Fail(const char* What, const std::string& A = {}, const std::string& B = {}) {
  std::fprintf(stderr, "%s\n--- first:\n%s\n--- second:\n%s\n", What, A.c_str(), B.c_str());
  std::abort();
}

// The size of org in the board's scene; (-1, -1) without org.
std::pair<int32_t, int32_t> OrgSize(TQldSondal& Board) {
  TQuelda* org = Board.SceneItem("org");
  return org ? std::pair{org->GetWidth(), org->GetHeight()} : std::pair{-1, -1};
}

// Opens the picture on a new board and saves it; false when the open was
// refused. The board file's bytes after the save in Saved, org's size in
// Org.
bool OpenAndSave(std::string& Saved, std::pair<int32_t, int32_t>& Org) {
  TQueldaPtrOf<TQldSondal> board = TQuelda::New<TQldSondal>();
  if (!board->Open(g_picture)) return false;
  Org = OrgSize(*board);
  try {
    board->SaveBoard();
  } catch (const std::exception& e) {
    Fail("a board that opened does not save", e.what());
  }
  Saved = Read(g_file);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  SondalLib::RegisterClasses();
  Dialogs::SetHost(&g_dialogs);
  g_folder = FuzzTree::ScratchFolder("board");
  g_picture = g_folder + "/rose.jpg";
  g_board = g_folder + "/rose.sndl";
  g_file = g_board + "/rose.qld";
  TPixelMapRGB picture;
  picture.SetSize(8, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) picture.SetPixelRGB(x, y, static_cast<TColor>(x * 30 + y * 0x2000));
  if (!QldIo::SavePixelMap(picture, g_picture)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  std::error_code ec;
  fs::remove_all(g_board, ec);
  fs::create_directories(g_board, ec);
  fs::copy_file(g_picture, g_board + "/rose.jpg", ec);
  QldIo::WriteStringToFile(bytes, g_file);
  const std::vector<std::string> before = Listing();

  std::string first;
  std::pair<int32_t, int32_t> firstOrg;
  if (!OpenAndSave(first, firstOrg)) {
    if (Read(g_file) != bytes) Fail("a refused board file changed", std::string(bytes), Read(g_file));
    if (Listing() != before) Fail("a refused board file made files");
    return 0;
  }
  const std::vector<std::string> afterFirst = Listing();
  std::string second;
  std::pair<int32_t, int32_t> secondOrg;
  if (!OpenAndSave(second, secondOrg)) Fail("a saved board does not open again", first);
  if (second != first) Fail("a saved board saves otherwise when opened again", first, second);
  if (secondOrg != firstOrg) Fail("org changed its size when opened again", first, second);
  // The first opening may have kept the input as unread; the second keeps
  // nothing.
  for (const std::string& p : Listing())
    if (p.rfind(g_board + "/rose-unreadable", 0) == 0 && !std::binary_search(afterFirst.begin(), afterFirst.end(), p))
      Fail("a saved board did not read cleanly", first, p);
  return 0;
}
