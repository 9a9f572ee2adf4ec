// TQldCelPainter and its undo chain TPMapStack: the dirty rectangle, the
// snapshots of PushUndo, the exchanges of Undo and Redo, painting through
// masks and the copy of the drawing into a new cel.

#include "canvas/Sondal2LibCel.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "board/SondalLibPenFace.h"
#include "board/SondalLow.h"
#include "items/QueldaLoadBudget.h"

// ---- TPMapStack --------------------------------------------------------------------------

int64_t TPMapStack::BytesOf(const TStack* Node) {
  const auto* n = static_cast<const TPMapStack*>(Node);
  const int64_t map = n->Map ? int64_t{n->Map->Height()} * static_cast<int64_t>(n->Map->RowBytes()) : 0;
  return map + static_cast<int64_t>(sizeof(TPMapStack) + (n->Map ? sizeof(TPixelMapARGB) : 0));
}

void TPMapStack::PushMap(std::unique_ptr<TPixelMap> AMap) {
  if (!IsRoot()) return;
  // The redo tail goes with the push.
  for (const TStack* n = GetTop()->Next(); n; n = n->Next()) FBytes -= BytesOf(n);
  auto node = std::make_unique<TPMapStack>();
  node->Map = std::move(AMap);
  FBytes += BytesOf(node.get());
  PushNew(std::move(node));
  // The oldest steps go while the chain holds too much; the newest, now
  // the top, stays.
  while (FBytes > FByteBudget && Next() && Next() != GetTop()) {
    std::unique_ptr<TStack> oldest = Next()->Unlink();
    FBytes -= BytesOf(oldest.get());
  }
}

void TPMapStack::Clear() {
  TStack::Clear();
  if (IsRoot()) FBytes = 0;
}

TPixelMap* TPMapStack::UndoMap() {
  auto* node = static_cast<TPMapStack*>(Undo());
  return node ? node->Map.get() : nullptr;
}

TPixelMap* TPMapStack::RedoMap() {
  auto* node = static_cast<TPMapStack*>(Redo());
  return node ? node->Map.get() : nullptr;
}

// ---- TQldCelPainter -------------------------------------------------------------------------

namespace {

// The inclusive rectangle of a W x H block at (X, Y), its far edges clamped
// to the int32 range.
TRect BlockRect(int32_t X, int32_t Y, int32_t W, int32_t H) { return QueldeLow::Bounds(X, Y, W, H); }

// R clipped to a W x H image; false when nothing is left.
bool ClipTo(TRect& R, int32_t W, int32_t H) {
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, W - 1);
  R.Bottom = std::min(R.Bottom, H - 1);
  return R.Left <= R.Right && R.Top <= R.Bottom;
}

} // namespace

void TQldCelPainter::Create() {
  TQldVCel::Create();
  FUndoStack = std::make_unique<TPMapStack>();
  LockAlpha = false;
}

void TQldCelPainter::SetSize(int32_t AW, int32_t AH) {
  TQldVCel::SetSize(AW, AH);
  // The backup spends the load's budget as the cel did; a cel or a backup
  // the budget refused leaves the painter without either.
  if (Cel() && !TLoadBudget::SpendBlankPixels(AW, AH)) TakeCel(nullptr);
  if (!Cel()) {
    FBackup.reset();
    return;
  }
  auto backup = std::make_unique<TPixelMapARGB>();
  backup->SetSize(AW, AH);
  backup->SetColorARGB(Color);
  if (Color != 0) backup->Clear();
  FBackup = std::move(backup);
}

void TQldCelPainter::GrowDirty(const TRect& R) {
  const TRect r = QueldeLow::NormalizeRect(R);
  FDirtyRect.Left = std::min(FDirtyRect.Left, r.Left);
  FDirtyRect.Top = std::min(FDirtyRect.Top, r.Top);
  FDirtyRect.Right = std::max(FDirtyRect.Right, r.Right);
  FDirtyRect.Bottom = std::max(FDirtyRect.Bottom, r.Bottom);
}

void TQldCelPainter::AddDirtyPoint(TPoint P) {
  GrowDirty(TRect{P.X, P.Y, P.X, P.Y});
  InvalidateCelPoint(P);
}

void TQldCelPainter::AddDirtyRect(const TRect& R) {
  GrowDirty(R);
  InvalidateCelRect(R);
}

bool TQldCelPainter::DirtyInside(TRect& R) const {
  const TPixelMapARGB* cel = Cel();
  if (!cel || !FBackup || cel->Width() != FBackup->Width() || cel->Height() != FBackup->Height()) return false;
  if (QueldeLow::IsRectEmpty(FDirtyRect)) return false;
  R = FDirtyRect;
  return ClipTo(R, cel->Width(), cel->Height());
}

void TQldCelPainter::PushUndo() {
  TRect r;
  if (!DirtyInside(r)) return;
  TPixelMapARGB& cel = *Cel();
  const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
  auto snapshot = std::make_unique<TPixelMapARGB>();
  // Every byte is written below: no clearing first.
  if (!snapshot->TrySetSizeUncleared(w, h))
    throw EOutOfMemory("Out of memory: an undo step of " + std::to_string(w) + " x " + std::to_string(h));
  snapshot->OriginX = r.Left;
  snapshot->OriginY = r.Top;
  snapshot->CopyRect(r.Left, r.Top, 0, 0, w, h, *FBackup);
  if (LockAlpha) {
    // Only the dirty block can differ from the backup: its alpha goes back,
    // and the block goes to the backup, in one pass (a pixel read as one
    // little-endian word has its alpha on top).
    static_assert(std::endian::native == std::endian::little);
    for (int32_t y = r.Top; y <= r.Bottom; ++y) {
      uint8_t* p = cel.PixelAddr(r.Left, y);
      uint8_t* b = FBackup->PixelAddr(r.Left, y);
      for (int32_t i = 0; i < w; ++i, p += 4, b += 4) {
        uint32_t cv, bv;
        std::memcpy(&cv, p, 4);
        std::memcpy(&bv, b, 4);
        const uint32_t v = (cv & 0x00FFFFFFu) | (bv & 0xFF000000u);
        std::memcpy(p, &v, 4);
        std::memcpy(b, &v, 4);
      }
    }
  } else {
    FBackup->CopyRect(r.Left, r.Top, r.Left, r.Top, w, h, cel);
  }
  FUndoStack->PushMap(std::move(snapshot));
}

void TQldCelPainter::ExchangeSnapshot(TPixelMap& Map) {
  TPixelMapARGB* cel = Cel();
  if (!cel || !FBackup) return;
  TRect r = BlockRect(Map.OriginX, Map.OriginY, Map.Width(), Map.Height());
  const TRect whole = r;
  if (!ClipTo(r, cel->Width(), cel->Height()) || !ClipTo(r, FBackup->Width(), FBackup->Height())) return;
  const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
  cel->ExchangeRect(r.Left - whole.Left, r.Top - whole.Top, r.Left, r.Top, w, h, Map);
  FBackup->CopyRect(r.Left, r.Top, r.Left, r.Top, w, h, *cel);
  InvalidateCelRect(whole);
  Changed();
}

void TQldCelPainter::Undo() {
  if (TPixelMap* m = FUndoStack->UndoMap()) ExchangeSnapshot(*m);
}

void TQldCelPainter::Redo() {
  if (TPixelMap* m = FUndoStack->RedoMap()) ExchangeSnapshot(*m);
}

void TQldCelPainter::ClearImages() {
  TPixelMapARGB* cel = Cel();
  if (!cel) return;
  for (TPixelMapARGB* m : {cel, FBackup.get()}) {
    if (!m) continue;
    m->ChannelMode = TPixelMapARGB::PaintMode;
    m->SetColorARGB(0);
    m->FillBytes(0);
  }
}

void TQldCelPainter::PaintMask(int32_t AX, int32_t AY, const TPixelMapGray& Mask, float AOpacity, TColor AColor) {
  if (TPixelMapARGB* cel = Cel())
    cel->PaintThroughMask(0, 0, AX, AY, Mask.Width(), Mask.Height(), AColor, AOpacity, Mask);
  AddDirtyRect(BlockRect(AX, AY, Mask.Width(), Mask.Height()));
}

void TQldCelPainter::EraseMask(int32_t AX, int32_t AY, const TPixelMapGray& Mask, float AOpacity) {
  if (TPixelMapARGB* cel = Cel()) cel->EraseThroughMask(0, 0, AX, AY, Mask.Width(), Mask.Height(), AOpacity, Mask);
  AddDirtyRect(BlockRect(AX, AY, Mask.Width(), Mask.Height()));
}

namespace {

// The padded mask, blurred when A > 0.
std::unique_ptr<TPixelMapGray> BlurredMask(const TPixelMapGray& Mask, double A) {
  std::unique_ptr<TPixelMapGray> padded = TQldCelPainter::PadMask(TQldCelPainter::BlurMargin, Mask);
  if (A > 0) SondalLow::Blur(*padded, 0, static_cast<float>(A));
  return padded;
}

// The top-left of a mask at (X, Y) once padded.
int32_t PaddedAt(int32_t X) { return Low::Round32(int64_t{X} - TQldCelPainter::BlurMargin); }

} // namespace

void TQldCelPainter::PaintMaskBlurred(int32_t AX, int32_t AY, const TPixelMapGray& Mask, double A, float AOpacity,
                                      TColor AColor) {
  PaintMask(PaddedAt(AX), PaddedAt(AY), *BlurredMask(Mask, A), AOpacity, AColor);
}

void TQldCelPainter::EraseMaskBlurred(int32_t AX, int32_t AY, const TPixelMapGray& Mask, double A, float AOpacity) {
  EraseMask(PaddedAt(AX), PaddedAt(AY), *BlurredMask(Mask, A), AOpacity);
}

std::unique_ptr<TPixelMapGray> TQldCelPainter::PadMask(int32_t Margin, const TPixelMapGray& Mask) {
  const int64_t m = std::max(Margin, 0);
  auto padded = std::make_unique<TPixelMapGray>();
  const int64_t w = Mask.Width() + 2 * m, h = Mask.Height() + 2 * m;
  if (!TPixelMap::SizeAllowed(w, h, 1))
    throw EOutOfMemory("Out of memory: a padded mask of " + std::to_string(w) + " x " + std::to_string(h));
  padded->SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  padded->CopyRect(0, 0, static_cast<int32_t>(m), static_cast<int32_t>(m), Mask.Width(), Mask.Height(), Mask);
  return padded;
}

bool TQldCelPainter::CopyToCel(TQldVCel& ACel) {
  const TPixelMapARGB* cel = Cel();
  if (!cel || cel->IsEmpty()) return false;
  TRect r;
  if (!SondalLib::PaintedBlock(*cel, r)) return false;
  const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
  ACel.SetSize(w, h);
  TPixelMapARGB* dst = ACel.Cel();
  if (!dst) return false;
  dst->ChannelMode = TPixelMapARGB::PaintMode;
  dst->CopyRect(r.Left, r.Top, 0, 0, w, h, *cel);
  InvalidateCelRect(r);
  // The block as a share of the image, laid into the area the image covers
  // (its pixel (x, y) covers x..x+1).
  FitContent();
  const TRectF unit = QueldeLow::RectFToUnit(QueldeLow::RectToRectF(cel->LocalRect()), QueldeLow::RectToRectF(r));
  ACel.SetOrgBox(QueldeLow::UnitToRectF(GetViewBox(), unit));
  ACel.SetVisible(true);
  ACel.SetPosF(X, Y);
  ACel.OnAcceptPointing = &TQldVCel::AcceptByCel;
  return true;
}
