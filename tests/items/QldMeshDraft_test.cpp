// The face mesh: its grid, the mesh file (round trip, writing only on
// change, missing, foreign and damaged files, files named by a layout),
// the pointer through a screen, relaxation, cloning and mixing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "foundation/QueldeText.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/QldMeshFile.h"
#include "items/QueldaLoadBudget.h"
#include "items/Quelda.h"
#include "tests/items/PointingKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

int64_t TagsInNet(const TQldMeshDraft& M) {
  int64_t n = 0;
  M.TagNet->ForEach([&](TTag*) { ++n; });
  return n;
}

int64_t ConnectorsInNet(const TQldMeshDraft& M) {
  int64_t n = 0;
  M.TagNet->ForEach([&](TTag* t) {
    for (const TTagSocket* s = t->HeadSocket.Next; s; s = s->Next)
      if (s->Connector && s->Connector->TagA == t) ++n;
  });
  return n;
}

TTag* At(const TQldMeshDraft& M, int32_t I, int32_t J) { return M.Grid[size_t(I)][size_t(J)]; }

TQueldaPtrOf<TQldMeshDraft> NewMesh(const std::string& Script) {
  auto m = TQuelda::New<TQldMeshDraft>();
  m->SetScript(Script);
  return m;
}

// The files of a folder whose names hold Part.
std::vector<std::string> FilesWith(const fs::path& Folder, const std::string& Part) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(Folder))
    if (e.path().filename().string().find(Part) != std::string::npos) out.push_back(e.path().string());
  return out;
}

std::string LogText() {
  std::string text;
  QueldeLow::LoadTextFromFile(QldIo::LogFileName(), text);
  return text;
}

// The lines of a sound 2 by 2 mesh file as the program writes it.
TsText SoundLines() {
  auto m = NewMesh("name(face);foundmesh(2,2);");
  TsText lines;
  m->WriteMeshText(lines);
  return lines;
}

std::string Joined(const TsText& Lines) { return QueldeLow::JoinLines(Lines); }

class Mesh : public ::testing::Test {
protected:
  void SetUp() override {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }
  TestEnv::TempDir FDir;
};

} // namespace

// ---- Grid -------------------------------------------------------------------------------------------

TEST_F(Mesh, FoundMeshLaysOutAStiffRimmedGrid) {
  auto m = NewMesh("foundmesh(2,2);");
  ASSERT_TRUE(m->HasGrid());
  EXPECT_TRUE(m->IsVisible());
  for (int32_t i = 0; i <= 2; ++i)
    for (int32_t j = 0; j <= 2; ++j) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      const TTag& t = *At(*m, i, j);
      EXPECT_EQ(t.Pos, (TPointF{10.0 + 50 * i, 10.0 + 50 * j}));
      EXPECT_EQ(t.Selected, (i == 0 || i == 2) && (j == 0 || j == 2));
      EXPECT_EQ(t.Id, 1);
      EXPECT_TRUE(t.OwnerFlag1);
      EXPECT_FALSE(t.OwnerFlag2);
      EXPECT_EQ(t.Column, i);
      EXPECT_EQ(t.Row, j);
    }
  ASSERT_EQ(m->MeshConnectors.size(), 20u);
  int border = 0, inner = 0;
  for (const TTagConnector* c : m->MeshConnectors) {
    EXPECT_EQ(c->Width, 0);  // never hit
    const bool onRim = (c->TagA->Pos.X == c->TagB->Pos.X && (c->TagA->Pos.X == 10 || c->TagA->Pos.X == 110)) ||
                       (c->TagA->Pos.Y == c->TagB->Pos.Y && (c->TagA->Pos.Y == 10 || c->TagA->Pos.Y == 110));
    EXPECT_EQ(c->Weight, onRim ? 500.0f : 1.0f);
    (onRim ? border : inner)++;
  }
  EXPECT_EQ(border, 8);
  EXPECT_EQ(inner, 12);
  // In their order: rows, columns, falling diagonals, rising diagonals.
  EXPECT_EQ(m->MeshConnectors[0]->TagA, At(*m, 0, 0));
  EXPECT_EQ(m->MeshConnectors[6]->TagB, At(*m, 0, 1));
  EXPECT_EQ(m->MeshConnectors[12]->TagB, At(*m, 1, 1));
  EXPECT_EQ(m->MeshConnectors[16]->TagA, At(*m, 1, 0));
  EXPECT_EQ(m->MeshConnectors[16]->TagB, At(*m, 0, 1));
  {
    // Wider than tall: each connector at its place, and every tag's list,
    // newest first, the reverse of the order of its connectors there (which
    // the relaxation sums in).
    auto w = NewMesh("foundmesh(3,2);");
    const size_t x = 3, y = 2, across = (y + 1) * x, down = (x + 1) * y;
    ASSERT_EQ(w->MeshConnectors.size(), across + down + 2 * x * y);
    for (size_t i = 0; i <= x; ++i)
      for (size_t j = 0; j < y; ++j) {
        const TTagConnector* c = w->MeshConnectors[across + i * y + j];
        EXPECT_EQ(c->TagA, At(*w, int32_t(i), int32_t(j)));
        EXPECT_EQ(c->TagB, At(*w, int32_t(i), int32_t(j + 1)));
      }
    for (size_t i = 0; i <= x; ++i)
      for (size_t j = 0; j <= y; ++j) {
        const TTag* t = At(*w, int32_t(i), int32_t(j));
        std::vector<const TTagConnector*> expected, listed;
        for (const TTagConnector* c : w->MeshConnectors)
          if (c->TagA == t || c->TagB == t) expected.insert(expected.begin(), c);
        for (int32_t k = 0; k < t->ConnectorCount(); ++k) listed.push_back(t->ConnectorAt(k));
        EXPECT_EQ(listed, expected) << i << "," << j;
      }
  }

  struct TCase {
    const char* Script;
    int32_t X, Y;
  };
  const std::vector<TCase> cases = {{"foundmesh(10,13);", 10, 13}, {"foundmesh(3,4);", 3, 4},
                                    {"foundmesh(x,4);", 10, 4},    {"foundmesh(0,4);", 10, 4},
                                    {"foundmesh(257,-3);", 10, 10}, {"foundmesh(256,1);", 256, 1},
                                    {"foundmesh(2,2);foundmesh(3,1);", 3, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    auto mesh = NewMesh(c.Script);
    EXPECT_EQ(mesh->XDiv, c.X);
    EXPECT_EQ(mesh->YDiv, c.Y);
    const int64_t tags = int64_t{c.X + 1} * (c.Y + 1);
    const int64_t connectors = QldDrafter::MeshConnectorCount(c.X, c.Y);
    // A new grid replaces the old one: nothing else stays in the net.
    EXPECT_EQ(TagsInNet(*mesh), tags);
    EXPECT_EQ(ConnectorsInNet(*mesh), connectors);
    EXPECT_EQ(int64_t(mesh->MeshConnectors.size()), connectors);
  }
  EXPECT_EQ(QldDrafter::MeshConnectorCount(10, 13), 543);
  EXPECT_EQ(QldDrafter::MeshConnectorCount(10, 10), 420);
}

TEST_F(Mesh, OpenBoxPlacesTheGridAndTheScriptKeepsItsDivisions) {
  auto m = NewMesh("foundmesh(4,2);openbox(0,0,200,50);");
  EXPECT_EQ(At(*m, 1, 1)->Pos, (TPointF{50, 25}));
  EXPECT_EQ(At(*m, 4, 2)->Pos, (TPointF{200, 50}));
  EXPECT_EQ(m->GetLocalBoundsF(), (TRectF{-5, -5, 205, 55}));
  const std::string s = m->GetScript();
  EXPECT_NE(s.find("foundmesh(4,2);"), std::string::npos);
  EXPECT_EQ(s.find("openbox"), std::string::npos);
  // A mesh with a file keeps its geometry there, not in the script.
  m->SetFileName(FDir / "m.msh");
  EXPECT_EQ(m->GetScript().find("foundmesh"), std::string::npos);
  // A new mesh has no grid yet and writes the default divisions.
  auto fresh = TQuelda::New<TQldMeshDraft>();
  EXPECT_FALSE(fresh->HasGrid());
  EXPECT_NE(fresh->GetScript().find("foundmesh(10,13);"), std::string::npos);
}

// ---- File -----------------------------------------------------------------------------------------------

TEST_F(Mesh, FileRoundTripsByteForByte) {
  auto m = NewMesh("name(face);foundmesh(3,2);");
  TTag& t = *At(*m, 1, 1);
  t.Id = 5;
  t.KeepSelected = true;
  t.Radius = 7;
  t.OwnerFlag1 = false;
  t.OwnerFlag2 = true;
  t.Pos = TPointF{12.345678901234567, -0.000012345};
  m->MeshConnectors[0]->Weight = 0.1f;
  m->MeshConnectors[0]->Width = 2;
  m->MeshConnectors[0]->Kind = 3;
  for (int k = 0; k < 3; ++k) m->Step();  // positions with many digits
  const std::string file = FDir / "BaseMesh.msh";
  m->SaveMeshFile(file);
  const std::string bytes = TestEnv::ReadFile(file);
  const TsText lines = QueldeLow::SplitLines(std::string_view(bytes));
  ASSERT_EQ(lines.size(), size_t(7 + 12 + 1 + 29));
  const std::string head =
      "System=Quelda\r\nversion=1.0\r\ndrafter=FaceMesh\r\nname=face\r\nxdiv=3\r\nydiv=2\r\nMeshData\r\n0,0,";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(lines[7], "0,0,10,10,-1,0,4,-1,0,1");
  EXPECT_EQ(lines[7 + 12], "Connector");
  EXPECT_EQ(lines[7 + 12 + 1], "0,2,0.100000001490116,3");
  EXPECT_EQ(lines[7 + 12 + 2], "1,0,500,1");
  EXPECT_EQ(lines.back(), "28,0,1,1");
  EXPECT_EQ(lines[7 + 5].substr(0, 4), "1,1,");
  EXPECT_EQ(lines[7 + 5].substr(lines[7 + 5].size() - 14), ",0,-1,7,0,-1,5") << lines[7 + 5];

  auto copy = TQuelda::New<TQldMeshDraft>();
  EXPECT_TRUE(copy->LoadMeshFile(file));
  EXPECT_EQ(copy->Name, "face");
  const std::string again = FDir / "again.msh";
  copy->SaveMeshFile(again);
  EXPECT_EQ(TestEnv::ReadFile(again), bytes);
  for (int32_t i = 0; i <= 3; ++i)
    for (int32_t j = 0; j <= 2; ++j) {
      const TTag &a = *At(*m, i, j), &b = *At(*copy, i, j);
      EXPECT_NEAR(a.Pos.X, b.Pos.X, 1e-12);
      EXPECT_NEAR(a.Pos.Y, b.Pos.Y, 1e-12);
      EXPECT_EQ(std::tie(a.Selected, a.KeepSelected, a.Radius, a.OwnerFlag1, a.OwnerFlag2, a.Id),
                std::tie(b.Selected, b.KeepSelected, b.Radius, b.OwnerFlag1, b.OwnerFlag2, b.Id));
    }
  for (size_t k = 0; k < m->MeshConnectors.size(); ++k) {
    EXPECT_EQ(copy->MeshConnectors[k]->Weight, m->MeshConnectors[k]->Weight);
    EXPECT_EQ(copy->MeshConnectors[k]->Kind, m->MeshConnectors[k]->Kind);
    EXPECT_EQ(copy->MeshConnectors[k]->Width, m->MeshConnectors[k]->Width);
  }
  // The default grid's file: 7 + 154 + 1 + 543 lines.
  TsText def;
  NewMesh("foundmesh(10,13);")->WriteMeshText(def);
  EXPECT_EQ(def.size(), size_t(7 + 154 + 1 + 543));
  // CR, LF and CR LF all read.
  std::string lf = bytes;
  std::erase(lf, '\r');
  TestEnv::WriteFile(FDir / "lf.msh", lf);
  auto fromLf = TQuelda::New<TQldMeshDraft>();
  EXPECT_TRUE(fromLf->LoadMeshFile(FDir / "lf.msh"));
  fromLf->SaveMeshFile(again);
  EXPECT_EQ(TestEnv::ReadFile(again), bytes);
}

TEST_F(Mesh, SavesOnlyWhenTheBytesChange) {
  auto m = NewMesh("foundmesh(2,2);");
  const std::string file = FDir / "m.msh";
  // A second name for the file as it was first written: a rewrite renames
  // a new file over the name, so the two names part.
  const std::string first = FDir / "first.link";
  auto sameFile = [&] {
    struct stat a {}, b {};
    return ::stat(file.c_str(), &a) == 0 && ::stat(first.c_str(), &b) == 0 && a.st_ino == b.st_ino;
  };
  const size_t undo0 = m->UndoList.Snapshots.size();
  m->SaveMeshFile(file);
  fs::create_hard_link(file, first);
  m->SaveMeshFile(file);
  m->Flush(file);
  EXPECT_TRUE(sameFile());  // not written again
  EXPECT_EQ(m->UndoList.Snapshots.size(), undo0 + 3);
  EXPECT_EQ(m->UndoList.Current, int32_t(undo0 + 2));
  // A change is written, through a new file renamed over the old one.
  At(*m, 1, 1)->Pos = TPointF{61, 59};
  m->SaveMeshFile(file);
  EXPECT_FALSE(sameFile());
  EXPECT_NE(TestEnv::ReadFile(file).find("1,1,61,59,"), std::string::npos);
  EXPECT_EQ(FilesWith(FDir.Path(), ".tmp").size(), 0u);
  // The snapshot holds the tag lines as written.
  const TsText& snap = *m->UndoList.Snapshots.back();
  ASSERT_EQ(snap.size(), 10u);
  EXPECT_EQ(snap[0], "MeshData");
  EXPECT_EQ(snap[5], "1,1,61,59,0,0,4,-1,0,1");
}

TEST_F(Mesh, OtherSpellingsOfTheLinesReadAsTheWritersLines) {
  const TsText sound = SoundLines();
  QldDrafter::TMeshText written;
  QldDrafter::ParseMeshText(Joined(sound), written);
  ASSERT_TRUE(written.Sound());
  auto joinedWith = [](const TsText& Lines, std::string_view End) {
    std::string s;
    for (const std::string& l : Lines) s.append(l).append(End);
    return s;
  };
  auto changed = [&](auto Change) {
    TsText l = sound;
    Change(l);
    return Joined(l);
  };
  auto blanks = [](std::string Line) {
    std::string out;
    for (const char c : Line) out += c == ',' ? std::string(" ,\t ") : std::string(1, c);
    return out;
  };
  const size_t tag = 7 + 4, connector = 7 + 9 + 1 + 3;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"LF", joinedWith(sound, "\n")},
      {"CR", joinedWith(sound, "\r")},
      {"blanks and tabs around the fields", changed([&](TsText& l) {
         l[tag] = blanks(l[tag]);
         l[connector] = blanks(l[connector]);
       })},
      {"names in other cases", changed([](TsText& l) {
         l[4] = "XDIV=2";
         l[6] = "meshdata";
         l[7 + 9] = "CONNECTOR";
       })},
      {"the header's values after the connectors", changed([](TsText& l) {
         for (size_t i : {5, 4, 3}) {
           l.push_back(l[i]);
           l.erase(l.begin() + std::ptrdiff_t(i));
         }
       })},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    QldDrafter::TMeshText m;
    QldDrafter::ParseMeshText(text, m);
    EXPECT_TRUE(m.Sound()) << m.Faults;
    EXPECT_EQ(m.Name, written.Name);
    ASSERT_EQ(m.Tags.size(), written.Tags.size());
    for (size_t i = 0; i < m.Tags.size(); ++i) {
      EXPECT_EQ(m.Tags[i].X, written.Tags[i].X) << i;
      EXPECT_EQ(m.Tags[i].Y, written.Tags[i].Y) << i;
      EXPECT_EQ(m.Tags[i].OwnerFlag1, written.Tags[i].OwnerFlag1) << i;
    }
    ASSERT_EQ(m.Connectors.size(), written.Connectors.size());
    for (size_t i = 0; i < m.Connectors.size(); ++i) EXPECT_EQ(m.Connectors[i].Weight, written.Connectors[i].Weight) << i;
  }
}

// The first "Connector" line opens the connector lines wherever it lies:
// among the tag lines (read there as a bad tag line), before them, or only
// after a tag section cut short.
TEST_F(Mesh, TheFirstConnectorLineOpensTheConnectorsWhereverItLies) {
  const TsText sound = SoundLines();  // 7 header lines, 9 tag lines, "Connector", 20 connector lines
  const size_t connLine = 7 + 9;
  ASSERT_EQ(sound[connLine], "Connector");
  auto present = [](const auto& Lines) {
    size_t n = 0;
    for (const auto& l : Lines) n += l.Present;
    return n;
  };
  struct TCase {
    const char* Name;
    TsText Lines;
    int64_t Faults;
    size_t Tags, Connectors;
  };
  TsText tagMissing = sound, before = sound, upper = sound, twice = sound;
  tagMissing.erase(tagMissing.begin() + 7 + 4);
  before.insert(before.begin() + 6, sound.begin() + std::ptrdiff_t(connLine), sound.end());
  before.resize(sound.size());
  upper[connLine - 1] = "CONNECTOR";
  twice.insert(twice.begin() + 7 + 9 + 1 + 8, "Connector");
  const std::vector<TCase> cases = {
      // The tag section reads "Connector" as its ninth line.
      {"a tag line missing", tagMissing, 2, 8, 20},
      {"the connectors before the tags", before, 0, 9, 20},
      // The last tag line is the first "Connector": the real one is read as
      // a bad connector line, the last connector is missing.
      {"the last tag line a connector line", upper, 4, 8, 19},
      {"a second Connector among the connectors", twice, 2, 9, 19},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool list : {false, true}) {
      QldDrafter::TMeshText m;
      if (list) {
        const std::vector<std::string_view> views(c.Lines.begin(), c.Lines.end());
        QldDrafter::ParseMeshText(std::span<const std::string_view>(views), m);
      } else {
        QldDrafter::ParseMeshText(Joined(c.Lines), m);
      }
      EXPECT_EQ(m.Faults, c.Faults) << list;
      EXPECT_EQ(present(m.Tags), c.Tags) << list;
      EXPECT_EQ(present(m.Connectors), c.Connectors) << list;
    }
  }
}

// Each field as the reader of written lines takes it reads as the general
// reader takes the same field among blanks: the same value to the bit, or
// the same fault.
TEST_F(Mesh, NumbersReadAsTheGeneralReaderReadsThem) {
  const TsText sound = SoundLines();
  const size_t tag = 7 + 4, connector = 7 + 9 + 1 + 3;
  auto blanks = [](const std::string& Line) {
    std::string out;
    for (const char c : Line) out += c == ',' ? std::string(" ,\t ") : std::string(1, c);
    return out;
  };
  // The tag line with the decimal as its X and the whole number as its
  // radius, the connector line with them as its weight and kind.
  auto read = [&](const std::string& Decimal, const std::string& Whole, bool Blanks) {
    TsText l = sound;
    l[tag] = "1,1," + Decimal + ",20,0,0," + Whole + ",-1,0,1";
    l[connector] = "3,2," + Decimal + "," + Whole;
    if (Blanks) l[tag] = blanks(l[tag]), l[connector] = blanks(l[connector]);
    QldDrafter::TMeshText m;
    QldDrafter::ParseMeshText(Joined(l), m);
    return m;
  };
  const std::vector<std::string> decimals = {
      "12.5", "-12.5", "0", "-0", "-0.0", "0.1", "5.", ".5", "-.5", "007.25", "123456789012345", "-0.00000000000001",
      "12345678901234.5", "1234567890123456", "0.1234567890123456", "99999999999999999999", "1e5", "-2.5E-3", "+3",
      "1.7976931348623157e308", "1e400", "3.4e39", "-", ".", "1.2.3", "0x10", "abc", "12a"};
  const std::vector<std::string> wholes = {"4",         "-4",         "0",          "-0",          "007",
                                           "999999999", "-999999999", "1000000000", "2147483647",  "-2147483648",
                                           "2147483648", "99999999999", "+5",        "5.0",         "-", "x1"};
  for (const std::string& d : decimals)
    for (const std::string& w : wholes) {
      SCOPED_TRACE(d + " " + w);
      const QldDrafter::TMeshText a = read(d, w, false), b = read(d, w, true);
      ASSERT_EQ(a.Faults, b.Faults);
      ASSERT_EQ(a.Tags.size(), b.Tags.size());
      EXPECT_EQ(a.Tags[4].Present, b.Tags[4].Present);
      EXPECT_EQ(std::bit_cast<uint64_t>(a.Tags[4].X), std::bit_cast<uint64_t>(b.Tags[4].X));
      EXPECT_EQ(a.Tags[4].Radius, b.Tags[4].Radius);
      EXPECT_EQ(a.Connectors[3].Present, b.Connectors[3].Present);
      EXPECT_EQ(std::bit_cast<uint32_t>(a.Connectors[3].Weight), std::bit_cast<uint32_t>(b.Connectors[3].Weight));
      EXPECT_EQ(a.Connectors[3].Kind, b.Connectors[3].Kind);
    }
  // A few values, so that both ways agreeing is not both ways wrong.
  const QldDrafter::TMeshText m = read("-0.5", "-2147483648", false);
  EXPECT_EQ(m.Faults, 0);
  EXPECT_EQ(m.Tags[4].X, -0.5);
  EXPECT_EQ(m.Tags[4].Radius, INT32_MIN);
  EXPECT_EQ(read("12345678901234.5", "999999999", false).Tags[4].X, 12345678901234.5);
  EXPECT_TRUE(std::signbit(read("-0", "0", false).Tags[4].X));
  EXPECT_EQ(read("1e400", "4", false).Faults, 4);  // two lines skipped, their places missing
}

TEST_F(Mesh, MissingForeignAndDamagedFiles) {
  const TsText sound = SoundLines();
  auto with = [&](size_t Line, const std::string& Text) {
    TsText l = sound;
    l[Line] = Text;
    return Joined(l);
  };
  auto without = [&](size_t From, size_t Count) {
    TsText l = sound;
    l.erase(l.begin() + std::ptrdiff_t(From), l.begin() + std::ptrdiff_t(From + Count));
    return Joined(l);
  };
  TPixelMapRGB picture;
  picture.SetSize(8, 8);
  picture.FillBytes(200);
  const std::string png = FDir / "picture.png";
  ASSERT_TRUE(QldIo::SavePixelMap(picture, png));
  const std::string pngBytes = TestEnv::ReadFile(png);

  enum class TKind { Missing, Sound, Foreign, Damaged };
  struct TCase {
    const char* Name;
    std::optional<std::string> Bytes;  // none: no file
    TKind Kind;
    int32_t XDiv, YDiv;               // the grid after loading into a mesh without one
    std::optional<TPointF> Tag11;     // where tag (1, 1) is then
  };
  const TPointF moved{61.5, 58.25};
  const std::string movedLine = "1,1,61.5,58.25,0,0,4,-1,0,1";
  const std::vector<TCase> cases = {
      {"missing", std::nullopt, TKind::Missing, 10, 10, std::nullopt},
      {"sound", with(7 + 4, movedLine), TKind::Sound, 2, 2, moved},
      {"another drafter", with(2, "drafter=Stroke"), TKind::Foreign, 10, 10, std::nullopt},
      {"drafter in another case", with(2, "drafter=facemesh"), TKind::Foreign, 10, 10, std::nullopt},
      {"a picture", pngBytes, TKind::Foreign, 10, 10, std::nullopt},
      {"a layout", std::string("QldMat name(pool);size(10,10);\r\n  {\r\n  }\r\n"), TKind::Foreign, 10, 10,
       std::nullopt},
      {"an empty file", std::string(), TKind::Foreign, 10, 10, std::nullopt},
      {"a field that is no number", with(7 + 4, "1,1,61.5,abc,0,0,4,-1,0,1"), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"a field not finite", with(7 + 4, "1,1,1e999,5,0,0,4,-1,0,1"), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"a short line", with(7 + 4, "1,1,61.5,58.25,0,0,4"), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"a place outside", with(7 + 4, "5,1,61.5,58.25,0,0,4,-1,0,1"), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"a negative place", with(7 + 4, "-1,1,61.5,58.25,0,0,4,-1,0,1"), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"a connector outside", with(7 + 9 + 1 + 3, "20,0,1,1"), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"a weight past a single", with(7 + 9 + 1 + 3, "3,0,1e300,1"), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"xdiv 0", with(4, "xdiv=0"), TKind::Damaged, 10, 10, std::nullopt},
      {"xdiv huge", with(4, "xdiv=100000000"), TKind::Damaged, 10, 10, std::nullopt},
      {"ydiv not a number", with(5, "ydiv=2.5"), TKind::Damaged, 10, 10, std::nullopt},
      {"no ydiv", without(5, 1), TKind::Damaged, 10, 10, std::nullopt},
      {"cut in the tag lines", without(7 + 6, sound.size() - 7 - 6), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"no connectors", without(7 + 9, sound.size() - 7 - 9), TKind::Damaged, 2, 2, TPointF{60, 60}},
      {"a name a script cannot hold", with(3, "name=a;b"), TKind::Damaged, 2, 2, TPointF{60, 60}},
  };
  for (const TCase& c : cases) {
    for (const bool hadGrid : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (hadGrid ? ", into a mesh with a grid" : ""));
      TestEnv::TempDir dir;
      const std::string file = dir / "BaseMesh.msh";
      if (c.Bytes) TestEnv::WriteFile(file, *c.Bytes);
      auto m = NewMesh(hadGrid ? "name(keep);foundmesh(3,1);" : "");
      const bool read = m->LoadMeshFile(file);
      EXPECT_EQ(read, c.Kind == TKind::Sound);
      // A mesh that had a grid keeps it when nothing could be read; every
      // mesh has one afterwards.
      const bool keeps = hadGrid && (c.Kind == TKind::Foreign || (c.Kind == TKind::Damaged && c.XDiv == 10));
      EXPECT_EQ(m->XDiv, keeps ? 3 : c.XDiv);
      EXPECT_EQ(m->YDiv, keeps ? 1 : c.YDiv);
      EXPECT_EQ(TagsInNet(*m), int64_t{m->XDiv + 1} * (m->YDiv + 1));
      if (c.Tag11 && !keeps) {
        EXPECT_EQ(At(*m, 1, 1)->Pos, *c.Tag11);
      }
      if (c.Kind == TKind::Sound || (c.Kind == TKind::Damaged && c.Tag11)) {
        EXPECT_EQ(m->Name, c.Name == std::string("a name a script cannot hold") ? (hadGrid ? "keep" : "") : "face");
      }

      // Writing: a foreign file stays as it was (Flush logs, SaveMeshFile
      // raises); a damaged one is copied aside first; a sound one is
      // written only when it changes.
      m->Flush(file);
      if (c.Kind == TKind::Foreign) {
        EXPECT_EQ(TestEnv::ReadFile(file), *c.Bytes);
        EXPECT_THROW(m->SaveMeshFile(file), EInOutError);
        EXPECT_EQ(TestEnv::ReadFile(file), *c.Bytes);
        EXPECT_NE(LogText().find("not a mesh file, left as it is: " + file), std::string::npos);
        EXPECT_TRUE(FilesWith(dir.Path(), "damaged").empty());
        continue;
      }
      const std::vector<std::string> copies = FilesWith(dir.Path(), "damaged");
      if (c.Kind == TKind::Damaged) {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(fs::path(copies[0]).filename(), "BaseMesh.damaged001.msh");
        EXPECT_EQ(TestEnv::ReadFile(copies[0]), *c.Bytes);
        EXPECT_NE(LogText().find("kept as " + copies[0]), std::string::npos);
      } else {
        EXPECT_TRUE(copies.empty());
      }
      if (c.Kind == TKind::Sound && !hadGrid) {
        EXPECT_EQ(TestEnv::ReadFile(file), *c.Bytes);
      }
      // What was written reads whole, and the next write finds it sound.
      auto back = TQuelda::New<TQldMeshDraft>();
      EXPECT_TRUE(back->LoadMeshFile(file));
      At(*m, 0, 0)->Pos = TPointF{1, 2};
      m->SaveMeshFile(file);
      EXPECT_EQ(FilesWith(dir.Path(), "damaged").size(), copies.size());
    }
  }
}

TEST_F(Mesh, ALayoutNeverLetsAMeshWriteOutsideItsFolderOrOverAnotherFile) {
  TestEnv::TempDir top;
  const fs::path pool = top.Path() / "pool";
  fs::create_directories(pool);
  // A mesh file outside the pool, a picture inside it.
  auto outsideMesh = NewMesh("name(outside);foundmesh(2,2);");
  const std::string outside = top / "outside.msh";
  outsideMesh->SaveMeshFile(outside);
  const std::string outsideBytes = TestEnv::ReadFile(outside);
  TPixelMapRGB picture;
  picture.SetSize(8, 8);
  const std::string jpg = (pool / "photo.jpg").string();
  ASSERT_TRUE(QldIo::SavePixelMap(picture, jpg));
  const std::string jpgBytes = TestEnv::ReadFile(jpg);

  const std::string layout = (pool / "quelda01.qld2").string();
  TestEnv::WriteFile(layout,
                     "Quelde name(root);size(400,400);\r\n  {\r\n"
                     "  QldMeshDr name(a);file(\"../outside.msh\");\r\n"
                     "  QldMeshDr name(b);file(\"photo.jpg\");\r\n"
                     "  QldMeshDr name(c);file(\"quelda01.qld2\");\r\n"
                     "  QldMeshDr name(d);file(\"face.msh\");\r\n"
                     "  QldMeshDr name(e);file(\"" + std::string(300, 'x') + ".msh\");\r\n"
                     "  QldMeshDr name(f);file(\"no/such/folder.msh\");\r\n"
                     "  QldMeshDr name(twin);file(\"face.msh\");\r\n"
                     "  }\r\n");
  // Files that cannot be read or written give default grids and log lines:
  // the layout reads clean and saves all the same.
  TQueldaPtr root = TQuelda::New();
  EXPECT_TRUE(root->LoadTreeFromFile(layout));
  auto* a = dynamic_cast<TQldMeshDraft*>(root->FindByName("a"));
  auto* b = dynamic_cast<TQldMeshDraft*>(root->FindByName("b"));
  auto* d = dynamic_cast<TQldMeshDraft*>(root->FindByName("d"));
  ASSERT_TRUE(a && b && d);
  EXPECT_TRUE(a->GetFileName().empty());
  EXPECT_FALSE(a->HasGrid());
  EXPECT_EQ(b->GetFileName(), jpg);
  EXPECT_EQ(b->XDiv, 10);
  EXPECT_EQ(b->YDiv, 10);
  EXPECT_EQ(d->XDiv, 10);  // a missing file: the default grid
  auto* e = dynamic_cast<TQldMeshDraft*>(root->FindByName("e"));
  auto* f = dynamic_cast<TQldMeshDraft*>(root->FindByName("f"));
  ASSERT_TRUE(e && f);
  EXPECT_TRUE(e->HasGrid() && f->HasGrid());
  EXPECT_THROW(e->SaveMeshFile(e->GetFileName()), EInOutError);
  d->Name = "face";
  ASSERT_NO_THROW(root->SaveTreeToFile(layout));
  EXPECT_FALSE(fs::exists(pool / "no"));
  EXPECT_NE(LogText().find("mesh f not saved: "), std::string::npos);
  EXPECT_EQ(TestEnv::ReadFile(outside), outsideBytes);
  EXPECT_EQ(TestEnv::ReadFile(jpg), jpgBytes);
  // The layout is the layout, the missing mesh file is made.
  EXPECT_EQ(TestEnv::ReadFile(layout).substr(0, 22), "Quelde name(root);size");
  auto face = TQuelda::New<TQldMeshDraft>();
  EXPECT_TRUE(face->LoadMeshFile((pool / "face.msh").string()));
  EXPECT_EQ(face->Name, "twin");  // the last of the two meshes that write it
  EXPECT_NE(LogText().find("not a mesh file, left as it is: " + jpg), std::string::npos);
  // Read again, the layout gives the same meshes.
  TQueldaPtr again = TQuelda::New();
  EXPECT_TRUE(again->LoadTreeFromFile(layout));
  TsText x, y;
  root->GetTreeLines(x);
  again->GetTreeLines(y);
  EXPECT_EQ(x, y);
  EXPECT_EQ(TestEnv::ReadFile(jpg), jpgBytes);
  // A mesh keeps the name its layout gives it, whatever name its file holds
  // (two meshes here share one file).
  EXPECT_NE(again->FindByName("twin"), nullptr);
  EXPECT_NE(again->FindByName("face"), nullptr);
}

// ---- Pointer -----------------------------------------------------------------------------------------

namespace {

// A 4 by 4 mesh at the root's origin on a screen: tags at 10 + 25 i.
struct TMeshScene {
  TQueldaPtr Root = MakeRoot(300, 300, 0);
  TCanvasScreen Screen{Root.get(), 300, 300};
  TQldMeshDraft* M = Root->NewChild<TQldMeshDraft>("name(mesh);foundmesh(4,4);");
  TPointingMsg Msg;
  TMeshScene() { Msg.Screen = &Screen; }
  TPoint Px(TPointF P) const { return {Low::Round32(P.X * Screen.Zoom), Low::Round32(P.Y * Screen.Zoom)}; }
  TPointF Place(int32_t I, int32_t J) const { return {10.0 + 25 * I, 10.0 + 25 * J}; }
  // A drag from A to B with the primary or the secondary button.
  void DragTo(TPointF A, TPointF B, bool Secondary) {
    const TPoint a = Px(A), b = Px(B);
    Send(Screen, Msg, Secondary ? RPress(a.X, a.Y) : Press(a.X, a.Y));
    Send(Screen, Msg, Secondary ? RDrag((a.X + b.X) / 2, (a.Y + b.Y) / 2) : Drag((a.X + b.X) / 2, (a.Y + b.Y) / 2));
    Send(Screen, Msg, Secondary ? RDrag(b.X, b.Y) : Drag(b.X, b.Y));
    Send(Screen, Msg, Secondary ? RRelease(b.X, b.Y) : Release(b.X, b.Y));
  }
};

void ExpectNear(TPointF A, TPointF B) {
  EXPECT_NEAR(A.X, B.X, 1e-3);
  EXPECT_NEAR(A.Y, B.Y, 1e-3);
}

} // namespace

TEST_F(Mesh, PointerSequences) {
  struct TCase {
    const char* Name;
    std::function<void(TQldMeshDraft&)> Setup;
    TPoint From, To;  // grid places: the drag runs from one tag's place to another's
    bool Secondary;
    // Expected afterwards: place -> position, selected.
    std::vector<std::tuple<TPoint, TPointF, bool>> Tags;
  };
  auto place = [](int32_t I, int32_t J) { return TPointF{10.0 + 25 * I, 10.0 + 25 * J}; };
  const std::vector<TCase> cases = {
      {"primary drag pins the tag", nullptr, {1, 1}, {2, 2}, false,
       {{{1, 1}, place(2, 2), true}, {{2, 2}, place(2, 2), false}}},
      {"secondary drag lets it go", nullptr, {2, 2}, {3, 1}, true, {{{2, 2}, place(3, 1), false}}},
      {"secondary drag keeps a fixed tag", [](TQldMeshDraft& M) { At(M, 2, 2)->Id = 7; }, {2, 2}, {3, 1}, true,
       {{{2, 2}, place(3, 1), true}}},
      {"secondary drag keeps KeepSelected", [](TQldMeshDraft& M) { At(M, 2, 2)->KeepSelected = true; }, {2, 2},
       {3, 1}, true, {{{2, 2}, place(3, 1), true}}},
      {"handle 1 moves the selection but fixed tags",
       [](TQldMeshDraft& M) {
         At(M, 2, 2)->Id = 5;
         At(M, 1, 1)->Selected = true;
         At(M, 3, 3)->Selected = true;
         At(M, 3, 3)->Id = 7;
       },
       {2, 2}, {3, 3}, false,
       {{{1, 1}, place(2, 2), true},
        {{0, 0}, place(1, 1), true},
        {{4, 4}, place(5, 5), true},
        {{3, 3}, place(3, 3), true},
        {{2, 2}, place(2, 2), true},
        {{1, 2}, place(1, 2), false}}},
      {"handle 2 turns the selection about handle 1",
       [](TQldMeshDraft& M) {
         At(M, 2, 2)->Id = 5;
         At(M, 3, 2)->Id = 6;
         At(M, 1, 1)->Selected = true;
       },
       {3, 2}, {2, 3}, false,
       // A quarter turn about (60, 60), scale 1.
       {{{1, 1}, place(3, 1), true}, {{0, 0}, TPointF{110, 10}, true}, {{4, 4}, TPointF{10, 110}, true},
        {{3, 2}, place(3, 2), true}}},
      {"handle 2 without handle 1 moves alone", [](TQldMeshDraft& M) { At(M, 3, 2)->Id = 6; }, {3, 2}, {3, 3}, false,
       {{{3, 2}, place(3, 3), true}, {{0, 0}, place(0, 0), true}}},
      {"a press between tags finds nothing", nullptr, {0, 0}, {1, 1}, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeCursors cursors;
    TMeshScene s;
    if (c.Setup) c.Setup(*s.M);
    const size_t undo0 = s.M->UndoList.Snapshots.size();
    TPointF from = place(c.From.X, c.From.Y);
    if (c.Tags.empty()) from = TPointF{22.5, 10};  // on the top rim, between two tags
    s.DragTo(from, place(c.To.X, c.To.Y), c.Secondary);
    for (const auto& [p, pos, selected] : c.Tags) {
      SCOPED_TRACE(std::to_string(p.X) + "," + std::to_string(p.Y));
      ExpectNear(At(*s.M, p.X, p.Y)->Pos, pos);
      EXPECT_EQ(At(*s.M, p.X, p.Y)->Selected, selected);
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s.M->Grabbed));
    EXPECT_EQ(s.M->DragState, 0);
    EXPECT_EQ(s.M->Modified, !c.Tags.empty());
    EXPECT_EQ(s.M->UndoList.Snapshots.size(), undo0 + (c.Tags.empty() ? 0 : 1));
    // The screen's hit test follows the moved tags.
    if (!c.Tags.empty()) {
      const auto& [p, pos, selected] = c.Tags.front();
      EXPECT_EQ(s.Root->HitTest(pos, &s.Msg), s.M);
    }
  }
}

TEST_F(Mesh, HoverShowsTheHandOverTagsOnly) {
  TFakeCursors cursors;
  TMeshScene s;
  Send(s.Screen, s.Msg, Move(35, 35));
  EXPECT_EQ(cursors.Now, Cursors::crHandPoint);
  EXPECT_EQ(s.Screen.HoverItem, s.M);
  Send(s.Screen, s.Msg, Move(47, 47));  // between tags: the mesh is not hit
  EXPECT_NE(s.Screen.HoverItem, s.M);
  EXPECT_EQ(cursors.Now, Cursors::crDefault);
  s.M->MeshPointing(TPointF{35, 35}, &s.Msg);
  EXPECT_EQ(cursors.Now, Cursors::crHandPoint);
  s.Msg.Kind = 1;
  s.M->MeshPointing(TPointF{47, 47}, &s.Msg);
  EXPECT_EQ(cursors.Now, Cursors::crDefault);
  // At zoom 4 the reach of a tag is a quarter of the distance.
  s.Screen.SetZoom(4);
  s.M->MeshPointing(TPointF{35 + 2, 35}, &s.Msg);
  EXPECT_EQ(cursors.Now, Cursors::crDefault);
  s.M->MeshPointing(TPointF{35 + 0.9, 35}, &s.Msg);
  EXPECT_EQ(cursors.Now, Cursors::crHandPoint);
  // Without a screen nothing is found.
  TPointingMsg loose;
  loose.Kind = 0;
  s.M->MeshPointing(TPointF{35, 35}, &loose);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.M->Grabbed));
  EXPECT_FALSE(At(*s.M, 1, 1)->Selected);
}

// ---- Relaxation --------------------------------------------------------------------------------------

TEST_F(Mesh, StepsSettleTheNetBetweenItsSelectedTags) {
  TMeshScene s;
  TQldMeshDraft& m = *s.M;
  int settled = 0;
  m.OnNetChanged = [&](TQuelda*) { ++settled; };
  auto settle = [&] {
    for (int k = 0; k < 400 && !(k > 0 && m.TagNet->Settled); ++k) EXPECT_TRUE(m.Step());
    return m.TagNet->Settled;
  };
  ASSERT_TRUE(settle());
  EXPECT_EQ(settled, 0);  // nothing was modified
  std::vector<TPointF> rest;
  for (int32_t i = 0; i <= 4; ++i)
    for (int32_t j = 0; j <= 4; ++j) rest.push_back(At(m, i, j)->Pos);
  // The corners never move; the rim sags a little inward under the inner pull.
  EXPECT_EQ(At(m, 0, 0)->Pos, (TPointF{10, 10}));
  EXPECT_EQ(At(m, 4, 4)->Pos, (TPointF{110, 110}));
  EXPECT_GT(At(m, 2, 0)->Pos.Y, 10.0);
  EXPECT_LT(At(m, 2, 0)->Pos.Y, 11.0);

  // A tag let go far off relaxes back to where it rested.
  s.DragTo(rest[2 * 5 + 2], TPointF{95, 30}, true);
  EXPECT_EQ(At(m, 2, 2)->Pos, (TPointF{95, 30}));
  EXPECT_TRUE(m.Modified);
  ASSERT_TRUE(settle());
  EXPECT_EQ(settled, 1);
  EXPECT_FALSE(m.Modified);
  for (int32_t i = 0; i <= 4; ++i)
    for (int32_t j = 0; j <= 4; ++j) {
      EXPECT_NEAR(At(m, i, j)->Pos.X, rest[size_t(i * 5 + j)].X, 0.5) << i << "," << j;
      EXPECT_NEAR(At(m, i, j)->Pos.Y, rest[size_t(i * 5 + j)].Y, 0.5) << i << "," << j;
    }
  // The hit index follows relaxation that moves the bounds.
  EXPECT_EQ(s.Root->HitTest(At(m, 2, 0)->Pos, &s.Msg), s.M);

  // With every tag selected nothing moves and the net is settled at once.
  for (auto& column : m.Grid)
    for (TTag* t : column) t->Selected = true;
  At(m, 1, 1)->Pos = TPointF{47, 52};
  m.DraftBoundsChanged();
  m.Step();
  EXPECT_EQ(At(m, 1, 1)->Pos, (TPointF{47, 52}));
  EXPECT_TRUE(m.TagNet->Settled);
}

// ---- Clone and mix --------------------------------------------------------------------------------------

TEST_F(Mesh, CloneCopiesTheMeshButNameFileAndColours) {
  auto root = MakeRoot(400, 400, 0);
  auto* m = root->NewChild<TQldMeshDraft>("name(src);foundmesh(3,2);opacity(0.5);");
  m->SetFileName(FDir / "src.msh");
  m->SetPosF(12.75, -3.5);
  m->SetSize(90, 80);
  TTag& t = *At(*m, 1, 1);
  t.Pos = TPointF{41.5, 33.25};
  t.SnapshotPos = TPointF{40, 30};
  t.Selected = t.KeepSelected = true;
  t.Radius = 9;
  t.OwnerFlag1 = false;
  t.OwnerFlag2 = true;
  t.Id = 6;
  m->MeshConnectors[5]->Weight = 0.25f;
  m->MeshConnectors[5]->Kind = 2;
  m->MeshConnectors[5]->Width = 4;
  m->DraftBoundsChanged();
  auto c = m->Clone();
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(c->Name, "");
  EXPECT_EQ(c->GetFileName(), "");
  EXPECT_EQ(c->Opacity, -1.0f);
  EXPECT_EQ(c->GetPosF(), (TPointF{12, -4}));
  EXPECT_EQ(c->GetWidth(), 90);
  EXPECT_EQ(c->BoundsMode, 3);
  EXPECT_EQ(c->BoundsRect, m->GetLocalBoundsF());
  ASSERT_EQ(c->XDiv, 3);
  ASSERT_EQ(c->YDiv, 2);
  const TTag& u = *At(*c, 1, 1);
  EXPECT_EQ(u.Pos, t.Pos);
  EXPECT_EQ(u.SnapshotPos, t.SnapshotPos);
  EXPECT_TRUE(u.Selected && u.KeepSelected && u.OwnerFlag2);
  EXPECT_TRUE(u.OwnerFlag1);  // keeps its creation value
  EXPECT_EQ(u.Radius, 9);
  EXPECT_EQ(u.Id, 6);
  EXPECT_EQ(c->MeshConnectors[5]->Weight, 0.25f);
  EXPECT_EQ(c->MeshConnectors[5]->Kind, 2);
  EXPECT_EQ(c->MeshConnectors[5]->Width, 4);
  EXPECT_EQ(c->UndoList.Snapshots.size(), 1u);
  // A mesh without a grid clones to one without a grid.
  auto bare = TQuelda::New<TQldMeshDraft>();
  auto bareCopy = bare->Clone();
  EXPECT_FALSE(bareCopy->HasGrid());
  EXPECT_EQ(TagsInNet(*bareCopy), 0);
}

TEST_F(Mesh, InterpolateMixesOnlyMeshesOfTheSameDivisions) {
  auto a = NewMesh("foundmesh(2,3);");
  auto b = NewMesh("foundmesh(2,3);openbox(100,200,300,500);");
  struct TCase {
    int32_t P;
    double K;  // the result is A + K (B - A)
  };
  for (const TCase& c : std::vector<TCase>{{0, 0}, {100, 1}, {50, 0.5}, {-50, -0.5}, {150, 1.5}, {25, 0.25}}) {
    SCOPED_TRACE(c.P);
    auto m = NewMesh("foundmesh(2,3);");
    m->Interpolate(a.get(), b.get(), c.P);
    for (int32_t i = 0; i <= 2; ++i)
      for (int32_t j = 0; j <= 3; ++j) {
        const TPointF pa = At(*a, i, j)->Pos, pb = At(*b, i, j)->Pos;
        ExpectNear(At(*m, i, j)->Pos, TPointF{pa.X + c.K * (pb.X - pa.X), pa.Y + c.K * (pb.Y - pa.Y)});
      }
  }
  // Other divisions, or a mesh without a grid anywhere: nothing changes.
  auto other = NewMesh("foundmesh(3,3);");
  auto none = TQuelda::New<TQldMeshDraft>();
  auto m = NewMesh("foundmesh(2,3);openbox(7,7,9,9);");
  const TPointF before = At(*m, 1, 1)->Pos;
  m->Interpolate(a.get(), other.get(), 50);
  m->Interpolate(other.get(), b.get(), 50);
  m->Interpolate(none.get(), b.get(), 50);
  m->Interpolate(a.get(), nullptr, 50);
  auto small = NewMesh("foundmesh(1,1);");
  small->Interpolate(a.get(), b.get(), 50);
  EXPECT_EQ(At(*m, 1, 1)->Pos, before);
  EXPECT_EQ(At(*small, 1, 1)->Pos, (TPointF{110, 110}));
  none->Interpolate(a.get(), b.get(), 50);
  EXPECT_FALSE(none->HasGrid());
  // A bigger mesh mixed from smaller ones would read past them: unchanged.
  auto big = NewMesh("foundmesh(4,4);");
  big->Interpolate(a.get(), b.get(), 50);
  EXPECT_EQ(At(*big, 4, 4)->Pos, (TPointF{110, 110}));
}

TEST_F(Mesh, AMeshWithoutAGridDoesNothing) {
  TFakeCursors cursors;
  auto root = MakeRoot(300, 300, 0);
  TCanvasScreen screen(root.get(), 300, 300);
  auto* m = root->NewChild<TQldMeshDraft>("name(bare);");
  TPointingMsg msg;
  msg.Screen = &screen;
  for (const uint8_t kind : {0, 1, 2, 3, 4}) {
    msg.Kind = kind;
    m->MeshPointing(TPointF{10, 10}, &msg);
  }
  EXPECT_TRUE(cursors.Sets.empty());
  EXPECT_TRUE(m->Step());
  TsText lines;
  m->WriteMeshText(lines);
  EXPECT_TRUE(lines.empty());
  const std::string file = FDir / "bare.msh";
  m->SaveMeshFile(file);
  m->Flush(file);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(m->UndoList.Snapshots.empty());
  EXPECT_EQ(root->HitTest(TPointF{10, 10}, &msg), root.get());
}

// A mesh file read within a load whose budget has no room for its tags
// leaves the mesh without a grid, as a script's foundmesh does; the file is
// left as it is.
TEST_F(Mesh, AMeshFileReadPastTheLoadBudgetGivesNoGrid) {
  const std::string file = FDir / "face.msh";
  NewMesh("name(face);foundmesh(2,2);")->SaveMeshFile(file);
  const std::string bytes = TestEnv::ReadFile(file);
  TLoadBudget::Limits().MeshTags = 5;  // fewer than the 9 tags of the file
  {
    const TLoadScope load("test");
    auto m = TQuelda::New<TQldMeshDraft>();
    m->LoadFromFile(file);
    EXPECT_FALSE(m->HasGrid());
    EXPECT_EQ(m->Name, "face");
    EXPECT_EQ(TagsInNet(*m), 0);
    m->Flush(file);
  }
  TLoadBudget::ResetLimits();
  EXPECT_EQ(TestEnv::ReadFile(file), bytes);
}
