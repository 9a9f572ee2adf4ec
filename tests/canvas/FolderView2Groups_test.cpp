// Floating control groups on scenes read as a layout file gives them:
// floating chains the members by group links and shows the control, fixing
// deletes exactly the group links (made by the canvas or by hand) and puts
// every member back, also after the layout was saved and read again;
// mixed groups, toggling and groups of one.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/canvas/SceneKit.h"

using namespace CanvasTest;
using namespace SceneKit;

namespace {

const std::string kGroup = "control(\"g.quelde\");";

// The control heading group "g.quelde", hidden, 100 x 100 at (600, 0).
std::string Control(const std::string& Extra = "") {
  return "QldControl name(ctl);file(\"g.quelde\");pos(600,0);orgbox(0,0,100,100,1);" + kGroup + Extra +
         "visible(0);";
}

class FolderView2Groups : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // The connected links of the scene as "from>to" by Id, with "*" after a
  // group link, in tree order.
  static std::vector<std::string> Links(TCanvas& C) {
    std::vector<std::string> out;
    for (TQuelda* q = C.Mat(); q; q = C.Mat()->NextInTree(q))
      if (auto* l = dynamic_cast<TQldLink*>(q); l && l->IsConnected())
        out.push_back(l->GetLinkFrom()->GetId() + ">" + l->GetLinkTo()->GetId() +
                      (TFolderView2::IsGroupLink(l) ? "*" : ""));
    return out;
  }
  static TQldVirtualImg* Ctl(TCanvas& C) { return dynamic_cast<TQldVirtualImg*>(C.Mat()->FindByName("ctl")); }
  static TRectF Box(TQldVirtualImg* V) { return V->GetGroupBox(); }
};

} // namespace

TEST_F(FolderView2Groups, FloatingChainsTheMembersAndFixingPutsThemBackLeavingOtherLinks) {
  TFolder f({"a.png", "b.png", "c.png", "x.png"});
  TCanvas c;
  Load(c, f,
       {Pic("a.png", 0, 0, 80, kGroup), Pic("b.png", 100, 0, 60, kGroup), Pic("x.png", 300, 300),
        Pic("c.png", 200, 0, 80, kGroup), Control(), Link("a.png", "x.png"), Link("c.png", "a.png")});
  TQldVirtualImg *a = Find(c, "a.png"), *b = Find(c, "b.png"), *cc = Find(c, "c.png"), *g = Ctl(c);
  ASSERT_NE(g, nullptr);
  const std::vector<TQldVirtualImg*> members{a, b, cc, g};
  std::vector<TRectF> before;
  for (TQldVirtualImg* m : members) before.push_back(Box(m));

  c.View->GroupToFloat(b);
  EXPECT_EQ(Links(c), (std::vector<std::string>{"a.png>x.png", "c.png>a.png", "a.png>b.png*", "b.png>c.png*",
                                                "c.png>g.quelde*"}));
  for (TQldVirtualImg* m : members) EXPECT_TRUE(m->DsFloating);
  EXPECT_FALSE(Find(c, "x.png")->DsFloating);
  EXPECT_TRUE(g->IsVisible());

  // The physics model spreads the group; fixing brings every member back.
  for (TQldVirtualImg* m : members) m->SetPosF(m->X + 37, m->Y - 11);
  c.View->GroupToFixed(g);
  EXPECT_EQ(Links(c), (std::vector<std::string>{"a.png>x.png", "c.png>a.png"}));
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(Box(members[i]), before[i]) << i;
    EXPECT_FALSE(members[i]->DsFloating) << i;
  }
  EXPECT_FALSE(g->IsVisible());
}

// Groups as a layout written by hand or an older version leaves them: links
// of type group made by hand (also between two floating members, which both
// meet it), mixed groups, and a floating member without a stored box.
TEST_F(FolderView2Groups, FixingDeletesEveryGroupLinkOnceAndFloatingAMixedGroupStartsANewChain) {
  const std::string floating = kGroup + "dsfloating(1);groupbox(5,6,85,86);";
  const std::string handLink = "QldLink name(link);atrb(type,\"group\");LinkFrom(\"a.png\");LinkTo(\"b.png\");";
  struct Case {
    const char* what;
    std::string extraA, extraB, extraC;
    std::vector<std::string> extraLines;
    std::vector<std::string> afterFloat;
    std::vector<std::string> afterFix;
    TPointF cornerA;  // a's corner after the fix
  };
  for (const Case& k : {
           Case{"a hand-made group link between two floating members",
                floating,
                floating,
                kGroup,
                {handLink},
                {"a.png>b.png*", "c.png>g.quelde*"},
                {},
                {5, 6}},
           Case{"a mixed group: only the members not floating yet are chained",
                floating,
                kGroup,
                kGroup,
                {},
                {"b.png>c.png*", "c.png>g.quelde*"},
                {},
                {5, 6}},
           Case{"a link of another type between members stays",
                kGroup,
                kGroup,
                kGroup,
                {"QldLink name(link);atrb(type,\"plain\");LinkFrom(\"b.png\");LinkTo(\"a.png\");"},
                {"b.png>a.png", "a.png>b.png*", "b.png>c.png*", "c.png>g.quelde*"},
                {"b.png>a.png"},
                {0, 0}},
           Case{"a group link holding an item of its own stays, with it",
                floating,
                floating,
                kGroup,
                {handLink, "{", Pic("c.png", 900, 900, 20), "}"},
                {"a.png>b.png*", "c.png>g.quelde*"},
                {"a.png>b.png*"},
                {5, 6}},
           Case{"a floating member whose box was never stored stays where it is",
                kGroup + "dsfloating(1);",
                kGroup,
                kGroup,
                {},
                {"b.png>c.png*", "c.png>g.quelde*"},
                {},
                {0, 0}},
       }) {
    SCOPED_TRACE(k.what);
    TFolder f({"a.png", "b.png", "c.png"});
    TCanvas c;
    std::vector<std::string> lines{Pic("a.png", 0, 0, 80, k.extraA), Pic("b.png", 100, 0, 80, k.extraB),
                                   Pic("c.png", 200, 0, 80, k.extraC), Control()};
    lines.insert(lines.end(), k.extraLines.begin(), k.extraLines.end());
    Load(c, f, lines);
    c.View->GroupCommand("ChangeToFloat", Find(c, "c.png"));
    EXPECT_EQ(Links(c), k.afterFloat);
    c.View->GroupCommand("changetofixed", Find(c, "a.png"));
    EXPECT_EQ(Links(c), k.afterFix);
    // Only connected links were counted above: no loose link is left either.
    int32_t links = 0;
    for (TQuelda* q = c.Mat(); q; q = c.Mat()->NextInTree(q)) links += dynamic_cast<TQldLink*>(q) != nullptr;
    EXPECT_EQ(links, static_cast<int32_t>(k.afterFix.size()));
    TQldVirtualImg* a = Find(c, "a.png");
    EXPECT_EQ(a->GetPosF(), k.cornerA);
    EXPECT_GT(a->GetViewBox().Right, a->GetViewBox().Left);
    for (const char* n : {"a.png", "b.png", "c.png"}) EXPECT_FALSE(Find(c, n)->DsFloating) << n;
  }
}

TEST_F(FolderView2Groups, AGroupFloatingWhenSavedReturnsToItsStoredPlacesAfterReading) {
  TFolder f({"a.png", "b.png"});
  TCanvas c;
  Load(c, f, {Pic("a.png", 0, 0, 80, kGroup), Pic("b.png", 100, 20, 50, kGroup), Control()});
  c.View->Folder = f.Dir.Str();
  c.View->GroupToFloat(Find(c, "a.png"));
  for (const char* n : {"a.png", "b.png"}) Find(c, n)->SetPosF(900, 900);
  c.View->SaveLayout();

  TCanvas d;
  d.View->Folder = f.Dir.Str();
  ASSERT_TRUE(d.View->ReadLayoutFile(f / "quelda01.qld2"));
  EXPECT_EQ(Links(d), (std::vector<std::string>{"a.png>b.png*", "b.png>g.quelde*"}));
  d.View->GroupToFixed(Find(d, "b.png"));
  EXPECT_TRUE(Links(d).empty());
  EXPECT_EQ(Box(Find(d, "a.png")), (TRectF{0, 0, 80, 80}));
  EXPECT_EQ(Box(Find(d, "b.png")), (TRectF{100, 20, 150, 70}));
  EXPECT_EQ(Box(Ctl(d)), (TRectF{600, 0, 700, 100}));
}

TEST_F(FolderView2Groups, ToggleAsksTheFirstOtherMemberAndGroupsOfOneNeverFloat) {
  TFolder f({"a.png", "b.png", "c.png", "s.png"});
  TCanvas c;
  Load(c, f,
       {Pic("a.png", 0, 0, 80, kGroup + "dsfloating(1);groupbox(0,0,80,80);"), Pic("b.png", 100, 0, 80, kGroup),
        Pic("c.png", 200, 0, 80, kGroup), Control(), Pic("s.png", 400, 0, 80, "control(\"single\");")});
  TQldVirtualImg *a = Find(c, "a.png"), *b = Find(c, "b.png");

  // a floats alone: for a the next member, b, decides (fixed: float).
  c.View->GroupCommand("changefloat", a);
  EXPECT_EQ(Links(c), (std::vector<std::string>{"b.png>c.png*", "c.png>g.quelde*"}));
  // For b, a decides (floating: fix).
  c.View->GroupCommand("CHANGEFLOAT", b);
  EXPECT_TRUE(Links(c).empty());
  EXPECT_FALSE(a->DsFloating);
  // A fixed group floats and fixes again.
  c.View->GroupCommand("changefloat", b);
  EXPECT_EQ(Links(c).size(), 3u);
  c.View->GroupCommand("changefloat", b);
  EXPECT_TRUE(Links(c).empty());

  // A group of one, an item outside any group and a link do nothing.
  TQldVirtualImg* s = Find(c, "s.png");
  for (TQuelda* q : {static_cast<TQuelda*>(s), static_cast<TQuelda*>(Find(c, "c.png")->Parent())}) {
    c.View->GroupToFloat(q);
    c.View->ToggleGroupFloat(q);
  }
  EXPECT_FALSE(s->DsFloating);
  EXPECT_TRUE(Links(c).empty());

  // Movable: every member, a group of one included.
  c.View->SetGroupMovable(b, false);
  for (const char* n : {"a.png", "b.png", "c.png"}) EXPECT_FALSE(Find(c, n)->DsMovable) << n;
  EXPECT_FALSE(Ctl(c)->DsMovable);
  c.View->SetGroupMovable(s, false);
  EXPECT_FALSE(s->DsMovable);
  c.View->SetGroupMovable(b, true);
  EXPECT_TRUE(a->DsMovable);
}
