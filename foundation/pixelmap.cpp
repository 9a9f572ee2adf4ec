// Pixel maps: life and size, colours and pixels, fills, block transfers,
// rotations, channel transfers and recolouring.

#include "foundation/pixelmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "foundation/QueldeLow.h"
#include "foundation/pixelmapBlend.h"

using namespace pixelmap::detail;

// ---- Life and size -------------------------------------------------------------------

void TPixelMap::FreeBytes::operator()(uint8_t* P) const noexcept { std::free(P); }

TPixelMap::TPixelMap(uint8_t BytesPerPixel, TFormat Format) : FBytesPerPixel(BytesPerPixel), FFormat(Format) {}

TPixelMap::~TPixelMap() = default;

// Zeroing FCapacity along with the block makes the next ReuseSize take a new block. The origin,
// the current colour and the colour slots stay as they were.
void TPixelMap::MakeEmpty() noexcept {
  FBits.reset();
  FWidth = 0;
  FHeight = 0;
  FSize = 0;
  FCapacity = 0;
  FRowBytes = 0;
}

// A side of zero is allowed and gives an empty map. The sides are checked one by one before the
// product is taken, and a product of exactly MaxPixels still passes.
bool TPixelMap::SizeAllowed(int64_t W, int64_t H, int32_t BytesPerPixel) {
  if (W < 0 || H < 0 || BytesPerPixel < 1 || BytesPerPixel > 8) return false;
  if (W > MaxPixels || H > MaxPixels) return false;  // keeps W*H inside 64 bits
  return W * H <= MaxPixels;
}

namespace {

// Pixel blocks from HugeBlockBytes up are offered to the kernel for huge
// pages: a 12-megapixel picture then costs a score of page faults rather
// than nine thousand, and fewer TLB misses while it is drawn.
constexpr size_t HugePageBytes = size_t{2} << 20;
constexpr size_t HugeBlockBytes = size_t{4} << 20;

// The whole huge pages inside the block. Advice only: where the kernel has
// no huge pages to give, or refuses, the block works as before.
void AdviseHugePages(void* P, size_t Size) {
  // The start is rounded up and the end down to a multiple of 2 MiB, so the advice never reaches
  // memory outside the block. A block of 4 MiB starting at 3 MiB gives first = 4 MiB and end = 6
  // MiB: one huge page. A block that holds no whole huge page gives end <= first, and nothing is
  // asked.
  const uintptr_t start = reinterpret_cast<uintptr_t>(P);
  const uintptr_t first = (start + HugePageBytes - 1) & ~(HugePageBytes - 1);
  const uintptr_t end = (start + Size) & ~(HugePageBytes - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Size bytes (Size > 0), zero when Cleared; null when there is no memory.
uint8_t* AllocatePixels(size_t Size, bool Cleared) {
  // Whichever of the three calls supplies the block, std::free releases it, so FreeBytes serves
  // them all. A new source of memory here must keep to that.
  void* p = nullptr;
  if (Cleared) {
    // calloc knows when a large block comes fresh (and so zero) from the
    // kernel, and then touches none of it.
    p = std::calloc(Size, 1);
  } else if (Size < HugeBlockBytes) {
    p = std::malloc(Size);
  } else if (::posix_memalign(&p, HugePageBytes, Size) != 0) {
    // Failure is told by the return value alone; the pointer is set to null here so that the
    // caller needs only one test for all three ways.
    p = nullptr;  // aligned so that every whole 2 MiB of the block can be a huge page
  }
  if (p && Size >= HugeBlockBytes) AdviseHugePages(p, Size);
  return static_cast<uint8_t*>(p);
}

} // namespace

// The old block is released before the new one is asked for, so the two never exist together and
// the old pixels are lost even when the size stays the same. The size fields are written only once
// the memory is there: when this throws, the map is left empty, not half sized.
void TPixelMap::Allocate(int32_t W, int32_t H, bool Cleared) {
  MakeEmpty();
  if (!SizeAllowed(W, H, FBytesPerPixel))
    throw EOutOfMemory("Out of memory: a pixel map of " + std::to_string(W) + " x " + std::to_string(H) +
                       " pixels is not allowed");
  const int64_t size = int64_t{W} * H * FBytesPerPixel;
  // With a zero side no block is taken and FBits stays null, yet the width and height are still
  // recorded: 0 x 5 gives a height of 5 and a size of 0.
  if (size > 0) {
    uint8_t* p = AllocatePixels(static_cast<size_t>(size), Cleared);
    if (!p) throw EOutOfMemory("Out of memory");
    FBits.reset(p);
  }
  FWidth = W;
  FHeight = H;
  // Rows are packed without padding. The whole-block memcpy, memset and byte loops further down
  // rely on this.
  FRowBytes = static_cast<size_t>(W) * FBytesPerPixel;
  FSize = size;
  FCapacity = size;
}

void TPixelMap::SetSize(int32_t W, int32_t H) { Allocate(W, H, true); }

// Turns an exception of any kind, whether a refused size or a lack of memory, into false. The map
// is emptied on that path, so a caller that gets false finds no old pixels and no old size.
template <class F>
bool TPixelMap::TrySizing(F&& Sizing) noexcept {
  try {
    Sizing();
    return true;
  } catch (...) {
    MakeEmpty();
    return false;
  }
}

bool TPixelMap::TrySetSize(int32_t W, int32_t H) noexcept {
  return TrySizing([&] { SetSize(W, H); });
}

// The pixels hold whatever the allocator handed over, so the caller has to write each of them
// before reading any.
bool TPixelMap::TrySetSizeUncleared(int32_t W, int32_t H) noexcept {
  return TrySizing([&] { Allocate(W, H, false); });
}

void TPixelMap::SetBoundsRect(const TRect& R) { SizeToRect(R, false); }

// The origin is set after the sizing, so an exception from the sizing leaves the old origin in
// place.
void TPixelMap::SizeToRect(const TRect& R, bool Reuse) {
  int32_t w = 0, h = 0;
  QueldeLow::RectSize(R, w, h);
  if (Reuse)
    ReuseSize(w, h);
  else
    SetSize(w, h);
  OriginX = R.Left;
  OriginY = R.Top;
}

// Keeps the block when the new size fits into it, without clearing: old bytes remain, and fall on
// other pixels when the width changes. Only the fallback to SetSize gives zeroed pixels, so
// callers cannot count on either. FCapacity is not lowered: an RGB map of 100 x 100 (30000 bytes)
// cut to 50 x 50 (7500 bytes) grows back without an allocation.
void TPixelMap::ReuseSize(int32_t W, int32_t H) {
  // SizeAllowed has to come before the product, which it keeps within 64 bits. A zero side goes to
  // SetSize, which releases the block instead of holding on to it.
  if (W > 0 && H > 0 && SizeAllowed(W, H, FBytesPerPixel) && int64_t{W} * H * FBytesPerPixel <= FCapacity) {
    FWidth = W;
    FHeight = H;
    FRowBytes = static_cast<size_t>(W) * FBytesPerPixel;
    FSize = int64_t{W} * H * FBytesPerPixel;
    return;
  }
  SetSize(W, H);
}

bool TPixelMap::TryReuseSize(int32_t W, int32_t H) noexcept {
  return TrySizing([&] { ReuseSize(W, H); });
}

void TPixelMap::ReuseBoundsRect(const TRect& R) { SizeToRect(R, true); }

TRect TPixelMap::LocalRect() const { return TRect{0, 0, MaxX(), MaxY()}; }

TRect TPixelMap::BoundsRect() const { return QueldeLow::Bounds(OriginX, OriginY, FWidth, FHeight); }

void TPixelMap::FillBytes(uint8_t B) {
  if (FSize > 0) std::memset(FBits.get(), B, static_cast<size_t>(FSize));
}

// Copies and turns. Turn: 0 copy, 1 clockwise, 2 half turn, 3 counter-clockwise.
std::unique_ptr<TPixelMap> TPixelMap::MakeTurned(const TPixelMap& Src, int Turn) {
  // The source's own factory makes the new map. The source's origin, current colour and colour
  // slots are not copied.
  std::unique_ptr<TPixelMap> m = Src.ClassType()();
  m->JpegQuality = 0;
  m->LineDensity = 0;
  const bool across = Turn == 1 || Turn == 3;
  m->SetSize(across ? Src.FHeight : Src.FWidth, across ? Src.FWidth : Src.FHeight);
  // An empty source has no pixels to read. The check of the pixel size guards the copies below,
  // which step through both maps with one bpp.
  if (Src.IsEmpty() || m->FBytesPerPixel != Src.FBytesPerPixel) return m;
  const unsigned bpp = Src.FBytesPerPixel;
  const int32_t mx = m->MaxX(), my = m->MaxY();
  if (Turn == 0) {
    std::memcpy(m->Bits(), Src.Bits(), static_cast<size_t>(Src.FSize));
    return m;
  }
  for (int32_t y = 0; y <= my; ++y) {
    uint8_t* d = m->ScanLine(y);
    for (int32_t x = 0; x <= mx; ++x, d += bpp) {
      // Each target pixel looks up its source. Take a source 3 wide and 2 high turned clockwise:
      // the target is 2 x 3, mx = 1 and my = 2. Target (1, 0) reads source (0, 0), so the top left
      // corner lands at the top right; target (0, 0) reads source (0, 1), the bottom left. With
      // Turn 3, target (0, 0) reads source (2, 0), the top right.
      const uint8_t* s = Turn == 1 ? Src.PixelAddr(y, mx - x) : Turn == 2 ? Src.PixelAddr(mx - x, my - y)
                                                                          : Src.PixelAddr(my - y, x);
      std::memcpy(d, s, bpp);
    }
  }
  return m;
}

// ---- Colours ----------------------------------------------------------------------------

void TPixelMap::SaveColor(int32_t I) {
  // An index outside the slots is ignored here and in RestoreColor, which then keeps the current
  // colour.
  if (I >= 0 && I < ColorSlotCount) FSlots[static_cast<size_t>(I)] = FColor;
}

void TPixelMap::RestoreColor(int32_t I) {
  if (I >= 0 && I < ColorSlotCount) FColor = FSlots[static_cast<size_t>(I)];
}

const TPixelBytes& TPixelMap::ColorSlot(int32_t I) const {
  // Static, because the function returns a reference that must outlive the call.
  static const TPixelBytes none{};
  return I >= 0 && I < ColorSlotCount ? FSlots[static_cast<size_t>(I)] : none;
}

// ---- Pixels -------------------------------------------------------------------------------

bool TPixelMap::InBounds(int32_t X, int32_t Y) const {
  return FSize > 0 && X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
}

void TPixelMap::SetPixel(int32_t X, int32_t Y) {
  if (InBounds(X, Y)) SetPixelUnchecked(X, Y);
}

// Does no check of its own: the caller must know that the point lies inside a map that has pixels,
// as SetPixel makes sure of through InBounds.
void TPixelMap::SetPixelUnchecked(int32_t X, int32_t Y) { std::memcpy(PixelAddr(X, Y), FColor.data(), FBytesPerPixel); }

void TPixelMap::FillRect(int32_t X, int32_t Y, int32_t W, int32_t H) {
  if (IsEmpty() || W <= 0 || H <= 0) return;
  // The edges are computed in 64 bits, since X + W may pass the 32-bit range. X = -3 and W = 10 on
  // a map 5 wide give x0 = 0 and x1 = min(7, 5) = 5.
  const int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{X} + W, FWidth), y1 = std::min<int64_t>(int64_t{Y} + H, FHeight);
  if (x0 >= x1 || y0 >= y1) return;
  const unsigned bpp = FBytesPerPixel;
  const size_t run = static_cast<size_t>(x1 - x0) * bpp;
  // The rows are only written, as memset writes: one byte's memset where
  // every byte of the colour is the same, else whole blocks of 16 pixels
  // copied from a pattern that stays in the cache, and the rest of a row
  // from its start.
  bool same = true;
  // With one byte per pixel the loop does not run and same stays true, so such maps always take
  // the memset and never reach the switch below.
  for (unsigned i = 1; i < bpp; ++i) same = same && FColor[i] == FColor[0];
  if (same) {
    for (int64_t y = y0; y < y1; ++y)
      std::memset(PixelAddr(static_cast<int32_t>(x0), static_cast<int32_t>(y)), FColor[0], run);
    return;
  }
  // The pixel size is a template argument so that each memcpy of a block has a length known when
  // compiling.
  const auto rows = [&]<unsigned Bpp>() {
    constexpr size_t Block = 16 * Bpp;
    uint8_t pattern[Block];
    for (size_t i = 0; i < Block; i += Bpp) std::memcpy(pattern + i, FColor.data(), Bpp);
    for (int64_t y = y0; y < y1; ++y) {
      uint8_t* d = PixelAddr(static_cast<int32_t>(x0), static_cast<int32_t>(y));
      size_t done = 0;
      for (; done + Block <= run; done += Block) std::memcpy(d + done, pattern, Block);
      // What is left is shorter than a block and starts on a pixel boundary, so the start of the
      // pattern fits it. A run of 20 RGB pixels is 60 bytes: one block of 48, then 12 bytes.
      std::memcpy(d + done, pattern, run - done);
    }
  };
  switch (bpp) {
    case 2: rows.template operator()<2>(); break;
    case 3: rows.template operator()<3>(); break;
    default: rows.template operator()<4>(); break;  // the formats have 1 to 4 bytes
  }
}

// Fills with the current colour, not with zero. A colour of equal bytes can go over the whole
// block in one memset.
void TPixelMap::Clear() {
  if (IsEmpty()) return;
  bool same = true;
  for (unsigned i = 1; i < FBytesPerPixel; ++i) same = same && FColor[i] == FColor[0];
  if (same)
    FillBytes(FColor[0]);
  else
    FillRect(0, 0, FWidth, FHeight);
}

// The base class has no blending of its own; the format classes override this, and BlendPixelF
// reaches them through it.
void TPixelMap::BlendPixel(int32_t, int32_t, int32_t) {}

void TPixelMap::BlendPixelF(int32_t X, int32_t Y, float Alpha) { BlendPixel(X, Y, WeightOf(Alpha)); }

void TPixelMap::FillAlpha(float Alpha) {
  const uint32_t w = static_cast<uint32_t>(WeightOf(Alpha));
  // The blend is chosen once and the loops run inside the lambda, so no choice is made per pixel.
  WithBlend(*this, FColor, [&](const auto& blend) {
    for (int32_t y = 0; y < FHeight; ++y)
      for (int32_t x = 0; x < FWidth; ++x) blend(x, y, w);
  });
}

uint32_t TPixelMap::AlphaWeight(float Alpha) { return static_cast<uint32_t>(WeightOf(Alpha)); }

// Each byte of Index picks a weight from the table for one pixel of the row. Index belongs to X
// before clipping, so what is cut off on the left is skipped in it too: X = -2 and Count = 5 start
// at pixel 0 with Index[2]. Weights above 65535 are cut to that, and a weight of 0 leaves its
// pixel untouched.
void TPixelMap::BlendRow(int32_t X, int32_t Y, int32_t Count, const uint8_t* Index,
                         const std::array<uint32_t, 256>& Weights) {
  if (!Index || Count <= 0 || Y < 0 || Y >= FHeight) return;
  const int64_t x0 = std::max<int64_t>(X, 0), x1 = std::min<int64_t>(int64_t{X} + Count, FWidth);
  if (x0 >= x1) return;
  WithBlend(*this, FColor, [&](const auto& blend) {
    for (int64_t x = x0; x < x1; ++x)
      if (const uint32_t w = std::min<uint32_t>(Weights[Index[x - X]], 65535)) blend(static_cast<int32_t>(x), Y, w);
  });
}

TRect TPixelMap::GetContentRect() const { return BoundsRect(); }

// False here does not prove that some pixel is coloured: a format without its own test, such as
// Gray, answers false even when all its pixels are white.
bool TPixelMap::IsAllWhite() const { return false; }


namespace {

// A TColor's blue, green, red as the first three bytes of a pixel, and back.
void PutBGR(uint8_t* P, TColor C) {
  P[0] = Color::BlueOf(C);
  P[1] = Color::GreenOf(C);
  P[2] = Color::RedOf(C);
}
TColor GetBGR(const uint8_t* P) { return Color::RGB(P[2], P[1], P[0]); }
// Red + green + blue, the grey formats' measure of a colour.
uint32_t ChannelSum(TColor C) { return uint32_t{Color::RedOf(C)} + Color::GreenOf(C) + Color::BlueOf(C); }

} // namespace
// ---- Transfers -------------------------------------------------------------------------------

void TPixelMap::CopyBitsFrom(const TPixelMap& Src) {
  // Never resizes: any difference in size or pixel size makes the call do nothing, without a
  // report. Copying a map onto itself is left out because memcpy must not overlap.
  if (&Src == this || Src.FBytesPerPixel != FBytesPerPixel || Src.FSize != FSize || Src.FWidth != FWidth ||
      Src.FHeight != FHeight || FSize == 0)
    return;
  std::memcpy(FBits.get(), Src.FBits.get(), static_cast<size_t>(FSize));
}

namespace {

// Brings V into 0..N-1 (N > 0).
int32_t WrapInto(int32_t V, int32_t N) {
  // The remainder takes the sign of V, so it needs lifting when negative: -1 with N = 5 gives -1,
  // then 4.
  const int32_t r = V % N;
  return r < 0 ? r + N : r;
}

// The clipped block of CopyRect and ExchangeRect: false when nothing remains.
bool ClipMaps(int32_t& SX, int32_t& SY, int32_t& DX, int32_t& DY, int32_t& W, int32_t& H, const TPixelMap& Src,
              const TPixelMap& Dst) {
  if (Src.IsEmpty() || Dst.IsEmpty() || Src.BytesPerPixel() != Dst.BytesPerPixel()) return false;
  return pixelmap::detail::ClipBlock(SX, SY, DX, DY, W, H, Src.Width(), Src.Height(), Dst.Width(), Dst.Height());
}

} // namespace

// Works in 64 bits so that shifting by a far negative start cannot overflow. SX = 2, DX = -3, W =
// 10 become sx = 5, dx = 0, w = 7; a source 10 wide then leaves w = 5. The arguments are written
// back only when something remains; on false they are unchanged.
bool pixelmap::detail::ClipBlock(int32_t& SX, int32_t& SY, int32_t& DX, int32_t& DY, int32_t& W, int32_t& H,
                                 int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH) {
  int64_t sx = std::max(SX, 0), sy = std::max(SY, 0), dx = DX, dy = DY, w = W, h = H;
  if (dx < 0) {  // the part left of the map is cut away
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  // A start beyond the right or bottom edge makes the remaining length zero or negative, which the
  // next test catches.
  w = std::min({w, SrcW - sx, DstW - dx});
  h = std::min({h, SrcH - sy, DstH - dy});
  if (w <= 0 || h <= 0) return false;
  SX = static_cast<int32_t>(sx);
  SY = static_cast<int32_t>(sy);
  DX = static_cast<int32_t>(dx);
  DY = static_cast<int32_t>(dy);
  W = static_cast<int32_t>(w);
  H = static_cast<int32_t>(h);
  return true;
}

// Prepares the start of a block for CopyTo and PasteFrom. A wrapping axis has its start brought
// into the map; on another axis false means that the block ends before the map begins. A start
// past the right or bottom edge passes here and is dropped row by row in the callers. The map must
// not be empty, as its size is the divisor.
bool TPixelMap::PlaneStart(int32_t& X, int32_t& Y, int32_t W, int32_t H) const {
  if (WrapY)
    Y = WrapInto(Y, FHeight);
  else if (Y < -H)
    return false;
  if (WrapX)
    X = WrapInto(X, FWidth);
  else if (X < -W)
    return false;
  return true;
}

// The map row for row J of a block, or -1 when there is none. With 10 rows, Y = 8 and J = 3 give
// row 1 when wrapping and -1 otherwise. PlaneStart must have run first: it makes a wrapping Y
// non-negative, so the remainder is too.
int32_t TPixelMap::PlaneRow(int32_t Y, int32_t J) const {
  int64_t y = int64_t{Y} + J;
  if (WrapY) y %= FHeight;
  return y >= 0 && y < FHeight ? static_cast<int32_t>(y) : -1;
}

// Copies the part of this map that starts at X, Y to the top left of Dst. Where a map that does
// not wrap has no pixels, Dst keeps what it held.
void TPixelMap::CopyTo(int32_t X, int32_t Y, int32_t W, int32_t H, TPixelMap& Dst) const {
  if (W < 0 || H < 0 || IsEmpty() || Dst.IsEmpty() || Dst.FBytesPerPixel != FBytesPerPixel) return;
  W = std::min(W, Dst.FWidth);
  H = std::min(H, Dst.FHeight);
  if (!PlaneStart(X, Y, W, H)) return;
  const size_t bpp = FBytesPerPixel;
  for (int32_t j = 0; j < H; ++j) {
    const int32_t y = PlaneRow(Y, j);
    if (y < 0) continue;
    const uint8_t* src = ScanLine(y);
    uint8_t* dst = Dst.ScanLine(j);
    if (X >= 0) {
      int32_t done = 0;
      int32_t col = X;
      // When wrapping, the map may repeat several times within one row: 4 wide, X = 3 and W = 10
      // give pieces of 1, 4, 4 and 1 pixels.
      while (done < W && col < FWidth) {
        const int32_t n = std::min(W - done, FWidth - col);
        std::memmove(dst + done * bpp, src + col * bpp, n * bpp);
        done += n;
        if (!WrapX) break;
        col = 0;
      }
    } else {
      // A negative X is left only when X does not wrap. X = -3 and W = 10 from a map 5 wide copy 5
      // pixels to columns 3 to 7 of Dst.
      const int32_t n = std::min(W + X, FWidth);
      if (n > 0) std::memmove(dst + static_cast<size_t>(-X) * bpp, src, n * bpp);
    }
  }
}

void TPixelMap::PasteFrom(int32_t X, int32_t Y, int32_t W, int32_t H, const TPixelMap& Src) {
  if (W < 0 || H < 0 || IsEmpty() || Src.IsEmpty() || Src.FBytesPerPixel != FBytesPerPixel) return;
  // The block is also limited to this map's own size, so a wrapped block never writes a pixel
  // twice and one wrap per row is enough.
  W = std::min({W, FWidth, Src.FWidth});
  H = std::min({H, FHeight, Src.FHeight});
  if (!PlaneStart(X, Y, W, H)) return;
  const size_t bpp = FBytesPerPixel;
  for (int32_t j = 0; j < H; ++j) {
    const int32_t y = PlaneRow(Y, j);
    if (y < 0) continue;
    const uint8_t* src = Src.ScanLine(j);
    uint8_t* dst = ScanLine(y);
    if (X >= 0) {
      const int32_t room = FWidth - X;
      if (room <= 0) continue;
      // The row passes the right edge. On a map 10 wide, X = 7 and W = 6 put 3 pixels in columns 7
      // to 9 and, when wrapping, the other 3 in columns 0 to 2.
      if (room < W) {
        std::memmove(dst + X * bpp, src, room * bpp);
        if (WrapX) std::memmove(dst, src + room * bpp, (W - room) * bpp);
      } else {
        std::memmove(dst + X * bpp, src, W * bpp);
      }
    } else {
      const int32_t n = W + X;
      if (n > 0) std::memmove(dst, src + static_cast<size_t>(-X) * bpp, n * bpp);
    }
  }
}

void TPixelMap::CopyRect(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H,
                         const TPixelMap& Src) {
  if (!ClipMaps(SX, SY, DX, DY, W, H, Src, *this)) return;
  const size_t bpp = FBytesPerPixel, run = static_cast<size_t>(W) * bpp;
  // Within one map the rows are taken in the order that never reads a row
  // already overwritten.
  const bool upward = &Src == this && DY > SY;
  for (int32_t k = 0; k < H; ++k) {
    const int32_t j = upward ? H - 1 - k : k;
    std::memmove(PixelAddr(DX, DY + j), Src.PixelAddr(SX, SY + j), run);
  }
}

void TPixelMap::ExchangeRect(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H,
                             TPixelMap& Other) {
  if (!ClipMaps(SX, SY, DX, DY, W, H, Other, *this)) return;
  const size_t run = static_cast<size_t>(W) * FBytesPerPixel;
  if (&Other == this) {
    // Blocks of one map may overlap: each row goes whole through a copy.
    std::vector<uint8_t> row(run);
    for (int32_t j = 0; j < H; ++j) {
      uint8_t* a = PixelAddr(SX, SY + j);
      uint8_t* b = PixelAddr(DX, DY + j);
      std::memcpy(row.data(), b, run);
      std::memmove(b, a, run);
      std::memcpy(a, row.data(), run);
    }
    return;
  }
  // Two maps never share memory: the rows change places piece by piece
  // through a buffer on the stack, so an exchange allocates nothing (undo
  // and redo of a painting run through here).
  constexpr size_t kPiece = 4096;
  alignas(64) uint8_t piece[kPiece];
  for (int32_t j = 0; j < H; ++j) {
    uint8_t* a = Other.PixelAddr(SX, SY + j);
    uint8_t* b = PixelAddr(DX, DY + j);
    // A piece may end in the middle of a pixel, which does no harm because the same bytes change
    // places on both sides. A run of 10000 bytes goes as 4096, 4096 and 1808.
    for (size_t done = 0; done < run; done += kPiece) {
      const size_t n = std::min(kPiece, run - done);
      std::memcpy(piece, b + done, n);
      std::memcpy(b + done, a + done, n);
      std::memcpy(a + done, piece, n);
    }
  }
}

// Takes the nearest source pixel for each target pixel, without mixing any. The column offsets are
// the same for every row, so they are worked out once, already in bytes.
void TPixelMap::StretchFrom(const TPixelMap& Src) {
  if (IsEmpty() || Src.IsEmpty() || Src.FBytesPerPixel != FBytesPerPixel || &Src == this) return;
  // The ratio is rounded to float before it is used. Keeping it in double could pick another
  // source pixel where a product lies close to a half.
  const float rx = static_cast<float>(static_cast<double>(Src.FWidth) / FWidth);
  const float ry = static_cast<float>(static_cast<double>(Src.FHeight) / FHeight);
  const size_t bpp = FBytesPerPixel;
  std::vector<size_t> cols(static_cast<size_t>(FWidth));
  // The rounded position can pass the last column and has to be held back: from 3 to 10 columns, x
  // = 9 gives 2.7, which rounds to 3 and is cut to 2.
  for (int32_t x = 0; x < FWidth; ++x)  // an int times a float is exact in double
    cols[static_cast<size_t>(x)] = static_cast<size_t>(std::min(RoundEven(x * static_cast<double>(rx)), Src.MaxX())) * bpp;
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* s = Src.ScanLine(std::min(RoundEven(y * static_cast<double>(ry)), Src.MaxY()));
    uint8_t* d = ScanLine(y);
    for (int32_t x = 0; x < FWidth; ++x, d += bpp) std::memcpy(d, s + cols[static_cast<size_t>(x)], bpp);
  }
}

// ---- RGB ----------------------------------------------------------------------------------------

TPixelMapRGB::TPixelMapRGB() : TPixelMap(3, TFormat::RGB) {}
std::unique_ptr<TPixelMap> TPixelMapRGB::Make() { return std::make_unique<TPixelMapRGB>(); }

TColor TPixelMapRGB::GetColor() const { return GetBGR(FColor.data()); }

void TPixelMapRGB::SetColor(TColor C) {
  PutBGR(FColor.data(), C);
}

TColor TPixelMapRGB::GetPixelRGB(int32_t X, int32_t Y) const {
  if (!InBounds(X, Y)) return 0;
  return GetBGR(PixelAddr(X, Y));
}

void TPixelMapRGB::SetPixelRGB(int32_t X, int32_t Y, TColor C) {
  if (!InBounds(X, Y)) return;
  PutBGR(PixelAddr(X, Y), C);
}

void TPixelMapRGB::Invert() {
  uint8_t* p = Bits();
  for (int64_t i = 0; i < Size(); ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
}

// Sets up a blend for a single pixel. FillAlpha and BlendRow set one up for many pixels, so they
// suit larger areas better.
void TPixelMapRGB::BlendPixel(int32_t X, int32_t Y, int32_t W) { TRGBBlend(*this, FColor)(X, Y, ClampWeight(W)); }

// A map without pixels counts as white, since no byte speaks against it.
bool TPixelMapRGB::IsAllWhite() const {
  const uint8_t* p = Bits();
  for (int64_t i = 0; i < Size(); ++i)
    if (p[i] != 255) return false;
  return true;
}

// ---- Gray ---------------------------------------------------------------------------------------

TPixelMapGray::TPixelMapGray() : TPixelMap(1, TFormat::Gray) {}
std::unique_ptr<TPixelMap> TPixelMapGray::Make() { return std::make_unique<TPixelMapGray>(); }

TColor TPixelMapGray::GetColor() const { return Color::RGB(FColor[0], FColor[0], FColor[0]); }

void TPixelMapGray::SetColor(TColor C) {
  // The plain average of the channels, rounded down: red 10, green 20 and blue 31 sum to 61 and
  // give 20. GetColor then returns that grey, not the colour that was set.
  FColor[0] = static_cast<uint8_t>(ChannelSum(C) / 3);
}

uint8_t TPixelMapGray::GetPixelGray(int32_t X, int32_t Y) const { return InBounds(X, Y) ? *PixelAddr(X, Y) : 0; }

void TPixelMapGray::MultiplyBy(const TPixelMapGray& Other) {
  if (Other.Width() != Width() || Other.Height() != Height() || IsEmpty()) return;
  uint8_t* p = Bits();
  const uint8_t* o = Other.Bits();
  // The shift divides by 256, so a full mask value still darkens slightly: 255 times 255 gives
  // 254.
  for (int64_t i = 0; i < Size(); ++i) p[i] = static_cast<uint8_t>((p[i] * o[i]) >> 8);
}

void TPixelMapGray::BlendPixel(int32_t X, int32_t Y, int32_t W) { TGrayBlend(*this, FColor)(X, Y, ClampWeight(W)); }

// ---- WGray --------------------------------------------------------------------------------------

TPixelMapWGray::TPixelMapWGray() : TPixelMap(2, TFormat::WGray) {}
std::unique_ptr<TPixelMap> TPixelMapWGray::Make() { return std::make_unique<TPixelMapWGray>(); }

// Only the high byte is shown; the low byte is lost to a TColor.
TColor TPixelMapWGray::GetColor() const { return Color::RGB(FColor[1], FColor[1], FColor[1]); }

void TPixelMapWGray::SetColor(TColor C) {
  // The factor 257 spreads 0..255 over the full 16 bits: white sums to 765, and 765 * 257 / 3 is
  // 65535. The product is taken before the division, so less is lost to rounding.
  SetColorWGray(static_cast<uint16_t>(ChannelSum(C) * 257 / 3));
}

// The low byte is stored first, put together by hand so that the layout does not depend on the
// machine's byte order.
uint16_t TPixelMapWGray::GetColorWGray() const { return static_cast<uint16_t>(FColor[0] | (FColor[1] << 8)); }

void TPixelMapWGray::SetColorWGray(uint16_t G) {
  FColor[0] = static_cast<uint8_t>(G);
  FColor[1] = static_cast<uint8_t>(G >> 8);
}

void TPixelMapWGray::BlendPixel(int32_t X, int32_t Y, int32_t W) { TWGrayBlend(*this, FColor)(X, Y, ClampWeight(W)); }

// ---- ARGB ---------------------------------------------------------------------------------------

TPixelMapARGB::TPixelMapARGB() : TPixelMap(4, TFormat::ARGB) {}
std::unique_ptr<TPixelMap> TPixelMapARGB::Make() { return std::make_unique<TPixelMapARGB>(); }

TColor TPixelMapARGB::GetColor() const {
  if (ChannelMode == AlphaMode) return Color::RGB(FColor[3], FColor[3], FColor[3]);
  return GetColorRGB();
}

// In AlphaMode the colour's average becomes the alpha of the current colour, and its blue, green
// and red stay as they are. In the other case it is the alpha that stays.
void TPixelMapARGB::SetColor(TColor C) {
  if (ChannelMode == AlphaMode)
    FColor[3] = static_cast<uint8_t>(ChannelSum(C) / 3);
  else
    SetColorRGB(C);
}

// Sets all four bytes whatever ChannelMode says, unlike SetColor.
void TPixelMapARGB::SetColorARGB(uint32_t C) {
  SetColorRGB(C);
  FColor[3] = Color::AlphaOf(C);
}

TColor TPixelMapARGB::GetColorRGB() const { return GetBGR(FColor.data()); }

void TPixelMapARGB::SetColorRGB(TColor C) {
  PutBGR(FColor.data(), C);
}

// A point outside the map reads as 0, which cannot be told from a fully transparent black pixel.
uint32_t TPixelMapARGB::GetPixelARGB(int32_t X, int32_t Y) const {
  if (!InBounds(X, Y)) return 0;
  const uint8_t* p = PixelAddr(X, Y);
  return GetBGR(p) | (uint32_t{p[3]} << 24);
}

void TPixelMapARGB::SetPixelARGB(int32_t X, int32_t Y, uint32_t C) {
  if (!InBounds(X, Y)) return;
  // SetPixelRGB leaves the alpha byte alone, so it is written separately afterwards.
  SetPixelRGB(X, Y, C);
  PixelAddr(X, Y)[3] = Color::AlphaOf(C);
}

TColor TPixelMapARGB::GetPixelRGB(int32_t X, int32_t Y) const { return GetPixelARGB(X, Y) & 0xFFFFFFu; }

void TPixelMapARGB::SetPixelRGB(int32_t X, int32_t Y, TColor C) {
  if (!InBounds(X, Y)) return;
  PutBGR(PixelAddr(X, Y), C);
}

uint8_t TPixelMapARGB::GetPixelAlpha(int32_t X, int32_t Y) const { return InBounds(X, Y) ? PixelAddr(X, Y)[3] : 0; }

void TPixelMapARGB::SetPixelAlpha(int32_t X, int32_t Y, uint8_t A) {
  if (InBounds(X, Y)) PixelAddr(X, Y)[3] = A;
}

void TPixelMapARGB::BlendPixel(int32_t X, int32_t Y, int32_t W) {
  const uint32_t w = ClampWeight(W);
  WithBlend(*this, FColor, [&](const auto& blend) { blend(X, Y, w); });
}

// Alpha is not looked at: a fully transparent pixel with white colour bytes counts as white.
bool TPixelMapARGB::IsAllWhite() const {
  const uint8_t* p = Bits();
  for (int64_t i = 0; i < Size(); i += 4)
    if (p[i] != 255 || p[i + 1] != 255 || p[i + 2] != 255) return false;
  return true;
}

TRect TPixelMapARGB::GetContentRect() const {
  // Starts inside out, so that the first pixel with alpha sets all four edges; a map without one
  // returns this starting value. On a map of 10 x 8 whose only such pixel is at (4, 5), Left goes
  // from 9 to 4 and Right from 0 to 4: the edges include the pixel itself.
  TRect r{MaxX(), MaxY(), 0, 0};
  if (IsEmpty()) return r;
  for (int32_t y = 0; y < Height(); ++y) {
    const uint8_t* p = ScanLine(y);
    for (int32_t x = 0; x < Width(); ++x, p += 4) {
      if (p[3] == 0) continue;
      r.Left = std::min(r.Left, x);
      r.Right = std::max(r.Right, x);
      r.Top = std::min(r.Top, y);
      r.Bottom = std::max(r.Bottom, y);
    }
  }
  return r;
}

std::unique_ptr<TPixelMapGray> TPixelMapARGB::AlphaToGray() const {
  auto g = std::make_unique<TPixelMapGray>();
  g->SetSize(Width(), Height());
  const uint8_t* s = Bits();
  uint8_t* d = g->Bits();
  // Both maps are packed and of equal size, so a single index runs through all the rows; the alpha
  // is the fourth byte of each pixel.
  for (int64_t i = 0; i < g->Size(); ++i) d[i] = s[4 * i + 3];
  return g;
}

// Replaces the alpha only. A map of another size is ignored without a report.
void TPixelMapARGB::AlphaFromGray(const TPixelMapGray& G) {
  if (G.Width() != Width() || G.Height() != Height()) return;
  uint8_t* d = Bits();
  const uint8_t* s = G.Bits();
  for (int64_t i = 0; i < G.Size(); ++i) d[4 * i + 3] = s[i];
}

std::unique_ptr<TPixelMapRGB> TPixelMapARGB::ColorToRGB() const {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(Width(), Height());
  const uint8_t* s = Bits();
  uint8_t* d = m->Bits();
  // Both formats keep blue, green and red in the same order, so three bytes can be copied as they
  // are.
  for (int64_t i = 0, n = m->Size() / 3; i < n; ++i) std::memcpy(d + 3 * i, s + 4 * i, 3);
  return m;
}

void TPixelMapARGB::ColorFromRGB(const TPixelMapRGB& M) {
  if (M.Width() != Width() || M.Height() != Height()) return;
  uint8_t* d = Bits();
  const uint8_t* s = M.Bits();
  for (int64_t i = 0, n = M.Size() / 3; i < n; ++i) std::memcpy(d + 4 * i, s + 3 * i, 3);
}

// Makes every pixel with exactly the first pixel's colour transparent, wherever it lies, and all
// others opaque. The alpha held before is lost.
void TPixelMapARGB::KeyOutCornerColor() {
  if (IsEmpty()) return;
  uint8_t* p = Bits();
  const uint8_t kb = p[0], kg = p[1], kr = p[2];
  for (int64_t i = 0; i < Size(); i += 4)
    p[i + 3] = p[i] == kb && p[i + 1] == kg && p[i + 2] == kr ? 0 : 255;
}

void TPixelMapARGB::AlphaFromBrightness(bool UseMin, bool Multiply) {
  uint8_t* p = Bits();
  for (int64_t i = 0; i < Size(); i += 4) {
    // With UseMin the alpha grows with the distance from white, otherwise with the brightest
    // channel. Channels 200, 180 and 255 give 255 - 180 = 75, or 255. Multiply then scales by the
    // old alpha: 75 with alpha 128 gives 37. The colour bytes stay.
    uint32_t v = UseMin ? 255u - std::min({p[i], p[i + 1], p[i + 2]}) : std::max({p[i], p[i + 1], p[i + 2]});
    if (Multiply) v = v * p[i + 3] / 255u;
    p[i + 3] = static_cast<uint8_t>(v);
  }
}

// Reads blue as the grey level of a pixel, and the amount by which red or green exceeds it as the
// strength of RedColor or GreenColor. Pixels without such an excess come out as plain grey of
// their blue value.
void TPixelMapARGB::RecolorTemplate(TColor RedColor, TColor GreenColor, bool KeepAlpha) {
  const int32_t red[3] = {Color::BlueOf(RedColor), Color::GreenOf(RedColor), Color::RedOf(RedColor)};
  const int32_t green[3] = {Color::BlueOf(GreenColor), Color::GreenOf(GreenColor), Color::RedOf(GreenColor)};
  uint8_t* p = Bits();
  for (int64_t i = 0; i < Size(); i += 4) {
    const int32_t b = p[i], g = p[i + 1], r = p[i + 2];
    int32_t a = p[i + 3];
    // An excess of up to 30 counts as none, and from 158 on the weight is full. Red 200 over blue
    // 50 gives (150 - 30) * 2 = 240; a RedColor with red 255 then yields (50 * 15 + 255 * 240) /
    // 255 = 242.
    const int32_t rw = std::clamp((r - b - 30) * 2, 0, 255);
    const int32_t gw = std::clamp((g - b - 30) * 2, 0, 255);
    int32_t c[3] = {b, b, b};
    if (gw > 0) {
      for (int k = 0; k < 3; ++k) c[k] = (gw * green[k] + (255 - gw) * b) / 255;
      // Full green takes 127 off the alpha, so an opaque pixel goes down to 128; red has no such
      // effect.
      if (!KeepAlpha) a = std::max(0, a - gw / 2);
    }
    // Red is mixed over the result of the green step, so the order matters where a pixel has both:
    // at full red weight nothing of the green colour is left, though its cut in alpha remains.
    if (rw > 0)
      for (int k = 0; k < 3; ++k) c[k] = (c[k] * (255 - rw) + red[k] * rw) / 255;
    for (int k = 0; k < 3; ++k) p[i + k] = static_cast<uint8_t>(c[k]);
    p[i + 3] = static_cast<uint8_t>(a);
  }
}
