#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/QldIoLog.h"
#include "items/Quelda.h"
#include "tests/support/TestEnv.h"

namespace {

// Records the file and resource it is asked to load, the flushes, and the
// statements its own keyword consumed.
class TProbe : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "Probe"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void ParseStatement(std::string& Statement) override {
    TQuelda::ParseStatement(Statement);
    if (Statement.empty()) return;
    std::string a[1];
    if (QueldeLow::ParseCall("margin", 1, Statement, a)) {
      Margin = QueldeLow::StrToIntDef(a[0], 4);
      Statement.clear();
    }
    // "size" with three arguments is left to subclasses by the base.
    std::string b[3];
    if (QueldeLow::ParseCall("size", 3, Statement, b)) {
      Size3 = true;
      Statement.clear();
    }
  }
  std::string GetScript() override {
    return TQuelda::GetScript() + QueldeLow::FormatCall("margin", {Margin}, 3);
  }
  void LoadFromFile(const std::string& F) override { Loads.push_back(F); }
  void LoadFromResource(const std::string& N) override { Resources.push_back(N); }
  void Flush(const std::string& F) override { Flushes.push_back(F); }
  void Loaded() override { ++LoadedCalls; }
  int32_t Margin = 4;
  bool Size3 = false;
  int LoadedCalls = 0;
  std::vector<std::string> Loads, Resources, Flushes;
};

TQueldaPtrOf<TProbe> Probe(std::string_view Script) {
  auto p = TQuelda::New<TProbe>();
  p->SetScript(Script);
  return p;
}

} // namespace

TEST(QueldaScript, SplitStatementsRespectsQuotes) {
  std::vector<std::string> s;
  Quelda::SplitStatements(" a(1); b(\"x;y\");;c(2)  ", s);
  EXPECT_EQ(s, (std::vector<std::string>{"a(1)", "b(\"x;y\")", "c(2)"}));
  Quelda::SplitStatements("", s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(Quelda::StatementKeyword("  posf (1,2)"), "posf");
  EXPECT_EQ(Quelda::StatementKeyword("name(a)"), "name");
}

// Each core statement, with its fallbacks for values that are not numbers.
TEST(QueldaScript, CoreStatements) {
  struct Case {
    const char* script;
    std::function<void(TProbe&)> check;
  };
  const Case cases[] = {
      {"name(\"a b\");", [](TProbe& p) { EXPECT_EQ(p.Name, "\"a b\""); }},
      {"ID(\"Pic1\");", [](TProbe& p) { EXPECT_EQ(p.Id, "Pic1"); }},
      {"uid(\"u-1\");", [](TProbe& p) { EXPECT_EQ(p.Uid, "u-1"); }},
      {"CreationTime(2001/01/02);", [](TProbe& p) { EXPECT_EQ(p.CreationTime, "2001/01/02"); }},
      {"atrb(Stem,\"s 1\");", [](TProbe& p) { EXPECT_EQ(p.Atrb.GetValue("stem"), "s 1"); }},
      {"size(0,10);", [](TProbe& p) { EXPECT_FALSE(p.IsVisible()); EXPECT_EQ(p.W, 0); }},
      {"size(x,10);", [](TProbe& p) { EXPECT_EQ(p.W, 1); EXPECT_EQ(p.H, 10); }},
      {"size(10,10);", [](TProbe& p) { EXPECT_TRUE(p.IsVisible()); EXPECT_EQ(p.W, 10); }},
      {"size(1,2,3);", [](TProbe& p) { EXPECT_TRUE(p.Size3); EXPECT_EQ(p.W, 0); }},
      {"size(5);", [](TProbe& p) { EXPECT_EQ(p.W, 0); EXPECT_FALSE(p.Size3); }},
      {"posf(1.5,2.5);pos(7,7);", [](TProbe& p) { EXPECT_EQ(p.X, 1.5); EXPECT_EQ(p.Y, 2.5); }},
      {"pos(7,7);posf(1.5,2.5);", [](TProbe& p) { EXPECT_EQ(p.X, 1.5); EXPECT_EQ(p.Y, 2.5); }},
      {"pos(7,y);", [](TProbe& p) { EXPECT_EQ(p.X, 7); EXPECT_EQ(p.Y, 0); }},
      {"posf(a,-2E3);", [](TProbe& p) { EXPECT_EQ(p.X, 0); EXPECT_EQ(p.Y, -2000); }},
      {"COL(255,0,0);", [](TProbe& p) { EXPECT_EQ(p.Color, 0x0000FFu); EXPECT_TRUE(p.ColorSet); }},
      {"col(300,-5,x);", [](TProbe& p) { EXPECT_EQ(p.Color, 0x0000FFu); }},
      {"basecol(0,0,9);", [](TProbe& p) { EXPECT_EQ(p.Color, 0x090000u); }},
      {"facecol(a,b,c);", [](TProbe& p) { EXPECT_EQ(p.FaceColor, 0x808080u); EXPECT_TRUE(p.FaceColorSet); }},
      {"linecol(a,0,b);", [](TProbe& p) { EXPECT_EQ(p.LineColor, 0xFF00FFu); }},
      {"LineOpq(0.5);", [](TProbe& p) { EXPECT_EQ(p.LineOpacity, 0.5f); EXPECT_TRUE(p.LineColorSet); }},
      {"FaceOpq(0.25);", [](TProbe& p) { EXPECT_EQ(p.FaceOpacity, 0.25f); }},
      {"opq(0.5);", [](TProbe& p) { EXPECT_EQ(p.Opacity, 0.5f); EXPECT_TRUE(p.OpacitySet); }},
      {"opacity(0.75);", [](TProbe& p) { EXPECT_EQ(p.Opacity, 0.75f); }},
      {"inkdens(0.125);", [](TProbe& p) { EXPECT_EQ(p.InkDensity, 0.125f); EXPECT_TRUE(p.InkDensitySet); }},
      {"LineOpacity(1);", [](TProbe& p) { EXPECT_EQ(p.LineOpacity, 1.0f); }},
      {"FaceOpacity(0);", [](TProbe& p) { EXPECT_EQ(p.FaceOpacity, 0.0f); }},
      {"zorder(3.5);", [](TProbe& p) { EXPECT_EQ(p.ZOrder, 3.5); EXPECT_TRUE(p.ZOrderSet); }},
      {"opacity(1E99);", [](TProbe& p) { EXPECT_GT(p.Opacity, 1e38f); }},
      {"resource(\"PALETTE\");", [](TProbe& p) { EXPECT_EQ(p.Resources, std::vector<std::string>{"PALETTE"}); }},
      {"visible(2);", [](TProbe& p) { EXPECT_FALSE(p.Visible); }},
      {"visible(x);", [](TProbe& p) { EXPECT_TRUE(p.Visible); }},
      {"visible(1);size(3,3);visible(0);", [](TProbe& p) { EXPECT_FALSE(p.Visible); }},
      {"margin(9);unknown(1);name(a,b);", [](TProbe& p) { EXPECT_EQ(p.Margin, 9); EXPECT_EQ(p.Name, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto p = Probe(c.script);
    c.check(*p);
    EXPECT_EQ(p->LoadedCalls, 1);
  }
}

// Every statement of every item is taken in any case of its keyword and with
// exactly its number of arguments, and only then: a keyword with one byte
// changed or added, or with another count, is left to subclasses.
TEST(QueldaScript, CoreKeywordsMatchExactly) {
  const std::pair<std::string, int> keywords[] = {
      {"name", 1},        {"id", 1},      {"uid", 1},         {"CreationTime", 1}, {"atrb", 2},     {"size", 2},
      {"pos", 2},         {"posf", 2},    {"col", 3},         {"basecol", 3},      {"facecol", 3},  {"linecol", 3},
      {"LineOpq", 1},     {"FaceOpq", 1}, {"opq", 1},         {"opacity", 1},      {"inkdens", 1},  {"LineOpacity", 1},
      {"FaceOpacity", 1}, {"ZOrder", 1},  {"file", 1},        {"resource", 1},     {"visible", 1},
  };
  auto taken = [](const std::string& Keyword, int Count) {
    std::string statement = Keyword + "(";
    for (int i = 0; i < Count; ++i) statement += i ? ",1" : "1";
    statement += ")";
    auto item = TQuelda::New();
    item->ParseStatement(statement);
    return statement.empty();
  };
  for (const auto& [keyword, count] : keywords) {
    SCOPED_TRACE(keyword);
    std::string alternating = keyword;
    for (size_t i = 0; i < alternating.size(); i += 2) alternating[i] = Low::UpperChar(alternating[i]);
    for (const std::string& k : {keyword, Low::UpperCase(keyword), Low::LowerCase(keyword), alternating})
      EXPECT_TRUE(taken(k, count)) << k;
    EXPECT_FALSE(taken(keyword, count + 1));
    EXPECT_FALSE(taken(keyword, count - 1));
    EXPECT_FALSE(taken(keyword + "x", count));
    for (size_t i = 0; i < keyword.size(); ++i) {
      for (const char other : {'_', static_cast<char>(keyword[i] ^ 0x40), static_cast<char>(keyword[i] + 1)}) {
        std::string changed = keyword;
        changed[i] = other;
        EXPECT_FALSE(taken(changed, count)) << changed;
      }
    }
  }
}

// A strict number that is not a number ends the script there, passes the
// error on, and skips Loaded.
TEST(QueldaScript, BadStrictNumberStopsTheScript) {
  for (const char* bad : {"opacity(x);", "inkdens(0.5.5);", "ZOrder(z);", "FaceOpacity(-);"}) {
    SCOPED_TRACE(bad);
    auto p = TQuelda::New<TProbe>();
    EXPECT_THROW(p->SetScript(std::string("name(before);") + bad + "name(after);"), EConvertError);
    EXPECT_EQ(p->Name, "before");
    EXPECT_EQ(p->LoadedCalls, 0);
  }
}

TEST(QueldaScript, WritesStatementsInTheFixedOrder) {
  auto q = TQuelda::New();
  q->SetScript("name(a);size(10,20);posf(3,4);");
  EXPECT_EQ(q->GetScript(), "name(a);size(10,20);posf(3,4);");

  auto p = TQuelda::New<TProbe>();
  p->SetScript(
      "zorder(2);inkdens(0.5);opacity(0.25);LineOpacity(0.5);linecol(1,2,3);facecol(4,5,6);"
      "col(7,8,9);atrb(k,\"v\");posf(-1.5,9.5367431640625E-7);size(10.9,3);CreationTime(t1);uid(\"U\");id(\"I d\");name(n);"
      "margin(6);pos(99,99);resource(R);basecol(1,1,1);visible(0);");
  EXPECT_EQ(p->GetScript(),
            "name(n);id(\"I d\");uid(\"U\");CreationTime(t1);size(1,3);posf(-1.5,9.5367431640625E-007);atrb(k,\"v\");col(1,1,1);"
            "facecol(4,5,6);FaceOpacity(1);linecol(1,2,3);LineOpacity(0.5);opacity(0.25);inkdens(0.5);"
            "zorder(2);visible(0);margin(6);");
  // size(10.9,3): a width that is not an integer counts 1.
  EXPECT_EQ(p->W, 1);

  // Floats are written with 18 significant digits and read back exactly.
  auto f = TQuelda::New();
  f->SetPosF(0.1, 1.0 / 3.0);
  f->SetSizeF(12.75, 3);
  auto g = TQuelda::New();
  g->SetScript(f->GetScript());
  EXPECT_EQ(g->X, 0.1);
  EXPECT_EQ(g->Y, 1.0 / 3.0);
  EXPECT_EQ(g->W, 12);
  EXPECT_EQ(g->GetScript(), "size(12,3);posf(0.100000000000000006,0.333333333333333315);");
}

// Every core statement survives a write and a read.
TEST(QueldaScript, RoundTripOfEveryWrittenStatement) {
  auto a = TQuelda::New();
  a->SetScript(
      "name(\"a;b\");id(\"x,y z\");uid(\"(u)\");CreationTime(2020-01-01T10:00);size(640,480);posf(-12.5,7E-20);"
      "atrb(Stem,\"1;2\");atrb(Key,\"\");col(1,2,3);facecol(10,20,30);FaceOpq(0.3);linecol(40,50,60);"
      "LineOpacity(0.7);opacity(0.9);inkdens(0.1);zorder(-0.5);visible(0);");
  const std::string script = a->GetScript();
  auto b = TQuelda::New();
  b->SetScript(script);
  EXPECT_EQ(b->GetScript(), script);
  EXPECT_EQ(b->Name, "\"a;b\"");
  EXPECT_EQ(b->Id, "x,y z");
  EXPECT_EQ(b->Uid, "(u)");
  EXPECT_EQ(b->Atrb.GetValue("stem"), "1;2");
  EXPECT_EQ(b->Y, 7E-20);
  EXPECT_EQ(b->FaceOpacity, a->FaceOpacity);
  EXPECT_EQ(b->GetZOrder(), -0.5);
  EXPECT_FALSE(b->IsVisible());
}

TEST(QueldaScript, WriterRefusesValuesThatWouldNotReadBack) {
  // A quote inside a quoted value, an odd quote in a bare one, line breaks
  // and NUL anywhere.
  for (const std::string& value : {std::string("a\"b"), std::string("line\nbreak"), std::string("cr\r"),
                                  std::string("nul\0x", 5)}) {
    for (int field = 0; field < 4; ++field) {
      auto q = TQuelda::New();
      (field == 0 ? q->Name : field == 1 ? q->Id : field == 2 ? q->Uid : q->CreationTime) = value;
      EXPECT_THROW(q->GetScript(), EQuelde) << field << " " << value;
    }
  }
  // Bare values that would split into several arguments or statements.
  for (const char* v : {"two words", "a,b", "a;b", " lead", "x\"y", "a\"b c\"d"}) {
    auto q = TQuelda::New();
    q->Name = v;
    EXPECT_THROW(q->GetScript(), EQuelde) << v;
  }
  // ...and bare values that read back as they are.
  for (const char* v : {"plain", "\"quoted words\"", "f(x)", "\"a b\"c", "\"x;y\""}) {
    auto q = TQuelda::New();
    q->Name = v;
    auto r = TQuelda::New();
    r->SetScript(q->GetScript());
    EXPECT_EQ(r->Name, v);
  }
}

TEST(QueldaScript, FileStatementStaysInsideTheFolder) {
  TestEnv::TempDir dir;
  const std::string folder = dir / "pool";
  std::filesystem::create_directories(folder + "/sub");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", folder + "/out");

  auto root = TQuelda::New();
  root->SetFolder(folder);
  auto* ok = root->NewChild<TProbe>("file(\"sub\\a b.jpg\");");
  EXPECT_EQ(ok->GetFileName(), folder + "/sub/a b.jpg");
  EXPECT_EQ(ok->Loads, std::vector<std::string>{folder + "/sub/a b.jpg"});
  // Written back relative, with "/", and flushed to the full name.
  EXPECT_EQ(ok->FindStatement("FILE"), "file(\"sub/a b.jpg\");");
  EXPECT_EQ(ok->Flushes.back(), folder + "/sub/a b.jpg");

  for (const char* bad : {"file(\"/etc/passwd\");", "file(\"../x.jpg\");", "file(\"sub/../../x.jpg\");",
                          "file(\"out/x.jpg\");", "file(\"C:\\x.jpg\");"}) {
    SCOPED_TRACE(bad);
    auto* p = root->NewChild<TProbe>(bad);
    EXPECT_EQ(p->GetFileName(), "");
    EXPECT_TRUE(p->Loads.empty());
    EXPECT_EQ(p->FindStatement("file"), "");
  }
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_NE(log.find("path refused (file): ../x.jpg"), std::string::npos);
  EXPECT_NE(log.find("path refused (file): out/x.jpg"), std::string::npos);

  // A file name that cannot be written into a script is left out, logged,
  // and its content still flushed.
  auto* odd = root->NewChild<TProbe>();
  odd->SetFileName(folder + "/say \"cheese\".jpg");
  EXPECT_EQ(odd->FindStatement("file"), "");
  EXPECT_EQ(odd->Flushes.back(), folder + "/say \"cheese\".jpg");
  EXPECT_NE(TestEnv::ReadFile(QldIo::LogFileName()).find("file name kept out of the script: say \"cheese\".jpg"),
            std::string::npos);

  // A file set outside the folder by the program is written relative.
  auto* outside = root->NewChild<TProbe>();
  outside->SetFileName(dir / "elsewhere/p.jpg");
  EXPECT_EQ(outside->FindStatement("file"), "file(\"../elsewhere/p.jpg\");");
}

// A name such as "c:x.jpg" is an ordinary file name on this system: what the
// writer writes, the reader takes back.
TEST(QueldaScript, DriveLetterLikeNamesReadBack) {
  TestEnv::TempDir dir;
  auto root = TQuelda::New();
  root->SetFolder(dir.Str());
  struct Case {
    const char* name;
    const char* statement;
  } cases[] = {
      {"c:x.jpg", "file(\"c:x.jpg\");"},
      {"sub/d:e.jpg", "file(\"sub/d:e.jpg\");"},
      {"d:/e.jpg", "file(\"./d:/e.jpg\");"},  // a folder named "d:": kept from reading as a drive
      {"e:", "file(\"./e:\");"},
  };
  for (const auto& [name, expect] : cases) {
    SCOPED_TRACE(name);
    auto* written = root->NewChild<TProbe>();
    written->SetFileName(dir / name);
    const std::string statement = written->FindStatement("file");
    EXPECT_EQ(statement, expect);
    auto* read = root->NewChild<TProbe>(statement);
    EXPECT_EQ(read->GetFileName(), dir / name);
  }
}

TEST(QueldaScript, FindStatementAndTreeLine) {
  auto p = Probe("name(x);posf(1,2);margin(3);");
  EXPECT_EQ(p->FindStatement("Posf"), "posf(1,2);");
  EXPECT_EQ(p->FindStatement("margin"), "margin(3);");
  EXPECT_EQ(p->FindStatement("size"), "");
  EXPECT_EQ(p->GetTreeLine(), "Probe name(x);posf(1,2);visible(0);margin(3);");
}

TEST(QueldaScript, SplitStatementsClosesAQuoteLeftOpen) {
  std::vector<std::string> s;
  Quelda::SplitStatements("a(1);atrb(k,\"v;w", s);
  EXPECT_EQ(s, (std::vector<std::string>{"a(1)", "atrb(k,\"v;w\")"}));
  Quelda::SplitStatements("b(\"x\");\"", s);
  EXPECT_EQ(s, (std::vector<std::string>{"b(\"x\")", "\"\")"}));
}

// Numbers that are not finite never get in through the setters and never
// come out of the writer, however the fields were set.
TEST(QueldaScript, NumbersThatAreNotFiniteStayOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto q = TQuelda::New();
  q->SetScript("posf(1,2);size(3,4);opacity(0.5);facecol(1,2,3);zorder(7);");
  for (double bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    q->SetOpacity(static_cast<float>(bad));
    q->SetFaceOpacity(static_cast<float>(bad));
    q->SetLineOpacity(static_cast<float>(bad));
    q->SetInkDensity(static_cast<float>(bad));
    q->SetZOrder(bad);
    q->SetPosF(bad, 9);
    q->MoveToF(9, bad);
    q->OffsetF(bad, 0);
    q->SetSizeF(bad, 9);
    q->FadeTo(static_cast<float>(bad));
    EXPECT_EQ(q->GetScript(), "size(3,4);posf(1,2);facecol(1,2,3);FaceOpacity(1);opacity(0.5);zorder(7);");
    EXPECT_FALSE(q->LineColorSet);
    EXPECT_FALSE(q->InkDensitySet);
  }
  q->OffsetF(1.5e308, 0);
  q->OffsetF(1.5e308, 0);  // would overflow
  EXPECT_EQ(q->X, 1 + 1.5e308);

  // Fields written directly: the writer leaves such values out.
  auto r = TQuelda::New();
  r->X = nan;
  r->Y = -inf;
  r->Opacity = static_cast<float>(inf);
  r->OpacitySet = true;
  r->ZOrder = nan;
  r->ZOrderSet = true;
  r->LineOpacity = static_cast<float>(nan);
  r->LineColorSet = true;
  EXPECT_EQ(r->GetScript(), "posf(0,0);linecol(255,255,255);visible(0);");
}

// The writer writes only valid UTF-8: bad sequences in values are replaced;
// a file name with them is kept out, since a replaced name would name
// another file.
TEST(QueldaScript, WriterWritesOnlyValidUtf8) {
  TestEnv::TempDir dir;
  auto root = TQuelda::New();
  root->SetFolder(dir.Str());
  auto* p = root->NewChild<TProbe>();
  p->Name = "\xE5\x86\x99\x80";
  p->Atrb.SetValue("k", "a\xC3");
  p->SetFileName(dir / "pic\xFF.jpg");
  const std::string script = p->GetScript();
  EXPECT_EQ(script, "name(\xE5\x86\x99\xEF\xBF\xBD);posf(0,0);atrb(k,\"a\xEF\xBF\xBD\");visible(0);margin(4);");
  EXPECT_NE(TestEnv::ReadFile(QldIo::LogFileName()).find("file name kept out of the script: pic\xFF.jpg"),
            std::string::npos);

  // The reader replaces the same way, so that two names that differ only in
  // bad bytes are one name before they are written, not after.
  auto q = TQuelda::New();
  q->SetScript("atrb(a\xFF,\"1\");atrb(a\xFE,\"2\");name(n\xC3);");
  EXPECT_EQ(q->Atrb.Count(), 1);
  EXPECT_EQ(q->Atrb.GetValue("a\uFFFD"), "2");
  EXPECT_EQ(q->Name, "n\uFFFD");
}

TEST(QueldaScript, AttributesKeepTheirOrder) {
  TAtrb atrb;
  atrb.SetValue("b", "1");
  atrb.SetValue("A", "2");
  atrb.SetValue("c", "3");
  atrb.SetValue("B", "4");  // another case of the same name: moves to the end
  atrb.SetValue("c", "");   // removed
  EXPECT_EQ(atrb.GetScript(), "atrb(A,\"2\");atrb(B,\"4\");");
  EXPECT_EQ(atrb.GetValue("a"), "2");
  EXPECT_EQ(atrb.GetValue("b"), "4");
  EXPECT_EQ(atrb.GetValue("c"), "");
  EXPECT_EQ(atrb.Count(), 2);
  TAtrb copy = atrb;
  atrb.Clear();
  copy.SetValue("a", "5");
  EXPECT_EQ(copy.GetScript(), "atrb(B,\"4\");atrb(a,\"5\");");

  // A long line of distinct attributes reads in order.
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "atrb(k" + std::to_string(i) + ",\"" + std::to_string(i) + "\");";
  auto q = TQuelda::New();
  q->SetScript(line);
  EXPECT_EQ(q->Atrb.Count(), 20000);
  EXPECT_EQ(q->Atrb.Lines().back().Name, "k19999");
  EXPECT_EQ(q->Atrb.GetValue("K12345"), "12345");
}

// Short lists and long ones (past the length where lookups go through an
// index) keep the same order: a name set again in another case moves to the
// end, an empty value removes, and lookups ignore case.
TEST(QueldaScript, AttributesKeepTheirOrderAtAnyLength) {
  for (const int n : {3, 8, 9, 10, 40}) {
    SCOPED_TRACE(n);
    TAtrb atrb;
    std::vector<TAtrb::TLine> model;
    auto set = [&](const std::string& Name, const std::string& Value) {
      atrb.SetValue(Name, Value);
      std::erase_if(model, [&](const TAtrb::TLine& L) { return Low::SameText(L.Name, Name); });
      if (!Value.empty()) model.push_back({Name, Value});
    };
    for (int i = 0; i < n; ++i) set("k" + std::to_string(i), "v" + std::to_string(i));
    for (int i = 0; i < n; i += 3) set("K" + std::to_string(i), "w" + std::to_string(i));
    for (int i = 1; i < n; i += 4) set("k" + std::to_string(i), "");
    for (int i = n; i < n + 3; ++i) set("k" + std::to_string(i), "x");
    set("K2", "again");
    auto check = [&](const TAtrb& A) {
      ASSERT_EQ(A.Count(), static_cast<int32_t>(model.size()));
      auto line = A.Lines().begin();
      for (const TAtrb::TLine& m : model) {
        EXPECT_EQ(line->Name, m.Name);
        EXPECT_EQ(line->Value, m.Value);
        ++line;
      }
      for (int i = 0; i < n + 3; ++i) {
        const std::string name = "K" + std::to_string(i);
        const auto it = std::find_if(model.begin(), model.end(),
                                     [&](const TAtrb::TLine& L) { return Low::SameText(L.Name, name); });
        EXPECT_EQ(A.GetValue(name), it == model.end() ? std::string() : it->Value) << name;
      }
    };
    check(atrb);
    const TAtrb copy = atrb;
    check(copy);
    atrb.Clear();
    EXPECT_EQ(atrb.GetValue("k0"), "");
    atrb.SetValue("k0", "1");
    EXPECT_EQ(atrb.GetScript(), "atrb(k0,\"1\");");
  }
}

// Only a size makes a read item visible, so a visible item without one (a
// group that only holds others) says so, and does not come back hidden.
TEST(QueldaScript, VisibilityWithoutSizeRoundTrips) {
  struct Case {
    const char* script;
    const char* written;
    bool visible;
  } cases[] = {
      {"visible(1);", "posf(0,0);visible(1);", true},
      {"size(0,10);visible(1);", "posf(0,0);visible(1);", true},
      {"size(3,4);", "size(3,4);posf(0,0);", true},
      {"size(3,4);visible(0);", "size(3,4);posf(0,0);visible(0);", false},
      {"", "posf(0,0);visible(0);", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto q = TQuelda::New();
    q->SetScript(c.script);
    EXPECT_EQ(q->GetScript(), c.written);
    auto r = TQuelda::New();
    r->SetScript(q->GetScript());
    EXPECT_EQ(r->IsVisible(), c.visible);
  }
}

TEST(QueldaScript, RelativeNameOfAFileInOrBesideItsFolder) {
  struct Case {
    const char* folder;
    const char* file;
    const char* name;
  };
  for (const Case& k : {Case{"/a/b/", "/a/b/c.png", "c.png"}, Case{"/a/b/", "/a/b/sub/c.png", "sub/c.png"},
                        Case{"/a/b/", "/a/x.png", "../x.png"}, Case{"rel/pool/", "rel/pool/c.png", "c.png"},
                        Case{"", "/x/c.png", "/x/c.png"},
                        // No file names no file, also from a relative folder.
                        Case{"/a/b/", "", ""}, Case{"rel/pool/", "", ""}}) {
    SCOPED_TRACE(std::string(k.folder) + " " + k.file);
    EXPECT_EQ(Quelda::RelativeName(k.folder, k.file), k.name);
  }
}
