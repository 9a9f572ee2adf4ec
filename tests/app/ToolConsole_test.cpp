// The tool console on tools folders the test makes (pictures and the
// layout the console saves), offscreen: which folders it opens and when it
// opens nothing, the layout it keeps, a read-only tools folder, and each
// pop-up command chosen through the scripted menu on real items.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DemoFolder.h"
#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/ToolCons.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "items/QldLink.h"
#include "items/QldVirtualImgPack.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/FakeCanvas.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TrashProbe.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

class ToolConsole : public AppTestEnv::WindowFixture {
protected:
  void TearDown() override {
    Form.reset();
    Tool.reset();
    AppTestEnv::WindowFixture::TearDown();
  }
  // A tools folder of Count plain pictures.
  std::string MakeTools(const std::string& Name, int Count = 3) {
    const std::string folder = Pictures / Name;
    EXPECT_TRUE(DemoFolder::Make(folder, DemoFolder::PlainPictures(Count, 40, 30), true));
    return folder;
  }
  // A console shown on its own, whose menus are scripted.
  void MakeTool() {
    TToolViewParts parts;
    parts.MakeMenu = [this] {
      auto m = std::make_unique<TFakeMenu>();
      Menus.push_back(m.get());
      return m;
    };
    Tool = std::make_unique<TToolView>(std::move(parts));
    Tool->resize(300, 300);
    Tool->show();
    QApplication::processEvents();
  }
  TQlds Pictures_() const {
    TQlds items;
    Tool->Canvas().GetPictureItems(items);
    return items;
  }
  // The pop-up opened on Item as the canvas opens it; its captions.
  std::vector<std::string> OpenMenu(TItemMenu* Menu, TItemMenu* Items, TQuelda* Item) {
    Items->Tag = Item;
    Menu->Popup(0, 0);
    std::vector<std::string> captions;
    for (const auto& c : static_cast<TFakeMenu&>(Menu->Menu()).Items()) captions.push_back(c.Caption);
    return captions;
  }
  bool Choose(TItemMenu* Menu, TItemMenu* Items, TQuelda* Item, const std::string& Caption) {
    OpenMenu(Menu, Items, Item);
    return static_cast<TFakeMenu&>(Menu->Menu()).Choose(Caption);
  }
  bool ChoosePicture(TQuelda* Item, const std::string& Caption) {
    return Choose(Tool->PopupMenu3, Tool->Canvas().PictureMenuOp->Menu, Item, Caption);
  }

  std::unique_ptr<TToolView> Tool;
  std::vector<TFakeMenu*> Menus;
};

TEST_F(ToolConsole, TheSettingsMenuOpensTheToolsFoldersBesideTheProgramOnceEach) {
  const std::string program = Pictures / "program";
  fs::create_directories(program);
  const std::string tools = MakeTools("program/tools", 2);
  const std::string tools2 = MakeTools("program/tools2", 3);
  const fs::path cwd = fs::current_path();
  TAppFormParts parts;
  parts.ProgramFolder = program;
  parts.MakeCanvas = [](const TCanvasPlace&) { return std::make_unique<TRecordingCanvas>(); };
  Tool = std::make_unique<TToolView>();
  Form = std::make_unique<TAppForm>(std::move(parts));
  Form->DockToolConsole(*Tool);
  Form->show();
  QApplication::processEvents();
  EXPECT_EQ(Tool->ToolPanel->parentWidget(), Form->tooldock);
  EXPECT_EQ(Form->ToolConsole(), Tool.get());

  // As the settings menu's items ask.
  QAction* item = Form->findChild<QAction*>(QStringLiteral("tools2"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(Tool->ToolFolder(), tools2);
  TQlds first;
  Tool->Canvas().GetPictureItems(first);
  EXPECT_EQ(first.size(), 3u);
  std::vector<TQueldaRef> held(first.begin(), first.end());
  // The same folder again reads nothing: the very same items stay.
  Form->ToolsCommand(2);
  TQlds again;
  Tool->Canvas().GetPictureItems(again);
  ASSERT_EQ(again.size(), held.size());
  for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i].Get(), again[i]);
  // A tools folder that does not exist is ignored.
  Form->ToolsCommand(3);
  EXPECT_EQ(Tool->ToolFolder(), tools2);
  Form->ToolsCommand(1);
  EXPECT_EQ(Tool->ToolFolder(), tools);
  Tool->Canvas().GetPictureItems(again);
  EXPECT_EQ(again.size(), 2u);
  // Nothing relies on the process's current folder, and nothing changes it.
  EXPECT_EQ(fs::current_path(), cwd);

  // The console goes first: the window no longer holds it.
  Tool.reset();
  EXPECT_EQ(Form->ToolConsole(), nullptr);
  Form->ToolsCommand(1);
}

TEST_F(ToolConsole, ItsLayoutIsSavedWhenItGoesAndReadWhenTheFolderOpensAgain) {
  const std::string tools = MakeTools("tools", 3);
  MakeTool();
  Tool->OpenToolFolder(tools + "/");  // spelled with a trailing "/"
  EXPECT_EQ(Tool->ToolFolder(), tools);
  EXPECT_EQ(Tool->Canvas().Screen->BackColor, 0u);
  TQlds items = Pictures_();
  ASSERT_EQ(items.size(), 3u);
  items[1]->MoveToF(321, 123);
  Tool.reset();
  ASSERT_TRUE(fs::exists(tools + "/quelda01.qld2"));
  MakeTool();
  Tool->OpenToolFolder(tools);
  items = Pictures_();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_DOUBLE_EQ(items[1]->GetPosF().X, 321);
  EXPECT_DOUBLE_EQ(items[1]->GetPosF().Y, 123);
}

TEST_F(ToolConsole, AReadOnlyToolsFolderIsShownAndItsLayoutIsOnlyLogged) {
  const std::string tools = MakeTools("tools", 2);
  TestEnv::TNoPermissionOverride asUser;
  ASSERT_EQ(chmod(tools.c_str(), 0555), 0);
  MakeTool();
  Tool->OpenToolFolder(tools);
  EXPECT_EQ(Pictures_().size(), 2u);
  EXPECT_FALSE(Tool->SaveToolLayout());
  EXPECT_NO_THROW(Tool.reset());
  EXPECT_FALSE(fs::exists(tools + "/quelda01.qld2"));
  EXPECT_NE(AppTestEnv::LogText().find("tool console: the layout of " + tools + " was not saved"), std::string::npos);
  chmod(tools.c_str(), 0755);
}

TEST_F(ToolConsole, PicturePopUpCommandsActOnTheItemTheyWereOpenedOn) {
  const std::string tools = MakeTools("tools", 4);
  MakeTool();
  Tool->OpenToolFolder(tools);
  TQlds items = Pictures_();
  ASSERT_EQ(items.size(), 4u);
  TFakeOpener opener;

  // On opening, the first command names the picture's text file.
  const std::vector<std::string> captions =
      OpenMenu(Tool->PopupMenu3, Tool->Canvas().PictureMenuOp->Menu, items[0]);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions[0], "p00.txt");
  for (const char* c : {"レイアウトから消す", "ファイルを削除", "複製", "最前面へ", "最後面へ", "UIアイコンへ",
                        "ParamText再読み込み"})
    EXPECT_NE(std::find(captions.begin(), captions.end(), c), captions.end()) << c;

  // The text file: made empty, then opened.
  ASSERT_TRUE(ChoosePicture(items[0], "p00.txt"));
  EXPECT_TRUE(fs::exists(tools + "/p00.txt"));
  EXPECT_EQ(TestEnv::ReadFile(tools + "/p00.txt"), "");
  EXPECT_EQ(opener.Opened, std::vector<std::string>{tools + "/p00.txt"});

  // Its description read again from that file.
  TestEnv::WriteFile(tools + "/p00.txt", "reloaded\r\n<qldkeys>\r\nk=v\r\n</qldkeys>");
  ASSERT_TRUE(ChoosePicture(items[0], "ParamText再読み込み"));
  EXPECT_EQ(items[0]->GetDescriptionTag("qldkeys").find("k=v") != std::string::npos, true);

  // Duplicated beside it with its text file.
  ASSERT_TRUE(ChoosePicture(items[0], "複製"));
  int copies = 0;
  for (const auto& e : fs::directory_iterator(tools)) copies += e.path().filename().string().rfind("p00", 0) == 0;
  EXPECT_EQ(copies, 4);  // p00.jpg, p00.txt and the numbered copies of both

  // Z order among the siblings.
  ASSERT_TRUE(ChoosePicture(items[0], "最前面へ"));
  EXPECT_EQ(items[0]->LastSibling(), items[0]);
  ASSERT_TRUE(ChoosePicture(items[2], "最後面へ"));
  EXPECT_EQ(items[2]->FirstSibling(), items[2]);

  // Out of the layout, the file stays.
  TQueldaRef third(items[3]);
  ASSERT_TRUE(ChoosePicture(items[3], "レイアウトから消す"));
  EXPECT_FALSE(third);
  EXPECT_TRUE(fs::exists(tools + "/p03.jpg"));

  // Into an interface icon: the picture item makes way for one.
  TQueldaRef second(items[1]);
  ASSERT_TRUE(ChoosePicture(items[1], "UIアイコンへ"));
  EXPECT_FALSE(second);
  bool icon = false;
  for (TQuelda* q = Tool->Canvas().FloatingMat()->GetFirstChild(); q; q = q->NextSibling())
    icon = icon || (FolderKinds::IsKind(q, FolderKinds::UiIconKind) && q->GetFileName() == tools + "/p01.png");
  EXPECT_TRUE(icon);
}

// The picture's text file, from the window's pop-up and from the console's:
// made empty when missing and opened; a file that is there is never cut;
// and a ".txt" that may run (execute bit, or a link to a program) is never
// handed to the desktop.
TEST_F(ToolConsole, TheTextFileCommandsMakeAndOpenOnlyPlainTextFiles) {
  const std::string pool = MakeTools("pool", 1);
  const std::string tools = MakeTools("tools", 1);
  TAppFormParts parts;
  parts.MakeMenu = [] { return std::make_unique<TFakeMenu>(); };
  Open(std::move(parts), {pool});
  TickUntilSettled();
  MakeTool();
  Tool->OpenToolFolder(tools);
  TFakeOpener opener;
  const std::string program = Pictures / "program.txt";
  TestEnv::WriteFile(program, "#!/bin/sh\necho hi\n");
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);

  struct Command {
    const char* name;
    std::string text;
    std::function<bool()> choose;
  };
  const Command commands[] = {
      {"window", pool + "/p00.txt",
       [this] {
         TItemMenu& m = *Form->PopupMenu3;
         m.Tag = Form->View()->FindById("p00.jpg");
         return m.Tag && m.Popup(0, 0) && static_cast<TFakeMenu&>(m.Menu()).ChooseNamed("extFile1");
       }},
      {"console", tools + "/p00.txt", [this] { return ChoosePicture(Pictures_()[0], "p00.txt"); }},
  };
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string content;  // of the file afterwards
    bool opened;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, "", true},
      {"there", [](const std::string& T) { TestEnv::WriteFile(T, "kept"); }, "kept", true},
      {"executable",
       [](const std::string& T) {
         TestEnv::WriteFile(T, "kept");
         fs::permissions(T, fs::perms::owner_exec, fs::perm_options::add);
       },
       "kept", false},
      {"link to a program", [&](const std::string& T) { fs::create_symlink(program, T); }, "#!/bin/sh\necho hi\n",
       false},
  };
  for (const Command& cmd : commands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(cmd.name) + ": " + c.what);
      fs::remove(cmd.text);
      c.make(cmd.text);
      opener.Opened.clear();
      ASSERT_TRUE(cmd.choose());
      ASSERT_TRUE(fs::exists(cmd.text));
      EXPECT_EQ(TestEnv::ReadFile(cmd.text), c.content);
      if (c.opened) EXPECT_EQ(opener.Opened, std::vector<std::string>{cmd.text});
      else EXPECT_TRUE(opener.Opened.empty());
    }
  }
  EXPECT_TRUE(fs::is_symlink(tools + "/p00.txt"));
  EXPECT_EQ(TestEnv::ReadFile(program), "#!/bin/sh\necho hi\n");
}

TEST_F(ToolConsole, DeletingAPictureTrashesItOrKeepsItWhenTheTrashFails) {
  const std::string tools = MakeTools("tools", 2);
  MakeTool();
  Tool->OpenToolFolder(tools);
  TQlds items = Pictures_();
  ASSERT_EQ(items.size(), 2u);

  // No: nothing happens.
  Dialogs.Answers = {false};
  ASSERT_TRUE(ChoosePicture(items[0], "ファイルを削除"));
  EXPECT_EQ(Dialogs.Confirms.back(), "p00.jpgを削除します.");
  EXPECT_TRUE(fs::exists(tools + "/p00.jpg"));
  EXPECT_EQ(Pictures_().size(), 2u);

  {
    TestEnv::TBrokenTrash broken;
    Dialogs.Answers = {true};
    ASSERT_TRUE(ChoosePicture(items[0], "ファイルを削除"));
    EXPECT_EQ(Dialogs.Warnings, std::vector<std::string>{"削除できませんでした"});
    EXPECT_TRUE(fs::exists(tools + "/p00.jpg"));
    EXPECT_EQ(Pictures_().size(), 2u);
  }

  Dialogs.Answers = {true};
  TQueldaRef first(items[0]);
  ASSERT_TRUE(ChoosePicture(items[0], "ファイルを削除"));
  EXPECT_FALSE(fs::exists(tools + "/p00.jpg"));
  EXPECT_FALSE(TestEnv::TrashedFrom(tools + "/p00.jpg").empty());
  EXPECT_FALSE(first);
  EXPECT_EQ(Pictures_().size(), 1u);
}

// Docked in the window, the console's delete is the window's: the
// confirmation form offers the picture's ".txt" as its record, and what is
// deleted goes to the trash.
TEST_F(ToolConsole, DockedItDeletesThroughTheWindowsCommandWithTheTextFileAsRecord) {
  const std::string tools = MakeTools("tools", 3);
  TestEnv::WriteFile(tools + "/p01.txt", "a record");
  TToolViewParts parts;
  parts.MakeMenu = [] { return std::make_unique<TFakeMenu>(); };
  Tool = std::make_unique<TToolView>(std::move(parts));
  TAppFormParts formParts;
  formParts.MakeCanvas = [](const TCanvasPlace&) { return std::make_unique<TRecordingCanvas>(); };
  Form = std::make_unique<TAppForm>(std::move(formParts));
  Form->DockToolConsole(*Tool);
  Form->show();
  QApplication::processEvents();
  Tool->OpenToolFolder(tools);
  TQlds items = Pictures_();
  ASSERT_EQ(items.size(), 3u);

  Dialogs.AnswerForm = [](Dialogs::TForm& F) {
    EXPECT_EQ(F.Caption, "p01.pngを削除します.");
    EXPECT_TRUE(F.CheckBoxes.at(0).Enabled);  // the record is there
    F.CheckBoxes.at(0).Checked = true;
    return true;
  };
  TQueldaRef second(items[1]);
  ASSERT_TRUE(ChoosePicture(items[1], "ファイルを削除"));
  ASSERT_EQ(Dialogs.Forms.size(), 1u);
  EXPECT_FALSE(second);
  EXPECT_EQ(Pictures_().size(), 2u);
  EXPECT_FALSE(fs::exists(tools + "/p01.png"));
  EXPECT_FALSE(fs::exists(tools + "/p01.txt"));
  EXPECT_FALSE(TestEnv::TrashedFrom(tools + "/p01.png").empty());
  EXPECT_FALSE(TestEnv::TrashedFrom(tools + "/p01.txt").empty());

  // Without a record the box is not offered; a failing trash keeps all.
  TestEnv::TBrokenTrash broken;
  Dialogs.AnswerForm = [](Dialogs::TForm& F) {
    EXPECT_FALSE(F.CheckBoxes.at(0).Enabled);
    return true;
  };
  ASSERT_TRUE(ChoosePicture(items[0], "ファイルを削除"));
  EXPECT_EQ(Dialogs.Warnings, std::vector<std::string>{"削除できませんでした"});
  EXPECT_TRUE(fs::exists(tools + "/p00.jpg"));
  EXPECT_EQ(Pictures_().size(), 2u);
}

TEST_F(ToolConsole, LinkAndAnchorPopUpsAndCommandsOnItemsOfAnotherKind) {
  const std::string tools = MakeTools("tools", 2);
  MakeTool();
  Tool->OpenToolFolder(tools);
  TQlds items = Pictures_();
  ASSERT_EQ(items.size(), 2u);
  TQuelda* made = Tool->Canvas().CreateLink(items[0], items[1]);
  ASSERT_NE(made, nullptr);
  auto* link = static_cast<TQldLink*>(made);
  TItemMenu* linkItems = Tool->Canvas().LinkMenuOp->Menu;
  TItemMenu* anchorItems = Tool->Canvas().AnchorMenuOp->Menu;

  EXPECT_EQ(OpenMenu(Tool->PopupMenu4, linkItems, link),
            (std::vector<std::string>{"リンクを外す", "矢印の方向を逆にする"}));
  ASSERT_TRUE(Choose(Tool->PopupMenu4, linkItems, link, "矢印の方向を逆にする"));
  EXPECT_EQ(link->GetLinkFrom(), items[1]);
  EXPECT_EQ(link->GetLinkTo(), items[0]);

  // Commands of another kind's menu do nothing to it.
  ASSERT_TRUE(ChoosePicture(link, "レイアウトから消す"));
  ASSERT_TRUE(Choose(Tool->PopupMenu4, linkItems, items[0], "リンクを外す"));
  EXPECT_EQ(Pictures_().size(), 2u);
  TQueldaRef held(link);
  ASSERT_TRUE(held);

  // The anchor: marked from the item on opening, toggled by the command.
  const auto anchorItem = [&] { return static_cast<TFakeMenu&>(Tool->PopupMenu5->Menu()).Items().at(0); };
  EXPECT_EQ(OpenMenu(Tool->PopupMenu5, anchorItems, items[0]), std::vector<std::string>{"アンカー"});
  EXPECT_TRUE(anchorItem().Checkable);
  EXPECT_FALSE(anchorItem().Checked);
  ASSERT_TRUE(Choose(Tool->PopupMenu5, anchorItems, items[0], "アンカー"));
  EXPECT_TRUE(items[0]->Anchored);
  OpenMenu(Tool->PopupMenu5, anchorItems, items[0]);
  EXPECT_TRUE(anchorItem().Checked);
  ASSERT_TRUE(Choose(Tool->PopupMenu5, anchorItems, items[0], "アンカー"));
  EXPECT_FALSE(items[0]->Anchored);

  ASSERT_TRUE(Choose(Tool->PopupMenu4, linkItems, link, "リンクを外す"));
  EXPECT_FALSE(held);
  EXPECT_EQ(Pictures_().size(), 2u);

  // A command whose item went while the menu was up does nothing.
  OpenMenu(Tool->PopupMenu3, Tool->Canvas().PictureMenuOp->Menu, items[1]);
  TQuelda::DeleteItem(items[1]);
  EXPECT_TRUE(static_cast<TFakeMenu&>(Tool->PopupMenu3->Menu()).Choose("レイアウトから消す"));
  EXPECT_EQ(Pictures_().size(), 1u);
}

} // namespace
