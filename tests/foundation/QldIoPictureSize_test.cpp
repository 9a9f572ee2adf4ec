// The size of a picture from its header: it must agree with what the
// decoders make of the same file (size, and alpha for PNG), for files of our
// savers and of ImageMagick, and must stay cheap and refuse on damaged or
// hostile headers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "foundation/QldIo.h"
#include "foundation/QldIoCodecs.h"
#include "tests/support/TestEnv.h"

using namespace QldIo;

namespace {

void PutBe32(std::string& S, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) S[At + i] = static_cast<char>(V >> (24 - 8 * i));
}
void PutLe32(std::string& S, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) S[At + i] = static_cast<char>(V >> (8 * i));
}

// A PNG chunk with its length and CRC.
std::string PngChunk(const std::string& Type, const std::string& Data) {
  std::string c(4, '\0');
  PutBe32(c, 0, static_cast<uint32_t>(Data.size()));
  c += Type + Data;
  std::string crc(4, '\0');
  const uLong v = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(c.size() - 4));
  PutBe32(crc, 0, static_cast<uint32_t>(v));
  return c + crc;
}

template <class T>
std::unique_ptr<T> Gradient(int32_t W, int32_t H) {
  auto m = std::make_unique<T>();
  m->SetSize(W, H);
  for (int64_t i = 0; i < m->Size(); ++i) m->Bits()[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return m;
}

// What the decoders make of the file: size and whether the map has alpha.
TPictureSize Decoded(const std::string& Path) {
  const std::string ext = Low::UpperCase(ExtractFileExt(Path));
  TPictureSize s;
  std::unique_ptr<TPixelMap> m;
  if (ext == ".PNG") {
    TPngInfo info;
    m = LoadPng(Path, info);
  } else {
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, Path);
    if (r.Decoded) m = std::move(r.Map);
  }
  if (!m) return s;
  s.Width = m->Width();
  s.Height = m->Height();
  s.HasAlpha = m->Format() == TPixelMap::TFormat::ARGB;
  return s;
}

class PictureSize : public ::testing::Test {
protected:
  std::string P(const std::string& Name) const { return Dir / Name; }
  TestEnv::TempDir Dir;
};

} // namespace

TEST_F(PictureSize, AgreesWithTheDecoders) {
  auto rgb = Gradient<TPixelMapRGB>(123, 45);
  auto argb = Gradient<TPixelMapARGB>(31, 77);
  auto grey = Gradient<TPixelMapGray>(9, 300);
  ASSERT_TRUE(SaveJpeg(*rgb, P("a.jpg")));
  ASSERT_TRUE(SaveJpeg(*grey, P("grey.JPG")));
  ASSERT_TRUE(SavePixelMap(*rgb, P("a.bmp")));
  ASSERT_TRUE(SaveBmp(*grey, P("grey.bmp")));
  ASSERT_TRUE(SavePixelMap(*rgb, P("rgb.png")));
  ASSERT_TRUE(SavePngARGB(*argb, P("argb.png")));

  // A JPEG whose frame header comes after large application segments, as
  // camera files have (EXIF and a thumbnail).
  std::string jpeg = TestEnv::ReadFile(P("a.jpg"));
  std::string app(2 + 2 + 65000, '\x11');
  app[0] = '\xFF';
  app[1] = '\xE1';
  app[2] = static_cast<char>((65002 >> 8) & 255);
  app[3] = static_cast<char>(65002 & 255);
  TestEnv::WriteFile(P("exif.jpg"), jpeg.substr(0, 2) + app + app + "\xFF\xFF\xFF" + jpeg.substr(2));

  // A BMP stored top-down (negative height).
  std::string bmp = TestEnv::ReadFile(P("a.bmp"));
  PutLe32(bmp, 22, static_cast<uint32_t>(-45));
  TestEnv::WriteFile(P("topdown.bmp"), bmp);

  // An RGB PNG with a transparency chunk before its data: read with alpha.
  const std::string png = TestEnv::ReadFile(P("rgb.png"));
  std::string trns = png.substr(0, 33) + PngChunk("tRNS", std::string(6, '\0')) + png.substr(33);
  TestEnv::WriteFile(P("trns.png"), trns);

  // A palette PNG and a grey PNG with alpha, from ImageMagick.
  ASSERT_EQ(std::system(("convert -size 17x5 xc:red -alpha set -channel A -evaluate set 50% +channel PNG8:'" +
                         P("pal.png") + "' 2>&1").c_str()),
            0);
  ASSERT_EQ(std::system(("convert -size 6x40 gradient: -alpha set PNG:'" + P("ga.png") + "' 2>&1").c_str()), 0);

  // The raw pair.
  TestEnv::WriteFile(P("raw.ipr"), "3 2 0 0");
  TestEnv::WriteFile(P("raw.rgb"), std::string(18, '\x40'));

  for (const char* name : {"a.jpg", "grey.JPG", "exif.jpg", "a.bmp", "grey.bmp", "topdown.bmp", "rgb.png", "argb.png",
                           "trns.png", "pal.png", "ga.png"}) {
    SCOPED_TRACE(name);
    const TPictureSize want = Decoded(P(name));
    ASSERT_GT(want.Width, 0);
    TPictureSize got;
    ASSERT_TRUE(ReadPictureSize(P(name), got));
    EXPECT_EQ(got.Width, want.Width);
    EXPECT_EQ(got.Height, want.Height);
    EXPECT_EQ(got.HasAlpha, want.HasAlpha);
  }
  for (const char* name : {"raw.ipr", "raw.rgb"}) {
    TPictureSize got;
    ASSERT_TRUE(ReadPictureSize(P(name), got)) << name;
    EXPECT_EQ(got.Width, 3);
    EXPECT_EQ(got.Height, 2);
  }
}

TEST_F(PictureSize, RefusesWhatItCannotRead) {
  auto rgb = Gradient<TPixelMapRGB>(20, 10);
  ASSERT_TRUE(SaveJpeg(*rgb, P("a.jpg")));
  ASSERT_TRUE(SavePixelMap(*rgb, P("a.png")));
  ASSERT_TRUE(SavePixelMap(*rgb, P("a.bmp")));
  const std::string jpeg = TestEnv::ReadFile(P("a.jpg"));
  const std::string png = TestEnv::ReadFile(P("a.png"));
  const std::string bmp = TestEnv::ReadFile(P("a.bmp"));

  // A JPEG that is nothing but comment segments, far more than any real file.
  std::string comments = "\xFF\xD8";
  for (int i = 0; i < 5000; ++i) comments += std::string("\xFF\xFE\x00\x04xy", 6);
  // A frame header declaring 60000 x 60000.
  std::string hugeJpeg = jpeg;
  const size_t sof = hugeJpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  hugeJpeg[sof + 5] = hugeJpeg[sof + 7] = '\xEA';
  hugeJpeg[sof + 6] = hugeJpeg[sof + 8] = '\x60';
  std::string zeroJpeg = jpeg;
  zeroJpeg[sof + 5] = zeroJpeg[sof + 6] = '\0';
  std::string hugePng = png;
  PutBe32(hugePng, 16, 0x7FFFFFFF);
  std::string zeroBmp = bmp;
  PutLe32(zeroBmp, 18, 0);

  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"empty.jpg", ""},
      {"cut.jpg", jpeg.substr(0, 20)},
      {"comments.jpg", comments},
      {"huge.jpg", hugeJpeg},
      {"zero.jpg", zeroJpeg},
      {"scan-first.jpg", std::string("\xFF\xD8\xFF\xDA\x00\x08", 6) + std::string(20, '\0')},
      {"cut.png", png.substr(0, 30)},
      {"huge.png", hugePng},
      {"notpng.png", jpeg},
      {"cut.bmp", bmp.substr(0, 20)},
      {"zero.bmp", zeroBmp},
      {"short-header.bmp", bmp.substr(0, 14) + std::string("\x20\x00\x00\x00", 4) + bmp.substr(18)},
      {"a.gif", png},
      {"bad.ipr", "x y"},
  };
  for (const auto& c : cases) {
    TestEnv::WriteFile(P(c.Name), c.Bytes);
    TPictureSize got{5, 5, true};
    EXPECT_FALSE(ReadPictureSize(P(c.Name), got)) << c.Name;
    EXPECT_EQ(got.Width, 0) << c.Name;
    EXPECT_EQ(got.Height, 0) << c.Name;
  }
  TPictureSize got;
  // A reader that decodes a JPEG at an eighth takes its size.
  EXPECT_TRUE(ReadPictureSize(P("huge.jpg"), got, true));
  EXPECT_EQ(got.Width, 60000);
  EXPECT_EQ(got.Height, 60000);
  EXPECT_FALSE(ReadPictureSize(P("huge.png"), got, true));
  EXPECT_FALSE(ReadPictureSize(P("missing.jpg"), got));
  EXPECT_FALSE(ReadPictureSize(Dir.Str(), got));
}
