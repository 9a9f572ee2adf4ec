// Picture readers on damaged and hostile files: every fixture (BMP of every
// depth, JPEG, PNG, IPR+RGB) cut at every length and with bytes flipped;
// JPEG and PNG files read as they go, against their bytes in memory; small
// files whose headers declare far more than their data holds; reads on
// worker threads with progress handlers of their own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zlib.h>

#include "foundation/QldIo.h"
#include "foundation/QldIoCodecs.h"
#include "foundation/StpRgb.h"
#include "tests/foundation/PictureFixtures.h"
#include "tests/support/ExactBytes.h"
#include "tests/support/TestEnv.h"

using namespace QldIo;

namespace {

using TestEnv::TExact;

enum class TKind { Bmp, Jpeg, Png };

TPictureRead Decode(TKind Kind, std::string_view Bytes) {
  const TExact exact(Bytes);
  switch (Kind) {
    case TKind::Bmp: return Codec::DecodeBmp(exact.View(), &TPixelMapRGB::Make);
    case TKind::Jpeg: return Codec::DecodeJpeg(exact.View(), &TPixelMapRGB::Make, -1, {});
    case TKind::Png: {
      TPngInfo info;
      return Codec::DecodePng(exact.View(), info);
    }
  }
  return {};
}

// What is wrong with a read's outcome: it must be a picture, or no picture
// and the reason.
std::string FaultOf(const TPictureRead& R) {
  if (R.Decoded) {
    if (!R.Map) return "decoded without a map";
    if (R.Map->IsEmpty()) return "decoded an empty map";
    return "";
  }
  if (R.Map) return "a map from a failed decode";
  if (R.Error.empty()) return "failed without a reason";
  return "";
}

// The JPEG or PNG decoder on File, read as it goes, against the same bytes
// in memory: what differs, or nothing.
std::string FileAgainstBytes(TKind Kind, std::string_view Bytes, const std::string& File) {
  TestEnv::WriteFile(File, std::string(Bytes));
  const TPictureRead want = Decode(Kind, Bytes);
  Low::TFileReader reader(File, int64_t{1} << 30);
  TPictureRead got;
  TPngInfo info;
  got = Kind == TKind::Jpeg ? Codec::DecodeJpeg(reader, &TPixelMapRGB::Make, -1, {}) : Codec::DecodePng(reader, info);
  if (got.Decoded != want.Decoded || got.Error != want.Error)
    return "file: " + (got.Decoded ? "decoded" : got.Error) + ", bytes: " + (want.Decoded ? "decoded" : want.Error);
  if (got.Warnings != want.Warnings) return "warnings differ";
  if (!want.Decoded) return "";
  if (got.Map->Format() != want.Map->Format() || got.Map->Width() != want.Map->Width() ||
      got.Map->Height() != want.Map->Height())
    return "another picture";
  if (std::memcmp(got.Map->Bits(), want.Map->Bits(), static_cast<size_t>(want.Map->Size())) != 0)
    return "other pixels";
  return "";
}

// A small picture with every pixel different, in odd sizes so that rows
// need padding.
std::unique_ptr<TPixelMapRGB> Pattern(int32_t W, int32_t H) {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      m->SetColor(Color::RGB(static_cast<uint8_t>(x * 11), static_cast<uint8_t>(y * 19), static_cast<uint8_t>(x * y)));
      m->SetPixelUnchecked(x, y);
    }
  return m;
}

struct TFixture {
  std::string Name;
  TKind Kind;
  std::string Bytes;
};

class DamagedPictures : public ::testing::Test {
protected:
  std::string P(const std::string& Name) const { return Dir / Name; }

  // Every fixture the loops run over, each decoding cleanly whole.
  std::vector<TFixture> Fixtures() {
    std::vector<TFixture> f;
    auto rgb = Pattern(23, 13);
    TPixelMapGray grey;
    grey.SetSize(23, 13);
    for (int32_t y = 0; y < 13; ++y)
      for (int32_t x = 0; x < 23; ++x) grey.PixelAddr(x, y)[0] = static_cast<uint8_t>(x * 7 + y);
    TPixelMapARGB argb;
    argb.SetSize(23, 13);
    for (int32_t y = 0; y < 13; ++y)
      for (int32_t x = 0; x < 23; ++x) {
        argb.SetColorARGB(Color::ARGB(static_cast<uint8_t>(x * 10), 200, 30, static_cast<uint8_t>(y * 20)));
        argb.SetPixelUnchecked(x, y);
      }

    // Our own savers.
    std::string b;
    EXPECT_TRUE(Codec::EncodeBmp(*rgb, b));
    f.push_back({"bmp24", TKind::Bmp, b});
    EXPECT_TRUE(Codec::EncodeBmp(grey, b));
    f.push_back({"bmp8grey", TKind::Bmp, b});
    EXPECT_TRUE(Codec::EncodeJpeg(*rgb, b));
    f.push_back({"jpeg", TKind::Jpeg, b});
    EXPECT_TRUE(Codec::EncodeJpeg(grey, b));
    f.push_back({"jpeggrey", TKind::Jpeg, b});
    EXPECT_TRUE(Codec::EncodePng(*rgb, nullptr, b));
    f.push_back({"png", TKind::Png, b});
    const TColor white = 0xFFFFFF;
    EXPECT_TRUE(Codec::EncodePng(argb, &white, b));
    f.push_back({"pngalpha", TKind::Png, b});

    // Kinds our savers do not write, made from our 24-bit BMP.
    EXPECT_TRUE(SaveBmp(*rgb, P("src.bmp")));
    const struct {
      const char* Name;
      TKind Kind;
      const char* Args;
    } outside[] = {
        {"bmp1", TKind::Bmp, "-type Bilevel BMP3:"},
        {"bmp4", TKind::Bmp, "-colors 12 -type Palette BMP3:"},
        {"bmp8", TKind::Bmp, "-type Palette -compress None BMP3:"},
        {"bmprle8", TKind::Bmp, "-type Palette -compress RLE BMP3:"},
        {"bmpcore", TKind::Bmp, "-type Palette BMP2:"},
        {"bmp565", TKind::Bmp, "-define bmp:subtype=RGB565 BMP:"},
        {"bmpv5alpha", TKind::Bmp, "-alpha set BMP:"},
        {"jpegprogressive", TKind::Jpeg, "-quality 80 -interlace JPEG JPG:"},
        {"jpegcmyk", TKind::Jpeg, "-colorspace CMYK JPG:"},
        {"pngpalette", TKind::Png, "PNG8:"},
        {"pnggrey16", TKind::Png, "-colorspace Gray -depth 16 PNG:"},
        {"pnginterlaced", TKind::Png, "-interlace PNG PNG24:"},
    };
    for (const auto& o : outside) {
      std::string args = o.Args;
      const size_t space = args.rfind(' ');
      const std::string prefix = space == std::string::npos ? args : args.substr(space + 1);
      const std::string options = space == std::string::npos ? "" : args.substr(0, space);
      Shell("convert '" + P("src.bmp") + "' " + options + " " + prefix + "'" + P(o.Name) + "'");
      f.push_back({o.Name, o.Kind, TestEnv::ReadFile(P(o.Name))});
    }

    // BMP forms put together by hand: 16 and 32 bits with and without bit
    // fields, alpha bit fields, run-length coded 4-bit, top-down.
    std::string rows16, rows32;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        rows16 += std::string{static_cast<char>(x * 40 + y), static_cast<char>(y * 30 + x)};
        rows32 += std::string{static_cast<char>(x * 40), static_cast<char>(y * 50), static_cast<char>(x + y), static_cast<char>(x * 80)};
        if (x == 2) rows16 += std::string(2, '\0');
      }
    f.push_back({"bmp16", TKind::Bmp, HandBmp(3, 3, 16, 0, {}, {}, rows16)});
    f.push_back({"bmp16fields", TKind::Bmp, HandBmp(3, 3, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, rows16)});
    f.push_back({"bmp32", TKind::Bmp, HandBmp(3, -3, 32, 0, {}, {}, rows32)});
    f.push_back({"bmp32alpha", TKind::Bmp, HandBmp(3, 3, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, rows32)});
    const std::string rle4("\x05\x12" "\x00\x00" "\x00\x03\x30\x10" "\x00\x02\x01\x00" "\x01\x20" "\x00\x01", 16);
    f.push_back({"bmprle4", TKind::Bmp, HandBmp(5, 2, 4, 2, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, rle4)});
    return f;
  }

  TestEnv::TempDir Dir;
};

// A BMP of exactly Size bytes with a 52-byte info header (red, green and
// blue masks, no alpha mask) and compression 6 (alpha bit fields), one
// 32-bit pixel when there is room for it.
std::string ShortHeaderBmp(size_t Size) {
  std::string h(14 + 52, '\0');
  auto put32 = [&](size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) h[At + i] = static_cast<char>(V >> (8 * i));
  };
  h[0] = 'B';
  h[1] = 'M';
  put32(2, static_cast<uint32_t>(Size));
  put32(10, 66);
  put32(14, 52);
  put32(18, 1);
  put32(22, 1);
  h[26] = 1;
  h[28] = 32;
  put32(30, 6);
  put32(54, 0xFF0000);
  put32(58, 0xFF00);
  put32(62, 0xFF);
  h += std::string("\x10\x20\x30\x40", 4);
  return h.substr(0, Size);
}

} // namespace

// ---- Cut at every length, bytes flipped -------------------------------------------------------

TEST_F(DamagedPictures, EveryCutOfEveryFixtureGivesAPictureOrAReason) {
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    const TPictureRead whole = Decode(f.Kind, f.Bytes);
    ASSERT_TRUE(whole.Decoded) << whole.Error;
    for (size_t n = 0; n < f.Bytes.size(); ++n) {
      const TPictureRead r = Decode(f.Kind, std::string_view(f.Bytes).substr(0, n));
      ASSERT_EQ(FaultOf(r), "") << "cut at " << n;
      // A picture from a cut file is never larger than the whole one (no
      // invented rows in a picture the header did not declare).
      if (r.Decoded) {
        ASSERT_EQ(r.Map->Height(), whole.Map->Height()) << "cut at " << n;
      }
    }
  }
}

TEST_F(DamagedPictures, FlippedBytesGiveAPictureOrAReason) {
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    std::string b = f.Bytes;
    for (size_t i = 0; i < b.size(); ++i)
      for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
        b[i] = static_cast<char>(b[i] ^ mask);
        ASSERT_EQ(FaultOf(Decode(f.Kind, b)), "") << "byte " << i << " ^ " << int{mask};
        b[i] = f.Bytes[i];
      }
  }
}

// Read from the file as the decoder asks, in blocks: the small fixtures cut
// at every length, and pictures of many blocks (baseline and progressive
// JPEG, PNG of many chunks, interlaced or not) cut at and around each block
// end and throughout, and with bytes flipped throughout.
TEST_F(DamagedPictures, FilesReadAsTheyGoDecodeAsTheirBytes) {
  for (const TFixture& f : Fixtures()) {
    if (f.Kind == TKind::Bmp) continue;
    SCOPED_TRACE(f.Name);
    for (size_t n = 0; n <= f.Bytes.size(); ++n)
      ASSERT_EQ(FileAgainstBytes(f.Kind, std::string_view(f.Bytes).substr(0, n), P("cut")), "") << "cut at " << n;
  }

  // Noise, which compresses badly: each file spans several blocks.
  TPixelMapRGB noise;
  noise.SetSize(320, 240);
  uint32_t seed = 7;
  for (int64_t i = 0; i < noise.Size(); ++i) {
    seed = seed * 134775813u + 1;
    noise.Bits()[i] = static_cast<uint8_t>(seed >> 24);
  }
  std::vector<TFixture> large;
  std::string b;
  ASSERT_TRUE(Codec::EncodeJpeg(noise, b));
  large.push_back({"jpeg", TKind::Jpeg, b});
  ASSERT_TRUE(Codec::EncodePng(noise, nullptr, b));
  large.push_back({"png", TKind::Png, b});
  ASSERT_TRUE(SaveBmp(noise, P("noise.bmp")));
  Shell("convert '" + P("noise.bmp") + "' -quality 95 -interlace JPEG JPG:'" + P("noise.jpg") + "'");
  large.push_back({"jpegprogressive", TKind::Jpeg, TestEnv::ReadFile(P("noise.jpg"))});
  Shell("convert '" + P("noise.bmp") + "' -interlace PNG PNG24:'" + P("noise.png") + "'");
  large.push_back({"pnginterlaced", TKind::Png, TestEnv::ReadFile(P("noise.png"))});

  constexpr size_t Block = size_t{64} << 10, Step = 7919;
  for (const TFixture& f : large) {
    SCOPED_TRACE(f.Name);
    ASSERT_GT(f.Bytes.size(), 2 * Block);
    ASSERT_EQ(FileAgainstBytes(f.Kind, f.Bytes, P("whole")), "");
    std::vector<size_t> cuts;
    for (size_t end = Block; end < f.Bytes.size(); end += Block) cuts.insert(cuts.end(), {end - 1, end, end + 1});
    for (size_t n = 0; n < f.Bytes.size(); n += Step) cuts.push_back(n);
    cuts.push_back(f.Bytes.size() - 1);
    for (const size_t n : cuts)
      ASSERT_EQ(FileAgainstBytes(f.Kind, std::string_view(f.Bytes).substr(0, n), P("cut")), "") << "cut at " << n;
    for (size_t i = 3; i < f.Bytes.size(); i += Step) {
      std::string flipped = f.Bytes;
      flipped[i] = static_cast<char>(flipped[i] ^ 0xFF);
      ASSERT_EQ(FileAgainstBytes(f.Kind, flipped, P("flipped")), "") << "byte " << i;
    }
  }
}

TEST_F(DamagedPictures, IprRgbCutOrFlippedReadsWithinItsData) {
  std::string rgb;
  for (int i = 0; i < 7 * 5 * 3; ++i) rgb.push_back(static_cast<char>(i * 37));
  const std::string header = "7 5 12 -3\r\n";
  TStpRgb whole;
  ASSERT_TRUE(whole.LoadFromData(header, rgb));

  // The RGB file cut anywhere: the rows that came, the rest black.
  for (size_t n = 0; n < rgb.size(); ++n) {
    TStpRgb pair;
    const TExact exact(std::string_view(rgb).substr(0, n));
    ASSERT_FALSE(pair.LoadFromData(header, exact.View())) << n;
    ASSERT_EQ(pair.Bitmap->Width(), 7);
    const size_t px = n / 3;  // whole pixels that came
    if (px > 0) {
      const auto x = static_cast<int32_t>((px - 1) % 7), y = static_cast<int32_t>((px - 1) / 7);
      ASSERT_EQ(pair.Bitmap->GetPixelRGB(x, y), whole.Bitmap->GetPixelRGB(x, y)) << n;
    }
    if (n + 3 <= rgb.size()) {
      ASSERT_EQ(pair.Bitmap->GetPixelRGB(6, 4), 0u) << n;
    }
  }
  // The header cut or flipped anywhere: a picture of the size it now says,
  // or none.
  std::string h = header;
  for (size_t i = 0; i < h.size(); ++i) {
    const TExact cut(std::string_view(h).substr(0, i));
    TStpRgb pair;
    pair.LoadFromData(cut.View(), rgb);
    ASSERT_EQ(pair.Bitmap->Width(), pair.Width);
    for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x10}, uint8_t{0xFF}}) {
      h[i] = static_cast<char>(h[i] ^ mask);
      const TExact flipped(h);
      TStpRgb p2;
      p2.LoadFromData(flipped.View(), rgb);
      ASSERT_EQ(p2.Bitmap->Width(), p2.Width) << i;
      ASSERT_EQ(p2.Bitmap->Height(), p2.Height) << i;
      h[i] = header[i];
    }
  }
}

// ---- Headers that say more than the file holds ------------------------------------------------

TEST_F(DamagedPictures, ShortBmpHeaderGivesOnlyTheMasksItHolds) {
  // 66 bytes: the header ends where an alpha mask would start, and no pixel.
  const TPictureRead cut = Decode(TKind::Bmp, ShortHeaderBmp(66));
  EXPECT_FALSE(cut.Decoded);
  EXPECT_NE(cut.Error.find("truncated"), std::string::npos) << cut.Error;
  // With its pixel: the three masks, and no alpha (the map's alpha is 255).
  const TExact whole(ShortHeaderBmp(70));
  TPictureRead r = Codec::DecodeBmp(whole.View(), &TPixelMapARGB::Make);
  ASSERT_TRUE(r.Decoded) << r.Error;
  EXPECT_EQ(static_cast<TPixelMapARGB&>(*r.Map).GetPixelARGB(0, 0), Color::ARGB(255, 0x30, 0x20, 0x10));
}

// Files of a few hundred bytes whose headers declare pictures of up to a
// hundred million pixels: each is refused for what its data cannot hold,
// before the picture is made, and the loaders give their placeholders.
TEST_F(DamagedPictures, TinyFilesDeclaringHugePicturesAreRefusedByTheirData) {
  // RLE4, 16,777,219 x 6, six ends of line and the end of the picture.
  std::string rle;
  for (int i = 0; i < 6; ++i) rle += std::string("\x00\x00", 2);
  rle += std::string("\x00\x01", 2);
  rle.resize(659 - 14 - 40 - 16 * 4, '\0');
  std::vector<uint32_t> palette(16, 0x808080);
  const std::string rleBmp = HandBmp(16777219, 6, 4, 2, {}, palette, rle);
  ASSERT_EQ(rleBmp.size(), 659u);

  // A greyscale JPEG whose frame says 65,284 x 4,102, cut a few bytes into
  // its data.
  TPixelMapGray grey;
  grey.SetSize(16, 16);
  grey.Clear();
  std::string jpeg;
  ASSERT_TRUE(Codec::EncodeJpeg(grey, jpeg));
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  auto setSize = [](std::string& J, size_t At, uint16_t W, uint16_t H) {
    J[At + 5] = static_cast<char>(H >> 8);
    J[At + 6] = static_cast<char>(H & 255);
    J[At + 7] = static_cast<char>(W >> 8);
    J[At + 8] = static_cast<char>(W & 255);
  };
  setSize(jpeg, sof, 65284, 4102);
  jpeg.resize(jpeg.find("\xFF\xDA") + 14);

  // A progressive colour JPEG whose frame says 16,384 x 16,384, with as
  // many bytes after it as such a picture could fill: libjpeg would keep
  // every coefficient of that picture.
  auto small = Pattern(32, 32);
  ASSERT_TRUE(SaveBmp(*small, P("p.bmp")));
  Shell("convert '" + P("p.bmp") + "' -interlace JPEG JPG:'" + P("p.jpg") + "'");
  std::string progressive = TestEnv::ReadFile(P("p.jpg"));
  const size_t sof2 = progressive.find("\xFF\xC2");
  ASSERT_NE(sof2, std::string::npos);
  setSize(progressive, sof2, 16384, 16384);
  progressive += std::string(300000, '\0');

  // A PNG whose text chunk before the picture data claims 1.65 GB.
  auto chunk = [](const std::string& Type, const std::string& Data, uint32_t Length) {
    std::string c;
    for (int i = 3; i >= 0; --i) c.push_back(static_cast<char>(Length >> (8 * i)));
    c += Type + Data;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(c.size() - 4));
    for (int i = 3; i >= 0; --i) c.push_back(static_cast<char>(crc >> (8 * i)));
    return c;
  };
  const std::string ihdr("\x00\x00\x00\x04\x00\x00\x00\x04\x08\x02\x00\x00\x00", 13);
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr, 13) +
                    chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(180, 'x'), 1650000000u);

  const struct {
    const char* Name;
    std::string Bytes;
    const char* Why;
  } cases[] = {
      {"x.bmp", rleBmp, "more pixels than the file can fill"},
      {"x.jpg", jpeg, "more pixels than the file's data can hold"},
      {"y.jpg", progressive, "more memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TestEnv::WriteFile(P(c.Name), c.Bytes);
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P(c.Name), -1);
    EXPECT_FALSE(r.Decoded);
    EXPECT_NE(r.Error.find(c.Why), std::string::npos) << r.Error;
    ASSERT_NE(r.Map, nullptr);
    EXPECT_LE(r.Map->Width(), 64) << "the placeholder";
    // Thumbnails too.
    EXPECT_FALSE(ReadPixelMap(&TPixelMapGray::Make, P(c.Name), 96).Decoded);
  }

  // A PNG of 1 x 134,217,728 grey pixels with two bytes of picture data.
  const std::string tall("\x00\x00\x00\x01\x08\x00\x00\x00\x08\x00\x00\x00\x00", 13);
  std::string tallPng = std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", tall, 13) + chunk("IDAT", "bK", 2) +
                        chunk("IEND", "", 0);

  const std::pair<std::string, const char*> pngs[] = {
      {png, "past the end of the file"},
      {tallPng, "more pixels than the file's data can hold"},
  };
  for (const auto& [bytes, why] : pngs) {
    TestEnv::WriteFile(P("x.png"), bytes);
    TPictureRead r = ReadPngARGB(P("x.png"));
    EXPECT_FALSE(r.Decoded);
    EXPECT_NE(r.Error.find(why), std::string::npos) << r.Error;
    EXPECT_EQ(r.Map->Width(), 64);
    TPngInfo info;
    EXPECT_THROW(LoadPng(P("x.png"), info), EPictureError);
  }
}

TEST_F(DamagedPictures, IprHeaderWithoutTheRgbRowsGivesNoHugePicture) {
  // 16,384 x 16,384 with no RGB file, or a short one: nothing to show, and
  // nothing made.
  TestEnv::WriteFile(P("big.IPR"), "16384 16384 0 0");
  for (const char* rgb : {"", "missing"}) {
    SCOPED_TRACE(rgb[0] ? rgb : "short");
    std::filesystem::remove(P("big.RGB"));
    if (!rgb[0]) TestEnv::WriteFile(P("big.RGB"), std::string(1000, '\x7F'));
    TStpRgb pair;
    EXPECT_FALSE(pair.LoadFromFile(P("big.IPR")));
    EXPECT_TRUE(pair.Bitmap->IsEmpty());
    EXPECT_EQ(pair.Width, 0);
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P("big.IPR"), -1);
    EXPECT_FALSE(r.Decoded);
    EXPECT_TRUE(r.Map->IsEmpty());
  }
  // A small picture whose rows are missing keeps its size, black.
  TestEnv::WriteFile(P("small.IPR"), "300 200 0 0");
  TStpRgb pair;
  EXPECT_FALSE(pair.LoadFromFile(P("small.IPR")));
  EXPECT_EQ(pair.Bitmap->Width(), 300);
  EXPECT_EQ(pair.Bitmap->GetPixelRGB(299, 199), 0u);
}

// A JPEG whose data stops before its last row of blocks, cut or closed
// early by its end marker, fails: its missing rows are not invented.
TEST_F(DamagedPictures, JpegWhoseDataEndsEarlyFails) {
  auto m = Pattern(64, 64);
  std::string jpeg;
  ASSERT_TRUE(Codec::EncodeJpeg(*m, jpeg));
  const size_t half = jpeg.find("\xFF\xDA") + (jpeg.size() - jpeg.find("\xFF\xDA")) / 2;
  for (const std::string& bytes : {jpeg.substr(0, half), jpeg.substr(0, half) + "\xFF\xD9"}) {
    const TPictureRead r = Decode(TKind::Jpeg, bytes);
    EXPECT_FALSE(r.Decoded);
    EXPECT_NE(r.Error.find("truncated"), std::string::npos) << r.Error;
  }
}

// Damage confined to where no picture data is: still the picture.
TEST_F(DamagedPictures, DamageAfterThePictureDataKeepsThePicture) {
  auto m = Pattern(40, 24);
  std::string jpeg;
  ASSERT_TRUE(Codec::EncodeJpeg(*m, jpeg));
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  // Without its end marker: every row is there, one warning.
  const TPictureRead noEnd = Decode(TKind::Jpeg, std::string_view(jpeg).substr(0, jpeg.size() - 2));
  ASSERT_TRUE(noEnd.Decoded) << noEnd.Error;
  EXPECT_GT(noEnd.Warnings, 0);
  const TPictureRead whole = Decode(TKind::Jpeg, jpeg);
  EXPECT_EQ(std::memcmp(noEnd.Map->Bits(), whole.Map->Bits(), static_cast<size_t>(whole.Map->Size())), 0);

  // A PNG whose chunk after the picture data claims more than the file has.
  std::string png;
  ASSERT_TRUE(Codec::EncodePng(*m, nullptr, png));
  png.resize(png.size() - 12);                   // IEND gone
  png += std::string("\x40\x00\x00\x00tEXt", 8);  // a text chunk of 1 GiB, cut
  const TPictureRead r = Decode(TKind::Png, png);
  ASSERT_TRUE(r.Decoded) << r.Error;
  EXPECT_EQ(r.Map->Width(), 40);
}

// ---- Worker threads ----------------------------------------------------------------------------

// Reads on several threads at once, each with its own progress handler:
// every read gives the main thread's picture, each handler hears only its
// own decodes, and the main thread's handler hears nothing.
TEST_F(DamagedPictures, WorkerThreadsReadWithTheirOwnProgressHandlers) {
  auto m = Pattern(64, 48);
  ASSERT_TRUE(SaveJpeg(*m, P("a.jpg")));
  ASSERT_TRUE(SaveBmp(*m, P("a.bmp")));
  ASSERT_TRUE(SavePng(*m, P("a.png"), 0xFFFFFF));
  Shell("convert '" + P("a.bmp") + "' -interlace JPEG JPG:'" + P("p.jpg") + "'");
  TestEnv::WriteFile(P("bad.jpg"), TestEnv::ReadFile(P("a.jpg")).substr(0, 300));
  // The first placeholder is drawn here, so the application object that
  // text needs is made on the main thread, as the program makes it.
  const std::vector<std::string> names = {P("a.jpg"), P("p.jpg"), P("a.bmp"), P("bad.jpg"), P("missing.jpg")};
  std::vector<std::unique_ptr<TPixelMap>> expected;
  for (const std::string& n : names) expected.push_back(LoadPixelMap(&TPixelMapRGB::Make, n, -1));

  std::atomic<int> mainEvents{0};
  JpegProgressEvent = [&](TProgressStage, uint8_t) { ++mainEvents; };
  constexpr int Threads = 4, Rounds = 5;
  struct TWorker {
    int Starting = 0, Ending = 0, Mismatches = 0;
    bool EndedLast = true;
  };
  std::vector<TWorker> workers(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      TWorker& w = workers[static_cast<size_t>(t)];
      TProgressStage last = TProgressStage::Ending;
      const TJpegProgressHandler own = [&](TProgressStage S, uint8_t) {
        w.Starting += S == TProgressStage::Starting;
        w.Ending += S == TProgressStage::Ending;
        last = S;
      };
      for (int round = 0; round < Rounds; ++round)
        for (size_t i = 0; i < names.size(); ++i) {
          TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, names[i], -1, own);
          if (!r.Map != !expected[i] ||
              (r.Map && (r.Map->Size() != expected[i]->Size() ||
                         std::memcmp(r.Map->Bits(), expected[i]->Bits(), static_cast<size_t>(r.Map->Size())) != 0)))
            ++w.Mismatches;
          w.EndedLast = w.EndedLast && last == TProgressStage::Ending;
          TPngInfo info;
          if (!LoadPng(P("a.png"), info) || info.Width != 64) ++w.Mismatches;
        }
    });
  for (std::thread& t : threads) t.join();
  JpegProgressEvent = nullptr;

  EXPECT_EQ(mainEvents.load(), 0);
  for (const TWorker& w : workers) {
    EXPECT_EQ(w.Mismatches, 0);
    EXPECT_EQ(w.Starting, 3 * Rounds);  // the three JPEG files that exist
    EXPECT_EQ(w.Ending, 3 * Rounds);
    EXPECT_TRUE(w.EndedLast);
  }
}
