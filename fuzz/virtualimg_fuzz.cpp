// Item-tree text naming the virtual-image kinds, read as a layout file is
// read, on any bytes: nothing raises out of the reader, what was read saves,
// and the saved text reads back into the same lines. Files the statements
// name are looked up in a folder of the fuzzer's own (empty: every load
// fails as a missing file does).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "fuzz/support/FuzzTree.h"
#include "items/QldVirtualImg.h"
#include "items/Quelda.h"
#include "items/SimpleQuelde.h"

namespace {

std::string g_folder;

TQueldaPtr NewRoot() { return FuzzTree::NewRoot<TQuelda>(g_folder); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TQuelda::ResetRegistry();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  g_folder = FuzzTree::ScratchFolder("pool") + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text = Low::TextFromFileBytes(std::string_view(reinterpret_cast<const char*>(Data), Size));
  const TsText lines = QueldeLow::SplitLines(std::string_view(text));

  TQueldaPtr root = NewRoot();
  root->ParseTreeLines(lines);
  root->GetTreeBoundsF();
  const TsText saved = FuzzTree::Saved(root.get());
  // Loads of missing files fail again: only the lines must agree.
  TQueldaPtr again = NewRoot();
  again->ParseTreeLines(saved);
  if (FuzzTree::Saved(again.get()) != saved) std::abort();
  return 0;
}
