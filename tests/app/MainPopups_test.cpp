// The canvas's pop-up menus on the real main window and folder canvas,
// offscreen: the states each menu opens with, every command as its effect on
// the item, the canvas or the files (chosen through the scripted menus and
// answered by the scripted dialogs), turning and deleting a picture with the
// real trash of the test's data home and with a trash that fails.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "foundation/QldIoPictures.h"
#include "foundation/nodesys.h"
#include "foundation/pixelmap.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQueldeOps.h"
#include "tests/app/FakeCanvas.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TrashProbe.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

using AppTestEnv::SolidPicture;

class PopupTest : public AppTestEnv::WindowFixture {
protected:
  // The window on Pictures/pool (a.jpg 40 x 20, b.jpg, c.png), with scripted
  // pop-up menus.
  void Start() {
    Pool = Pictures / "pool";
    fs::create_directories(Pool);
    SolidPicture(Pool + "/a.jpg", 40, 20, 0x808080);
    SolidPicture(Pool + "/b.jpg", 20, 20, 0x404040);
    SolidPicture(Pool + "/c.png", 30, 20, 0x202020);
    TAppFormParts parts;
    parts.MakeMenu = [] { return std::make_unique<TFakeMenu>(); };
    Open(std::move(parts), {Pool});
    TickUntilSettled();
  }
  TQldViPack* Pic(const std::string& Id) const { return dynamic_cast<TQldViPack*>(Form->View()->FindById(Id)); }
  static TFakeMenu& Fake(TItemMenu& M) { return static_cast<TFakeMenu&>(M.Menu()); }
  // The menu opened on Item, as the canvas opens it; the items it shows.
  const std::vector<PopupMenu::TItem>& OpenOn(TItemMenu& M, TQuelda* Item) {
    M.Tag = Item;
    EXPECT_TRUE(M.Popup(0, 0));
    return Fake(M).Shown.back().Items;
  }
  static const PopupMenu::TItem& Named(const std::vector<PopupMenu::TItem>& Items, const std::string& Name) {
    for (const PopupMenu::TItem& i : Items)
      if (i.Name == Name) return i;
    static const PopupMenu::TItem none;
    ADD_FAILURE() << "no item " << Name;
    return none;
  }
  // The command of that caption, or of that name (for items whose caption
  // tells the item's state).
  bool Choose(TItemMenu& M, TQuelda* Item, const std::string& Caption) {
    OpenOn(M, Item);
    return Fake(M).Choose(Caption) || Fake(M).ChooseNamed(Caption);
  }
  TQldLink* FindLink() const {
    TQuelda* root = Form->View()->FindById("a.jpg")->Root();
    for (TQuelda* q = root; q; q = root->NextInTree(q))
      if (auto* l = dynamic_cast<TQldLink*>(q)) return l;
    return nullptr;
  }
  std::string StatusPanel(int I) const {
    return Form->StatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)[I]->text().toStdString();
  }

  std::string Pool;
};

TEST_F(PopupTest, MenusOpenWithTheStatesOfTheirItem) {
  Start();
  TQldViPack* a = Pic("a.jpg");
  TQldViPack* b = Pic("b.jpg");
  ASSERT_TRUE(a && b);
  a->Atrb.SetValue("HrefStr", "x.html");
  a->Atrb.SetValue("OnClick", "zoomin");
  a->Atrb.SetValue("AltStr", "代替");
  a->SmoothEnlarging = true;
  b->Atrb.SetValue("OnClick", "href");
  TQldViPack* c = Pic("c.png");
  ASSERT_NE(c, nullptr);
  c->Atrb.SetValue("OnClick", "active");
  struct Case {
    TQldViPack* item;
    const char* test1;
    const char* extFile1;
    bool bilinear;
    const char* marked;  // of the click actions
    const char* alt;
  };
  const Case cases[] = {{a, "x.html", "x.html", true, "zoomin2", "代替"},
                        {b, "filename", "b.txt", false, "href2", ""},
                        {c, "filename", "c.txt", false, "active1", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->GetId());
    const std::vector<PopupMenu::TItem>& items = OpenOn(*Form->PopupMenu3, c.item);
    EXPECT_EQ(Named(items, "test1").Caption, c.test1);
    EXPECT_EQ(Named(items, "extFile1").Caption, c.extFile1);
    EXPECT_EQ(Named(items, "N49").Checked, c.bilinear);
    for (const char* name : {"non1", "href2", "zoomin2", "active1"})
      EXPECT_EQ(Named(items, name).Checked, std::string(name) == c.marked) << name;
    EXPECT_EQ(StatusPanel(2), c.alt);
  }
  b->Atrb.SetValue("OnClick", "");
  EXPECT_TRUE(Named(OpenOn(*Form->PopupMenu3, b), "non1").Checked);

  // The group menu offers the nesting base and the alternatives only on a
  // selected picture; locking is never offered.
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    a->SetSelected(selected);
    const std::vector<PopupMenu::TItem>& items = OpenOn(*Form->PopupMenu1, a);
    EXPECT_EQ(Named(items, "Paradigma1").Enabled, selected);
    EXPECT_EQ(Named(items, "StemMaker1").Enabled, selected);
    EXPECT_TRUE(Named(items, "ResetStem1").Enabled);
    EXPECT_FALSE(Named(items, "LockStem1").Enabled);
    EXPECT_FALSE(Fake(*Form->PopupMenu1).Choose("このグループをロックする"));
  }
  for (bool anchored : {true, false}) {
    a->Anchored = anchored;
    EXPECT_EQ(Named(OpenOn(*Form->PopupMenu5, a), "Anchor1").Checked, anchored);
  }
}

// Every command of the picture and anchor menus, as its effect.
TEST_F(PopupTest, PictureCommandsChangeTheirItem) {
  Start();
  TFakeOpener opener;
  TQldViPack* a = Pic("a.jpg");
  ASSERT_NE(a, nullptr);
  using TCheck = std::function<void()>;
  struct Case {
    const char* caption;
    TCheck before;
    TCheck after;
  };
  const TCheck none = [] {};
  bool shown = false;
  float opacity = 0;
  const Case cases[] = {
      {"href定義", [&] { Dialogs.Inputs = {"page.html"}; },
       [&] {
         EXPECT_EQ(a->Atrb.GetValue("HrefStr"), "page.html");
         EXPECT_EQ(Dialogs.Queries.back(), "ハイパーリンク|HRef|a.jpg");
       }},
      {"href定義", [&] { Dialogs.Inputs = {std::nullopt}; },
       [&] { EXPECT_EQ(a->Atrb.GetValue("HrefStr"), "page.html"); }},
      {"キャプション定義", [&] { Dialogs.Inputs = {"題"}; }, [&] { EXPECT_EQ(a->Caption, "題"); }},
      {"Alt定義", [&] { Dialogs.Inputs = {"代替"}; },
       [&] {
         EXPECT_EQ(a->Atrb.GetValue("AltStr"), "代替");
         EXPECT_EQ(Dialogs.Queries.back(), "代替テキスト|Alt|題");
       }},
      {"キャプション表示on/off", [&] { shown = a->CaptionShown; }, [&] { EXPECT_NE(a->CaptionShown, shown); }},
      {"href", none, [&] { EXPECT_EQ(a->Atrb.GetValue("OnClick"), "href"); }},
      {"zoomin", none, [&] { EXPECT_EQ(a->Atrb.GetValue("OnClick"), "zoomin"); }},
      {"active", none, [&] { EXPECT_EQ(a->Atrb.GetValue("OnClick"), "active"); }},
      {"non", none, [&] { EXPECT_EQ(a->Atrb.GetValue("OnClick"), ""); }},
      {"0.4", none, [&] { EXPECT_FLOAT_EQ(a->GetOpacity(), 0.4f); }},
      {"1.0", [&] { opacity = a->GetOpacity(); }, [&] { EXPECT_FLOAT_EQ(a->GetOpacity(), 1.0f) << opacity; }},
      {"バイリニア拡大", none, [&] { EXPECT_TRUE(a->SmoothEnlarging); }},
      {"バイリニア拡大", none, [&] { EXPECT_FALSE(a->SmoothEnlarging); }},
      {"zoom in", [&] { Form->SpeedButton9->setChecked(true); },
       [&] {
         EXPECT_FALSE(Form->SpeedButton9->isChecked());
         EXPECT_DOUBLE_EQ(Form->View()->Ease(), 0.2);
       }},
      {"最前面へ", none, [&] { EXPECT_EQ(a->NextSibling(), nullptr); }},
      {"最後面へ", none, [&] { EXPECT_EQ(a->PrevSibling(), nullptr); }},
      {"ブランチ選択", [&] { a->SetSelected(false); }, [&] { EXPECT_TRUE(a->Selected); }},
      {"extFile1", [&] { opener.Opened.clear(); },
       [&] {
         EXPECT_TRUE(fs::exists(Pool + "/a.txt"));
         EXPECT_EQ(opener.Opened, std::vector<std::string>{Pool + "/a.txt"});
       }},
      {"extFile1", [&] { TestEnv::WriteFile(Pool + "/a.txt", "kept"); },
       [&] { EXPECT_EQ(TestEnv::ReadFile(Pool + "/a.txt"), "kept"); }},
      {"extFile1", [&] { opener.Answer = false; },
       [&] {
         opener.Answer = true;
         EXPECT_NE(Form->Memo1->toPlainText().toStdString().find("テキストファイルを開けません: " + Pool + "/a.txt"),
                   std::string::npos)
             << "a text file that nothing opens is told";
       }},
      {"test1",
       [&] {
         opener.Opened.clear();
         a->Atrb.SetValue("HrefStr", "../pool/b.jpg");
       },
       [&] { EXPECT_EQ(opener.Opened, std::vector<std::string>{Pool + "/b.jpg"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    c.before();
    ASSERT_TRUE(Choose(*Form->PopupMenu3, a, c.caption));
    c.after();
  }
  const bool anchored = a->Anchored;
  ASSERT_TRUE(Choose(*Form->PopupMenu5, a, "アンカー"));
  EXPECT_NE(a->Anchored, anchored);
  EXPECT_TRUE(Dialogs.Warnings.empty());

  // A copy beside it, with its text file.
  const size_t before = std::distance(fs::directory_iterator(Pool), fs::directory_iterator());
  ASSERT_TRUE(Choose(*Form->PopupMenu3, a, "複製"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Pool), fs::directory_iterator()), static_cast<long>(before + 2));

  // Out of the layout: the item goes, the file stays.
  ASSERT_TRUE(Choose(*Form->PopupMenu3, a, "レイアウトから消す"));
  EXPECT_EQ(Form->View()->FindById("a.jpg"), nullptr);
  EXPECT_TRUE(fs::exists(Pool + "/a.jpg"));
}

// The link menu reverses and removes a link; picture commands do nothing on
// a link, and link commands nothing on a picture.
TEST_F(PopupTest, LinkCommandsActOnLinksOnly) {
  Start();
  ASSERT_TRUE(Form->View()->LinkByIds("a.jpg", "b.jpg"));
  TQldLink* link = FindLink();
  ASSERT_NE(link, nullptr);
  TQldViPack* a = Pic("a.jpg");
  TQldViPack* b = Pic("b.jpg");
  ASSERT_EQ(link->Connector->FromNode(), a->Node.get());

  ASSERT_TRUE(Choose(*Form->PopupMenu4, a, "リンクを外す"));
  ASSERT_EQ(FindLink(), link);
  ASSERT_TRUE(Choose(*Form->PopupMenu3, link, "キャプション表示on/off"));
  ASSERT_TRUE(Choose(*Form->PopupMenu5, link, "アンカー"));
  EXPECT_FALSE(link->Anchored);

  ASSERT_TRUE(Choose(*Form->PopupMenu4, link, "矢印の方向を逆にする"));
  EXPECT_EQ(link->Connector->FromNode(), b->Node.get());
  EXPECT_EQ(link->Connector->ToNode(), a->Node.get());
  ASSERT_TRUE(Choose(*Form->PopupMenu4, link, "リンクを外す"));
  EXPECT_EQ(FindLink(), nullptr);
  EXPECT_NE(Pic("a.jpg"), nullptr);
}

// Only a file that turned swaps its box; a picture that cannot turn (here a
// PNG) is named, and neither its file nor its box changes.
TEST_F(PopupTest, TurningSwapsTheBoxOnlyWhenTheFileTurned) {
  Start();
  // A PNG cut short: its chunks do not end, it cannot turn.
  const std::string png = TestEnv::ReadFile(Pool + "/c.png");
  TestEnv::WriteFile(Pool + "/c.png", png.substr(0, png.size() - 20));
  struct Case {
    const char* id;
    const char* caption;
    bool turns;
    bool swaps;
  };
  const Case cases[] = {{"a.jpg", "右90度", true, true},
                        {"a.jpg", "180度", true, false},
                        {"a.jpg", "左90度", true, true},
                        {"c.png", "右90度", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.caption);
    Dialogs.Warnings.clear();
    TQldViPack* p = Pic(c.id);
    ASSERT_NE(p, nullptr);
    const std::string bytes = TestEnv::ReadFile(Pool + "/" + c.id);
    const auto picture = QldIo::LoadPixelMap(&TPixelMapRGB::Make, Pool + "/" + c.id);
    ASSERT_EQ(picture != nullptr, c.turns);
    const TRectF box = p->OrgBox;
    ASSERT_TRUE(Choose(*Form->PopupMenu3, p, c.caption));
    TickUntilSettled();
    p = Pic(c.id);
    if (c.turns) {
      const auto now = QldIo::LoadPixelMap(&TPixelMapRGB::Make, Pool + "/" + c.id);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->Width(), c.swaps ? picture->Height() : picture->Width());
      EXPECT_EQ(now->Height(), c.swaps ? picture->Width() : picture->Height());
    }
    EXPECT_EQ(TestEnv::ReadFile(Pool + "/" + c.id) != bytes, c.turns);
    EXPECT_DOUBLE_EQ(p->OrgBox.Right - p->OrgBox.Left, c.swaps ? box.Bottom - box.Top : box.Right - box.Left);
    EXPECT_DOUBLE_EQ(p->OrgBox.Bottom - p->OrgBox.Top, c.swaps ? box.Right - box.Left : box.Bottom - box.Top);
    if (c.turns) {
      EXPECT_TRUE(Dialogs.Warnings.empty());
    } else {
      ASSERT_EQ(Dialogs.Warnings.size(), 1u);
      EXPECT_NE(Dialogs.Warnings[0].find(c.id), std::string::npos);
    }
  }
}

// Deleting one picture: the confirmation offers what there is to delete with
// it; the file goes to the trash, and its record and board folder when
// asked. When the trash fails, the scene and the files stay and the user is
// told. Never a permanent delete.
TEST_F(PopupTest, DeletingAPictureTrashesItOrLeavesEverything) {
  Start();
  TestEnv::WriteFile(Pool + "/a.txt", "keys of a");
  fs::create_directories(Pool + "/a.sndl");
  fs::copy_file(Pool + "/a.jpg", Pool + "/a.sndl/a.jpg");
  TestEnv::WriteFile(Pool + "/a.sndl/a.qld", "board");
  const std::string bytes = TestEnv::ReadFile(Pool + "/a.jpg");

  // Cancelled, then a trash that fails: nothing changes.
  ASSERT_TRUE(Choose(*Form->PopupMenu3, Pic("a.jpg"), "削除"));
  ASSERT_EQ(Dialogs.Forms.size(), 1u);
  const Dialogs::TForm& form = Dialogs.Forms[0];
  EXPECT_EQ(form.Name, "TConfirmDlg");
  EXPECT_EQ(form.Caption, "a.jpgを削除します.");
  EXPECT_TRUE(form.CheckBoxes[0].Enabled);
  EXPECT_TRUE(form.CheckBoxes[1].Enabled);
  Dialogs.AnswerForm = [](Dialogs::TForm& F) {
    F.CheckBoxes[0].Checked = true;
    F.CheckBoxes[1].Checked = true;
    return true;
  };
  {
    TestEnv::TBrokenTrash broken;
    ASSERT_TRUE(Choose(*Form->PopupMenu3, Pic("a.jpg"), "削除"));
  }
  EXPECT_EQ(Dialogs.Warnings, std::vector<std::string>{"削除できませんでした"});
  ASSERT_NE(Pic("a.jpg"), nullptr);
  EXPECT_EQ(TestEnv::ReadFile(Pool + "/a.jpg"), bytes);
  EXPECT_TRUE(fs::exists(Pool + "/a.txt"));
  EXPECT_TRUE(fs::exists(Pool + "/a.sndl/a.qld"));

  // With the real trash: the picture, its record and its board folder.
  Dialogs.Warnings.clear();
  ASSERT_TRUE(Choose(*Form->PopupMenu3, Pic("a.jpg"), "削除"));
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_EQ(Pic("a.jpg"), nullptr);
  for (const char* name : {"a.jpg", "a.txt", "a.sndl"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::exists(Pool + "/" + name));
    EXPECT_FALSE(TestEnv::TrashedFrom(Pool + "/" + name).empty());
  }
  EXPECT_EQ(TestEnv::ReadFile(TestEnv::TrashedFrom(Pool + "/a.jpg").string()), bytes);

  // Without a record or board folder, neither is offered; unticked boxes
  // leave the record alone. The board folder of c.jpg (which shares the
  // folder's path with c.png) is not c.png's: it is not offered, and stays
  // even when the box is ticked.
  TestEnv::WriteFile(Pool + "/b.txt", "keys of b");
  fs::create_directories(Pool + "/c.sndl");
  TestEnv::WriteFile(Pool + "/c.sndl/c.jpg", "the copy of another picture");
  Dialogs.Forms.clear();
  Dialogs.AnswerForm = [](Dialogs::TForm& F) {
    F.CheckBoxes[1].Checked = true;
    return true;
  };
  ASSERT_TRUE(Choose(*Form->PopupMenu3, Pic("c.png"), "削除"));
  ASSERT_EQ(Dialogs.Forms.size(), 1u);
  EXPECT_FALSE(Dialogs.Forms[0].CheckBoxes[0].Enabled);
  EXPECT_FALSE(Dialogs.Forms[0].CheckBoxes[1].Enabled);
  EXPECT_EQ(Pic("c.png"), nullptr);
  EXPECT_EQ(TestEnv::ReadFile(Pool + "/c.sndl/c.jpg"), "the copy of another picture");
  Dialogs.AnswerForm = [](Dialogs::TForm&) { return true; };
  ASSERT_TRUE(Choose(*Form->PopupMenu3, Pic("b.jpg"), "削除"));
  EXPECT_TRUE(fs::exists(Pool + "/b.txt"));
}

// A command chosen after its item went does nothing, whatever the command.
TEST_F(PopupTest, ACommandWhoseItemWentWhileTheMenuWasUpDoesNothing) {
  Start();
  TQldViPack* b = Pic("b.jpg");
  OpenOn(*Form->PopupMenu3, b);
  TQuelda::DeleteItem(b);
  Dialogs.AnswerForm = [](Dialogs::TForm&) { return true; };
  for (const char* caption : {"削除", "右90度", "href定義", "複製"}) {
    SCOPED_TRACE(caption);
    EXPECT_TRUE(Fake(*Form->PopupMenu3).Choose(caption));
  }
  EXPECT_TRUE(Dialogs.Forms.empty());
  EXPECT_TRUE(Dialogs.Queries.empty());
  EXPECT_TRUE(fs::exists(Pool + "/b.jpg"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Pool), fs::directory_iterator()), 3);
}

// The group menu sends the scene painter's item words, for pictures only.
TEST_F(PopupTest, GroupCommandsSendThePaintersItemWordsForPicturesOnly) {
  TRecordingCanvas* canvas = nullptr;
  TAppFormParts parts;
  parts.MakeCanvas = [&canvas](const TCanvasPlace&) {
    auto c = std::make_unique<TRecordingCanvas>();
    canvas = c.get();
    return c;
  };
  parts.MakeMenu = [] { return std::make_unique<TFakeMenu>(); };
  Form = std::make_unique<TAppForm>(std::move(parts));
  auto picture = TQuelda::New<TQldViPack>();
  picture->Name = "imgfile";
  picture->SetSelected(true);
  auto link = TQuelda::New<TQldLink>();
  struct Case {
    const char* caption;
    const char* word;
  };
  const Case cases[] = {{"入れ替えを作る", "ParadigmaG"},         {"グループに追加", "addgroup"},
                        {"入れ子のベースにする", "setstemmakerg"}, {"ベースを解除", "resetstemmaker"},
                        {"グループの切り替え", "changestem"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    canvas->Calls.clear();
    Choose(*Form->PopupMenu1, link.get(), c.caption);  // some are not even offered on a link
    EXPECT_TRUE(canvas->Calls.empty());
    ASSERT_TRUE(Choose(*Form->PopupMenu1, picture.get(), c.caption));
    EXPECT_EQ(canvas->Calls, std::vector<std::string>{std::string("PainterItemCommand(") + c.word + ",imgfile)"});
  }
  Form.reset();
}

} // namespace
