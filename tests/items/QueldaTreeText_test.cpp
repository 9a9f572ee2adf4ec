#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/Low.h"
#include "items/Quelda.h"
#include "tests/items/TestKinds.h"
#include "tests/support/TestEnv.h"

namespace {

class Registered : public ::testing::Test {
protected:
  void SetUp() override {
    TQuelda::ResetRegistry();
    TQuelda::RegisterClass<TQldMat>();
    TQuelda::RegisterClass<TQldCel>();
  }
  void TearDown() override { EXPECT_EQ(TQldCel::Alive, 0); }
};

std::vector<std::string> Names(TQuelda* root) {
  std::vector<std::string> out;
  for (TQuelda* q : root->GetTreeItems())
    out.push_back(std::string(q->ClassKind()) + ":" + q->Name + "@" + std::to_string(q->Depth(root)));
  return out;
}

using V = std::vector<std::string>;

} // namespace

TEST_F(Registered, WritesTheDocumentedLayout) {
  auto root = TQuelda::New();
  root->SetScript("name(top);size(100,100);posf(0,0);");
  auto* a = root->NewChild<TQldMat>("name(a);posf(10,10);");
  a->NewChild<TQldCel>("name(b);posf(0,0);");
  TsText lines;
  root->GetTreeLines(lines);
  EXPECT_EQ(lines, (TsText{"Quelde name(top);size(100,100);posf(0,0);", "  {",
                           "  QldMat name(a);posf(10,10);visible(0);", "    {",
                           "    QldCel name(b);posf(0,0);visible(0);", "    }", "  }"}));
}

TEST_F(Registered, ReadsBlocksCommentsAndUnknownKinds) {
  const TsText text = {
      "// a comment line",
      "Quelde name(top);",
      "  {",
      "  QldMat name(a);",
      "  Gizmo name(unknown);",  // skipped: the block below belongs to a
      "    {",
      "    QldCel,name(c1);",  // the kind word ends at the comma
      "\tQldCel name(c2);",
      "    }",
      "  //QldCel name(commented);",
      "",
      "  qldmat name(b);",
      "  }",
      "}",  // a stray close at the top changes nothing
      "QldMat name(late);",
  };
  auto root = TQuelda::New();
  root->ParseTreeLines(text);
  EXPECT_EQ(root->Name, "top");
  EXPECT_EQ(Names(root.get()), (V{"Quelde:top@0", "QldMat:a@1", "QldCel:c1@2", "QldCel:c2@2", "QldMat:b@1",
                                   "QldMat:late@1"}));
}

TEST_F(Registered, FirstLineOfAnotherKindIsNotAppliedButItsBlockIs) {
  auto cel = TQuelda::New<TQldCel>();
  cel->ParseTreeLines({"QldMat name(mat);", "{", "QldCel name(child);", "}"});
  // A cel is a mat: the line applies to it.
  EXPECT_EQ(cel->Name, "mat");

  auto plain = TQuelda::New<TQldMat>();
  plain->ParseTreeLines({"QldCel name(cel);", "{", "QldCel name(child);", "}"});
  EXPECT_EQ(plain->Name, "");
  EXPECT_EQ(Names(plain.get()), (V{"QldMat:@0", "QldCel:child@1"}));
}

TEST_F(Registered, StrayCloseNeverLeavesTheSubtreeBeingRead) {
  auto root = TQuelda::New();
  auto* holder = root->NewChild<TQldMat>("name(holder);");
  holder->ParseTreeLines({"QldMat name(holder);", "{", "QldCel name(x);", "}", "}", "QldCel name(y);"});
  EXPECT_EQ(Names(root.get()), (V{"Quelde:@0", "QldMat:holder@1", "QldCel:x@2", "QldCel:y@2"}));
}

TEST_F(Registered, ProgressAndTreeLoaded) {
  const TsText text = {"Quelde name(r);", "{", "QldCel name(a);id(A);partner(\"b\");",
                       "QldCel name(b);id(B);partner(\"a\");", "}"};
  auto root = TQuelda::New();
  std::vector<std::pair<int32_t, int32_t>> progress;
  root->OnProgress = [&](int32_t p, int32_t t) { progress.emplace_back(p, t); };
  root->ParseTreeLines(text);
  // N = 5 lines, C = 3 items: 0..4 of 8, then 4..6 of 6.
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{
                          {0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {4, 6}, {5, 6}, {6, 6}}));
  auto* a = static_cast<TQldCel*>(root->FindByName("a"));
  auto* b = static_cast<TQldCel*>(root->FindByName("b"));
  EXPECT_EQ(a->TreeLoadedCalls, 1);
  EXPECT_EQ(a->Partner, b);
  EXPECT_EQ(b->Partner, a);
  // Outside the pass FindById walks the tree as always.
  b->SetId("C");
  EXPECT_EQ(root->FindById("b"), nullptr);
  EXPECT_EQ(root->FindById("c"), b);
}

// Duplicate Ids answer the first in pre-order, with or without the index.
TEST_F(Registered, IndexedLookupAnswersLikeTheWalk) {
  const TsText text = {"Quelde name(r);", "{",  "QldMat name(m);id(dup);", "{", "QldCel name(deep);id(DUP);",
                       "}",               "QldCel name(c);partner(\"Dup\");", "}"};
  auto root = TQuelda::New();
  root->ParseTreeLines(text);
  auto* c = static_cast<TQldCel*>(root->FindByName("c"));
  EXPECT_EQ(c->Partner, root->FindByName("m"));
  EXPECT_EQ(root->FindById("dup"), root->FindByName("m"));
}

TEST_F(Registered, FilesRoundTrip) {
  TestEnv::TempDir dir;
  auto root = TQuelda::New<TQldMat>();
  root->SetScript("name(top);size(50,40);");
  auto* cel = root->NewChild<TQldCel>("name(c);id(\"P 1\");posf(1.25,2);col(1,2,3);opacity(0.5);");
  cel->Atrb.SetValue("stem", "s;1");
  cel->PartnerId = "P 1";
  root->NewChild<TQldMat>("name(m);zorder(4);visible(0);")->NewChild<TQldCel>("name(deep);");
  const std::string file = dir / "layout.qld";
  root->SaveTreeToFile(file);
  const std::string bytes = TestEnv::ReadFile(file);
  EXPECT_EQ(bytes.substr(0, 31), "QldMat name(top);size(50,40);po");
  EXPECT_NE(bytes.find("\r\n  {\r\n"), std::string::npos);

  auto copy = TQuelda::New<TQldMat>();
  copy->LoadTreeFromFile(file);
  EXPECT_EQ(copy->Folder, dir.Str() + "/");
  TsText a, b;
  root->GetTreeLines(a);
  copy->GetTreeLines(b);
  EXPECT_EQ(a, b);
  auto* c = static_cast<TQldCel*>(copy->FindByName("c"));
  EXPECT_EQ(c->Partner, c);  // found during the TreeLoaded pass

  // A missing file raises before anything changes; an unwritable one too.
  copy->Name = "kept";
  EXPECT_THROW(copy->LoadTreeFromFile(dir / "none.qld"), EInOutError);
  EXPECT_EQ(copy->Name, "kept");
  EXPECT_THROW(root->SaveTreeToFile(dir / "no/such/folder/x.qld"), EInOutError);

  // A value that cannot be written stops the save and leaves the old file.
  cel->Atrb.SetValue("bad", "a\"b");
  EXPECT_THROW(root->SaveTreeToFile(file), EQuelde);
  EXPECT_EQ(TestEnv::ReadFile(file), bytes);
}

TEST_F(Registered, ParseTreeBuildsOneFreeItem) {
  auto none = TQuelda::ParseTree({"// nothing", "Gizmo name(x);"});
  EXPECT_EQ(none, nullptr);

  auto one = TQuelda::ParseTree({"QldMat name(m);", "{", "QldCel name(c);", "}"});
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Parent(), nullptr);
  EXPECT_EQ(Names(one.get()), (V{"QldMat:m@0", "QldCel:c@1"}));

  // Several top-level items: all read is freed (the fixture checks) and the
  // error raised.
  try {
    TQuelda::ParseTree({"QldCel name(a);", "{", "QldCel name(a1);", "}", "QldCel name(b);"});
    ADD_FAILURE() << "no error";
  } catch (const EQuelde& e) {
    EXPECT_STREQ(e.what(), "have children error");
  }
  EXPECT_EQ(TQldCel::Alive, 1);  // only the cel of `one`

  // A script error while reading frees what was read too.
  EXPECT_THROW(TQuelda::ParseTree({"QldCel name(a);", "{", "QldCel opacity(x);", "}"}), EConvertError);
  EXPECT_EQ(TQldCel::Alive, 1);
}
