// What a folder's layout may make as the folder opens: one budget for the
// layout and every tree file its views load. Lines past it (views, pictures
// and cels of the largest size, meshes) load as items without what they ask
// for, the rest of the layout reads, the daily log has one line for it all,
// and the layout saves back as it was.

#include <gtest/gtest.h>

#include <string>

#include "items/QldMeshDraft.h"
#include "items/QldVirtualImgPictures.h"
#include "items/QldVirtualImgView.h"
#include "items/QueldaLoadBudget.h"
#include "items/SimpleQueldeImg.h"
#include "tests/canvas/CanvasKit.h"

using namespace CanvasTest;

namespace {

class FolderLoadBudget : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override {
    TLoadBudget::ResetLimits();
    TQuelda::ResetRegistry();
  }
  static std::string SceneText(TFolderView2& View) {
    TsText lines;
    View.FloatingMat()->GetTreeLines(lines);
    return QueldeLow::JoinLines(lines);
  }
  static size_t Count(const std::string& Text, const std::string& What) {
    size_t n = 0;
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1)) ++n;
    return n;
  }
};

// Views (with the off-screen each one owns) counted over every file.
int ViewsWithOffScreen(TQuelda* Root) {
  int n = 0;
  for (TQuelda* q = Root; q; q = Root->NextInTree(q))
    if (auto* v = dynamic_cast<TQldVView*>(q); v && v->OffScreen) n += 1 + ViewsWithOffScreen(v->Mat.get());
  return n;
}

} // namespace

TEST_F(FolderLoadBudget, ALayoutThatAsksForTooMuchLoadsTheRestAndSavesAsItWas) {
  // Views and meshes on lowered limits (the defaults are far larger); the
  // pictures and the cel ask for more than the default budget by
  // themselves.
  TLoadBudget::Limits().Views = 10;
  TLoadBudget::Limits().MeshTags = 200;  // one mesh of 10 x 10 divisions (121 tags)
  TPictureFolder dir({"a.png"});
  // Each tree file holds four views of the next; the last one is empty.
  for (int d = 0; d < 4; ++d) {
    std::string text = "QldMat size(100,100)\r\n{\r\n";
    for (int i = 0; i < 4; ++i) text += "  QldVView file(d" + std::to_string(d + 1) + ".qld);orgbox(0,0,50,50,1)\r\n";
    TestEnv::WriteFile(dir / ("d" + std::to_string(d) + ".qld"), text + "}\r\n");
  }
  TestEnv::WriteFile(dir / "d4.qld", "QldMat size(10,10)\r\n");
  const std::string body =
      "QldMat name(floatingmat);\r\n{\r\n"
      "  QldImg name(small);size(64,64);\r\n"
      "  QldImg name(huge);size(16384,16384);\r\n"
      "  QldVCel name(cel);col(1,2,3);size(16384,16384);\r\n"
      "  QldMeshDr name(mesh1);foundmesh(10,10);\r\n"
      "  QldMeshDr name(mesh2);foundmesh(10,10);\r\n"
      "  QldVView name(nest);file(d0.qld);orgbox(0,0,300,300,1);\r\n"
      "  Quelde name(after);size(5,5);\r\n"
      "}\r\n";
  TestEnv::WriteFile(dir / "quelda01.qld2", "<queldatree syntax=\"2001a\">\r\n" + body + "</queldatree>\r\n");

  TCanvas c;
  c.View->SetFolder(dir.Str());
  ASSERT_FALSE(c.View->ArrangedAnew);  // the layout was read
  TQuelda* mat = c.Mat();
  auto* small = dynamic_cast<TQldImg*>(mat->FindByName("small"));
  auto* huge = dynamic_cast<TQldImg*>(mat->FindByName("huge"));
  auto* cel = dynamic_cast<TQldVCel*>(mat->FindByName("cel"));
  auto* mesh1 = dynamic_cast<TQldMeshDraft*>(mat->FindByName("mesh1"));
  auto* mesh2 = dynamic_cast<TQldMeshDraft*>(mat->FindByName("mesh2"));
  ASSERT_TRUE(small && huge && cel && mesh1 && mesh2);
  EXPECT_NE(small->Map, nullptr);
  EXPECT_EQ(huge->Map, nullptr);
  EXPECT_EQ(huge->GetWidth(), 16384);  // the size stays, without pixels
  EXPECT_EQ(cel->Cel(), nullptr);
  EXPECT_TRUE(mesh1->HasGrid());
  EXPECT_FALSE(mesh2->HasGrid());
  EXPECT_EQ(ViewsWithOffScreen(mat), 10);  // of 1 + 4 + 16 + 64 + 256 asked for
  EXPECT_NE(mat->FindByName("after"), nullptr);
  EXPECT_EQ(Count(ReadLog(), "than one load may have"), 1u);

  // Saved and read again (on a budget of its own), the layout is the same.
  const std::string scene = SceneText(*c.View);
  c.View->SaveLayout();
  TCanvas d;
  d.View->Folder = dir.Str();
  ASSERT_TRUE(d.View->ReadLayoutFile(dir / "quelda01.qld2"));
  EXPECT_EQ(SceneText(*d.View), scene);
  EXPECT_NE(scene.find("size(16384,16384)"), std::string::npos);
  EXPECT_NE(scene.find("foundmesh(10,10)"), std::string::npos);
}
