// The scene painter's stem operations: the cross-fade, the item commands,
// stem pairs, "union" and the upkeep of the stem tree.

#include "canvas/Sondal2LibStemCommands.h"

#include <algorithm>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "items/OnScreen.h"
#include "items/QueldaRelations.h"

namespace {

// Handles on Items, for loops whose steps may free some of them.
template <class T>
std::vector<TQueldaRef> Handles(const std::vector<T*>& Items) {
  return std::vector<TQueldaRef>(Items.begin(), Items.end());
}

} // namespace

// ---- Helpers ----------------------------------------------------------------------------------------

TQldStem* TPainterStems::StemOf(TQuelda* Item, const TStemTree& Tree) {
  // A null Item, an item of another kind, an empty or unknown control and a control that is no
  // stem all end in nullptr, so callers need one test.
  auto* v = dynamic_cast<TQldVirtualImg*>(Item);
  TQldControl* c = v ? Tree.Control(v->ControlName.str()) : nullptr;
  return c && c->Name == "Stem" ? dynamic_cast<TQldStem*>(c) : nullptr;
}

void TPainterStems::Redraw() {
  // Without an owner view, or with a view that has no screen yet, the screen of the painter's root
  // is used, which may be null too.
  TFolderView2* view = FPainter.OwnerView();
  TOnScreen* screen = view && view->Screen ? view->Screen.get() : FPainter.Root()->Screen;
  if (screen) screen->Redraw();
}

void TPainterStems::Update() {
  TFolderView2* view = FPainter.OwnerView();
  TOnScreen* screen = view && view->Screen ? view->Screen.get() : FPainter.Root()->Screen;
  if (screen) screen->Update();
}

template <class T>
T* TPainterStems::Insert() {
  // InsertAtAnchor returns the very item it was given, or null when there is no place for it, so
  // the cast back to T holds.
  return static_cast<T*>(FPainter.InsertAtAnchor(TQuelda::New<T>()));
}

// Both items or neither: if the stem finds no place, the seat already inserted is deleted again.
// After false the two pointers must not be used.
bool TPainterStems::NewPair(TQldStemSeat*& Seat, TQldStem*& Stem) {
  Seat = Insert<TQldStemSeat>();
  if (!Seat) return false;
  Stem = Insert<TQldStem>();
  if (!Stem) {
    TQuelda::DeleteItem(Seat);
    return false;
  }
  Seat->Setup();
  Stem->Setup();
  // The stem names itself as its control and so belongs to its own group; StemOf on a stem can
  // then lead back to that same stem.
  Stem->ControlName = Stem->GetId();
  QueldaRelations::Changed();
  return true;
}

// ---- Stems of the painter's tree -----------------------------------------------------------------------

std::vector<TQldStem*> TPainterStems::StemsOfType(const std::string& Type) { return Tree().StemsOfType(Type); }

// Changes state as well as searching: it clears the flag of the current stem and expects the
// caller to see that the returned one gets it. With three stems and index 2 current, the result is
// (2 + 1) % 3 = 0. With fewer than two stems, or none current, nothing changes.
TQldStem* TPainterStems::NextOfType(const std::string& Type, const TStemTree& Tree) {
  const std::vector<TQldStem*>& all = Tree.StemsOfType(Type);
  if (all.size() < 2) return nullptr;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i]->IsCurrent(Tree)) {
      all[i]->SetCurrent(false, Tree);
      return all[(i + 1) % all.size()];
    }
  return nullptr;
}

void TPainterStems::ApplyStemMode(TQldStem& Stem, const TStemTree& Tree) {
  Stem.ApplyMode(FPainter.StemTimerMode, Tree);
}

// ---- The cross-fade --------------------------------------------------------------------------------------

std::shared_ptr<const TStemTree> TPainterStems::KeptTree() {
  // The fade runs on a timer, so the collected tree is reused until the root, the tree generation
  // or the relations generation differs. Code that edits ControlName must therefore report it
  // through QueldaRelations::Changed.
  const uint64_t tree = TQuelda::TreeGeneration(), relations = QueldaRelations::Generation();
  if (!FKept || FKept->Root() != FPainter.Root() || FKeptTree != tree || FKeptRelations != relations) {
    FKept = std::make_shared<const TStemTree>(FPainter.Root());
    FKeptTree = tree;
    FKeptRelations = relations;
  }
  return FKept;
}

// The temporary shared pointer lives until the end of this statement, so the tree stays valid
// throughout the step.
void TPainterStems::CrossFadeStep() { Step(*KeptTree()); }

void TPainterStems::TimerStep() {
  const TQueldaRef painter(&FPainter);
  for (int i = 0; i < 3; ++i) {
    // Fetched again on each pass, since a step can change the scene, and held here so that a
    // rebuild of the kept tree cannot free the one in use.
    const std::shared_ptr<const TStemTree> tree = KeptTree();
    // Step returns false once the painter is gone; the handle is tested as well, because the next
    // pass would read its members.
    if (!Step(*tree) || !painter) return;
  }
}

bool TPainterStems::Step(const TStemTree& Tree) {
  const int32_t mode = FPainter.StemTimerMode;
  for (TQldStem* s : Tree.Stems()) {
    const std::vector<TQldStemSeat*>& seats = s->SeatsOfType(Tree);
    if (s->IsCurrent(Tree)) {
      // Clamped to exactly 1.0f: Phase 0.95 with a FadeStep of 0.1 gives 1.0, not 1.05. The
      // hand-over test below compares with == and depends on this.
      if (!(s->Phase > 1.0f)) s->Phase = std::min(s->Phase + s->FadeStep, 1.0f);
      s->FitToSeats(seats, mode, Tree);
    } else if (!(s->Phase < 0.0f)) {
      // The opposite fade, clamped at 0: 0.05 less 0.1 gives 0. At 0 the stem is no longer fitted
      // to its seats, though its mode is still applied.
      s->Phase = std::max(s->Phase - s->FadeStep, 0.0f);
      if (s->Phase > 0) s->FitToSeats(seats, mode, Tree);
    }
    ApplyStemMode(*s, Tree);
    // Only a fully faded-in current stem can hand over, and only when the draw gives 1, so the
    // time a stem stays up varies. On false the loop ends at once, as the painter may no longer
    // exist.
    if (s->IsCurrent(Tree) && s->Phase == 1.0f && Low::Random(100) == 1 && !HandOver(*s, Tree)) return false;
  }
  return true;
}

bool TPainterStems::HandOver(TQldStem& Stem, const TStemTree& Tree) {
  // From here until IsCurrent is called on the next stem, no stem of this type carries the flag.
  TQldStem* next = NextOfType(Stem.StemType, Tree);
  if (!next) return true;
  if (TFolderView2* view = FPainter.OwnerView()) {
    const TQueldaRef painter(&FPainter);
    // In mode 3 the outgoing group is floated before the incoming one is fixed. In the other modes
    // only the incoming group is moved.
    if (FPainter.StemTimerMode == 3) view->GroupToFloat(Stem.Members(Tree));
    view->SetGroupMovable(Stem.Members(Tree), true);
    view->GroupToFixed(next->Members(Tree));
    view->SetGroupMovable(next->Members(Tree), false);
    view->CaptureMovieFrame();
    // The view calls above may free the painter; false tells Step and TimerStep to stop without
    // touching it again.
    if (!painter) return false;
  }
  // No stem of the type is flagged now: the next one's query takes the flag.
  next->IsCurrent(Tree);
  return true;
}

// ---- Item commands -----------------------------------------------------------------------------------------

int32_t TPainterStems::SelectionCase(TQuelda* Item) {
  auto* v = dynamic_cast<TQldVirtualImg*>(Item);
  if (!v) return 0;
  int32_t n = 0, s = 0;
  bool f = false;
  for (TQuelda* m : v->GetControlGroup()) {
    // Seats and stems belong to the group too but are not counted, or a lone picture would never
    // come out as case 1.
    if (!FolderKinds::IsViPack(m)) continue;
    ++n;
    if (!m->Selected) continue;
    ++s;
    f = f || m == Item;
  }
  if (!f) return 0;
  if (n == 1 && s == 1) return 1;
  if (n > 1 && s == n) return 2;
  if (n > 1 && s == 1) return 3;
  if (n > 1 && s < n) return 4;
  return 0;
}

bool TPainterStems::AddToGroup(TQuelda* Item) {
  TQldStem* stem = FolderKinds::IsViPack(Item) ? StemOf(Item, Tree()) : nullptr;
  if (!stem) return false;
  // Read before SelectAllPictures clears the very selection it counts. The selection is cleared
  // even when the command is then refused.
  const int32_t c = SelectionCase(Item);
  const std::string id = stem->GetId();
  FPainter.SelectAllPictures(false);
  if (c == 0) return false;
  FPainter.PendingGroup = id;
  return true;
}

int32_t TPainterStems::PrepareStemCase(TQuelda* Item) {
  if (!FolderKinds::IsViPack(Item) || !StemOf(Item, Tree())) return 0;
  const int32_t c = SelectionCase(Item);
  // Case 4 is refused: a partial selection of several pictures is neither the whole stem nor a
  // single picture to split off.
  if (c < 1 || c > 3) return 0;
  // The picture gets a stem of its own first, so what follows acts on it alone and not on the rest
  // of its group.
  if (c == 3) SplitOff(Item);
  return c;
}

bool TPainterStems::MakeParadigm(TQuelda* Item) {
  if (!PrepareStemCase(Item)) return false;
  MakeParadigmStem(Item);
  FPainter.SelectAllPictures(false);
  return true;
}

bool TPainterStems::SetStemMakerFromItem(TQuelda* Item) {
  if (!PrepareStemCase(Item)) return false;
  TakeStemMaker(Item);
  return true;
}

void TPainterStems::TakeStemMaker(TQuelda* Item) {
  // Looked up anew, because PrepareStemCase may just have moved the item to another stem.
  if (TQldStem* stem = StemOf(Item, Tree())) FPainter.SetStemMaker(stem->GetId());
}

void TPainterStems::ToggleStemLock(TQuelda* Item) {
  if (TQldStem* stem = StemOf(Item, Tree())) stem->Locked = !stem->Locked;
}

void TPainterStems::ChangeStem(TQuelda* Item) {
  const TStemTree tree = Tree();
  if (TQldStem* stem = StemOf(Item, tree))
    if (TQldStem* next = NextOfType(stem->StemType, tree)) {
      next->SetCurrent(true, tree);
      ApplyStemMode(*stem, tree);
      ApplyStemMode(*next, tree);
      next->FitIntoSeat(tree);
      next->RefitChildren(tree);
    }
  Redraw();
}

void TPainterStems::SplitOff(TQuelda* Item) {
  TQldStem* stem = StemOf(Item, Tree());
  TQldStemSeat* seat = nullptr;
  TQldStem* own = nullptr;
  if (stem && NewPair(seat, own)) {
    // The new seat joins the old stem's group but takes the new stem's type, so the split-off stem
    // sits inside the old one. Item then moves to the new stem's group.
    seat->ControlName = stem->GetId();
    seat->StemType = own->StemType;
    static_cast<TQldVirtualImg*>(Item)->ControlName = own->GetId();
    QueldaRelations::Changed();
  }
  Redraw();
}

void TPainterStems::MakeParadigmStem(TQuelda* Item) {
  TQldStem* stem = StemOf(Item, Tree());
  if (!stem) {
    Redraw();
    return;
  }
  // New items go right behind the stem's previous sibling, that is, before the stem itself. With
  // P, stem in order, one seat copy gives P, copy, alt, stem. The anchor stays set until Commit
  // clears it.
  FPainter.SetZAnchor(stem->PrevSibling());
  auto* alt = Insert<TQldStem>();
  if (!alt) {
    Redraw();
    return;
  }
  alt->Setup();
  alt->ControlName = alt->GetId();
  // Sharing the type is what makes the new stem an alternative: NextOfType goes round the stems of
  // one type.
  alt->StemType = stem->StemType;
  QueldaRelations::Changed();
  alt->SetOrgBox(stem->OrgBox);
  alt->SetPosF(stem->X, stem->Y);
  // Collected only now, so that it includes the new stem with its type and group.
  const TStemTree tree = Tree();
  alt->SetCurrent(true, tree);
  stem->SetCurrent(false, tree);
  ApplyStemMode(*stem, tree);
  // The seats of the stem, copied into the alternative's group.
  std::vector<TQldStemSeat*> seats;
  for (TQldVirtualImg* m : stem->Members(tree))
    if (m->Name == "StemSeat")
      if (auto* t = dynamic_cast<TQldStemSeat*>(m)) seats.push_back(t);
  for (TQldStemSeat* m : seats) {
    auto* copy = Insert<TQldStemSeat>();
    if (!copy) break;
    copy->Setup();
    copy->ControlName = alt->GetId();
    copy->StemType = m->StemType;
    QueldaRelations::Changed();
    copy->SetOrgBox(m->OrgBox);
    copy->SetPosF(m->X, m->Y);
  }
  // The next drawing joins the alternative, and SelectTool starts no further pair while this is
  // set.
  FPainter.PendingGroup = alt->GetId();
  Redraw();
}

// ---- Pairs and the tree --------------------------------------------------------------------------------------

void TPainterStems::StartStemPair() {
  // A stem maker whose stem is gone names an Id the next control may get:
  // the new seat would join its own stem's group.
  if (!FPainter.StemMaker.empty()) {
    TQldControl* maker = Tree().Control(FPainter.StemMaker);
    if (!maker || maker->Name != "Stem" || !dynamic_cast<TQldStem*>(maker)) {
      QldIo::LogLine("stem maker " + FPainter.StemMaker + " is no stem of the scene: the new seat is top-level");
      FPainter.SetStemMaker(std::string());
    }
  }
  TQldStemSeat* seat = nullptr;
  TQldStem* stem = nullptr;
  if (!NewPair(seat, stem)) return;
  // With an empty stem maker this leaves the seat top-level; otherwise the seat, and with it the
  // new stem, goes under the chosen stem.
  seat->ControlName = FPainter.StemMaker;
  seat->StemType = stem->StemType;
  QueldaRelations::Changed();
  FPainter.PendingGroup = stem->GetId();
  seat->Anchored = true;
  Update();
}

void TPainterStems::UniteLooseItems() {
  FPainter.SetStemMaker(std::string());
  FPainter.PendingGroup.clear();
  // Gathered before StartStemPair, whose new seat also has an empty ControlName and would
  // otherwise be put into its own stem's group.
  std::vector<TQueldaRef> loose;
  TQuelda* root = FPainter.Root();
  for (TQuelda* q = root; q; q = root->NextInTree(q))
    if (FolderKinds::IsViPack(q) || dynamic_cast<TQldStemSeat*>(q))
      if (static_cast<TQldVirtualImg*>(q)->ControlName.empty()) loose.emplace_back(q);
  if (loose.empty()) return;
  StartStemPair();
  // If no pair could be made, PendingGroup is still empty and the items simply remain loose.
  for (const TQueldaRef& r : loose)
    if (auto* v = static_cast<TQldVirtualImg*>(r.Get())) v->ControlName = FPainter.PendingGroup;
  QueldaRelations::Changed();
  FPainter.PendingGroup.clear();
}

void TPainterStems::AdjustStemTree() {
  // 1. Empty stems go with their groups; the pending stem has its pictures
  //    still to come. The tree is collected once: the groups to delete are
  //    all found first and held by handles, since deleting one member may
  //    free others (its children) and a stem may sit in another's group.
  //    Items deleted meanwhile are not looked at again.
  {
    std::vector<TQueldaRef> doomed;
    {
      // The inner scope ends the tree's life before the deletions, so no pointer it holds can be
      // used after its item is freed.
      const TStemTree tree = Tree();
      for (TQldStem* stem : tree.Stems()) {
        if ((!FPainter.PendingGroup.empty() && stem->GetId() == FPainter.PendingGroup) || !stem->IsEmpty(tree))
          continue;
        const std::vector<TQldVirtualImg*>& members = stem->Members(tree);
        doomed.insert(doomed.end(), members.begin(), members.end());
      }
    }
    // A member already freed together with its parent arrives here as nil, so this relies on
    // DeleteItem accepting that.
    for (const TQueldaRef& m : doomed) TQuelda::DeleteItem(m.Get());
  }
  // 2. Top-level seats stay where they are.
  TQuelda* root = FPainter.Root();
  for (TQuelda* q = root; q; q = root->NextInTree(q))
    if (q->Name == "StemSeat")
      if (auto* v = dynamic_cast<TQldVirtualImg*>(q); v && v->ControlName.empty()) v->Anchored = true;
  // 3. Every stem shown; the current one of its type onto its seat.
  const TStemTree tree = Tree();
  for (TQldStem* s : tree.Stems()) {
    ApplyStemMode(*s, tree);
    TQldStem* current = s->CurrentOfType(tree);
    if (TQldStemSeat* seat = current->FindSeat(tree)) current->FitToSeat(*seat, tree);
  }
  Redraw();
}

void TPainterStems::DeleteStemGroup(TQldStem& Stem) {
  // A stem made by NewPair is a member of its own group, so Stem itself may be deleted here and
  // must not be used after the call.
  const std::vector<TQueldaRef> members = Handles(Stem.GetControlGroup());
  // A member may hold others as children: those read nil once it is gone.
  for (const TQueldaRef& m : members) TQuelda::DeleteItem(m.Get());
}

void TPainterStems::ShowAllStemMembers() {
  const TStemTree tree = Tree();
  for (TQldStem* s : tree.Stems()) s->ShowGroup(true, false, tree);
  Redraw();
}

void TPainterStems::SettleStemGroups() {
  TFolderView2* view = FPainter.OwnerView();
  if (!view) return;
  // The tree is a temporary that is gone before the loop body runs; the handles are copied out of
  // it and keep the loop valid. An item freed by an earlier pass reads nil.
  for (const TQueldaRef& r : Handles(Tree().Stems())) {
    view->GroupToFloat(r.Get());
    view->GroupToFixed(r.Get());
  }
  Redraw();
}

void TPainterStems::SetStemsMovable(bool Value) {
  TFolderView2* view = FPainter.OwnerView();
  if (!view) return;
  const TStemTree tree = Tree();
  for (TQldStem* s : tree.Stems()) view->SetGroupMovable(s, Value);
}
