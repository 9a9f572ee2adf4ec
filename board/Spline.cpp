#include "board/Spline.h"

#include <limits>
#include <string>

#include "foundation/Low.h"

namespace {

// A * B, or INT64_MAX when the product does not fit.
int64_t MulSat(int64_t A, int64_t B) {
  int64_t r = 0;
  return __builtin_mul_overflow(A, B, &r) ? std::numeric_limits<int64_t>::max() : r;
}

// Refuses counts below 1 and tables whose byte count (in 64 bits) does not
// fit the 32-bit size the table is kept under.
void CheckSize(const char* What, int64_t Count, int64_t Bytes) {
  if (Count < 1) throw EAssertionFailed(std::string(What) + ": a count below 1");
  if (Bytes > std::numeric_limits<int32_t>::max()) throw EAssertionFailed(std::string(What) + ": too large");
}

// The four weights of a kind at t, t^2 and t^3 (32-bit floats), in long double.
TBlendingTable::TRow Weights(uint8_t Kind, float T1, float T2, float T3) {
  const long double t = T1, t2 = T2, t3 = T3;
  long double w[4] = {0, 0, 0, 0};
  switch (Kind) {
    case TBlendingTable::BSpline:
      w[0] = (3 * t2 - t3 - 3 * t + 1) / 6;
      w[1] = (3 * t3 - 6 * t2 + 4) / 6;
      w[2] = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
      w[3] = t3 / 6;
      break;
    case TBlendingTable::CatmullRom:
      w[0] = (2 * t2 - t3 - t) / 2;
      w[1] = (3 * t3 - 5 * t2 + 2) / 2;
      w[2] = (-3 * t3 + 4 * t2 + t) / 2;
      w[3] = (t3 - t2) / 2;
      break;
    case TBlendingTable::Bernstein:
      w[0] = 3 * t2 - t3 - 3 * t + 1;
      w[1] = 3 * t3 - 6 * t2 + 3 * t;
      w[2] = -3 * t3 + 3 * t2;
      w[3] = t3;
      break;
    default:
      break;  // an unknown kind weighs nothing
  }
  return {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]), static_cast<float>(w[3])};
}

} // namespace

// ---- TBlendingTable -----------------------------------------------------------------

TBlendingTable::TBlendingTable(uint8_t Kind, int32_t N) {
  CheckSize("TBlendingTable", N, (int64_t{N} + 1) * 16);
  FN = N;
  FTable.resize(static_cast<size_t>(N) + 1);
  // t := i * s with s = 1/N as a float; t, t^2 and t^3 are each rounded to a
  // float (t^2 from t * t, t^3 from t * t * t, both in long double).
  const float s = static_cast<float>(1.0L / N);
  for (int32_t i = 0; i <= N; ++i) {
    const float t = static_cast<float>(static_cast<long double>(i) * s);
    const long double lt = t;
    const float t2 = static_cast<float>(lt * lt);
    const float t3 = static_cast<float>(lt * lt * lt);
    FTable[static_cast<size_t>(i)] = Weights(Kind, t, t2, t3);
  }
}

// ---- TBlendingTable2d ---------------------------------------------------------------

TBlendingTable2d::TBlendingTable2d(uint8_t Kind, int32_t Nx, int32_t Ny) {
  CheckSize("TBlendingTable2d", Nx < Ny ? Nx : Ny, MulSat(MulSat(int64_t{Nx} + 1, int64_t{Ny} + 1), 64));
  const TBlendingTable tx(Kind, Nx), ty(Kind, Ny);
  FNx = Nx;
  FNy = Ny;
  FTable.resize(static_cast<size_t>(Nx + 1) * static_cast<size_t>(Ny + 1));
  size_t k = 0;
  for (int32_t j = 0; j <= Ny; ++j)
    for (int32_t i = 0; i <= Nx; ++i, ++k)
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) FTable[k][static_cast<size_t>(4 * a + b)] = tx.Row(i)[a] * ty.Row(j)[b];
}

void TBlendingTable2d::Evaluate(const std::array<float, 16>& C, float* Out) const {
  for (size_t k = 0; k < FTable.size(); ++k) {
    const TEntry& w = FTable[k];
    long double sum = 0;
    for (size_t m = 0; m < 16; ++m) sum += static_cast<long double>(w[m]) * C[m];
    Out[k] = static_cast<float>(sum);
  }
}

// ---- TMeshSpline ---------------------------------------------------------------------

TMeshSpline::TMeshSpline(int32_t Channels, int32_t CellsX, int32_t CellsY, int32_t SamplesX, int32_t SamplesY) {
  int32_t least = Channels;
  for (int32_t v : {CellsX, CellsY, SamplesX, SamplesY}) least = v < least ? v : least;
  const int64_t ctrl = MulSat(int64_t{CellsX} + 3, int64_t{CellsY} + 3);
  const int64_t dense = MulSat(MulSat(CellsX, SamplesX) + 1, MulSat(CellsY, SamplesY) + 1);
  const int64_t most = ctrl > dense ? ctrl : dense;
  // The byte count of the larger array must fit 32 bits.
  CheckSize("TMeshSpline", least, least < 1 ? 0 : MulSat(MulSat(most, 4), Channels));
  FChannels = Channels;
  FCellsX = CellsX;
  FCellsY = CellsY;
  FSamplesX = SamplesX;
  FSamplesY = SamplesY;
  FCtrlW = CellsX + 3;
  FCtrlH = CellsY + 3;
  FDenseW = CellsX * SamplesX + 1;
  FDenseH = CellsY * SamplesY + 1;
  FControls.assign(static_cast<size_t>(ctrl * Channels), 0.0f);
  FDense.assign(static_cast<size_t>(dense * Channels), 0.0f);
  FBlend = std::make_unique<TBlendingTable2d>(FBasis, SamplesX, SamplesY);
}

bool TMeshSpline::ControlInRange(int32_t Ch, int32_t X, int32_t Y) const {
  return Ch >= 0 && Ch < FChannels && X >= -1 && X <= FCellsX + 1 && Y >= -1 && Y <= FCellsY + 1;
}

float TMeshSpline::GetControl(int32_t Ch, int32_t X, int32_t Y) const {
  return ControlInRange(Ch, X, Y) ? FControls[static_cast<size_t>(ControlIndex(Ch, X, Y))] : 0.0f;
}

void TMeshSpline::SetControl(int32_t Ch, int32_t X, int32_t Y, float V) {
  if (ControlInRange(Ch, X, Y)) Ctrl(Ch, X, Y) = V;
}

float TMeshSpline::GetDense(int32_t Ch, int32_t X, int32_t Y) const {
  if (Ch < 0 || Ch >= FChannels || X < 0 || X >= FDenseW || Y < 0 || Y >= FDenseH) return 0.0f;
  return FDense[static_cast<size_t>(DenseIndex(Ch, X, Y))];
}

void TMeshSpline::SetDense(int32_t Ch, int32_t X, int32_t Y, float V) {
  if (Ch < 0 || Ch >= FChannels || X < 0 || X >= FDenseW || Y < 0 || Y >= FDenseH) return;
  FDense[static_cast<size_t>(DenseIndex(Ch, X, Y))] = V;
}

void TMeshSpline::ExtrapolateBorder() {
  // 2 * inner - next inner, in long double, stored as a float. Every value
  // comes from nodes only (the corners go along the diagonal), so the order
  // of the steps does not matter.
  auto out = [](float Inner, float Next) {
    return static_cast<float>(2 * static_cast<long double>(Inner) - static_cast<long double>(Next));
  };
  const int32_t cx = FCellsX, cy = FCellsY;
  for (int32_t ch = 0; ch < FChannels; ++ch) {
    for (int32_t y = 0; y <= cy; ++y) {
      Ctrl(ch, -1, y) = out(Ctrl(ch, 0, y), Ctrl(ch, 1, y));
      Ctrl(ch, cx + 1, y) = out(Ctrl(ch, cx, y), Ctrl(ch, cx - 1, y));
    }
    for (int32_t x = 0; x <= cx; ++x) {
      Ctrl(ch, x, -1) = out(Ctrl(ch, x, 0), Ctrl(ch, x, 1));
      Ctrl(ch, x, cy + 1) = out(Ctrl(ch, x, cy), Ctrl(ch, x, cy - 1));
    }
    Ctrl(ch, -1, -1) = out(Ctrl(ch, 0, 0), Ctrl(ch, 1, 1));
    Ctrl(ch, cx + 1, -1) = out(Ctrl(ch, cx, 0), Ctrl(ch, cx - 1, 1));
    Ctrl(ch, -1, cy + 1) = out(Ctrl(ch, 0, cy), Ctrl(ch, 1, cy - 1));
    Ctrl(ch, cx + 1, cy + 1) = out(Ctrl(ch, cx, cy), Ctrl(ch, cx - 1, cy - 1));
  }
}

void TMeshSpline::ComputeDense() {
  ExtrapolateBorder();
  const int32_t sw = FSamplesX + 1, sh = FSamplesY + 1;
  std::vector<float> scratch(static_cast<size_t>(sw) * static_cast<size_t>(sh));
  std::array<float, 16> patch{};
  for (int32_t ch = 0; ch < FChannels; ++ch)
    for (int32_t cy = 0; cy < FCellsY; ++cy)
      for (int32_t cx = 0; cx < FCellsX; ++cx) {
        for (int32_t a = 0; a < 4; ++a)
          for (int32_t b = 0; b < 4; ++b) patch[static_cast<size_t>(4 * a + b)] = Ctrl(ch, cx + a - 1, cy + b - 1);
        FBlend->Evaluate(patch, scratch.data());
        // A cell's right and bottom edges are written again by the next
        // cell; the later value stays.
        for (int32_t j = 0; j < sh; ++j) {
          float* row = FDense.data() + DenseIndex(ch, FSamplesX * cx, FSamplesY * cy + j);
          const float* from = scratch.data() + static_cast<size_t>(j) * sw;
          for (int32_t i = 0; i < sw; ++i) row[i] = from[i];
        }
      }
}
