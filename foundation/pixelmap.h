#pragma once
// Pixel maps: one owned, contiguous block of pixels in one of four formats,
// rows top-down and packed back to back (RowBytes = Width * BytesPerPixel),
// channels in memory in the order blue, green, red (alpha).
//
//   TPixelMapRGB    3 bytes  blue, green, red
//   TPixelMapGray   1 byte   grey
//   TPixelMapWGray  2 bytes  16-bit grey, little-endian
//   TPixelMapARGB   4 bytes  blue, green, red, alpha (not premultiplied)
//
// Every map carries a current colour in its own pixel format, used by all
// drawing, and seven saved colour slots. Pixel memory is always initialised
// (a new map reads as zero bytes until written), but for the one narrow
// exception of the decoders, which size a map with TrySetSizeUncleared and
// then write every byte of it. Blocks of a few MB and up are offered to the
// kernel for huge pages.
//
// Size limit: a map holds at most MaxPixels pixels (16384 x 16384); SetSize
// refuses anything larger, negative sizes and byte counts that would overflow,
// before allocating, with EOutOfMemory (TrySetSize returns false instead).
// Either way the map is left empty.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QueldeGeometry.h"

class TPixelMap;
class TPixelMapRGB;
class TPixelMapGray;
class TPixelMapWGray;
class TPixelMapARGB;

// Raised when pixel memory cannot be had: the allocation failed, or the
// requested size is negative or over the limit. The map is left empty.
class EOutOfMemory : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An optional object that lives and dies with a map (TPixelMap::Attachment).
class TPixelMapAttachment {
public:
  virtual ~TPixelMapAttachment() = default;
};

// Class reference: makes a new, empty map of one class (the loaders call it,
// then SetSize). TPixelMapRGB::Make and its siblings are such references.
using TPixelMapClass = std::unique_ptr<TPixelMap> (*)();

// The current colour or a colour slot: the first BytesPerPixel bytes are used.
using TPixelBytes = std::array<uint8_t, 8>;

class TPixelMap {
public:
  enum class TFormat : uint8_t { RGB, Gray, WGray, ARGB };

  // At most 256 Mi pixels (16384 x 16384) per map.
  static constexpr int64_t MaxPixels = int64_t{1} << 28;
  static constexpr int32_t ColorSlotCount = 7;

  virtual ~TPixelMap();
  TPixelMap(const TPixelMap&) = delete;
  TPixelMap& operator=(const TPixelMap&) = delete;

  // ---- Class and copies -----------------------------------------------------
  virtual TPixelMapClass ClassType() const = 0;
  // A map of Src's class, size and pixels. Copies and rotations start with
  // origin, wrap flags, JpegQuality, LineDensity and SmoothEnlarge all 0; the
  // caller sets what it needs.
  template <class T>
  static std::unique_ptr<T> CreateCopy(const T& Src) { return Downcast<T>(MakeTurned(Src, 0)); }
  // Turned 90 degrees clockwise on screen (width and height exchanged).
  template <class T>
  static std::unique_ptr<T> CreateRotated90(const T& Src) { return Downcast<T>(MakeTurned(Src, 1)); }
  template <class T>
  static std::unique_ptr<T> CreateRotated180(const T& Src) { return Downcast<T>(MakeTurned(Src, 2)); }
  // Turned 90 degrees counter-clockwise.
  template <class T>
  static std::unique_ptr<T> CreateRotated270(const T& Src) { return Downcast<T>(MakeTurned(Src, 3)); }

  // ---- Size ---------------------------------------------------------------------
  // True when a W x H map of BytesPerPixel bytes per pixel may be allocated:
  // both non-negative, W*H at most MaxPixels. Decoders check headers with it.
  static bool SizeAllowed(int64_t W, int64_t H, int32_t BytesPerPixel);
  // Frees the old memory and allocates W*H pixels, all bytes 0. A size of 0
  // in either direction leaves no memory (Size 0). Raises EOutOfMemory, with
  // the map left empty (0 x 0), when the size is refused or allocation fails.
  virtual void SetSize(int32_t W, int32_t H);
  // SetSize without the exception: false when the map was left empty.
  bool TrySetSize(int32_t W, int32_t H) noexcept;
  // TrySetSize leaving the new memory as the allocator gives it, so that the
  // pages of a large picture are touched once, by the decoder that fills
  // them, rather than cleared first. Only for a decoder that writes every
  // byte of every row before the map is seen or handed on (a map that fails
  // to fill is dropped): anything else would show what the memory held.
  bool TrySetSizeUncleared(int32_t W, int32_t H) noexcept;
  // SetSize with the inclusive rectangle's size, then origin := its top-left.
  void SetBoundsRect(const TRect& R);
  // SetSize for a map about to be painted over whole: when the memory it
  // holds has room for W x H pixels it stays, with the bytes it holds (old
  // pixels, in another layout when the width changed), rather than freed,
  // allocated and cleared again; else as SetSize. For a scratch map or frame
  // that goes back and forth between sizes.
  void ReuseSize(int32_t W, int32_t H);
  // ReuseSize without the exception: false when the map was left empty.
  bool TryReuseSize(int32_t W, int32_t H) noexcept;
  // ReuseSize with the inclusive rectangle's size, then origin := its
  // top-left.
  void ReuseBoundsRect(const TRect& R);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t MaxX() const { return FWidth - 1; }
  int32_t MaxY() const { return FHeight - 1; }
  uint8_t BytesPerPixel() const { return FBytesPerPixel; }
  TFormat Format() const { return FFormat; }
  // Bytes of pixel memory; 0 means none.
  int64_t Size() const { return FSize; }
  size_t RowBytes() const { return FRowBytes; }
  bool IsEmpty() const { return FSize == 0; }
  TRect LocalRect() const;   // (0, 0, Width-1, Height-1)
  TRect BoundsRect() const;  // Width x Height at the origin

  // ---- Pixel memory ---------------------------------------------------------------
  uint8_t* Bits() { return FBits.get(); }
  const uint8_t* Bits() const { return FBits.get(); }
  // Row Y (unchecked; 0 <= Y < Height).
  uint8_t* ScanLine(int32_t Y) { return FBits.get() + static_cast<size_t>(Y) * FRowBytes; }
  const uint8_t* ScanLine(int32_t Y) const { return FBits.get() + static_cast<size_t>(Y) * FRowBytes; }
  // Pixel (X, Y) (unchecked).
  uint8_t* PixelAddr(int32_t X, int32_t Y) { return ScanLine(Y) + static_cast<size_t>(X) * FBytesPerPixel; }
  const uint8_t* PixelAddr(int32_t X, int32_t Y) const {
    return ScanLine(Y) + static_cast<size_t>(X) * FBytesPerPixel;
  }
  // Every byte of the pixel memory := B.
  void FillBytes(uint8_t B);

  // ---- Current colour and slots ------------------------------------------------------
  virtual TColor GetColor() const = 0;
  virtual void SetColor(TColor C) = 0;
  const TPixelBytes& ColorBytes() const { return FColor; }
  // Slot I (0..6) := the current colour, and back; other indexes do nothing.
  // Slots 0 and 1 are the dash colours of DrawLineAA, slot 6 its scratch slot.
  void SaveColor(int32_t I);
  void RestoreColor(int32_t I);
  // Slot I's bytes; all zero for an index outside 0..6.
  const TPixelBytes& ColorSlot(int32_t I) const;

  // ---- Pixels --------------------------------------------------------------------------
  virtual bool InBounds(int32_t X, int32_t Y) const;
  // The current colour at (X, Y) when inside the map.
  virtual void SetPixel(int32_t X, int32_t Y);
  // The same without the test (the caller guarantees the point is inside).
  virtual void SetPixelUnchecked(int32_t X, int32_t Y);
  // The current colour over the block, clipped to the map.
  virtual void FillRect(int32_t X, int32_t Y, int32_t W, int32_t H);
  // Every pixel := the current colour.
  virtual void Clear();
  // Blends the current colour into (X, Y) with the weight W (0..65535; values
  // outside are clamped); outside the map nothing happens. Empty in the base.
  virtual void BlendPixel(int32_t X, int32_t Y, int32_t W);
  // BlendPixel with W = round(65535 * Alpha), Alpha clamped to 0..1.
  virtual void BlendPixelF(int32_t X, int32_t Y, float Alpha);
  // BlendPixel at every pixel with W = round(65535 * Alpha).
  void FillAlpha(float Alpha);
  // The weight BlendPixelF gives for Alpha: round(65535 * Alpha), Alpha
  // clamped to 0..1 (NaN gives 0).
  static uint32_t AlphaWeight(float Alpha);
  // One row of a fill: the pixels (X + i, Y), i in 0..Count-1, each
  // blended as BlendPixel with the weight Weights[Index[i]] (a weight of 0
  // leaves its pixel); pixels outside the map are left. The same pixels as
  // BlendPixel one by one, in one loop for the map's format.
  void BlendRow(int32_t X, int32_t Y, int32_t Count, const uint8_t* Index, const std::array<uint32_t, 256>& Weights);

  // ---- Whole-map tests ------------------------------------------------------------------
  // Base: the bounds rectangle (origin included).
  virtual TRect GetContentRect() const;
  // Base: false.
  virtual bool IsAllWhite() const;

  // ---- Transfers (equal BytesPerPixel, else nothing) -------------------------------------
  // All bytes, when size and format match.
  void CopyBitsFrom(const TPixelMap& Src);
  // The W x H block at (X, Y) of this map, which may wrap (WrapX, WrapY), into
  // the top-left of Dst.
  virtual void CopyTo(int32_t X, int32_t Y, int32_t W, int32_t H, TPixelMap& Dst) const;
  // Src's top-left W x H block into this map at (X, Y), wrapping with WrapX
  // and WrapY.
  virtual void PasteFrom(int32_t X, int32_t Y, int32_t W, int32_t H, const TPixelMap& Src);
  // The W x H block of Src at (SX, SY) into this map at (DX, DY), clipped to
  // both maps. Negative SX or SY count as 0 (the destination does not move);
  // a negative DX or DY clips the block's left or top part away.
  void CopyRect(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H, const TPixelMap& Src);
  // The same clipping; the two blocks change places (between two maps
  // without allocating).
  void ExchangeRect(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H, TPixelMap& Other);
  // Nearest-neighbour resample of Src to this map's size.
  virtual void StretchFrom(const TPixelMap& Src);

  // ---- Scaled drawing (this map is the destination) -----------------------------------------
  // Draws the area (SX, SY, SW, SH) of Src at (DX, DY) enlarged by Scale with
  // Opacity (0..1), clipped to both maps, through the primitive that fits the
  // formats (RGB or ARGB over RGB, ARGB over ARGB; other pairs draw nothing),
  // the Quality (< 0: fast) and the Scale. Raises EAssertionFailed for
  // |Scale| <= 1e-12; non-finite arguments draw nothing.
  void DrawRect(const TPixelMap& Src, double SX, double SY, double SW, double SH, double DX, double DY,
                double Scale, float Opacity, int32_t Quality);
  // The whole-pixel size (W x H) that DrawRect would draw, without clipping
  // to a destination; 0 x 0 when nothing remains.
  static void MapDrawRects(const TPixelMap& Src, int32_t& W, int32_t& H, double SX, double SY, double SW,
                           double SH, double DX, double DY, double Scale);
  // The primitives below fill the W x H block at (DX, DY); destination pixel
  // (i, j) samples Src at (SX + i/Scale, SY + j/Scale). Equal formats only.
  // Nearest neighbour. The block must lie inside this map and its first
  // sample inside Src, else EAssertionFailed("error"); a sample past Src's
  // last column or row raises "error SkipX" / "error SkipY".
  virtual void DrawScaled(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                          const TPixelMap& Src, float Opacity);
  // Bilinear, with 7-bit weights; the block is clipped to this map.
  void DrawScaledBilinear(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                          const TPixelMap& Src, float Opacity);
  // N x N box average (N 1..8); the block is clipped to this map. Large
  // blocks are split by rows over RowPool's threads, joined before the call
  // returns (same bits as on one thread). A map drawn onto itself averages
  // its pixels as they were before the call.
  virtual void DrawScaledSmooth(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                                const TPixelMap& Src, int32_t N, float Opacity);

  // ---- Drawing primitives ---------------------------------------------------------------------
  // All paint the current colour through the map's blend (BlendPixel's
  // formulas), so the same primitive paints colour, grey or alpha by format
  // and ChannelMode. Coordinates are in pixels, pixel (x, y) covering the
  // square x..x+1; non-finite coordinates draw nothing.
  // An anti-aliased point spreading round(65535*Alpha) over four pixels with
  // 7-bit weights; Alpha <= 0 draws nothing, Alpha > 1 counts as 1.
  void PlotAA(float X, float Y, float Alpha);
  // Points every 1/Density pixels (Density -1: LineDensity) along the line,
  // both ends included (SkipFirst leaves the first out, so lines drawn end to
  // end share no point). DashPeriod > 0 alternates the colours of slots 0 and
  // 1 every DashPeriod points; the current colour is kept (through slot 6).
  void DrawLineAA(bool SkipFirst, int32_t DashPeriod, float X1, float Y1, float X2, float Y2, float Alpha,
                  float Density);
  // A line of length Width centred on (X, Y), across the unit direction
  // (DirX, DirY).
  void StrokeAcross(float X, float Y, float DirX, float DirY, float Alpha, float Width, float Density);
  // A thick line made of cross strokes; Taper narrows it to 0 at the end.
  void DrawThickLine(bool Taper, float X1, float Y1, float X2, float Y2, float Alpha, float Width, float Density);
  // An arrow from (X1, Y1) to the tip (X2, Y2): a shaft and a tapering head.
  void DrawArrow(float X1, float Y1, float X2, float Y2, float ShaftWidth, float HeadLength, float HeadWidth,
                 float Alpha, float Density);
  // A round dab of radius R and soft width S (S <= 0: nothing). Mode 0 ring
  // (a full disc once S >= R-1), 1 cone, 2 soft (Gaussian edge).
  virtual void DrawDab(int32_t Mode, float CX, float CY, float R, float S, float Alpha);
  // The most pixels a soft dab over painting works out at once: eight where
  // the processor has AVX2, else four. SetDabLanes(4) keeps it to four, 0
  // gives the default back; for tests and benchmarks (the pixels are the
  // same either way).
  static void SetDabLanes(int32_t N);
  void DrawRing(float CX, float CY, float R, float S, float Alpha) { DrawDab(0, CX, CY, R, S, Alpha); }
  void DrawDabSoft(float CX, float CY, float R, float S, float Alpha) { DrawDab(2, CX, CY, R, S, Alpha); }

  // ---- Fields the callers set -------------------------------------------------------------
  int32_t OriginX = 0;  // position of the top-left pixel in a larger plane
  int32_t OriginY = 0;
  bool WrapX = false;   // CopyTo and PasteFrom wrap around (a tiled plane)
  bool WrapY = false;
  int32_t JpegQuality = 100;
  float LineDensity = 1.5f;    // samples per pixel of anti-aliased lines
  bool SmoothEnlarge = false;  // DrawRect enlarges this source bilinearly
  std::unique_ptr<TPixelMapAttachment> Attachment;

protected:
  TPixelMap(uint8_t BytesPerPixel, TFormat Format);
  TPixelBytes FColor{};

private:
  struct FreeBytes {
    void operator()(uint8_t* P) const noexcept;
  };

  static std::unique_ptr<TPixelMap> MakeTurned(const TPixelMap& Src, int Turn);
  template <class T>
  static std::unique_ptr<T> Downcast(std::unique_ptr<TPixelMap> P) {
    return std::unique_ptr<T>(static_cast<T*>(P.release()));
  }
  void MakeEmpty() noexcept;
  // SetSize's work; Cleared false leaves the memory as allocated.
  void Allocate(int32_t W, int32_t H, bool Cleared);
  // Sizing(), which raises what SetSize raises, with the map left empty and
  // false for it.
  template <class F>
  bool TrySizing(F&& Sizing) noexcept;
  // SetBoundsRect (Reuse: ReuseBoundsRect).
  void SizeToRect(const TRect& R, bool Reuse);
  // The plane side of CopyTo and PasteFrom: X and Y brought into the map
  // where it wraps; false when a W x H block at (X, Y) cannot reach it.
  bool PlaneStart(int32_t& X, int32_t& Y, int32_t W, int32_t H) const;
  // The map row of the block's row J, or -1 outside the map.
  int32_t PlaneRow(int32_t Y, int32_t J) const;

  std::unique_ptr<uint8_t, FreeBytes> FBits;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  uint8_t FBytesPerPixel = 0;
  TFormat FFormat = TFormat::RGB;
  int64_t FSize = 0;
  int64_t FCapacity = 0;  // bytes of the memory held, at least FSize
  size_t FRowBytes = 0;
  std::array<TPixelBytes, ColorSlotCount> FSlots{};
};

class TPixelMapRGB : public TPixelMap {
public:
  TPixelMapRGB();
  static std::unique_ptr<TPixelMap> Make();
  TPixelMapClass ClassType() const override { return &Make; }

  TColor GetColor() const override;
  void SetColor(TColor C) override;
  TColor GetColorRGB() const { return GetColor(); }
  void SetColorRGB(TColor C) { SetColor(C); }
  // 0 outside the map.
  TColor GetPixelRGB(int32_t X, int32_t Y) const;
  // Ignored outside the map.
  void SetPixelRGB(int32_t X, int32_t Y, TColor C);
  // Every byte := 255 - byte.
  void Invert();

  void BlendPixel(int32_t X, int32_t Y, int32_t W) override;
  bool IsAllWhite() const override;

  // An RGB source as in the base; an ARGB source through DrawScaledSmoothARGB;
  // other sources draw nothing.
  void DrawScaledSmooth(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                        const TPixelMap& Src, int32_t N, float Opacity) override;
  // ARGB over RGB: only samples with alpha are averaged; their mean alpha
  // times the opacity weighs the mean colour over the pixel.
  void DrawScaledSmoothARGB(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                            const TPixelMapARGB& Src, int32_t N, float Opacity);
};

class TPixelMapGray : public TPixelMap {
public:
  TPixelMapGray();
  static std::unique_ptr<TPixelMap> Make();
  TPixelMapClass ClassType() const override { return &Make; }

  // Read as grey in all three channels; set as (r+g+b) div 3.
  TColor GetColor() const override;
  void SetColor(TColor C) override;
  uint8_t GetColorGray() const { return FColor[0]; }
  void SetColorGray(uint8_t G) { FColor[0] = G; }
  // 0 outside the map.
  uint8_t GetPixelGray(int32_t X, int32_t Y) const;
  // Each byte := byte * other's byte shr 8, when Other has the same size.
  void MultiplyBy(const TPixelMapGray& Other);

  void BlendPixel(int32_t X, int32_t Y, int32_t W) override;
};

class TPixelMapWGray : public TPixelMap {
public:
  TPixelMapWGray();
  static std::unique_ptr<TPixelMap> Make();
  TPixelMapClass ClassType() const override { return &Make; }

  // Read as the high byte in all three channels; set as (r+g+b)*257 div 3.
  TColor GetColor() const override;
  void SetColor(TColor C) override;
  uint16_t GetColorWGray() const;
  void SetColorWGray(uint16_t G);

  void BlendPixel(int32_t X, int32_t Y, int32_t W) override;
};

class TPixelMapARGB : public TPixelMap {
public:
  // ChannelMode: what drawing paints.
  static constexpr uint8_t PaintMode = 0;   // colour and alpha (painting over)
  static constexpr uint8_t ColorMode = 1;   // colour channels only
  static constexpr uint8_t AlphaMode = 2;   // alpha only, shown and set as grey

  TPixelMapARGB();
  static std::unique_ptr<TPixelMap> Make();
  TPixelMapClass ClassType() const override { return &Make; }

  uint8_t ChannelMode = PaintMode;

  // AlphaMode: the current alpha as grey / alpha := (r+g+b) div 3; otherwise
  // the current colour / its blue, green, red (alpha kept).
  TColor GetColor() const override;
  void SetColor(TColor C) override;
  // An ARGB value is a TColor with the alpha in byte 3.
  void SetColorARGB(uint32_t C);
  TColor GetColorRGB() const;
  void SetColorRGB(TColor C);  // alpha kept
  uint8_t GetColorAlpha() const { return FColor[3]; }
  void SetColorAlpha(uint8_t A) { FColor[3] = A; }
  // Readers give 0 outside the map; writers ignore points outside it.
  uint32_t GetPixelARGB(int32_t X, int32_t Y) const;
  void SetPixelARGB(int32_t X, int32_t Y, uint32_t C);
  TColor GetPixelRGB(int32_t X, int32_t Y) const;
  void SetPixelRGB(int32_t X, int32_t Y, TColor C);  // alpha kept
  uint8_t GetPixelAlpha(int32_t X, int32_t Y) const;
  void SetPixelAlpha(int32_t X, int32_t Y, uint8_t A);

  void BlendPixel(int32_t X, int32_t Y, int32_t W) override;
  // Blue, green and red all 255 (alpha ignored); no pixels counts as white.
  bool IsAllWhite() const override;
  // Smallest rectangle (map coordinates) holding every pixel with alpha not
  // 0; (MaxX, MaxY, 0, 0) when there is none.
  TRect GetContentRect() const override;
  // ARGB over ARGB: only samples with alpha are averaged (alpha included); a
  // pixel none of whose samples has alpha becomes transparent black.
  void DrawScaledSmooth(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                        const TPixelMap& Src, int32_t N, float Opacity) override;

  // ---- Channel transfers (size mismatches do nothing) -------------------------------
  std::unique_ptr<TPixelMapGray> AlphaToGray() const;
  void AlphaFromGray(const TPixelMapGray& G);
  std::unique_ptr<TPixelMapRGB> ColorToRGB() const;
  void ColorFromRGB(const TPixelMapRGB& M);  // alpha kept

  // ---- Painting through a grey mask ------------------------------------------------------
  // The W x H block of Mask at (SX, SY) laid on this map at (DX, DY), clipped
  // to both (negative SX, SY count as 0; negative DX, DY cut the block):
  // Color painted with the coverage mask * opacity.
  void PaintThroughMask(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H, TColor Color,
                        float Opacity, const TPixelMapGray& Mask);
  // The same placement; the alpha is lowered by the coverage, colours stay.
  void EraseThroughMask(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H, float Opacity,
                        const TPixelMapGray& Mask);

  // ---- Recolouring -------------------------------------------------------------------
  // Alpha := 0 where blue, green and red equal pixel (0, 0)'s, else 255.
  void KeyOutCornerColor();
  // Alpha := max(b, g, r), or 255 - min(b, g, r) with UseMin; with Multiply
  // the value is first multiplied by the old alpha and divided by 255.
  void AlphaFromBrightness(bool UseMin, bool Multiply);
  // Tints a template whose blue channel carries the shading and whose red and
  // green excess over blue marks two regions painted RedColor and GreenColor.
  void RecolorTemplate(TColor RedColor, TColor GreenColor, bool KeepAlpha);
};
