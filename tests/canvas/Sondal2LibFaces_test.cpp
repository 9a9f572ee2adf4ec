// The faces driven by pointer messages on an off-screen scene whose presses
// carry a status item's "context" section: pen strokes (mouse and fake
// tablet pressures) with their smoothing and undo, hostile contexts and
// nib words, the polygon face's four mask tools, the commit into a scene
// cel (numbers whose files exist are passed over), scene cel scripts and
// their stroke files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibFaces.h"
#include "foundation/Low.h"
#include "items/WinTablet.h"
#include "tests/canvas/SondalKit.h"
#include "tests/items/FakeHost.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnv.h"

using namespace SondalTest;

namespace {

// A kind that counts how often it is made.
class TCountingKind : public TQuelda {
public:
  using TQuelda::TQuelda;
  // The hostile context test spells this word in a nib= line, so the two must change together;
  // otherwise that case would only try a word nobody registered.
  static constexpr std::string_view StaticKind() { return "TestCountingKind"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override {
    TQuelda::Create();
    // Counting in Create rather than at registration means that looking the kind up by name leaves
    // the count alone.
    ++Made;
  }
  // Shared by the whole process, so a test has to set it to zero before it counts.
  static inline int Made = 0;
};

// Drops the pressures, so that a stroke can be compared with a plain list of positions.
std::vector<TPointF> Points(const SondalLib::TStroke& S) {
  std::vector<TPointF> p;
  for (const SondalLib::TStrokePoint& q : S) p.push_back(TPointF{q.X, q.Y});
  return p;
}

// The stack object is the head of its own chain and holds no step, so the walk starts at Next().
// Undone steps still count until a new push removes them.
int32_t ChainLength(TQldCelPainter& P) {
  int32_t n = 0;
  for (TStack* s = P.UndoStack().Next(); s; s = s->Next()) ++n;
  return n;
}

// The nib line alone is enough to make a nib, as the smoothing cases show; pensize=3 replaces the
// default of 1.
const std::string kBrush = "parser=sondal2\r\ncommand=nib\r\nnib=QldVNibBrush1\r\npensize=3\r\n";

} // namespace

// Drives one whole stroke through press, moves and release, then checks what must be over by the
// release (nib, forced target, current stroke) and what must remain (the stored stroke, the paint,
// one undo step).
TEST(Sondal2LibFaces, APenStrokeByPointerPaintsUnderThePointerAsOneUndoStep) {
  TFaceScene scene;  // two cel pixels per scene unit
  scene.SetContext(kBrush);
  scene.Stroke({{50, 50}, {100, 60}, {150, 80}, {200, 90}});
  TQldVPenFace& pen = *scene.Pen;
  // Exactly two entries: the painter is switched off and on again once per stroke. A press that
  // makes no nib must leave this list empty, which a later test checks.
  EXPECT_EQ(scene.Painter->Animating, (std::vector<bool>{false, true}));
  EXPECT_EQ(pen.Nib(), nullptr) << "the nib lives for one stroke";
  EXPECT_EQ(scene.Screen.ForcedTarget, nullptr);
  EXPECT_EQ(pen.LineColor, 0x3050D0u);
  EXPECT_FLOAT_EQ(pen.GetLineOpacity(), 0.8f);
  ASSERT_EQ(pen.FaceStrokes.size(), 1u);
  EXPECT_TRUE(pen.CurrentStroke.empty());
  const SondalLib::TStroke& s = pen.FaceStrokes[0];
  ASSERT_EQ(s.size(), 4u);  // the brush takes raw points
  // Stored points are in cel pixels, not scene units: the press at (50, 50) becomes (100, 100),
  // and the release at (200, 90) becomes (400, 180).
  EXPECT_EQ(Points(s).front(), (TPointF{100, 100}));
  EXPECT_EQ(Points(s).back(), (TPointF{400, 180}));
  for (const auto& p : s) EXPECT_EQ(p.P, 1.0f) << "a mouse presses at 1";
  // Paint lies under the pointer, in cel pixels.
  const TPixelMapARGB& cel = *pen.Cel();
  // The pointer position (100, 60) doubled; the next line doubles (150, 80) in the same way.
  EXPECT_GT(cel.GetPixelAlpha(200, 120), 0);
  EXPECT_GT(cel.GetPixelAlpha(300, 160), 0);
  EXPECT_EQ(cel.GetPixelAlpha(700, 500), 0);
  // An empty image of the same size stands for the face before the stroke. The dirty rectangle
  // must cover every changed pixel, because an undo step stores only that block and paint outside
  // it would survive an undo.
  TPixelMapARGB blank;
  blank.SetSize(cel.Width(), cel.Height());
  EXPECT_TRUE(Covers(pen.DirtyRect(), ChangedRect(cel, blank)));
  EXPECT_EQ(ChainLength(pen), 1);
  pen.Undo();
  EXPECT_EQ(CountAlpha(cel), 0);
  pen.Redo();
  EXPECT_GT(cel.GetPixelAlpha(200, 120), 0);

  // A second stroke is a second step; lock alpha keeps the face's
  // transparency, so a stroke over bare face leaves nothing.
  pen.LockAlpha = true;
  // The second stroke runs along cel rows 500 to 520, well below the first at rows 100 to 180, so
  // it meets only transparent pixels. An equal alpha sum shows that none of them gained any paint.
  const int64_t alpha = AlphaSum(cel);
  scene.Stroke({{50, 250}, {300, 260}});
  EXPECT_EQ(AlphaSum(cel), alpha);
  EXPECT_EQ(pen.FaceStrokes.size(), 2u);
  // A stroke that leaves no visible paint is still stored and still takes its own undo step.
  EXPECT_EQ(ChainLength(pen), 2);
}

// The stored numbers fit one rule: a smoothed point is the mean of the pointer position and the
// straight continuation of the two stored points before it. In "a turn", (10, 10) and (20, 10)
// continue to (30, 10); the mean with the pointer at (20, 20) is (25, 15). In "smoothed", the
// continuation (40, 10) and the pointer (40, 12) give (40, 11). The release is stored as it came,
// so the stroke ends where the pointer did.
TEST(Sondal2LibFaces, StrokePointsAreSmoothedExceptTheFirstTwoAndTheLast) {
  struct Case {
    const char* What;
    const char* Nib;
    std::vector<TPointF> Pointer;  // press, moves, release
    std::vector<TPointF> Stored;
  } cases[] = {
      {"smoothed", "QldVNibSplotter",
       {{10, 10}, {20, 10}, {30, 10}, {40, 12}, {40, 12}},
       {{10, 10}, {20, 10}, {30, 10}, {40, 11}, {40, 12}}},
      {"raw points", "QldVNibPencil",
       {{10, 10}, {20, 10}, {30, 10}, {40, 12}, {41, 12}},
       {{10, 10}, {20, 10}, {30, 10}, {40, 12}, {41, 12}}},
      {"pressed and released in place", "QldVNibSplotter", {{30, 30}, {30, 30}}, {{30, 30}, {30, 30}}},
      {"a repeated point", "QldVNibDryPoint",
       {{10, 10}, {20, 10}, {30, 10}, {30, 10}, {30, 10}},
       {{10, 10}, {20, 10}, {30, 10}}},
      {"a turn", "QldVNibBlotBr",
       {{10, 10}, {20, 10}, {20, 20}, {20, 20}},
       {{10, 10}, {20, 10}, {25, 15}, {20, 20}}},
  };
  // A move that repeats the last position must be dropped before smoothing: in "a repeated point"
  // the rule would otherwise turn the second (30, 10) into (35, 10). A press and release in place
  // still stores two points, so a dot is a stroke too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A scale of 1 lets the expected points be written in the same numbers as the pointer path.
    TFaceScene scene(1.0);  // cel pixels are scene units
    scene.SetContext(std::string("nib=") + c.Nib + "\r\n");
    scene.Stroke(c.Pointer);
    ASSERT_EQ(scene.Pen->FaceStrokes.size(), 1u);
    EXPECT_EQ(Points(scene.Pen->FaceStrokes[0]), c.Stored);
  }
}

// Feeds raw readings through the tablet reader and its normalising, then through the pointer
// messages, and expects them unchanged in the stored stroke.
TEST(Sondal2LibFaces, TabletPressuresReachTheStrokeAndWidenTheBrush) {
  TFaceScene scene;
  scene.SetContext(kBrush);
  TFakeTablet source;
  TTablet tablet(&source);
  tablet.Open();
  tablet.SetEnabled(true);
  // Each call queues one packet and reads it straight back, so the value belongs to the very
  // message it is passed to. With the range 0 to 1023, a raw 60 becomes 60 / 1023, about 0.059.
  auto pressure = [&](double Raw) {
    source.Put(0, 0, Raw, 0, 1023);
    TTabletPacket p;
    EXPECT_TRUE(tablet.ReadFirstPacket(p));
    return WinTablet::NormalPressure(p.Pressure, p.PressureMin, p.PressureMax);
  };
  // A light stroke above, a heavy one below, the same path.
  const double light[] = {60, 80, 100, 90, 70}, heavy[] = {900, 1000, 1023, 980, 950};
  for (const double* raw : {light, heavy}) {
    // Compares array addresses, not readings: it only asks which of the two strokes is being
    // drawn.
    const double y = raw == light ? 60 : 200;
    scene.Press(40, y, pressure(raw[0]));
    scene.Move(100, y, pressure(raw[1]));
    scene.Move(160, y + 5, pressure(raw[2]));
    scene.Move(220, y, pressure(raw[3]));
    scene.Release(280, y, pressure(raw[4]));
  }
  ASSERT_EQ(scene.Pen->FaceStrokes.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const double* raw = k == 0 ? light : heavy;
    const SondalLib::TStroke& s = scene.Pen->FaceStrokes[k];
    ASSERT_EQ(s.size(), 5u);
    // The expected value is divided as a double and then narrowed, since the stroke keeps its
    // pressure as a float.
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(s[i].P, static_cast<float>(raw[i] / 1023));
  }
  // The heavy stroke is the wider one: count painted rows across x = 320.
  const TPixelMapARGB& cel = *scene.Pen->Cel();
  // Column 320 is scene x = 160, the middle of the path, where both strokes have their highest
  // pressure. The strokes lie near rows 130 and 410 there, so each range of 201 rows holds one
  // stroke and never the other.
  auto width = [&](int32_t Y0, int32_t Y1) {
    int32_t n = 0;
    for (int32_t y = Y0; y <= Y1; ++y) n += cel.GetPixelAlpha(320, y) > 0;
    return n;
  };
  EXPECT_GT(width(300, 500), width(20, 220));
}

// Calls the nib factory directly to see each value after its limits, then draws real strokes with
// the same sort of values to show that the limits let every nib finish.
TEST(Sondal2LibFaces, HostileContextsAreBoundedAndOnlyNibKindsAreMade) {
  TFaceScene scene(1.0);
  TQuelda::RegisterClass<TCountingKind>();
  TCountingKind::Made = 0;
  TPointingMsg msg;
  msg.CommandItem = scene.Status;
  // The rows fix these rules: pensize is held to 0.05..100 and pendiffusion to 0..100, while text
  // that is no number, NaN included, gives the default (1 for pensize). So -1 becomes 0.05, but
  // NaN becomes 1. Nib kinds are matched without regard to case. PenSize and the rest are ignored
  // where Made is false.
  struct Case {
    std::string Lines;
    bool Made;
    double PenSize, PenDiffusion, RndColor;
    std::string SubType;
  } cases[] = {
      {"nib=QldVNibDryPoint\r\npensize=2.5\r\npendiffusion=4\r\nrndcolor=0.1\r\nsubtype=x\r\n", true, 2.5, 4, 0.1,
       "x"},
      {"nib=QldVNibPencil\r\n", true, 1, 3, 0, ""},  // the defaults
      {"nib=qldvnibfinger\r\npensize=0\r\n", true, 0.05, 3, 0, ""},
      {"nib=QldVNibBrush1\r\npensize=-1\r\n", true, 0.05, 3, 0, ""},
      {"nib=QldVNibBrush1\r\npensize=NaN\r\n", true, 1, 3, 0, ""},
      {"nib=QldVNibBlotBr\r\npensize=1e9\r\n", true, 100, 3, 0, ""},
      {"nib=QldVNibSplotter\r\npensize=abc\r\npendiffusion=0.8\r\n", true, 1, 0.8, 0, ""},
      {"nib=QldVNibSplotter\r\npendiffusion=-4\r\n", true, 1, 0, 0, ""},
      {"nib=QldVNibSplotter\r\npendiffusion=1e300\r\n", true, 1, 100, 0, ""},
      {"nib=nonesuch\r\n", false, 0, 0, 0, ""},
      {"nib=QldMat\r\n", false, 0, 0, 0, ""},
      {"nib=QldVPenFace\r\n", false, 0, 0, 0, ""},
      {"nib=TestCountingKind\r\n", false, 0, 0, 0, ""},
      {"nib=leaf\r\n", false, 0, 0, 0, ""},
      {"pensize=3\r\n", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    msg.ContextText = c.Lines;
    // The result owns the nib, so each one is freed at the end of its round and no case sees the
    // nib of another.
    TQueldaPtrOf<TQldVNib> nib = scene.Pen->MakeNibFromContext(&msg);
    ASSERT_EQ(nib != nullptr, c.Made);
    if (!nib) continue;
    EXPECT_EQ(nib->PenSize, c.PenSize);
    EXPECT_EQ(nib->PenDiffusion, c.PenDiffusion);
    EXPECT_EQ(nib->RndColor, c.RndColor);
    EXPECT_EQ(nib->SubType, c.SubType);
    // No context here names a colour or an opacity, so these values must reach the nib from
    // elsewhere in the scene, the same for each nib.
    EXPECT_EQ(nib->LineColor, 0x3050D0u);
    EXPECT_EQ(nib->FaceColor, 0x3050D0u);
    EXPECT_FLOAT_EQ(nib->GetLineOpacity(), 0.8f);
    EXPECT_FLOAT_EQ(nib->GetFaceOpacity(), 0.8f);
  }
  // The kind is registered and would be found by its word, so the check that it is a nib has to
  // come before an object is made. Making it first and discarding it would still return nil, but
  // would show in this count.
  EXPECT_EQ(TCountingKind::Made, 0) << "a word that names no nib makes nothing";
  // The same text that made a pencil above must now make nothing: the context counts only together
  // with the item that was pressed.
  msg.CommandItem = nullptr;
  msg.ContextText = "nib=QldVNibPencil\r\n";
  EXPECT_EQ(scene.Pen->MakeNibFromContext(&msg), nullptr) << "no status item pressed";

  // Every nib at the hostile sizes finishes a stroke by pointer.
  for (const char* kind : {"QldVNibPencil", "QldVNibSplotter", "QldVNibBrush1", "QldVNibDryPoint", "QldVNibBlotBr",
                           "QldVNibFinger"})
    for (const char* size : {"0", "-1", "NaN", "1e9"}) {
      SCOPED_TRACE(std::string(kind) + " " + size);
      scene.SetContext(std::string("nib=") + kind + "\r\npensize=" + size + "\r\npendiffusion=0.8\r\n");
      // The path includes a step of a single unit, from (120, 90) to (121, 90), so a nib meets a
      // very short segment next to long ones, at both the smallest and the largest size.
      scene.Stroke({{20, 20}, {60, 40}, {120, 90}, {121, 90}, {200, 150}});
      EXPECT_EQ(scene.Pen->Nib(), nullptr);
    }
}

// Covers a word meant for the polygon face, a registered kind that is no nib, and an empty
// context. The refusal must come at the press, before a point is stored or the painter is told, or
// the later moves would build up a stroke without a nib.
TEST(Sondal2LibFaces, AStrokeThatMakesNoNibDoesNothing) {
  TFaceScene scene;
  for (const char* lines : {"nib=leaf\r\n", "nib=QldSndlVCel\r\n", ""}) {
    SCOPED_TRACE(lines);
    scene.SetContext(lines);
    scene.Stroke({{50, 50}, {100, 60}, {150, 80}});
    EXPECT_TRUE(scene.Pen->FaceStrokes.empty());
    EXPECT_TRUE(scene.Pen->CurrentStroke.empty());
    EXPECT_TRUE(scene.Painter->Animating.empty());
    EXPECT_EQ(CountAlpha(*scene.Pen->Cel()), 0);
    EXPECT_EQ(ChainLength(*scene.Pen), 0);
  }
}

// The pen outlives its painter in the freed case, so its link to the owner must turn nil when the
// painter goes; a plain pointer left behind would be followed by the next press.
TEST(Sondal2LibFaces, FacesWithoutAnOwnerIgnoreEveryMessage) {
  for (bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "the owner was freed" : "no owner");
    TFaceScene scene;
    if (freed)
      TQuelda::DeleteItem(scene.Painter);
    else
      scene.Pen->SetOwnerPainter(nullptr);
    // Detached in both rounds, so the polygon part tests a face without an owner each time.
    scene.Poly->SetOwnerPainter(nullptr);
    scene.SetContext(kBrush);
    scene.Stroke({{50, 50}, {100, 60}, {150, 80}});
    EXPECT_TRUE(scene.Pen->FaceStrokes.empty());
    EXPECT_EQ(CountAlpha(*scene.Pen->Cel()), 0);
    scene.Target = scene.Poly;
    scene.SetContext("nib=leaf\r\n");
    scene.Stroke({{50, 50}, {100, 60}, {150, 80}});
    EXPECT_TRUE(scene.Poly->Poly.Points.empty());
    // The polygon face paints into the pen face, so that is where stray paint from it would show.
    EXPECT_EQ(CountAlpha(*scene.Pen->Cel()), 0);
    scene.Pen->MakeLayer();  // nothing to commit to
  }
}

// Runs the same lasso with each tool word. An unknown word such as "brush" must still clear the
// outline and release the pointer, but may leave no paint, no dirty area and no undo step.
TEST(Sondal2LibFaces, ThePolygonFacesToolsPaintTheOutlineIntoThePenFaceAsOneStep) {
  struct Case {
    const char* Lines;
    bool Painted, Erased, Spreads;
    TRect Dirty;  // the pen face's dirty rectangle after the release
  } cases[] = {
      // The points span (100, 100)-(210, 180), grown by 5, two cel pixels a
      // unit: the mask lies at (190, 190), 241 x 181.
      {"nib=leaf\r\n", true, false, false, {190, 190, 430, 370}},
      {"nib=cutout\r\n", false, true, false, {190, 190, 430, 370}},
      {"nib=air\r\niirdiffusion=0\r\n", true, false, false, {-10, -10, 630, 570}},
      {"nib=air\r\n", true, false, true, {-10, -10, 630, 570}},
      {"nib=aireraser\r\niirdiffusion=0.9\r\n", false, true, true, {-10, -10, 630, 570}},
      {"nib=brush\r\n", false, false, false, TQldCelPainter::EmptyDirty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    TFaceScene scene;
    scene.Target = scene.Poly;
    scene.Poly->SetVisible(true);
    TQldVPenFace& pen = *scene.Pen;
    // An eraser can only be seen where there is alpha to lower, so these cases start from an
    // opaque face. The backup gets the same pixels because undo relies on both images being equal
    // between operations.
    if (c.Erased) {
      pen.Cel()->SetColorARGB(0xFF808080u);
      pen.Cel()->Clear();
      pen.Backup()->CopyBitsFrom(*pen.Cel());
    }
    const std::vector<uint8_t> before = Bytes(*pen.Cel());
    scene.SetContext(c.Lines);
    // A lasso: its last segment crosses its first at (110, 110), closing
    // the loop (110, 110), (210, 110), (200, 180), (110, 180).
    scene.Stroke({{100, 110}, {210, 110}, {200, 180}, {110, 180}, {110, 100}, {110, 100}});
    EXPECT_TRUE(scene.Poly->Poly.Points.empty()) << "the outline is cleared";
    EXPECT_EQ(scene.Screen.ForcedTarget, nullptr);
    EXPECT_FALSE(scene.Screen.Msg->MoveHold);
    // The air tools grow the mask rectangle by 200 pixels on each side: 190 - 200 = -10, 430 + 200
    // = 630 and 370 + 200 = 570. The margin is the same with iirdiffusion=0, and the rectangle is
    // kept unclipped, hence the negative corner.
    EXPECT_EQ(pen.DirtyRect(), c.Dirty);
    const TPixelMapARGB& cel = *pen.Cel();
    // Inside the outline, just outside it, and far away (cel pixels).
    // The loop ends at cel row 360 and its mask at 370.
    const uint8_t inside = cel.GetPixelAlpha(300, 280), near = cel.GetPixelAlpha(300, 372),
                  far = cel.GetPixelAlpha(700, 580);
    if (c.Painted) {
      EXPECT_EQ(cel.GetPixelRGB(300, 280), 0x3050D0u);
      // The ink density 0.8 sets the mask's grey, weighs its fill and the
      // paint: 0.8 x 0.8 x 0.8 x 255.
      EXPECT_NEAR(inside, 130, 2);
      // Row 372 lies two rows below the mask, so only a blur can bring paint there.
      EXPECT_EQ(near > 0, c.Spreads);
      EXPECT_EQ(far, 0);
    } else if (c.Erased) {
      EXPECT_LT(inside, 255);
      EXPECT_EQ(near < 255, c.Spreads);
      // The far pixel (700, 580) is outside even the widened rectangle, which ends at (630, 570).
      EXPECT_EQ(far, 255);
    } else {
      EXPECT_EQ(Bytes(cel), before);
    }
    // The step is pushed on the pen face's chain, so one undo there takes back a polygon just as
    // it does a pen stroke.
    EXPECT_EQ(ChainLength(pen), c.Painted || c.Erased ? 1 : 0);
    if (c.Painted || c.Erased) {
      pen.Undo();
      EXPECT_EQ(Bytes(cel), before);
    }
    // Checked for the unknown word as well: colour and opacities are set on the face whether or
    // not a tool then paints.
    EXPECT_EQ(scene.Poly->LineColor, 0x3050D0u);
    EXPECT_FLOAT_EQ(scene.Poly->GetFaceOpacity(), 0.8f);
    EXPECT_FLOAT_EQ(scene.Poly->GetOpacity(), 0.6f);
  }
}

// Follows a drawing from the pen face into a scene cel, then tries the cases where the commit must
// skip a number, do nothing, or give up without losing the drawing.
TEST(Sondal2LibFaces, MakeLayerCommitsThePaintAsAFoundSproutAtTheAnchor) {
  // Declared before the scene so that it is destroyed after it, and the folder still exists while
  // the scene is being taken down.
  TestEnv::TempDir dir;
  TFaceScene scene(2.0, dir.Str());
  scene.SetContext(kBrush);
  scene.Stroke({{50, 50}, {100, 60}, {150, 80}, {200, 90}});
  TQldVPenFace& pen = *scene.Pen;
  const int64_t paint = CountAlpha(*pen.Cel());
  ASSERT_GT(paint, 0);
  pen.MakeLayer();
  auto* cel = dynamic_cast<TQldSondalVCel*>(scene.Painter->NextSibling());
  ASSERT_NE(cel, nullptr) << "the cel goes in at the painter's anchor";
  EXPECT_EQ(cel->GetId(), "vcel00001");
  EXPECT_EQ(cel->GetFileName(), dir.Str() + "/vcel00001.png");
  EXPECT_EQ(cel->CelState, "Sprout");
  EXPECT_EQ(cel->SproutCmd, "NibStroke");
  EXPECT_TRUE(cel->SeedCel.empty());
  // The strokes are copied with the picture. The cel must hold its own copy, since the face goes
  // on collecting; the stroke drawn further down checks that.
  EXPECT_EQ(cel->Strokes, pen.FaceStrokes);
  EXPECT_EQ(cel->LineColor, 0x3050D0u);
  EXPECT_FLOAT_EQ(cel->GetLineOpacity(), 0.8f);
  EXPECT_TRUE(cel->IsVisible());
  // The count of painted pixels is compared, not the image size, because the cel is cropped to the
  // paint with a small margin.
  EXPECT_EQ(CountAlpha(*cel->Cel()), paint);
  EXPECT_EQ(CountAlpha(*pen.Cel()), 0) << "the face is cleared";
  EXPECT_FALSE(scene.Painter->FacesFitted);
  // The cel covers the scene area of the stroke (50..200 x 50..90, the
  // brush reaching a little farther), at one scene unit per two pixels.
  const TRectF b = cel->BoundsInF(scene.Root.get());
  EXPECT_LT(b.Left, 50);
  EXPECT_GT(b.Right, 200);
  EXPECT_LT(b.Top, 50);
  EXPECT_GT(b.Bottom, 90);
  EXPECT_GT(b.Left, 20);
  EXPECT_LT(b.Right, 230);
  // The crop must not rescale: two cel pixels still cover one scene unit, so the width in units
  // times two is the width of the image.
  EXPECT_DOUBLE_EQ((b.Right - b.Left) * 2, cel->Cel()->Width());
  // Later strokes do not reach the committed cel's strokes.
  scene.Stroke({{50, 150}, {90, 160}});
  EXPECT_EQ(cel->Strokes.size(), 1u);

  // Numbers whose picture or stroke file is on disk are passed over.
  TestEnv::WriteFile(dir / "vcel00002.png", "not ours");
  // A stroke file alone also blocks its number. Otherwise saving the new cel would overwrite
  // strokes that are not its own.
  TestEnv::WriteFile(dir / "vcel00003.strk", "not ours either");
  scene.Painter->FacesFitted = true;
  pen.MakeLayer();
  // Each commit goes in directly after the painter, so the newest cel is its next sibling and the
  // earlier one moves further along.
  auto* second = dynamic_cast<TQldSondalVCel*>(scene.Painter->NextSibling());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, cel);
  EXPECT_EQ(second->GetId(), "vcel00004");
  EXPECT_EQ(TestEnv::ReadFile(dir / "vcel00002.png"), "not ours");

  // Nothing painted: no cel, but the faces still count as unfitted.
  scene.Painter->FacesFitted = true;
  // The last commit cleared the face, so this one starts with nothing painted. The item count
  // shows that no empty cel slipped into the tree.
  const int32_t items = scene.Root->DescendantCount();
  pen.MakeLayer();
  EXPECT_EQ(scene.Root->DescendantCount(), items);
  EXPECT_FALSE(scene.Painter->FacesFitted);

  // A cel the painter cannot place leaves the drawing on the face.
  scene.Stroke({{300, 200}, {350, 220}});
  scene.Painter->RefuseInsert = true;
  pen.MakeLayer();
  // A refused cel must not stay anywhere in the tree, and the face may be cleared only after the
  // insert has succeeded, or the drawing would be lost.
  EXPECT_EQ(scene.Root->DescendantCount(), items);
  EXPECT_GT(CountAlpha(*pen.Cel()), 0);
}

// Writes a script, reads it into a new cel and writes it again. The second text must equal the
// first except for the pump values, which are written but not read.
TEST(Sondal2LibFaces, SceneCelScriptsReadBack) {
  RegisterKinds();
  struct Case {
    const char* SproutCmd;
    bool Pumps;
  } cases[] = {{"", false}, {"NibStroke", false}, {"BlotColor", true}, {"BlotFltrA", true}, {"BlotFltrR", true},
               {"blotcolor", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.SproutCmd);
    auto cel = TQuelda::New<TQldSondalVCel>();
    cel->SetOrgBoxXYWH(10, 20, 30, 40);
    cel->RndColor = 0.2;
    cel->Diffusion = 0.85;
    cel->DiffuseMode = "S+A";
    cel->BlotPumpUp = 150;
    cel->BlotPumpDown = 140;
    cel->SproutCmd = c.SproutCmd;
    cel->CelState = "Sprout";
    cel->SeedCel = "vcel00003";
    const std::string script = cel->GetScript();
    EXPECT_NE(script.find("RndColor("), std::string::npos) << script;
    EXPECT_NE(script.find("Diffusion("), std::string::npos) << script;
    // The pump values are written for just the three Blot commands, spelled exactly so:
    // "blotcolor" in small letters gets none.
    EXPECT_EQ(script.find("BlotPumpUp(150);BlotPumpDown(140);") != std::string::npos, c.Pumps) << script;
    EXPECT_NE(script.find("DiffuseMode(S+A);"), std::string::npos);
    EXPECT_EQ(script.find("SproutCel("), std::string::npos) << "empty texts are left out";
    auto again = TQuelda::New<TQldSondalVCel>();
    again->SetScript(script);
    EXPECT_EQ(again->RndColor, 0.2);
    EXPECT_EQ(again->Diffusion, 0.85);
    EXPECT_EQ(again->DiffuseMode, "S+A");
    EXPECT_EQ(again->SproutCmd, c.SproutCmd);
    EXPECT_EQ(again->CelState, "Sprout");
    EXPECT_EQ(again->SeedCel, "vcel00003");
    EXPECT_EQ(again->BlotPumpUp, 0) << "the pump values are not read";
    EXPECT_EQ(again->BlotPumpDown, 0);
    std::string expected = script;
    if (c.Pumps) {
      // The new cel holds zeros for both pumps, and so writes zeros. The replacement stays inside
      // the condition because without pumps the text would not be found, and replace would throw
      // at that position.
      const std::string pumps = "BlotPumpUp(150);BlotPumpDown(140);";
      expected.replace(expected.find(pumps), pumps.size(), "BlotPumpUp(0);BlotPumpDown(0);");
    }
    EXPECT_EQ(again->GetScript(), expected);
  }
  auto cel = TQuelda::New<TQldSondalVCel>();
  cel->SetScript("Diffsion(0.9);");
  EXPECT_EQ(cel->Diffusion, 0) << "the board's misspelling is not read here";
  cel->SetScript("Diffusion(0.9);SproutCel(vcel00007);");
  EXPECT_EQ(cel->Diffusion, 0.9);
  EXPECT_EQ(cel->SproutCel, "vcel00007");
  // A text a script could not give back is refused rather than written.
  cel->CelState = "a;b";
  // A semicolon ends a statement in a script, so "a;b" would come back cut in two.
  EXPECT_THROW(cel->GetScript(), EQuelde);

  // Both kinds read back through tree text.
  auto root = TQuelda::New<TQldMat>();
  auto* layer = root->NewChild<TQldSondalVImgLayer>("name(layer)");
  layer->RndColor = 0.35;
  auto* scel = root->NewChild<TQldSondalVCel>("name(cel)");
  scel->CelState = "Found";
  TsText lines;
  root->GetTreeLines(lines);
  auto back = TQuelda::New<TQldMat>();
  // Reading tree text needs both kinds to be registered, since it has to make each item from its
  // kind word; the casts below fail if another class was made.
  EXPECT_TRUE(back->ParseTreeLines(lines));
  auto* layer2 = dynamic_cast<TQldSondalVImgLayer*>(back->FindByName("layer"));
  auto* cel2 = dynamic_cast<TQldSondalVCel*>(back->FindByName("cel"));
  ASSERT_NE(layer2, nullptr);
  ASSERT_NE(cel2, nullptr);
  EXPECT_EQ(layer2->RndColor, 0.35);
  EXPECT_EQ(cel2->CelState, "Found");
  TsText again;
  back->GetTreeLines(again);
  EXPECT_EQ(again, lines);
}

// The stroke file takes the picture's name with the extension .strk. Each point is one line of x,
// y and pressure, and a line of two dots closes each stroke.
TEST(Sondal2LibFaces, ASceneCelWritesItsStrokesBesideItsPictureThroughATemporaryFile) {
  RegisterKinds();
  TestEnv::TempDir dir;
  auto cel = TQuelda::New<TQldSondalVCel>();
  const std::string picture = dir / "vcel00001.png";
  cel->SaveToFile(picture);
  EXPECT_FALSE(std::filesystem::exists(dir / "vcel00001.strk")) << "no strokes, no file";
  cel->Strokes = {{{1.5, 2, 0.5f}, {3, 4.25, 1.0f}}, {{12, 40, 1.0f}}};
  cel->SaveToFile(picture);
  EXPECT_EQ(TestEnv::ReadFile(dir / "vcel00001.strk"),
            "System=Quelda\r\nversion=1.0\r\ndrafter=Stroke\r\nLevel=Raw\r\nstrokes\r\n"
            "1.5000,2.0000,0.50000\r\n3.0000,4.2500,1.00000\r\n..\r\n12.0000,40.0000,1.00000\r\n..\r\n");
  EXPECT_FALSE(std::filesystem::exists(picture)) << "the picture is the cache's to write";
  cel->SaveToFile("");  // no name: nothing

  // A write that fails leaves the old file whole and says so.
  const std::string old = TestEnv::ReadFile(dir / "vcel00001.strk");
  // Each point line is 27 bytes, so 800 points need 21600, far past the limit of 200 below. The
  // write is sure to fail partway rather than at the start.
  cel->Strokes.assign(40, SondalLib::TStroke(20, SondalLib::TStrokePoint{123.25, 456.5, 0.75f}));
  {
    // Kept in a block of its own so that the limit ends before the files are looked at again.
    TFileSizeLimit limit(200);
    EXPECT_THROW(cel->SaveToFile(picture), EInOutError);
  }
  // Holds only if the new text goes to another file first and replaces the old one after it is
  // complete; writing in place would have cut the old strokes.
  EXPECT_EQ(TestEnv::ReadFile(dir / "vcel00001.strk"), old);
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";
}

TEST(Sondal2LibFaces, TheUnitRegistersItsKindsInItsOrder) {
  RegisterKinds();
  std::vector<std::string> kinds;
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) kinds.emplace_back(c->Kind());
  const std::vector<std::string> ours{"TQldRootPainter", "TQldCelPainter",  "QldSndlVCel",     "TQldSndlVImg",
                                      "QldVPenFace",     "QldVPolyFace",    "QldVNibPencil",   "QldVNibSplotter",
                                      "QldVNibBrush1",   "QldVNibDryPoint", "QldVNibBlotBr",   "QldVNibFinger",
                                      "TQldUI",          "QldStem",         "QldStemSeat"};
  ASSERT_GE(kinds.size(), ours.size());
  // Compares only the tail of the list, since other units register kinds before these. Order
  // counts as well as presence, so a new kind of this unit must be added to the list at its own
  // place.
  EXPECT_EQ(std::vector<std::string>(kinds.end() - static_cast<std::ptrdiff_t>(ours.size()), kinds.end()), ours);
  // A word that is not registered yields the null class, never a nil reference, so the test
  // compares addresses. It also means that a context cannot make the bare nib base by name.
  EXPECT_EQ(&TQuelda::FindClass("QldVNib"), &TQueldaClass::Of<TNullClass>()) << "the nib base is not registered";
  EXPECT_EQ(&TQuelda::FindClass("QldFVControl"), &TQueldaClass::Of<TNullClass>()) << "nor the control base";
}
