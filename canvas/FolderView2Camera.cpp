// TFolderView2: the camera (its eased moves toward items, links and the
// whole scene, and the jump home), the information console's lines for a
// picture, screen images and movie frames.

#include <cmath>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "foundation/QldIoLog.h"
#include "foundation/pixelmap.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/QueldaScript.h"

using namespace FolderKinds;
using namespace QueldeLow;

namespace {

// The share of the view's size within which every edge counts as arrived,
// and the one beyond which a step leaves the draft mode.
constexpr double ArrivedShare = 0.01;
constexpr double FarShare = 0.011;

// A rectangle the camera can aim at or fit: finite, with a positive width
// and height.
bool HasArea(const TRectF& R) {
  const double w = R.Right - R.Left, h = R.Bottom - R.Top;
  return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

// The group box of a virtual image; false (R untouched) for other items.
bool GroupBoxOf(TQuelda* Item, TRectF& R) {
  auto* v = dynamic_cast<TQldVirtualImg*>(Item);
  if (!v) return false;
  R = v->GetGroupBox();
  return true;
}

constexpr TRectF EmptyBounds{1, 1, -1, -1};

} // namespace

// ---- Bounds -----------------------------------------------------------------------------------

void TFolderView2::GetItemsBounds(const TQlds& Items, TRectF& R) {
  R = EmptyBounds;
  for (TQuelda* q : Items)
    if (IsPictureLike(q) && q->IsVisible()) UnionRectF(R, static_cast<TQldVirtualImg*>(q)->GetGroupBox(), R);
}

void TFolderView2::GetSceneBounds(TRectF& R) { GetItemsBounds(Root->GetTreeItems(), R); }

// ---- Home position and the camera's step ---------------------------------------------------

void TFolderView2::GoHomePosition(bool Fit) {
  if (!Animating) return;
  TQuelda* mat = FloatingMat();
  if (Fit && mat) {
    TRectF r;
    GetSceneBounds(r);
    const TRectF screen{0, 0, static_cast<double>(Screen->GetWidth()), static_cast<double>(Screen->GetHeight())};
    if (HasArea(r) && HasArea(screen)) {
      TRectF f = screen;
      FitRect(r, MakeFitFrame(screen, TFitMode::Inscribed, TFitAlign::Center), true, f);
      f = ScaleRectFAbout(f, CenterOfRectF(f), 0.95);
      const double z = (f.Right - f.Left) / (r.Right - r.Left);
      if (std::isfinite(z) && z > 0) {
        Screen->SetZoom(z);
        mat->MoveToF(f.Left / z - r.Left, f.Top / z - r.Top);
      }
    }
  }
  Root->Refresh();
}

void TFolderView2::CameraStep() {
  // While flights wait the camera is theirs; the step may free the view.
  if (!FLinkFlights.empty()) {
    StepLinkFlight();
    return;
  }
  MoveCamera();
}

void TFolderView2::MoveCamera() {
  if (!CameraMoving) return;
  TQuelda* mat = FloatingMat();
  const double w = Screen->GetWidth(), h = Screen->GetHeight();
  const TRectF screen{0, 0, w, h};
  // Such a target could never be reached: the camera stops where it is.
  if (!mat || !HasArea(screen) || !HasArea(CameraTarget)) {
    CameraMoving = false;
    return;
  }
  TRectF t = CameraTarget;
  FitRect(screen, MakeFitFrame(CameraTarget, TFitMode::Circumscribed, TFitAlign::Center), true, t);
  t = ScaleRectFAbout(t, CenterOfRectF(t), 1.1);
  TRectF v = Screen->GetViewRectF();
  const double vw = w / Screen->Zoom, vh = h / Screen->Zoom;
  v.Left += (t.Left - v.Left) * Ease;
  v.Top += (t.Top - v.Top) * Ease;
  v.Right += (t.Right - v.Right) * Ease;
  v.Bottom += (t.Bottom - v.Bottom) * Ease;
  const double shares[4] = {std::fabs(t.Left - v.Left) / vw, std::fabs(t.Right - v.Right) / vw,
                            std::fabs(t.Top - v.Top) / vh, std::fabs(t.Bottom - v.Bottom) / vh};
  bool moving = false, far = false;
  for (const double s : shares) {
    moving = moving || s >= ArrivedShare;
    far = far || s >= FarShare;
  }
  if (moving) {
    Screen->SetZoom(w / (v.Right - v.Left));
    mat->X = -v.Left;
    mat->Y = -v.Top;
    TQuelda::SceneChanged();
    mat->Invalidate();
    if (far) Screen->SetDraftMode(false);
  }
  CameraMoving = moving;
}

// ---- Targets ----------------------------------------------------------------------------------

bool TFolderView2::AimCamera(const TRectF& Target) {
  if (!HasArea(Target)) return false;
  CameraTarget = Target;
  CameraMoving = true;
  return true;
}

void TFolderView2::ZoomToItem(TQuelda* Item) {
  if (IsViPack(Item)) AimCamera(static_cast<TQldVirtualImg*>(Item)->GetGroupBox());
}

void TFolderView2::ZoomToLink(TQuelda* Link) {
  auto* link = dynamic_cast<TQldLink*>(Link);
  if (!link || !link->IsConnected()) return;
  TRectF r = EmptyBounds, box;
  if (GroupBoxOf(link->GetLinkFrom(), box)) UnionRectF(r, box, r);
  if (GroupBoxOf(link->GetLinkTo(), box)) UnionRectF(r, box, r);
  AimCamera(r);
}

void TFolderView2::ZoomToNeighbourhood(TQuelda* Item) {
  if (!IsViPack(Item)) return;
  const TRectF own = static_cast<TQldVirtualImg*>(Item)->GetGroupBox();
  TRectF r = EmptyBounds;
  UnionRectF(r, ScaleRectFAbout(own, CenterOfRectF(own), 2.5), r);
  for (TQuelda* n : Item->GetNeighbours())
    if (IsViPack(n)) UnionRectF(r, static_cast<TQldVirtualImg*>(n)->GetGroupBox(), r);
  if (!IsRectFEmpty(r)) AimCamera(r);
}

bool TFolderView2::ZoomToAll() {
  TQuelda* mat = FloatingMat();
  TRectF r;
  if (!mat || !mat->GetChildrenBoundsF(r)) return false;
  return AimCamera(r);
}

void TFolderView2::AutoZoomToAll() {
  if (!AnimatedLinking) ZoomToAll();
}

void TFolderView2::ZoomHalfway() {
  TQuelda* mat = FloatingMat();
  TRectF a;
  if (!mat || !mat->GetChildrenBoundsF(a)) return;
  const TRectF v = Screen->GetViewRectF();
  AimCamera(TRectF{(v.Left + a.Left) / 2, (v.Top + a.Top) / 2, (v.Right + a.Right) / 2, (v.Bottom + a.Bottom) / 2});
  if (OnMessage) OnMessage("cls", "", FolderTitle);
}

// ---- Information console --------------------------------------------------------------------

void TFolderView2::ShowItemInfo(TQuelda* Item) {
  if (!OnMessage) return;
  const TMessageEvent message = OnMessage;  // the handler may assign another
  // The handler may also open another folder (a new scene and key table)
  // or close the view: the lines stop once the item or the view has gone.
  const TWeakRef<TFolderView2> self(this);
  const TQueldaRef item(Item);
  message("cls", "", FolderTitle);
  bool any = false;
  for (size_t i = 0; self && item && i < KeyTable.size(); ++i) {
    const TLeafTemplateItem key = KeyTable[i];
    const std::string value = GetKeyValue(Item, key.Name);
    if (value.empty()) continue;
    message("", key.Label, value);
    any = true;
  }
  if (self && item && !any) message("nodata", "", "");
}

// ---- Screen images and movie frames ---------------------------------------------------------

std::unique_ptr<TPixelMapRGB> TFolderView2::RenderViewImage(const TRectF& ImageRect) {
  TQuelda* mat = FloatingMat();
  if (!mat) return nullptr;
  const TRectF m = Root->MapRectF(Screen->GetViewRectF(), mat);
  if (!HasArea(m) || !HasArea(ImageRect)) return nullptr;
  TRectF f = m;
  FitRect(ImageRect, FitFrameFromKeywords(m, "circumscribed", "Center"), true, f);
  const double zoom = (ImageRect.Right - ImageRect.Left) / (f.Right - f.Left);
  if (!std::isfinite(zoom) || !(zoom > 0)) return nullptr;
  Screen->SetDraftMode(false);
  const TRect r{Low::Round32(ImageRect.Left), Low::Round32(ImageRect.Top), Low::Round32(ImageRect.Right),
                Low::Round32(ImageRect.Bottom)};
  // An output shows every picture as it is, never the placeholder of one
  // whose levels are still being made: for this render the pictures ask
  // the cache with its waiting request.
  const TWaitingPictures waiting(mat);
  return Screen->RenderToPixelMap(f, r, zoom);
}

TFolderView2::TWaitingPictures::TWaitingPictures(TQuelda* Root) {
  Root->ForEachInTree([this](TQuelda* Item) {
    auto* p = dynamic_cast<TQldViPack*>(Item);
    if (!p || !p->Deferred) return;
    p->Deferred = false;
    FPictures.emplace_back(p);
  });
}

TFolderView2::TWaitingPictures::~TWaitingPictures() {
  for (const TQueldaRef& p : FPictures)
    if (p) static_cast<TQldViPack*>(p.Get())->Deferred = true;
}

void TFolderView2::CaptureMovieFrame() {
  if (!CaptureOn) return;
  std::string file;
  try {
    QldIo::ForceFileFolder(MoviePath);
    const std::string name = QldIo::ExtractFileName(MoviePath);
    const std::string folder = MoviePath.substr(0, MoviePath.size() - name.size());
    const std::string ext = QldIo::ExtractFileExt(name);
    std::string head;
    int32_t digits = 0, number = 0;
    QldIo::SplitTrailingDigits(name.substr(0, name.size() - ext.size()), head, digits, number);
    if (MoviePath != FMoviePattern) {
      FMoviePattern = MoviePath;
      FMovieNext = number;
    }
    int32_t n = std::max(FMovieNext, number);
    QldIo::NextFreeNumberedName(folder, ext, head, file, n, digits);
    const std::unique_ptr<TPixelMapRGB> frame = RenderViewImage(CaptureRect);
    if (!frame) {
      StopCapture(file + ": the view or the frame rectangle has no area");
      return;
    }
    frame->JpegQuality = 100;
    if (!QldIo::SavePixelMap(*frame, file)) {
      StopCapture(file + ": no picture format is known for the extension \"" + ext + "\"");
      return;
    }
    FMovieNext = n;
  } catch (...) {
    StopCapture((file.empty() ? MoviePath : file) + ": " + Quelda::ExceptionText());
  }
}

void TFolderView2::StopCapture(const std::string& Why) {
  CaptureOn = false;
  QldIo::LogLine("movie capture stopped: " + Why);
  if (OnMessage) OnMessage("", "動画", "コマを書けないので動画の記録を止めました: " + Why);
}
