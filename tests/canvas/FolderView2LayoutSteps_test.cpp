// The opening's layout read in steps, on a real folder of pictures (2,000
// items where the scenes are compared) and a layout written by the canvas
// itself (pictures of many sizes, hidden ones, attributes, a mat with
// pictures of its own, links that come before the pictures they join, status
// items, a block of a kind this build does not know): read in steps it gives
// the very scene a read at once gives; no read item shows before the read is
// whole; what needs the whole scene finishes the read first; a new folder, a
// closed canvas or a new arrangement drops it; the cache opens none of the
// read pictures before they are in place, and then those the screen shows
// first.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>

#include "items/SimpleQueldeMat.h"
#include "tests/canvas/PopulateKit.h"

using namespace PopulateTest;
namespace fs = std::filesystem;

namespace {

constexpr int kInGroup = 40;  // pictures on a mat of their own

std::string PictureName(int I) {
  char name[32];
  std::snprintf(name, sizeof name, "p%04d.png", I);
  return name;
}

// The scene as tree text, one string.
std::string SceneText(TFolderView2& View) {
  TsText lines;
  View.FloatingMat()->GetTreeLines(lines);
  return QueldeLow::JoinLines(lines);
}

// Every item of the scene in pre-order: kind, name, Id, box, whether shown,
// attributes, and for a link whether both ends are there.
std::vector<std::string> SceneShape(TFolderView2& View) {
  std::vector<std::string> out;
  TQuelda* mat = View.FloatingMat();
  for (TQuelda* q = mat; q; q = mat->NextInTree(q)) {
    std::ostringstream s;
    s << q->ClassKind() << ' ' << q->Name << ' ' << q->GetId() << ' ' << q->X << ',' << q->Y << ',' << q->W << ','
      << q->H << ' ' << q->IsVisible() << ' ' << q->Atrb.GetValue("note");
    if (auto* link = dynamic_cast<TQldLink*>(q)) s << " connected " << link->IsConnected();
    if (auto* p = dynamic_cast<TQldViPack*>(q)) s << " deferred " << p->Deferred;
    out.push_back(s.str());
  }
  return out;
}

int32_t ReadPictures(TFolderView2& View) {
  int32_t n = 0;
  for (TQuelda* q = View.Root.get(); q; q = View.Root->NextInTree(q)) n += FolderKinds::IsViPack(q);
  return n;
}

class FolderView2LayoutSteps : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds(false);
    TQuelda::RegisterClass<TPainterStandIn>();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // A folder of pictures (one picture under many names) and a layout of N
  // it; the cache opens none of the read pictures before they are in place,
// and then those the screen shows first.ms, every Every-th of them a picture, the others plain items of
  // many places and sizes.
  void MakeFolder(int N, int Every) {
    std::vector<TQuelda*> pictures;
    TCanvas c;
    c.View->Folder = Dir.Str();
    TQuelda* mat = c.Mat();
    mat->SetFolder(Dir.Str());
    TQuelda* group = mat->NewChild<TQldMat>("name(group)");
    group->SetFolder(Dir.Str());
    for (int i = 0; i < N; ++i) {
      TQuelda* parent = i < kInGroup ? group : mat;
      const double x = (i % 50) * 90.0 + i % 7, y = (i / 50) * 90.0, w = 40 + i % 41, h = 30 + i % 23;
      TQuelda* q = nullptr;
      if (i % Every == 0) {
        const std::string name = PictureName(Pictures++);
        if (Pictures == 1)
          SolidPicture(Dir / name, 16, 12, 0x3366CC);
        else
          fs::create_hard_link(Dir / PictureName(0), Dir / name);
        q = AddPicture(parent, Dir / name, x, y, w, h);
        pictures.push_back(q);
      } else {
        q = parent->NewChild<TQuelda>("name(q" + std::to_string(i) + ")");
        q->SetPosF(x, y);
        q->SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
      }
      if (i % 11 == 0) q->SetVisible(false);
      if (i % 7 == 0) q->Atrb.SetValue("note", "n" + std::to_string(i));
    }
    for (size_t i = 2; i + 5 < pictures.size(); i += 3) {
      TQuelda* link = c.View->CreateLink(pictures[i], pictures[i + 5]);
      ASSERT_NE(link, nullptr);
      // Early in the text, before the pictures it joins.
      if (i % 2 == 0) link->MoveAfter(group);
    }
    AddStatus(mat, "OwnLBtn", true, "FView2", "SlideQld", 30, 40);
    c.View->Screen->SetZoom(0.75);
    mat->SetPosF(-20, 15);
    c.View->SaveLayout();
    // A block of a kind this build does not know, after the group.
    Layout = TestEnv::ReadFile(Dir / "quelda01.qld2");
    const size_t at = Layout.find("\r\n  Q", Layout.find("\r\n    }", Layout.find("name(group)")));
    ASSERT_NE(at, std::string::npos);
    Layout.insert(at, "\r\n  // a comment\r\n  FutureKind name(later);\r\n  {\r\n    Quelde name(inner);\r\n  }");
    TestEnv::WriteFile(Dir / "quelda01.qld2", Layout);
  }

  // A canvas opening the folder: at once, or in steps of Lines lines.
  static std::unique_ptr<TCanvas> Open(const std::string& Folder, int32_t Lines) {
    auto c = std::make_unique<TCanvas>();
    c->View->LayoutStepLines = Lines;
    c->View->SetFolder(Folder);
    return c;
  }
  // Ticks until the read is done; the ticks it took. No picture of the
  // layout shows before.
  static int TickUntilRead(TCanvas& C) {
    int ticks = 0;
    while (C.View->LayoutReading() && ticks < 100000) {
      EXPECT_EQ(ReadPictures(*C.View), 0) << "tick " << ticks;
      C.View->Tick();
      ++ticks;
    }
    EXPECT_FALSE(C.View->LayoutReading());
    return ticks;
  }

  TestEnv::TempDir Dir;
  std::string Layout;
  int Pictures = 0;
};

} // namespace

TEST_F(FolderView2LayoutSteps, AReadInStepsGivesTheSceneOfAReadAtOnce) {
  MakeFolder(2000, 7);
  struct Case {
    const char* what;
    std::string layout;
    bool anew;     // the folder laid out anew
    int32_t lines;  // of each step
  };
  // A statement that raises near the end: the text does not read cleanly.
  std::string late = Layout;
  late.insert(late.rfind("\r\n  QldViPack") + 2, "  QldViPack name(imgfile);file(\"p0001.png\");opq(half);\r\n");
  ASSERT_GT(late.rfind("opq(half)"), late.size() * 9 / 10);
  for (const Case& k : {Case{"a clean layout", Layout, false, 97}, Case{"a fault near the end", late, true, 700}}) {
    SCOPED_TRACE(k.what);
    TestEnv::WriteFile(Dir / "quelda01.qld2", k.layout);
    const auto once = Open(Dir.Str(), INT32_MAX);
    ASSERT_FALSE(once->View->LayoutReading());
    const auto steps = Open(Dir.Str(), k.lines);
    ASSERT_TRUE(steps->View->LayoutReading());
    EXPECT_GE(TickUntilRead(*steps), 2);
    EXPECT_EQ(steps->View->ArrangedAnew, k.anew);
    EXPECT_EQ(once->View->ArrangedAnew, k.anew);
    EXPECT_EQ(SceneShape(*steps->View), SceneShape(*once->View));
    EXPECT_EQ(SceneText(*steps->View), SceneText(*once->View));
    EXPECT_EQ(steps->View->Screen->Zoom, once->View->Screen->Zoom);
    EXPECT_EQ(steps->Mat()->GetPosF(), once->Mat()->GetPosF());
    EXPECT_EQ(ReadPictures(*once->View), Pictures);
  }
  EXPECT_NE(ReadLog().find("layout not read (its text does not read cleanly): " + Dir / "quelda01.qld2"),
            std::string::npos);
}

TEST_F(FolderView2LayoutSteps, WhatNeedsTheWholeSceneFinishesTheReadFirst) {
  MakeFolder(300, 1);
  // A file the layout does not name, and three it names that are gone.
  SolidPicture(Dir / "new.png", 16, 12, 0xCC6633);
  for (int i : {5, 150, 299}) fs::remove(Dir / PictureName(i));
  struct Case {
    const char* what;
    std::function<void(TCanvas&)> act;
  };
  const std::vector<Case> cases = {
      {"a save", [](TCanvas& C) { C.View->SaveLayout(); }},
      {"the folder's new files", [](TCanvas& C) { C.View->AddNewFolderFiles(); }},
      {"the folder's contents", [](TCanvas& C) { C.View->UpdateFolderContents(); }},
      {"a purge of missing files", [](TCanvas& C) { C.View->PurgeMissingFiles(); }},
      {"a press", [](TCanvas& C) {
         C.Press(TPoint{200, 150});
         C.Release(TPoint{200, 150});
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestEnv::WriteFile(Dir / "quelda01.qld2", Layout);
    const auto once = Open(Dir.Str(), INT32_MAX);
    k.act(*once);
    const std::string saved = TestEnv::ReadFile(Dir / "quelda01.qld2");
    TestEnv::WriteFile(Dir / "quelda01.qld2", Layout);
    const auto steps = Open(Dir.Str(), 40);
    ASSERT_TRUE(steps->View->LayoutReading());
    steps->View->Tick();
    k.act(*steps);
    TickUntilRead(*steps);
    EXPECT_EQ(SceneShape(*steps->View), SceneShape(*once->View));
    EXPECT_EQ(SceneText(*steps->View), SceneText(*once->View));
    EXPECT_EQ(TestEnv::ReadFile(Dir / "quelda01.qld2"), saved);
  }
}

TEST_F(FolderView2LayoutSteps, ANewFolderAClosedCanvasOrANewArrangementDropsTheRead) {
  MakeFolder(300, 1);
  TPictureFolder other({"x.png", "y.png"});
  struct Case {
    const char* what;
    std::function<void(std::unique_ptr<TCanvas>&)> act;
    std::vector<std::string> items;  // the scene's file items after it
  };
  const std::vector<Case> cases = {
      {"a new folder", [&](std::unique_ptr<TCanvas>& C) { C->View->SetFolder(other.Str()); }, {"x.png", "y.png"}},
      {"the canvas closed", [](std::unique_ptr<TCanvas>& C) { C.reset(); }, {}},
      {"the folder laid out anew", [](std::unique_ptr<TCanvas>& C) { C->View->ScanFolder(); }, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = Open(Dir.Str(), 40);
    ASSERT_TRUE(c->View->LayoutReading());
    c->View->Tick();
    k.act(c);
    if (!c) continue;
    EXPECT_FALSE(c->View->LayoutReading());
    const std::vector<std::string> before = FileItems(*c->View);
    for (int i = 0; i < 20; ++i) c->View->Tick();
    EXPECT_EQ(FileItems(*c->View), before);  // nothing of the layout came
    if (!k.items.empty()) EXPECT_EQ(before, k.items);
    else EXPECT_EQ(before.size(), static_cast<size_t>(Pictures));  // the scan: every picture of the folder
  }
}

// The cache opens none of the read pictures before they are in place, and
// then those the screen shows first.
TEST_F(FolderView2LayoutSteps, ThePicturesOpenOnceInPlaceThoseInViewFirst) {
  MakeFolder(300, 1);
  TCashBank& bank = ImageCash::Bank();
  bank.Tick();
  ASSERT_EQ(bank.PendingOpens(), 0u);
  struct TRestore {
    TCashBank& Bank;
    int32_t AtOnce = Bank.OpenAtOnce, Budget = Bank.OpenBudgetMs;
    ~TRestore() {
      Bank.OpenAtOnce = AtOnce;
      Bank.OpenBudgetMs = Budget;
    }
  } restore{bank};
  bank.OpenAtOnce = 0;
  bank.OpenBudgetMs = 0;  // one pack a tick
  auto c = Open(Dir.Str(), 40);
  ASSERT_TRUE(c->View->LayoutReading());
  while (c->View->LayoutReading()) {
    bank.Tick();
    EXPECT_EQ(bank.PendingOpens(), 0u);
    c->View->Tick();
  }
  EXPECT_EQ(bank.PendingOpens(), 0u);  // in place, but none asked for yet
  c->View->Screen->Update();
  EXPECT_GT(bank.PendingOpens(), 0u);  // those the screen shows
  bank.Tick();
  const TRectF view = c->View->Screen->GetViewRectF();
  std::vector<std::string> opened;
  for (TQuelda* q = c->Mat()->FirstChild(); q; q = c->Mat()->NextInTree(q))
    if (auto* p = dynamic_cast<TQldViPack*>(q); p && !p->Pack->OpenPending()) {
      opened.push_back(p->GetId());
      const TRectF b = q->BoundsInF(c->Mat());
      EXPECT_TRUE(b.Left < view.Right && view.Left < b.Right && b.Top < view.Bottom && view.Top < b.Bottom)
          << p->GetId();
    }
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_NE(opened, std::vector<std::string>{PictureName(0)});  // not the first named: that one is hidden
  // The next tick queues the others, behind them.
  c->View->Tick();
  EXPECT_EQ(bank.PendingOpens(), static_cast<size_t>(Pictures - 1));
}
