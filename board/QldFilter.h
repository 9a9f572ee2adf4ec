#pragma once
// Line filters: TImageLine copies one row or column of a pixel map into a
// buffer padded with black samples and back, and TGaussian2 smooths such a
// line in place by three rounds of two-way first-order recursion, which
// together come close to a Gaussian. The board's blur runs them over every
// row, then every column.
//
// Exactness: the recursion runs in long double (80-bit on x86-64) and its
// results are rounded back to bytes after every round, so a blur gives the
// same bytes on every machine.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/pixelmap.h"

class TImageLine {
public:
  TImageLine() = default;
  TImageLine(const TImageLine&) = delete;
  TImageLine& operator=(const TImageLine&) = delete;
  virtual ~TImageLine() = default;

  // Binds the map (not owned) with Radius black samples on each side of a
  // line: Length := max(Width, Height) + 2 Radius samples of the map's
  // BytesPerPixel bytes. Nothing for a nil map, a negative radius or a
  // buffer whose byte count would not fit 32 bits.
  virtual void Attach(TPixelMap* Map, int32_t Radius);

  // Count pixels of row Y from column X0 on (Count 0: the whole row) into
  // the buffer from sample Radius on, the rest of the buffer black. The
  // span is clipped to the map; Count, Pos and Line tell what was loaded.
  void LoadRow(int32_t Y, int32_t X0, int32_t Count);
  // The same down column X from row Y0.
  void LoadColumn(int32_t X, int32_t Y0, int32_t Count);
  // Count samples from sample Radius on (Count 0: all loaded) back into row
  // Y of Map from column X0, clipped to Map; nothing when Count is more than
  // was loaded or Map's pixel size differs from the buffer's.
  void StoreRow(TPixelMap* Map, int32_t Y, int32_t Count, int32_t X0) const;
  void StoreColumn(TPixelMap* Map, int32_t X, int32_t Count, int32_t Y0) const;
  // The last load back where it came from.
  void StoreLast() const;

  uint8_t* Buffer() { return FBuffer.data(); }
  const uint8_t* Buffer() const { return FBuffer.data(); }
  int32_t Length() const { return FLength; }  // samples per line, border included
  int32_t Size() const { return FSize; }      // bytes of the buffer; 0 while unattached
  TPixelMap* Map() const { return FMap; }
  int32_t Count() const { return FCount; }    // pixels loaded last
  int32_t Pos() const { return FPos; }        // row: first column; column: its x
  int32_t Line() const { return FLine; }      // row: its y; column: first row
  int32_t Mode() const { return FMode; }      // -1 none, 0 row, 1 column
  int32_t BytesPerPixel() const { return FBytesPerPixel; }
  int32_t Radius() const { return FRadius; }

protected:
  std::vector<uint8_t> FBuffer;
  int32_t FLength = 0;
  int32_t FSize = 0;
  TPixelMap* FMap = nullptr;  // not owned
  int32_t FCount = 0;
  int32_t FPos = 0;
  int32_t FLine = 0;
  int32_t FMode = -1;
  int32_t FBytesPerPixel = 3;
  int32_t FRadius = 0;

private:
  // A row (Row) or column At, from pixel From on, to and from the buffer.
  void LoadSpan(bool Row, int32_t At, int32_t From, int32_t Count);
  void StoreSpan(TPixelMap* Map, bool Row, int32_t At, int32_t Count, int32_t From) const;
};

class TGaussian2 : public TImageLine {
public:
  // The line buffer, and Length * BytesPerPixel working sums.
  void Attach(TPixelMap* Map, int32_t Radius) override;
  // Three rounds of two-way recursive smoothing of the loaded line (its
  // border samples included) with the coefficient A (0 <= A < 1; 0 leaves
  // the line as it is). Nothing when no pixel is loaded or the pixels have
  // more than 3 bytes.
  void Apply(long double A);

private:
  std::vector<long double> FSums;
};

namespace QldFilter {

// The smoothing of TGaussian2::Apply over Chains interleaved lines at once:
// sample i of line c is X[i * Chains + c], N samples each; Sums holds
// N * Chains values. Each line comes out exactly as it would alone.
void SmoothLines(uint8_t* X, size_t N, int32_t Chains, long double A, long double* Sums);

} // namespace QldFilter
