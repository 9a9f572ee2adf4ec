#pragma once
// The scene painter (unit Sondal2Lib): the item "sondalpainter" of a folder
// view's floating mat, through which the user draws new pictures straight
// into the folder scene and arranges pictures into stems.
//
// The painter owns two faces it makes on every SetSize, right after itself
// in the sibling order: the polygon face "polyface" and the pen face
// "penface" (canvas/Sondal2LibFaces.h). The first tool selection after the
// faces were made or committed fits them over the visible part of the scene
// (the pen face's cel twice the screen's pixels, its area 1.5 times the
// view), clears the pen face's undo chain and strokes.
//
// Its words come from three places: status buttons of parser "sondal2"
// (SelectTool on every press, ExecCommandLine for a command section), the
// main window's buttons (ExecCommand) and the picture menu or the pointing
// operation "PainterCmd" (ExecItemCommand). Words are compared lower-cased;
// a word that matches none does nothing.
//
// Committing turns the pen face's drawing into a scene cel and every
// visible scene cel of the scene into a picture of the folder: the cel's
// pixels written as its PNG (never over a file that is there, never outside
// the folder: such a name gives way to the next free "vcel" number), its
// strokes beside it, the picture item in the cel's place with its cache
// levels made. A picture that cannot be written leaves its cel in the scene
// with a warning, so no drawing is lost.
//
// The stem operations (seats, stems, their groups and fades) sit behind
// IStemOps: the painter makes its own (canvas/Sondal2LibStemCommands.h);
// tests put others in their place.
//
// The painter holds its faces, its anchor and its view by handles that read
// nil once what they name is freed. User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "canvas/FolderKinds.h"
#include "canvas/Sondal2LibFaces.h"
#include "items/QueldaWeakRef.h"

class TFolderView2;
class TQldRootPainter;

// The stem operations the painter calls. The base does nothing, and its
// item commands refuse (false).
class IStemOps {
public:
  virtual ~IStemOps() = default;
  // A new seat and stem for the next drawing.
  virtual void StartStemPair() {}
  virtual void ShowAllStemMembers() {}
  virtual void AdjustStemTree() {}
  virtual void SettleStemGroups() {}
  // The movable flag of every stem's group.
  virtual void SetStemsMovable(bool) {}
  // One step of the stems' cross-fade.
  virtual void CrossFadeStep() {}
  // The painter's timer step: three steps of the cross-fade.
  virtual void TimerStep() {
    for (int i = 0; i < 3; ++i) CrossFadeStep();
  }
  // "union".
  virtual void UniteLooseItems() {}
  // Item commands; false when the item or the selection does not fit.
  virtual bool SetStemMakerFromItem(TQuelda*) { return false; }
  virtual bool MakeParadigm(TQuelda*) { return false; }
  virtual bool AddToGroup(TQuelda*) { return false; }
  virtual void ToggleStemLock(TQuelda*) {}
  virtual void ChangeStem(TQuelda*) {}
};

class TQldRootPainter : public TQuelda, public IScenePainter, public IFacePainter {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return FolderKinds::RootPainterKind; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The painter's messages.
  static constexpr std::string_view PeriodText = "ピリオド（グループに区切ります）";
  static constexpr std::string_view WrongSelectionText = "選択が間違っています";
  static constexpr std::string_view ParadigmText = "代わりの絵を描き、最後にピリオドを押してください";
  static constexpr std::string_view AddGroupText = "グループに追加する絵を描き、最後にピリオドを押してください";

  // Inherited; a screen pass, grabs the pointer, outside the scene bounds
  // (a system object: not saved in layouts); its stem operations.
  void Create() override;
  // Inherited, then, for a painter with an owner view, the faces made anew
  // (any "polyface" and "penface" of the tree deleted first); unfitted, no
  // pending group, no stem maker.
  void SetSize(int32_t AW, int32_t AH) override;

  // ---- The canvas's side ---------------------------------------------------------------------
  void SetOwnerView(TFolderView2* View) override;
  // Only with both faces: lock alpha from the first "lockalp" item of the
  // status item's tree; the tool of the message's command word ("cutting",
  // "nib", "cmdnib"); the faces fitted when they are not; a stem pair
  // started when no group is pending.
  void SelectTool(TOnScreen* Sender, TPointingMsg* Msg) override;
  // ExecCommand of the text's "command" value.
  void ExecCommandLine(const std::string& Text) override;
  // The item command words (see the source), lower-cased.
  void ExecItemCommand(const std::string& Word, TQuelda* Item) override;
  // Commit, then the stem timer off.
  void Reset() override;
  // Three steps of the stems' cross-fade.
  void TimerStep() override;

  // ---- The faces' side ------------------------------------------------------------------------
  // The owner view's Animating flag, when there is a view.
  void SetViewAnimating(bool Value) override;
  // After the anchor, else after the topmost picture, else after the
  // painter; the item as linked (nil when none of them has a parent).
  TQuelda* InsertAtAnchor(TQueldaPtr Item) override;
  void SetFacesFitted(bool Value) override { FacesFitted = Value; }
  TQldVPenFace* PenFace() override;
  TQldVPolyFace* PolyFace() const;

  // ---- Commands ---------------------------------------------------------------------------------
  // The command words (see the source), lower-cased.
  void ExecCommand(std::string_view Word) override;
  // The faces over the visible part of Screen's floating mat. False, nothing
  // changed, on a screen without size or zoom, or when the pen face's cel
  // would pass the picture-size limit (logged). The faces stay shown or
  // hidden as they were.
  bool FitFaces(const TOnScreen& Screen);
  // The pen face's drawing as a scene cel, its undo chain cleared, then
  // every scene cel turned into a picture.
  void MakeLayer();
  void ConvertCelsToPictures();
  // MakeLayer, no pending group, no anchor.
  void Commit();
  // With a pending group, asks and on Yes commits; then the undo chain is
  // cleared and the stems re-arranged.
  void Period();

  void SetStemMaker(const std::string& AId) { StemMaker = AId; }
  // Every picture item of the floating mat (de)selected, the screen redrawn.
  void SelectAllPictures(bool Value);
  // From the end of the floating mat's tree back: the first cel, picture,
  // stem or seat that counts in the scene bounds; nil when none.
  TQuelda* FindTopItem();

  // The stem operations; Ops replaces them (nil: operations that do
  // nothing and refuse every item command).
  IStemOps& Stems() { return *FStems; }
  void SetStemOps(std::unique_ptr<IStemOps> Ops);

  void SetZAnchor(TQuelda* Item) { FZAnchor = Item; }
  TQuelda* ZAnchor() const { return FZAnchor.Get(); }
  TFolderView2* OwnerView() const { return FOwnerView.Get(); }

  std::string PendingGroup;
  std::string StemMaker;
  int32_t StemTimerMode = 0;  // 0 off, 1 "starttimer", 2 "fader2", 3 "fader3"
  bool FacesFitted = false;

private:
  // The floating mat of the owner view, else the painter's parent.
  TQuelda* FloatingMat() const;
  // The owner view's screen redrawn.
  void Redraw() override;
  // One scene cel as a picture; false (the cel left as it is) when its
  // picture could not be written.
  bool ConvertCel(TQldSondalVCel& Cel);

  TQueldaRef FPolyFace;
  TQueldaRef FPenFace;
  TQueldaRef FZAnchor;
  TWeakRef<TFolderView2> FOwnerView;
  std::unique_ptr<IStemOps> FStems;
};
