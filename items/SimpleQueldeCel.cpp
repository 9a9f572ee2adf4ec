/*
 * Keeps a picture with alpha whose pixels may be out of memory between uses. Drawing, hit testing,
 * cropping, wiping and saving go through GetPixelMap, which brings a purged map back, so even a
 * read-only request may read a file and change the item's size. Purged and Map are changed
 * together, and Modified decides whether a purge or Flush must write first. Blank maps made for a
 * size set during a load are charged to that load's budget once. The blends then run along clipped
 * pixel plans.
 */
#include "items/SimpleQueldeCel.h"

#include <utility>

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "items/SimpleQueldeBlend.h"

void TQldCel::Create() {
  TQuelda::Create();
  SetColor(0);
  GrabsPointer = true;
  SetFileName(std::string());
}

std::unique_ptr<TPixelMapARGB> TQldCel::BlankMap() const {
  auto m = std::make_unique<TPixelMapARGB>();
  const int32_t w = GetWidth(), h = GetHeight();
  if (w <= 0 || h <= 0 || !m->TrySetSize(w, h)) return nullptr;
  m->SetColorARGB(Color);
  m->Clear();
  return m;
}

TPixelMapARGB* TQldCel::GetPixelMap() {
  if (!Purged) return Map.get();
  // A picture the kind makes itself wins over the file and leaves the item's size alone.
  if (std::unique_ptr<TPixelMapARGB> own = OwnMap()) {
    Map = std::move(own);
    Purged = false;
    return Map.get();
  }
  // Only the file's own picture is taken: a placeholder for a file that
  // does not read would be saved over it later.
  QldIo::TPictureRead read = QldIo::ReadPngARGB(GetFileName());
  if (read.Decoded) {
    if (auto m = QldIo::MapAs<TPixelMapARGB>(std::move(read.Map))) {
      m->SetColor(Color);
      // The size goes straight into the fields: SetSize would also start new budget bookkeeping
      // for a blank map.
      if (m->Width() != W || m->Height() != H) {
        W = m->Width();
        H = m->Height();
        SceneChanged();
      }
      Map = std::move(m);
      Purged = false;
      return Map.get();
    }
  }
  // A cel without a readable picture ends here. When no blank can be had either, Purged stays true
  // and the next call starts over from OwnMap.
  Map = CountedBlankMap();
  if (Map) Purged = false;
  return Map.get();
}

std::unique_ptr<TPixelMapARGB> TQldCel::CountedBlankMap() {
  if (FBlankRefused) return nullptr;
  // The exchange empties FBlankBudget, so one sizing is charged at most once, and a blank made
  // again after a purge costs nothing more. The charge comes before the allocation, and a refusal
  // sticks until SetSize or LoadFromFile clears it.
  if (const std::shared_ptr<TLoadBudget> budget = std::exchange(FBlankBudget, nullptr)) {
    if (!budget->Spend(FBlankCost, int64_t{GetWidth()} * GetHeight())) {
      FBlankRefused = true;
      return nullptr;
    }
  }
  return BlankMap();
}

bool TQldCel::WritePng(const std::string& AFileName) {
  // Tested first, so that a name with another extension does not bring a purged map back for
  // nothing.
  if (Low::UpperCase(QldIo::ExtractFileExt(AFileName)) != ".PNG") return false;
  const TPixelMapARGB* map = GetPixelMap();
  return map && QldIo::SavePngARGB(*map, AFileName);
}

void TQldCel::SetPurged(bool Value) {
  if (Value == Purged) return;
  if (!Value) {
    GetPixelMap();
    return;
  }
  if (!Map) {
    Purged = true;
    return;
  }
  const std::string fn = GetFileName();
  // Without a file the pixels could not be read back, so they stay in memory.
  if (fn.empty()) return;
  // Changed pixels go only once they are on disk.
  if (Modified) {
    if (!WriteModified(fn)) return;
    Modified = false;
  }
  Map.reset();
  Purged = true;
}

void TQldCel::SetSize(int32_t AW, int32_t AH) {
  // The base size must be set first, since BlankMap takes its dimensions from the item. The budget
  // fields follow before CountedBlankMap reads them. A cel with a file name gets no budget, so its
  // blanks go uncounted.
  TQuelda::SetSize(AW, AH);
  FBlankRefused = false;
  FBlankBudget = GetFileName().empty() ? TLoadBudget::Current() : nullptr;
  FBlankCost = TLoadBudget::BlankCost();
  if (Map) {
    Map = CountedBlankMap();
    // A refused or empty size leaves no map, and the cel counts as purged.
    Purged = !Map;
  } else {
    Purged = true;
  }
}

void TQldCel::LoadFromFile(const std::string& AFileName) {
  FBlankBudget.reset();
  FBlankRefused = false;
  SetFileName(AFileName);
  // Pixels not yet written are dropped here: Modified is cleared without a Flush.
  Map.reset();
  Purged = true;
  SetVisible(true);
  Modified = false;
}

void TQldCel::SaveToFile(const std::string& AFileName) { WritePng(AFileName); }

void TQldCel::Flush(const std::string& AFileName) {
  if (Modified && WriteModified(AFileName)) Modified = false;
}

void TQldCel::ParseStatement(std::string& Statement) {
  // The base class gets the statement first, and an emptied one means it was taken. An unknown
  // statement is left as it is for a derived class to try.
  TQuelda::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (!QueldeLow::ParseCall("wipe", 0, Statement, a)) return;
  if (TPixelMapARGB* m = GetPixelMap()) {
    m->SetColorARGB(Color);
    m->Clear();
  }
  Statement.clear();
}

void TQldCel::MouseEnter() {
  TQuelda::MouseEnter();
  Hovered = true;
}

void TQldCel::MouseLeave() {
  TQuelda::MouseLeave();
  Hovered = false;
}

bool TQldCel::CoversRect(const TRect&) { return false; }

bool TQldCel::AlphaHit(TQuelda* Sender, TPointF PtF, TPointingMsg*) {
  auto* cel = dynamic_cast<TQldCel*>(Sender);
  if (!cel) return false;
  const TPixelMapARGB* map = cel->GetPixelMap();
  // Floor keeps a point just outside from hitting the edge: X -0.5 becomes column -1, where
  // truncation would give 0.
  return map && map->GetPixelAlpha(Low::Floor32(PtF.X), Low::Floor32(PtF.Y)) > 2;
}

namespace {

// Cel pixels over RGB target pixels at alpha A (1..255) along Plan; Root:
// the colour copied whatever the alpha.
void BlendCel(const TPixelMapARGB& Map, TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan, uint32_t A,
              bool Root) {
  const size_t n = Plan.DstX.size();
  for (size_t j = 0; j < Plan.DstY.size(); ++j) {
    uint8_t* d = Target.ScanLine(Plan.DstY[j]);
    const uint8_t* s = Map.ScanLine(Plan.SrcY[j]);
    for (size_t i = 0; i < n; ++i) {
      uint8_t* p = d + 3 * static_cast<size_t>(Plan.DstX[i]);
      const uint8_t* q = s + 4 * static_cast<size_t>(Plan.SrcX[i]);
      // The two alphas multiply: pixel alpha 128 at A 200 gives w = 25600 / 255 = 100. Target 50
      // and picture 200 then mix to (50 x 155 + 200 x 100 + 128) shr 8 = 108.
      const uint32_t w = Root ? 255 : q[3] * A / 255;
      if (w == 0) continue;
      // Full weight is copied because Mix8 divides by 256: a channel of 255 would come out as 254.
      if (w == 255) {
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
      } else {
        p[0] = SimpleQuelde::Mix8(p[0], q[0], w);
        p[1] = SimpleQuelde::Mix8(p[1], q[1], w);
        p[2] = SimpleQuelde::Mix8(p[2], q[2], w);
      }
    }
  }
}

} // namespace

void TQldCel::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                     TPixelMapRGB* Target) {
  // Checked before GetPixelMap, so that drawing into nothing does not read the file.
  if (!Target || Target->IsEmpty()) return;
  const TPixelMapARGB* map = GetPixelMap();
  SimpleQuelde::DrawArea(*this, map, DstX, DstY, SrcX, SrcY, AW, AH, Target,
                         [&](const SimpleQuelde::TPixelPlan& P, uint8_t A) {
                           BlendCel(*map, *Target, P, A, Parent() == nullptr);
                         });
}

void TQldCel::DrawToSampled(const TSampleBlock& B, TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  const TPixelMapARGB* map = GetPixelMap();
  SimpleQuelde::DrawSamples(*this, map, B, Target, [&](const SimpleQuelde::TPixelPlan& P, uint8_t A) {
    BlendCel(*map, *Target, P, A, Parent() == nullptr);
  });
}

void TQldCel::DrawToARGB(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                         TPixelMapARGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  const TPixelMapARGB* map = GetPixelMap();
  const uint32_t alpha = GetAlpha();
  if (!map || alpha == 0) return;
  const SimpleQuelde::TPixelPlan plan = SimpleQuelde::PlanDraw(DstX, DstY, SrcX, SrcY, AW, AH, Target->Width(),
                                                               Target->Height(), map->Width(), map->Height());
  const size_t n = plan.DstX.size();
  for (size_t j = 0; j < plan.DstY.size(); ++j) {
    uint8_t* d = Target->ScanLine(plan.DstY[j]);
    const uint8_t* s = map->ScanLine(plan.SrcY[j]);
    for (size_t i = 0; i < n; ++i) {
      uint8_t* p = d + 4 * static_cast<size_t>(plan.DstX[i]);
      const uint8_t* q = s + 4 * static_cast<size_t>(plan.SrcX[i]);
      const uint32_t w = q[3] * alpha / 255;
      if (w == 0) continue;
      if (w == 255) {
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
        p[3] = 255;
        continue;
      }
      // k is what remains of the target's alpha under the picture. With w 100 and target alpha
      // 128, k is 77 and the new alpha 177; colours 50 and 200 give (50 x 77 + 200 x 100) / 177 =
      // 134. As w is at least 1 here, the division is never by zero, and a stays within 255.
      const uint32_t k = (255 - w) * p[3] / 255;
      const uint32_t a = w + k;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * k + q[c] * w) / a);
      p[3] = static_cast<uint8_t>(a);
    }
  }
}

TQldCel* TQldCel::CropToContent() {
  TQuelda* parent = Parent();
  TPixelMapARGB* map = GetPixelMap();
  if (!parent || !map) return nullptr;
  const TRect r = map->GetContentRect();
  // An inverted rectangle means no content.
  if (r.Right < r.Left || r.Bottom < r.Top) return nullptr;
  const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
  TQueldaPtrOf<TQldCel> cel = TQuelda::New<TQldCel>();
  cel->SetSize(w, h);
  TPixelMapARGB* part = cel->GetPixelMap();
  // Nothing has been changed in this cel yet, so giving up here only frees the new one.
  if (!part) return nullptr;
  part->CopyRect(r.Left, r.Top, 0, 0, w, h, *map);
  // Content starting at column 12 of a cel at left 100 puts the crop at 112, so the picture does
  // not shift on screen.
  cel->SetPosF(static_cast<double>(GetLeft()) + r.Left, static_cast<double>(GetTop()) + r.Top);
  cel->OnAcceptPointing = AlphaHit;
  // Linked after this cel, which then moves after it: the crop takes this
  // cel's place in the order.
  TQldCel* crop = cel.get();
  parent->InsertAfter(cel.release(), this);
  MoveAfter(crop);
  map->ChannelMode = TPixelMapARGB::PaintMode;
  map->SetColorARGB(Color);
  map->Clear();
  return crop;
}
