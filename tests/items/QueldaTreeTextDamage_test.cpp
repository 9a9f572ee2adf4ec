// The item-tree reader and the item-script reader on damaged files: a
// layout written by the program, cut at every length and with bytes
// replaced at every place, is read as the program reads a file. Whatever
// comes in, the reader neither crashes nor reads past its input, and what it
// read can be saved and read back unchanged.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "items/Quelda.h"
#include "tests/items/TestKinds.h"
#include "tests/support/DamageLoops.h"
#include "tests/support/TestEnv.h"

using TestEnv::ForEachCut;
using TestEnv::ForEachReplaced;

namespace {

class Damage : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestKinds(); }
  void TearDown() override { EXPECT_EQ(TQldCel::Alive, 0); }

  // A layout as the program writes it: nesting, Japanese names and values,
  // quoted values with separators inside, floats, colours, partners found
  // by Id, a picture file inside the folder.
  std::string Layout() {
    auto root = TQuelda::New<TQldMat>();
    root->SetFolder(FDir.Str());
    root->SetScript("name(プール);size(4000,3000);col(10,20,30);");
    auto* group = root->NewChild<TQldMat>("name(群);id(\"G 1\");posf(12.5,-3.25E-5);zorder(2);facecol(1,2,3);");
    group->NewChild<TQldCel>("name(写真);id(\"P1\");partner(\"P2\");atrb(説明,\"夜景; (東京)\");opacity(0.5);");
    group->NewChild<TQldCel>("name(p2);id(\"P2\");partner(\"P1\");file(\"sub/写真 1.jpg\");inkdens(0.25);");
    root->NewChild<TQldCel>("name(last);linecol(9,9,9);LineOpq(0.75);visible(0);CreationTime(2024-05-01);");
    const std::string file = FDir / "layout.qld2";
    root->SaveTreeToFile(file);
    return TestEnv::ReadFile(file);
  }

  // Reads Bytes as a list of lines decoded from a file's bytes, then checks
  // that what was read saves, that the saved text reads back clean and the
  // same, and that LoadTreeFromFile, which reads the file on views of its
  // text, reads the same tree.
  void ReadAndSaveAgain(std::string_view Bytes) {
    const std::string text = Low::TextFromFileBytes(Bytes);
    ASSERT_TRUE(Low::IsValidUtf8(text));
    auto root = TQuelda::New<TQldMat>();
    root->SetFolder(FDir.Str());
    root->ParseTreeLines(QueldeLow::SplitLines(std::string_view(text)), "damaged");
    TsText saved;
    ASSERT_NO_THROW(root->GetTreeLines(saved));
    const std::string file = FDir / "damaged.qld2";
    TestEnv::WriteFile(file, std::string(Bytes));
    auto loaded = TQuelda::New<TQldMat>();
    loaded->LoadTreeFromFile(file);
    TsText loadedLines;
    ASSERT_NO_THROW(loaded->GetTreeLines(loadedLines));
    EXPECT_EQ(loadedLines, saved);
    auto again = TQuelda::New<TQldMat>();
    again->SetFolder(FDir.Str());
    EXPECT_TRUE(again->ParseTreeLines(saved));
    TsText resaved;
    again->GetTreeLines(resaved);
    EXPECT_EQ(resaved, saved);
  }

  // One item-script line: read within a reader's fault scope, as files are,
  // it never raises; read as the program's own script, it takes effect or
  // raises a clear error. Either way what was read writes and reads back.
  void ReadScript(std::string_view Script) {
    auto item = TQuelda::New<TQldCel>();
    item->SetFolder(FDir.Str());
    {
      Quelda::TScriptFaults faults("damaged script");
      ASSERT_NO_THROW(item->SetScript(Script));
    }
    const std::string written = item->GetScript();
    auto again = TQuelda::New<TQldCel>();
    again->SetFolder(FDir.Str());
    again->SetScript(written);
    EXPECT_EQ(again->GetScript(), written);

    auto strict = TQuelda::New<TQldCel>();
    try {
      strict->SetScript(Script);
    } catch (const EConvertError&) {
    } catch (const EQuelde&) {
    }
  }

  TestEnv::TempDir FDir;
};

} // namespace

TEST_F(Damage, LayoutCutAtEveryLength) {
  const std::string bytes = Layout();
  ASSERT_GT(bytes.size(), 300u);
  ForEachCut(bytes, [&](std::string_view B) { ReadAndSaveAgain(B); });
}

TEST_F(Damage, LayoutWithBytesReplaced) {
  ForEachReplaced(Layout(), [&](std::string_view B) { ReadAndSaveAgain(B); });
}

TEST_F(Damage, ScriptLineCutAndReplaced) {
  auto source = TQuelda::New<TQldCel>();
  source->SetFolder(FDir.Str());
  source->SetScript(
      "name(写真);id(\"P1\");uid(\"u;1\");partner(\"P2\");size(320,240);posf(1.5,-2E-7);atrb(k,\"a, b\");"
      "col(1,2,3);facecol(4,5,6);FaceOpq(0.5);opacity(0.25);zorder(3);file(\"p.jpg\");");
  const std::string line = source->GetScript();
  ForEachCut(line, [&](std::string_view S) { ReadScript(S); });
  ForEachReplaced(line, [&](std::string_view S) { ReadScript(S); });
}
