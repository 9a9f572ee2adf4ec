#pragma once
// Shared by the picture-cache tests: pictures written by our savers, frames,
// a bank of the test's own, and settling the workers by ticking.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/QldIo.h"
#include "items/ImageCash.h"
#include "tests/support/TestEnv.h"

namespace CashTest {

enum class TKind { Jpeg, Png, PngAlpha, Bmp };

// A W x H picture of smooth colours (Seed shifts them) in the given kind;
// with alpha, the alpha varies across the picture.
inline void MakePicture(const std::string& Path, int32_t W, int32_t H, TKind Kind, int Seed = 0) {
  std::unique_ptr<TPixelMap> m =
      Kind == TKind::PngAlpha ? TPixelMapARGB::Make() : TPixelMapRGB::Make();
  m->SetSize(W, H);
  const int bpp = m->BytesPerPixel();
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* p = m->PixelAddr(x, y);
      p[0] = static_cast<uint8_t>(x * 255 / std::max(W - 1, 1) + Seed);
      p[1] = static_cast<uint8_t>(y * 255 / std::max(H - 1, 1) + 3 * Seed);
      p[2] = static_cast<uint8_t>((x + y) / 2 + 7 * Seed);
      if (bpp == 4) p[3] = static_cast<uint8_t>(x * 200 / std::max(W - 1, 1) + y * 55 / std::max(H - 1, 1));
    }
  m->JpegQuality = 90;
  if (Kind == TKind::PngAlpha) ASSERT_TRUE(QldIo::SavePngARGB(static_cast<TPixelMapARGB&>(*m), Path));
  else ASSERT_TRUE(QldIo::SavePixelMap(*m, Path)) << Path;
}

// A frame of W x H at the origin that the picture is fitted into.
inline TFitFrame Frame(double W, double H) {
  return QueldeLow::MakeFitFrame(TRectF{0, 0, W, H}, TFitMode::Inscribed, TFitAlign::Center);
}

inline bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }

inline bool SameMaps(const TPixelMap& A, const TPixelMap& B) {
  return A.Format() == B.Format() && A.Width() == B.Width() && A.Height() == B.Height() &&
         std::memcmp(A.Bits(), B.Bits(), static_cast<size_t>(A.Size())) == 0;
}

// Sets a file's modification time to T seconds.
inline void SetFileTime(const std::string& Path, int64_t T) {
  const timespec times[2] = {{static_cast<time_t>(T), 0}, {static_cast<time_t>(T), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), times, 0), 0) << Path;
}

// Ticks until the bank has no work left, waiting on the workers between
// ticks; fails after a generous time-out.
inline void Settle(TCashBank& Bank, int32_t TimeoutMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    Bank.Tick();
    if (!Bank.Busy()) return;
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the workers did not finish";
    Bank.WaitForWork(1000);
  }
}

// A folder of pictures and a bank of the test's own, keeping levels beside
// the pictures.
class CacheFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Bank.UseSystemFolder = false;
    Bank.SystemFolder = Dir / "system";
  }
  std::string P(const std::string& Name) const { return Dir / Name; }
  // The local level file of a picture of this folder.
  std::string Level(const std::string& Picture, const std::string& LevelName, const std::string& Ext) const {
    return Dir / ("_qldcache/" + LevelName + "/" + Picture + "." + Ext);
  }
  std::unique_ptr<TCashPack> Open(const std::string& Picture) {
    std::unique_ptr<TCashPack> pack = Bank.NewPack();
    pack->SetSource(P(Picture));
    return pack;
  }
  TestEnv::TempDir Dir;
  TCashBank Bank;
};

} // namespace CashTest
