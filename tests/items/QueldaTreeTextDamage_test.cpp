// The item-tree reader and the item-script reader on damaged files: a
// layout written by the program, cut at every length and with bytes
// replaced at every place, is read as the program reads a file. Whatever
// comes in, the reader neither crashes nor reads past its input, and what it
// read can be saved and read back unchanged.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "items/Quelda.h"
#include "tests/items/TestKinds.h"
#include "tests/support/TestEnv.h"

namespace {

// Bytes in a heap block of exactly their size, so that a read past the end
// is caught by the address sanitizer.
class TExact {
public:
  explicit TExact(std::string_view B) : FData(std::make_unique<char[]>(B.size())), FSize(B.size()) {
    if (FSize) std::memcpy(FData.get(), B.data(), FSize);
  }
  std::string_view View() const { return {FData.get(), FSize}; }

private:
  std::unique_ptr<char[]> FData;
  size_t FSize = 0;
};

class Damage : public ::testing::Test {
protected:
  void SetUp() override {
    TQuelda::ResetRegistry();
    TQuelda::RegisterClass<TQldMat>();
    TQuelda::RegisterClass<TQldCel>();
  }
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

  // Reads Bytes as LoadTreeFromFile reads a file's bytes, then checks that
  // what was read saves, and that the saved text reads back clean and the
  // same.
  void ReadAndSaveAgain(std::string_view Bytes) {
    const TExact exact(Bytes);
    const std::string text = Low::TextFromFileBytes(exact.View());
    ASSERT_TRUE(Low::IsValidUtf8(text));
    auto root = TQuelda::New<TQldMat>();
    root->SetFolder(FDir.Str());
    root->ParseTreeLines(QueldeLow::SplitLines(std::string_view(text)), "damaged");
    TsText saved;
    ASSERT_NO_THROW(root->GetTreeLines(saved));
    auto again = TQuelda::New<TQldMat>();
    again->SetFolder(FDir.Str());
    EXPECT_TRUE(again->ParseTreeLines(saved));
    TsText resaved;
    again->GetTreeLines(resaved);
    EXPECT_EQ(resaved, saved);
  }

  TestEnv::TempDir FDir;
};

// Replacements tried at every place: the separators of the syntax, line
// ends, NUL, bytes that break UTF-8, and the byte with its top bit flipped.
std::string Replacements(char Original) {
  return std::string("\";(){},\n\0\xFF", 11) + static_cast<char>(Original ^ 0x80);
}

} // namespace

TEST_F(Damage, LayoutCutAtEveryLength) {
  const std::string bytes = Layout();
  ASSERT_GT(bytes.size(), 300u);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    SCOPED_TRACE(n);
    ReadAndSaveAgain(std::string_view(bytes).substr(0, n));
    if (HasFatalFailure()) return;
  }
}

TEST_F(Damage, LayoutWithBytesReplaced) {
  const std::string bytes = Layout();
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (char r : Replacements(bytes[i])) {
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(static_cast<unsigned char>(r)));
      std::string damaged = bytes;
      damaged[i] = r;
      ReadAndSaveAgain(damaged);
      if (HasFatalFailure()) return;
    }
  }
}

// One item-script line: read within a reader's fault scope, as files are,
// it never raises; read as the program's own script, it takes effect or
// raises a clear error. Either way what was read writes and reads back.
TEST_F(Damage, ScriptLineCutAndReplaced) {
  auto source = TQuelda::New<TQldCel>();
  source->SetFolder(FDir.Str());
  source->SetScript(
      "name(写真);id(\"P1\");uid(\"u;1\");partner(\"P2\");size(320,240);posf(1.5,-2E-7);atrb(k,\"a, b\");"
      "col(1,2,3);facecol(4,5,6);FaceOpq(0.5);opacity(0.25);zorder(3);file(\"p.jpg\");");
  const std::string line = source->GetScript();
  auto check = [&](std::string_view Script) {
    const TExact exact(Script);
    auto item = TQuelda::New<TQldCel>();
    item->SetFolder(FDir.Str());
    {
      Quelda::TScriptFaults faults("damaged script");
      ASSERT_NO_THROW(item->SetScript(exact.View()));
    }
    const std::string written = item->GetScript();
    auto again = TQuelda::New<TQldCel>();
    again->SetFolder(FDir.Str());
    again->SetScript(written);
    EXPECT_EQ(again->GetScript(), written);

    auto strict = TQuelda::New<TQldCel>();
    try {
      strict->SetScript(exact.View());
    } catch (const EConvertError&) {
    } catch (const EQuelde&) {
    }
  };
  for (size_t n = 0; n <= line.size(); ++n) {
    SCOPED_TRACE(n);
    check(std::string_view(line).substr(0, n));
    if (HasFatalFailure()) return;
  }
  for (size_t i = 0; i < line.size(); ++i)
    for (char r : Replacements(line[i])) {
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(static_cast<unsigned char>(r)));
      std::string damaged = line;
      damaged[i] = r;
      check(damaged);
      if (HasFatalFailure()) return;
    }
}
