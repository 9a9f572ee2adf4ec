// Stems and seats: their statements, the current flags, display and fitting.

#include "canvas/Sondal2LibStems.h"

#include <cmath>
#include <typeinfo>
#include <unordered_set>

#include "canvas/FolderKinds.h"
#include "foundation/QldIo.h"
#include "foundation/QueldeText.h"
#include "items/QldVirtualImgPack.h"
#include "items/QueldaRelations.h"
#include "items/QueldaScript.h"

namespace {

// The collection, Setup and the parent lookups all compare or write these two item names, so an
// item under another name takes no part in any stem relation, even when its class fits.
const std::string kStemName = "Stem";
const std::string kSeatName = "StemSeat";

template <class T>
const std::vector<T*>& Lookup(const std::unordered_map<std::string, std::vector<T*>>& Map, const std::string& Key) {
  // One shared empty list lets the lookup return a reference in every case, so a caller can loop
  // over the result without a test for a missing key.
  static const std::vector<T*> none;
  if (Key.empty()) return none;
  const auto it = Map.find(Key);
  return it == Map.end() ? none : it->second;
}

// Member moved by (-DX, -DY), then zoomed by F about the point (0, 0) of
// Pivot, repainted where it was and where it is.
void MoveAndZoom(TQldVirtualImg& Member, double DX, double DY, const TQuelda& Pivot, double F) {
  // The first call marks the old place and the last one the new, so the order around the move
  // matters: without the first, the picture would stay painted where it was.
  Member.InvalidateWithLinks();
  Member.OffsetF(-DX, -DY);
  // The zoom starts only after the offset, so the view box and the mapped pivot point are read
  // with Member already in its moved place.
  Member.BeginZoom(Member.GetViewBox(), Member.MapPointF(TPointF{0, 0}, &Pivot));
  Member.ZoomAbout(F);
  Member.InvalidateWithLinks();
}

// The statement StemType("Type"); (nothing for an empty type).
std::string StemTypeStatement(const std::string& Type) {
  if (Type.empty()) return std::string();
  return QueldeLow::FormatCall("StemType", {Quelda::QuotedArg("StemType", Type)}, 3);
}

// Statement as StemType("..."), consumed into Type.
bool ParseStemType(std::string& Statement, std::string& Type) {
  std::string a[1];
  if (!QueldeLow::ParseCall("StemType", 1, Statement, a)) return false;
  Type = Quelda::QuotedValue("StemType", a[0]);
  // An emptied statement is the sign that it was consumed. On a mismatch the function returns
  // before this, and Type keeps its value.
  Statement.clear();
  return true;
}

} // namespace

// ---- TQldFVControl --------------------------------------------------------------------------------

void TQldFVControl::AssignControlFile() {
  const std::string id = Root()->NextId("cntrl", 5);
  std::string folder = GetFolder();
  // The slash is added only when missing: folder "a/b" gives "a/b/cntrl00001.quelde", and an empty
  // folder gives the bare file name.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  SetFileName(folder + id + ".quelde");
  SetOpacity(1.0f);
}

// ---- TStemTree -----------------------------------------------------------------------------------------

TStemTree::TStemTree(TQuelda* Root) : FRoot(Root) {
  if (!Root) return;
  for (TQuelda* q = Root; q; q = Root->NextInTree(q)) {
    // Most items of a scene are pictures: their exact type spares the
    // casts (this walk runs on every tick of the painter).
    const bool picture = typeid(*q) == typeid(TQldViPack);
    // The static cast is sound because typeid matched exactly. A class derived from TQldViPack
    // fails that match and takes the dynamic cast instead.
    auto* v = picture ? static_cast<TQldViPack*>(q) : dynamic_cast<TQldVirtualImg*>(q);
    if (!v) continue;
    // This comes before the pictures are skipped, because groups must hold pictures as well as
    // controls.
    if (!v->ControlName.empty()) FGroups[v->ControlName.str()].push_back(v);
    if (picture) continue;
    auto* c = dynamic_cast<TQldControl*>(v);
    if (!c) continue;
    FControls.emplace(c->GetId(), c);  // the first of an Id wins
    if (c->Name == kStemName) {
      if (auto* s = dynamic_cast<TQldStem*>(c)) {
        FStems.push_back(s);
        // A stem without a type stays in the full list but enters no type list, so it has no
        // alternatives and no seats.
        if (!s->StemType.empty()) FStemsByType[s->StemType].push_back(s);
      }
    } else if (c->Name == kSeatName) {
      if (auto* t = dynamic_cast<TQldStemSeat*>(c)) {
        // The parent is left nil for now, since the walk may meet a seat before the stem that
        // holds it.
        FSeatParents.emplace(t, nullptr);
        if (!t->StemType.empty()) FSeatsByType[t->StemType].push_back(t);
      }
    }
  }
  // The lists live in the maps' nodes, which stay where they are.
  for (TQldStem* s : FStems)
    FStemLinks.emplace(s, TStemLinks{&StemsOfType(s->StemType), &SeatsOfType(s->StemType), &Group(s->ControlName.str())});
  // With every control known, each seat's control name can be resolved. A seat whose control is
  // missing or is no stem keeps a nil parent.
  for (auto& [seat, parent] : FSeatParents) {
    TQldControl* c = Control(seat->ControlName);
    parent = c && c->Name == kStemName ? dynamic_cast<TQldStem*>(c) : nullptr;
  }
}

const TStemTree::TStemLinks* TStemTree::LinksOf(const TQldStem* Stem) const {
  const auto it = FStemLinks.find(Stem);
  return it == FStemLinks.end() ? nullptr : &it->second;
}

bool TStemTree::ParentOf(const TQldStemSeat* Seat, TQldStem*& Parent) const {
  const auto it = FSeatParents.find(Seat);
  if (it == FSeatParents.end()) return false;
  Parent = it->second;
  return true;
}

const std::vector<TQldStem*>& TStemTree::StemsOfType(const std::string& Type) const {
  return Lookup(FStemsByType, Type);
}

const std::vector<TQldStemSeat*>& TStemTree::SeatsOfType(const std::string& Type) const {
  return Lookup(FSeatsByType, Type);
}

const std::vector<TQldVirtualImg*>& TStemTree::Group(const std::string& Name) const { return Lookup(FGroups, Name); }

TQldControl* TStemTree::Control(const std::string& Id) const {
  // The walk stores controls under whatever Id they have, even an empty one. This test keeps a
  // top-level seat, whose control name is empty, from finding such a control as its parent.
  if (Id.empty()) return nullptr;
  const auto it = FControls.find(Id);
  return it == FControls.end() ? nullptr : it->second;
}

// ---- TQldStemSeat --------------------------------------------------------------------------------------

void TQldStemSeat::ParseStatement(std::string& Statement) {
  TQldFVControl::ParseStatement(Statement);
  if (!Statement.empty()) ParseStemType(Statement, StemType);
}

std::string TQldStemSeat::GetScript() { return TQldFVControl::GetScript() + StemTypeStatement(StemType); }

void TQldStemSeat::Loaded() {
  TQldFVControl::Loaded();
  SetGlyph();
  SetVisible(false);
}

void TQldStemSeat::Setup() {
  // The file name comes first because the control's Id follows from it, and SetGlyph copies that
  // Id into the hint.
  AssignControlFile();
  Name = kSeatName;
  // The painter's kept collection is made again after a change of names; this call reports the new
  // name so that the next step sees the seat.
  QueldaRelations::Changed();
  SetGlyph();
  SetSize(100, 100);
  SetVScreen(0, 0, 100, 100);
  SetVisible(false);
  Refresh();
}

void TQldStemSeat::SetGlyph() {
  Label.assign(1, 'o');
  Hint = GetId();
}

TQldStem* TQldStemSeat::ParentStem(const TStemTree& Tree) const {
  // A seat the collection holds is answered here even when its parent is nil. Only a seat unknown
  // to it falls through to the lookup by control name.
  if (TQldStem* p = nullptr; Tree.ParentOf(this, p)) return p;
  TQldControl* c = Tree.Control(ControlName);
  return c && c->Name == kStemName ? dynamic_cast<TQldStem*>(c) : nullptr;
}

TQldStem* TQldStemSeat::CurrentStem(const TStemTree& Tree) const {
  // The first IsCurrent call already settles the flags of the whole type. When no stem was
  // flagged, the first in tree order therefore becomes the current one and is returned.
  for (TQldStem* s : Tree.StemsOfType(StemType))
    if (s->IsCurrent(Tree)) return s;
  return nullptr;
}

// ---- TQldStem: statements --------------------------------------------------------------------------------

void TQldStem::ParseStatement(std::string& Statement) {
  TQldFVControl::ParseStatement(Statement);
  if (Statement.empty() || ParseStemType(Statement, StemType)) return;
  std::string a[1];
  if (QueldeLow::ParseCall("locked", 1, Statement, a)) {
    // The default of 1 makes an unreadable argument lock the stem, while any other number unlocks
    // it: locked(0) and locked(2) both give false.
    Locked = QueldeLow::StrToIntDef(a[0], 1) == 1;
    Statement.clear();
  }
}

std::string TQldStem::GetScript() {
  std::string s = TQldFVControl::GetScript() + StemTypeStatement(StemType);
  if (Locked) s += QueldeLow::FormatCall("locked", {1}, 3);
  return s;
}

void TQldStem::Loaded() {
  TQldFVControl::Loaded();
  SetGlyph();
  SetVisible(false);
}

void TQldStem::Setup() {
  AssignControlFile();
  Name = kStemName;
  StemType = GetId();
  // Name and StemType are both set before the change is reported, so a collection made afterwards
  // files the stem under its new type.
  QueldaRelations::Changed();
  // A new stem is the only one of its type: its own Id.
  Current = true;
  SetGlyph();
  SetSize(100, 100);
  SetVScreen(0, 0, 100, 100);
  SetVisible(false);
  Refresh();
}

void TQldStem::SetGlyph() {
  Label.assign(1, 'Y');
  Hint = GetId();
}

// ---- TQldStem: current flags --------------------------------------------------------------------------

const std::vector<TQldStem*>& TQldStem::StemsOfSameType(const TStemTree& Tree) const {
  // The links spare a lookup by string on each step. A stem the collection does not hold falls
  // back to the lookup by its type.
  const TStemTree::TStemLinks* l = Tree.LinksOf(this);
  return l ? *l->SameType : Tree.StemsOfType(StemType);
}

const std::vector<TQldStemSeat*>& TQldStem::SeatsOfType(const TStemTree& Tree) const {
  const TStemTree::TStemLinks* l = Tree.LinksOf(this);
  return l ? *l->Seats : Tree.SeatsOfType(StemType);
}

const std::vector<TQldVirtualImg*>& TQldStem::Members(const TStemTree& Tree) const {
  const TStemTree::TStemLinks* l = Tree.LinksOf(this);
  return l ? *l->Members : Tree.Group(ControlName);
}

TQldStem* TQldStem::CurrentOfType(const TStemTree& Tree) {
  const std::vector<TQldStem*>& all = StemsOfSameType(Tree);
  TQldStem* current = nullptr;
  // Each flagged stem replaces the one before, so the last wins: flags 1, 0, 1 leave only the
  // third stem set.
  for (TQldStem* s : all)
    if (s->Current) current = s;
  if (!current) current = this;
  // For an empty type the list is empty, so this writes nothing and the stem itself is the answer.
  for (TQldStem* s : all) s->Current = s == current;
  return current;
}

// This question can change flags, for this stem and for others of its type, which is why it is not
// const.
bool TQldStem::IsCurrent(const TStemTree& Tree) { return CurrentOfType(Tree) == this; }

void TQldStem::MakeCurrent(const TStemTree& Tree) {
  // Every flag is cleared first, this stem's included, so its own must be set after the loop.
  for (TQldStem* s : StemsOfSameType(Tree)) s->Current = false;
  Current = true;
}

void TQldStem::SetCurrent(bool Value, const TStemTree& Tree) {
  // Clearing the flag names no successor: with two or more stems the type may be left with none
  // flagged until the next CurrentOfType call picks the stem it is asked on.
  if (Value)
    MakeCurrent(Tree);
  else
    Current = StemsOfSameType(Tree).size() == 1;
}

TQldStemSeat* TQldStem::FindSeat(const TStemTree& Tree) {
  // Top-level seats have no parent and are passed over here, so FitIntoSeat and FitSeatToSelf act
  // only on nested seats.
  for (TQldStemSeat* t : SeatsOfType(Tree))
    if (TQldStem* p = t->ParentStem(Tree); p && p->IsCurrent(Tree)) return t;
  return nullptr;
}

bool TQldStem::IsEmpty(const TStemTree& Tree) const {
  // Stems and seats do not count as pictures, so a group that holds only seats is empty.
  for (TQldVirtualImg* m : Members(Tree))
    if (FolderKinds::IsViPack(m)) return false;
  return true;
}

// ---- TQldStem: fitting ----------------------------------------------------------------------------------

bool Sondal2Lib::MeasureFit(TQldStem& Stem, TQldStemSeat& Seat, TStemFit& Fit) {
  // A seat in the stem's own group would move with it: no fit ends there.
  if (!Seat.ControlName.empty() && Seat.ControlName == Stem.ControlName) return false;
  // Both offsets are committed before any position or box is read, so that the measures below
  // include them.
  Stem.CommitOffset();
  Seat.CommitOffset();
  const TRectF bs = Stem.GetViewBox(), bt = Seat.GetViewBox();
  const double ws = bs.Right - bs.Left, wt = bt.Right - bt.Left;
  // The negated comparison also refuses a NaN width, which a plain test for ws <= 0 would let
  // through.
  if (!(ws > 0) || !(wt > 0) || !std::isfinite(ws) || !std::isfinite(wt)) return false;
  Fit.DX = (Stem.X + bs.Left) - (Seat.X + bt.Left);
  Fit.DY = (Stem.Y + bs.Top) - (Seat.Y + bt.Top);
  // Only widths decide the factor; the height follows by the same scale. A stem 200 wide on a seat
  // 100 wide gives F = 0.5 and FBack = 2.
  Fit.F = wt / ws;
  Fit.FBack = ws / wt;
  // Two finite widths can still overflow or underflow when divided, so both ratios are tested
  // again.
  return std::isfinite(Fit.DX) && std::isfinite(Fit.DY) && Fit.F > 0 && std::isfinite(Fit.F) && Fit.FBack > 0 &&
         std::isfinite(Fit.FBack);
}

void TQldStem::FitToSeat(TQldStemSeat& Seat, const TStemTree& Tree) {
  Sondal2Lib::TStemFit fit;
  if (!Sondal2Lib::MeasureFit(*this, Seat, fit)) return;
  // A stem already in place is left alone, which spares moving and repainting the whole group.
  if (fit.DX == 0 && fit.DY == 0 && fit.F == 1.0) return;
  // The fit is measured once, before the stem moves along with its group. With view boxes starting
  // at 0, a stem at X 300, 200 wide, and a seat at X 100, 100 wide, give DX = 200 and F = 0.5: a
  // point at 340 goes to 140, then to 120 by the zoom about 100.
  for (TQldVirtualImg* m : Members(Tree)) MoveAndZoom(*m, fit.DX, fit.DY, Seat, fit.F);
}

void TQldStem::FitSeat(TQldStemSeat& Seat) {
  Sondal2Lib::TStemFit fit;
  if (!Sondal2Lib::MeasureFit(*this, Seat, fit)) return;
  if (fit.DX == 0 && fit.DY == 0 && fit.FBack == 1.0) return;
  // The signs are turned because MoveAndZoom subtracts its offsets, and the stem is now the pivot.
  // With DX = 200 a seat at X 100 lands at 300 and doubles its width for FBack = 2.
  MoveAndZoom(Seat, -fit.DX, -fit.DY, *this, fit.FBack);
}

void TQldStem::FitToSeats(const std::vector<TQldStemSeat*>& Seats, int32_t Mode, const TStemTree& Tree) {
  if (Seats.empty()) {
    Phase = 0;
    ApplyMode(Mode, Tree);
    return;
  }
  // With one seat the stem is always fitted and takes over its parent's phase, so it fades
  // together with the parent. On a top-level seat it keeps its own phase, and the mode is not
  // applied.
  if (Seats.size() == 1) {
    FitToSeat(*Seats[0], Tree);
    if (TQldStem* p = Seats[0]->ParentStem(Tree)) {
      Phase = p->Phase;
      ApplyMode(Mode, Tree);
    }
    return;
  }
  double w = 0;
  for (TQldStemSeat* t : Seats)
    if (TQldStem* p = t->ParentStem(Tree)) w += p->Phase;
  // Parents at phases 0.6 and 0.3 give a phase of 0.9 and no move. Past this point w is at least
  // 1, so the divisions below are sound and at least one seat has a parent.
  if (w < 1.0) {
    Phase = static_cast<float>(w);
    ApplyMode(Mode, Tree);
    return;
  }
  // A fit weighted by the parents' phases; one seat whose fit cannot be
  // measured leaves the stem where it is.
  CommitOffset();
  double dx = 0, dy = 0, ff = 0;
  TQldStemSeat* last = nullptr;
  for (TQldStemSeat* t : Seats) {
    TQldStem* p = t->ParentStem(Tree);
    if (!p) continue;
    Sondal2Lib::TStemFit fit;
    if (!Sondal2Lib::MeasureFit(*this, *t, fit)) return;
    // Each seat pulls by its parent's share. Phases 0.75 and 0.25 with DX 40 and 80 give 50, and
    // factors 1 and 2 give 1.25.
    dx += p->Phase * fit.DX;
    dy += p->Phase * fit.DY;
    ff += p->Phase * fit.F;
    // The zoom needs a single pivot, and the last seat with a parent supplies it. It cannot be nil
    // after the loop, since w would then have been 0.
    last = t;
  }
  dx /= w;
  dy /= w;
  ff /= w;
  if (dx == 0 && dy == 0 && ff == 1.0) return;
  if (!std::isfinite(dx) || !std::isfinite(dy) || !(ff > 0) || !std::isfinite(ff)) return;
  // Unlike FitToSeat, this fit leaves anchored members where they are.
  for (TQldVirtualImg* m : Members(Tree))
    if (!m->Anchored) MoveAndZoom(*m, dx, dy, *last, ff);
  // The seats of this group may have moved with it, so the stems seated in them are fitted again.
  RefitChildren(Tree);
}

void TQldStem::FitIntoSeat(const TStemTree& Tree) {
  if (!IsCurrent(Tree)) return;
  if (TQldStemSeat* t = FindSeat(Tree)) FitToSeat(*t, Tree);
}

void TQldStem::FitSeatToSelf(const TStemTree& Tree) {
  if (!IsCurrent(Tree)) return;
  if (TQldStemSeat* t = FindSeat(Tree)) FitSeat(*t);
}

// Depth first through the seats of each group, with a stack of its own: a
// nesting read from a file decides the depth. Each stem is fitted and
// descended into once; a stem already on the path closes a cycle and is
// passed over.
class TStemRefit {
public:
  static void Run(TQldStem& Top, const TStemTree& Tree) {
    struct TFrame {
      TQldStem* Stem;
      const std::vector<TQldVirtualImg*>* Members;
      size_t Next;
    };
    std::vector<TFrame> stack{{&Top, &Top.Members(Tree), 0}};
    std::unordered_set<const TQldStem*> visited{&Top}, path{&Top};
    while (!stack.empty()) {
      // This reference ends with the push at the bottom of the loop, which may move the frames, so
      // it must not be used after that. Next is advanced beforehand, so the frame resumes at the
      // following member.
      TFrame& f = stack.back();
      if (f.Next >= f.Members->size()) {
        path.erase(f.Stem);
        stack.pop_back();
        continue;
      }
      TQldVirtualImg* m = (*f.Members)[f.Next++];
      if (m->Name != kSeatName) continue;
      auto* seat = dynamic_cast<TQldStemSeat*>(m);
      TQldStem* c = seat ? seat->CurrentStem(Tree) : nullptr;
      if (!c) continue;
      // The path is tested before the visited set, which also holds every stem on the path; the
      // other way round a cycle would pass unlogged. If A seats B and B has a seat of A's type,
      // the walk stops at that seat when A is current.
      if (path.count(c)) {
        if (!c->FCycleLogged) {
          c->FCycleLogged = true;
          QldIo::LogLine("stem " + c->GetId() + " holds itself through its seats: the loop is passed over");
        }
        continue;
      }
      // Two seats may call for the same stem. The first one reached gets it, and the second is
      // skipped without a log line.
      if (!visited.insert(c).second) continue;
      // The stem is fitted before its own seats are visited, because they move with its group and
      // the deeper fits must measure their final boxes.
      c->FitToSeat(*seat, Tree);
      path.insert(c);
      stack.push_back({c, &c->Members(Tree), 0});
    }
  }
};

void TQldStem::RefitChildren(const TStemTree& Tree) {
  if (IsCurrent(Tree)) TStemRefit::Run(*this, Tree);
}

// ---- TQldStem: display -----------------------------------------------------------------------------------

void TQldStem::ShowGroup(bool PicturesVisible, bool ControlsVisible, const TStemTree& Tree) {
  for (TQldVirtualImg* m : Members(Tree)) {
    // Fading may have left members partly transparent, so full opacity is restored before they are
    // shown or hidden.
    m->SetOpacity(1.0f);
    m->SetVisible(FolderKinds::IsControl(m) ? ControlsVisible : PicturesVisible);
    m->Invalidate();
  }
}

void TQldStem::ApplyMode(int32_t Mode, const TStemTree& Tree) {
  if (Mode == 0)
    ShowByCurrent(Tree);
  else if (Mode >= 1 && Mode <= 3)
    ShowByPhase(Mode, Tree);
}

void TQldStem::ShowByCurrent(const TStemTree& Tree) {
  // The flag is read once before the loop, as the question walks all stems of the type and one
  // answer serves the whole group.
  const bool c = IsCurrent(Tree);
  for (TQldVirtualImg* m : Members(Tree))
    if (!FolderKinds::IsControl(m)) m->SetVisible(c);
}

void TQldStem::ShowByPhase(int32_t Mode, const TStemTree& Tree) {
  // Modes 2 and 3 keep a picture at least half visible for phases from 0 to 1: phase 0 gives 0.5,
  // 0.4 gives 0.7 and 1 gives 1.
  const float v = Mode == 1 ? Phase : Phase / 2 + 0.5f;
  for (TQldVirtualImg* m : Members(Tree))
    if (!FolderKinds::IsControl(m)) m->FadeTo(v);
}
