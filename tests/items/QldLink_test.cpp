/*
 * Tests links between two items of a tree: how their ends are found from Ids, and how the link is
 * drawn, hit, queried and freed. One route reads script lines into a tree, where the ends are
 * looked up by Id; the other builds boxes in code and calls Connect. Both lead to the same state,
 * which the tests observe through IsConnected, the end getters, the bounds, the written script,
 * painted pixels and hit tests. The item class registry is shared by the whole process, so it is
 * reset and filled before each test and reset again afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldLink.h"
#include "items/Quelda.h"
#include "tests/items/DrafterKit.h"
#include "tests/items/ScreenKit.h"

namespace {

using Color::RGB;

class Links : public ::testing::Test {
protected:
  void SetUp() override {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

// Pictures Pic-A (10, 10), Pic-B (200, 10) and, inside a group, Pic-C
// (10, 200), each 40 x 40, then LinkLines.
TsText Scene(const TsText& LinkLines) {
  // Positions add up through the tree: Pic-C at (10, 50) inside the group at (0, 150) lies at (10,
  // 200) in the root.
  TsText t = {"Quelde name(root);size(400,300);",
              "  {",
              "  Quelde id(\"Pic-A\");posf(10,10);size(40,40);",
              "  Quelde id(\"Pic-B\");posf(200,10);size(40,40);",
              "  Quelde name(group);posf(0,150);size(100,100);",
              "    {",
              "    Quelde id(\"Pic-C\");posf(10,50);size(40,40);",
              "    }"};
  // The caller's lines land inside the root's braces after the pictures, so a link there is a
  // child of the root and is read after Pic-A, Pic-B and Pic-C.
  for (const std::string& l : LinkLines) t.push_back("  " + l);
  t.push_back("  }");
  return t;
}

// The returned pointer owns the tree, so raw item pointers taken from it are good only while it is
// held.
TQueldaPtr Read(const TsText& Lines) {
  TQueldaPtr root = TQuelda::New();
  root->ParseTreeLines(Lines);
  return root;
}

// Gives null when the name belongs to an item of another class, so callers check the result before
// using it.
TQldLink* LinkNamed(TQuelda* Root, const std::string& Name) { return dynamic_cast<TQldLink*>(Root->FindByName(Name)); }

bool Has(const std::string& S, const std::string& Part) { return S.find(Part) != std::string::npos; }

// Paints the whole screen; a copy of what it shows.
std::unique_ptr<TPixelMapRGB> Painted(TCanvasScreen& Screen) {
  // The canvas is painted over by the next Paint, so a picture meant for later comparison has to
  // be copied out.
  Screen.Paint(Screen.GetClientRect());
  auto copy = std::make_unique<TPixelMapRGB>();
  copy->SetSize(Screen.Canvas.Width(), Screen.Canvas.Height());
  copy->CopyBitsFrom(Screen.Canvas);
  return copy;
}

} // namespace

TEST_F(Links, EndsAreFoundByIdOnceTheTreeIsRead) {
  struct TCase {
    const char* Name;
    TsText Lines;
    const char* From;  // expected Ids of the ends; nullptr: not connected
    const char* To;
  };
  // Ids match without regard to case, and both ends must be found: one missing end leaves the
  // whole link unconnected. The last cases pin down that an end may be neither the link itself nor
  // another link, and that the two ends must differ.
  const std::vector<TCase> cases = {
      {"found", {"QldLink name(L);LinkFrom(\"Pic-A\");LinkTo(\"Pic-B\");"}, "Pic-A", "Pic-B"},
      {"other case", {"QldLink name(L);LinkFrom(\"PIC-a\");LinkTo(\"pic-b\");"}, "Pic-A", "Pic-B"},
      {"end deeper in the tree", {"QldLink name(L);LinkFrom(\"Pic-C\");LinkTo(\"Pic-A\");"}, "Pic-C", "Pic-A"},
      {"read before its ends", {"QldLink name(L);LinkFrom(\"Pic-D\");LinkTo(\"Pic-A\");",
                                "Quelde id(\"Pic-D\");posf(300,200);size(10,10);"}, "Pic-D", "Pic-A"},
      {"target missing", {"QldLink name(L);LinkFrom(\"Pic-A\");LinkTo(\"Pic-Z\");"}, nullptr, nullptr},
      {"source missing", {"QldLink name(L);LinkFrom(\"\");LinkTo(\"Pic-A\");"}, nullptr, nullptr},
      {"no ends", {"QldLink name(L);"}, nullptr, nullptr},
      {"same item", {"QldLink name(L);LinkFrom(\"Pic-A\");LinkTo(\"pic-A\");"}, nullptr, nullptr},
      {"to itself", {"QldLink name(L);id(L1);LinkFrom(\"L1\");LinkTo(\"Pic-A\");"}, nullptr, nullptr},
      {"to another link", {"QldLink name(M);id(M1);LinkFrom(\"Pic-A\");LinkTo(\"Pic-B\");",
                           "QldLink name(L);LinkFrom(\"M1\");LinkTo(\"Pic-B\");"}, nullptr, nullptr},
      {"links of each other", {"QldLink name(M);id(M1);LinkFrom(\"L1\");LinkTo(\"Pic-B\");",
                               "QldLink name(L);id(L1);LinkFrom(\"M1\");LinkTo(\"Pic-B\");"}, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TQueldaPtr root = Read(Scene(c.Lines));
    TQldLink* link = LinkNamed(root.get(), "L");
    ASSERT_NE(link, nullptr);
    // Taken before painting and hit testing, so it shows the link just as the read left it.
    const std::string script = link->GetScript();
    // Drawing and the hit test must survive whatever was read.
    TCanvasScreen screen(root.get(), 400, 300);
    screen.Paint(TRect{0, 0, 399, 299});
    TPointingMsg msg;
    msg.Screen = &screen;
    // The point lies midway in height between Pic-A and Pic-B, on the line joining their centres
    // at y = 30. The result is ignored; only coming back from the call matters here.
    root->HitTest(TPointF{100, 30}, &msg);
    if (!c.From) {
      EXPECT_FALSE(link->IsConnected());
      EXPECT_EQ(link->GetLinkFrom(), nullptr);
      // Right and bottom are inclusive, so -1 beside 0 means an empty rectangle.
      EXPECT_EQ(link->GetLocalBoundsF(), (TRectF{0, 0, -1, -1}));
      EXPECT_FALSE(Has(script, "LinkFrom") || Has(script, "LinkTo")) << script;
      continue;
    }
    ASSERT_TRUE(link->IsConnected());
    EXPECT_EQ(link->GetLinkFrom()->GetId(), c.From);
    EXPECT_EQ(link->GetLinkTo()->GetId(), c.To);
    EXPECT_TRUE(link->Visible);
    // The script names the ends by their own Ids, whatever case was read.
    EXPECT_TRUE(Has(script, std::string("LinkFrom(\"") + c.From + "\");LinkTo(\"" + c.To + "\");")) << script;
    // And the tree reads back with the same link and writes the same text.
    TsText saved;
    // The round trip compares two saved texts, not the save with the scene above, because the
    // first save may respell what was read: PIC-a comes out as Pic-A.
    root->GetTreeLines(saved);
    TQueldaPtr again = Read(saved);
    TQldLink* back = LinkNamed(again.get(), "L");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->IsConnected());
    EXPECT_EQ(back->GetLinkFrom()->GetId(), c.From);
    EXPECT_EQ(back->GetLinkTo()->GetId(), c.To);
    TsText savedAgain;
    again->GetTreeLines(savedAgain);
    EXPECT_EQ(savedAgain, saved);
  }
}

TEST_F(Links, ConnectedEndsAreKeptAndUnconnectedOnesAreLostOnSave) {
  TQueldaPtr root = Read(Scene({"QldLink name(L);LinkFrom(\"Pic-A\");LinkTo(\"Pic-Z\");"}));
  TQldLink* link = LinkNamed(root.get(), "L");
  TQuelda* a = root->FindById("Pic-A");
  TQuelda* b = root->FindById("Pic-B");
  TQuelda* c = root->FindById("Pic-C");
  ASSERT_FALSE(link->IsConnected());
  // The failed lookup leaves the names that were read in these two fields, though neither the
  // getters nor the saved text use them.
  EXPECT_EQ(link->LinkFrom, "Pic-A");
  EXPECT_EQ(link->LinkTo, "Pic-Z");
  TsText saved;
  root->GetTreeLines(saved);
  for (const std::string& l : saved) EXPECT_FALSE(Has(l, "Pic-Z")) << l;

  // Connected in code: a later read into the tree keeps the ends, whatever
  // the statements say.
  link->Connect(b, c);
  // These statements name another pair than the one connected, so a lookup that ran again would
  // show up as Pic-A at the source.
  link->SetScript("LinkFrom(\"Pic-A\");LinkTo(\"Pic-B\");");
  root->ParseTreeLines({"Quelde name(root);"});
  EXPECT_EQ(link->GetLinkFrom(), b);
  EXPECT_EQ(link->GetLinkTo(), c);
  // Called directly as well, so the check does not depend on what the read above passes on to the
  // link.
  link->TreeLoaded(root.get());
  EXPECT_EQ(link->GetLinkFrom(), b);
  // Connect on a connected link, and with ends it refuses, changes nothing.
  link->Connect(a, b);
  // Both a and b are acceptable ends, so only the existing connection can have caused the refusal.
  EXPECT_EQ(link->GetLinkFrom(), b);
  // A fresh link is needed: on a connected one, each pair below would be refused for that reason
  // alone.
  auto* other = root->NewChild<TQldLink>("");
  const std::vector<std::pair<TQuelda*, TQuelda*>> refused = {{nullptr, a}, {a, nullptr}, {a, a}, {a, link}, {link, a}};
  for (auto [from, to] : refused) {
    other->Connect(from, to);
    EXPECT_FALSE(other->IsConnected());
  }
  EXPECT_TRUE(other->Visible);
}

namespace {

// A link from a 10 x 10 box at (0, 40) to one at (9 + Gap, 40): the segment
// runs along y = 45 from x 9 to 9 + Gap.
struct TArrowScene {
  // Owns the items that the three raw pointers refer to; a test that deletes one of them must not
  // use its pointer again.
  TQueldaPtr Root = MakeRoot(400, 200, 0);
  TQuelda* A = nullptr;
  TQuelda* B = nullptr;
  TQldLink* Link = nullptr;
  explicit TArrowScene(double Gap) {
    // The box covers columns 0 to 9, so its right border is x = 9, and its middle height is 40 + 5
    // = 45. Placing the other box at 9 + Gap makes the segment exactly Gap long.
    A = AddBox(Root, 0, 40, 10, 10);
    B = AddBox(Root, 9 + Gap, 40, 10, 10);
    Link = Root->NewChild<TQldLink>("");
    Link->Connect(A, B);
  }
};

} // namespace

TEST_F(Links, ArrowSizeFollowsTheLengthOnScreen) {
  struct TRow {
    float Shaft, Head;  // 0: a plain line
  };
  const TRow line{0, 0}, small{0.4f, 3}, middle{0.5f, 4}, large{0.6f, 6};
  struct TCase {
    double Length;  // on screen
    TRow Row;
    TRow Next;      // the row above, which must look different
  };
  // The values sit on both sides of each limit: up to and including 3 pixels a plain line, up to
  // 12 the small arrow, up to 20 the middle one, beyond that the large one.
  const std::vector<TCase> cases = {
      {2, line, small},      {3, line, small},       {3.5, small, middle}, {12, small, middle},
      {12.5, middle, large}, {20, middle, large},    {20.5, large, middle}, {60, large, middle},
  };
  // Draws the expected picture straight onto a map with the segment already scaled. For a length
  // of 12 at zoom 2 the gap is 6, so it runs from x = 18 to (9 + 6) * 2 = 30 at y = 90.
  const auto reference = [](TPixelMapRGB& M, double Z, double Gap, TRow R) {
    M.SetColor(RGB(128, 128, 128));
    const float x1 = static_cast<float>(9 * Z), x2 = static_cast<float>((9 + Gap) * Z), y = static_cast<float>(45 * Z);
    if (R.Shaft == 0)
      M.DrawLineAA(true, 0, x1, y, x2, y, 0.5f, -1);
    else
      M.DrawArrow(x1, y, x2, y, R.Shaft, R.Head, R.Head, 0.5f, -1);
  };
  for (const double zoom : {0.5, 1.0, 2.0})
    for (const TCase& c : cases) {
      SCOPED_TRACE("length " + std::to_string(c.Length) + " zoom " + std::to_string(zoom));
      // Dividing by the zoom keeps the length on screen the same, so the row must not change: 12
      // pixels come from a gap of 24 at zoom 0.5 and of 6 at zoom 2.
      const double gap = c.Length / zoom;
      // Drops just one combination, length 2 at zoom 2, where the gap is 1.
      if (gap <= 1) continue;  // the boxes would touch
      TArrowScene s(gap);
      auto map = Canvas(300, 200, 0);
      // Only the link is asked to draw, so the map holds no box pixels and can be compared with
      // the bare reference.
      s.Link->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, 400, 200}, zoom, map.get(), 0, 1.0);
      auto want = Canvas(300, 200, 0);
      reference(*want, zoom, gap, c.Row);
      EXPECT_TRUE(SamePixels(*map, *want));
      auto wrong = Canvas(300, 200, 0);
      reference(*wrong, zoom, gap, c.Next);
      // Proves that the comparison can tell neighbouring rows apart; without it, two rows that
      // looked alike would let a wrong choice pass.
      EXPECT_FALSE(SamePixels(*map, *wrong));
    }
}

TEST_F(Links, ScreenPaintsTheArrowBetweenBordersOnly) {
  auto root = MakeRoot(400, 200, RGB(255, 255, 255));
  TCanvasScreen screen(root.get(), 400, 200);
  TQuelda* a = AddBox(root, 20, 80, 40, 40, RGB(0, 0, 200));
  a->SetOpacity(1);
  TQuelda* b = AddBox(root, 300, 80, 40, 40, RGB(0, 0, 200));
  b->SetOpacity(1);
  // Must be taken before the link exists, as it is the background for the pixel comparison below.
  const auto before = Painted(screen);

  auto* link = root->NewChild<TQldLink>("name(link);");
  link->Connect(a, b);
  Painted(screen);
  // Grey at half opacity on white along y = 100, from the source's border
  // (x 59) to the target's (x 300); the boxes themselves stay untouched.
  const TColor shaft = screen.At(180, 100);
  EXPECT_NE(shaft, RGB(255, 255, 255));
  EXPECT_EQ(Color::RedOf(shaft), Color::GreenOf(shaft));
  EXPECT_EQ(Color::GreenOf(shaft), Color::BlueOf(shaft));
  // Grey 128 at half opacity over white gives about 192 at full coverage. Thinner coverage is
  // lighter, so only a lower bound is checked.
  EXPECT_GE(Color::RedOf(shaft), 128);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      // Leaves out five rows on each side of the shaft for the arrow head and one column beyond
      // each end for smoothing; outside this frame every pixel must be unchanged.
      const bool nearSegment = y >= 95 && y <= 105 && x >= 58 && x <= 301;
      if (!nearSegment) {
        ASSERT_EQ(screen.At(x, y), before->GetPixelRGB(x, y)) << x << "," << y;
      }
    }

  // Overlapping ends give no segment: nothing drawn, nothing hit.
  b->SetPosF(40, 90);
  // The first link goes before the reference is painted, so that picture shows the two boxes
  // alone.
  TQuelda::DeleteItem(link);
  const auto overlapping = Painted(screen);
  auto* again = root->NewChild<TQldLink>("");
  again->Connect(a, b);
  EXPECT_TRUE(SamePixels(*Painted(screen), *overlapping));
  TPointingMsg msg;
  msg.Screen = &screen;
  TPointF p1, p2;
  EXPECT_FALSE(again->GetSegment(p1, p2));
  // The centres are (40, 100) and (60, 110), so this point is within three units of the line
  // joining them. Only the missing segment can explain the miss.
  EXPECT_FALSE(again->LinkHitTest(TPointF{55, 105}, &msg));
}

TEST_F(Links, HitReachIsFortyScreenPixels) {
  // A segment along y = 45 from x 9 to 409.
  TArrowScene s(400);
  TOnScreen screen;
  TPointingMsg msg;
  msg.Screen = &screen;
  struct TCase {
    double Zoom, Distance;
    bool Hit;
  };
  // The reach in item units is 40 divided by the zoom: 80 at 0.5, 40 at 1, 20 at 2 and 5 at 8. A
  // distance of exactly 40 at zoom 1 is already a miss.
  const std::vector<TCase> cases = {
      {0.5, 79, true}, {0.5, 81, false}, {1, 39.9, true}, {1, 40, false},
      {2, 19, true},   {2, 21, false},   {8, 4.9, true},  {8, 5.1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("zoom " + std::to_string(c.Zoom) + " distance " + std::to_string(c.Distance));
    screen.SetZoom(c.Zoom);
    EXPECT_EQ(s.Link->LinkHitTest(TPointF{200, 45 + c.Distance}, &msg), c.Hit);
    EXPECT_EQ(s.Link->LinkHitTest(TPointF{200, 45 - c.Distance}, &msg), c.Hit);
  }
  screen.SetZoom(1);
  // Beyond the ends the foot leaves the segment: no hit, however close.
  EXPECT_FALSE(s.Link->LinkHitTest(TPointF{8, 45}, &msg));
  EXPECT_FALSE(s.Link->LinkHitTest(TPointF{410, 46}, &msg));
  // The counterpart of the two misses: here the foot, at x = 10, is just inside the segment that
  // starts at 9.
  EXPECT_TRUE(s.Link->LinkHitTest(TPointF{10, 46}, &msg));
  // Without a screen there is no zoom: no hit.
  EXPECT_FALSE(s.Link->LinkHitTest(TPointF{200, 46}, nullptr));
  TPointingMsg loose;
  EXPECT_FALSE(s.Link->LinkHitTest(TPointF{200, 46}, &loose));
  // Unconnected: no hit.
  TQuelda::DeleteItem(s.B);
  // The same screen at zoom 1 and a point one unit from the old segment, so the lost end alone
  // causes the miss.
  EXPECT_FALSE(s.Link->LinkHitTest(TPointF{200, 46}, &msg));
}

TEST_F(Links, TheTreeHitTestFindsALinkInsideItsBounds) {
  auto root = MakeRoot(400, 400, 0);
  TCanvasScreen screen(root.get(), 400, 400);
  TQuelda* a = AddBox(root, 0, 0, 20, 20);
  TQuelda* b = AddBox(root, 200, 200, 20, 20);
  auto* link = root->NewChild<TQldLink>("name(link);");
  link->Connect(a, b);
  // Bounds run from centre to centre: 0 + 10 and 200 + 10.
  EXPECT_EQ(link->GetLocalBoundsF(), (TRectF{10, 10, 210, 210}));
  TPointingMsg msg;
  msg.Screen = &screen;
  // Repeated because the answer must be the same on a first query and on later ones.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(root->HitTest(TPointF{100, 110}, &msg), link);
    // This point is inside the link's bounds but about 127 units from the diagonal, far past the
    // reach of 40, so the root gets the hit.
    EXPECT_EQ(root->HitTest(TPointF{200, 20}, &msg), root.get());
  }
  // Moving an end moves the link's bounds for the hit index too.
  b->SetPosF(200, 0);
  EXPECT_EQ(root->HitTest(TPointF{100, 110}, &msg), root.get());
  // With both centres at y = 10 the bounds have no height beyond a single row, and the link must
  // still be found.
  EXPECT_EQ(root->HitTest(TPointF{100, 10}, &msg), link);
  // A link placed elsewhere in the tree works in its own coordinates.
  TQuelda* group = AddBox(root, 50, 30, 100, 100);
  auto* inner = group->NewChild<TQldLink>("");
  inner->Connect(a, b);
  // The group's position (50, 30) is subtracted from the centres (10, 10) and (210, 10). The
  // segment below is shorter than these bounds, as it runs from border to border: 19 - 50 = -31 to
  // 200 - 50 = 150.
  EXPECT_EQ(inner->GetLocalBoundsF(), (TRectF{-40, -20, 160, -20}));
  TPointF p1, p2;
  ASSERT_TRUE(inner->GetSegment(p1, p2));
  EXPECT_EQ(p1, (TPointF{-31, -20}));  // the source's right border (its last column)
  EXPECT_EQ(p2, (TPointF{150, -20}));  // the target's left border
}

TEST_F(Links, QueriesOverASmallGraph) {
  auto root = MakeRoot(400, 400, 0);
  // All the boxes share one place, so no query here can depend on geometry.
  auto box = [&](const char* Id) {
    TQuelda* q = AddBox(root, 0, 0, 10, 10);
    q->SetId(Id);
    return q;
  };
  TQuelda* a = box("a1");
  TQuelda* b = box("B1");
  TQuelda* c = box("c1");
  TQuelda* d = box("d1");
  TQuelda* group = AddBox(root, 0, 0, 100, 100);
  auto link = [&](TQuelda* Parent, TQuelda* From, TQuelda* To) {
    auto* l = Parent->NewChild<TQldLink>("");
    l->Connect(From, To);
    return l;
  };
  link(root.get(), a, b);                     // oldest at b
  // Placed in the group while its ends are outside it, so that the searches below can tell a
  // link's container from its ends.
  TQldLink* cb = link(group, c, b);
  TQldLink* bd = link(root.get(), b, d);
  link(root.get(), a, d);
  root->NewChild<TQldLink>("LinkFrom(\"d1\");LinkTo(\"a1\");");  // never connected
  // A foreign connector on b's node, owned by nothing: ignored.
  TConnector foreign;
  // Declared after root, so it is destroyed before the nodes it is attached to.
  foreign.Connect(c->Node.get(), b->Node.get());

  using QldDrafter::FindLink;
  EXPECT_EQ(QldDrafter::GetLinkSources(b), (TQlds{c, a}));  // newest first
  // Differs from the first entry of GetLinkSources: with several links, the source of the oldest
  // one is returned.
  EXPECT_EQ(QldDrafter::FindLinkSource(b), a);              // the last of them
  EXPECT_EQ(QldDrafter::GetLinkTargets(a), (TQlds{d, b}));
  EXPECT_EQ(QldDrafter::GetLinkTargets(b), (TQlds{d}));
  EXPECT_EQ(QldDrafter::GetLinkSources(d), (TQlds{a, b}));
  EXPECT_EQ(QldDrafter::FindLinkSource(a), nullptr);
  EXPECT_TRUE(QldDrafter::GetLinkTargets(d).empty());
  // Ids are compared without regard to case, and the search goes below the container, since this
  // link is inside the group.
  EXPECT_EQ(FindLink(root.get(), "C1", "b1"), cb);
  EXPECT_EQ(FindLink(root.get(), "b1", "D1"), bd);
  EXPECT_EQ(FindLink(root.get(), "b1", "c1"), nullptr);  // only one way
  EXPECT_EQ(FindLink(root.get(), "d1", "a1"), nullptr);  // not connected
  EXPECT_EQ(FindLink(group, "c1", "b1"), cb);
  EXPECT_EQ(FindLink(group, "a1", "b1"), nullptr);       // outside the container
  EXPECT_EQ(FindLink(cb, "c1", "b1"), cb);               // the container itself counts

  // A link whose source is the item itself is not among its sources.
  TQldLink* self = link(root.get(), b, a);
  // The new link from b to a also hangs on b's node, so the query must tell which end of the
  // connector b is.
  EXPECT_EQ(QldDrafter::GetLinkSources(b), (TQlds{c, a}));
  EXPECT_EQ(QldDrafter::GetLinkSources(a), (TQlds{b}));
  TQuelda::DeleteItem(self);
  EXPECT_TRUE(QldDrafter::GetLinkSources(a).empty());
  EXPECT_EQ(QldDrafter::FindLinkSource(nullptr), nullptr);
  EXPECT_EQ(FindLink(nullptr, "a1", "b1"), nullptr);
}

TEST_F(Links, FreeingEitherEndOrTheLinkLeavesNoReference) {
  // 0 frees the source, 1 the target, 2 the link and 3 the root with everything in it.
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    auto root = MakeRoot(400, 400, 0);
    TCanvasScreen screen(root.get(), 400, 400);
    TQuelda* a = AddBox(root, 0, 0, 20, 20);
    a->SetId("A");
    TQuelda* b = AddBox(root, 200, 200, 20, 20);
    b->SetId("B");
    auto* link = root->NewChild<TQldLink>("");
    link->Connect(a, b);
    // Becomes false once the link is freed, which the raw pointer cannot tell.
    const TQueldaRef linkRef(link);
    TPointingMsg msg;
    msg.Screen = &screen;
    // Hit testing before the deletion means a remembered link would show up in the last hit test
    // below.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(root->HitTest(TPointF{100, 100}, &msg), link);
    switch (which) {
      case 0:
        TQuelda::DeleteItem(a);
        break;
      case 1:
        TQuelda::DeleteItem(b);
        break;
      case 2:
        TQuelda::DeleteItem(link);
        break;
      default:
        root.reset();  // the whole tree, links among the rest
        break;
    }
    // With the tree gone there is nothing to query, but the screen and the reference still have to
    // be destroyed after it.
    if (!root) continue;
    if (which == 2) {
      EXPECT_FALSE(linkRef);
      EXPECT_EQ(a->Node->ConnectorCount(), 0);
      EXPECT_EQ(b->Node->ConnectorCount(), 0);
      EXPECT_TRUE(a->GetLinks().empty());
    } else {
      ASSERT_TRUE(linkRef);
      TQuelda* kept = which == 0 ? b : a;
      EXPECT_FALSE(link->IsConnected());
      EXPECT_EQ(link->GetLinkFrom(), nullptr);
      EXPECT_EQ(link->GetLinkTo(), nullptr);
      EXPECT_EQ(kept->Node->ConnectorCount(), 0);
      EXPECT_FALSE(Has(link->GetScript(), "Link"));
      EXPECT_EQ(link->GetLocalBoundsF(), (TRectF{0, 0, -1, -1}));
      EXPECT_TRUE(QldDrafter::GetLinkTargets(kept).empty());
      EXPECT_EQ(QldDrafter::FindLink(root.get(), "A", "B"), nullptr);
    }
    // The scene still paints and answers the pointer.
    screen.Paint(TRect{0, 0, 399, 399});
    // The point was on the segment, so a link that was freed or has lost an end would be noticed
    // here if it still took hits.
    EXPECT_EQ(root->HitTest(TPointF{100, 100}, &msg), root.get());
  }
}

TEST_F(Links, HandlersAtTheEndsMeetAWholeLinkWhileItIsFreed) {
  auto root = MakeRoot(400, 400, 0);
  TQuelda* a = AddBox(root, 0, 0, 20, 20);
  TQuelda* b = AddBox(root, 200, 200, 20, 20);
  auto* link = root->NewChild<TQldLink>("name(arrow);");
  link->Connect(a, b);
  std::vector<std::string> seen;
  const TQueldaRef handle(link);
  // Records for each call the end number, whether the handle still works, the link's name, whether
  // both ends are in place, and its right bound.
  auto look = [&](TNode*, TConnector* C, int32_t End) {
    auto* l = dynamic_cast<TQldLink*>(C->Owner);
    seen.push_back(std::to_string(End) + ":" + (handle ? "handle" : "nil") + ":" + (l ? l->Name : "?") + ":" +
                   (l && l->GetLinkFrom() == a && l->GetLinkTo() == b ? "whole" : "broken") + ":" +
                   std::to_string(static_cast<int>(l ? l->GetLocalBoundsF().Right : -1)));
  };
  a->Node->OnDisconnect = look;
  b->Node->OnDisconnect = look;
  // Has to happen inside the test: the handlers capture seen and handle by reference, and both are
  // destroyed before root.
  TQuelda::DeleteItem(link);
  // The source's handler runs first, then the target's. The second call still sees both ends and
  // the right bound 200 + 10 = 210, so nothing may be cleared until both handlers have run.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:handle:arrow:whole:210", "1:handle:arrow:whole:210"}));
  EXPECT_FALSE(handle);
  EXPECT_EQ(a->Node->ConnectorCount(), 0);
}
