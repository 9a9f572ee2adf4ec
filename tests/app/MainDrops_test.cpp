// Files dropped on the main window (as drop events with file addresses) and
// the click on a picture, on the real window and folder canvas, offscreen,
// with the real trash of the test's data home.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Main.h"
#include "foundation/QldIoPictures.h"
#include "foundation/pixelmap.h"
#include "items/QueldaTree.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TrashProbe.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

using AppTestEnv::SolidPicture;

class DropTest : public AppTestEnv::WindowFixture {
protected:
  // The window on Pictures/pool, which holds a.jpg and b.jpg.
  void Start() {
    Pool = Pictures / "pool";
    fs::create_directories(Pool);
    SolidPicture(Pool + "/a.jpg", 40, 30, 0x808080);
    SolidPicture(Pool + "/b.jpg", 30, 40, 0x404040);
    Open(TAppFormParts{}, {Pool});
    TickUntilSettled();
  }
  void Drop(const std::vector<std::string>& Files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& f : Files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    mime.setUrls(urls);
    // The window takes the drop it accepted on entering.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &drop);
  }
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(Pool))
      if (e.path().filename().string().rfind(".~drop", 0) == 0) out.push_back(e.path().string());
    return out;
  }

  std::string Pool;
  TestEnv::TempDir Source;
};

// Pictures bring their leaves and leaves their pictures; a text comes alone;
// other kinds are ignored. The file of the folder itself is left as it is,
// a name already taken sends the old file to the trash first, a file named
// twice in one drop is copied once, and paths are taken at any length.
TEST_F(DropTest, FilesAreCopiedInWithTheirCompanionsAndNothingIsLost) {
  Start();
  const std::string src = Source.Str();
  SolidPicture(src + "/p.jpg", 10, 10, 0x0000FF);
  TestEnv::WriteFile(src + "/p.leaf", "leaf of p");
  SolidPicture(src + "/q.png", 10, 10, 0x00FF00);
  TestEnv::WriteFile(src + "/r.LEAF", "leaf of r");
  SolidPicture(src + "/r.jpg", 10, 10, 0xFF0000);
  SolidPicture(src + "/r.bmp", 10, 10, 0xFF00FF);
  TestEnv::WriteFile(src + "/n.TXT", "note");
  TestEnv::WriteFile(src + "/x.doc", "ignored");
  SolidPicture(src + "/a.jpg", 12, 12, 0x00FFFF);
  std::string deep = src;
  for (int i = 0; i < 3; ++i) {
    deep += "/" + std::string(120, static_cast<char>('k' + i));
    fs::create_directories(deep);
  }
  SolidPicture(deep + "/long.jpg", 8, 8, 0x123456);
  ASSERT_GT((deep + "/long.jpg").size(), 255u);
  // A name as long as the file system takes.
  const std::string longName = std::string(251, 'n') + ".jpg";
  SolidPicture(src + "/" + longName, 8, 8, 0x654321);

  const std::string oldA = TestEnv::ReadFile(Pool + "/a.jpg");
  const std::string oldB = TestEnv::ReadFile(Pool + "/b.jpg");
  const auto bTime = fs::last_write_time(Pool + "/b.jpg");
  Drop({src + "/p.jpg", src + "/p.leaf", src + "/q.png", src + "/r.LEAF", src + "/n.TXT", src + "/x.doc",
        src + "/a.jpg", Pool + "/b.jpg", deep + "/long.jpg", src + "/" + longName});

  for (const char* name : {"p.jpg", "p.leaf", "q.png", "r.LEAF", "r.jpg", "r.bmp", "n.TXT", "a.jpg"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(Pool + "/" + name));
    EXPECT_EQ(TestEnv::ReadFile(Pool + "/" + name), TestEnv::ReadFile(src + "/" + name));
  }
  EXPECT_EQ(TestEnv::ReadFile(Pool + "/long.jpg"), TestEnv::ReadFile(deep + "/long.jpg"));
  EXPECT_EQ(TestEnv::ReadFile(Pool + "/" + longName), TestEnv::ReadFile(src + "/" + longName));
  EXPECT_FALSE(fs::exists(Pool + "/x.doc"));
  EXPECT_FALSE(fs::exists(Pool + "/q.leaf"));
  // The old a.jpg is in the trash; b.jpg, dropped from the folder itself,
  // is untouched, and the leaf named twice was not replaced by itself.
  const fs::path trashedA = TestEnv::TrashedFrom(Pool + "/a.jpg");
  ASSERT_FALSE(trashedA.empty());
  EXPECT_EQ(TestEnv::ReadFile(trashedA.string()), oldA);
  EXPECT_EQ(TestEnv::ReadFile(Pool + "/b.jpg"), oldB);
  EXPECT_EQ(fs::last_write_time(Pool + "/b.jpg"), bTime);
  EXPECT_TRUE(TestEnv::TrashedFrom(Pool + "/b.jpg").empty());
  EXPECT_TRUE(TestEnv::TrashedFrom(Pool + "/p.leaf").empty());
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(Dialogs.Warnings.empty());

  // The folder is refreshed: the new pictures join the scene.
  TickUntilSettled();
  for (int i = 0; i < 200 && !Form->View()->FindById("p.jpg"); ++i) Form->Timer1Timer();
  EXPECT_NE(Form->View()->FindById("p.jpg"), nullptr);
}

// When the trash will not take the old file of a taken name, that file stays
// as it was, the dropped one is not copied, and the user is told; the rest
// of the drop goes in.
TEST_F(DropTest, ATakenNameWhoseOldFileCannotBeTrashedIsNotDropped) {
  Start();
  const std::string src = Source.Str();
  SolidPicture(src + "/a.jpg", 12, 12, 0x00FFFF);
  SolidPicture(src + "/c.jpg", 12, 12, 0xFFFF00);
  const std::string oldA = TestEnv::ReadFile(Pool + "/a.jpg");
  {
    TestEnv::TBrokenTrash broken;
    Drop({src + "/a.jpg", src + "/c.jpg"});
  }
  EXPECT_EQ(TestEnv::ReadFile(Pool + "/a.jpg"), oldA);
  EXPECT_EQ(TestEnv::ReadFile(Pool + "/c.jpg"), TestEnv::ReadFile(src + "/c.jpg"));
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_NE(Dialogs.Warnings[0].find("a.jpg"), std::string::npos);
  EXPECT_EQ(Dialogs.Warnings[0].find("c.jpg"), std::string::npos);
  EXPECT_TRUE(Leftovers().empty());
}

// A name taken by a folder, or by anything else that is not a file, refuses
// the dropped file: nothing goes to the trash, nothing is copied, and the
// user hears why. A link of that name makes way as a file does, and what it
// points at stays as it was. The rest of the drop goes in.
TEST_F(DropTest, ANameTakenByAFolderOrOtherEntryRefusesTheDroppedFile) {
  Start();
  const std::string src = Source.Str();
  TestEnv::TempDir elsewhere;
  TestEnv::WriteFile(elsewhere / "kept.jpg", "not a picture of the pool");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> take;  // the name in the pool
    const char* why;                              // empty: copied in
  };
  const auto folder = [](const std::string& P) {
    fs::create_directories(P);
    TestEnv::WriteFile(P + "/inside.jpg", "inside");
  };
  const Case cases[] = {
      {"d.jpg", folder, "同名のフォルダがあります"},
      {"n.TXT", folder, "同名のフォルダがあります"},
      {"p.leaf", folder, "同名のフォルダがあります"},  // beside p.jpg, which goes in
      {"z.leaf", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0644), 0); },
       "同名のファイル以外のものがあります"},
      {"l.jpg", [&](const std::string& P) { fs::create_symlink(elsewhere / "kept.jpg", P); }, ""},
      {"p.jpg", [](const std::string&) {}, ""},
  };
  std::vector<std::string> dropped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::path(c.name).extension() == ".jpg") SolidPicture(src + "/" + c.name, 8, 8, 0x335577);
    else TestEnv::WriteFile(src + "/" + c.name, std::string("dropped ") + c.name);
    c.take(Pool + "/" + c.name);
    if (std::string(c.name) != "p.leaf") dropped.push_back(src + "/" + c.name);
  }
  Drop(dropped);

  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  const std::string& told = Dialogs.Warnings[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Pool + "/" + c.name;
    const std::string line = std::string(c.name) + ": " + c.why;
    if (*c.why) {
      EXPECT_NE(told.find(line), std::string::npos) << told;
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(target)));
      EXPECT_TRUE(TestEnv::TrashedFrom(target).empty());
    } else {
      EXPECT_EQ(told.find(std::string(c.name) + ":"), std::string::npos) << told;
      EXPECT_FALSE(fs::is_symlink(target));
      EXPECT_EQ(TestEnv::ReadFile(target), TestEnv::ReadFile(src + "/" + c.name));
    }
  }
  for (const char* name : {"d.jpg", "n.TXT", "p.leaf"})
    EXPECT_EQ(TestEnv::ReadFile(Pool + "/" + name + "/inside.jpg"), "inside") << name;
  EXPECT_TRUE(fs::is_fifo(Pool + "/z.leaf"));
  EXPECT_EQ(TestEnv::ReadFile(elsewhere / "kept.jpg"), "not a picture of the pool");
  EXPECT_TRUE(Leftovers().empty());
}

// A dropped layout is read as the scene (floating and auto zoom released); a
// dropped script becomes the script from its first line.
TEST_F(DropTest, LayoutsAreReadAndScriptsRun) {
  Start();
  TQuelda* a = Form->View()->FindById("a.jpg");
  ASSERT_NE(a, nullptr);
  a->MoveToF(123, 45);
  for (const char* ext : {".qld", ".SEED"}) {
    SCOPED_TRACE(ext);
    const std::string layout = Source / (std::string("saved") + ext);
    Form->View()->WriteLayoutFile(layout);
    Form->View()->FindById("a.jpg")->MoveToF(900, 900);
    Form->SpeedButton9->setChecked(true);
    Form->View()->SetCameraMoving(true);
    Drop({layout});
    TQuelda* back = Form->View()->FindById("a.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->X, 123);
    EXPECT_DOUBLE_EQ(back->Y, 45);
    EXPECT_FALSE(Form->SpeedButton9->isChecked());
    EXPECT_FALSE(Form->SpeedButton12->isChecked());
    EXPECT_FALSE(Form->View()->CameraMoving());
    EXPECT_FALSE(fs::exists(Pool + "/saved" + ext));
  }
  Form->ScriptLine = 3;
  Form->ScriptWait = 9;
  TestEnv::WriteFile(Source / "go.SCRIPT", "SIMON\r\nFALLIN\r\n");
  Drop({Source / "go.SCRIPT"});
  EXPECT_EQ(Form->ScriptText, "SIMON\r\nFALLIN\r\n");
  EXPECT_EQ(Form->ScriptLine, 0);
  EXPECT_EQ(Form->ScriptWait, 0);
}

// A link of a layout may come from anywhere: web addresses open as such, and
// a path (relative to the folder, "..", "\" and all) opens only when it names
// a document that nobody may execute; refusals are logged.
TEST_F(DropTest, ClickedLinksOpenOnlyAddressesAndPlainDocuments) {
  Start();
  TFakeOpener opener;
  SolidPicture(Pictures / "up.jpg", 10, 10, 0x00FF00);
  fs::create_directories(Pool + "/sub");
  TestEnv::WriteFile(Pool + "/sub/doc.txt", "words");
  TestEnv::WriteFile(Pool + "/page.html", "<html><body>hi</body></html>");
  SolidPicture(Pool + "/tool.jpg", 10, 10, 0);
  fs::permissions(Pool + "/tool.jpg", fs::perms::owner_exec, fs::perm_options::add);
  TestEnv::WriteFile(Pool + "/app.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\nName=x\n");
  TestEnv::WriteFile(Pool + "/run.sh", "#!/bin/sh\necho hi\n");
  TestEnv::WriteFile(Pool + "/run.txt.sh", "#!/bin/sh\necho hi\n");
  TQuelda* a = Form->View()->FindById("a.jpg");
  ASSERT_NE(a, nullptr);
  a->Atrb.SetValue("OnClick", "href");
  struct Case {
    const char* href;
    std::string opened;  // empty: refused
  };
  const Case cases[] = {
      {"http://example.org/a?b=1", "http://example.org/a?b=1"},
      {"https://example.org/s", "https://example.org/s"},
      {"../up.jpg", Pictures / "up.jpg"},
      {"sub\\doc.txt", Pool + "/sub/doc.txt"},
      {"sub/../page.html", Pool + "/page.html"},
      {"b.jpg", Pool + "/b.jpg"},
      {"/up.jpg", ""},  // stays inside the folder, where there is none
      {"sub", ""},
      {"tool.jpg", ""},
      {"app.desktop", ""},
      {"run.sh", ""},
      {"run.txt.sh", ""},
      {"missing.jpg", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    opener.Opened.clear();
    a->Atrb.SetValue("HrefStr", c.href);
    Form->ItemClick(a);
    if (c.opened.empty()) EXPECT_TRUE(opener.Opened.empty());
    else EXPECT_EQ(opener.Opened, std::vector<std::string>{c.opened});
  }
  const std::string log = AppTestEnv::LogText();
  for (const char* refused : {"app.desktop", "run.sh", "tool.jpg"}) EXPECT_NE(log.find(refused), std::string::npos);

  // The other click actions: exact words only.
  opener.Opened.clear();
  a->Atrb.SetValue("HrefStr", "b.jpg");
  a->Atrb.SetValue("OnClick", "HREF");
  Form->ItemClick(a);
  EXPECT_TRUE(opener.Opened.empty());
  a->Atrb.SetValue("OnClick", "active");
  const bool active = a->Active;
  Form->ItemClick(a);
  EXPECT_NE(a->Active, active);
  a->Atrb.SetValue("OnClick", "zoomin");
  Form->SpeedButton9->setChecked(true);
  Form->ItemClick(a);
  EXPECT_FALSE(Form->SpeedButton9->isChecked());
}

} // namespace
