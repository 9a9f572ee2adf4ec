#pragma once
// Cubic blending tables and mesh splines: the four weights of a cubic basis at
// evenly spaced parameters, their tensor products over a 4 x 4 patch, and a
// grid of control values in several channels, grown by one extrapolated ring
// and evaluated into a dense grid of samples. The mesh warp turns a coarse
// face mesh into a four times finer grid of quadrilaterals with it.
//
// Exactness: every stored weight, control and sample is a 32-bit float, and
// the arithmetic in between runs in long double, so the same controls give
// the same bits on every machine.
//
// Sizes are checked before anything is allocated: steps, cells and channels
// at least 1, and every table's byte count (worked out in 64 bits) within
// the 32-bit size it is kept in; otherwise EAssertionFailed.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TBlendingTable {
public:
  static constexpr uint8_t BSpline = 0;     // uniform cubic B-spline
  static constexpr uint8_t CatmullRom = 1;  // interpolating, through controls 1 and 2
  static constexpr uint8_t Bernstein = 2;   // cubic Bezier
  using TRow = std::array<float, 4>;

  // N + 1 rows for t = i / N, i = 0..N. Other kinds give rows of zeros.
  TBlendingTable(uint8_t Kind, int32_t N);

  int32_t Size() const { return (FN + 1) * 16; }  // bytes of the table
  int32_t N() const { return FN; }
  // Row I (0..N): weight a multiplies the control at offset a of four.
  const TRow& Row(int32_t I) const { return FTable[static_cast<size_t>(I)]; }

private:
  int32_t FN = 0;
  std::vector<TRow> FTable;
};

class TBlendingTable2d {
public:
  // Entry k = j * (Nx + 1) + i: the sixteen weights at (i / Nx, j / Ny);
  // weight 4a + b belongs to the control at column offset a, row offset b.
  using TEntry = std::array<float, 16>;

  TBlendingTable2d(uint8_t Kind, int32_t Nx, int32_t Ny);

  int32_t Size() const { return (FNx + 1) * (FNy + 1) * 64; }
  int32_t Nx() const { return FNx; }
  int32_t Ny() const { return FNy; }
  int32_t EntryCount() const { return (FNx + 1) * (FNy + 1); }
  const TEntry& Entry(int32_t K) const { return FTable[static_cast<size_t>(K)]; }

  // Out[k] := sum over m of entry k's weight m times C[m], summed in order
  // of m in long double and stored as a float. Out holds EntryCount() floats.
  void Evaluate(const std::array<float, 16>& C, float* Out) const;

private:
  int32_t FNx = 0;
  int32_t FNy = 0;
  std::vector<TEntry> FTable;
};

class TMeshSpline {
public:
  // Controls of every channel over -1..CellsX+1 by -1..CellsY+1, dense
  // samples over 0..CellsX*SamplesX by 0..CellsY*SamplesY; all 0 at first.
  // The basis is Catmull-Rom.
  TMeshSpline(int32_t Channels, int32_t CellsX, int32_t CellsY, int32_t SamplesX, int32_t SamplesY);

  int32_t Channels() const { return FChannels; }
  int32_t CellsX() const { return FCellsX; }
  int32_t CellsY() const { return FCellsY; }
  int32_t SamplesX() const { return FSamplesX; }
  int32_t SamplesY() const { return FSamplesY; }
  int32_t CtrlW() const { return FCtrlW; }
  int32_t CtrlH() const { return FCtrlH; }
  int32_t CtrlCount() const { return FCtrlW * FCtrlH; }
  int32_t DenseW() const { return FDenseW; }
  int32_t DenseH() const { return FDenseH; }
  int32_t DenseCount() const { return FDenseW * FDenseH; }
  uint8_t Basis() const { return FBasis; }
  const TBlendingTable2d& Blend() const { return *FBlend; }

  // Entry numbers in the control and dense arrays.
  int32_t ControlIndex(int32_t Ch, int32_t X, int32_t Y) const {
    return Ch * CtrlCount() + (Y + 1) * FCtrlW + (X + 1);
  }
  int32_t DenseIndex(int32_t Ch, int32_t X, int32_t Y) const { return Ch * DenseCount() + Y * FDenseW + X; }

  // Controls at -1 <= X <= CellsX + 1, -1 <= Y <= CellsY + 1; a channel or
  // point outside reads 0 and is not written.
  float GetControl(int32_t Ch, int32_t X, int32_t Y) const;
  void SetControl(int32_t Ch, int32_t X, int32_t Y, float V);
  // Dense samples at 0 <= X < DenseW, 0 <= Y < DenseH; outside reads 0.
  float GetDense(int32_t Ch, int32_t X, int32_t Y) const;
  void SetDense(int32_t Ch, int32_t X, int32_t Y, float V);
  // The samples of one channel, row after row (DenseCount floats).
  const float* DenseChannel(int32_t Ch) const { return FDense.data() + static_cast<size_t>(Ch) * DenseCount(); }

  // The outer ring of controls := 2 * inner - next inner, from node values.
  void ExtrapolateBorder();
  // ExtrapolateBorder, then every dense sample of every channel.
  void ComputeDense();

private:
  bool ControlInRange(int32_t Ch, int32_t X, int32_t Y) const;
  float& Ctrl(int32_t Ch, int32_t X, int32_t Y) { return FControls[static_cast<size_t>(ControlIndex(Ch, X, Y))]; }

  int32_t FChannels = 0;
  int32_t FCtrlW = 0;
  int32_t FCtrlH = 0;
  std::vector<float> FControls;
  std::vector<float> FDense;
  std::unique_ptr<TBlendingTable2d> FBlend;
  int32_t FCellsX = 0;
  int32_t FCellsY = 0;
  uint8_t FBasis = TBlendingTable::CatmullRom;
  int32_t FSamplesX = 0;
  int32_t FSamplesY = 0;
  int32_t FDenseW = 0;
  int32_t FDenseH = 0;
};
