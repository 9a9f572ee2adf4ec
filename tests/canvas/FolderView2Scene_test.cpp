// The folder canvas as made, its scene operations (links between pictures,
// chains, the scene painter, command texts in the own or the host view)
// and the link operation's two states, also across a change of the scene.

#include <gtest/gtest.h>

#include "tests/canvas/CanvasKit.h"

using namespace CanvasTest;

namespace {

class FolderView2Scene : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // The links named "link" of the canvas, as "from>to" by Id.
  static std::vector<std::string> Links(TFolderView2& View) {
    std::vector<std::string> out;
    for (TQuelda* q = View.Root.get(); q; q = View.Root->NextInTree(q))
      if (auto* l = dynamic_cast<TQldLink*>(q); l && l->Name == "link" && l->IsConnected())
        out.push_back(l->GetLinkFrom()->GetId() + ">" + l->GetLinkTo()->GetId());
    return out;
  }
};

} // namespace

TEST_F(FolderView2Scene, ANewCanvasIsAFreeViewOfAnEmptyMatWithItsOperations) {
  for (bool menus : {false, true}) {
    SCOPED_TRACE(menus);
    TItemMenu menu(std::make_unique<TFakeMenu>());
    TCanvas c(400, 300, menus ? &menu : nullptr);
    TFolderView2& v = *c.View;
    ASSERT_NE(c.Mat(), nullptr);
    EXPECT_EQ(c.Mat()->Name, "floatingmat");
    EXPECT_EQ(c.Mat()->FirstChild(), nullptr);
    EXPECT_EQ(v.Mode, 2);
    EXPECT_EQ(v.Screen->FitSubMode, 2);
    EXPECT_EQ(v.Screen->Zoom, 1.0);  // the mat's own size sets no floor above it
    EXPECT_EQ(c.Mat()->GetPosF(), (TPointF{200, 150}));
    EXPECT_EQ(c.Mat()->PrimaryOp.Get(), nullptr);
    EXPECT_EQ(c.Mat()->SecondaryOp.Get(), nullptr);
    EXPECT_EQ(v.LayoutFileName, "quelda01.qld2");
    EXPECT_EQ(v.LayoutMode, 1);
    EXPECT_EQ(v.TickCount, 1000000);
    // A menu operation exists only for a menu given.
    for (TPopUpMenuOp* op : {v.PictureMenuOp.get(), v.LinkMenuOp.get(), v.AnchorMenuOp.get(), v.GroupMenuOp.get()}) {
      EXPECT_EQ(op != nullptr, menus);
      if (op) {
        EXPECT_EQ(op->Menu, &menu);
      }
    }
    EXPECT_EQ(v.FvCommandOp->OwnerView, &v);
    EXPECT_NE(v.Leaves, nullptr);
  }
}

TEST_F(FolderView2Scene, LinkPicturesJoinsTwoDifferentPicturesOfTheSceneAndRefusesTheRest) {
  TPictureFolder dir({"a.png", "b.png"});
  TCanvas c, other;
  TQuelda* a = AddPicture(c.Mat(), dir / "a.png", 0, 0);
  TQuelda* b = AddPicture(c.Mat(), dir / "b.png", 200, 0);
  TQuelda* plain = c.Mat()->NewChild<TQldImg>("name(imgfile)");
  TQuelda* elsewhere = AddPicture(other.Mat(), dir / "b.png", 0, 0);
  TQuelda* link = c.View->CreateLink(a, b);
  ASSERT_NE(link, nullptr);
  struct Case {
    const char* what;
    TQuelda* from;
    TQuelda* to;
  };
  for (const Case& k : {Case{"the same picture twice", a, a}, Case{"a picture and a plain image", a, plain},
                        Case{"a link as an end", link, b}, Case{"a picture of another canvas", a, elsewhere},
                        Case{"no end", nullptr, b}}) {
    SCOPED_TRACE(k.what);
    const int32_t before = c.Mat()->DescendantCount();
    c.View->LinkPictures(k.from, k.to);
    EXPECT_EQ(c.View->CreateLink(k.from, k.to), nullptr);
    EXPECT_EQ(c.Mat()->DescendantCount(), before);
  }

  // A link made: a child "link" of the mat, connected, shown with its ends.
  a->SetVisible(false);
  b->SetVisible(false);
  c.View->LinkPictures(b, a);
  auto* made = dynamic_cast<TQldLink*>(c.Mat()->LastChild());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name, "link");
  EXPECT_EQ(made->GetLinkFrom(), b);
  EXPECT_EQ(made->GetLinkTo(), a);
  EXPECT_TRUE(made->Visible && a->Visible && b->Visible);
  // CreateLink shows only the link.
  a->SetVisible(false);
  TQuelda* second = c.View->CreateLink(a, b);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->Visible);
  EXPECT_FALSE(a->Visible);
}

TEST_F(FolderView2Scene, ChainLinkPicturesAddsNoSecondLink) {
  TPictureFolder dir({"a.png", "b.png", "c.png", "d.png"});
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> before;  // links made first, by picture index
    std::vector<std::string> after;
  };
  for (const Case& k : {Case{"no links", {}, {"a.png>b.png", "b.png>c.png", "c.png>d.png"}},
                        Case{"part of the chain", {{0, 1}}, {"a.png>b.png", "b.png>c.png", "c.png>d.png"}},
                        Case{"linked the other way", {{1, 0}, {3, 2}}, {"b.png>a.png", "d.png>c.png", "b.png>c.png"}}}) {
    SCOPED_TRACE(k.what);
    TCanvas c;
    const std::vector<TQuelda*> p = AddRow(c.Mat(), dir, {"a.png", "b.png", "c.png", "d.png"});
    for (auto [f, t] : k.before) c.View->LinkPictures(p[f], p[t]);
    c.View->ChainLinkPictures();
    EXPECT_EQ(Links(*c.View), k.after);
    c.View->ChainLinkPictures();  // a second time changes nothing
    EXPECT_EQ(Links(*c.View), k.after);
  }
}

TEST_F(FolderView2Scene, UnlinkedPicturesHideAndShowAgain) {
  TPictureFolder dir({"a.png", "b.png", "c.png"});
  TCanvas c;
  const std::vector<TQuelda*> p = AddRow(c.Mat(), dir, {"a.png", "b.png", "c.png"});
  TQuelda *a = p[0], *b = p[1], *lone = p[2];
  c.View->LinkPictures(a, b);
  c.View->HideUnlinkedPictures();
  EXPECT_TRUE(a->Visible && b->Visible);
  EXPECT_FALSE(lone->Visible);
  c.View->ShowAllPictures();
  EXPECT_TRUE(lone->Visible);
}

TEST_F(FolderView2Scene, AttachRootPainterLeavesExactlyOnePainterOfThisView) {
  TCanvas c;
  c.Mat()->NewChild<TPenFaceStandIn>("name(penface)");
  c.Mat()->NewChild<TPolyFaceStandIn>("name(polyface)");
  for (int round = 0; round < 2; ++round) c.View->AttachRootPainter();
  int painters = 0;
  for (TQuelda* q = c.View->Root.get(); q; q = c.View->Root->NextInTree(q)) {
    EXPECT_NE(q->Name, "penface");
    EXPECT_NE(q->Name, "polyface");
    if (q->Name == "sondalpainter") ++painters;
  }
  EXPECT_EQ(painters, 1);
  auto* painter = dynamic_cast<TPainterStandIn*>(c.Mat()->FindByName("sondalpainter"));
  ASSERT_NE(painter, nullptr);
  EXPECT_EQ(painter->Owner.Get(), c.View.get());
  EXPECT_EQ(painter->GetPosF(), (TPointF{-300, -300}));
  EXPECT_EQ(painter->GetWidth(), 1000);
  // The painter's steps reach it; its timer step only while animating.
  c.View->ResetPainter();
  c.View->PainterTick();
  c.View->Animating = false;
  c.View->PainterTick();
  EXPECT_EQ(painter->Calls, (std::vector<std::string>{"reset", "step"}));

  // Without the painter's kind there is nothing to attach.
  RegisterKinds(false);
  c.View->AttachRootPainter();
  EXPECT_EQ(c.Mat()->FindByName("sondalpainter"), nullptr);
}

// A button whose action is "sendcommand" runs its context section in its
// own view when its target is "self", else in the host view.
TEST_F(FolderView2Scene, ACommandButtonRunsInItsOwnOrInTheHostView) {
  struct Case {
    const char* what;
    const char* target;
    bool paired;
    int own, host;  // commands run by each view's painter
  };
  for (const Case& k : {Case{"self, paired", "self", true, 1, 0}, Case{"self, alone", "self", false, 1, 0},
                        Case{"host, paired", "main", true, 0, 1}, Case{"host, alone", "main", false, 0, 0}}) {
    SCOPED_TRACE(k.what);
    TCanvas own, host;
    own.View->AttachRootPainter();
    host.View->AttachRootPainter();
    if (k.paired) {
      own.View->SetHostView(host.View.get());
      host.View->SetHostView(own.View.get());
    }
    // The interface key item is the button: it takes the press for the
    // button operation.
    TQuelda* button = AddStatus(own.Mat(), "guikey", false, "sondal2", "cutting", 10, 10);
    button->Description = Description(std::string("group=guikey\r\nBtnMode=single\r\naction=sendcommand\r\ntarget=") +
                                          k.target + "\r\n",
                                      "sondal2", "cutting");
    button->ApplyDescription();
    own.Click(button);
    auto calls = [](TCanvas& C) {
      return static_cast<int>(dynamic_cast<TPainterStandIn*>(C.Mat()->FindByName("sondalpainter"))->Calls.size());
    };
    EXPECT_EQ(calls(own), k.own);
    EXPECT_EQ(calls(host), k.host);
  }
}

TEST_F(FolderView2Scene, ExecuteCommandRunsTheCanvasWordsAndThePaintersAndNothingElse) {
  TestEnv::TempDir dir;
  TCanvas c;
  c.View->AttachRootPainter();
  c.View->Folder = dir.Str();
  auto* painter = dynamic_cast<TPainterStandIn*>(c.Mat()->FindByName("sondalpainter"));
  ASSERT_NE(painter, nullptr);
  const std::string layout = dir / "quelda01.qld2";
  c.View->ExecuteCommand("parser=fview2\r\ncommand=savelayout\r\n");  // the parser word is exact
  c.View->ExecuteCommand("parser=FView2\r\ncommand=unknown\r\n");
  c.View->ExecuteCommand("parser=other\r\ncommand=savelayout\r\n");
  EXPECT_FALSE(std::filesystem::exists(layout));
  EXPECT_TRUE(painter->Calls.empty());
  c.View->ExecuteCommand("parser=FView2\r\ncommand=savelayout\r\n");
  EXPECT_TRUE(std::filesystem::exists(layout));
  c.View->ExecuteCommand("parser=sondal2\r\ncommand=nib\r\n");
  EXPECT_EQ(painter->Calls, (std::vector<std::string>{"line nib"}));
}

// ---- The link operation ------------------------------------------------------------------------

namespace {

// A canvas whose left button links (an own status item says "LinkQlds").
struct TLinkScene {
  explicit TLinkScene(const TPictureFolder& Dir) {
    C.Mat()->SetFolder(Dir.Str());
    AddStatus(C.Mat(), "OwnLBtn", true, "FView2", "LinkQlds");
    A = AddPicture(C.Mat(), Dir / "a.png", -150, -100);
    B = AddPicture(C.Mat(), Dir / "b.png", 50, -100);
  }
  TCanvas C;
  TQuelda* A = nullptr;
  TQuelda* B = nullptr;
};

} // namespace

TEST_F(FolderView2Scene, TheLinkOperationPicksThenLinksAndStartsOver) {
  TPictureFolder dir({"a.png", "b.png"});
  TLinkScene s(dir);
  TLinkOp& op = *s.C.View->LinkOp;
  s.C.Click(s.A);
  EXPECT_EQ(op.PickedItem.Get(), s.A);
  EXPECT_TRUE(s.A->IsCurrent);
  EXPECT_TRUE(Links(*s.C.View).empty());
  s.C.Click(s.B);
  EXPECT_EQ(op.PickedItem.Get(), nullptr);
  EXPECT_FALSE(s.A->IsCurrent);
  EXPECT_EQ(Links(*s.C.View).size(), 1u);
  // The picked picture pressed again: refused, and back to the first state.
  s.C.Click(s.B);
  EXPECT_EQ(op.PickedItem.Get(), s.B);
  s.C.Click(s.B);
  EXPECT_EQ(op.PickedItem.Get(), nullptr);
  EXPECT_FALSE(s.B->IsCurrent);
  EXPECT_EQ(Links(*s.C.View).size(), 1u);
}

TEST_F(FolderView2Scene, APickedPictureThatWentWithItsSceneLinksNothing) {
  TPictureFolder dir({"a.png", "b.png"});
  TLinkScene s(dir);
  s.C.Click(s.A);
  ASSERT_TRUE(s.C.View->LinkOp->PickedItem);
  // The scene goes (a folder change makes a new floating mat).
  s.C.View->Reset();
  EXPECT_FALSE(s.C.View->LinkOp->PickedItem);
  s.C.Mat()->SetFolder(dir.Str());
  AddStatus(s.C.Mat(), "OwnLBtn", true, "FView2", "LinkQlds");
  TQuelda* b = AddPicture(s.C.Mat(), dir / "b.png", 50, -100);
  TQuelda* a = AddPicture(s.C.Mat(), dir / "a.png", -150, -100);
  s.C.Click(b);  // picks anew
  EXPECT_EQ(s.C.View->LinkOp->PickedItem.Get(), b);
  EXPECT_TRUE(Links(*s.C.View).empty());
  s.C.Click(a);
  EXPECT_EQ(Links(*s.C.View), (std::vector<std::string>{"b.png>a.png"}));
}
