// The mesh file reader on damaged files, and layouts that name mesh files:
// files written by the program, cut at every length and with bytes replaced
// at every place, are read and saved again as the program does. Whatever
// comes in, nothing crashes or reads past its input, every mesh ends with a
// grid, and no file is written over unless it read whole or a copy of it
// was kept first; what is written reads whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "foundation/QueldeText.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/Quelda.h"
#include "tests/support/DamageLoops.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using TestEnv::ForEachCut;
using TestEnv::ForEachReplaced;

namespace {

class MeshDamage : public ::testing::Test {
protected:
  void SetUp() override {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // A small mesh file as the program writes it: a name in Japanese, tags
  // off the grid, handles, a fixed tag, a kept selection, a weight with no
  // short decimal form.
  std::string MeshBytes() {
    auto m = TQuelda::New<TQldMeshDraft>();
    m->SetScript("name(顔);foundmesh(1,1);");
    m->Grid[1][0]->Pos = TPointF{98.25, 11.5};
    m->Grid[0][1]->Id = 5;
    m->Grid[1][1]->Id = 7;
    m->Grid[1][1]->KeepSelected = true;
    m->MeshConnectors[2]->Weight = 0.1f;
    m->Step();
    const std::string file = FDir / "source.msh";
    m->SaveMeshFile(file);
    return TestEnv::ReadFile(file);
  }

  std::vector<std::string> Copies() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(FDir.Path()))
      if (e.path().filename().string().find(".damaged") != std::string::npos) out.push_back(e.path().string());
    return out;
  }

  // Bytes as a mesh file, loaded into a mesh with a grid and flushed. (A
  // mesh without one takes the default grid from a file it cannot read:
  // the mesh test's table covers that.)
  void LoadAndSave(std::string_view Bytes) {
    const std::string file = FDir / "BaseMesh.msh";
    TestEnv::WriteFile(file, std::string(Bytes));
    auto m = TQuelda::New<TQldMeshDraft>();
    m->SetScript("foundmesh(1,1);");
    bool whole = false;
    ASSERT_NO_THROW(whole = m->LoadMeshFile(file));
    ASSERT_TRUE(m->HasGrid());
    ASSERT_NO_THROW(m->Flush(file));
    const std::string after = TestEnv::ReadFile(file);
    const std::vector<std::string> copies = Copies();
    if (after != Bytes) {
      // Written over: it read whole, or its bytes were kept first.
      if (!whole) {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(TestEnv::ReadFile(copies[0]), Bytes);
      }
      auto back = TQuelda::New<TQldMeshDraft>();
      EXPECT_TRUE(back->LoadMeshFile(file));
    } else {
      EXPECT_TRUE(copies.empty());
    }
    for (const std::string& c : copies) fs::remove(c);
  }

  TestEnv::TempDir FDir;
};

} // namespace

TEST_F(MeshDamage, MeshFileCutAtEveryLength) {
  const std::string bytes = MeshBytes();
  ASSERT_GT(bytes.size(), 250u);
  ForEachCut(bytes, [&](std::string_view B) { LoadAndSave(B); });
}

// In three parts, which run side by side: each damaged file costs two safe
// writes.
TEST_F(MeshDamage, MeshFileWithBytesReplacedInTheHeader) {
  const std::string bytes = MeshBytes();
  ForEachReplaced(bytes, [&](std::string_view B) { LoadAndSave(B); }, 0, bytes.find("MeshData"));
}

TEST_F(MeshDamage, MeshFileWithBytesReplacedInTheTags) {
  const std::string bytes = MeshBytes();
  ForEachReplaced(bytes, [&](std::string_view B) { LoadAndSave(B); }, bytes.find("MeshData"), bytes.find("Connector"));
}

TEST_F(MeshDamage, MeshFileWithBytesReplacedInTheConnectors) {
  const std::string bytes = MeshBytes();
  ForEachReplaced(bytes, [&](std::string_view B) { LoadAndSave(B); }, bytes.find("Connector"));
}

TEST_F(MeshDamage, AFileDamagedSinceTheMeshLastHadItIsKeptAside) {
  // The mesh read the file whole or wrote it; then the file was damaged
  // (same length, or cut); the next save must find that out.
  const std::string file = FDir / "BaseMesh.msh";
  for (const bool wrote : {false, true}) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::string(wrote ? "written" : "read") + (cut ? ", cut" : ", a byte replaced"));
      TestEnv::WriteFile(file, MeshBytes());
      auto m = TQuelda::New<TQldMeshDraft>();
      ASSERT_TRUE(m->LoadMeshFile(file));
      if (wrote) {
        m->Grid[0][0]->Pos.X += 1;
        m->SaveMeshFile(file);
      }
      std::string damaged = TestEnv::ReadFile(file);
      if (cut) damaged.resize(damaged.size() - 30);
      else damaged[damaged.find("Connector") + 14] = 'x';
      TestEnv::WriteFile(file, damaged);
      m->Grid[0][0]->Pos.X += 1;
      ASSERT_NO_THROW(m->SaveMeshFile(file));
      const std::vector<std::string> copies = Copies();
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(TestEnv::ReadFile(copies[0]), damaged);
      fs::remove(copies[0]);
    }
  }
}

TEST_F(MeshDamage, LayoutNamingMeshFilesCutAndReplaced) {
  // A pool with a sound mesh file and a picture, and a layout whose mesh
  // names the file; the layout is read from damaged text and saved again,
  // which writes the mesh's file (a mesh naming the picture is the mesh
  // test's).
  const std::string mesh = MeshBytes();
  const std::string meshFile = FDir / "face.msh";
  TPixelMapRGB picture;
  picture.SetSize(4, 4);
  const std::string png = FDir / "photo.png";
  ASSERT_TRUE(QldIo::SavePixelMap(picture, png));
  const std::string pngBytes = TestEnv::ReadFile(png);
  const std::string layout =
      "Quelde name(pool);\r\n  {\r\n"
      "  QldMeshDr name(face);file(\"face.msh\");\r\n"
      "  }\r\n";
  const std::vector<std::string> fixtures = {meshFile, png, FDir / "source.msh"};
  auto clean = [&] {
    for (const auto& e : fs::directory_iterator(FDir.Path()))
      if (std::find(fixtures.begin(), fixtures.end(), e.path().string()) == fixtures.end()) fs::remove_all(e.path());
    TestEnv::WriteFile(meshFile, mesh);
  };
  auto readAndSave = [&](std::string_view Bytes) {
    clean();
    const std::string text = Low::TextFromFileBytes(Bytes);
    auto root = TQuelda::New();
    root->SetFolder(FDir.Str());
    root->ParseTreeLines(QueldeLow::SplitLines(std::string_view(text)), "damaged layout");
    TsText saved;
    ASSERT_NO_THROW(root->GetTreeLines(saved));
    auto again = TQuelda::New();
    again->SetFolder(FDir.Str());
    EXPECT_TRUE(again->ParseTreeLines(saved));
    TsText resaved;
    ASSERT_NO_THROW(again->GetTreeLines(resaved));
    EXPECT_EQ(resaved, saved);
    // The picture is never written over; the mesh file reads whole still.
    EXPECT_EQ(TestEnv::ReadFile(png), pngBytes);
    auto face = TQuelda::New<TQldMeshDraft>();
    EXPECT_TRUE(face->LoadMeshFile(meshFile));
    EXPECT_TRUE(Copies().empty());
  };
  ForEachCut(layout, readAndSave);
  ForEachReplaced(layout, readAndSave);
}
