#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "items/Quelda.h"
#include "tests/items/TestKinds.h"
#include "tests/support/TestEnv.h"

namespace {

class Registered : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestKinds(); }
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

namespace {

// On TreeLoaded, gives the item named "target" a new Id and a new child
// with an Id of its own, as an item that sets up others after a load may.
class TRenamer : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "Renamer"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void TreeLoaded(TQuelda* Root) override {
    TQuelda* target = Root->FindByName("target");
    target->SetId("renamed");
    target->NewChild<TQldMat>("id(added);");
  }
};

} // namespace

// Lookups during the TreeLoaded pass follow what earlier items of the pass
// changed: Ids set anew and items added.
TEST_F(Registered, IndexedLookupFollowsChangesOfThePass) {
  TQuelda::RegisterClass<TRenamer>();
  const TsText text = {"Quelde name(r);", "{", "QldMat name(target);id(old);", "QldCel name(before);partner(old);",
                       "Renamer name(renamer);", "QldCel name(new);partner(renamed);", "QldCel name(gone);partner(old);",
                       "QldCel name(child);partner(added);", "}"};
  auto root = TQuelda::New();
  root->ParseTreeLines(text);
  auto partnerOf = [&](const char* Name) { return static_cast<TQldCel*>(root->FindByName(Name))->Partner; };
  TQuelda* target = root->FindByName("target");
  EXPECT_EQ(partnerOf("before"), target);
  EXPECT_EQ(partnerOf("new"), target);
  EXPECT_EQ(partnerOf("gone"), nullptr);
  ASSERT_NE(target->FirstChild(), nullptr);
  EXPECT_EQ(partnerOf("child"), target->FirstChild());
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

// A layout names every picture of its folder: its folder is read once for
// the whole load, and still every name through a link that leads out (or
// dangles out) is refused and logged, every other one taken. The next load
// sees the folder as it is then.
TEST_F(Registered, FileStatementsOfALoadKeepEveryRefusal) {
  namespace fs = std::filesystem;
  TestEnv::TempDir dir;
  const std::string pool = dir / "pool";
  fs::create_directories(pool + "/sub");
  fs::create_directories(dir / "outside");
  TestEnv::WriteFile(dir / "outside/secret.jpg", "x");
  TsText text = {"QldMat name(root);", "{"};
  for (int i = 0; i < 60; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    TestEnv::WriteFile(pool + "/" + name, "x");
    text.push_back("QldCel name(" + name + ");file(\"" + name + "\");");
  }
  fs::create_symlink(dir / "outside/secret.jpg", pool + "/out.jpg");
  fs::create_symlink("../outside/new.jpg", pool + "/ghost.jpg");
  fs::create_symlink("p1.jpg", pool + "/in.jpg");
  fs::create_directory_symlink(dir / "outside", pool + "/sub/away");
  const std::pair<const char*, bool> named[] = {
      {"out.jpg", false}, {"ghost.jpg", false}, {"in.jpg", true},      {"sub/away/secret.jpg", false},
      {"sub/new.jpg", true}, {"missing.jpg", true}, {"../p1.jpg", false},
  };
  for (const auto& [rel, taken] : named) text.push_back(std::string("QldCel name(") + rel + ");file(\"" + rel + "\");");
  text.push_back("}");
  const std::string file = pool + "/layout.qld";
  ASSERT_TRUE(QueldeLow::SaveLinesToFile(text, file));

  auto load = [&] {
    auto root = TQuelda::New<TQldMat>();
    root->LoadTreeFromFile(file);
    return root;
  };
  auto fileOf = [](TQuelda* Root, const std::string& Name) { return Root->FindByName(Name)->GetFileName(); };
  auto root = load();
  for (int i = 0; i < 60; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    EXPECT_EQ(fileOf(root.get(), name), pool + "/" + name);
  }
  for (const auto& [rel, taken] : named) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(fileOf(root.get(), rel), taken ? pool + "/" + rel : std::string());
  }
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  for (const char* refused : {"out.jpg", "ghost.jpg", "sub/away/secret.jpg"})
    EXPECT_NE(log.find(std::string("path refused (file): ") + refused), std::string::npos) << refused;

  fs::remove(pool + "/p7.jpg");
  fs::create_symlink(dir / "outside/secret.jpg", pool + "/p7.jpg");
  auto again = load();
  EXPECT_EQ(fileOf(again.get(), "p7.jpg"), std::string());
  EXPECT_EQ(fileOf(again.get(), "p8.jpg"), pool + "/p8.jpg");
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

  // A statement that raises while reading costs only itself.
  auto tolerant = TQuelda::ParseTree({"QldCel name(a);", "{", "QldCel opacity(x);name(b);", "}"});
  ASSERT_NE(tolerant, nullptr);
  EXPECT_EQ(Names(tolerant.get()), (V{"QldCel:a@0", "QldCel:b@1"}));
  EXPECT_FALSE(tolerant->FirstChild()->OpacitySet);
  tolerant.reset();
  EXPECT_EQ(TQldCel::Alive, 1);
}

// Each read keeps its own cursor: nothing of an earlier read (here an item
// freed since) is used by the next one.
TEST_F(Registered, EachReadHasItsOwnCursor) {
  auto root = TQuelda::New();
  root->ParseTreeLines({"Quelde name(r);", "{", "QldCel name(a);", "}"});
  root->DeleteChildren();
  EXPECT_TRUE(root->ParseTreeLines({"{", "QldCel name(b);", "}"}));
  EXPECT_EQ(Names(root.get()), (V{"Quelde:r@0", "QldCel:b@1"}));
}

// Blocks nested past the limit are skipped with their items; the reader
// finds its level again at their closing brace and reads on.
TEST_F(Registered, NestingPastTheLimitIsSkipped) {
  const int32_t limit = TTreeReader::MaxDepth;
  TsText text = {"Quelde name(r);"};
  for (int32_t d = 0; d < limit + 3; ++d) {
    text.push_back("{");
    text.push_back("QldMat name(d" + std::to_string(d + 1) + ");");
  }
  text.push_back("{");  // the deepest item's own block
  text.push_back("}");
  for (int32_t d = 0; d < limit + 3; ++d) text.push_back("}");
  text.push_back("QldCel name(after);");

  auto root = TQuelda::New();
  EXPECT_FALSE(root->ParseTreeLines(text, "deep.qld"));
  TQuelda* deepest = root->FindByName("d" + std::to_string(limit));
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->Depth(root.get()), limit);
  EXPECT_EQ(deepest->FirstChild(), nullptr);
  EXPECT_EQ(root->FindByName("d" + std::to_string(limit + 1)), nullptr);
  TQuelda* after = root->FindByName("after");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->Parent(), root.get());
  EXPECT_EQ(root->DescendantCount(), limit + 2);
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_NE(log.find("deep.qld line " + std::to_string(2 * limit + 2) + ": blocks nested deeper than 1000 levels skipped"),
            std::string::npos);
}

namespace {

// A mat whose Loaded fails when its script asks for it.
class TFragile : public TQldMat {
public:
  using TQldMat::TQldMat;
  static constexpr std::string_view StaticKind() { return "Fragile"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Loaded() override {
    if (Name == "breaks") throw std::runtime_error("cannot load");
  }
  void TreeLoaded(TQuelda*) override {
    if (Name == "sulks") throw std::runtime_error("no partner");
  }
};

} // namespace

// A statement that raises costs only itself; a line whose item cannot be
// made ready costs only that line; a TreeLoaded that raises costs only that
// item's. The load says it was not clean and the log names the lines.
TEST_F(Registered, FaultsCostOnlyWhereTheyAre) {
  TQuelda::RegisterClass<TFragile>();
  const TsText text = {
      "Quelde name(r);",
      "{",
      "QldCel name(a);opq(abc);id(A);partner(\"b\");",
      "QldCel name(b);id(B);zorder(INF);partner(\"a\");inkdens(0.5);",
      "Fragile name(breaks);",
      "{",
      "QldMat name(inside);",
      "}",
      "Fragile name(sulks);",
      "QldCel name(c);opacity(0.25);",
      "}",
  };
  auto root = TQuelda::New();
  EXPECT_FALSE(root->ParseTreeLines(text, "layout.qld"));
  EXPECT_EQ(Names(root.get()), (V{"Quelde:r@0", "QldCel:a@1", "QldCel:b@1", "Fragile:breaks@1", "QldMat:inside@2",
                                   "Fragile:sulks@1", "QldCel:c@1"}));
  auto* a = static_cast<TQldCel*>(root->FindByName("a"));
  auto* b = static_cast<TQldCel*>(root->FindByName("b"));
  EXPECT_FALSE(a->OpacitySet);  // the default stays
  EXPECT_EQ(a->Id, "A");        // the statements after it still count
  EXPECT_FALSE(b->ZOrderSet);
  EXPECT_FLOAT_EQ(b->InkDensity, 0.5f);
  EXPECT_EQ(a->Partner, b);  // TreeLoaded ran for everything after the fault
  EXPECT_EQ(b->Partner, a);
  EXPECT_FLOAT_EQ(root->FindByName("c")->Opacity, 0.25f);

  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  for (const char* entry : {"layout.qld line 3: statement skipped ('abc' is not a valid floating point value): opq(abc)",
                            "layout.qld line 4: statement skipped ('INF' is not a valid floating point value): zorder(INF)",
                            "layout.qld line 5: line skipped (cannot load)",
                            "layout.qld: TreeLoaded of Fragile sulks failed (no partner)"})
    EXPECT_NE(log.find(entry), std::string::npos) << entry;

  // The same text without its faults reads clean.
  auto clean = TQuelda::New();
  EXPECT_TRUE(clean->ParseTreeLines({"Quelde name(r);", "{", "QldCel name(a);opq(0.5);", "}"}));

  // Outside a reader, SetScript still raises for the program's own scripts.
  EXPECT_THROW(TQuelda::New()->SetScript("opq(abc);"), EConvertError);
}

// What loads saves again, and saving what was saved changes nothing: damaged
// values are closed, refused or replaced on the way in.
TEST_F(Registered, DamagedValuesLoadAndSaveAgain) {
  struct Case {
    const char* line;
    const char* expect;  // the line as written back
  } cases[] = {
      {"QldMat atrb(k,\"v;w", "QldMat posf(0,0);atrb(k,\"v;w\");visible(0);"},
      {"QldMat name(m);atrb(k,\"v);name(x);", "QldMat name(m);posf(0,0);atrb(k,\"v);name(x);\");visible(0);"},
      {"QldMat id(\"a\"b\");name(n);", "QldMat posf(0,0);visible(0);"},
      {"QldMat atrb(k,\"a\"b\"c\");name(n);", "QldMat name(n);posf(0,0);visible(0);"},
      {"QldMat name(a\"b);", "QldMat name(a\"b);\");posf(0,0);visible(0);"},
      {"QldMat opacity(NAN);zorder(INF);inkdens(1E999);posf(1E400,2);",
       "QldMat posf(0,2);visible(0);"},
      {"QldMat uid(\"\xE5\x90\x8D\xFF\");", "QldMat uid(\"\xE5\x90\x8D\xEF\xBF\xBD\");posf(0,0);visible(0);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto item = TQuelda::New<TQldMat>();
    item->ParseTreeLines({c.line});
    TsText saved;
    ASSERT_NO_THROW(item->GetTreeLines(saved));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], c.expect);
    auto again = TQuelda::New<TQldMat>();
    EXPECT_TRUE(again->ParseTreeLines(saved));
    TsText resaved;
    again->GetTreeLines(resaved);
    EXPECT_EQ(resaved, saved);
  }
}
