// TQuelda: construction and removal, the base slots, tree links and
// queries, finding and naming, groups, colours and z order, links through
// the node, and descriptions.

#include "items/QueldaTree.h"

#include <cmath>
#include <cstdio>
#include <typeinfo>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "foundation/SafePath.h"
#include "items/OnScreen.h"
#include "items/QldLink.h"
#include "items/QueldaHitIndex.h"
#include "items/QueldaPointing.h"

// The Ids of a subtree in one open-addressing table: for each Id (compared
// as SameText does) the first item in pre-order that has it.
struct TQuelda::TIdIndex {
  struct TEntry {
    size_t Hash = 0;
    std::string Id;
    TQuelda* Item = nullptr;
  };
  uint64_t Generation = 0;
  std::vector<TEntry> Entries;  // pre-order
  std::vector<uint32_t> Slots;  // 1 + an index into Entries; 0 for a free slot
  // 1 + the index of the next entry whose Id differs only in case; 0 at the
  // end of such a chain (in pre-order, its head in the slot).
  std::vector<uint32_t> Next;
  size_t Mask = 0;

  // The number of items below Root.
  int32_t Build(const TQuelda* Root) {
    int32_t items = 0;
    for (TQuelda* q = Root->NextInTree(Root); q; q = Root->NextInTree(q)) {
      ++items;
      std::string id = q->GetId();
      if (!id.empty()) Entries.push_back(TEntry{Low::FoldedHash(id), std::move(id), q});
    }
    size_t size = 16;
    while (size < 2 * Entries.size()) size *= 2;
    Slots.assign(size, 0);
    Next.assign(Entries.size(), 0);
    std::vector<uint32_t> tails(Entries.size(), 0);  // per chain head: 1 + its last entry
    Mask = size - 1;
    for (size_t e = 0; e < Entries.size(); ++e) {
      size_t s = Entries[e].Hash & Mask;
      while (Slots[s] != 0 && !Same(Entries[Slots[s] - 1], Entries[e].Hash, Entries[e].Id)) s = (s + 1) & Mask;
      if (Slots[s] == 0) {
        Slots[s] = static_cast<uint32_t>(e + 1);
        tails[e] = static_cast<uint32_t>(e + 1);
      } else {
        // An earlier item has the Id, in this or another case.
        const size_t head = Slots[s] - 1;
        Next[tails[head] - 1] = static_cast<uint32_t>(e + 1);
        tails[head] = static_cast<uint32_t>(e + 1);
      }
    }
    return items;
  }

  // The first item whose Id is exactly Id; else the first whose Id differs
  // only in case.
  TQuelda* Find(std::string_view Id) const {
    const size_t hash = Low::FoldedHash(Id);
    for (size_t s = hash & Mask; Slots[s] != 0; s = (s + 1) & Mask) {
      const size_t head = Slots[s] - 1;
      if (!Same(Entries[head], hash, Id)) continue;
      for (size_t e = head;;) {
        if (Entries[e].Id == Id) return Entries[e].Item;
        if (Next[e] == 0) return Entries[head].Item;
        e = Next[e] - 1;
      }
    }
    return nullptr;
  }

  static bool Same(const TEntry& E, size_t Hash, std::string_view Id) {
    return E.Hash == Hash && Low::SameText(E.Id, Id);
  }
};

// ---- Construction and removal ---------------------------------------------------

TQuelda::TQuelda(TCreateKey) : Node(std::make_unique<TQldNode>(this)) {}

TQuelda::~TQuelda() {
  // Items are normally emptied before they get here (FreeSubtree); an item
  // freed any other way still takes its subtree along, never throwing.
  while (FFirstChild) {
    TQuelda* c = FFirstChild;
    c->Unlink();
    FreeSubtree(c);
  }
  Unlink();
}

namespace {

// Handlers run while an item is freed, inside code that must not raise: a
// handler that fails is logged and the item goes all the same.
void LogTeardownFault(std::string_view Step) noexcept {
  QldIo::LogLine("handler failed while freeing an item (" + std::string(Step) + "): " + Quelda::ExceptionText());
}

} // namespace

void TQuelda::ReleaseScreenReferences() noexcept {
  if (HoverScreen) {
    TOnScreen* s = HoverScreen;
    if (s->HoverItem == this) {
      try {
        SetHover(false);
      } catch (...) {
        LogTeardownFault("leave");
      }
      s->ClearHoverItem();
    }
    HoverScreen = nullptr;
  }
  if (Screen && Screen->HoverItem == this) Screen->ClearHoverItem();
  if (ViewTargetOf) {
    if (ViewTargetOf->ViewTarget() == this) ViewTargetOf->SetViewTarget(nullptr);
    ViewTargetOf = nullptr;
  }
  if (TPointingMsg* msg = CaptureMsg) {
    if (msg->Captured == this) msg->Captured = nullptr;
    CaptureMsg = nullptr;
  }
  if (PrimaryOp && PrimaryOp->Target == this) PrimaryOp->Target = nullptr;
  if (SecondaryOp && SecondaryOp->Target == this) SecondaryOp->Target = nullptr;
}

void TQuelda::FreeLeaf(TQuelda* Item) noexcept {
  Item->ReleaseScreenReferences();
  if (Item->Screen && Item->Screen->Root == Item) {
    try {
      Item->Screen->ClearRoot();
    } catch (...) {
      LogTeardownFault("screen");
    }
  }
  // Disconnect while the item is still whole, so that handlers of the other
  // ends see it as it was (the node logs a failing handler itself).
  try {
    Item->BeforeDestruction();
  } catch (...) {
    LogTeardownFault("before destruction");
  }
  Item->Node->DisconnectAll();
  // Handles read nil from here on, before any of the item is taken apart.
  Item->ForgetWeakRefs();
  delete Item;
}

void TQuelda::FreeSubtree(TQuelda* Item) noexcept {
  // Leaves first, children in sibling order, each subtree before the next:
  // go down first children to a leaf, free it, and start again from its
  // parent. A handler that adds children meanwhile only adds to the walk.
  TQuelda* q = Item;
  for (;;) {
    while (q->FFirstChild) q = q->FFirstChild;
    if (q == Item) break;
    TQuelda* parent = q->FParent;
    q->Unlink();
    FreeLeaf(q);
    q = parent;
  }
  FreeLeaf(Item);
}

void TQueldaDeleter::operator()(TQuelda* Item) const noexcept {
  if (!Item) return;
  Item->Unlink();
  TQuelda::FreeSubtree(Item);
}

void TQuelda::DeleteChildren() {
  while (FFirstChild) {
    TQuelda* c = FFirstChild;
    c->Unlink();
    FreeSubtree(c);
  }
}

void TQuelda::DeleteItem(TQuelda* Item) {
  if (!Item) return;
  Item->DeleteChildren();
  Item->Unlink();
  FreeSubtree(Item);
}

void TQuelda::Free() {
  if (FFirstChild) throw EQuelde("have children error");
  DeleteItem(this);
}

// ---- Base slots ---------------------------------------------------------------------

void TQuelda::SetVisible(bool Value) {
  Visible = Value;
  SceneChanged();
}

bool TQuelda::IsVisible() const {
  bool result = Visible;
  if (Screen && Screen->OnQueryVisible) Screen->OnQueryVisible(const_cast<TQuelda*>(this), result);
  return result;
}

void TQuelda::DoPress() {
  if (OnPress) OnPress(this);
}

void TQuelda::SetId(const std::string& Value) {
  Id = Value;
  ++FTreeGeneration;
}

std::string TQuelda::GetId() const { return Id; }
std::string TQuelda::GetFileName() const { return FileName; }
void TQuelda::SetFileName(const std::string& Value) {
  FileName = Value;
  ++FTreeGeneration;
}

const std::string& TQuelda::GetFolder() const {
  const TQuelda* q = this;
  while (q->Folder.empty() && q->FParent) q = q->FParent;
  return q->Folder;
}

void TQuelda::SetFolder(const std::string& Value) {
  Folder = !Value.empty() && Value.back() != '/' ? Value + '/' : Value;
  // Ids relative to the folder change with it.
  ++FTreeGeneration;
}

void TQuelda::TreeLoaded(TQuelda*) {}
void TQuelda::BeforeDestruction() {}

void TQuelda::SetDown(bool Value) {
  if (Value == Down) return;
  Down = Value;
  Invalidate();
  Changed();
}

void TQuelda::SetCreationTime(const std::string& Value) { CreationTime = Value; }
std::string TQuelda::GetCreationTime() const { return CreationTime; }

void TQuelda::Create() { SetFileName(std::string()); }

void TQuelda::Flush(const std::string&) {}
void TQuelda::Loaded() {}

namespace {

bool BothFinite(double A, double B) { return std::isfinite(A) && std::isfinite(B); }

} // namespace

// Positions and sizes that are not finite are kept out, as the value setters
// do: the item stays where and as big as it was.
void TQuelda::SetPosF(double AX, double AY) {
  if (!BothFinite(AX, AY)) return;
  X = AX;
  Y = AY;
  SceneChanged();
}

void TQuelda::PlaceAfterPrevF(double DX, double DY) {
  if (FPrevSibling) SetPosF(FPrevSibling->X + DX, FPrevSibling->Y + DY);
}

void TQuelda::PlaceAfterPrev(int32_t DX, int32_t DY) {
  if (FPrevSibling)
    SetPosF(static_cast<double>(Low::Floor32(FPrevSibling->X)) + DX,
            static_cast<double>(Low::Floor32(FPrevSibling->Y)) + DY);
}

void TQuelda::SetSize(int32_t AW, int32_t AH) {
  W = AW;
  H = AH;
  SceneChanged();
  SetVisible(true);
}

void TQuelda::SetSizeF(double AW, double AH) {
  if (!BothFinite(AW, AH)) return;
  W = AW;
  H = AH;
  SceneChanged();
  SetVisible(true);
}

TRectF TQuelda::GetLocalBoundsF() const {
  return TRectF{0, 0, static_cast<double>(Low::Floor32(W)), static_cast<double>(Low::Floor32(H))};
}

void TQuelda::SetLocalBoundsF(const TRectF&) {}

void TQuelda::SetSelected(bool Value) {
  if (Value == Selected) return;
  Selected = Value;
  if (OnSelect) OnSelect(this);
}

bool TQuelda::HandleMessage(TQldMessage&) { return false; }

// Geometry, moves, invalidation and change: items/QueldaGeometry.cpp.
// Draw ring and painting: items/QueldaDraw.cpp. Screens: items/OnScreen.cpp.

// Pointer slots: items/QueldaPointing.cpp.

void TQuelda::LoadFromFile(const std::string&) {}
void TQuelda::SaveToFile(const std::string&) {}
void TQuelda::LoadFromResource(const std::string&) {}
bool TQuelda::Step() {
  FStepless = true;
  return true;
}

// ---- Tree links ----------------------------------------------------------------------

TQuelda* TQuelda::Root() {
  TQuelda* q = this;
  while (q->FParent) q = q->FParent;
  return q;
}

TQuelda* TQuelda::FirstSibling() {
  if (FParent) return FParent->FFirstChild;
  TQuelda* q = this;
  while (q->FPrevSibling) q = q->FPrevSibling;
  return q;
}

TQuelda* TQuelda::LastSibling() {
  if (FParent) return FParent->FLastChild;
  TQuelda* q = this;
  while (q->FNextSibling) q = q->FNextSibling;
  return q;
}

int32_t TQuelda::SiblingCount() const {
  int32_t n = 1;
  for (const TQuelda* q = FPrevSibling; q; q = q->FPrevSibling) ++n;
  for (const TQuelda* q = FNextSibling; q; q = q->FNextSibling) ++n;
  return n;
}

TQuelda* TQuelda::GetSibling(int32_t N) {
  if (N < 0) return nullptr;
  TQuelda* q = FirstSibling();
  while (q && N-- > 0) q = q->FNextSibling;
  return q;
}

TQlds TQuelda::GetSiblings() {
  TQlds list;
  for (TQuelda* q = FirstSibling(); q; q = q->FNextSibling) list.push_back(q);
  return list;
}

void TQuelda::RefuseCycle(const TQuelda* Item, const TQuelda* Place) {
  // An item without children is nobody's ancestor: only itself can be in
  // the way, and building a tree stays free of walks.
  if (Item == Place) throw EQuelde("an item cannot be placed inside itself");
  if (!Item->FFirstChild) return;
  for (const TQuelda* q = Place; q; q = q->FParent)
    if (q == Item) throw EQuelde("an item cannot be placed inside itself");
}

void TQuelda::AddChild(TQuelda* Item) {
  if (!Item) return;
  RefuseCycle(Item, this);
  if (FLastChild) {
    InsertAfter(Item, FLastChild);
    return;
  }
  Item->Unlink();
  FFirstChild = FLastChild = Item;
  Item->FParent = this;
  if (Item->MayStep()) MarkStepBelow();
  ++FTreeGeneration;
  SceneChanged();
}

void TQuelda::AppendSibling(TQuelda* Item) { InsertAfter(Item, LastSibling()); }

void TQuelda::InsertAfter(TQuelda* Item, TQuelda* After) {
  if (!Item || !After || Item == After) return;
  RefuseCycle(Item, After->FParent ? After->FParent : After);
  Item->Unlink();
  Item->FParent = After->FParent;
  Item->FPrevSibling = After;
  Item->FNextSibling = After->FNextSibling;
  if (After->FNextSibling)
    After->FNextSibling->FPrevSibling = Item;
  else if (After->FParent)
    After->FParent->FLastChild = Item;
  After->FNextSibling = Item;
  if (Item->FParent && Item->MayStep()) Item->FParent->MarkStepBelow();
  ++FTreeGeneration;
  SceneChanged();
}

void TQuelda::Unlink() {
  if (!FParent && !FPrevSibling && !FNextSibling) return;
  ++FTreeGeneration;
  SceneChanged();
  if (FPrevSibling)
    FPrevSibling->FNextSibling = FNextSibling;
  else if (FParent)
    FParent->FFirstChild = FNextSibling;
  if (FNextSibling)
    FNextSibling->FPrevSibling = FPrevSibling;
  else if (FParent)
    FParent->FLastChild = FPrevSibling;
  FParent = nullptr;
  FPrevSibling = nullptr;
  FNextSibling = nullptr;
}

void TQuelda::MoveAfter(TQuelda* Sibling) {
  if (!Sibling || Sibling == this) return;
  RefuseCycle(this, Sibling->FParent ? Sibling->FParent : Sibling);
  Unlink();
  InsertAfter(this, Sibling);
}

int32_t TQuelda::Depth(const TQuelda* Ancestor) const {
  int32_t d = 0;
  for (const TQuelda* q = this; q != Ancestor && q->FParent; q = q->FParent) ++d;
  return d;
}

TQuelda* TQuelda::NextInTree(const TQuelda* Item) const {
  if (Item->FFirstChild) return Item->FFirstChild;
  for (const TQuelda* q = Item; q && q != this; q = q->FParent)
    if (q->FNextSibling) return q->FNextSibling;
  return nullptr;
}

TQuelda* TQuelda::GetDescendant(int32_t Index) {
  if (Index < 0) return nullptr;
  TQuelda* q = this;
  while (q && Index-- > 0) q = NextInTree(q);
  return q;
}

int32_t TQuelda::DescendantCount() const {
  int32_t n = 0;
  for (const TQuelda* q = this; q; q = NextInTree(q)) ++n;
  return n;
}

TQlds TQuelda::GetTreeItems() {
  TQlds list;
  for (TQuelda* q = this; q; q = NextInTree(q)) list.push_back(q);
  return list;
}

void TQuelda::ForEachInTree(const std::function<void(TQuelda*)>& Callback) {
  for (TQuelda* q = this; q;) {
    Callback(q);
    q = NextInTree(q);
  }
}

void TQuelda::ForEachInTreeWhile(const std::function<bool(TQuelda*)>& Callback) {
  TQuelda* q = this;
  while (q) {
    TQuelda* next = nullptr;
    if (Callback(q) && q->FFirstChild) {
      next = q->FFirstChild;
    } else {
      for (const TQuelda* p = q; p && p != this; p = p->FParent)
        if (p->FNextSibling) {
          next = p->FNextSibling;
          break;
        }
    }
    q = next;
  }
}

bool TQuelda::ItemsContain(const TQlds& List, const TQuelda* Item) {
  for (const TQuelda* q : List)
    if (q == Item) return true;
  return false;
}

// ---- Finding and naming ---------------------------------------------------------------

TQuelda* TQuelda::FindByName(std::string_view AName) {
  for (TQuelda* q = NextInTree(this); q; q = NextInTree(q))
    if (q->Name == AName) return q;
  return nullptr;
}

TQuelda* TQuelda::FindById(std::string_view AId) {
  if (AId.empty()) return nullptr;
  if (FIndexIds) return FindByIdIndexed(AId);
  TQuelda* folded = nullptr;
  for (TQuelda* q = NextInTree(this); q; q = NextInTree(q)) {
    const std::string id = q->GetId();
    if (id == AId) return q;
    if (!folded && Low::SameText(id, AId)) folded = q;
  }
  return folded;
}

TQuelda::THeadState& TQuelda::HeadState() {
  if (!FHead) FHead = std::make_unique<THeadState>();
  return *FHead;
}

TQuelda* TQuelda::FindByIdIndexed(std::string_view AId) {
  if (AId.empty()) return nullptr;
  std::unique_ptr<TIdIndex>& kept = HeadState().IdIndex;
  if (!kept || kept->Generation != FTreeGeneration) {
    kept.reset();
    auto index = std::make_unique<TIdIndex>();
    index->Generation = FTreeGeneration;
    index->Build(this);
    kept = std::move(index);
  }
  return kept->Find(AId);
}

void TQuelda::KeepIdIndexAfterAdding(const TQuelda* Item, uint64_t GenerationBefore) {
  TIdIndex* index = FHead ? FHead->IdIndex.get() : nullptr;
  if (!index || index->Generation != GenerationBefore || !Item || Item->FirstChild() || !Item->GetId().empty())
    return;
  for (const TQuelda* q = Item->Parent(); q; q = q->Parent())
    if (q == this) {
      index->Generation = FTreeGeneration;
      return;
    }
}

void TQuelda::IndexIds(bool On) noexcept {
  FIndexIds = On;
  if (FHead) FHead->IdIndex.reset();
}

int32_t TQuelda::IndexIdsCounting() {
  IndexIds(true);
  try {
    std::unique_ptr<TIdIndex>& kept = HeadState().IdIndex;
    kept = std::make_unique<TIdIndex>();
    kept->Generation = FTreeGeneration;
    return 1 + kept->Build(this);
  } catch (...) {
    // Built again when first asked, where a failure costs only that item.
    if (FHead) FHead->IdIndex.reset();
    return DescendantCount();
  }
}

namespace {

std::string PaddedNumber(int32_t N, int32_t Digits) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*d", Digits < 0 ? 0 : (Digits > 32 ? 32 : Digits), N);
  return buf;
}

bool StartsWith(std::string_view S, std::string_view Prefix) { return S.substr(0, Prefix.size()) == Prefix; }

} // namespace

std::string TQuelda::NextId(std::string_view Prefix, int32_t Digits) {
  int32_t largest = 0;
  const size_t take = Digits > 0 ? static_cast<size_t>(Digits) : 0;
  for (TQuelda* q = this; q; q = NextInTree(q)) {
    const std::string id = q->GetId();
    if (!StartsWith(id, Prefix)) continue;
    const int32_t n = QueldeLow::StrToIntDef(std::string_view(id).substr(Prefix.size(), take), 0);
    if (n > largest) largest = n;
  }
  return std::string(Prefix) + PaddedNumber(largest == INT32_MAX ? largest : largest + 1, Digits);
}

std::string TQuelda::MakeUniqueId(std::string_view Prefix, int32_t Digits, int32_t& Counter) {
  for (;;) {
    std::string id = std::string(Prefix) + PaddedNumber(Counter, Digits);
    ++Counter;
    if (!FindById(id)) return id;
  }
}

TQuelda* TQuelda::FindLastWithPrefix(std::string_view Prefix, bool VisibleOnly) {
  TQuelda* best = nullptr;
  std::string bestId(Prefix);
  for (TQuelda* q = this; q; q = NextInTree(q)) {
    if (VisibleOnly && !q->IsVisible()) continue;
    std::string id = q->GetId();
    if (StartsWith(id, Prefix) && id > bestId) {
      best = q;
      bestId = std::move(id);
    }
  }
  return best;
}

// ---- Buttons and groups -----------------------------------------------------------------

void TQuelda::ReleaseGroup(std::string_view AGroup) {
  TQuelda* root = Root();
  for (TQuelda* q = root; q; q = root->NextInTree(q))
    if (q->Group == AGroup && q->Down) q->SetDown(false);
}

TQuelda* TQuelda::FindDownInGroup(std::string_view AGroup) {
  TQuelda* root = Root();
  for (TQuelda* q = root; q; q = root->NextInTree(q))
    if (q->Group == AGroup && q->Down) return q;
  return nullptr;
}

TQuelda* TQuelda::FindFirstInGroup(std::string_view AGroup) {
  TQuelda* root = Root();
  for (TQuelda* q = root; q; q = root->NextInTree(q))
    if (q->Group == AGroup) return q;
  return nullptr;
}

void TQuelda::SetCurrentItem(TQuelda* Item) {
  TQuelda* root = Root();
  for (TQuelda* q = root; q; q = root->NextInTree(q)) {
    const bool current = q == Item;
    if (q->IsCurrent != current) {
      q->IsCurrent = current;
      q->Redraw();
    }
  }
}

// ---- Colours, opacities, z order ----------------------------------------------------------

void TQuelda::SetColor(TColor Value) {
  Color = Value;
  ColorSet = true;
}

void TQuelda::SetFaceColor(TColor Value) {
  FaceColor = Value;
  FaceColorSet = true;
}

void TQuelda::SetLineColor(TColor Value) {
  LineColor = Value;
  LineColorSet = true;
}

// The value setters keep numbers that are not finite out: such a value could
// not be written into a layout and read back, so the old value stays.

void TQuelda::SetOpacity(float Value) {
  if (!std::isfinite(Value)) return;
  Opacity = Value;
  OpacitySet = true;
}

// A set face or line opacity is written together with its colour.
void TQuelda::SetFaceOpacity(float Value) {
  if (!std::isfinite(Value)) return;
  FaceOpacity = Value;
  FaceColorSet = true;
}

void TQuelda::SetLineOpacity(float Value) {
  if (!std::isfinite(Value)) return;
  LineOpacity = Value;
  LineColorSet = true;
}

void TQuelda::SetInkDensity(float Value) {
  if (!std::isfinite(Value)) return;
  InkDensity = Value;
  InkDensitySet = true;
}

void TQuelda::SetZOrder(double Value) {
  if (!std::isfinite(Value)) return;
  ZOrder = Value;
  ZOrderSet = true;
  SceneChanged();
}

void TQuelda::SetPaintZ(double Value) {
  if (!std::isfinite(Value)) return;
  PaintZ = Value;
  SceneChanged();
}

namespace {

// The first value of Field that is not negative, from Item up to the root;
// 1 when there is none.
float Inherited(const TQuelda* Item, float TQuelda::*Field) {
  for (const TQuelda* q = Item; q; q = q->Parent())
    if (q->*Field >= 0) return q->*Field;
  return 1.0f;
}

} // namespace

float TQuelda::GetOpacity() const { return Inherited(this, &TQuelda::Opacity); }
float TQuelda::GetFaceOpacity() const { return Inherited(this, &TQuelda::FaceOpacity); }
float TQuelda::GetLineOpacity() const { return Inherited(this, &TQuelda::LineOpacity); }
float TQuelda::GetInkDensity() const { return Inherited(this, &TQuelda::InkDensity); }

double TQuelda::GetZOrder() const {
  // The parent's value plus the own step, summed from the top down (so the
  // bits are those of the plain recursive sum) without recursion.
  constexpr size_t kInline = 32;
  double inlineSteps[kInline];
  std::vector<double> moreSteps;
  size_t n = 0;
  const TQuelda* q = this;
  for (; !q->ZOrderSet && q->FParent; q = q->FParent) {
    if (n < kInline)
      inlineSteps[n] = q->ZStep;
    else
      moreSteps.push_back(q->ZStep);
    ++n;
  }
  double z = q->ZOrderSet ? q->ZOrder : 0.0;
  while (n > 0) {
    --n;
    z += n < kInline ? inlineSteps[n] : moreSteps[n - kInline];
  }
  return z;
}

double TQuelda::GetPaintZ() const { return PaintZ != -1.0 ? PaintZ : GetZOrder(); }

void TQuelda::FadeTo(float Value) {
  if (Value == Opacity || !std::isfinite(Value)) return;
  Opacity = Value;
  SetVisible(Value > 0);
  Invalidate();
}

// Pointing operations and hover: items/QueldaPointing.cpp.

// ---- Links through the node ---------------------------------------------------------------------

TQuelda* TQldNode::ItemOf(const TNode* N) {
  if (!N) return nullptr;
  // An item's own node, nearly every node there is, by its exact type: the
  // ends of every link are asked for at every paint and every scene walk.
  if (typeid(*N) == typeid(TQldNode)) return static_cast<const TQldNode*>(N)->Item;
  return dynamic_cast<TQuelda*>(N->Owner);
}

TQlds TQuelda::GetLinks() const {
  TQlds list;
  for (int32_t i = 0; TConnector* c = Node->Connectors(i); ++i) {
    // Links, nearly every owner, by their exact type without a cast.
    TGraphOwner* owner = c->Owner;
    if (owner && typeid(*owner) == typeid(TQldLink))
      list.push_back(static_cast<TQldLink*>(owner));
    else if (auto* link = dynamic_cast<TQuelda*>(owner))
      list.push_back(link);
  }
  return list;
}

TQlds TQuelda::GetNeighbours() const {
  TQlds list;
  for (int32_t i = 0; TConnector* c = Node->Connectors(i); ++i) {
    if (!dynamic_cast<TQuelda*>(c->Owner)) continue;
    TQuelda* from = TQldNode::ItemOf(c->FromNode());
    TQuelda* to = TQldNode::ItemOf(c->ToNode());
    if (to == this) {
      if (from) list.push_back(from);
    } else if (from == this) {
      if (to) list.push_back(to);
    }
  }
  return list;
}

// ---- Descriptions ------------------------------------------------------------------------------

namespace {

bool ReadDescription(const std::string& FileName, TSparseText& Text) {
  std::string bytes;
  if (FileName.empty() || Low::ReadWholeFile(FileName, bytes) != 0) return false;
  Text = Low::TextFromFileBytes(bytes);
  return true;
}

} // namespace

void TQuelda::LoadDescriptionBeside() {
  const std::string fn = GetFileName();
  if (fn.empty()) return;
  const std::string text = QldIo::ChangeFileExt(fn, ".txt");
  // Within a load, a folder's listing tells of the side texts that are not
  // there without a call to the system for each.
  if (SafePath::TFolderCache* cache = SafePath::TFolderCache::Active()) {
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos &&
        cache->Find(text.substr(0, slash + 1), std::string_view(text).substr(slash + 1)) ==
            SafePath::TFolderCache::TEntry::Missing)
      return;
  }
  if (ReadDescription(text, Description)) ApplyDescription();
}

void TQuelda::LoadDescription() {
  if (ReadDescription(GetFileName(), Description)) ApplyDescription();
}

std::string TQuelda::GetDescriptionTag(std::string_view Tag) const { return std::string(DescriptionSection(Tag)); }

std::string_view TQuelda::DescriptionSection(std::string_view Tag) const {
  std::string open("<"), close("</");
  open.append(Tag).push_back('>');
  close.append(Tag).push_back('>');
  return QueldeLow::BetweenMarkersView(Description, open, close);
}

std::string TQuelda::GetDescriptionValue(std::string_view Section, std::string_view Key) const {
  return QueldeLow::ValueOf(DescriptionSection(Section), Key);
}

void TQuelda::ApplyDescription() {
  const std::string section = GetDescriptionTag("quelde");
  Group = QueldeLow::ValueOf(section, "group");
  const std::string mode = Low::LowerCase(QueldeLow::ValueOf(section, "BtnMode"));
  BtnMode = mode == "single" ? 0 : mode == "alt" ? 1 : 2;
  const std::string color = QueldeLow::ValueOf(section, "defaultcolor");
  if (!color.empty()) SetColor(static_cast<TColor>(QueldeLow::StrToIntDef(color, 0)));
  if (Low::LowerCase(QueldeLow::ValueOf(section, "DefaultPos")) == "btndown") SetDown(true);
}
