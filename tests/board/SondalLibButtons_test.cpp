// Caption buttons of the pads: push, toggle and radio buttons as tables of
// presses and releases, chains of buttons inside buttons, disabled buttons,
// clicks that free their button, hover, captions on one and two lines, the
// button script, presses that come through a real screen, and the routines
// that add resource pictures and look buttons up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/SondalLibButtons.h"
#include "foundation/Color.h"
#include "foundation/QldIoPictures.h"
#include "items/SimpleQueldeOffScreen.h"
#include "platform/Resources.h"
#include "tests/board/BoardKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace {

class SondalButtons : public ::testing::Test {
protected:
  void SetUp() override { BoardTest::RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // A 40 x 20 button named Name under Parent (the root when nil) that logs
  // its clicks by name.
  TQldBtn* Button(const std::string& Name, int32_t Toggle, TQuelda* Parent = nullptr) {
    TQuelda* p = Parent ? Parent : Root.get();
    auto* b = p->NewChild<TQldBtn>("name(" + Name + ");size(40,20);toggle(" + std::to_string(Toggle) + ")");
    b->SetOnClick([this](TQldBtn* Sender, void* Tag) {
      Clicks.push_back(Sender->Name + (Tag ? "+tag" : ""));
    });
    return b;
  }
  static std::string States(const std::vector<TQldBtn*>& Buttons) {
    std::string s;
    for (const TQldBtn* b : Buttons) s += b->Down ? 'D' : 'u';
    return s;
  }

  TQueldaPtr Root = TQuelda::New();
  std::vector<std::string> Clicks;
};

TEST_F(SondalButtons, PushToggleAndRadioButtonsAsTables) {
  // Steps: "p<i>" presses button i, "r<i>" releases it; after each step the
  // states of all buttons (D down, u up).
  struct TStep {
    const char* Act;
    const char* Want;
  };
  struct TCase {
    const char* What;
    std::vector<std::pair<const char*, int32_t>> Buttons;  // name, toggle
    std::vector<TStep> Steps;
  };
  const TCase cases[] = {
      {"push", {{"a", 0}}, {{"p0", "D"}, {"r0", "u"}, {"p0", "D"}, {"r0", "u"}}},
      {"toggle", {{"a", 1}}, {{"p0", "D"}, {"r0", "D"}, {"p0", "D"}, {"r0", "u"}, {"p0", "D"}, {"r0", "D"}}},
      {"radio group by name",
       {{"synth", 2}, {"synth", 2}, {"synth", 2}, {"other", 2}},
       {{"p3", "uuuD"}, {"r3", "uuuD"}, {"p0", "DuuD"}, {"r0", "DuuD"}, {"p1", "uDuD"}, {"r1", "uDuD"},
        {"p2", "uuDD"}, {"r2", "uuDD"}}},
      {"a push button among radio buttons of its name",
       {{"synth", 2}, {"synth", 0}},
       {{"p0", "Du"}, {"r0", "Du"}, {"p1", "DD"}, {"r1", "Du"}}},
  };
  for (const TCase& c : cases) {
    Root->DeleteChildren();
    std::vector<TQldBtn*> buttons;
    for (const auto& [name, toggle] : c.Buttons) buttons.push_back(Button(name, toggle));
    for (const TStep& s : c.Steps) {
      TQldBtn* b = buttons[static_cast<size_t>(s.Act[1] - '0')];
      s.Act[0] == 'p' ? b->Press() : b->Release();
      EXPECT_EQ(States(buttons), s.Want) << c.What << " after " << s.Act;
    }
  }
}

TEST_F(SondalButtons, AChainOfButtonsPressesAndReleasesTogetherInnermostFirst) {
  TQldBtn* outer = Button("outer", 0);
  TQldBtn* middle = Button("middle", 1, outer);
  TQldBtn* inner = Button("inner", 0, middle);
  inner->SetTag(this);
  inner->Press();
  EXPECT_EQ(States({outer, middle, inner}), "DDD");
  inner->Release();
  // The toggle in the middle keeps its latch.
  EXPECT_EQ(States({outer, middle, inner}), "uDu");
  EXPECT_EQ(Clicks, (std::vector<std::string>{"inner+tag", "middle", "outer"}));

  // A button under an item that is no button presses only itself.
  Clicks.clear();
  auto* plain = Root->NewChild<TQuelda>("");
  TQldBtn* lone = Button("lone", 0, plain);
  lone->Press();
  lone->Release();
  EXPECT_EQ(Clicks, (std::vector<std::string>{"lone"}));
}

TEST_F(SondalButtons, ADisabledButtonIgnoresEverythingAndStopsItsChain) {
  TQldBtn* outer = Button("outer", 0);
  TQldBtn* inner = Button("inner", 0, outer);
  inner->SetEnabled(false);
  inner->Press();
  EXPECT_EQ(States({outer, inner}), "uu");
  inner->SetDown(true);
  inner->Release();
  EXPECT_EQ(States({outer, inner}), "uD");
  EXPECT_TRUE(Clicks.empty());

  // A disabled parent: the child works, the chain stops there.
  inner->SetEnabled(true);
  inner->SetDown(false);
  outer->SetEnabled(false);
  inner->Press();
  inner->Release();
  EXPECT_EQ(States({outer, inner}), "uu");
  EXPECT_EQ(Clicks, (std::vector<std::string>{"inner"}));

  // Hover leaves a disabled button as it looks.
  const float opacity = outer->GetOpacity();
  outer->MouseEnter();
  EXPECT_FALSE(outer->Hot);
  EXPECT_EQ(outer->GetOpacity(), opacity);
  inner->MouseEnter();
  EXPECT_TRUE(inner->Hot);
  EXPECT_FLOAT_EQ(inner->GetOpacity(), 0.9f);
  inner->MouseLeave();
  EXPECT_FALSE(inner->Hot);
  EXPECT_FLOAT_EQ(inner->GetOpacity(), 0.7f);
}

TEST_F(SondalButtons, AClickThatFreesItsButtonEndsTheRelease) {
  TQldBtn* outer = Button("outer", 0);
  TQldBtn* inner = Button("inner", 0, outer);
  inner->SetOnClick([this](TQldBtn* Sender, void*) {
    Clicks.push_back("freed");
    TQuelda::DeleteItem(Sender);
  });
  inner->Press();
  inner->Release();
  EXPECT_EQ(Clicks, (std::vector<std::string>{"freed"}));
  EXPECT_EQ(outer->FirstChild(), nullptr);
  // The parent was not released for a button that is gone.
  EXPECT_TRUE(outer->Down);

  // A click that frees the whole chain.
  TQldBtn* inner2 = Button("inner2", 0, outer);
  inner2->SetOnClick([this, outer](TQldBtn*, void*) {
    Clicks.push_back("all");
    TQuelda::DeleteItem(outer);
  });
  inner2->Press();
  inner2->Release();
  EXPECT_EQ(Clicks.back(), "all");
  EXPECT_EQ(Root->FirstChild(), nullptr);
}

// The pixels of CaptionCol in a button's map, as a text picture.
std::vector<std::string> Ink(const TQldBtn& B) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < B.Map->Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < B.Map->Width(); ++x) row += B.Map->GetPixelRGB(x, y) == B.CaptionCol ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Text drawn by the glyph font alone into a picture of the same size.
std::vector<std::string> FontInk(int32_t W, int32_t H, const std::vector<std::pair<std::string, TPoint>>& Lines) {
  std::vector<std::string> rows(static_cast<size_t>(H), std::string(static_cast<size_t>(W), '.'));
  TAnk88 font;
  font.OnPixel = [&](int32_t X, int32_t Y) {
    if (X >= 0 && Y >= 0 && X < W && Y < H) rows[static_cast<size_t>(Y)][static_cast<size_t>(X)] = '#';
  };
  for (const auto& [text, at] : Lines) font.TextOut(text, at.X, at.Y);
  return rows;
}

TEST_F(SondalButtons, CaptionsOnOneAndTwoLines) {
  struct TCase {
    std::string Caption;
    std::vector<std::pair<std::string, TPoint>> Lines;
  } cases[] = {
      {"EDIT", {{"EDIT", {2, 2}}}},
      {"EDIT\\MESH", {{"EDIT", {2, 2}}, {"MESH", {2, 12}}}},
      {"A\\B\\C", {{"A", {2, 2}}, {"B\\C", {2, 12}}}},
      {"END\\", {{"END", {2, 2}}}},
  };
  for (const TCase& c : cases) {
    TQldBtn* b = Button("b", 0);
    b->SetSize(60, 24);
    b->SetCaption(c.Caption);
    EXPECT_EQ(Ink(*b), FontInk(60, 24, c.Lines)) << c.Caption;
    // The face: grey while up, teal while down; the caption stays.
    EXPECT_EQ(b->Map->GetPixelRGB(59, 23), Color::RGB(80, 80, 80));
    b->SetDown(true);
    EXPECT_EQ(b->Map->GetPixelRGB(59, 23), Color::RGB(80, 180, 170));
    EXPECT_EQ(Ink(*b), FontInk(60, 24, c.Lines)) << c.Caption;
  }
  // Moved and coloured by the script.
  TQldBtn* b = Button("b", 0);
  b->SetScript("size(40,20);CaptionPos(5,3);CaptionCol(255,0,0);caption(\"OK\")");
  EXPECT_EQ(b->CaptionCol, Color::RGB(255, 0, 0));
  EXPECT_EQ(Ink(*b), FontInk(40, 20, {{"OK", {5, 3}}}));
}

TEST_F(SondalButtons, TheScriptReadsBackAndBadNumbersFallBack) {
  TQldBtn* a = Button("a", 1);
  a->SetScript("size(40,20);CaptionPos(4,6);CaptionCol(10,20,30);Caption(\"ON AIR\");down(1)");
  const std::string script = a->GetScript();
  EXPECT_NE(script.find("wipe;CaptionPos(4,6);CaptionCol(10,20,30);toggle(1);down(1);caption(\"ON AIR\");"),
            std::string::npos)
      << script;
  TQldBtn* b = Button("b", 0);
  b->SetScript(script);
  EXPECT_EQ(b->GetScript(), script);
  EXPECT_TRUE(b->Down);
  EXPECT_EQ(b->Toggle, TQldBtn::ToggleButton);
  EXPECT_EQ(Ink(*b), Ink(*a));

  struct TCase {
    const char* Script;
    int32_t PosX, PosY;
    TColor Col;
    int32_t Toggle;
    bool Down;
  } cases[] = {
      {"CaptionPos(x,7);CaptionCol(1,y,300);toggle(z);down(2)", 0, 7, Color::RGB(1, 255, 255), 0, false},
      {"captionpos(3,3);captioncol(-5,0,0);TOGGLE(2);DOWN(1)", 3, 3, Color::RGB(0, 0, 0), 2, true},
      {"down(1);down(0)", 2, 2, 0xFFFFFF, 0, false},
  };
  for (const TCase& c : cases) {
    TQldBtn* d = Button("d", 0);
    d->SetScript(c.Script);
    EXPECT_EQ(d->CaptionPosX, c.PosX) << c.Script;
    EXPECT_EQ(d->CaptionPosY, c.PosY) << c.Script;
    EXPECT_EQ(d->CaptionCol, c.Col) << c.Script;
    EXPECT_EQ(d->Toggle, c.Toggle) << c.Script;
    EXPECT_EQ(d->Down, c.Down) << c.Script;
  }
}

TEST_F(SondalButtons, PressesThroughAScreenReachTheButtonAndItsCapture) {
  TFakeCursors cursors;
  TOffScreen screen;
  screen.FitMode = 0;
  Root->SetScript("size(200,100)");
  screen.SetRoot(Root.get());
  screen.SetSize(200, 100);
  TQldBtn* b = Button("b", 0);
  b->SetPosF(20, 10);
  int clicks = 0;
  b->SetOnClick([&](TQldBtn*, void*) { ++clicks; });
  // Press on the button, release far from it: the capture brings the
  // release back.
  screen.InjectPointing(TPointF{30, 15}, 0, false, true, 8, -1, true);
  EXPECT_TRUE(b->Down);
  EXPECT_TRUE(b->Hot);
  screen.InjectPointing(TPointF{150, 80}, 2, false, false, 0, -1, false);
  EXPECT_FALSE(b->Down);
  EXPECT_EQ(clicks, 1);
  // A secondary press does nothing.
  screen.InjectPointing(TPointF{30, 15}, 3, true, false, 16, -1, true);
  EXPECT_FALSE(b->Down);
  screen.InjectPointing(TPointF{30, 15}, 4, false, false, 0, -1, false);
  EXPECT_EQ(clicks, 1);
  screen.SetRoot(nullptr);
}

TEST_F(SondalButtons, ButtonsAreFoundByNameAndCaptionOrTheCheckIsNamed) {
  auto* pad = Root->NewChild<TQuelda>("name(pad)");
  TQldBtn* a = Button("nib", 2, pad);
  TQldBtn* b = Button("nib", 2, pad);
  TQldBtn* c = Button("nib", 0, Root->NewChild<TQuelda>(""));
  a->SetCaption("PEN");
  b->SetCaption("BRUSH");
  c->SetCaption("PEN");
  a->Press();
  // From any item of the tree, the last one in pre-order wins.
  EXPECT_EQ(SondalLib::FindDownButton(c, "nib"), a);
  c->SetDown(true);
  EXPECT_EQ(SondalLib::FindDownButton(a, "nib"), c);
  EXPECT_EQ(SondalLib::FindButton(pad, "nib", "PEN"), c);
  EXPECT_EQ(SondalLib::FindButton(pad, "nib", "BRUSH"), b);

  struct TMiss {
    std::function<void()> Find;
    const char* Check;
  } misses[] = {
      {[&] { SondalLib::FindDownButton(a, "Nib"); }, "FindDownButton"},
      {[&] { SondalLib::FindDownButton(a, "pad"); }, "FindDownButton"},
      {[&] { SondalLib::FindButton(a, "nib", "pen"); }, "FindButton"},
  };
  for (const TMiss& m : misses) {
    try {
      m.Find();
      ADD_FAILURE() << m.Check << " found something";
    } catch (const EAssertionFailed& e) {
      EXPECT_NE(std::string(e.what()).find(m.Check), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("SondalLib"), std::string::npos) << e.what();
    }
  }
}

TEST_F(SondalButtons, ResourcePicturesBecomePicturesAndKeyedCels) {
  TestEnv::TempDir dir;
  // A 6 x 4 picture: a magenta ground (the top-left colour) with a blue
  // block of 2 x 2 at (3, 1).
  TPixelMapRGB m;
  m.SetSize(6, 4);
  m.SetColor(Color::RGB(255, 0, 255));
  m.Clear();
  m.SetColor(Color::RGB(0, 0, 255));
  m.FillRect(3, 1, 2, 2);
  ASSERT_TRUE(QldIo::SavePixelMap(m, dir / "icon.png"));
  Resources::Add("TestPadIcon", TestEnv::ReadFile(dir / "icon.png"));

  TQldImg* img = SondalLib::AddResourceImage(Root.get(), "TestPadIcon", 7, 9);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Name, "img");
  EXPECT_EQ(img->Parent(), Root.get());
  EXPECT_EQ(img->GetPosF(), (TPointF{7, 9}));
  EXPECT_EQ(img->GetWidth(), 6);
  EXPECT_EQ(img->GetHeight(), 4);
  EXPECT_EQ(img->GetOpacity(), 1.0f);
  EXPECT_EQ(img->Map->GetPixelRGB(0, 0), Color::RGB(255, 0, 255));
  EXPECT_EQ(img->Map->GetPixelRGB(4, 2), Color::RGB(0, 0, 255));

  TQldCel* cel = SondalLib::AddResourceCel(Root.get(), "TestPadIcon", 1, 2);
  ASSERT_NE(cel, nullptr);
  EXPECT_EQ(cel->Name, "btncel");
  EXPECT_EQ(cel->GetPosF(), (TPointF{1, 2}));
  const TPixelMapARGB* map = cel->GetPixelMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetPixelAlpha(0, 0), 0);
  EXPECT_EQ(map->GetPixelAlpha(5, 3), 0);
  EXPECT_EQ(map->GetPixelARGB(3, 1), Color::ARGB(255, 0, 0, 255));

  // A resource replaced at run time is shown as it is now, not as it was
  // first decoded; bytes that are no picture give nothing.
  m.SetColor(Color::RGB(0, 200, 0));
  m.FillRect(3, 1, 2, 2);
  ASSERT_TRUE(QldIo::SavePixelMap(m, dir / "icon2.png"));
  Resources::Add("TestPadIcon", TestEnv::ReadFile(dir / "icon2.png"));
  EXPECT_EQ(SondalLib::AddResourceImage(Root.get(), "TestPadIcon", 0, 0)->Map->GetPixelRGB(4, 2),
            Color::RGB(0, 200, 0));
  EXPECT_EQ(SondalLib::AddResourceCel(Root.get(), "TestPadIcon", 0, 0)->GetPixelMap()->GetPixelARGB(3, 1),
            Color::ARGB(255, 0, 200, 0));
  Resources::Add("TestPadIcon", "not a picture");

  const int32_t children = Root->DescendantCount();
  EXPECT_EQ(SondalLib::AddResourceImage(Root.get(), "TestPadIcon", 0, 0), nullptr);
  EXPECT_EQ(SondalLib::AddResourceCel(Root.get(), "TestPadIcon", 0, 0), nullptr);
  EXPECT_EQ(SondalLib::AddResourceImage(Root.get(), "NoSuchPadIcon", 0, 0), nullptr);
  EXPECT_EQ(SondalLib::AddResourceCel(Root.get(), "NoSuchPadIcon", 0, 0), nullptr);
  EXPECT_EQ(Root->DescendantCount(), children);
}

} // namespace
