// The console: every console word against a recording canvas (one table),
// the picture lookups of an unknown word, the full-screen form through a
// stand-in for the host's memo, and the real main window on a real folder
// canvas, typed into with key events: searches, the graph texts, chain
// scripts whose links appear in the scene, and pictures named by the user.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <cmath>
#include <map>

#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/Program.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/FakeCanvas.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/WidgetApp.h"

namespace {

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class ConsoleTest : public AppTestEnv::SettingsTest {
public:  // the table's checks read the fixture
  void SetUp() override {
    SettingsTest::SetUp();
    Form = MakeForm(Canvas);
    Form->Folder = FFolder.Str();
    Canvas->Calls.clear();
  }
  std::string Console() const { return Form->Memo1->toPlainText().toStdString(); }

  TFakeDialogs Dialogs;
  TestEnv::TempDir FFolder;
  TRecordingCanvas* Canvas = nullptr;
  std::unique_ptr<TAppForm> Form;
};

TEST_F(ConsoleTest, EveryWordRunsItsCanvasOperations) {
  Canvas->AddItem("pic1.jpg", true, "題名=春\r\nndc1=400\r\n");
  Canvas->Hits = 3;
  struct Case {
    const char* Line;
    std::vector<std::string> Calls;
    std::function<void(ConsoleTest&)> Check;
  };
  // Each word from the same start: console "before", boxes 80, link forces,
  // overlap and untangling on, the ring and the springs off, no script.
  const std::vector<Case> cases = {
      {"cls", {}, [](ConsoleTest& t) { EXPECT_EQ(t.Console(), ""); }},
      {"ZO", {"ZoomToAll"}, [](ConsoleTest& t) { EXPECT_DOUBLE_EQ(t.Canvas->EaseValue, 0.07); }},
      {"small", {}, [](ConsoleTest& t) { EXPECT_EQ(t.Canvas->BoxW * 1000 + t.Canvas->BoxH, 50050); }},
      {"tens", {}, [](ConsoleTest& t) { EXPECT_FALSE(t.Canvas->LinkForces); }},
      {"push", {"PushLayout"}, nullptr},
      {"Pop", {"PopLayout"}, nullptr},
      {"f+", {}, [](ConsoleTest& t) { EXPECT_EQ(t.Form->Memo1->font().pointSize(), 11); }},
      {"f-", {}, [](ConsoleTest& t) { EXPECT_EQ(t.Form->Memo1->font().pointSize(), 9); }},
      {"magneton", {"SetMagnetsActive(1)"}, nullptr},
      {"MAGNETOFF", {"SetMagnetsActive(0)"}, nullptr},
      {"linkon", {"SetLinkForcesActive(1)"}, nullptr},
      {"linkoff", {"SetLinkForcesActive(0)"}, nullptr},
      {"ut", {}, [](ConsoleTest& t) { EXPECT_FALSE(t.Form->OptFolder.UnTangleOn); }},
      {"xml", {"BuildVindleGraphXml"}, [](ConsoleTest& t) { EXPECT_EQ(t.Console(), "before\n<VindleGraph/>\n"); }},
      {"getscript", {"BuildLinkListText"}, [](ConsoleTest& t) { EXPECT_EQ(t.Console(), "before\nlink a b\n"); }},
      {"ring", {}, [](ConsoleTest& t) { EXPECT_TRUE(t.Canvas->Circle); }},
      {"t1", {}, [](ConsoleTest& t) { EXPECT_EQ(t.Canvas->Springs, 1); }},
      {"rp", {}, [](ConsoleTest& t) { EXPECT_FALSE(t.Canvas->Overlap); }},
      {"clrl", {"RemoveAllLinks"}, nullptr},
      {"clrSystemQld", {"RemoveSystemObjects"}, nullptr},
      {"spreaddb", {}, [](ConsoleTest& t) { EXPECT_TRUE(Has(t.Console(), "ファイルを読み込めません: db.txt")); }},
      {"ndc",
       {"ShowAllPictures", "BuildKeyChainScript(ndc1)"},
       [](ConsoleTest& t) {
         EXPECT_EQ(t.Form->ScriptText, "link ndc11 ndc12\r\n");
         EXPECT_TRUE(t.Form->OptFolder.UnTangleOn);
       }},
      {"Course",
       {"RemoveAllLinks", "ShowAllPictures", "BuildEqualKeyChainScript(course,ndc1)"},
       [](ConsoleTest& t) { EXPECT_EQ(t.Form->ScriptText, "link course ndc1\r\n"); }},
      {"campus", {"RemoveAllLinks", "ShowAllPictures", "BuildEqualKeyChainScript(campus,ndc1)"}, nullptr},
      {"year", {"RemoveAllLinks", "ShowAllPictures", "BuildKeyChainScript(year)"}, nullptr},
      {"DATE", {"RemoveAllLinks", "ShowAllPictures", "BuildKeyChainScript(date)"}, nullptr},
      {"eto", {"RemoveAllLinks", "ShowAllPictures", "BuildKeyChainScript(eto)"}, nullptr},
      {"foff", {"ClearColorFrames"}, nullptr},
      {"fon", {"ColorFramesByNdc"}, nullptr},
      {"init", {"SetCellSize(88,88)", "SetLayoutMode(0)", "ReloadFolder", "AttachRootPainter"}, nullptr},
      {"?", {}, [](ConsoleTest& t) {
         EXPECT_EQ(t.Console(), "before\ncls zo tens push pop f+ f- magneton magnetoff linkon linkoff xml small\n");
       }},
      {"Search 春 と 夏",
       {"SelectByKeyText(春 と 夏)", "RefreshScreen"},
       [](ConsoleTest& t) { EXPECT_EQ(t.Console(), "before\n\n3 hits\n"); }},
      {"PIC1",
       {"AimAtScene", "CameraStep", "ZoomToItem(pic1.jpg)"},
       [](ConsoleTest& t) {
         EXPECT_EQ(t.Console(), "before");  // keys only for the Id as typed
         EXPECT_DOUBLE_EQ(t.Canvas->EaseValue, 0.2);
       }},
      {"Pic1.JPG",
       {"AimAtScene", "CameraStep", "ZoomToItem(pic1.jpg)"},
       [](ConsoleTest& t) { EXPECT_EQ(t.Console(), "pic1.jpg\n題名:\n春\nndc1:\n400\n"); }},
      {"nothing here", {}, [](ConsoleTest& t) {
         EXPECT_EQ(t.Console(), "before");
         EXPECT_DOUBLE_EQ(t.Canvas->EaseValue, 0.2);
       }},
  };
  const std::vector<std::string> scriptWords = {"ndc", "Course", "campus", "year", "DATE", "eto"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    Form->Memo1->setPlainText("before");
    QFont font = Form->Memo1->font();
    font.setPointSize(10);
    Form->Memo1->setFont(font);
    Canvas->BoxW = Canvas->BoxH = 80;
    Canvas->LinkForces = Canvas->Overlap = true;
    Canvas->Circle = false;
    Canvas->Springs = 1;
    Canvas->EaseValue = 0;
    Form->OptFolder.UnTangleOn = true;
    Form->SetScript("");
    Form->ScriptLine = 7;
    Form->ScriptWait = 2;
    Canvas->Calls.clear();

    Form->RunConsoleLine(c.Line);
    // The camera's steps toward the scene are counted, not listed.
    std::vector<std::string> calls;
    int steps = 0;
    for (const std::string& call : Canvas->Calls) {
      if (call != "CameraStep") calls.push_back(call);
      else if (++steps == 1) calls.push_back(call);
    }
    EXPECT_EQ(calls, c.Calls);
    if (steps) {
      EXPECT_EQ(steps, 11);
    }
    if (c.Check) c.Check(*this);
    const bool script = std::find(scriptWords.begin(), scriptWords.end(), c.Line) != scriptWords.end();
    EXPECT_EQ(!Form->ScriptText.empty(), script);
    if (script) {
      EXPECT_EQ(Form->ScriptLine, 0);
      EXPECT_EQ(Form->ScriptWait, 0);
      EXPECT_EQ(Canvas->Springs, 0);
      EXPECT_TRUE(Form->OptFolder.UnTangleOn);
    }
  }
}

TEST_F(ConsoleTest, AnUnknownWordZoomsOnlyToAPictureOfThatName) {
  Canvas->AddItem("Sea.JPG", true);
  Canvas->AddItem("river", true);
  Canvas->AddItem("river.jpg", true);
  Canvas->AddItem("board", false);
  Canvas->AddItem("board.jpg", true);
  struct Case {
    const char* Word;
    bool Bounds;
    const char* Target;  // the picture zoomed to, or ""
  };
  const Case cases[] = {
      {"sea", true, "Sea.JPG"},        {"SEA.jpg", true, "Sea.JPG"},   {"river", true, "river"},
      {"board", true, ""},             {"lake", true, ""},             {"sea", false, "Sea.JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Word) + (c.Bounds ? "" : " without bounds"));
    Canvas->SceneHasBounds = c.Bounds;
    Form->SpeedButton9->setChecked(true);
    Canvas->Calls.clear();
    Form->ZoomToNamedItem(c.Word);
    const bool zooms = *c.Target != 0;
    EXPECT_EQ(Canvas->Called("ZoomToItem(" + std::string(c.Target) + ")"), zooms ? 1 : 0);
    EXPECT_EQ(Canvas->Called("CameraStep"), zooms && c.Bounds ? 11 : 0);
    EXPECT_EQ(Form->SpeedButton9->isChecked(), !zooms);
    if (zooms) {
      EXPECT_DOUBLE_EQ(Canvas->EaseValue, 0.2);
    }
  }
}

TEST_F(ConsoleTest, InFullScreenTheHostsMemoTakesTheMessages) {
  QPlainTextEdit host;
  bool docked = true;
  Form->SetFullScreenSeam({[&docked] { return docked; }, &host});
  Form->Memo1->setPlainText("window");
  Form->StatusText = "(取得中)";
  Form->ConsoleMessage("CLS", "ignored", "題名");
  EXPECT_EQ(host.toPlainText().toStdString(), "題名 (取得中)  ");
  Form->ConsoleMessage("", "名前", "a&amp;b");
  Form->ConsoleMessage("msg", "", "c<br>d");
  EXPECT_EQ(host.toPlainText().toStdString(), "題名 (取得中)  ■名前 = a&b  ■c\nd  ");
  EXPECT_EQ(Form->Memo1->toPlainText().toStdString(), "window");

  // Undocked, the window's console takes them again.
  docked = false;
  Form->ConsoleMessage("", "名前", "e");
  EXPECT_EQ(Form->Memo1->toPlainText().toStdString(), "window\n\n■名前＝e  \n");
  EXPECT_EQ(host.toPlainText().toStdString(), "題名 (取得中)  ■名前 = a&b  ■c\nd  ");
}

// ---- The real window on a real folder ---------------------------------------------------------------

// Four pictures with keys; p2 is linked from p1 by its side text.
class RealConsoleTest : public AppTestEnv::SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Program::RegisterUnits();
    TestEnv::WriteFile(FFolder / "vindle.txt", "<qldkeys>\r\nndc1=分類\r\nyear=年\r\ncourse=コース\r\n題名=題名\r\n</qldkeys>\r\n");
    for (const char* name : {"p1", "p3", "p4"}) Picture(name);
    Form = std::make_unique<TAppForm>();
    Form->resize(800, 600);
    Form->show();
    ASSERT_TRUE(Form->OpenFolder(FFolder.Str()));
    // A picture that comes later, linked from p1 by its side text.
    Picture("p2");
    Canvas().UpdateFolderContents();
  }
  void Picture(const std::string& Name) {
    const std::map<std::string, std::string> keys = {
        {"p1", "ndc1=700\r\nyear=2003\r\ncourse=art\r\n"},
        {"p2", "ndc1=100\r\nyear=2001\r\ncourse=art\r\nlinkfrom=p1.jpg\r\n"},
        {"p3", "ndc1=400\r\nyear=2002\r\ncourse=law\r\n題名=春の海\r\n"},
        {"p4", "ndc1=200\r\nyear=2000\r\ncourse=law\r\n"}};
    TPixelMapRGB m;
    m.SetSize(24, 16);
    m.SetColor(0x3366CC);
    m.Clear();
    ASSERT_TRUE(QldIo::SaveJpeg(m, FFolder / (Name + ".jpg")));
    TestEnv::WriteFile(FFolder / (Name + ".txt"), "<qldkeys>\r\n" + keys.at(Name) + "</qldkeys>\r\n");
  }
  void TearDown() override {
    Form.reset();
    SettingsTest::TearDown();
  }
  TFolderView2& Canvas() const { return static_cast<TFolderCanvasView*>(Form->View())->Canvas(); }
  std::string Console() const { return Form->Memo1->toPlainText().toStdString(); }
  // Types Line on a line of its own at the end of the console and presses
  // Enter.
  void Type(const QString& Line) {
    Form->Memo1->setFocus();
    if (!Form->Memo1->toPlainText().endsWith('\n')) Form->Memo1->appendPlainText("");
    Form->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form->Memo1, Line);
    QTest::keyClick(Form->Memo1, Qt::Key_Return);
  }
  void RunScript() {
    for (int i = 0; i < 200 && !Form->ScriptText.empty(); ++i) Form->Timer1Timer();
    EXPECT_TRUE(Form->ScriptText.empty());
  }
  int32_t Links() {
    int32_t pictures = 0, links = 0;
    Canvas().CountPicturesAndLinks(pictures, links);
    return links;
  }

  TFakeDialogs Dialogs;
  TestEnv::TempDir FFolder;
  std::unique_ptr<TAppForm> Form;
};

TEST_F(RealConsoleTest, TypedWordsSearchAndShowTheGraph) {
  ASSERT_NE(Canvas().FindLinkByIds("p1.jpg", "p2.jpg"), nullptr);
  Type("Search LAW");
  // The line typed, the count, and the Enter that still reached the memo.
  EXPECT_TRUE(Has(Console(), "Search LAW\n")) << Console();
  EXPECT_TRUE(Has(Console(), "\n2 hits")) << Console();
  TQlds pictures;
  Canvas().GetPictureItems(pictures);
  std::vector<std::string> selected;
  for (TQuelda* q : pictures)
    if (q->Selected) selected.push_back(q->GetId());
  EXPECT_EQ(selected, (std::vector<std::string>{"p3.jpg", "p4.jpg"}));

  Type("xml");
  EXPECT_TRUE(Has(Console(), "<VindleGraph")) << Console();
  EXPECT_TRUE(Has(Console(), "p4.jpg"));
  Form->Memo1->clear();
  Type("getscript");
  EXPECT_TRUE(Has(Console(), "link \"p1.jpg\" \"p2.jpg\"")) << Console();
}

TEST_F(RealConsoleTest, AWordTypedAtTheEndAfterTheProgramsOwnLinesRunsOnALineOfItsOwn) {
  struct Case {
    const char* What;
    std::function<void(TAppForm&)> Write;
    const char* LastLine;  // the program's last line, left as it was
  };
  const Case cases[] = {
      {"a message", [](TAppForm& F) { F.ConsoleMessage("", "", "画像を読み込めません: x.jpg"); },
       "■画像を読み込めません: x.jpg  \n"},
      {"the title after clearing", [](TAppForm& F) { F.ConsoleMessage("cls", "", "Pool"); }, "Pool\n"},
      {"a picture's keys", [](TAppForm& F) { F.ShowKeysById("p3.jpg"); }, "春の海\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Form->Memo1->clear();
    c.Write(*Form);
    // The user clicks below the text and types: the caret is at the end.
    Form->Memo1->setFocus();
    Form->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form->Memo1, "search LAW");
    QTest::keyClick(Form->Memo1, Qt::Key_Return);
    EXPECT_TRUE(Has(Console(), std::string(c.LastLine) + "search LAW\n")) << Console();
    EXPECT_TRUE(Has(Console(), "\n2 hits\n")) << Console();
  }
}

TEST_F(RealConsoleTest, ChainWordsLinkTheSceneInKeyOrder) {
  struct Case {
    const char* Word;
    std::vector<std::pair<const char*, const char*>> Links;
  };
  const Case cases[] = {
      {"ndc", {{"p2.jpg", "p4.jpg"}, {"p4.jpg", "p3.jpg"}, {"p3.jpg", "p1.jpg"}}},
      {"YEAR", {{"p4.jpg", "p2.jpg"}, {"p2.jpg", "p3.jpg"}, {"p3.jpg", "p1.jpg"}}},
      {"course", {{"p2.jpg", "p1.jpg"}, {"p4.jpg", "p3.jpg"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Word);
    Type(c.Word);
    EXPECT_EQ(Links(), 0) << Console();  // the chain starts from no links
    RunScript();
    EXPECT_EQ(Links(), static_cast<int32_t>(c.Links.size()));
    for (const auto& [from, to] : c.Links) EXPECT_NE(Canvas().FindLinkByIds(from, to), nullptr) << from << " " << to;
  }
}

// Long scripts of link lines, stepped line by line as the timer steps them:
// between one pair, and over every ordered pair of twenty pictures. Every
// line makes one more link (a pair linked already gets another), places
// its second picture diagonally beside its first, and leaves the whole
// window to repaint.
TEST_F(RealConsoleTest, LongLinkScriptsMakeEveryLinkAndPlaceEachSecondPicture) {
  TPixelMapRGB m;
  m.SetSize(20, 12);
  m.SetColor(0x993366);
  m.Clear();
  std::vector<std::string> ids = {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"};
  for (int i = 0; i < 16; ++i) {
    ids.push_back("q" + std::to_string(10 + i) + ".jpg");
    ASSERT_TRUE(QldIo::SaveJpeg(m, FFolder / ids.back()));
  }
  Canvas().UpdateFolderContents();
  TQuelda* mat = Canvas().FloatingMat();
  for (const std::string& id : ids) ASSERT_NE(mat->FindById(id), nullptr) << id;
  // The links joining From to To, in that direction.
  auto linksBetween = [mat](const std::string& From, const std::string& To) {
    int n = 0;
    for (TQuelda* link : mat->FindById(From)->GetLinks()) {
      auto* l = static_cast<TQldLink*>(link);
      n += l->GetLinkFrom() == mat->FindById(From) && l->GetLinkTo() == mat->FindById(To);
    }
    return n;
  };
  // Every view box fitted to its picture, as the physics steps of the
  // window leave them; where one lies on the mat.
  for (const std::string& id : ids) static_cast<TQldVirtualImg*>(mat->FindById(id))->CommitOffset();
  auto viewOnMat = [mat](const std::string& Id) {
    auto* p = static_cast<TQldVirtualImg*>(mat->FindById(Id));
    const TRectF b = p->GetViewBox();
    return TRectF{p->X + b.Left, p->Y + b.Top, p->X + b.Right, p->Y + b.Bottom};
  };
  struct Case {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Lines;  // each line's ends, as the script names them
  };
  std::vector<std::pair<std::string, std::string>> onePair(300, {"p1.jpg", "p3.jpg"});
  onePair[150] = {"P1.JPG", "p3.jpg"};  // the Id in another case names the same picture
  std::vector<std::pair<std::string, std::string>> everyPair;
  for (const std::string& a : ids)
    for (const std::string& b : ids)
      if (a != b) everyPair.emplace_back(a, b);
  const Case cases[] = {{"one pair", onePair}, {"every pair", everyPair}};
  // Held, the window keeps what is to repaint instead of painting it at once.
  ++Canvas().Screen->UpdateHolds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Canvas().RemoveAllLinks();
    std::string script;
    for (const auto& [from, to] : c.Lines) script += "LINK " + from + " \"" + to + "\"\r\n";
    Form->SetScript(script);
    for (size_t line = 0; line < c.Lines.size(); ++line) {
      Canvas().Screen->ResetDirty();
      Form->RunScriptStep();
      ASSERT_EQ(Links(), static_cast<int32_t>(line + 1));
      const TRectF from = viewOnMat(c.Lines[line].first), to = viewOnMat(c.Lines[line].second);
      EXPECT_NEAR(std::abs(to.Left - from.Left), to.Right - to.Left, 1e-6) << line;
      EXPECT_NEAR(std::abs(to.Top - from.Top), to.Bottom - to.Top, 1e-6) << line;
      const TRectF& dirty = Canvas().Screen->DirtyRect;
      EXPECT_TRUE(dirty.Left <= 0 && dirty.Top <= 0 && dirty.Right >= Canvas().Screen->Width &&
                  dirty.Bottom >= Canvas().Screen->Height)
          << line;
    }
    RunScript();
    std::map<std::pair<std::string, std::string>, int> expected;
    for (const auto& [from, to] : c.Lines) ++expected[{Low::LowerCase(from), to}];
    for (const auto& [ends, n] : expected) EXPECT_EQ(linksBetween(ends.first, ends.second), n) << ends.first << " " << ends.second;
  }
  --Canvas().Screen->UpdateHolds;
}

TEST_F(RealConsoleTest, AWordNamingAPictureZoomsToItAndShowsItsKeys) {
  for (const char* word : {"p3", "P3.JPG"}) {
    SCOPED_TRACE(word);
    Form->SpeedButton9->setChecked(true);
    Canvas().CameraMoving = false;
    Type(word);
    TQuelda* p3 = Canvas().FloatingMat()->FindById("p3.jpg");
    const TRectF box = p3->BoundsInF(Canvas().FloatingMat());
    const TRectF& target = Canvas().CameraTarget;
    EXPECT_TRUE(Canvas().CameraMoving);
    EXPECT_FALSE(Form->SpeedButton9->isChecked());
    EXPECT_DOUBLE_EQ(Canvas().Ease, 0.2);
    EXPECT_LE(target.Left, box.Left);
    EXPECT_GE(target.Right, box.Right);
    EXPECT_LT(target.Right - target.Left, 4 * (box.Right - box.Left));
    // The keys are those of the Id as typed.
    EXPECT_EQ(Has(Console(), "p3.jpg\nndc1:\n400\nyear:\n2002\ncourse:\nlaw\n題名:\n春の海"), std::string(word) == "P3.JPG")
        << Console();
  }
}

} // namespace
