// The item-tree reader on any bytes, read as a layout file is read (decoded,
// split into lines, read into a root item, links finding their ends), and
// the bounds of everything read taken. Whatever they hold: the text is
// valid UTF-8, nothing raises, what was read saves, and the saved text reads
// back clean and writes the same lines again. A second read into the same
// item, after its children were freed, uses nothing of the first; a
// free-standing read frees all it made.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "fuzz/support/FuzzTree.h"
#include "items/QldDrafter.h"
#include "items/Quelda.h"
#include "tests/items/TestKinds.h"

namespace {

std::string g_folder;

TQueldaPtr NewRoot() { return FuzzTree::NewRoot<TQldMat>(g_folder); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterTestKinds();
  QldDrafter::RegisterClasses();
  g_folder = FuzzTree::ScratchFolder("pool") + "/";
  std::error_code ec;
  // A tree read without a folder resolves its file statements from the
  // working folder, and saving it writes there (a mesh its file): keep
  // that inside the scratch home, never where the fuzzer was started.
  std::filesystem::current_path(g_folder, ec);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text = Low::TextFromFileBytes(std::string_view(reinterpret_cast<const char*>(Data), Size));
  if (!Low::IsValidUtf8(text)) std::abort();
  const TsText lines = QueldeLow::SplitLines(std::string_view(text));

  TQueldaPtr root = NewRoot();
  root->ParseTreeLines(lines);
  root->GetTreeBoundsF();  // every item's bounds, links' from their ends
  const TsText saved = FuzzTree::Saved(root.get());
  TQueldaPtr again = NewRoot();
  if (!again->ParseTreeLines(saved)) std::abort();
  if (FuzzTree::Saved(again.get()) != saved) std::abort();

  root->DeleteChildren();
  root->ParseTreeLines(lines);

  try {
    TQueldaPtr loose = TQuelda::ParseTree(lines);
    if (loose) FuzzTree::Saved(loose.get());
  } catch (const EQuelde&) {
    // several top-level items: refused, everything read freed
  }
  return 0;
}
