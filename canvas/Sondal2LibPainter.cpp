// The scene painter: its faces, tool selection, the commit of a drawing
// into pictures of the folder, and its command words.

#include "canvas/Sondal2LibPainter.h"

#include <cmath>
#include <exception>
#include <vector>

#include "board/SondalLibFolder.h"
#include "canvas/FolderView2.h"
#include "canvas/Sondal2LibStemCommands.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "foundation/SafePath.h"
#include "items/ImageCash.h"
#include "items/OnScreen.h"
#include "items/QldVirtualImgPack.h"
#include "items/QueldaRelations.h"
#include "platform/Dialogs.h"

namespace {

// SetSize looks the old faces up by the names set in these scripts; a name changed here alone
// would leave the previous faces in the tree.
constexpr std::string_view kPolyFaceScript = "name(polyface);opq(0.6);visible(0);zorder(99);polygon;polyline;";
constexpr std::string_view kPenFaceScript = "name(penface);opq(1);visible(0);zorder(99);";

} // namespace

void TQldRootPainter::Create() {
  TQuelda::Create();
  ScreenPass = true;
  GrabsPointer = true;
  ExcludeFromBounds = true;
  // Stems() dereferences this pointer without a test, so the operations must exist before a
  // command or tool selection arrives.
  FStems = std::make_unique<TPainterStems>(*this);
}

void TQldRootPainter::SetStemOps(std::unique_ptr<IStemOps> Ops) {
  // A null Ops becomes the base class, whose operations do nothing, so FStems still points at an
  // object.
  FStems = Ops ? std::move(Ops) : std::make_unique<IStemOps>();
}

void TQldRootPainter::SetOwnerView(TFolderView2* View) { FOwnerView = View; }

TQuelda* TQldRootPainter::FloatingMat() const {
  if (TFolderView2* view = FOwnerView.Get())
    if (TQuelda* mat = view->FloatingMat()) return mat;
  return Parent();
}

// The cast relies on SetSize storing nothing but a pen face in this handle. Callers test for nil,
// since the face can be freed with its tree.
TQldVPenFace* TQldRootPainter::PenFace() { return static_cast<TQldVPenFace*>(FPenFace.Get()); }

TQldVPolyFace* TQldRootPainter::PolyFace() const { return static_cast<TQldVPolyFace*>(FPolyFace.Get()); }

void TQldRootPainter::Redraw() {
  if (TFolderView2* view = FOwnerView.Get())
    if (view->Screen) view->Screen->Redraw();
}

// ---- The faces ---------------------------------------------------------------------------------------

void TQldRootPainter::SetSize(int32_t AW, int32_t AH) {
  TQuelda::SetSize(AW, AH);
  // A painter of no view (read from tree text) makes no faces: the canvas
  // attaches a painter of its own, and a text of many painter lines would
  // otherwise look the whole tree through for faces at each one.
  if (!FOwnerView) return;
  TQuelda* mat = FloatingMat();
  TQuelda* root = Root();
  if (!mat) return;
  // Deleting an old face may free this painter as well. The handle then reads nil and the method
  // returns before touching a member.
  const TQueldaRef self(this);
  // The search starts at the root, so a face left elsewhere in the tree, by another painter for
  // instance, goes too.
  TQuelda::DeleteItem(root->FindByName("polyface"));
  if (!self) return;
  auto* poly = mat->NewChild<TQldVPolyFace>(kPolyFaceScript);
  poly->ExcludeFromBounds = true;
  // Both faces are moved directly behind the painter, the pen face later, so the sibling order
  // ends as painter, penface, polyface.
  poly->MoveAfter(this);
  poly->SetOwnerPainter(this);
  FPolyFace = poly;

  TQuelda::DeleteItem(root->FindByName("penface"));
  if (!self) return;
  auto* pen = mat->NewChild<TQldVPenFace>(kPenFaceScript);
  pen->ExcludeFromBounds = true;
  // A provisional size; FitFaces gives the pen face its working size at the first tool selection.
  pen->SetSize(10, 10);
  pen->MoveAfter(this);
  pen->SetOwnerPainter(this);
  FPenFace = pen;
  pen->SetVScreen(0, 0, 10, 10);

  poly->SetTargetPenFace(pen);
  // These resets steer the next SelectTool: unfitted faces make it call FitFaces, and an empty
  // pending group makes it start a stem pair.
  FacesFitted = false;
  PendingGroup.clear();
  StemMaker.clear();
}

bool TQldRootPainter::FitFaces(const TOnScreen& Screen) {
  TQldVPenFace* pen = PenFace();
  TQldVPolyFace* poly = PolyFace();
  TQuelda* mat = FloatingMat();
  // All refusals come before the first change to a face, so a false result leaves both as they
  // were.
  if (!pen || !poly || !mat) return false;
  const double zoom = Screen.Zoom;
  // Written as !(zoom > 0) the test also catches NaN, which a plain zoom <= 0 would let through;
  // isfinite catches infinity.
  if (Screen.Width <= 0 || Screen.Height <= 0 || !(zoom > 0) || !std::isfinite(zoom)) return false;
  // Doubled in 64 bits, because a large 32-bit width times two could overflow before the size
  // check sees it.
  const int64_t cw = int64_t{Screen.Width} * 2, ch = int64_t{Screen.Height} * 2;
  if (!TPixelMap::SizeAllowed(cw, ch, 4)) {
    QldIo::LogLine("pen face of " + std::to_string(cw) + " x " + std::to_string(ch) +
                   " pixels refused: past the picture-size limit");
    return false;
  }
  // The screen's area in the mat's coordinates. With the mat at X = -100, zoom 2 and a screen 800
  // wide, Left is 100 and Right is 100 + 800 / 2 = 500.
  const TRectF visible = QueldeLow::RectF(-mat->X, -mat->Y, -mat->X + Screen.Width / zoom,
                                          -mat->Y + Screen.Height / zoom);
  // Sizing an item shows it; a fit keeps the faces as the tool left them.
  const bool penShown = pen->Visible, polyShown = poly->Visible;
  pen->SetColor(0);
  pen->SetSize(static_cast<int32_t>(cw), static_cast<int32_t>(ch));
  // Grown about its centre, so strokes can run past the screen's edge. The range 100 to 500 has
  // centre 300 and becomes 0 to 600; the 1600 cel pixels for that screen are then spread over 600
  // units.
  const TRectF r = QueldeLow::ScaleRectFAbout(
      visible, TPointF{(visible.Left + visible.Right) / 2, (visible.Top + visible.Bottom) / 2}, 1.5);
  pen->SetOrgBoxXYWH(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  // The polygon face takes the same rectangle as the pen face, so both cover the same part of the
  // scene.
  poly->SetPosF(r.Left, r.Top);
  poly->SetSizeF(r.Right - r.Left, r.Bottom - r.Top);
  pen->SetVisible(penShown);
  poly->SetVisible(polyShown);
  return true;
}

// ---- Tool selection -----------------------------------------------------------------------------------

void TQldRootPainter::SelectTool(TOnScreen* Sender, TPointingMsg* Msg) {
  TQldVPenFace* pen = PenFace();
  TQldVPolyFace* poly = PolyFace();
  if (!pen || !poly || !Msg) return;
  // Without a status item or a "lockalp" item the pen face keeps the LockAlpha it had.
  if (TQuelda* status = Msg->CommandItem.Get())
    if (TQuelda* lock = status->Root()->FindFirstInGroup("lockalp")) pen->LockAlpha = lock->Down;
  const std::string& tool = Msg->CommandWord;
  // Cutting shows both faces but sends the pointer to the polygon face, which has the pen face as
  // its target. A word outside these three changes neither the visibility nor the forced target,
  // yet the steps below still run.
  if (tool == "cutting") {
    poly->SetVisible(true);
    pen->SetVisible(true);
    if (Sender) Sender->ForcedTarget = poly;
    SetViewAnimating(false);
  } else if (tool == "nib") {
    pen->SetVisible(true);
    poly->SetVisible(false);
    if (Sender) Sender->ForcedTarget = pen;
    SetViewAnimating(false);
  } else if (tool == "cmdnib") {
    pen->SetVisible(false);
    poly->SetVisible(false);
    if (Sender) Sender->ForcedTarget = nullptr;
  }
  // FacesFitted is set only after a successful fit, so a screen that has no size yet is tried
  // again at the next selection. Undo steps and strokes from before the fit belong to a cel of
  // another size and are dropped.
  if (!FacesFitted && Sender && FitFaces(*Sender)) {
    pen->UndoStack().Clear();
    pen->FaceStrokes.clear();
    FacesFitted = true;
  }
  // StartStemPair fills PendingGroup when it succeeds, so further tool presses add no more pairs
  // until a commit clears it.
  if (PendingGroup.empty()) Stems().StartStemPair();
}

void TQldRootPainter::SetViewAnimating(bool Value) {
  if (TFolderView2* view = FOwnerView.Get()) view->Animating = Value;
}

// ---- Placing items ---------------------------------------------------------------------------------------

TQuelda* TQldRootPainter::FindTopItem() {
  TQuelda* mat = FloatingMat();
  if (!mat) return nullptr;
  const TQlds items = mat->GetTreeItems();  // the mat itself first
  // Runs from the last item down to index 1, leaving out the mat at index 0; with an empty list, 0
  // > 1 fails at once and nothing is read.
  for (size_t i = items.size(); i-- > 1;) {
    TQuelda* q = items[i];
    // The painter and its two faces carry this flag; without the skip, new items could be placed
    // behind a face instead of behind a picture.
    if (q->ExcludeFromBounds) continue;
    if (dynamic_cast<TQldVCel*>(q) || FolderKinds::IsViPack(q) || dynamic_cast<TQldFVControl*>(q)) return q;
  }
  return nullptr;
}

TQuelda* TQldRootPainter::InsertAtAnchor(TQueldaPtr Item) {
  if (!Item) return nullptr;
  TQuelda* after = FZAnchor.Get();
  // A candidate without a parent is no use, since the insertion is made through the parent. Hence
  // the same test after each fallback.
  if (!after || !after->Parent()) after = FindTopItem();
  if (!after || !after->Parent()) after = this;
  if (!after->Parent()) return nullptr;
  // The anchor does not advance: two items inserted after anchor A end up as A, second, first.
  // Ownership leaves the smart pointer only once the item is linked.
  after->Parent()->InsertAfter(Item.get(), after);
  return Item.release();
}

// ---- Committing -------------------------------------------------------------------------------------------

void TQldRootPainter::MakeLayer() {
  const TQueldaRef self(this);
  if (TQldVPenFace* pen = PenFace()) {
    pen->MakeLayer();
    if (!self) return;
    // The pen face is fetched again because making the layer may have freed it, or the painter,
    // which the check before this covers.
    if ((pen = PenFace())) pen->UndoStack().Clear();
  }
  ConvertCelsToPictures();
}

void TQldRootPainter::ConvertCelsToPictures() {
  TQuelda* mat = FloatingMat();
  if (!mat) return;
  // Collected before converting, because ConvertCel inserts pictures and deletes cels and would
  // upset a running tree walk. Hidden cels are not collected and stay in the scene.
  std::vector<TQueldaRef> cels;
  for (TQuelda* q = mat; q; q = mat->NextInTree(q))
    if (auto* cel = dynamic_cast<TQldSondalVCel*>(q); cel && cel->IsVisible()) cels.emplace_back(cel);
  for (const TQueldaRef& ref : cels)
    if (auto* cel = static_cast<TQldSondalVCel*>(ref.Get())) ConvertCel(*cel);
}

bool TQldRootPainter::ConvertCel(TQldSondalVCel& Cel) {
  const std::string folder = Cel.GetFolder();
  if (folder.empty() || !Cel.Cel() || Cel.Cel()->IsEmpty()) {
    QldIo::LogLine("scene cel not made a picture: no folder or no pixels: " + Cel.GetId());
    return false;
  }
  // The picture goes into the folder and never over a file that is there:
  // a name from a layout that leaves the folder, or names a file, gives way
  // to the next free cel name.
  const std::string wanted = Cel.GetFileName();
  if (wanted.empty() || !SafePath::LiesInside(folder, wanted) || Sondal2Lib::NameTaken(wanted)) {
    // A cel named after an existing sky.png, for example, gets a free "vcel" id and the file
    // folder + id + ".png". The parts are joined as they are, so the folder text must end in its
    // separator.
    std::string id;
    try {
      id = SondalLib::FreeLeafId(*Cel.Root(), folder, "vcel");
    } catch (const std::exception& e) {
      SondalLib::ReportUnnamedLeaf(e);
      // Nothing of the cel has been changed at this point, so it stays in the scene under its old
      // name.
      return false;
    }
    if (!wanted.empty()) QldIo::LogLine("scene cel " + wanted + " written as " + id + ".png");
    Cel.SetId(id);
    Cel.SetFileName(folder + id + ".png");
  }
  const std::string file = Cel.GetFileName();

  auto picture = TQuelda::New<TQldViPack>();
  picture->SetFromPixelMap(Cel);
  // SaveOriginal comes last in the chain, so no file is written unless the picture resolved to
  // exactly the name checked above.
  if (!picture->Pack || picture->GetFileName() != file || !picture->Pack->SaveOriginal()) {
    if (picture->Pack) picture->Pack->DeleteCacheFiles();
    QldIo::LogLine("scene cel not written: " + file);
    Dialogs::Warning("描いた絵を保存できませんでした: " + file);
    return false;
  }
  // The strokes beside the picture; a failure costs them only.
  try {
    Cel.SaveToFile(file);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("stroke file not written: ") + e.what());
  }
  TQuelda* parent = Cel.Parent();
  TQldViPack* placed = picture.get();
  // The picture is linked while the cel still marks the place; the cel is deleted afterwards, and
  // Cel must not be used from then on.
  parent->InsertAfter(picture.release(), &Cel);
  placed->Name = "imgfile";
  // Naming the pending stem as control makes the picture a member of that stem's group.
  if (!PendingGroup.empty()) placed->ControlName = PendingGroup;
  QueldaRelations::Changed();
  TQuelda::DeleteItem(&Cel);
  placed->SetVisible(true);
  placed->Invalidate();
  if (placed->Pack) placed->Pack->MakeSmallerSteps();
  return true;
}

void TQldRootPainter::Commit() {
  const TQueldaRef self(this);
  // PendingGroup has to be intact during this call, because ConvertCel copies it into each
  // picture; clearing it first would leave the pictures outside their stem.
  MakeLayer();
  if (!self) return;
  PendingGroup.clear();
  FZAnchor = nullptr;
}

void TQldRootPainter::Period() {
  const TQueldaRef self(this);
  // On No the drawing and its pending group stay, but the steps below still run and the undo chain
  // is still cleared.
  if (!PendingGroup.empty() && Dialogs::Confirm(PeriodText)) Commit();
  if (!self) return;
  if (TQldVPenFace* pen = PenFace()) pen->UndoStack().Clear();
  Stems().ShowAllStemMembers();
  // After a commit no group is pending, so this also removes a stem that received no picture.
  Stems().AdjustStemTree();
  Stems().SettleStemGroups();
  Redraw();
}

void TQldRootPainter::Reset() {
  const TQueldaRef self(this);
  Commit();
  if (!self) return;
  StemTimerMode = 0;
}

void TQldRootPainter::TimerStep() {
  Stems().TimerStep();
}

void TQldRootPainter::SelectAllPictures(bool Value) {
  if (TQuelda* mat = FloatingMat())
    for (TQuelda* q = mat; q; q = mat->NextInTree(q))
      if (FolderKinds::IsPictureItem(q)) q->SetSelected(Value);
  Redraw();
}

// ---- Command words ----------------------------------------------------------------------------------------

void TQldRootPainter::ExecCommandLine(const std::string& Text) { ExecCommand(QueldeLow::ValueOf(Text, "command")); }

void TQldRootPainter::ExecCommand(std::string_view Word) {
  const std::string w = Low::LowerCase(Word);
  IStemOps& stems = Stems();
  if (w == "inittree") {
    stems.AdjustStemTree();
  } else if (w == "makelayer") {
    MakeLayer();
  } else if (w == "period") {
    Period();
  } else if (w == "undo") {
    if (TQldVPenFace* pen = PenFace()) pen->Undo();
  } else if (w == "redo") {
    if (TQldVPenFace* pen = PenFace()) pen->Redo();
  } else if (w == "union") {
    stems.UniteLooseItems();
  } else if (w == "starttimer") {
    stems.ShowAllStemMembers();
    stems.AdjustStemTree();
    stems.SetStemsMovable(false);
    // Set last, so the AdjustStemTree above still applies the mode that was in force before.
    StemTimerMode = 1;
  } else if (w == "stoptimer") {
    // Set first, so both AdjustStemTree calls below apply mode 0 to the stems.
    StemTimerMode = 0;
    stems.SettleStemGroups();
    stems.AdjustStemTree();
    stems.ShowAllStemMembers();
    stems.AdjustStemTree();
    stems.SetStemsMovable(true);
    Redraw();
  } else if (w == "fader2") {
    // Switches the mode only; unlike "starttimer" it neither rearranges the stems nor changes
    // their movable flag.
    StemTimerMode = 2;
  } else if (w == "fader3") {
    StemTimerMode = 3;
  } else if (w == "viewall") {
    stems.ShowAllStemMembers();
    Redraw();
  } else if (w == "aphase") {
    stems.ShowAllStemMembers();
    stems.AdjustStemTree();
    Redraw();
  } else if (w == "adjusttree") {
    stems.AdjustStemTree();
    Redraw();
  }
}

void TQldRootPainter::ExecItemCommand(const std::string& Word, TQuelda* Item) {
  const std::string w = Low::LowerCase(Word);
  IStemOps& stems = Stems();
  if (w == "setstemmakerg") {
    // Warns on refusal alone, while "paradigmag" and "addgroup" below show a text either way,
    // since the user has to draw next.
    if (!stems.SetStemMakerFromItem(Item)) Dialogs::Warning(WrongSelectionText);
  } else if (w == "resetstemmaker") {
    StemMaker.clear();
  } else if (w == "paradigmag") {
    Dialogs::Warning(stems.MakeParadigm(Item) ? ParadigmText : WrongSelectionText);
  } else if (w == "addgroup") {
    Dialogs::Warning(stems.AddToGroup(Item) ? AddGroupText : WrongSelectionText);
  } else if (w == "lockstem") {
    stems.ToggleStemLock(Item);
  } else if (w == "changestem") {
    stems.ChangeStem(Item);
  }
}
