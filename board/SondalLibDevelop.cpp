#include "board/SondalLibDevelop.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "board/SondalBoard.h"
#include "board/SondalLibCel.h"
#include "board/SondalLibFolder.h"
#include "board/SondalLow.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "items/SimpleQueldeImg.h"

namespace {

using QueldeLow::InflateRect;
using QueldeLow::IntersectRect;

uint8_t Rate(int32_t V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

// What a develop step may change on the seed before its sprout exists, kept
// so that a step failing after the sprout was grown can put the seed back.
struct TSeedState {
  bool Visible = false;
  std::string CelState;
  std::string SeedCel;
  std::string SproutCel;
  int32_t PumpUp = 0;
  int32_t PumpDown = 0;

  explicit TSeedState(const TQldSondalCel& Seed)
      : Visible(Seed.Visible),
        CelState(Seed.CelState),
        SeedCel(Seed.SeedCel),
        SproutCel(Seed.SproutCel),
        PumpUp(Seed.BlotPumpUp),
        PumpDown(Seed.BlotPumpDown) {}

  // The sprout unlinked and freed, the seed as it was (its picture, saved
  // by the purge, comes back from its file when next drawn).
  void Restore(TQldSondalCel& Seed, TQldSondalCel* Sprout) const {
    if (Sprout) {
      Sprout->Invalidate();
      TQuelda::DeleteItem(Sprout);
    }
    Seed.CelState = CelState;
    Seed.SeedCel = SeedCel;
    Seed.SproutCel = SproutCel;
    Seed.BlotPumpUp = PumpUp;
    Seed.BlotPumpDown = PumpDown;
    Seed.SetVisible(Visible);
    Seed.Refresh();
  }
};

// The sprout of a develop step with its picture taken apart: the shape (its
// alpha as grey), the colours, and, for a multiplied step, the alpha as it
// was right after sprouting.
struct TSproutWork {
  TQldSondalCel* S = nullptr;
  TPixelMapARGB* Map = nullptr;
  std::unique_ptr<TPixelMapGray> Shape;
  std::unique_ptr<TPixelMapRGB> Colors;
  std::unique_ptr<TPixelMapGray> FirstAlpha;

  TSproutWork(TQldSondalCel& Seed, bool KeepFirstAlpha) {
    S = Seed.Sprout(SondalLib::SproutMargin);
    Map = S->GetPixelMap();
    if (!Map) throw EOutOfMemory("SondalLib: the sprout has no picture");
    Shape = Map->AlphaToGray();
    Colors = Map->ColorToRGB();
    if (KeepFirstAlpha) FirstAlpha = TPixelMap::CreateCopy(*Shape);
  }

  void BlurShape(double B) {
    if (B > 0) SondalLow::Blur(*Shape, 0, static_cast<float>(B));
  }
  void Multiply() {
    if (FirstAlpha) Shape->MultiplyBy(*FirstAlpha);
  }
  void FillColors(TColor C) {
    Colors->SetColor(C);
    Colors->Clear();
  }
  // Block into the colours at the root rectangle X, the sprout lying at Rs.
  void PutBlock(const TPixelMap& Block, int32_t SX, int32_t SY, const TRect& X, const TRect& Rs) {
    Colors->CopyRect(SX, SY, X.Left - Rs.Left, X.Top - Rs.Top, X.Right - X.Left + 1, X.Bottom - X.Top + 1, Block);
  }
  void WriteBack() {
    Map->AlphaFromGray(*Shape);
    Map->ColorFromRGB(*Colors);
    S->Modified = true;
  }
  // The area the sprout paints, in its own coordinates.
  void InvalidateContent() {
    const TRect c = Map->GetContentRect();
    if (c.Left <= c.Right && c.Top <= c.Bottom) S->InvalidateRect(c);
  }
  void Finish() {
    S->TrimToContent();
    S->Invalidate();
  }
};

// The rectangle (root coordinates) where a sprout grown from Seed would meet
// Source; false when they do not meet.
bool SproutMeets(const TQuelda& Seed, const TQuelda& Source, TRect& X) {
  return IntersectRect(InflateRect(Seed.RectIn(nullptr), SondalLib::SproutMargin), Source.RectIn(nullptr), X);
}

// A step that reads the board's picture under the leaf: the org item and
// the board showing the leaf, where a sprout grown from it meets org.
struct TBoardRead {
  TQuelda* Org = nullptr;
  ISondalBoard* Board = nullptr;
  TRect X;   // where the sprout meets org (root coordinates)
  TRect Rs;  // the sprout (root coordinates)
  std::unique_ptr<TPixelMapRGB> Under;

  // False when the step cannot run: no org, no board, or a leaf off org.
  bool Check(TQldSondalCel& Seed) {
    Org = Seed.Root()->FindByName("org");
    return Org && Seed.GetBoard(Board) && SproutMeets(Seed, *Org, X);
  }
  // The sprout grown and hidden, and the picture the board shows under it
  // at X. When the board gives none, the seed is put back as Seed was and
  // the answer is nil.
  std::unique_ptr<TSproutWork> Grow(TQldSondalCel& Seed, const TSeedState& State, bool Multiply) {
    auto w = std::make_unique<TSproutWork>(Seed, Multiply);
    Rs = w->S->RectIn(nullptr);
    if (IntersectRect(Rs, Org->RectIn(nullptr), X)) {
      w->S->SetVisible(false);
      w->S->Refresh();
      Under = Board->SnapshotScreenRect(X);
    }
    if (Under) return w;
    State.Restore(Seed, w->S);
    return nullptr;
  }
};

} // namespace

namespace SondalLib {

bool IsDevelopCommand(std::string_view C) {
  static constexpr std::array<std::string_view, 11> kCommands = {
      "Color",     "BlotColor", "Frottage",  "FrottageBP", "DefocusA", "DefocusR",
      "BlotFltrA", "BlotFltrR", "OrmConvexA", "OrmConvexR", "Constant"};
  return std::find(kCommands.begin(), kCommands.end(), C) != kCommands.end();
}

} // namespace SondalLib

// ---- Sprouting and trimming ----------------------------------------------------------------

TQldSondalCel* TQldSondalCel::Sprout(int32_t Margin) {
  TQuelda* parent = Parent();
  if (!parent) throw EAssertionFailed("SondalLib: Sprout: the cel is not in a tree");
  Margin = std::max(Margin, 0);
  const TRect r = InflateRect(GetBoundsRect(), Margin);
  const int64_t w = int64_t{r.Right} - r.Left + 1, h = int64_t{r.Bottom} - r.Top + 1;
  if (!TPixelMap::SizeAllowed(w, h, 4)) throw EOutOfMemory("SondalLib: Sprout: the sprout would be too large");

  const TPixelMapARGB* seedMap = GetPixelMap();
  TQueldaPtrOf<TQldSondalCel> sprout = TQuelda::New<TQldSondalCel>();
  sprout->SetPosF(r.Left, r.Top);
  sprout->SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  TPixelMapARGB* map = sprout->GetPixelMap();
  if (!map) throw EOutOfMemory("SondalLib: Sprout: no memory for the sprout");
  if (seedMap) map->CopyRect(0, 0, Margin, Margin, seedMap->Width(), seedMap->Height(), *seedMap);
  sprout->Synth = Synth;
  sprout->Opacity = Opacity;
  sprout->OpacitySet = OpacitySet;
  sprout->FaceOpacity = FaceOpacity;
  sprout->FaceColor = FaceColor;
  sprout->FaceColorSet = FaceColorSet;
  sprout->SproutCmd = SproutCmd;
  sprout->Diffusion = Diffusion;
  sprout->BlotPumpUp = BlotPumpUp;
  sprout->BlotPumpDown = BlotPumpDown;
  // A name free in the folder, found before anything changes.
  sprout->SetId(SondalLib::FreeLeafId(*Root(), parent->GetFolder(), "cel"));

  // The seed's picture goes to its file first: a write that fails raises
  // here, before the tree changes.
  SetVisible(false);
  try {
    SetPurged(true);
  } catch (...) {
    SetVisible(true);
    throw;
  }
  TQldSondalCel* s = sprout.get();
  parent->InsertAfter(sprout.release(), this);
  s->SetFileName(s->GetFolder() + s->Id + ".png");
  s->Modified = true;
  s->CelState = "Sprout";
  s->SeedCel = Id;
  s->SproutCel.clear();
  s->SetVisible(true);
  CelState = "Seed";
  SeedCel.clear();
  SproutCel = s->Id;
  return s;
}

void TQldSondalCel::TrimToContent() {
  const TPixelMapARGB* map = GetPixelMap();
  if (!map || map->IsEmpty()) return;
  TRect c = map->GetContentRect();
  if (c.Left > c.Right || c.Top > c.Bottom) c = TRect{0, 0, 1, 1};
  TRect r;
  if (!IntersectRect(InflateRect(c, 2), map->LocalRect(), r) || r == map->LocalRect()) return;
  const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
  auto block = std::make_unique<TPixelMapARGB>();
  block->SetSize(w, h);
  map->CopyTo(r.Left, r.Top, w, h, *block);
  block->SetColorARGB(Color);
  block->ChannelMode = map->ChannelMode;
  // The size without the blank map TQldCel::SetSize would make, and the
  // visibility as it was.
  const bool shown = Visible;
  TQuelda::SetSize(w, h);
  Map = std::move(block);
  Purged = false;
  Modified = true;
  SetVisible(shown);
  SetPosF(X + r.Left, Y + r.Top);
}

void TQldSondalCel::SlideIn(TQldSondalCel& S) {
  const int32_t dir = Low::Random(4);
  const double sx = dir == 0 || dir == 1 ? 1 : -1;
  const double sy = dir == 0 || dir == 3 ? 1 : -1;
  const double x0 = S.X, y0 = S.Y;
  const TQueldaRef sprout(&S);
  for (int32_t i = 10; i >= 0 && sprout; --i) {
    S.Invalidate();
    S.SetPosF(x0 + 4 * i * sx, y0 + 4 * i * sy);
    S.Invalidate();
    S.Changed();
  }
}

// ---- The pigment commands ------------------------------------------------------------------

bool TQldSondalCel::Develop(bool Animate) {
  const double b = DiffuseMode == "S" ? 0.0 : Diffusion;
  const bool multiply = DiffuseMode == "S+A";
  const std::string c = SproutCmd;
  if (c == "Color") return DevelopColor(multiply, Animate, b);
  if (c == "BlotColor") return DevelopBlotColor(multiply, Animate, b);
  if (c == "Frottage") return DevelopFrottage("org", multiply, b);
  if (c == "FrottageBP") return DevelopFrottage("backpaper", multiply, b);
  if (c == "DefocusA" || c == "DefocusR") return DevelopDefocus(multiply, b);
  if (c == "BlotFltrA" || c == "BlotFltrR") return DevelopBlotFilter(multiply, b);
  if (c == "OrmConvexA" || c == "OrmConvexR") return DevelopOrmConvex(multiply, b);
  if (c == "Constant") {
    SetVisible(true);
    TrimToContent();
    Invalidate();
    return true;
  }
  return false;
}

bool TQldSondalCel::DevelopColor(bool Multiply, bool Animate, double B) {
  TSproutWork w(*this, Multiply);
  w.BlurShape(B);
  w.FillColors(Color::JitterColor(FaceColor, RndColor));
  if (Multiply) w.Multiply();
  w.WriteBack();
  w.Finish();
  if (Animate) SlideIn(*w.S);
  return true;
}

bool TQldSondalCel::DevelopBlotColor(bool Multiply, bool Animate, double B) {
  BlotPumpUp = 150;
  BlotPumpDown = 150;
  TSproutWork w(*this, Multiply);
  w.BlurShape(B);
  w.FillColors(Color::JitterColor(FaceColor, RndColor));
  // The blurred shape before the smear, multiplied at the end.
  std::unique_ptr<TPixelMapGray> shape = Multiply ? TPixelMap::CreateCopy(*w.Shape) : nullptr;
  w.WriteBack();
  w.S->SetVisible(true);
  for (int32_t round = 0; round < 3; ++round) {
    SondalLow::SmearARGB(*w.Map, false, Rate(w.S->BlotPumpUp), Rate(w.S->BlotPumpDown));
    if (Animate) {
      w.InvalidateContent();
      w.S->Changed();
    }
  }
  w.InvalidateContent();
  if (Multiply) {
    w.Shape = std::move(shape);
    w.Multiply();
    w.Map->AlphaFromGray(*w.Shape);
  }
  w.Finish();
  return true;
}

bool TQldSondalCel::DevelopFrottage(const std::string& Source, bool Multiply, double B) {
  auto* src = dynamic_cast<TQldImg*>(Root()->FindByName(Source));
  TRect x;
  if (!src || !src->Map || src->Map->IsEmpty() || !SproutMeets(*this, *src, x)) return false;
  const TSeedState seed(*this);
  TSproutWork w(*this, Multiply);
  const TRect rs = w.S->RectIn(nullptr), ro = src->RectIn(nullptr);
  if (!IntersectRect(rs, ro, x)) {
    seed.Restore(*this, w.S);
    return false;
  }
  w.FillColors(Color);
  w.PutBlock(*src->Map, x.Left - ro.Left, x.Top - ro.Top, x, rs);
  w.BlurShape(B);
  if (Multiply) w.Multiply();
  w.WriteBack();
  w.Finish();
  return true;
}

bool TQldSondalCel::DevelopDefocus(bool Multiply, double B) {
  TBoardRead r;
  if (!r.Check(*this)) return false;
  const TSeedState seed(*this);
  std::unique_ptr<TSproutWork> w = r.Grow(*this, seed, Multiply);
  if (!w) return false;
  if (B > 0) {
    w->BlurShape(B);
    SondalLow::Blur(*r.Under, 0, static_cast<float>(B));
  }
  if (Multiply) w->Multiply();
  w->PutBlock(*r.Under, 0, 0, r.X, r.Rs);
  w->WriteBack();
  w->S->TrimToContent();
  w->S->SetVisible(true);
  w->S->Invalidate();
  return true;
}

bool TQldSondalCel::DevelopBlotFilter(bool Multiply, double B) {
  TBoardRead r;
  if (!r.Check(*this)) return false;
  const TSeedState seed(*this);
  BlotPumpUp = 20;
  BlotPumpDown = 150;
  std::unique_ptr<TSproutWork> w = r.Grow(*this, seed, Multiply);
  if (!w) return false;
  w->BlurShape(B);
  if (Multiply) w->Multiply();
  w->PutBlock(*r.Under, 0, 0, r.X, r.Rs);
  w->WriteBack();
  w->S->SetVisible(true);
  w->S->BlotPumpUp = 20;
  w->S->BlotPumpDown = 150;
  for (int32_t round = 0; round < 5; ++round) {
    SondalLow::SmearColors(*w->Map, Rate(w->S->BlotPumpUp), Rate(w->S->BlotPumpDown));
    w->InvalidateContent();
    w->S->Changed();
  }
  w->Finish();
  return true;
}

bool TQldSondalCel::DevelopOrmConvex(bool Multiply, double B) {
  TBoardRead r;
  if (!r.Check(*this)) return false;
  const TSeedState seed(*this);
  std::unique_ptr<TSproutWork> w = r.Grow(*this, seed, Multiply);
  if (!w) return false;
  TPixelMapRGB& v = *r.Under;
  std::unique_ptr<TPixelMapRGB> t = TPixelMap::CreateCopy(v);
  if (Diffusion > 0) w->BlurShape(B);
  SondalLow::Blur(v, 0, 0.93f);
  std::unique_ptr<TPixelMapRGB> u = TPixelMap::CreateCopy(v);
  SondalLow::ZigZagTone(*u);
  SondalLow::Displace(*u, *u, *t, 0, 0, v.MaxX(), v.MaxY(), 30);
  if (Multiply) w->Multiply();
  w->PutBlock(*t, 0, 0, r.X, r.Rs);
  w->WriteBack();
  w->S->TrimToContent();
  w->S->SetVisible(true);
  w->S->Invalidate();
  return true;
}
