// The mesh copy between two real face meshes read from mesh files: the cell
// mask comes from the source tags' first owner flags, the warp follows both
// grids, and meshes that do not fit (other divisions, no grid, freed) warp
// nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/TransformQld.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/Quelda.h"
#include "tests/support/TestEnv.h"

namespace {

// Pixel (x, y) of a picture that shows where it was taken from.
TColor Source(int32_t X, int32_t Y) { return Color::RGB(uint8_t(X), uint8_t(Y), uint8_t(X + Y)); }

std::unique_ptr<TPixelMapRGB> Picture() {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(200, 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 200; ++x) m->SetPixelRGB(x, y, Source(x, y));
  return m;
}

constexpr TColor kUntouched = Color::RGB(1, 2, 3);

std::unique_ptr<TPixelMapRGB> Blank() {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(200, 200);
  m->SetColor(kUntouched);
  m->Clear();
  return m;
}

class MeshCopyQld : public ::testing::Test {
protected:
  void SetUp() override {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // A 4 by 4 mesh over (0, 0) .. (200, 200) written to a file, with the
  // first owner flag of node (1, 0) cleared there, and read back.
  TQueldaPtrOf<TQldMeshDraft> MeshFromFile(const std::string& Name) {
    auto written = TQuelda::New<TQldMeshDraft>();
    written->SetScript("foundmesh(4,4);openbox(0,0,200,200);");
    written->Grid[1][0]->OwnerFlag1 = false;
    const std::string file = FDir / Name;
    written->SaveMeshFile(file);
    auto m = TQuelda::New<TQldMeshDraft>();
    EXPECT_TRUE(m->LoadMeshFile(file));
    return m;
  }

  TestEnv::TempDir FDir;
};

} // namespace

TEST_F(MeshCopyQld, CellMaskComesFromTheSourceMeshsOwnerFlag) {
  auto src = MeshFromFile("src.msh");
  auto dst = src->Clone();  // the clone's first owner flags stay set
  EXPECT_FALSE(src->Grid[1][0]->OwnerFlag1);
  EXPECT_TRUE(dst->Grid[1][0]->OwnerFlag1);
  // The destination's node (3, 3) moved: its cells follow.
  dst->Grid[3][3]->Pos = TPointF{160, 140};
  auto from = Picture();
  auto to = Blank();
  TPersImgImg copier(*from, *to);
  TMeshCopyQld copy(src.get(), dst.get());
  EXPECT_EQ(copy.CellsX(), 4);
  EXPECT_EQ(copy.CellsY(), 4);
  copy.Copier = &copier;
  copy.LoadControls();
  EXPECT_FALSE(copy.CellMask(1, 0));
  EXPECT_TRUE(copy.CellMask(0, 0));
  EXPECT_TRUE(copy.CellMask(1, 1));
  EXPECT_EQ(copy.Spline()->GetControl(2, 3, 3), 160.0f);
  copy.WarpAll();
  // Cell (1, 0), x 50..100 by y 0..50, is left; the far cells are copied
  // as they were; the cells around the moved node are written.
  for (int32_t y = 5; y < 45; ++y)
    for (int32_t x = 55; x < 95; ++x) ASSERT_EQ(to->GetPixelRGB(x, y), kUntouched) << x << "," << y;
  for (int32_t y = 5; y < 45; ++y)
    for (int32_t x = 5; x < 45; ++x) ASSERT_EQ(to->GetPixelRGB(x, y), Source(x, y)) << x << "," << y;
  EXPECT_NE(to->GetPixelRGB(150, 130), Source(150, 130));
  EXPECT_NE(to->GetPixelRGB(150, 130), kUntouched);
}

TEST_F(MeshCopyQld, MeshesThatDoNotFitWarpNothing) {
  auto src = MeshFromFile("src.msh");
  auto from = Picture();
  struct TCase {
    const char* Name;
    std::function<TQueldaPtrOf<TQldMeshDraft>()> Dst;
  };
  const std::vector<TCase> cases = {
      {"other divisions", [] {
         auto m = TQuelda::New<TQldMeshDraft>();
         m->SetScript("foundmesh(4,5);openbox(0,0,200,200);");
         return m;
       }},
      {"no grid", [] { return TQuelda::New<TQldMeshDraft>(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto dst = c.Dst();
    auto to = Blank();
    TPersImgImg copier(*from, *to);
    TMeshCopyQld copy(src.get(), dst.get());
    copy.Copier = &copier;
    copy.LoadControls();
    copy.WarpAll();
    EXPECT_EQ(to->GetPixelRGB(20, 20), kUntouched);
    // Nor the other way round.
    TMeshCopyQld back(dst.get(), src.get());
    back.Copier = &copier;
    back.LoadControls();
    back.WarpAll();
    EXPECT_EQ(to->GetPixelRGB(20, 20), kUntouched);
  }
  // A mesh freed before the controls are loaded reads nil.
  auto to = Blank();
  TPersImgImg copier(*from, *to);
  auto dst = src->Clone();
  TMeshCopyQld copy(src.get(), dst.get());
  copy.Copier = &copier;
  dst.reset();
  EXPECT_EQ(copy.DstMesh(), nullptr);
  copy.LoadControls();
  copy.WarpAll();
  EXPECT_EQ(to->GetPixelRGB(20, 20), kUntouched);
  // Without a source there is nothing to copy.
  TMeshCopyQld none(nullptr, src.get());
  EXPECT_TRUE(none.IsEmpty());
  none.Copier = &copier;
  none.LoadControls();
  none.WarpAll();
  EXPECT_EQ(to->GetPixelRGB(20, 20), kUntouched);
}
