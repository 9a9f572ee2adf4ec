#pragma once
// The scene painter's stem operations (canvas/Sondal2LibStems.h for stems
// and seats): the cross-fade of its timer step, the item commands that make
// and rearrange stems ("addgroup", "paradigmag", "setstemmakerg",
// "lockstem", "changestem"), new stem pairs, "union", and the upkeep of the
// whole stem tree.
//
// The painter owns these operations and they act on its tree, its fields
// PendingGroup, StemMaker, ZAnchor and StemTimerMode, and its owner view
// (the floating groups of a TFolderView2; without one, what needs it does
// nothing). They hold the painter by reference: it outlives what it owns. A
// step that lets other code run (the movie frame of a hand-over) stops when
// the painter is gone.
//
// The stem whose group the next drawings join (PendingGroup) has no
// pictures until the painter commits: the upkeep never deletes it as empty,
// since the next control made would otherwise take its Id and the drawings
// meant for it. A stem maker that names no stem any more gives top-level
// seats (logged), so a new seat never joins a group whose Id is handed out
// again.
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Sondal2LibPainter.h"
#include "canvas/Sondal2LibStems.h"

class TPainterStems : public IStemOps {
public:
  explicit TPainterStems(TQldRootPainter& Painter) : FPainter(Painter) {}

  // ---- Stems of the painter's tree ----------------------------------------------------------------
  // The stems of Type in tree order.
  std::vector<TQldStem*> StemsOfType(const std::string& Type);
  // Nil for an empty type or one of fewer than two stems; else the current
  // stem of the type loses its flag and the stem after it (the first after
  // the last) is the answer.
  TQldStem* NextOfType(const std::string& Type, const TStemTree& Tree);
  // The stem shown by the painter's StemTimerMode.
  void ApplyStemMode(TQldStem& Stem, const TStemTree& Tree);

  // ---- The cross-fade --------------------------------------------------------------------------------
  // Each stem's phase one FadeStep toward 1 when current, toward 0 when
  // not; fitted onto its seats and shown; a current stem at phase 1 hands
  // over to the next of its type on a draw of Random(100) = 1 (drawn only
  // then).
  void CrossFadeStep() override;
  // Three steps on the kept collection of the tree.
  void TimerStep() override;

  // ---- Item commands -----------------------------------------------------------------------------------
  // 0..4 over Item's group: 1 the only picture, selected; 2 every picture
  // selected; 3 only Item; 4 some; 0 when Item is not selected.
  int32_t SelectionCase(TQuelda* Item);
  // Refused (false) for an item that is no picture with a stem, and case 0;
  // every picture deselected; the stem's group pending.
  bool AddToGroup(TQuelda* Item) override;
  // Cases 1, 2: an alternative of the group; 3: the picture split off into a
  // stem of its own first, then its alternative. Pictures deselected.
  bool MakeParadigm(TQuelda* Item) override;
  // The same cases; the stem (split off for case 3) becomes the stem maker.
  bool SetStemMakerFromItem(TQuelda* Item) override;
  void ToggleStemLock(TQuelda* Item) override;
  // The next alternative of the item's stem made current, shown and fitted.
  void ChangeStem(TQuelda* Item) override;
  // Item in a new stem of its own, seated by a new seat in its old group.
  void SplitOff(TQuelda* Item);
  // A new current alternative of Item's stem at its place, with a copy of
  // each of its seats; its group pending, the new items before the stem.
  void MakeParadigmStem(TQuelda* Item);
  void TakeStemMaker(TQuelda* Item);

  // ---- Pairs and the tree -------------------------------------------------------------------------------
  // A new seat (in the stem maker's group, else top-level and anchored) and
  // a new stem of the seat's type, pending.
  void StartStemPair() override;
  // "union": the pictures and seats without a group into one new stem.
  void UniteLooseItems() override;
  // Empty stems deleted with their groups (not the pending one), top-level
  // seats anchored, the current stems shown and fitted onto their seats.
  void AdjustStemTree() override;
  void ShowAllStemMembers() override;
  void SettleStemGroups() override;
  void SetStemsMovable(bool Value) override;
  // Every member of Stem's group deleted.
  void DeleteStemGroup(TQldStem& Stem);

private:
  TStemTree Tree() const { return TStemTree(FPainter.Root()); }
  // The collection of the painter's tree, kept from step to step and made
  // again when the painter's root, the tree's links or Ids, or the names,
  // control names or types of items changed since (TQuelda::TreeGeneration,
  // QueldaRelations), so a control renamed by a script is seen by the next
  // step. Shared, so a step keeps its own while code it lets run asks for a
  // new one.
  std::shared_ptr<const TStemTree> KeptTree();
  // For the commands that take cases 1 to 3 of a picture with a stem: the
  // case, after splitting the picture off for case 3; 0 when refused.
  int32_t PrepareStemCase(TQuelda* Item);
  // The stem of Item (a virtual image whose control is a stem); nil when
  // none.
  static TQldStem* StemOf(TQuelda* Item, const TStemTree& Tree);
  // One step over Tree; false when the painter went.
  bool Step(const TStemTree& Tree);
  // The hand-over from Stem to the next of its type; false when the painter
  // went.
  bool HandOver(TQldStem& Stem, const TStemTree& Tree);
  // A new seat and stem inserted at the painter's anchor (the seat first)
  // and set up; false (nothing left) when the painter has no place for
  // them.
  bool NewPair(TQldStemSeat*& Seat, TQldStem*& Stem);
  template <class T>
  T* Insert();
  // The screen of the painter's root redrawn, or updated.
  void Redraw();
  void Update();

  TQldRootPainter& FPainter;
  std::shared_ptr<const TStemTree> FKept;
  uint64_t FKeptTree = 0, FKeptRelations = 0;
};
