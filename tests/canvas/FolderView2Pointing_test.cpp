// How a press on the folder canvas becomes a command word (own and host
// status items, default words), which items take it, which operation the
// taking item gets (the command-word table, the interface key, faces, links
// and the floater lock), the "ZoomInQld" sequence and the palette hook, with
// a stand-in and with the board's own palette pad.

#include <gtest/gtest.h>

#include "board/SondalLib.h"
#include "tests/canvas/CanvasKit.h"

using namespace CanvasTest;

namespace {

// Drives the canvas view both by direct calls and by whole gestures. A press passes through three
// steps that the tests mostly take one at a time: ButtonDownCommand puts the command words into
// the message, PickFilter settles whether an item accepts it, and ChooseOperation hands the
// accepting item its operation. The direct tests build the message by hand and set the words or
// the key state that an earlier step would have left, while the later ones press through the
// canvas and look at the scene, the console messages or the palette. Item kinds are registered
// before a test and the registry is reset after it, so the last test can register a different set
// without affecting others.
class FolderView2Pointing : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

// A press message of the left or right button at the screen's origin.
TMouseMsg PressMsg(TFolderView2& View, bool Left) {
  TMouseMsg m;
  // The two flags are right button first, then left, so a left press passes false, true. Passing
  // false for both makes a message without a button, as the filter test does.
  m.SetPoint(0, 0, !Left, Left);
  m.Kind = Left ? 0 : 3;
  m.Screen = View.Screen.get();
  return m;
}

// The items of every kind the rules tell apart, on one canvas.
struct TKinds {
  // The folder must contain a.png and b.png. Other and Clickable show the same file, so what sets
  // Clickable apart for the filter is its OnClick attribute, not its picture.
  explicit TKinds(const TPictureFolder& Dir) : C(400, 300, &Menu) {
    TQuelda* mat = C.Mat();
    mat->SetFolder(Dir.Str());
    Picture = AddPicture(mat, Dir / "a.png", 0, 0);
    Other = AddPicture(mat, Dir / "b.png", 200, 0);
    Clickable = AddPicture(mat, Dir / "b.png", 300, 0);
    Clickable->Atrb.SetValue("OnClick", "open");
    View = mat->NewChild<TQldVView>("name(VView)");
    Control = mat->NewChild<TQldControl>("name(ctl)");
    Plain = mat->NewChild<TQldImg>("name(imgfile)");  // named like a picture, but no virtual image
    Link = C.View->CreateLink(Picture, Other);
    // Same sort of item as a link but under another name. The filter lets it take SlideQld where
    // it turns Link away, which shows that the name decides there and not the class.
    OddLink = mat->NewChild<TQldLink>("name(arrow)");
    PenFace = mat->NewChild<TPenFaceStandIn>("name(penface)");
    PolyFace = mat->NewChild<TPolyFaceStandIn>("name(polyface)");
    Icon = mat->NewChild<TUiIconStandIn>("name(icon)");
    Pad = mat->NewChild<TPadStandIn>("name(pad)");
    // The key item starts up and stays up. Tests that need the key held set GuiKeyDown on the view
    // directly, so the item itself can be tried as a press target independently of that state.
    GuiKey = AddStatus(mat, "guikey", false);
  }
  // Must stay declared before C: members are built in declaration order and destroyed in reverse,
  // so the menu exists when C receives its address and is still there while C goes.
  TItemMenu Menu{std::make_unique<TFakeMenu>()};
  TCanvas C;
  TQuelda *Picture, *Other, *Clickable, *View, *Control, *Plain, *Link, *OddLink, *PenFace, *PolyFace, *Icon, *Pad,
      *GuiKey;
};

} // namespace

// ---- The command word of a press ---------------------------------------------------------------------

TEST_F(FolderView2Pointing, APressTakesTheFirstDownStatusItemOfItsOwnViewThenOfTheHostThenTheDefault) {
  struct Case {
    const char* what;
    bool left;
    // An empty list means that view has no status item at all, which is a different case from an
    // item that is present but up.
    std::vector<std::pair<const char*, bool>> own, host;  // status items: group, down
    bool paired;
    const char* parser;  // expected words
    const char* command;
    const char* item;  // which status item, "" for none
  };
  // Status items say their group and view in their command ("own OwnLBtn").
  const std::vector<Case> cases = {
      {"own left down", true, {{"OwnLBtn", true}}, {{"LBtnStat", true}}, true, "FView2", "own OwnLBtn", "own"},
      {"no own left item: the host's", true, {}, {{"LBtnStat", true}}, true, "FView2", "host LBtnStat", "host"},
      {"own left item up: the host's", true, {{"OwnLBtn", false}}, {{"LBtnStat", true}}, true, "FView2",
       "host LBtnStat", "host"},
      {"host item up: the default", true, {}, {{"LBtnStat", false}}, true, "FView2", "SlideQld", ""},
      {"not paired: the default", true, {}, {{"LBtnStat", true}}, false, "FView2", "SlideQld", ""},
      {"right-button items do not govern the left", true, {{"OwnRBtn", true}}, {{"RBtnStat", true}}, true, "FView2",
       "SlideQld", ""},
      {"own right down", false, {{"OwnRBtn", true}}, {{"RBtnStat", true}}, true, "FView2", "own OwnRBtn", "own"},
      {"host right", false, {{"OwnLBtn", true}}, {{"RBtnStat", true}}, true, "FView2", "host RBtnStat", "host"},
      {"right default", false, {}, {}, true, "FView2", "ZoomFloatingQld", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // New canvases for each row, so no status item or host pairing carries over into the next one.
    TCanvas own, host;
    if (k.paired) own.View->SetHostView(host.View.get());
    // Both defaults are set in every row, so a press that fell back to the wrong button's default
    // would show up as the other word.
    own.View->DefaultLeftCommand = "SlideQld";
    own.View->DefaultRightCommand = "ZoomFloatingQld";
    std::map<std::string, TQuelda*> items;
    // The lists hold at most one item, so one map entry per view is enough to find it again. The
    // command is built from view and group, e.g. "own " and "OwnLBtn" give "own OwnLBtn", and it
    // must come back whole, space included.
    for (auto [g, d] : k.own) items["own"] = AddStatus(own.Mat(), g, d, "FView2", std::string("own ") + g);
    for (auto [g, d] : k.host) items["host"] = AddStatus(host.Mat(), g, d, "FView2", std::string("host ") + g);
    TMouseMsg m = PressMsg(*own.View, k.left);
    // Set to something non-null beforehand, so the check at the end of the loop proves that the
    // call clears it.
    own.View->Screen->ForcedTarget = own.Mat();
    own.View->ButtonDownCommand(own.View->Screen.get(), &m);
    EXPECT_EQ(m.ParserWord, k.parser);
    EXPECT_EQ(m.CommandWord, k.command);
    // The expected name is tested by its first character: "" stands for no status item, and then
    // the message must carry a null item.
    EXPECT_EQ(m.CommandItem.Get(), *k.item ? items[k.item] : nullptr);
    // The context text is checked only where a status item supplied the words; for default words
    // nothing is claimed about it.
    if (*k.item) {
      EXPECT_EQ(m.ContextText, "\r\nparser=FView2\r\ncommand=" + std::string(k.command) + "\r\n");
    }
    EXPECT_EQ(own.View->Screen->ForcedTarget, nullptr);
  }
}

// One message goes through all four calls, so what a call leaves in it is the starting point of
// the next. With nothing to supply words, "sondal2" and "nib" survive the first call; once a
// status item is found, its words replace them even when they are empty.
TEST_F(FolderView2Pointing, APressWithoutStatusItemOrDefaultKeepsTheWordsItHad) {
  TCanvas c;
  TMouseMsg m = PressMsg(*c.View, true);
  m.ParserWord = "sondal2";
  m.CommandWord = "nib";
  c.View->ButtonDownCommand(c.View->Screen.get(), &m);
  EXPECT_EQ(m.ParserWord, "sondal2");
  EXPECT_EQ(m.CommandWord, "nib");
  // A status item without a context section gives empty words.
  AddStatus(c.Mat(), "OwnLBtn", true);
  c.View->ButtonDownCommand(c.View->Screen.get(), &m);
  EXPECT_EQ(m.ParserWord, "");
  EXPECT_EQ(m.CommandWord, "");
  // The interface key's state is taken at every press.
  TQuelda* key = AddStatus(c.Mat(), "guikey", true);
  c.View->ButtonDownCommand(c.View->Screen.get(), &m);
  EXPECT_TRUE(c.View->GuiKeyDown);
  // GuiKeyDown is the view's own copy of the key's state, so releasing the key has to be followed
  // by another press before the copy is expected to change.
  key->SetDown(false);
  c.View->ButtonDownCommand(c.View->Screen.get(), &m);
  EXPECT_FALSE(c.View->GuiKeyDown);
}

// ---- Which items take a press ----------------------------------------------------------------------------

TEST_F(FolderView2Pointing, PickFilterRules) {
  TPictureFolder dir({"a.png", "b.png"});
  TKinds s(dir);
  struct Case {
    const char* what;
    TQuelda* item;
    const char* parser;
    const char* command;
    bool guiKey;
    // What the hit test said before the filter ran; the filter receives it by reference and may
    // overrule it either way.
    bool in;
    bool out;
    bool noButton = false;
  };
  // Read the two flags together: false then true means the filter accepts an item the hit test
  // refused, true then false means it refuses one that was hit, and equal values mean the answer
  // is passed on. The interface key item shows that order matters: refused by the hit test, it is
  // accepted under "nib" but not under SlideFloatingQld, so the floating rules have the last word.
  const std::vector<Case> cases = {
      {"no button: the hit test's answer", s.PenFace, "FView2", "SlideQld", false, true, true, true},
      {"no button, refused stays refused", s.Picture, "FView2", "SlideQld", false, false, false, true},
      {"the floating mat always", s.C.Mat(), "FView2", "SlideFloatingQld", false, false, true},
      {"the interface key always", s.GuiKey, "sondal2", "nib", false, false, true},
      {"the interface key, then the floating rules", s.GuiKey, "FView2", "SlideFloatingQld", false, false, false},
      {"interface objects under the key", s.Control, "sondal2", "nib", true, false, true},
      {"interface icons under the key", s.Icon, "FView2", "SlideQld", true, false, true},
      {"palette pads under the key", s.Pad, "", "", true, false, true},
      {"interface objects without the key", s.Control, "sondal2", "nib", false, false, false},
      {"pictures fall through to the mat when sliding it", s.Picture, "FView2", "SlideFloatingQld", false, true,
       false},
      {"...and when zooming it", s.Picture, "FView2", "ZoomFloatingQld", false, true, false},
      {"...and under both", s.Picture, "FView2", "SlideZoomFloatingQld", false, true, false},
      {"a picture with OnClick takes it", s.Clickable, "FView2", "SlideFloatingQld", false, true, true},
      {"OnClick does not make a refused item take it", s.Clickable, "FView2", "SlideFloatingQld", false, false,
       false},
      {"links take the link menu", s.Link, "FView2", "LinkMenu", false, true, true},
      {"links take ZoomInQld", s.Link, "FView2", "ZoomInQld", false, true, true},
      {"links take nothing else", s.Link, "FView2", "SlideQld", false, true, false},
      {"items named otherwise are no links here", s.OddLink, "FView2", "SlideQld", false, true, true},
      {"other items keep the answer", s.Picture, "FView2", "SlideQld", false, true, true},
      {"pen faces never under FView2", s.PenFace, "FView2", "SlideQld", false, true, false},
      {"polygon faces never under other parsers", s.PolyFace, "PainterCmd", "x", false, true, false},
      {"faces under sondal2 keep the answer", s.PenFace, "sondal2", "nib", false, true, true},
  };
  // The rows share one set of items, so whatever a row depends on is written again in each round,
  // including GuiKeyDown, which would otherwise stay on the view.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TMouseMsg m = PressMsg(*s.C.View, true);
    if (k.noButton) m.SetPoint(0, 0, false, false);
    m.ParserWord = k.parser;
    m.CommandWord = k.command;
    s.C.View->GuiKeyDown = k.guiKey;
    bool accept = k.in;
    s.C.View->PickFilter(k.item, TPointF{}, accept, &m);
    EXPECT_EQ(accept, k.out);
  }
}

// ---- The operation of the taking item ----------------------------------------------------------------------

TEST_F(FolderView2Pointing, ChooseOperationByCommandWord) {
  TPictureFolder dir({"a.png", "b.png"});
  TKinds s(dir);
  TFolderView2& v = *s.C.View;
  // Doubles as a marker for an untouched slot. A null result then means the operation was taken
  // away, whereas this value in the other button's slot means the call left that slot alone.
  TPointingOp* was = v.SelectOp.get();  // what items hold before the press
  struct Case {
    const char* what;
    TQuelda* item;
    const char* parser;
    const char* command;
    bool left;
    TPointingOp* expect;  // given for the pressed button
    TPointingOp* other;   // the other button's operation afterwards
    bool guiKey = false;
  };
  // Most rows change the pressed button's slot and leave the other. The mat is different: both its
  // slots are rewritten, and with no lock item on the canvas the button without a floating command
  // ends up empty. EditMode on a picture clears the pressed slot, while parser "sondal2" leaves
  // both as they were.
  const std::vector<Case> cases = {
      {"slide the mat", s.C.Mat(), "FView2", "SlideFloatingQld", true, v.SlideOp.get(), nullptr},
      {"zoom the mat", s.C.Mat(), "FView2", "ZoomFloatingQld", false, v.ZoomOp.get(), nullptr},
      {"pictures click while the mat slides", s.Picture, "FView2", "SlideFloatingQld", true, v.ClickOp.get(), was},
      {"a control does not", s.Control, "FView2", "ZoomFloatingQld", true, nullptr, was},
      {"ZoomSlideQld", s.Picture, "FView2", "ZoomSlideQld", true, v.SlideVImgOp.get(), was},
      {"SlideQld", s.Control, "FView2", "SlideQld", false, v.SlideVImgOp.get(), was},
      {"SlideQld on a view named VView", s.View, "FView2", "SlideQld", true, v.SlideVImgOp.get(), was},
      {"SlideQld on no picture", s.Plain, "FView2", "SlideQld", true, nullptr, was},
      {"ZoomQld", s.Picture, "FView2", "ZoomQld", true, v.ZoomVImgOp.get(), was},
      {"PopupMenu", s.Picture, "FView2", "PopupMenu", false, v.PictureMenuOp.get(), was},
      {"SelectQld", s.Picture, "FView2", "SelectQld", true, v.SelectOp.get(), was},
      {"PainterCmd as a word", s.Picture, "FView2", "PainterCmd", true, v.PainterCommandOp.get(), was},
      {"FolderViewCmd", s.Picture, "FView2", "FolderViewCmd", true, v.FvCommandOp.get(), was},
      {"SlideQldSentence", s.Picture, "FView2", "SlideQldSentence", true, v.SlideGroupOp.get(), was},
      {"ZoomQldSentence", s.Picture, "FView2", "ZoomQldSentence", true, v.ZoomGroupOp.get(), was},
      {"SelectQldSentence", s.Picture, "FView2", "SelectQldSentence", true, v.SelectGroupOp.get(), was},
      {"PopupMenuSentence", s.Picture, "FView2", "PopupMenuSentence", true, v.GroupMenuOp.get(), was},
      {"LinkQlds", s.Picture, "FView2", "LinkQlds", true, v.LinkOp.get(), was},
      {"the link menu on a picture", s.Picture, "FView2", "LinkMenu", false, v.AnchorMenuOp.get(), was},
      {"the link menu on a link", s.Link, "FView2", "LinkMenu", false, v.LinkMenuOp.get(), was},
      {"EditMode takes the operation away", s.Picture, "FView2", "EditMode", true, nullptr, was},
      {"ZoomInQld gives none", s.Picture, "FView2", "ZoomInQld", true, nullptr, was},
      {"any other word: a group command", s.Picture, "FView2", "ChangeToFloat", true, v.FvCommandOp.get(), was},
      {"...for pictures only", s.Plain, "FView2", "ChangeToFloat", true, nullptr, was},
      {"parser PainterCmd", s.Plain, "PainterCmd", "cutting", true, v.PainterCommandOp.get(), was},
      {"other parsers give nothing", s.Picture, "sondal2", "nib", true, was, was},
      {"the interface key item", s.GuiKey, "FView2", "EditMode", true, v.GuiOp.get(), v.SlideVImgOp.get()},
      {"interface objects under the key", s.Control, "FView2", "SlideQld", false, v.GuiOp.get(), v.GuiOp.get(),
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Items are reused from row to row, so both slots are put back to the marker before the call.
    k.item->SetOps(was, was);
    TMouseMsg m = PressMsg(v, k.left);
    m.ParserWord = k.parser;
    m.CommandWord = k.command;
    v.GuiKeyDown = k.guiKey;
    // Any non-zero start will do; it makes the check for 0 below show that the call restarts the
    // count, including in rows where no operation is given.
    v.TickCount = 77;
    v.ChooseOperation(v.Screen.get(), k.item, &m);
    // For interface items the two expected operations are listed as primary, then secondary,
    // whichever button is pressed. The last row presses the right button on the control, yet its
    // first expectation is read from the primary slot; elsewhere the first one belongs to the
    // pressed button.
    const bool left = k.left || k.item == s.GuiKey || (k.guiKey && k.item == s.Control);
    EXPECT_EQ((left ? k.item->PrimaryOp : k.item->SecondaryOp).Get(), k.expect);
    EXPECT_EQ((left ? k.item->SecondaryOp : k.item->PrimaryOp).Get(), k.other);
    EXPECT_EQ(v.TickCount, 0);
  }
}

TEST_F(FolderView2Pointing, AnEmbeddedViewTakesThePointerInOnlyUnderTheInterfaceKey) {
  TPictureFolder dir({"a.png", "b.png"});
  TKinds s(dir);
  // The cast holds because TKinds creates this item as a TQldVView and merely stores it under the
  // base type.
  auto* view = static_cast<TQldVView*>(s.View);
  // The same view goes through on, off and on again, so forwarding has to be switched back as well
  // as set.
  for (bool key : {true, false, true}) {
    TMouseMsg m = PressMsg(*s.C.View, true);
    m.ParserWord = "FView2";
    m.CommandWord = "SlideQld";
    s.C.View->GuiKeyDown = key;
    // Starts with empty slots: with the key down they must still be empty afterwards, with the key
    // up the primary one must have received the slide operation.
    view->SetOps(nullptr, nullptr);
    s.C.View->ChooseOperation(s.C.View->Screen.get(), view, &m);
    EXPECT_EQ(view->ForwardPointing, key);
    // Forwarding, the view keeps its operations as they were.
    EXPECT_EQ(view->PrimaryOp.Get(), key ? nullptr : s.C.View->SlideVImgOp.get());
  }
}

TEST_F(FolderView2Pointing, TheFloaterLockDecidesWhetherTheBackgroundSlidesAndZooms) {
  // The own lock item decides whenever it exists, up or down. The host's is consulted only when
  // there is no own item, and with neither the background stays locked.
  struct Case {
    const char* what;
    int own;   // "OwnFloaterUnlocked" of the own view: -1 none, 0 up, 1 down
    int host;  // "FloaterUnlocked" of the host view
    bool unlocked;
  };
  for (const Case& k : {Case{"no lock items", -1, -1, false}, Case{"own down", 1, -1, true},
                        Case{"own up", 0, -1, false}, Case{"own up locks even when the host's is down", 0, 1, false},
                        Case{"host down", -1, 1, true}, Case{"host up", -1, 0, false},
                        Case{"own down, host up", 1, 0, true}}) {
    SCOPED_TRACE(k.what);
    TCanvas own, host;
    own.View->SetHostView(host.View.get());
    if (k.own >= 0) AddStatus(own.Mat(), "OwnFloaterUnlocked", k.own == 1);
    if (k.host >= 0) AddStatus(host.Mat(), "FloaterUnlocked", k.host == 1);
    TFolderView2& v = *own.View;
    TMouseMsg m = PressMsg(v, true);
    m.ParserWord = "FView2";
    // EditMode brings no operation of its own, so whatever the mat holds afterwards comes from the
    // lock alone. Although the press is a left one, an unlocked mat must receive both slide and
    // zoom.
    m.CommandWord = "EditMode";
    v.ChooseOperation(v.Screen.get(), own.Mat(), &m);
    EXPECT_EQ(own.Mat()->PrimaryOp.Get(), k.unlocked ? v.SlideOp.get() : nullptr);
    EXPECT_EQ(own.Mat()->SecondaryOp.Get(), k.unlocked ? v.ZoomOp.get() : nullptr);
  }
}

// End to end through the paint box: with "SlideFloatingQld", a press on a
// picture without "OnClick" slides the background; one with it is clicked.
TEST_F(FolderView2Pointing, SlidingTheBackgroundPassesOverPicturesWithoutOnClick) {
  TPictureFolder dir({"a.png", "b.png"});
  TCanvas c;
  c.View->DefaultLeftCommand = "SlideFloatingQld";
  TQuelda* plain = AddPicture(c.Mat(), dir / "a.png", -150, -100);
  TQuelda* clickable = AddPicture(c.Mat(), dir / "b.png", 50, -100);
  clickable->Atrb.SetValue("OnClick", "open");
  // Taken before the gesture, since the result is checked as a shift from here: a drag of 30 and
  // 20 must move the mat by exactly that much.
  const TPointF matAt = c.Mat()->GetPosF();
  const TPoint p = c.ScreenPoint(plain, 40, 30);
  // The press lands on the plain picture, not beside it, so the mat can move only if the filter
  // lets the press through to it.
  c.Press(p);
  c.Box->MouseMove(PointerInput::ssLeft, p.X + 30, p.Y + 20);
  c.Release(TPoint{p.X + 30, p.Y + 20});
  EXPECT_EQ(c.Mat()->GetPosF(), (TPointF{matAt.X + 30, matAt.Y + 20}));
  EXPECT_TRUE(c.Clicked.empty());
  c.Click(clickable);
  // The drag left no entry, so the single one found here comes from the click on the picture with
  // OnClick.
  EXPECT_EQ(c.Clicked, (std::vector<std::string>{"imgfile"}));
}

// ---- "ZoomInQld" -----------------------------------------------------------------------------------------------

TEST_F(FolderView2Pointing, ZoomInPressesTakeTurnsOnTheSameTarget) {
  TPictureFolder dir({"a.png", "b.png"});
  TCanvas c;
  c.View->DefaultLeftCommand = "ZoomInQld";
  c.View->FolderTitle = "title";
  std::vector<std::string> console;
  // Joins the three parts with "|", so an empty caption leaves two bars together, as in
  // "cls||title".
  c.View->OnMessage = [&console](const std::string& Cmd, const std::string& Caption, const std::string& Value) {
    console.push_back(Cmd + "|" + Caption + "|" + Value);
  };
  TQuelda* a = AddPicture(c.Mat(), dir / "a.png", -180, -100);
  TQuelda* b = AddPicture(c.Mat(), dir / "b.png", 100, -100);
  TQuelda* link = c.View->CreateLink(a, b);
  // Neither picture, link nor mat: a target for which a ZoomInQld press must change nothing.
  TQuelda* other = c.Mat()->NewChild<TQldPanel>("name(panel)");
  other->SetPosF(-100, 60);
  other->SetSize(20, 20);
  other->SetVisible(true);
  const TPoint empty = c.ScreenPoint(nullptr, 0, 120);
  const TPoint onLink = c.ScreenPoint(nullptr, 10, -70);  // on the link, between the pictures
  struct Step {
    const char* what;
    TQuelda* item;  // nil: the mat
    TPoint at;
    TQuelda* last;
    double ease;
    // A running total, not a count per step: the panel's 6 after the picture's 6 means that the
    // press on the panel sent nothing.
    size_t messages;
  };
  TQuelda* mat = c.Mat();
  // The steps depend on their order, because the view remembers the last target. Pressing the
  // picture sets it, pressing again clears it, so the third press acts like the first. The mat
  // stays remembered on its second press, where the ease goes from 0.1 to 0.2 and one message is
  // sent instead of two.
  const std::vector<Step> steps = {
      // A picture's information: the folder title, then "nodata" (no keys).
      {"a picture: its neighbourhood", a, c.ScreenPoint(a, 40, 40), a, 0.2, 2},
      {"again: the picture alone", a, c.ScreenPoint(a, 40, 40), nullptr, 0.2, 4},
      {"a third time: the neighbourhood again", a, c.ScreenPoint(a, 40, 40), a, 0.2, 6},
      {"another item: nothing", other, c.ScreenPoint(other, 10, 10), a, 0.2, 6},
      // The press clears the console, and so does the halfway move.
      {"the mat: halfway", mat, empty, mat, 0.1, 8},
      {"the mat again: all", mat, empty, mat, 0.2, 9},
      {"a link", link, onLink, link, 0.3, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    c.Press(s.at);
    c.Release(s.at);
    EXPECT_EQ(c.View->LastZoomTarget.Get(), s.last);
    EXPECT_EQ(c.View->Ease, s.ease);
    EXPECT_EQ(console.size(), s.messages);
    EXPECT_EQ(c.View->CameraMoving, s.item != other);
    // Cleared by hand after every step; otherwise the flag raised by an earlier step would still
    // be set when the panel is pressed, where it must be false.
    c.View->CameraMoving = false;
  }
  EXPECT_EQ(console.front(), "cls||title");
  EXPECT_EQ(console[1], "nodata||");
  // The last target goes with its scene.
  c.View->Reset();
  EXPECT_EQ(c.View->LastZoomTarget.Get(), nullptr);
}

TEST_F(FolderView2Pointing, AZoomInPressWhoseConsoleMessageReplacesTheSceneStopsThere) {
  // The console's handler belongs to the owner, which may open another
  // folder on any message: the press must not touch the old scene after it.
  TPictureFolder dir({"a.png", "b.png"});
  struct Case {
    const char* what;
    int target;  // 0: a picture, 1: the mat, 2: a link
    int resetOnMessage;  // the message (counted from 1) on which the scene goes
    int messages;        // the messages sent in all
  };
  // In each row the total equals the number of the message that replaced the scene: nothing more
  // may be sent once the handler has run. The mat has two rows because its first press clears the
  // console twice, and the scene may go at either point.
  const Case cases[] = {
      {"a picture, on the console's clearing", 0, 1, 1},
      {"a picture, on its first key line", 0, 2, 2},
      {"the mat, on the press's clearing", 1, 1, 1},
      {"the mat, on the halfway move's clearing", 1, 2, 2},
      {"a link, on the press's clearing", 2, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TCanvas c;
    c.View->DefaultLeftCommand = "ZoomInQld";
    int messages = 0;
    TFolderView2* view = c.View.get();
    // Two keys, so a picture press has key lines to send after the clearing. When the scene goes
    // on message 2, the line for the second key must not follow.
    c.View->KeyTable = {{"FileName", "ファイル"}, {"FileNameExt", "名前"}};
    c.View->OnMessage = [&messages, &k, view](const std::string&, const std::string&, const std::string&) {
      if (++messages != k.resetOnMessage) return;
      // Another folder: a new scene and a new key table.
      view->Reset();
      // The temporary takes over the old entries and destroys them at the end of this statement,
      // so code still walking the old table would be reading entries that no longer exist.
      TLeafTemplate().swap(view->KeyTable);
    };
    TQuelda* a = AddPicture(c.Mat(), dir / "a.png", -180, -100);
    TQuelda* b = AddPicture(c.Mat(), dir / "b.png", 100, -100);
    c.View->CreateLink(a, b);
    // Worked out before the press, because a and b are gone once the handler has reset the scene
    // and must not be used after it.
    const TPoint at = k.target == 0   ? c.ScreenPoint(a, 40, 40)
                      : k.target == 1 ? c.ScreenPoint(nullptr, 0, 120)
                                      : c.ScreenPoint(nullptr, 10, -70);
    c.Press(at);
    // The release already meets the new scene, so it too must cope with the pressed item being
    // gone.
    c.Release(at);
    EXPECT_EQ(messages, k.messages);
    EXPECT_EQ(c.View->LastZoomTarget.Get(), nullptr);
    // An assertion that stops the test, since the next line dereferences the mat.
    ASSERT_NE(c.Mat(), nullptr);
    EXPECT_EQ(c.Mat()->FirstChild(), nullptr);  // the new scene is empty and stays so
  }
}

// ---- The palette pad ----------------------------------------------------------------------------------------------

TEST_F(FolderView2Pointing, ThePalettePadColoursTheLeftButtonsStatusItem) {
  TCanvas c;
  auto* pad = c.Mat()->NewChild<TPadStandIn>("name(pad)");
  TQuelda* status = AddStatus(c.Mat(), "LBtnStat", true);
  EXPECT_EQ(c.View->PalettePad.Get(), nullptr);
  c.Press(c.ScreenPoint(nullptr, 0, 0));  // the first press hooks the pad
  EXPECT_EQ(c.View->PalettePad.Get(), pad);
  pad->Pick(0x123456, 0.25f);
  EXPECT_EQ(status->Color, 0x123456u);
  EXPECT_FLOAT_EQ(status->GetInkDensity(), 0.25f);
  // Up, the status item takes no colour.
  status->SetDown(false);
  // The pad is still hooked here; what holds the colour back is the item being up, so the earlier
  // 0x123456 must remain.
  pad->Pick(0x654321, 0.5f);
  EXPECT_EQ(status->Color, 0x123456u);

  // A new scene: the pad went, and the next press hooks the new one.
  c.View->Reset();
  EXPECT_EQ(c.View->PalettePad.Get(), nullptr);
  // The first pad and status item went with the reset, so their pointers are dead from here on and
  // new items take their place.
  auto* second = c.Mat()->NewChild<TPadStandIn>("name(pad)");
  TQuelda* again = AddStatus(c.Mat(), "LBtnStat", true);
  c.Press(c.ScreenPoint(nullptr, 0, 0));
  EXPECT_EQ(c.View->PalettePad.Get(), second);
  second->Pick(0x00FF00, 1.0f);
  EXPECT_EQ(again->Color, 0x00FF00u);

  // A pad that outlives its canvas reports to nobody.
  second->Unlink();
  TQueldaPtr kept(second);
  c.View.reset();
  // There is no value left to check: the test passes if this call returns without reaching into
  // the destroyed view, so the hook must not outlive the view.
  static_cast<TPadStandIn*>(kept.get())->Pick(0xFF0000, 1.0f);
}

TEST_F(FolderView2Pointing, TheBoardsPalettePadColoursTheStatusItemFromItsChips) {
  // The kinds of the program, the board's palette among them.
  RegisterKinds(false);
  SondalLib::RegisterClasses();
  TCanvas c;
  auto* pad = c.Mat()->NewChild<TQldPalPad>("name(palette);size(200,200)");
  TQuelda* status = AddStatus(c.Mat(), "LBtnStat", true);
  c.Press(c.ScreenPoint(nullptr, 0, 0));
  EXPECT_EQ(c.View->PalettePad.Get(), pad);
  // A press on the pad's white chip (the grey row's last), then on its
  // density button "5", in the pad's own scene.
  auto click = [&](double X, double Y) {
    pad->OffScreen->InjectPointing(TPointF{X, Y}, 0, false, true, 0, -1, true);
    pad->OffScreen->InjectPointing(TPointF{X, Y}, 2, false, false, 0, -1, false);
  };
  // The chips are 23 apart after a margin of 4, and the last 4 moves inside the chip: 4 + 184 + 4
  // = 192 hits the ninth one.
  click(4 + 8 * 23 + 4, 54);
  EXPECT_EQ(status->Color, 0xFFFFFFu);
  // x is 24 + 60 + 7 = 91, inside the fifth button of a row spaced by 15. The density changes and
  // the white picked before must stay.
  click(24 + 15 * 4 + 7, 183);
  EXPECT_EQ(status->Color, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(status->GetInkDensity(), 0.5f);
  // x = 8 is in the first chip of the same row. Colour 0 is a real change here, because the item
  // was white until this click.
  click(4 + 4, 54);
  EXPECT_EQ(status->Color, 0u);
}
