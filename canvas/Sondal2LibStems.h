#pragma once
// Stems and seats of the scene painter (unit Sondal2Lib): stems make groups
// of pictures of a folder scene interchangeable.
//
// A stem (TQldStem, item name "Stem") heads the control group of every
// virtual image whose ControlName is the stem's Id: its pictures, and the
// seats placed in it. Stems that share a StemType are alternatives of one
// another; exactly one of them is current. A seat (TQldStemSeat, item name
// "StemSeat") is a placeholder box for a StemType: the current stem of that
// type is fitted onto it (its group moved and scaled until the stem's box
// starts at the seat's corner and is as wide). A seat in the group of a stem
// (its parent) nests the stems of its type inside that stem; a seat without
// a control name is a top-level seat.
//
// Stems and seats are told by their item Name in every relation; their
// fields need the class, so an item named "Stem" of another kind counts for
// nothing. All names, Ids and types compare exactly.
//
// What the relations read of the tree (the stems and seats of each type, the
// members of each group, the control of each Id) comes from a TStemTree, a
// walk of the whole tree made once; it stays good while no item enters or
// leaves the tree and no Id, name, type or control name changes. Fitting and
// showing change none of that.
//
// A layout file may nest stems in a cycle (a stem's group holding, directly
// or through seated stems, a seat of its own type): the refit of seated
// stems walks with a stack of its own, each stem once, and passes over a stem
// already on its path (logged once per stem item). A fit whose widths give
// no finite factor above 0 changes nothing.
//
// User-interface thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "items/QldVirtualImgControl.h"

class TQldStem;
class TQldStemSeat;

// The base of the two control kinds of this unit (not registered).
class TQldFVControl : public TQldControl {
public:
  using TQldControl::TQldControl;
  static constexpr std::string_view StaticKind() { return "QldFVControl"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // A new control file name: the item's folder + the root's next Id of
  // prefix "cntrl" and 5 digits + ".quelde" (the control's Id is then
  // "cntrl00001.quelde" for the first of a tree); opacity 1. No file is
  // written. The item must be in its tree.
  void AssignControlFile();
};

// The stems and seats of one tree, by type, and its virtual images by
// control name, each list in tree order.
class TStemTree {
public:
  explicit TStemTree(TQuelda* Root);

  TQuelda* Root() const { return FRoot; }
  // Every stem of the tree.
  const std::vector<TQldStem*>& Stems() const { return FStems; }
  // Empty for an empty type.
  const std::vector<TQldStem*>& StemsOfType(const std::string& Type) const;
  const std::vector<TQldStemSeat*>& SeatsOfType(const std::string& Type) const;
  // The virtual images whose ControlName is Name; empty for an empty name.
  const std::vector<TQldVirtualImg*>& Group(const std::string& Name) const;
  // The first control whose Id is Id; nil for an empty Id or none.
  TQldControl* Control(const std::string& Id) const;

  // What the queries of a stem of this collection read on every step, found
  // once: the lists of its type and its group. Nil for a stem the
  // collection does not hold.
  struct TStemLinks {
    const std::vector<TQldStem*>* SameType = nullptr;
    const std::vector<TQldStemSeat*>* Seats = nullptr;
    const std::vector<TQldVirtualImg*>* Members = nullptr;
  };
  const TStemLinks* LinksOf(const TQldStem* Stem) const;
  // The parent stem of a seat of this collection (nil for none); false for
  // a seat it does not hold.
  bool ParentOf(const TQldStemSeat* Seat, TQldStem*& Parent) const;

private:
  TQuelda* FRoot = nullptr;
  std::vector<TQldStem*> FStems;
  std::unordered_map<std::string, std::vector<TQldStem*>> FStemsByType;
  std::unordered_map<std::string, std::vector<TQldStemSeat*>> FSeatsByType;
  std::unordered_map<std::string, std::vector<TQldVirtualImg*>> FGroups;
  std::unordered_map<std::string, TQldControl*> FControls;
  std::unordered_map<const TQldStem*, TStemLinks> FStemLinks;
  std::unordered_map<const TQldStemSeat*, TQldStem*> FSeatParents;
};

class TQldStemSeat : public TQldFVControl {
public:
  using TQldFVControl::TQldFVControl;
  static constexpr std::string_view StaticKind() { return "QldStemSeat"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  void ParseStatement(std::string& Statement) override;
  // The inherited statements, then StemType("type"); when the type is set.
  std::string GetScript() override;
  // Inherited, then the glyph, hidden.
  void Loaded() override;

  // A new seat in its tree: a control file, Name "StemSeat", the glyph, a
  // hidden 100 x 100 box at the origin.
  void Setup();
  // Label "o", the Id as hint.
  void SetGlyph();

  // The stem whose group holds this seat (its control, named "Stem"); nil
  // for a top-level seat.
  TQldStem* ParentStem(const TStemTree& Tree) const;
  // The current stem of the seat's type; nil when the type is empty or has
  // no stem.
  TQldStem* CurrentStem(const TStemTree& Tree) const;

  std::string StemType;
};

class TQldStem : public TQldFVControl {
public:
  using TQldFVControl::TQldFVControl;
  static constexpr std::string_view StaticKind() { return "QldStem"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Statements "StemType"("type") and "locked"(n): n = 1, or not a number,
  // locks.
  void ParseStatement(std::string& Statement) override;
  // The inherited statements, then StemType("type"); when the type is set,
  // then locked(1); when locked.
  std::string GetScript() override;
  // Inherited, then the glyph, hidden.
  void Loaded() override;

  // A new stem in its tree: a control file, Name "Stem", its own Id as its
  // type, current, the glyph, a hidden 100 x 100 box at the origin.
  void Setup();
  // Label "Y", the Id as hint.
  void SetGlyph();

  // ---- Current flags ----------------------------------------------------------------------
  // Both first make exactly one stem of the type flagged: the last flagged
  // one in tree order, else this one. A stem without a type counts as
  // current and changes no flag.
  TQldStem* CurrentOfType(const TStemTree& Tree);
  bool IsCurrent(const TStemTree& Tree);
  // This stem flagged, every other of its type not.
  void MakeCurrent(const TStemTree& Tree);
  // True: MakeCurrent. False: the flag cleared, unless this stem is the
  // only one of its type.
  void SetCurrent(bool Value, const TStemTree& Tree);

  const std::vector<TQldStem*>& StemsOfSameType(const TStemTree& Tree) const;
  const std::vector<TQldStemSeat*>& SeatsOfType(const TStemTree& Tree) const;
  // The members of this stem's group: the stem, its pictures, its seats.
  const std::vector<TQldVirtualImg*>& Members(const TStemTree& Tree) const;
  // The first seat of this stem's type whose parent stem is current; nil
  // when none.
  TQldStemSeat* FindSeat(const TStemTree& Tree);
  // No member of the group is a picture (TQldViPack).
  bool IsEmpty(const TStemTree& Tree) const;

  // ---- Fitting ---------------------------------------------------------------------------------
  // The group moved until the stem's box corner meets the seat's, then
  // scaled about that corner until the stem is as wide as the seat.
  void FitToSeat(TQldStemSeat& Seat, const TStemTree& Tree);
  // The reverse, on the seat alone: the seat takes the stem's box.
  void FitSeat(TQldStemSeat& Seat);
  // With several seats, a fit weighted by the phases of their parents;
  // with none, or with parents whose phases sum below 1, only the phase
  // (see the source).
  void FitToSeats(const std::vector<TQldStemSeat*>& Seats, int32_t Mode, const TStemTree& Tree);
  // When current: FitToSeat, or FitSeat, with FindSeat's seat.
  void FitIntoSeat(const TStemTree& Tree);
  void FitSeatToSelf(const TStemTree& Tree);
  // When current: the current stem of every seat of the group fitted onto
  // it, depth first through their own seats.
  void RefitChildren(const TStemTree& Tree);

  // ---- Display -----------------------------------------------------------------------------------
  // Every member at opacity 1, controls shown by ControlsVisible, other
  // virtual images by PicturesVisible, invalidated.
  void ShowGroup(bool PicturesVisible, bool ControlsVisible, const TStemTree& Tree);
  // 0: ShowByCurrent; 1, 2, 3: ShowByPhase; others nothing.
  void ApplyMode(int32_t Mode, const TStemTree& Tree);
  // The pictures shown only while this stem is current.
  void ShowByCurrent(const TStemTree& Tree);
  // The pictures faded to Phase (mode 1) or Phase / 2 + 0.5 (modes 2, 3).
  void ShowByPhase(int32_t Mode, const TStemTree& Tree);

  bool Current = false;
  std::string StemType;
  bool Locked = false;
  float Phase = 1.0f;
  float FadeStep = 0.1f;

private:
  friend class TStemRefit;
  // A nesting cycle through this stem was logged (once per item).
  bool FCycleLogged = false;
};

namespace Sondal2Lib {

// The fit of Stem onto Seat, both offsets committed first: the offset of
// the stem's box corner from the seat's, and the ratios of their widths.
// False (no fit: nothing is to change) when a width is not finite and above
// 0, a result is not finite, or the seat stands in the stem's own group
// (it would move with the stem).
struct TStemFit {
  double DX = 0, DY = 0;
  double F = 1.0;      // the seat's width over the stem's
  double FBack = 1.0;  // the stem's width over the seat's
};
bool MeasureFit(TQldStem& Stem, TQldStemSeat& Seat, TStemFit& Fit);

} // namespace Sondal2Lib
