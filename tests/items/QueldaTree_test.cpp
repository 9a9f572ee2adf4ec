#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/QldIoLog.h"
#include "foundation/SafePath.h"
#include "items/Quelda.h"
#include "tests/support/TestEnv.h"

namespace {

// Counts live items so that tests can see nothing leaks and nothing is freed
// twice; records which overrides ran during construction.
class TCounted : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "Counted"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override {
    TQuelda::Create();
    ++Alive;
  }
  // Override reached from the base Create: proof of the second phase.
  void SetFileName(const std::string& Value) override {
    TQuelda::SetFileName(Value);
    SawFileName = true;
  }
  ~TCounted() override { --Alive; }
  void MouseLeave() override { ++Leaves; }
  bool SawFileName = false;
  int Leaves = 0;
  static inline int Alive = 0;
};

// root -> a (a1, a2), b
struct Tree {
  TQueldaPtr root = TQuelda::New();
  TQuelda* a = root->NewChild<TQuelda>("name(a);id(A);");
  TQuelda* a1 = a->NewChild<TQuelda>("name(a1);id(pic0007);");
  TQuelda* a2 = a->NewChild<TQuelda>("name(A1);id(pic12);");
  TQuelda* b = root->NewChild<TQuelda>("name(b);id(PIC0003);");
};

std::vector<std::string> Names(const TQlds& list) {
  std::vector<std::string> out;
  for (TQuelda* q : list) out.push_back(q ? q->Name : "nil");
  return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(QueldaTree, NewItemDefaultsAndSecondPhase) {
  auto q = TQuelda::New<TCounted>();
  EXPECT_TRUE(q->SawFileName);  // the override ran from Create
  EXPECT_FALSE(q->IsVisible());
  EXPECT_EQ(q->W, 0);
  EXPECT_EQ(q->Node->Item, q.get());
  EXPECT_EQ(q->FaceColor, 0x777777u);
  EXPECT_EQ(q->GetPaintZ(), 0);
  q->SetSize(10, 10);
  EXPECT_TRUE(q->IsVisible());
  EXPECT_EQ(q->GetLocalBoundsF(), (TRectF{0, 0, 10, 10}));
  q.reset();
  EXPECT_EQ(TCounted::Alive, 0);
}

TEST(QueldaTree, LinksAndQueries) {
  Tree t;
  EXPECT_EQ(Names(t.root->GetTreeItems()), (V{"", "a", "a1", "A1", "b"}));
  EXPECT_EQ(t.a2->Parent(), t.a);
  EXPECT_EQ(t.a2->Root(), t.root.get());
  EXPECT_EQ(t.a2->FirstSibling(), t.a1);
  EXPECT_EQ(t.a1->LastSibling(), t.a2);
  EXPECT_EQ(t.a->SiblingCount(), 2);
  EXPECT_EQ(t.a->GetSibling(0), t.a);
  EXPECT_EQ(t.a->GetSibling(1), t.b);
  EXPECT_EQ(t.a->GetSibling(2), nullptr);
  EXPECT_EQ(Names(t.b->GetSiblings()), (V{"a", "b"}));
  EXPECT_EQ(t.a2->Depth(t.root.get()), 2);
  EXPECT_EQ(t.a2->Depth(t.a), 1);
  EXPECT_EQ(t.root->DescendantCount(), 5);
  EXPECT_EQ(t.a->DescendantCount(), 3);
  EXPECT_EQ(t.root->GetDescendant(3), t.a2);
  EXPECT_EQ(t.root->GetDescendant(5), nullptr);
  EXPECT_EQ(t.a->GetDescendant(3), nullptr);  // b is not in a's subtree

  std::vector<std::string> seen;
  t.root->ForEachInTreeWhile([&](TQuelda* q) {
    seen.push_back(q->Name);
    return q->Name != "a";
  });
  EXPECT_EQ(seen, (V{"", "a", "b"}));

  // Moving and re-linking keep first/last child right.
  t.a1->MoveAfter(t.a1);
  EXPECT_EQ(Names(t.a->GetTreeItems()), (V{"a", "a1", "A1"}));
  t.a1->MoveAfter(t.a2);
  EXPECT_EQ(Names(t.a->GetTreeItems()), (V{"a", "A1", "a1"}));
  EXPECT_EQ(t.a->LastChild(), t.a1);
  t.a1->MoveAfter(t.b);  // to another parent
  EXPECT_EQ(t.a1->Parent(), t.root.get());
  EXPECT_EQ(t.root->LastChild(), t.a1);
  EXPECT_EQ(t.a->LastChild(), t.a2);
  TQueldaPtr loose(t.a2);
  t.a2->Unlink();
  EXPECT_EQ(t.a->FirstChild(), nullptr);
  EXPECT_EQ(t.a->LastChild(), nullptr);
  t.a->AddChild(std::move(loose));
  EXPECT_EQ(t.a->FirstChild(), t.a2);
  auto sib = TQuelda::New();
  sib->Name = "c";
  t.a2->AppendSibling(sib.release());
  EXPECT_EQ(Names(t.a->GetTreeItems()), (V{"a", "A1", "c"}));
}

TEST(QueldaTree, FindingAndNaming) {
  Tree t;
  EXPECT_EQ(t.root->FindByName("a1"), t.a1);
  EXPECT_EQ(t.root->FindByName("A1"), t.a2);  // names are case-sensitive
  EXPECT_EQ(t.a->FindByName("a"), nullptr);   // never the item itself
  EXPECT_EQ(t.root->FindById("a"), t.a);
  EXPECT_EQ(t.root->FindById("pic0003"), t.b);  // ids are not
  EXPECT_EQ(t.a->FindById("A"), nullptr);
  EXPECT_EQ(t.root->FindById(""), nullptr);

  EXPECT_EQ(t.root->NextId("pic", 4), "pic0013");
  EXPECT_EQ(t.root->NextId("img", 4), "img0001");
  EXPECT_EQ(t.root->NextId("PIC", 4), "PIC0004");  // the prefix is case-sensitive
  EXPECT_EQ(t.root->NextId("pic", 2), "pic13");    // at most 2 digits read: "00" and "12"

  int32_t counter = 6;
  EXPECT_EQ(t.root->MakeUniqueId("pic", 4, counter), "pic0006");
  EXPECT_EQ(counter, 7);
  EXPECT_EQ(t.root->MakeUniqueId("pic", 4, counter), "pic0008");  // pic0007 is taken
  EXPECT_EQ(counter, 9);

  EXPECT_EQ(t.root->FindLastWithPrefix("pic", false), t.a2);  // "pic12" > "pic0007"
  t.a2->SetSize(1, 1);
  t.a2->SetVisible(false);
  t.a1->SetSize(1, 1);
  EXPECT_EQ(t.root->FindLastWithPrefix("pic", true), t.a1);
  t.a1->SetId("pic");
  EXPECT_EQ(t.root->FindLastWithPrefix("pic", true), nullptr);  // equal to the prefix: no
}

// The index FindByIdIndexed answers from gives what the walk gives after
// every kind of change of the tree, kept across the adds its keeper is told
// of only when the new item can change no answer.
TEST(QueldaTree, TheIndexedIdLookupAnswersAsTheWalkAfterEveryChange) {
  Tree t;
  // Each change with whether the caller tells the index of the item it added.
  struct Case {
    const char* What;
    std::function<TQuelda*(Tree&)> Change;  // the item added, if any
  };
  const Case cases[] = {
      {"an item without an Id", [](Tree& T) { return T.a->NewChild<TQuelda>("name(link)"); }},
      {"an item with an Id", [](Tree& T) { return T.root->NewChild<TQuelda>("name(n);id(new)"); }},
      {"an item whose Id only the case tells from one before it",
       [](Tree& T) { return T.root->NewChild<TQuelda>("name(n);id(PIC0007)"); }},
      {"an item without an Id but with a child",
       [](Tree& T) {
         TQueldaPtr item = TQuelda::New();
         item->NewChild<TQuelda>("id(below)");
         TQuelda* added = item.get();
         T.b->AddChild(item.release());
         return added;
       }},
      {"an Id set", [](Tree& T) { T.a1->SetId("renamed"); return nullptr; }},
      {"a file name set", [](Tree& T) { T.b->SetFileName("b.jpg"); return nullptr; }},
      {"an item moved", [](Tree& T) { T.b->AddChild(T.a2); return nullptr; }},
      {"an item deleted", [](Tree& T) { TQuelda::DeleteItem(T.a); return nullptr; }},
  };
  const std::vector<std::string> looks = {"a",     "A",   "pic0007", "PIC0007", "pic12", "pic0003", "new",
                                          "below", "renamed", "b.jpg", "missing"};
  auto same = [&t, &looks](const char* What) {
    for (const std::string& id : looks) EXPECT_EQ(t.root->FindByIdIndexed(id), t.root->FindById(id)) << What << ": " << id;
  };
  same("at first");
  for (const Case& c : cases) {
    const uint64_t before = TQuelda::TreeGeneration();
    if (TQuelda* added = c.Change(t)) t.root->KeepIdIndexAfterAdding(added, before);
    same(c.What);
  }
  EXPECT_EQ(t.root->FindByIdIndexed("PIC0007"), t.root->FindById("pic0007"));
}

TEST(QueldaTree, GroupsAndCurrentItem) {
  Tree t;
  t.a1->Group = t.a2->Group = t.b->Group = "g";
  EXPECT_EQ(t.a->FindFirstInGroup("g"), t.a1);
  EXPECT_EQ(t.a->FindDownInGroup("g"), nullptr);
  t.a2->SetDown(true);
  t.b->SetDown(true);
  EXPECT_EQ(t.a1->FindDownInGroup("g"), t.a2);
  t.a1->ReleaseGroup("g");  // the whole tree, from its root
  EXPECT_FALSE(t.a2->Down);
  EXPECT_FALSE(t.b->Down);
  EXPECT_EQ(t.a->FindFirstInGroup("G"), nullptr);

  t.a->SetCurrentItem(t.b);
  EXPECT_TRUE(t.b->IsCurrent);
  t.a->SetCurrentItem(t.a1);
  EXPECT_FALSE(t.b->IsCurrent);
  EXPECT_TRUE(t.a1->IsCurrent);
}

TEST(QueldaTree, InheritedOpacityAndZOrder) {
  Tree t;
  EXPECT_FLOAT_EQ(t.a1->GetOpacity(), 1.0f);
  t.a->SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(t.a1->GetOpacity(), 0.5f);
  EXPECT_FLOAT_EQ(t.a1->GetInkDensity(), 1.0f);
  t.root->SetInkDensity(0.25f);
  EXPECT_FLOAT_EQ(t.a1->GetInkDensity(), 0.25f);
  t.a1->FaceOpacity = -1;
  t.a->FaceOpacity = 0.75f;
  EXPECT_FLOAT_EQ(t.a1->GetFaceOpacity(), 0.75f);

  EXPECT_DOUBLE_EQ(t.root->GetZOrder(), 0);
  EXPECT_DOUBLE_EQ(t.a1->GetZOrder(), 0.02);
  t.a->SetZOrder(5);
  EXPECT_DOUBLE_EQ(t.a1->GetZOrder(), 5.01);
  t.a1->PaintZ = 9;
  EXPECT_DOUBLE_EQ(t.a1->GetPaintZ(), 9);

  // Face and line opacities mark their colours as set.
  t.b->SetLineOpacity(0.5f);
  EXPECT_TRUE(t.b->LineColorSet);
  EXPECT_FALSE(t.b->OpacitySet);

  t.b->SetSize(1, 1);
  t.b->FadeTo(0);
  EXPECT_FALSE(t.b->IsVisible());
  EXPECT_FALSE(t.b->OpacitySet);
  t.b->FadeTo(0.3f);
  EXPECT_TRUE(t.b->IsVisible());
  EXPECT_FLOAT_EQ(t.b->Opacity, 0.3f);
}

TEST(QueldaTree, LinksAndNeighboursThroughTheNode) {
  Tree t;
  // Two link items joining a1 -> b and b -> a2, the connectors owned here.
  TQuelda* l1 = t.root->NewChild<TQuelda>("name(l1);");
  TQuelda* l2 = t.root->NewChild<TQuelda>("name(l2);");
  TConnector c1, c2, bare;
  c1.Owner = l1;
  c2.Owner = l2;
  c1.Connect(t.a1->Node.get(), t.b->Node.get());
  c2.Connect(t.b->Node.get(), t.a2->Node.get());
  bare.Connect(t.b->Node.get(), t.a->Node.get());  // no link item: not counted
  EXPECT_EQ(Names(t.b->GetLinks()), (V{"l2", "l1"}));
  EXPECT_EQ(Names(t.b->GetNeighbours()), (V{"A1", "a1"}));
  EXPECT_EQ(Names(t.a1->GetNeighbours()), (V{"b"}));

  // Deleting an item disconnects its links.
  TQuelda::DeleteItem(t.b);
  EXPECT_FALSE(c1.Connected());
  EXPECT_FALSE(bare.Connected());
  EXPECT_TRUE(t.a1->GetLinks().empty());
}

TEST(QueldaTree, RemovalReleasesHoverAndCaptureAndRefusesParents) {
  auto root = TQuelda::New<TCounted>();
  auto* parent = root->NewChild<TCounted>();
  auto* child = parent->NewChild<TCounted>();
  auto* other = root->NewChild<TCounted>();
  EXPECT_EQ(TCounted::Alive, 4);

  TOnScreen screen;
  root->AttachScreen(&screen);
  EXPECT_EQ(screen.Root, root.get());
  screen.HoverItem = child;
  child->HoverScreen = &screen;
  child->Hover = true;
  TPointingMsg msg;
  msg.Captured = child;
  child->CaptureMsg = &msg;

  // Freeing an item with children is refused before anything happens.
  EXPECT_THROW(parent->Free(), EQuelde);
  try {
    parent->Free();
  } catch (const EQuelde& e) {
    EXPECT_STREQ(e.what(), "have children error");
  }
  EXPECT_EQ(TCounted::Alive, 4);
  EXPECT_EQ(parent->FirstChild(), child);

  TQuelda::DeleteItem(parent);
  EXPECT_EQ(TCounted::Alive, 2);
  EXPECT_EQ(screen.HoverItem, nullptr);
  EXPECT_EQ(msg.Captured, nullptr);
  EXPECT_EQ(root->FirstChild(), other);
  EXPECT_EQ(root->LastChild(), other);

  other->Free();  // no children: fine, and it leaves the tree
  EXPECT_EQ(root->FirstChild(), nullptr);
  TQuelda::DeleteItem(nullptr);

  root.reset();
  EXPECT_EQ(TCounted::Alive, 0);
  EXPECT_EQ(screen.Root, nullptr);
}

// Handler slots: empty until given a callable (an empty std::function
// leaves them empty), called as given, copied apart, emptied by nil.
TEST(QueldaTree, HandlerSlots) {
  auto q = TQuelda::New();
  EXPECT_FALSE(q->OnPress);
  EXPECT_FALSE(q->OnAcceptPointing.Function());
  q->OnPress = std::function<void(TQuelda*)>();
  EXPECT_FALSE(q->OnPress);
  int pressed = 0;
  q->OnPress = [&](TQuelda* Sender) { pressed += Sender == q.get() ? 1 : 100; };
  ASSERT_TRUE(q->OnPress);
  q->OnPress(q.get());
  EXPECT_EQ(pressed, 1);
  q->OnAcceptPointing = [](TQuelda*, TPointF P, TPointingMsg*) { return P.X > 0; };
  EXPECT_TRUE(q->OnAcceptPointing(q.get(), TPointF{1, 0}, nullptr));
  EXPECT_FALSE(q->OnAcceptPointing(q.get(), TPointF{-1, 0}, nullptr));

  auto copy = q->OnPress;
  q->OnPress = nullptr;
  EXPECT_FALSE(q->OnPress);
  ASSERT_TRUE(copy);
  copy(q.get());
  EXPECT_EQ(pressed, 2);
  EXPECT_THROW(q->OnPress(q.get()), std::bad_function_call);
}

TEST(QueldaTree, HoverItemGetsItsLeaveWhenDeleted) {
  auto root = TQuelda::New();
  auto* item = root->NewChild<TCounted>();
  TOnScreen screen;
  screen.HoverItem = item;
  item->HoverScreen = &screen;
  item->Hover = true;
  // The leave handler may fail; the item goes all the same.
  item->OnLeave = [](TQuelda*) { throw std::runtime_error("leave failed"); };
  root->DeleteChildren();
  EXPECT_EQ(screen.HoverItem, nullptr);
  EXPECT_EQ(TCounted::Alive, 0);

  auto* second = root->NewChild<TCounted>();
  screen.HoverItem = second;
  second->HoverScreen = &screen;
  root.reset();
  EXPECT_EQ(screen.HoverItem, nullptr);
}

TEST(QueldaTree, Descriptions) {
  TestEnv::TempDir dir;
  const std::string pic = dir / "pic.jpg";
  TestEnv::WriteFile(dir / "pic.txt",
                     "<quelde>\r\ngroup=tools\r\ndefaultcolor=$0000FF\r\nDefaultPos=BtnDown\r\n</quelde>\r\n"
                     "<context>\r\nParser=sondal2\r\n</context>\r\n");
  auto q = TQuelda::New();
  q->SetFileName(pic);
  q->LoadDescriptionBeside();
  EXPECT_EQ(q->Group, "tools");
  EXPECT_EQ(q->BtnMode, 2);  // no BtnMode key: radio
  EXPECT_EQ(q->Color, 0xFFu);
  EXPECT_TRUE(q->ColorSet);
  EXPECT_TRUE(q->Down);
  EXPECT_EQ(q->GetDescriptionValue("context", "parser"), "sondal2");
  EXPECT_EQ(q->GetDescriptionValue("missing", "parser"), "");

  struct Case {
    const char* text;
    uint8_t mode;
    TColor color;
  } cases[] = {
      {"<quelde>\nBtnMode=Single\ndefaultcolor=12\n</quelde>", 0, 12},
      {"<quelde>\nBtnMode=alt\ndefaultcolor=red\n</quelde>", 1, 0},
      {"<quelde>\nBtnMode=radio\n</quelde>", 2, 0x123456},
  };
  for (const Case& c : cases) {
    auto d = TQuelda::New();
    d->Color = 0x123456;
    d->Description = c.text;
    d->ApplyDescription();
    EXPECT_EQ(d->BtnMode, c.mode) << c.text;
    EXPECT_EQ(d->Color, c.color) << c.text;
  }

  // LoadDescription reads the item's own file; a missing file changes nothing.
  auto e = TQuelda::New();
  e->SetFileName(dir / "pic.txt");
  e->LoadDescription();
  EXPECT_EQ(e->Group, "tools");
  e->SetFileName(dir / "none.txt");
  e->Group = "kept";
  e->LoadDescription();
  e->LoadDescriptionBeside();
  EXPECT_EQ(e->Group, "kept");
}

// Within a load (a folder cache lives), the side texts of many pictures of
// one folder are read as without one: those there are read, the others
// change nothing.
TEST(QueldaTree, SideTextsWithinALoad) {
  TestEnv::TempDir dir;
  const int n = 60;
  const auto name = [](int I) { return "p" + std::to_string(I); };
  for (int i = 0; i < n; i += 3)
    TestEnv::WriteFile(dir / (name(i) + ".txt"), "<quelde>\r\ngroup=g" + std::to_string(i) + "\r\n</quelde>\r\n");
  TestEnv::WriteFile(dir / "p1.TXT", "<quelde>\r\ngroup=upper\r\n</quelde>\r\n");  // not its side text
  const SafePath::TFolderCache load;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < n; ++i) {
      auto q = TQuelda::New();
      q->Group = "none";
      q->SetFileName(dir / (name(i) + ".jpg"));
      q->LoadDescriptionBeside();
      EXPECT_EQ(q->Group, i % 3 == 0 ? "g" + std::to_string(i) : std::string("none")) << i;
    }
}

TEST(QueldaTree, FolderInheritance) {
  Tree t;
  t.root->SetFolder("/pool");
  EXPECT_EQ(t.root->Folder, "/pool/");
  EXPECT_EQ(t.a1->GetFolder(), "/pool/");
  t.a->SetFolder("/other/");
  EXPECT_EQ(t.a1->GetFolder(), "/other/");
  t.a->SetFolder("");
  EXPECT_EQ(t.a->Folder, "");
  EXPECT_EQ(t.a1->GetFolder(), "/pool/");
}

namespace {

// Runs Fn on a thread with a small stack, so that anything that recursed
// once per level of a deep tree would overflow it.
void OnSmallStack(const std::function<void()>& Fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* Arg) -> void* {
    (*static_cast<const std::function<void()>*>(Arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&Fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A chain of Depth items below a new root, each the only child of the one
// before; the deepest is returned through Deepest.
TQueldaPtrOf<TCounted> Chain(int Depth, TQuelda*& Deepest) {
  auto root = TQuelda::New<TCounted>();
  TQuelda* q = root.get();
  for (int i = 0; i < Depth; ++i) q = q->NewChild<TCounted>();
  Deepest = q;
  return root;
}

} // namespace

// Freeing, inheritance and the queries walk deep trees without recursing.
TEST(QueldaTree, DeepTreesWithoutRecursion) {
  {
    TQuelda* deepest = nullptr;
    auto root = Chain(200000, deepest);
    EXPECT_EQ(deepest->Depth(root.get()), 200000);
    EXPECT_NEAR(deepest->GetZOrder(), 2000.0, 1e-6);
    root->SetZOrder(-5);
    EXPECT_NEAR(deepest->GetZOrder(), 1995.0, 1e-6);
    EXPECT_EQ(root->DescendantCount(), 200001);
  }  // the whole chain is freed here
  EXPECT_EQ(TCounted::Alive, 0);

  // A text of 200,000 nested blocks reads to the reader's depth limit.
  TQuelda::ResetRegistry();
  TQuelda::RegisterClass<TCounted>();
  TsText text;
  for (int i = 0; i < 200000; ++i) {
    text.push_back("Counted");
    text.push_back("{");
  }
  auto read = TQuelda::New<TCounted>();
  EXPECT_FALSE(read->ParseTreeLines(text));
  EXPECT_EQ(read->DescendantCount(), TTreeReader::MaxDepth + 1);
  read.reset();
  EXPECT_EQ(TCounted::Alive, 0);

  OnSmallStack([] {
    TQuelda* deepest = nullptr;
    auto root = Chain(5000, deepest);
    deepest->SetOpacity(0.5f);
    EXPECT_NEAR(deepest->GetZOrder(), 50.0, 1e-9);
    TsText lines;
    root->GetTreeLines(lines);
    ASSERT_EQ(lines.size(), 5001u + 2 * 5000u);
    EXPECT_EQ(lines[1], "  {");
    EXPECT_EQ(lines[2], "  Counted posf(0,0);visible(0);");
    EXPECT_EQ(lines[10000], std::string(10000, ' ') + "Counted posf(0,0);opacity(0.5);visible(0);");
    EXPECT_EQ(lines[10001], std::string(10000, ' ') + "}");
    EXPECT_EQ(lines.back(), "  }");
    // Read back, the nesting stops at the reader's depth limit.
    auto copy = TQuelda::New<TCounted>();
    EXPECT_FALSE(copy->ParseTreeLines(lines));
    EXPECT_EQ(copy->DescendantCount(), TTreeReader::MaxDepth + 1);
  });
  EXPECT_EQ(TCounted::Alive, 0);
}

// Placing an item inside itself is refused before anything changes.
TEST(QueldaTree, CyclesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Tree&)> place;
  };
  const Case cases[] = {
      {"AddChild of itself", [](Tree& t) { t.a->AddChild(t.a); }},
      {"AddChild of its parent", [](Tree& t) { t.a1->AddChild(t.a); }},
      {"AddChild of the root", [](Tree& t) { t.a1->AddChild(t.root.get()); }},
      {"InsertAfter its own child", [](Tree& t) { t.root->InsertAfter(t.a, t.a1); }},
      {"AppendSibling into its subtree", [](Tree& t) { t.a1->AppendSibling(t.a); }},
      {"MoveAfter its own child", [](Tree& t) { t.a->MoveAfter(t.a2); }},
      {"MoveAfter a grandchild", [](Tree& t) { t.root->MoveAfter(t.a1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    const V before = Names(t.root->GetTreeItems());
    EXPECT_THROW(c.place(t), EQuelde);
    EXPECT_EQ(Names(t.root->GetTreeItems()), before);
    EXPECT_EQ(t.a2->Root(), t.root.get());
    EXPECT_EQ(t.a->Parent(), t.root.get());
  }

  // A free-standing root refused as a child stays its owner's.
  Tree t;
  TQuelda* rootItem = t.root.get();
  EXPECT_THROW(t.a1->AddChild(std::move(t.root)), EQuelde);
  EXPECT_EQ(t.root.get(), rootItem);

  // Moving within the own level and to an uncle is fine.
  t.a1->MoveAfter(t.b);
  EXPECT_EQ(t.a1->Parent(), t.root.get());
}

namespace {

class TRecordingOp : public TPointingOp {
public:
  void BeginOp(TPoint, TPointF) override {}
  void DragOp(TPoint, TPointF) override {}
  void EndOp(TPoint, TPointF) override {}
  void EnterOp() override { ++Enters; }
  void LeaveOp() override { ++Leaves; }
  int Enters = 0;
  int Leaves = 0;
};

} // namespace

// An operation or a message freed before the items that name them leaves
// nothing dangling (the sanitizers check the reads).
TEST(QueldaTree, OperationsAndMessagesFreedFirst) {
  Tree t;
  auto op = std::make_unique<TRecordingOp>();
  auto second = std::make_unique<TRecordingOp>();
  t.a1->SetOps(op.get(), second.get());
  t.a2->SetPrimaryOp(op.get());  // one operation serves several items
  t.a1->SetHover(true);
  EXPECT_EQ(op->Enters, 1);
  EXPECT_EQ(op->Target, t.a1);
  op.reset();
  EXPECT_EQ(t.a1->PrimaryOp, nullptr);
  EXPECT_EQ(t.a2->PrimaryOp, nullptr);
  EXPECT_EQ(t.a1->SecondaryOp, second.get());
  t.a1->SetHover(false);  // falls to the secondary operation
  EXPECT_EQ(second->Leaves, 1);
  t.a1->SetPrimaryOp(nullptr);
  second.reset();
  EXPECT_FALSE(t.a1->HasPointingHandlers());

  {
    TMouseMsg msg;
    msg.Captured = t.b;
    t.b->CaptureMsg = &msg;
  }
  EXPECT_EQ(t.b->CaptureMsg, nullptr);
  TQuelda::DeleteItem(t.b);
  TQuelda::DeleteItem(t.a);
}

namespace {

class TFailingScreen : public TOnScreen {
public:
  void ClearRoot() override {
    TOnScreen::ClearRoot();
    throw std::runtime_error("screen refused");
  }
};

} // namespace

// Handlers raised while items are freed may fail: the failure is logged and
// the freeing goes on.
TEST(QueldaTree, FailingHandlersDuringTeardown) {
  auto root = TQuelda::New<TCounted>();
  auto* a = root->NewChild<TCounted>();
  auto* b = root->NewChild<TCounted>();
  auto* c = root->NewChild<TCounted>();
  TConnector ab, ac;
  ab.Connect(a->Node.get(), b->Node.get());
  ac.Connect(a->Node.get(), c->Node.get());
  int heard = 0;
  b->Node->OnDisconnect = [&](TNode*, TConnector*, int32_t) {
    ++heard;
    throw std::runtime_error("b will not let go");
  };
  c->Node->OnDisconnect = [&](TNode*, TConnector*, int32_t) { ++heard; };
  TQuelda::DeleteItem(a);
  EXPECT_EQ(heard, 2);  // the failure did not stop the second disconnection
  EXPECT_FALSE(ab.Connected());
  EXPECT_FALSE(ac.Connected());
  EXPECT_EQ(TCounted::Alive, 3);

  TFailingScreen screen;
  root->AttachScreen(&screen);
  root.reset();
  EXPECT_EQ(TCounted::Alive, 0);
  EXPECT_EQ(screen.Root, nullptr);
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_NE(log.find("disconnect handler failed: b will not let go"), std::string::npos);
  EXPECT_NE(log.find("handler failed while freeing an item (screen): screen refused"), std::string::npos);
}
