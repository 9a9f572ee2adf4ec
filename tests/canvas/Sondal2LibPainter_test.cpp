// The scene painter on a real folder canvas in a temporary folder: its
// faces made and fitted to the screen, tool selection from status buttons,
// a drawing committed end to end into a picture file with its strokes and
// cache levels, "period" answered both ways, the command and item words
// (with the stem operations recorded), and commits that must neither write
// over a file nor outside the folder, nor lose a drawing they cannot write.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibPainter.h"
#include "foundation/QldIoPictures.h"
#include "items/ImageCash.h"
#include "tests/canvas/CanvasKit.h"
#include "tests/support/FileSizeLimit.h"

using namespace CanvasTest;

namespace {

// Stem operations that record what reaches them; item commands answer OK.
class TStemLog : public IStemOps {
public:
  explicit TStemLog(std::vector<std::string>& Log, bool Accept = true) : FLog(Log), FAccept(Accept) {}
  void StartStemPair() override { FLog.push_back("pair"); }
  void ShowAllStemMembers() override { FLog.push_back("show"); }
  void AdjustStemTree() override { FLog.push_back("adjust"); }
  void SettleStemGroups() override { FLog.push_back("settle"); }
  void SetStemsMovable(bool Value) override { FLog.push_back(Value ? "movable" : "fixed"); }
  void CrossFadeStep() override { FLog.push_back("fade"); }
  void UniteLooseItems() override { FLog.push_back("unite"); }
  bool SetStemMakerFromItem(TQuelda* Item) override { return Note("maker", Item); }
  bool MakeParadigm(TQuelda* Item) override { return Note("paradigm", Item); }
  bool AddToGroup(TQuelda* Item) override { return Note("addgroup", Item); }
  void ToggleStemLock(TQuelda* Item) override { Note("lock", Item); }
  void ChangeStem(TQuelda* Item) override { Note("change", Item); }

private:
  bool Note(const std::string& What, TQuelda* Item) {
    FLog.push_back(What + " " + (Item ? Item->Name : std::string("nil")));
    return FAccept;
  }
  std::vector<std::string>& FLog;
  bool FAccept;
};

// A folder canvas of W x H screen pixels with the real painter, its folder
// a temporary one holding a picture "a.png" shown at (0, 0), and a status
// button (group "OwnLBtn", down) whose context the test sets.
struct TPainterCanvas {
  explicit TPainterCanvas(int32_t W = 400, int32_t H = 300) : Folder({"a.png"}), C(W, H) {
    RegisterKinds(false);
    Sondal2Lib::RegisterClasses();
    Picture = AddRow(C.Mat(), Folder, {"a.png"})[0];
    Status = C.Mat()->NewChild<TQldPanel>("name(status)");
    Status->Group = "OwnLBtn";
    Status->SetDown(true);
    Status->SetColor(0x2050C0);
    Status->SetInkDensity(1.0f);
    Status->SetPosF(-5000, -5000);
    C.View->AttachRootPainter();
    Painter = dynamic_cast<TQldRootPainter*>(C.Mat()->FindByName("sondalpainter"));
    if (Painter) Painter->SetStemOps(std::make_unique<TStemLog>(Stems));
  }
  ~TPainterCanvas() { TQuelda::ResetRegistry(); }

  // The status button's context: parser "sondal2", Command, then Lines.
  void SetTool(const std::string& Command, const std::string& Lines = "") {
    Status->Description = "<context>\r\nparser=sondal2\r\ncommand=" + Command + "\r\n" + Lines + "</context>\r\n";
  }
  // A tool selection as a press of the status button gives it.
  void Select(const std::string& Command) {
    TPointingMsg msg;
    msg.CommandWord = Command;
    msg.CommandItem = Status;
    Painter->SelectTool(C.View->Screen.get(), &msg);
  }
  // A stroke through Points (floating-mat units) with the left button.
  void Stroke(const std::vector<TPointF>& Points) {
    std::vector<TPoint> p;
    for (const TPointF& q : Points) p.push_back(C.ScreenPoint(nullptr, q.X, q.Y));
    C.Press(p.front());
    for (size_t i = 1; i + 1 < p.size(); ++i) C.Box->MouseMove(PointerInput::ssLeft, p[i].X, p[i].Y);
    C.Release(p.back());
  }
  std::vector<TQldSondalVCel*> Cels() {
    std::vector<TQldSondalVCel*> out;
    for (TQuelda* q = C.Mat(); q; q = C.Mat()->NextInTree(q))
      if (auto* cel = dynamic_cast<TQldSondalVCel*>(q)) out.push_back(cel);
    return out;
  }

  TPictureFolder Folder;
  TCanvas C;
  TFakeDialogs Dialogs;
  TQuelda* Picture = nullptr;
  TQuelda* Status = nullptr;
  TQldRootPainter* Painter = nullptr;
  std::vector<std::string> Stems;
};

const std::string kBrush = "nib=QldVNibBrush1\r\npensize=3\r\n";

int64_t CountAlpha(const TPixelMapARGB& M) {
  int64_t n = 0;
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) n += M.GetPixelAlpha(x, y) != 0;
  return n;
}

} // namespace

TEST(Sondal2LibPainter, FacesAreMadeBesideThePainterAndFittedToTheScreenAndItsZoom) {
  TPainterCanvas s;
  TQldRootPainter* painter = s.Painter;
  ASSERT_NE(painter, nullptr);
  EXPECT_TRUE(painter->ExcludeFromBounds);
  EXPECT_TRUE(painter->ScreenPass);
  EXPECT_EQ(painter->OwnerView(), s.C.View.get());
  TQldVPenFace* pen = painter->PenFace();
  TQldVPolyFace* poly = painter->PolyFace();
  ASSERT_NE(pen, nullptr);
  ASSERT_NE(poly, nullptr);
  // Pen face, then polygon face, right after the painter.
  EXPECT_EQ(painter->NextSibling(), pen);
  EXPECT_EQ(pen->NextSibling(), poly);
  EXPECT_EQ(pen->Name, "penface");
  EXPECT_EQ(poly->Name, "polyface");
  EXPECT_TRUE(pen->ExcludeFromBounds && poly->ExcludeFromBounds);
  EXPECT_EQ(pen->OwnerPainter(), painter);
  EXPECT_EQ(poly->OwnerPainter(), painter);
  EXPECT_EQ(poly->TargetPenFace(), pen);
  EXPECT_EQ(pen->Cel()->Width(), 10);
  EXPECT_FALSE(painter->FacesFitted);
  // A second SetSize makes them anew: one of each stays.
  painter->SetSize(1000, 1000);
  int faces = 0;
  for (TQuelda* q = s.C.View->Root.get(); q; q = s.C.View->Root->NextInTree(q))
    faces += q->Name == "penface" || q->Name == "polyface";
  EXPECT_EQ(faces, 2);
  pen = painter->PenFace();
  poly = painter->PolyFace();

  struct Case {
    int32_t W, H;
    double Zoom;
  } cases[] = {{400, 300, 1.0}, {400, 300, 2.0}, {640, 200, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Zoom);
    TOnScreen& screen = *s.C.View->Screen;
    screen.Width = c.W;
    screen.Height = c.H;
    screen.Zoom = c.Zoom;
    ASSERT_TRUE(painter->FitFaces(screen));
    const TQuelda* mat = s.C.Mat();
    const double w = c.W / c.Zoom, h = c.H / c.Zoom;
    EXPECT_EQ(pen->Cel()->Width(), 2 * c.W);
    EXPECT_EQ(pen->Cel()->Height(), 2 * c.H);
    EXPECT_EQ(CountAlpha(*pen->Cel()), 0) << "a transparent face";
    // 1.5 times the visible part of the mat, about its centre.
    const TRectF want{-mat->X - w / 4, -mat->Y - h / 4, -mat->X + w * 1.25, -mat->Y + h * 1.25};
    EXPECT_NEAR(pen->OrgBox.Left, want.Left, 1e-9);
    EXPECT_NEAR(pen->OrgBox.Top, want.Top, 1e-9);
    EXPECT_NEAR(pen->OrgBox.Right, want.Right, 1e-9);
    EXPECT_NEAR(pen->OrgBox.Bottom, want.Bottom, 1e-9);
    EXPECT_EQ(poly->GetPosF(), (TPointF{want.Left, want.Top}));
    EXPECT_NEAR(poly->W, want.Right - want.Left, 1e-9);
    EXPECT_NEAR(poly->H, want.Bottom - want.Top, 1e-9);
  }
  // A screen without size or zoom fits nothing.
  TOnScreen& screen = *s.C.View->Screen;
  for (auto [w, h, z] : {std::tuple{0, 300, 1.0}, std::tuple{400, 0, 1.0}, std::tuple{400, 300, 0.0}}) {
    screen.Width = w;
    screen.Height = h;
    screen.Zoom = z;
    EXPECT_FALSE(painter->FitFaces(screen));
  }
  EXPECT_EQ(pen->Cel()->Width(), 2 * 640) << "the last fit stays";
}

// The painter and its faces are the canvas's own: a layout saved while
// they are in the scene holds none of them, and a layout that holds their
// lines (from an older copy, or by hand) makes no more faces at each open
// and save: the scene always ends with one painter and one pair of faces.
TEST(Sondal2LibPainter, ThePainterAndItsFacesAreNeverSavedInALayout) {
  TPainterCanvas p;
  ASSERT_NE(p.Painter, nullptr);
  TFolderView2& view = *p.C.View;
  view.Folder = p.Folder.Str();
  const std::string file = p.Folder / "quelda01.qld2";
  auto count = [&view](const std::string& Name) {
    int n = 0;
    for (TQuelda* q = view.Root.get(); q; q = view.Root->NextInTree(q)) n += q->Name == Name;
    return n;
  };
  view.SaveLayout();
  std::string text = TestEnv::ReadFile(file);
  for (const char* name : {"sondalpainter", "penface", "polyface"})
    EXPECT_EQ(text.find(name), std::string::npos) << name << " saved:\n" << text;
  EXPECT_NE(text.find("a.png"), std::string::npos);

  // Their lines in a layout, after the picture's.
  const size_t end = text.rfind("}\r\n");
  ASSERT_NE(end, std::string::npos);
  text.insert(end, "  TQldRootPainter name(sondalpainter);size(10,10);\r\n"
                   "  QldVPenFace name(penface);size(10,10);\r\n"
                   "  QldVPolyFace name(polyface);\r\n");
  TestEnv::WriteFile(file, text);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(view.ReadLayoutFile(file));
    view.AttachRootPainter();
    EXPECT_EQ(count("sondalpainter"), 1);
    EXPECT_EQ(count("penface"), 1);
    EXPECT_EQ(count("polyface"), 1);
    view.SaveLayout();
  }
}

TEST(Sondal2LibPainter, ToolSelectionShowsTheFacesTargetsThePointerAndStopsTheAnimation) {
  TPainterCanvas s;
  TQldRootPainter& painter = *s.Painter;
  TOnScreen& screen = *s.C.View->Screen;
  TQldVPenFace* pen = painter.PenFace();
  TQldVPolyFace* poly = painter.PolyFace();
  TQuelda* lock = s.C.Mat()->NewChild<TQldPanel>("name(lock)");
  lock->Group = "lockalp";
  struct Case {
    const char* Word;
    bool PenShown, PolyShown;
    TQuelda* Target;
    bool Animating;
  } cases[] = {
      {"nib", true, false, pen, false},
      {"cutting", true, true, poly, false},
      {"cmdnib", false, false, nullptr, false},  // the animation stays stopped
      {"other", false, false, poly, true},      // nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Word);
    s.C.View->Animating = true;
    pen->SetVisible(false);
    poly->SetVisible(false);
    screen.ForcedTarget = poly;
    if (std::string(c.Word) == "cmdnib") {
      s.Select("nib");  // a face tool stops the animation first
      EXPECT_FALSE(s.C.View->Animating);
    }
    lock->SetDown(!lock->Down);
    s.Select(c.Word);
    EXPECT_EQ(pen->IsVisible(), c.PenShown);
    EXPECT_EQ(poly->IsVisible(), c.PolyShown);
    EXPECT_EQ(screen.ForcedTarget, c.Target);
    EXPECT_EQ(s.C.View->Animating, c.Animating);
    EXPECT_EQ(pen->LockAlpha, lock->Down) << "lock alpha follows the lockalp button";
  }

  // The first selection fitted the faces and cleared undo and strokes; each
  // selection without a pending group started a stem pair.
  EXPECT_TRUE(painter.FacesFitted);
  EXPECT_EQ(pen->Cel()->Width(), 2 * screen.Width);
  EXPECT_EQ(std::count(s.Stems.begin(), s.Stems.end(), "pair"), 5);
  s.Stems.clear();
  painter.PendingGroup = "stem0001";
  s.Select("nib");
  EXPECT_TRUE(s.Stems.empty()) << "no new pair while a group is pending";

  // A fitted face keeps its strokes and undo until it is unfitted.
  s.SetTool("nib", kBrush);
  s.Stroke({{-50, -40}, {0, -20}, {40, 10}});
  ASSERT_EQ(pen->FaceStrokes.size(), 1u);
  s.Select("nib");
  EXPECT_EQ(pen->FaceStrokes.size(), 1u);
  painter.FacesFitted = false;
  s.Select("nib");
  EXPECT_TRUE(pen->FaceStrokes.empty());
  EXPECT_EQ(pen->UndoStack().Next(), nullptr);

  // Without faces nothing happens.
  TQuelda::DeleteItem(pen);
  s.Stems.clear();
  painter.PendingGroup.clear();
  s.Select("cutting");
  EXPECT_TRUE(s.Stems.empty());
}

TEST(Sondal2LibPainter, AStrokeCommittedBecomesAPictureOfTheFolderWithItsStrokesAndLevels) {
  TPainterCanvas s;
  TQldRootPainter& painter = *s.Painter;
  s.SetTool("nib", kBrush);
  // The press of the status button selects the tool: the stroke goes to the
  // pen face, over the picture at (0, 0).
  s.Stroke({{10, 10}, {30, 20}, {50, 35}, {70, 40}});
  TQldVPenFace* pen = painter.PenFace();
  ASSERT_TRUE(painter.FacesFitted);
  ASSERT_EQ(pen->FaceStrokes.size(), 1u);
  const int64_t painted = CountAlpha(*pen->Cel());
  ASSERT_GT(painted, 0);
  EXPECT_TRUE(s.C.View->Animating) << "the release starts the animation again";

  painter.ExecCommandLine("parser=sondal2\r\ncommand=MakeLayer\r\n");
  const std::string png = s.Folder / "vcel00001.png";
  ASSERT_TRUE(std::filesystem::exists(png));
  EXPECT_TRUE(s.Cels().empty()) << "the cel became a picture";
  auto back = QldIo::LoadPngARGB(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(CountAlpha(*back), painted);
  EXPECT_LT(back->Width(), pen->Cel()->Width());
  const std::string strokes = TestEnv::ReadFile(s.Folder / "vcel00001.strk");
  EXPECT_EQ(strokes.rfind("System=Quelda\r\nversion=1.0\r\ndrafter=Stroke\r\n", 0), 0u);
  // The picture item stands in the cel's place: after the topmost picture.
  auto* picture = dynamic_cast<TQldViPack*>(s.Picture->NextSibling());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Name, "imgfile");
  EXPECT_EQ(picture->GetFileName(), png);
  EXPECT_TRUE(picture->IsVisible());
  EXPECT_EQ(picture->Pack->Width(), back->Width());
  int levels = 0;
  for (const std::string& f : ImageCash::Bank().LayoutFor(png).FileNames)
    levels += !f.empty() && f != png && std::filesystem::exists(f);
  EXPECT_GT(levels, 0) << "the cache levels are on disk";
  // The face is clear, its undo gone; the next selection fits it again.
  EXPECT_EQ(CountAlpha(*pen->Cel()), 0);
  EXPECT_EQ(pen->UndoStack().Next(), nullptr);
  EXPECT_FALSE(painter.FacesFitted);
  s.Select("nib");
  EXPECT_TRUE(painter.FacesFitted);
  EXPECT_TRUE(pen->FaceStrokes.empty());

  // A second drawing takes the next number and joins the pending group.
  painter.PendingGroup = "stem0001";
  s.Stroke({{10, 60}, {40, 70}, {60, 90}});
  painter.Commit();
  EXPECT_TRUE(std::filesystem::exists(s.Folder / "vcel00002.png"));
  auto* second = dynamic_cast<TQldViPack*>(s.C.Mat()->FindById("vcel00002.png"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ControlName, "stem0001");
  EXPECT_TRUE(painter.PendingGroup.empty());
  EXPECT_EQ(painter.ZAnchor(), nullptr);
}

TEST(Sondal2LibPainter, PeriodAsksWhileAGroupIsPendingAndCommitsOnYesOnly) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    TPainterCanvas s;
    TQldRootPainter& painter = *s.Painter;
    s.SetTool("nib", kBrush);
    s.Stroke({{10, 10}, {30, 20}, {50, 35}});
    painter.PendingGroup = "stem0001";
    s.Stems.clear();
    s.Dialogs.Answers = {yes};
    painter.ExecCommand("Period");
    EXPECT_EQ(s.Dialogs.Confirms, (std::vector<std::string>{"ピリオド（グループに区切ります）"}));
    EXPECT_EQ(std::filesystem::exists(s.Folder / "vcel00001.png"), yes);
    EXPECT_EQ(painter.PendingGroup.empty(), yes);
    EXPECT_EQ(painter.PenFace()->UndoStack().Next(), nullptr) << "undo cleared either way";
    EXPECT_EQ(s.Stems, (std::vector<std::string>{"show", "adjust", "settle"}));
    // Without a pending group nothing is asked.
    painter.PendingGroup.clear();
    painter.ExecCommand("period");
    EXPECT_EQ(s.Dialogs.Confirms.size(), 1u);
  }
}

TEST(Sondal2LibPainter, CommandAndItemWordsInAnyCaseReachTheirActions) {
  TPainterCanvas s;
  TQldRootPainter& painter = *s.Painter;
  struct Case {
    const char* Word;
    std::vector<std::string> Stems;
    int32_t TimerMode;  // -1: unchanged
  } commands[] = {
      {"InitTree", {"adjust"}, -1},
      {"UNION", {"unite"}, -1},
      {"StartTimer", {"show", "adjust", "fixed"}, 1},
      {"stoptimer", {"settle", "adjust", "show", "adjust", "movable"}, 0},
      {"Fader2", {}, 2},
      {"fader3", {}, 3},
      {"ViewAll", {"show"}, -1},
      {"APhase", {"show", "adjust"}, -1},
      {"AdjustTree", {"adjust"}, -1},
      {"alplock", {}, -1},
      {"", {}, -1},
      {"makelayer2", {}, -1},
  };
  for (const Case& c : commands) {
    SCOPED_TRACE(c.Word);
    s.Stems.clear();
    painter.StemTimerMode = 7;
    painter.ExecCommand(c.Word);
    EXPECT_EQ(s.Stems, c.Stems);
    EXPECT_EQ(painter.StemTimerMode, c.TimerMode < 0 ? 7 : c.TimerMode);
  }
  // "undo" and "redo" step the pen face's chain.
  s.SetTool("nib", kBrush);
  s.Stroke({{10, 10}, {30, 20}, {50, 35}});
  TPixelMapARGB& cel = *painter.PenFace()->Cel();
  const int64_t painted = CountAlpha(cel);
  painter.ExecCommandLine("command=UNDO\r\n");
  EXPECT_EQ(CountAlpha(cel), 0);
  painter.ExecCommand("Redo");
  EXPECT_EQ(CountAlpha(cel), painted);
  // The timer step is three fade steps.
  s.Stems.clear();
  painter.TimerStep();
  EXPECT_EQ(s.Stems, (std::vector<std::string>(3, "fade")));

  struct ItemCase {
    const char* Word;
    bool Accept;
    std::vector<std::string> Stems;
    std::vector<std::string> Warnings;
  } items[] = {
      {"SetStemMakerG", true, {"maker imgfile"}, {}},
      {"setstemmakerg", false, {"maker imgfile"}, {"選択が間違っています"}},
      {"ParadigmaG", true, {"paradigm imgfile"}, {"代わりの絵を描き、最後にピリオドを押してください"}},
      {"paradigmag", false, {"paradigm imgfile"}, {"選択が間違っています"}},
      {"AddGroup", true, {"addgroup imgfile"}, {"グループに追加する絵を描き、最後にピリオドを押してください"}},
      {"addgroup", false, {"addgroup imgfile"}, {"選択が間違っています"}},
      {"LockStem", false, {"lock imgfile"}, {}},
      {"changestem", false, {"change imgfile"}, {}},
      {"setstemmakers", true, {}, {}},
      {"ParadigmaS", true, {}, {}},
  };
  for (const ItemCase& c : items) {
    SCOPED_TRACE(c.Word);
    s.Stems.clear();
    s.Dialogs.Warnings.clear();
    painter.SetStemOps(std::make_unique<TStemLog>(s.Stems, c.Accept));
    painter.ExecItemCommand(c.Word, s.Picture);
    EXPECT_EQ(s.Stems, c.Stems);
    EXPECT_EQ(s.Dialogs.Warnings, c.Warnings);
  }
  painter.StemMaker = "stem0003";
  painter.ExecItemCommand("ResetStemMaker", s.Picture);
  EXPECT_TRUE(painter.StemMaker.empty());
  // Without stem operations, every item command that needs a stem refuses.
  painter.SetStemOps(nullptr);
  s.Dialogs.Warnings.clear();
  painter.ExecItemCommand("addgroup", s.Picture);
  EXPECT_EQ(s.Dialogs.Warnings, (std::vector<std::string>{"選択が間違っています"}));
}

TEST(Sondal2LibPainter, ACommitNeverWritesOverAFileOrOutsideTheFolderAndNeverLosesTheDrawing) {
  TPainterCanvas s;
  TQldRootPainter& painter = *s.Painter;
  const std::string before = TestEnv::ReadFile(s.Folder / "a.png");
  // Scene cels as a layout may hold them: named after the folder's picture,
  // after a file outside the folder, and after a path that climbs out.
  TestEnv::TempDir outside;
  const std::vector<std::string> names{s.Folder / "a.png", outside / "x.png", s.Folder / "../escaped.png"};
  for (const std::string& name : names) {
    auto* cel = s.C.Mat()->NewChild<TQldSondalVCel>("name(cel)");
    cel->SetSize(20, 10);
    cel->Cel()->SetPixelARGB(3, 4, 0xFF112233);
    cel->SetFileName(name);
    cel->SetOrgBoxXYWH(0, 0, 20, 10);
    cel->SetVisible(true);
  }
  painter.ConvertCelsToPictures();
  EXPECT_TRUE(s.Cels().empty());
  EXPECT_EQ(TestEnv::ReadFile(s.Folder / "a.png"), before);
  EXPECT_FALSE(std::filesystem::exists(outside / "x.png"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(s.Folder.Str()).parent_path() / "escaped.png"));
  for (const char* made : {"vcel00001.png", "vcel00002.png", "vcel00003.png"})
    EXPECT_TRUE(std::filesystem::exists(s.Folder / made)) << made;

  // A picture that cannot be written leaves its cel, with a warning.
  s.SetTool("nib", kBrush);
  s.Stroke({{10, 10}, {30, 20}, {50, 35}});
  {
    TFileSizeLimit limit(64);
    painter.ExecCommand("makelayer");
  }
  ASSERT_EQ(s.Cels().size(), 1u);
  EXPECT_EQ(s.Dialogs.Warnings.size(), 1u);
  EXPECT_GT(CountAlpha(*s.Cels()[0]->Cel()), 0) << "the drawing is kept";
  // Once the disk takes it, the next commit writes it.
  painter.ExecCommand("makelayer");
  EXPECT_TRUE(s.Cels().empty());
}

// A folder the painter cannot look into (here a link that loops back on
// itself) has no free name to give: committing the drawing, by "makelayer"
// or by "period", fails at once with a message, and the drawing stays on
// the face.
TEST(Sondal2LibPainter, ACommitIntoAFolderThatCannotBeLookedIntoFailsWithAMessage) {
  TPainterCanvas s;
  TQldRootPainter& painter = *s.Painter;
  TestEnv::TempDir dir;
  const std::string loop = dir / "loop";
  std::filesystem::create_symlink(loop, loop);
  s.SetTool("nib", kBrush);
  s.Stroke({{10, 10}, {30, 20}, {50, 35}});
  const int64_t painted = CountAlpha(*painter.PenFace()->Cel());
  ASSERT_GT(painted, 0);
  s.C.Mat()->SetFolder(loop);
  struct TCase {
    const char* Command;
    const char* Group;
  } cases[] = {{"makelayer", ""}, {"period", "stem0001"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    s.Dialogs.Warnings.clear();
    s.Dialogs.Answers = {true};
    painter.PendingGroup = c.Group;
    painter.ExecCommand(c.Command);
    EXPECT_EQ(s.Dialogs.Warnings.size(), 1u);
    EXPECT_TRUE(s.Cels().empty());
    EXPECT_EQ(CountAlpha(*painter.PenFace()->Cel()), painted) << "the drawing is kept";
  }
  EXPECT_NE(ReadLog().find("cannot be looked into"), std::string::npos);
}
