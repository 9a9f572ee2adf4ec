// TQldViPack: its pack and the pack's events, loading, fitting, the plain and
// the deferred draw with the outlines, the hit test, pictures made from cels
// and rebuilt caches.

#include "items/QldVirtualImgPack.h"

#include <filesystem>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "items/ImageCashFiles.h"
#include "items/OnScreen.h"
#include "items/QldVirtualImgPictures.h"

namespace {

bool HasArea(const TRectF& R) { return R.Right - R.Left != 0 && R.Bottom - R.Top != 0; }

// What the request that does not wait would answer from memory, without
// asking for anything: the level that fits at Scale, else the nearest larger
// one, else the nearest smaller one, each only when in memory and fresh;
// nil when there is none. Rect: where the level goes in Frame.
const TPixelMap* LevelInMemory(const TCashPack& Pack, const TFitFrame& Frame, double Scale, TRectF& Rect) {
  const int32_t n = Pack.StepCount();
  if (n == 0) return nullptr;
  int32_t up = 0, down = 0;
  ImageCash::ChooseLevels(n, ImageCash::NeededArea(Pack.FitPicture(Frame), Scale),
                          [&Pack](int32_t I) -> const TCashLevelInfo& { return *Pack.Step(I); }, up, down);
  auto fresh = [&Pack](int32_t I) -> const TPixelMap* {
    const TCashStep* s = Pack.Step(I);
    return s->Map() && s->Fresh() ? s->Map() : nullptr;
  };
  const TPixelMap* m = nullptr;
  for (int32_t i = up; !m && i < n; ++i) m = fresh(i);
  for (int32_t i = down; !m && i >= 0; --i) m = fresh(i);
  if (m) Rect = ImageCash::FitPictureRect(m->Width(), m->Height(), Frame);
  return m;
}

// Where Item's picture shows, for the order of the cache's queue: its view
// box in the coordinates of its screen's view target (the area the screen
// shows moves there as the view scrolls, the pictures stay), else of the
// root; and that area told to the bank. False without a screen.
bool SpotOnScreen(const TQldViPack& Item, TCashBank& Bank, TCashSpot& Spot) {
  const TQuelda* root = &Item;
  while (root->Parent()) root = root->Parent();
  const TOnScreen* screen = root->Screen;
  if (!screen || !(screen->Zoom > 0)) return false;
  const TQuelda* target = screen->ViewTarget();
  TRectF box = Item.GetViewBox();
  const TQuelda* q = &Item;
  for (; q != target && q->Parent(); q = q->Parent()) box = q->RectFToParent(box);
  Spot.View = screen;
  Spot.Box = box;
  Bank.ShowArea(screen, q == target ? screen->GetViewRectF()
                                    : TRectF{0, 0, screen->GetWidth() / screen->Zoom, screen->GetHeight() / screen->Zoom});
  return true;
}

} // namespace

void TQldViPack::Create() {
  TQldVirtualImg::Create();
  AttachPack(ImageCash::Bank().NewPack());
  OnAcceptPointing = &TQldViPack::PackHitTest;
}

void TQldViPack::AttachPack(std::unique_ptr<TCashPack> P) {
  Pack = std::move(P);
  FFirstLookDone = false;
  if (!Pack) return;
  // The pack lives and dies with this item, and so do these handlers.
  Pack->OnSize = [this](int32_t AW, int32_t AH) {
    Invalidate();
    ForgetPlaceholder();
    const bool fit = !FSizedLater || OrgBox == FOrgBoxAtLoad;
    FSizedLater = false;
    if (fit) PackSized(AW, AH);
    Invalidate();
  };
  Pack->OnChange = [this] {
    ForgetPlaceholder();
    Invalidate();
  };
}

void TQldViPack::ForgetPlaceholder() {
  if (!HasArea(FPlaceholderShown)) return;
  InvalidateRectF(FPlaceholderShown);
  FPlaceholderShown = TRectF{};
}

void TQldViPack::UseBank(TCashBank& Bank) {
  const std::string file = GetFileName();
  AttachPack(Bank.NewPack());
  if (!file.empty()) Pack->SetSource(file);
}

void TQldViPack::LoadFromFile(const std::string& AFileName) {
  TQldVirtualImg::LoadFromFile(AFileName);
  // The Id comes from the file: indexes of Ids learn of the change.
  SetFileName(AFileName);
  if (!Pack || !Pack->Bank() || AFileName.empty()) return;
  Pack->SetSource(AFileName);
  FSizedLater = Pack->OpenPending();
  FOrgBoxAtLoad = OrgBox;
  LoadDescriptionBeside();
  SetVisible(true);
  RefreshWithLinks();
}

std::string TQldViPack::GetFileName() const { return Pack ? Pack->Source() : std::string(); }

// The pack's source read in place (GetFileName's answer, without the copy).
std::string TQldViPack::GetId() const { return Pack ? FileId(Pack->Source()) : std::string(); }

void TQldViPack::PackSized(int32_t AW, int32_t AH) {
  if (AW != 0 && AH != 0 && Pack) SetOrgBox(Pack->FitPicture(GetOrgFrame()));
}

void TQldViPack::FitContent() {
  if (!Pack) return;
  const int32_t w = Pack->Width(), h = Pack->Height();
  // The same org box and picture size give the same view box: while that
  // box stands, there is nothing to fit (moves ask for a fit several times
  // per picture).
  if (FFit.Valid && FFit.Org == OrgBox && FFit.W == w && FFit.H == h && TQldVirtualImg::GetViewBox() == FFit.Box)
    return;
  // A picture of no known size may lie anywhere in the org box.
  const TRectF box = w > 0 && h > 0 ? Pack->FitPicture(GetOrgFrame()) : OrgBox;
  SetViewBox(box);
  FFit = TFitMemo{true, OrgBox, w, h, box};
}

void TQldViPack::SetDeferredInTree(TQuelda* Root, bool On) {
  if (!Root) return;
  Root->ForEachInTree([On](TQuelda* Item) {
    if (auto* p = dynamic_cast<TQldViPack*>(Item)) p->Deferred = On;
  });
}

// ---- Drawing ----------------------------------------------------------------------------------

void TQldViPack::DrawDraftTransformed(TPointF, TRectF, double Zoom, int32_t Draft, double) {
  if (!Pack || !HasArea(OrgBox)) return;
  const TFitFrame frame = GetOrgFrame();
  TRectF rect;
  if (Deferred && !FFirstLookDone && !Pack->OpenPending()) {
    // A picture the cache knows shows its nearest thumbnail file in its
    // first frame already (or, when its pack opens later, in the first
    // frame after); only what is missing waits for the workers.
    FFirstLookDone = true;
    Pack->LoadNearestThumbnail(frame, Zoom);
  }
  TCashBank* bank = Pack->Bank();
  TPixelMap* map = nullptr;
  if (Deferred) {
    // Waiting pictures are served in the order the screen shows them.
    TCashSpot spot;
    if (bank) SpotOnScreen(*this, *bank, spot);
    map = Pack->RequestImage(frame, Draft, rect, Zoom, spot);
  } else {
    map = Pack->GetImage(frame, Draft, rect, Zoom);
  }
  // The placeholder goes at its own size in the middle; it says nothing
  // of where the picture lies.
  const bool placeholder = map && bank && map == bank->Placeholder.get();
  if (placeholder && HasArea(rect)) FPlaceholderShown = rect;
  if (map && HasArea(rect)) {
    if (Deferred || placeholder)
      FitContent();
    else
      SetViewBox(rect);
    DrawContent(placeholder ? rect : GetViewBox(), *map, Draft, DimmedOpacity(), true);
    if (!placeholder) DrawCaption();
  } else {
    FitContent();
  }
  DrawOutlines();
}

void TQldViPack::DrawOutlines() {
  const TRectF v = GetViewBox();
  const TPointF topLeft{v.Left, v.Top}, bottomRight{v.Right, v.Bottom};
  if (Selected) {
    SetDrawColor(Color::RGB(255, 0, 0));
    FContext.LineAlpha = 0.2f;
    LineF(topLeft, bottomRight);
    LineF(TPointF{v.Right, v.Top}, TPointF{v.Left, v.Bottom});
    FrameRectF(topLeft, bottomRight);
  }
  if (IsCurrent) {
    SetDrawColor(Color::RGB(0, 255, 0));
    FContext.LineAlpha = 1.0f;
    FrameRectF(topLeft, bottomRight);
  }
  if (FrameShown) {
    SetDrawColor(FrameColor);
    FContext.LineAlpha = 1.0f;
    FrameRectF(topLeft, bottomRight);
  }
}

// ---- Hit test ---------------------------------------------------------------------------------

bool TQldViPack::PackHit(TPointF PtF, TPointingMsg* Msg) {
  if (!Pack || !HasArea(OrgBox)) return true;
  const double scale = Msg && Msg->Screen ? Msg->Screen->Zoom : 1.0;
  const TFitFrame frame = GetOrgFrame();
  TRectF rect;
  const TPixelMap* map = nullptr;
  if (Deferred) {
    if (Pack->BytesPerPixel() == 3) return true;  // every level is RGB
    map = LevelInMemory(*Pack, frame, scale, rect);
  } else {
    map = Pack->GetImage(frame, -1, rect, scale);
  }
  const auto* argb = dynamic_cast<const TPixelMapARGB*>(map);
  const double w = rect.Right - rect.Left;
  if (!argb || !(w > 0)) return true;
  const double f = argb->Width() / w;
  return argb->GetPixelAlpha(Low::Round32((PtF.X - rect.Left) * f), Low::Round32((PtF.Y - rect.Top) * f)) > 5;
}

bool TQldViPack::PackHitTest(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg) {
  auto* p = dynamic_cast<TQldViPack*>(Sender);
  return !p || p->PackHit(PtF, Msg);
}

// ---- Pictures made in memory, rebuilt caches ---------------------------------------------------

void TQldViPack::SetFromPixelMap(TQldVCel& CelItem) {
  const TPixelMapARGB* cel = CelItem.Cel();
  if (!Pack || !cel || cel->IsEmpty()) return;
  if (!Pack->CreateOriginal(CelItem.GetFileName(), cel->Width(), cel->Height(), cel->BytesPerPixel())) return;
  SetFileName(CelItem.GetFileName());  // a new Id
  if (TPixelMap* source = Pack->GetOriginalMap()) source->CopyRect(0, 0, 0, 0, cel->Width(), cel->Height(), *cel);
  SetOrgBox(CelItem.OrgBox);
  SetPosF(CelItem.X, CelItem.Y);
  SetVisible(true);
}

void TQldViPack::RebuildCache() {
  if (!Pack) return;
  const std::string file = Pack->Source();
  const std::string info = Pack->InfoFile();
  TCashBank* bank = Pack->Bank();
  Pack->DeleteCacheFiles();
  Pack.reset();
  // The info file goes too: a picture rewritten within the few seconds its
  // time check allows (a turned one) would otherwise keep its old size and
  // be fitted, and drawn, stretched.
  std::error_code ec;
  if (!info.empty()) std::filesystem::remove(info, ec);
  if (!bank) return;
  AttachPack(bank->NewPack());
  LoadFromFile(file);
}
