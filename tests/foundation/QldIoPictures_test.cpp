// Picture files: the JPEG, BMP, PNG and IPR+RGB readers on files written by
// our savers and by outside tools (ImageMagick's convert, djpeg), broken,
// truncated and oversized files, the savers, turning files in place, and the
// text and resource converters.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "foundation/QldIo.h"
#include "foundation/QldIoCodecs.h"
#include "foundation/StpRgb.h"
#include "platform/Resources.h"
#include "tests/foundation/PictureFixtures.h"
#include "tests/support/TestEnv.h"

using namespace QldIo;

namespace {

// ---- Pictures in the tests: ARGB values (Color::ARGB) row by row ----------------------------

struct TImage {
  // Px holds exactly W * H values, top row first, and At() and the comparisons depend on that. In
  // each value the low byte is red, then green, then blue, with alpha on top, so 0xFF0000 is blue.
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint32_t> Px;
  // Y is widened before the multiplication so that the index is worked out in size_t. There is no
  // range check: callers stay inside W and H. In a picture 13 wide, (2, 1) is entry 15.
  uint32_t At(int32_t X, int32_t Y) const { return Px[static_cast<size_t>(Y) * W + X]; }
};

uint8_t A_(uint32_t C) { return Color::AlphaOf(C); }

// A test picture: Colours = 0 gives smoothly varying colours (good for JPEG),
// Colours = -8 the eight colours whose channels are 0 or 255 (exact in any
// bit depth), otherwise a cycle of that many distinct colours; with Alpha,
// alpha varies too.
TImage Pattern(int32_t W, int32_t H, int Colours, bool Alpha = false) {
  // Used for 1 to 16 colours, taking the first Colours entries. The values have red in the low
  // byte, so the first two are pure blue and navy, which the transparent-colour PNG test relies
  // on.
  static const uint32_t table[] = {0xFF0000, 0x800000, 0x1EC80A, 0x00FAFA, 0xFFFF00, 0x800080, 0x464646, 0x3264C8,
                                   0x030201, 0x95C763, 0xFFFFFF, 0x000000, 0x10E0A0, 0xA0A0FF, 0x5A3C1E, 0x0000FF};
  TImage im{W, H, {}};
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint32_t c;
      if (Colours == -8) {
        // Each row starts two steps further along than the one above, so neighbouring rows differ
        // and a decoder that mixes up rows is noticed. The pixel (1, 1) gets i = 3.
        const int i = (x + 2 * y) % 8;
        // Bits 0, 1 and 2 of i switch red, green and blue: i = 5 gives red and blue, i = 0 black
        // and i = 7 white.
        c = Color::RGB(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0);
      } else if (Colours == 0) {
        // The max() keeps a picture one pixel wide or high from dividing by zero. Red runs 0 to
        // 255 from left to right and green from top to bottom. Blue wraps once x + y reaches 128,
        // so larger pictures have a hard edge there as well.
        c = Color::RGB(static_cast<uint8_t>(x * 255 / std::max(W - 1, 1)), static_cast<uint8_t>(y * 255 / std::max(H - 1, 1)),
                       static_cast<uint8_t>((x + y) * 2));
      } else if (Colours <= 16) {
        c = table[(x + 2 * y) % Colours];
      } else {
        // Here i is the pixel's running number modulo Colours. The factors 37 and 91 are odd, so
        // up to 256 values of i give different colours. A 13 x 7 picture with Colours = 200 has 91
        // pixels and thus 91 colours: too many for a 4-bit palette, few enough for an 8-bit one.
        const int i = (x + W * y) % Colours;
        c = Color::RGB(static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(i * 13 + 5));
      }
      // Alpha wraps at 256: (1, 2) gives 96, and column 4 repeats column 0. The pixel (0, 0) is
      // fully transparent, so tests with alpha also check that the colour under alpha 0 survives.
      const uint8_t a = Alpha ? static_cast<uint8_t>((x * 64 + y * 16) % 256) : 255;
      // The braces widen a to 32 unsigned bits first; shifted as a plain int, an alpha of 128 or
      // more would run into the sign bit.
      im.Px.push_back(c | uint32_t{a} << 24);
    }
  return im;
}

// Netpbm files: P6 (colour) or P7 with alpha, read back in P5, P6 and P7.
void WriteNetpbm(const std::string& Path, const TImage& Im, bool Alpha) {
  // Both headers end in a single newline and the samples follow at once as raw bytes. P6 has no
  // place for alpha, hence the second format.
  std::ostringstream out;
  if (Alpha) out << "P7\nWIDTH " << Im.W << "\nHEIGHT " << Im.H << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  else out << "P6\n" << Im.W << " " << Im.H << "\n255\n";
  for (uint32_t c : Im.Px) {
    out.put(static_cast<char>(Color::RedOf(c))).put(static_cast<char>(Color::GreenOf(c)));
    out.put(static_cast<char>(Color::BlueOf(c)));
    if (Alpha) out.put(static_cast<char>(A_(c)));
  }
  TestEnv::WriteFile(Path, out.str());
}

TImage ReadNetpbm(const std::string& Path) {
  const std::string b = TestEnv::ReadFile(Path);
  std::istringstream in(b);
  std::string magic;
  in >> magic;
  // One byte per pixel for P5 and three for P6; a P7 header replaces this with its own DEPTH. The
  // maxval of 0 makes the check below fail if the header never gives one.
  int32_t depth = magic == "P5" ? 1 : 3, maxval = 0;
  TImage im;
  if (magic == "P7") {
    std::string key;
    // P7 headers are key and value lines in no fixed order. For a key not needed here, such as
    // TUPLTYPE, getline swallows the rest of the line so that its value is not taken for the next
    // key.
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> im.W;
      else if (key == "HEIGHT") in >> im.H;
      else if (key == "DEPTH") in >> depth;
      else if (key == "MAXVAL") in >> maxval;
      else std::getline(in, key);
    }
  } else {
    in >> im.W >> im.H >> maxval;
  }
  // Exactly one whitespace byte parts the header from the samples. Skipping all whitespace would
  // also eat leading samples that happen to be 10 or 32.
  in.get();
  // Only with a maximum of 255 is each sample one byte already on the 0 to 255 scale, as the loop
  // below takes it to be.
  EXPECT_EQ(maxval, 255) << Path;
  for (int64_t i = 0; i < int64_t{im.W} * im.H; ++i) {
    uint8_t p[4] = {0, 0, 0, 255};
    // If the file ends early, the presets in p stay, so the pixels that are missing come out black
    // and the comparison shows them.
    in.read(reinterpret_cast<char*>(p), depth);
    // Depth 1 is grey, 2 grey with alpha, 3 colour and 4 colour with alpha. Grey goes into all
    // three channels, so grey and colour files can be compared with each other.
    if (depth <= 2) im.Px.push_back(Color::ARGB(depth == 2 ? p[1] : 255, p[0], p[0], p[0]));
    else im.Px.push_back(Color::ARGB(depth == 4 ? p[3] : 255, p[0], p[1], p[2]));
  }
  return im;
}

// A map's pixels as ARGB values (grey maps as grey, RGB maps opaque).
TImage FromMap(const TPixelMap& M) {
  TImage im{M.Width(), M.Height(), {}};
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) {
      // Maps store blue, green, red and then alpha, so the indices run backwards in the colour
      // cases. 16-bit grey is stored low byte first, and p[1] is the high byte that stands for its
      // 8-bit value.
      const uint8_t* p = M.PixelAddr(x, y);
      switch (M.Format()) {
        case TPixelMap::TFormat::RGB: im.Px.push_back(Color::ARGB(255, p[2], p[1], p[0])); break;
        case TPixelMap::TFormat::ARGB: im.Px.push_back(Color::ARGB(p[3], p[2], p[1], p[0])); break;
        case TPixelMap::TFormat::Gray: im.Px.push_back(Color::ARGB(255, p[0], p[0], p[0])); break;
        case TPixelMap::TFormat::WGray: im.Px.push_back(Color::ARGB(255, p[1], p[1], p[1])); break;
      }
    }
  return im;
}

// Every pixel within Tolerance per channel (alpha included when CheckAlpha).
void ExpectSame(const TImage& Got, const TImage& Want, int Tolerance = 0, bool CheckAlpha = true,
                const std::string& What = "") {
  // A failed ASSERT leaves only this helper, not the test that called it. It is needed here
  // because At() on pictures of different sizes would read wrong or absent entries.
  ASSERT_EQ(Got.W, Want.W) << What;
  ASSERT_EQ(Got.H, Want.H) << What;
  int bad = 0;
  for (int32_t y = 0; y < Got.H; ++y)
    for (int32_t x = 0; x < Got.W; ++x) {
      const uint32_t g = Got.At(x, y), w = Want.At(x, y);
      // Channels go from the low byte up: red, green, blue, alpha. Stopping at 3 therefore leaves
      // out alpha alone.
      for (int ch = 0; ch < (CheckAlpha ? 4 : 3); ++ch) {
        const int d = std::abs(int(g >> (8 * ch) & 255) - int(w >> (8 * ch) & 255));
        // Only differences above Tolerance are counted, since && skips the increment otherwise.
        // The first five are reported in full and the rest are silent, so a wholly wrong picture
        // does not flood the log.
        if (d > Tolerance && bad++ < 5)
          ADD_FAILURE() << What << " pixel (" << x << "," << y << ") channel " << ch << ": got " << std::hex << g
                        << " want " << w;
      }
    }
}

// The byte layout is chosen at compile time from T. It fits TPixelMapGray, TPixelMapRGB and
// TPixelMapARGB; TPixelMapWGray has no branch, and the test that needs one sizes it directly.
template <class T>
std::unique_ptr<T> MapOf(const TImage& Im) {
  auto m = std::make_unique<T>();
  m->SetSize(Im.W, Im.H);
  for (int32_t y = 0; y < Im.H; ++y)
    for (int32_t x = 0; x < Im.W; ++x) {
      uint8_t* p = m->PixelAddr(x, y);
      const uint32_t c = Im.At(x, y);
      if constexpr (std::is_same_v<T, TPixelMapGray>) {
        // A grey map takes the red channel, not the mean. With Pattern(W, H, 0) that is an even
        // ramp from left to right.
        p[0] = Color::RedOf(c);
      } else {
        p[0] = Color::BlueOf(c);
        p[1] = Color::GreenOf(c);
        p[2] = Color::RedOf(c);
        if constexpr (std::is_same_v<T, TPixelMapARGB>) p[3] = A_(c);
      }
    }
  return m;
}

bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }

// True when every quantisation value of the file's first table is 1 (the
// table of quality 100).
bool QualityIs100(const std::string& Path) {
  // Reading the header is enough, because the tables stand before the picture data. The bytes in b
  // must outlive info, since jpeg_mem_src() keeps a pointer to them and makes no copy.
  const std::string b = TestEnv::ReadFile(Path);
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  // The error handler has to be in place before jpeg_create_decompress(), which may already report
  // through it. The standard handler ends the whole program on a fatal error, so call this only
  // for files known to be JPEGs.
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(b.data()), b.size());
  jpeg_read_header(&info, TRUE);
  bool all = info.quant_tbl_ptrs[0] != nullptr;
  // At quality 100 libjpeg scales its tables by 200 - 2 * 100 = 0 percent and raises each entry to
  // the minimum of 1. Lower qualities leave larger entries.
  for (int i = 0; all && i < DCTSIZE2; ++i) all = info.quant_tbl_ptrs[0]->quantval[i] == 1;
  jpeg_destroy_decompress(&info);
  return all;
}

class PictureFiles : public ::testing::Test {
protected:
  // JpegProgressEvent outlives the test, while handlers set in the tests capture local variables
  // by reference. Left in place, the next decode would call into a frame that is gone.
  void TearDown() override { JpegProgressEvent = nullptr; }
  std::string P(const std::string& Name) const { return Dir / Name; }
  // A picture made by ImageMagick from Source (written as netpbm first).
  // Args may end in a format prefix ("BMP3:"), which goes before the name.
  std::string Convert(const TImage& Source, bool Alpha, const std::string& Args, const std::string& Out) {
    // The source name is the same for every call, so a second Convert() in one test overwrites the
    // first one's source. Only the file named by Out is kept apart.
    const std::string src = P(Alpha ? "src.pam" : "src.ppm");
    WriteNetpbm(src, Source, Alpha);
    std::string options = Args, prefix;
    // Splits off the last word when it ends in a colon: "-type Palette BMP3:" becomes the options
    // "-type Palette" and the prefix "BMP3:", and "PNG24:" alone leaves no options. Without a
    // prefix, the extension of Out decides the format.
    if (!options.empty() && options.back() == ':') {
      const size_t space = options.rfind(' ');
      prefix = space == std::string::npos ? options : options.substr(space + 1);
      options.resize(space == std::string::npos ? 0 : space);
    }
    // The options stand unquoted so that the shell splits them into arguments, while the paths are
    // quoted. The prefix has to touch the output name to be read as its format.
    Shell("convert '" + src + "' " + options + " " + prefix + "'" + P(Out) + "'");
    return P(Out);
  }
  // ImageMagick's own reading of a picture, as the reference.
  TImage Reference(const std::string& Path) {
    // Depth 8 forces a maximum value of 255, which ReadNetpbm() insists on; 16-bit PNGs would
    // otherwise come back with two bytes per sample.
    const std::string out = Path + ".pam";
    Shell("convert '" + Path + "' -depth 8 PAM:'" + out + "'");
    return ReadNetpbm(out);
  }
  // GoogleTest builds a new fixture object for each test, so names such as x.bmp can be used again
  // in other tests without meeting.
  TestEnv::TempDir Dir;
};

bool IsSilverPlaceholder(const TPixelMap& M, int32_t W, int32_t H) {
  // The size is compared first because the corner lookups below are valid only for a W x H
  // picture. Callers use it to tell the placeholders apart: 64 x 64 for JPEG and PNG, 16 x 16 for
  // BMP.
  if (M.Width() != W || M.Height() != H) return false;
  const TImage im = FromMap(M);
  // Only two opposite corners are looked at, since text may cover pixels in between. The mask
  // drops alpha, so the check works for maps of any class.
  return (im.At(0, 0) & 0xFFFFFF) == 0xC0C0C0 && (im.At(W - 1, H - 1) & 0xFFFFFF) == 0xC0C0C0;
}

// Pixels in the rectangle darker than the silver fill (drawn text).
int InkIn(const TPixelMap& M, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
  const TImage im = FromMap(M);
  int n = 0;
  // X1 and Y1 belong to the rectangle, and it is clipped at the right and bottom edges. Red alone
  // is enough for black text on silver or white; edge pixels blended to 0x80 or lighter do not
  // count.
  for (int32_t y = Y0; y <= Y1 && y < im.H; ++y)
    for (int32_t x = X0; x <= X1 && x < im.W; ++x) n += Color::RedOf(im.At(x, y)) < 0x80;
  return n;
}

} // namespace

// ---- Which files are read -------------------------------------------------------------------

TEST_F(PictureFiles, KindIsDecidedByTheExtensionAlone) {
  auto m = MapOf<TPixelMapRGB>(Pattern(8, 6, 5));
  ASSERT_TRUE(SaveJpeg(*m, P("a.jpg")));
  // All copies have the same valid JPEG bytes, so a different outcome can come only from the name.
  std::filesystem::copy_file(P("a.jpg"), P("b.JpG"));
  std::filesystem::copy_file(P("a.jpg"), P("c.jpeg"));
  std::filesystem::copy_file(P("a.jpg"), P("d.png"));
  std::filesystem::create_directory(P("folder.jpg"));

  EXPECT_NE(LoadPixelMap(&TPixelMapRGB::Make, P("a.jpg"), -1), nullptr);
  EXPECT_NE(LoadPixelMap(&TPixelMapRGB::Make, P("b.JpG"), -1), nullptr);
  for (const char* name : {"c.jpeg", "d.png", "missing.jpg", "folder.jpg"}) {
    // With nothing readable under the name there is no map at all. A placeholder is kept for files
    // of a known kind whose contents fail, as e.jpg shows below.
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P(name), -1);
    EXPECT_EQ(r.Map, nullptr) << name;
    EXPECT_FALSE(r.Decoded) << name;
  }
  EXPECT_EQ(LoadPixelMap(&TPixelMapRGB::Make, "", -1), nullptr);
  // A BMP named .jpg is read as a JPEG, and fails as one.
  ASSERT_TRUE(SaveBmp(*m, P("e.jpg")));
  TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P("e.jpg"), -1);
  EXPECT_FALSE(r.Decoded);
  EXPECT_TRUE(IsSilverPlaceholder(*r.Map, 64, 64));
}

// ---- JPEG ----------------------------------------------------------------------------------------

TEST(JpegScale, SizeHintPicksTheSmallestScaleThatReachesIt) {
  // W8 and H8 are the picture's size at 1/8 scale, and the shorter side has to reach the hint. For
  // 500 x 375, hint 376 just misses at 1/8 and is met at 1/4 with 750; hint 1501 misses the 1500
  // of 1/2 and needs the full size. Negative hints mean full size, while 0 is met by the smallest
  // scale.
  struct {
    int32_t W8, H8, Hint, Denom;
  } cases[] = {{500, 375, 256, 8}, {500, 375, 375, 8}, {500, 375, 376, 4}, {500, 375, 512, 4}, {500, 375, 750, 4},
               {500, 375, 751, 2}, {500, 375, 1024, 2}, {500, 375, 1500, 2}, {500, 375, 1501, 1},
               {500, 375, 2000, 1}, {500, 375, -1, 1}, {500, 375, -7, 1}, {500, 375, 0, 8}, {1, 1, 1, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(Codec::JpegScaleDenom(c.W8, c.H8, c.Hint), c.Denom) << c.W8 << "x" << c.H8 << " hint " << c.Hint;
}

TEST_F(PictureFiles, JpegOf4000By3000ComesBackAtTheScaleTheHintAsks) {
  TPixelMapRGB m;
  m.SetSize(4000, 3000);
  ASSERT_TRUE(SaveJpeg(m, P("big.jpg")));
  struct {
    int32_t Hint, W, H;
  } cases[] = {{256, 500, 375}, {512, 1000, 750}, {1024, 2000, 1500}, {2000, 4000, 3000}, {-1, 4000, 3000}};
  // For 4000 x 3000 the shorter side is 375, 750, 1500 or 3000 at the four scales. Hint 1024
  // misses 750 and takes 1500; hint 2000 misses 1500 and gets the whole picture.
  for (const auto& c : cases) {
    auto r = LoadPixelMap(&TPixelMapGray::Make, P("big.jpg"), c.Hint);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Width(), c.W) << c.Hint;
    EXPECT_EQ(r->Height(), c.H) << c.Hint;
  }
}

// Our decoder against djpeg (same library, same defaults) on files from
// ImageMagick and from our own saver: the pixels must be the same, at every
// scale.
TEST_F(PictureFiles, JpegDecodesAsDjpegDoes) {
  // At 96 x 64 the shorter side is 8, 16, 32 or 64 at the scales 1/8, 1/4, 1/2 and 1/1. The hints
  // 8, 16 and 32 thus hit their scale exactly, and 33 is the first that needs full size.
  const TImage src = Pattern(96, 64, 0);
  struct {
    const char* Name;
    const char* Args;  // empty: written by SaveJpeg
    int32_t Hint;
    const char* Scale;
  } cases[] = {
      {"baseline", "-quality 85", -1, "1/1"},          {"progressive", "-interlace JPEG -quality 90", -1, "1/1"},
      {"progressive8", "-interlace JPEG", 8, "1/8"},   {"grey", "-colorspace Gray", -1, "1/1"},
      {"grey4", "-colorspace Gray", 16, "1/4"},         {"ours", "", -1, "1/1"},
      {"ours8", "", 8, "1/8"},                         {"ours2", "", 32, "1/2"},
      {"oursFull", "", 33, "1/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = P(std::string(c.Name) + ".jpg");
    if (*c.Args) {
      Convert(src, false, c.Args, std::string(c.Name) + ".jpg");
    } else {
      auto m = MapOf<TPixelMapRGB>(src);
      m->JpegQuality = 80;
      ASSERT_TRUE(SaveJpeg(*m, file));
    }
    // djpeg writes P5 for grey files and P6 for colour ones, both under the name .pnm;
    // ReadNetpbm() goes by the magic and not by the name.
    Shell(std::string("djpeg -scale ") + c.Scale + " -outfile '" + file + ".pnm' '" + file + "'");
    const TImage want = ReadNetpbm(file + ".pnm");
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, file, c.Hint);
    ASSERT_TRUE(r.Decoded) << r.Error;
    EXPECT_EQ(r.Warnings, 0);
    ExpectSame(FromMap(*r.Map), want);
    // Every class gets the same picture in its own format.
    ExpectSame(FromMap(*LoadPixelMap(&TPixelMapARGB::Make, file, c.Hint)), want);
    TImage grey = want;
    for (uint32_t& p : grey.Px) {
      // Grey maps get the plain mean of the three channels, rounded down and not weighted by
      // brightness: 10, 20 and 31 give 61 / 3 = 20.
      const uint8_t g = static_cast<uint8_t>((Color::RedOf(p) + Color::GreenOf(p) + Color::BlueOf(p)) / 3);
      p = Color::ARGB(255, g, g, g);
    }
    ExpectSame(FromMap(*LoadPixelMap(&TPixelMapGray::Make, file, c.Hint)), grey);
    auto w = LoadPixelMap(&TPixelMapWGray::Make, file, c.Hint);
    const uint32_t p = want.At(5, 5);
    // The factor 257 stretches 0..255 to 0..65535. Multiplying before dividing keeps the fraction
    // that 8-bit grey loses: a sum of 61 gives 61 * 257 / 3 = 5225, whose high byte is the 20 of
    // the 8-bit mean. The pixel (5, 5) exists even in the smallest picture here, 12 x 8.
    const unsigned expect = (Color::RedOf(p) + Color::GreenOf(p) + Color::BlueOf(p)) * 257u / 3;
    EXPECT_EQ(w->PixelAddr(5, 5)[0] | w->PixelAddr(5, 5)[1] << 8, expect);
  }
}

TEST_F(PictureFiles, CmykJpegComesBackInColour) {
  TImage src = Pattern(32, 16, 4);  // red, maroon, green, cyan in stripes
  const std::string file = Convert(src, false, "-colorspace CMYK -quality 100", "cmyk.jpg");
  TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, file, -1);
  ASSERT_TRUE(r.Decoded) << r.Error;
  // Reference() does not convert the colour space, so the CMYK file is turned to sRGB here; the
  // PAM then holds the red, green and blue samples that ReadNetpbm() takes them for.
  Shell("convert '" + file + "' -colorspace sRGB -depth 8 PAM:'" + file + ".pam'");
  ExpectSame(FromMap(*r.Map), ReadNetpbm(file + ".pam"), 3);
}

TEST_F(PictureFiles, JpegProgressRunsFromStartingToEnding) {
  const std::string file = Convert(Pattern(200, 150, 0), false, "-interlace JPEG", "p.jpg");
  std::vector<std::pair<TProgressStage, int>> events;
  JpegProgressEvent = [&](TProgressStage S, uint8_t Percent) { events.emplace_back(S, Percent); };
  ASSERT_NE(LoadPixelMap(&TPixelMapRGB::Make, file, -1), nullptr);
  // Three is the least that holds a start, one running step and an end, so the loop below has
  // something to check.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().first, TProgressStage::Starting);
  EXPECT_EQ(events.back().first, TProgressStage::Ending);
  EXPECT_EQ(events.back().second, 100);
  int last = 0;
  // The bounds leave out the first and last events. Between them the percentage may stand still
  // but never fall or pass 100.
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].first, TProgressStage::Running);
    EXPECT_GE(events[i].second, last);
    EXPECT_LE(events[i].second, 100);
    last = events[i].second;
  }
  // A handler that raises does not stop the picture.
  JpegProgressEvent = [](TProgressStage, uint8_t) { throw std::runtime_error("busy"); };
  // The exception from the handler must neither reach the caller nor count as a decoding error.
  TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, file, -1);
  EXPECT_TRUE(r.Decoded) << r.Error;
  // A failed decode still ends.
  events.clear();
  // The handler has to be set again because the one that throws is still installed. The events of
  // the good file are cleared so that the count below belongs to bad.jpg alone.
  JpegProgressEvent = [&](TProgressStage S, uint8_t Percent) { events.emplace_back(S, Percent); };
  TestEnv::WriteFile(P("bad.jpg"), "not a jpeg at all");
  LoadPixelMap(&TPixelMapRGB::Make, P("bad.jpg"), -1);
  // A file that fails at its first bytes reports no running step, only a start and an end. A
  // caller that shows a progress window can thus close it on Ending in both outcomes.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().first, TProgressStage::Ending);
}

TEST_F(PictureFiles, BrokenJpegGivesTheErrorPlaceholderAndSaysSo) {
  auto m = MapOf<TPixelMapRGB>(Pattern(64, 48, 0));
  ASSERT_TRUE(SaveJpeg(*m, P("good.jpg")));
  const std::string good = TestEnv::ReadFile(P("good.jpg"));
  TestEnv::WriteFile(P("noise.jpg"), std::string(500, '\x5a'));
  TestEnv::WriteFile(P("empty.jpg"), "");
  TestEnv::WriteFile(P("head.jpg"), good.substr(0, 100));  // cut inside the headers

  for (const char* name : {"noise.jpg", "empty.jpg", "head.jpg"}) {
    SCOPED_TRACE(name);
    // The hint of 256 must not change the placeholder: it stays 64 x 64 whatever size was asked
    // for.
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P(name), 256);
    EXPECT_FALSE(r.Decoded);
    EXPECT_FALSE(r.Error.empty());
    ASSERT_NE(r.Map, nullptr);
    EXPECT_TRUE(IsSilverPlaceholder(*r.Map, 64, 64));
    // Asks only for some dark pixels where the word stands, so the test does not hang on the exact
    // shapes of a font.
    EXPECT_GT(InkIn(*r.Map, 2, 2, 40, 16), 10) << "the placeholder says ERROR";
    // The placeholder comes in the class asked for.
    auto g = LoadPixelMap(&TPixelMapGray::Make, P(name), -1);
    ASSERT_EQ(g->Format(), TPixelMap::TFormat::Gray);
    EXPECT_EQ(g->PixelAddr(63, 63)[0], 0xC0);
    auto a = LoadPixelMap(&TPixelMapARGB::Make, P(name), -1);
    // On an ARGB map the silver has to be opaque as well; with alpha 0 the placeholder would be
    // invisible when drawn.
    EXPECT_EQ(static_cast<TPixelMapARGB&>(*a).GetPixelARGB(63, 63), 0xFFC0C0C0u);
  }

  // Cut inside the picture data: the rows that did not come are not
  // invented, the read fails.
  TestEnv::WriteFile(P("half.jpg"), good.substr(0, good.size() / 2));
  // libjpeg by itself treats an early end of the data as a warning and carries on with filler, so
  // the reader has to turn that case into a failure.
  TPictureRead half = ReadPixelMap(&TPixelMapRGB::Make, P("half.jpg"), -1);
  EXPECT_FALSE(half.Decoded);
  EXPECT_NE(half.Error.find("truncated"), std::string::npos) << half.Error;
  EXPECT_TRUE(IsSilverPlaceholder(*half.Map, 64, 64));
}

// Headers that declare more pixels than a map may hold are refused before
// anything is allocated.
TEST_F(PictureFiles, HugeDeclaredJpegIsRefused) {
  auto m = MapOf<TPixelMapRGB>(Pattern(16, 16, 0));
  std::string bytes;
  ASSERT_TRUE(Codec::EncodeJpeg(*m, bytes));
  // FF C0 is the marker of the baseline frame header. After it come two bytes of length and one of
  // precision, so height stands at +5 and width at +7, both high byte first.
  const size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // 65000 x 65000 is 4,225,000,000 pixels, more than a signed 32-bit count can hold. 16385 x 16385
  // is 268,468,225 and does fit, so it has to be caught by the size limit itself.
  for (uint16_t side : {uint16_t{65000}, uint16_t{16385}}) {
    bytes[sof + 5] = static_cast<char>(side >> 8);
    bytes[sof + 6] = static_cast<char>(side & 255);
    bytes[sof + 7] = static_cast<char>(side >> 8);
    bytes[sof + 8] = static_cast<char>(side & 255);
    TestEnv::WriteFile(P("huge.jpg"), bytes);
    // At hint 256 the picture of 16385 would shrink to about 2049 a side, yet it is refused too:
    // the declared size counts, not the size after scaling.
    for (int32_t hint : {-1, 256}) {
      TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P("huge.jpg"), hint);
      EXPECT_FALSE(r.Decoded) << side;
      EXPECT_NE(r.Error.find("too large"), std::string::npos) << r.Error;
      EXPECT_TRUE(IsSilverPlaceholder(*r.Map, 64, 64));
    }
  }
}

// ---- BMP -----------------------------------------------------------------------------------------

struct TBmpCase {
  // Name labels the case in the test's name. Colours and Alpha go to Pattern(), Args to Convert()
  // with the format prefix last, and Tolerance is the difference allowed per channel.
  const char* Name;
  int Colours;
  bool Alpha;
  const char* Args;
  int Tolerance;
};

// GoogleTest finds this by argument lookup and prints the name on a failure instead of the raw
// bytes. It has to stay in the same namespace as the type.
void PrintTo(const TBmpCase& C, std::ostream* Os) { *Os << C.Name; }

class BmpFromImageMagick : public PictureFiles, public ::testing::WithParamInterface<TBmpCase> {};

TEST_P(BmpFromImageMagick, DecodesAsImageMagickDoes) {
  const TBmpCase& c = GetParam();
  // A width of 13 makes rows need padding to four bytes at the smaller depths: 13 bytes become 16
  // at 8 bits, 26 become 28 at 16 bits and 39 become 40 at 24 bits. A reader that forgets the
  // padding slants the picture.
  const std::string file = Convert(Pattern(13, 7, c.Colours, c.Alpha), c.Alpha, c.Args, "x.bmp");
  const TImage want = Reference(file);
  TPictureRead r = ReadPixelMap(&TPixelMapARGB::Make, file, -1);
  ASSERT_TRUE(r.Decoded) << r.Error;
  ExpectSame(FromMap(*r.Map), want, c.Tolerance, c.Alpha);
  // A file without alpha still fills the fourth byte of an ARGB map, and it has to be 255;
  // otherwise the picture would come out transparent.
  if (!c.Alpha) {
    for (uint32_t p : FromMap(*r.Map).Px) ASSERT_EQ(A_(p), 255);
  }
  ExpectSame(FromMap(*LoadPixelMap(&TPixelMapRGB::Make, file, -1)), want, c.Tolerance, false);
}

// The prefixes BMP2 and BMP3 pick the older headers, and the number of colours leads to the depth
// of the palette. Names may hold only letters and digits here, as GoogleTest builds the test names
// from them.
INSTANTIATE_TEST_SUITE_P(
    Depths, BmpFromImageMagick,
    ::testing::Values(TBmpCase{"pal1", 2, false, "-type Palette BMP3:", 0},
                      TBmpCase{"pal4", 12, false, "-type Palette BMP3:", 0},
                      TBmpCase{"pal8", 200, false, "-type Palette -compress None BMP3:", 0},
                      TBmpCase{"rle8", 200, false, "-type Palette -compress RLE BMP3:", 0},
                      TBmpCase{"rgb565", -8, false, "-define bmp:subtype=RGB565 BMP:", 0},
                      TBmpCase{"rgb555", -8, false, "-define bmp:subtype=RGB555 BMP:", 0},
                      // ImageMagick widens 4-bit samples by shifting (15 -> 240);
                      // we scale (15 -> 255).
                      TBmpCase{"argb4444", -8, true, "-define bmp:subtype=ARGB4444 BMP:", 15},
                      TBmpCase{"rgb24", 200, false, "-type TrueColor BMP3:", 0},
                      TBmpCase{"argb32", 200, true, "-type TrueColorAlpha BMP:", 0},
                      TBmpCase{"os2rgb24", 200, false, "-type TrueColor BMP2:", 0},
                      TBmpCase{"os2pal4", 12, false, "-type Palette BMP2:", 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });


TEST_F(PictureFiles, BmpTopDownBitFieldsAndRle4) {
  // Top-down 24-bit: 2 x 2, first stored row is the top one.
  const std::string rows24("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00"  // red, green + padding
                           "\xFF\x00\x00" "\xFF\xFF\xFF" "\x00\x00", 16);  // blue, white
  // The negative height marks the rows as stored top first. Each row is 6 bytes of pixels and 2 of
  // padding, and the string is built with its length because it contains zero bytes.
  TestEnv::WriteFile(P("td.bmp"), HandBmp(2, -2, 24, 0, {}, {}, rows24));
  auto td = LoadPixelMapAs<TPixelMapRGB>(P("td.bmp"));
  ASSERT_NE(td, nullptr);
  EXPECT_EQ(td->GetPixelRGB(0, 0), 0x0000FFu);
  EXPECT_EQ(td->GetPixelRGB(1, 0), 0x00FF00u);
  EXPECT_EQ(td->GetPixelRGB(0, 1), 0xFF0000u);
  EXPECT_EQ(td->GetPixelRGB(1, 1), 0xFFFFFFu);

  // 32-bit without bit fields: the fourth byte is not alpha.
  TestEnv::WriteFile(P("x32.bmp"), HandBmp(1, 1, 32, 0, {}, {}, std::string("\x10\x20\x30\x00", 4)));
  auto x32 = LoadPixelMapAs<TPixelMapARGB>(P("x32.bmp"));
  // The stored bytes are blue 0x10, green 0x20 and red 0x30. The zero in the fourth byte has to be
  // ignored and replaced by 255.
  EXPECT_EQ(x32->GetPixelARGB(0, 0), 0xFF102030u);
  // 32-bit with bit fields in an unusual order, after a 40-byte header.
  TestEnv::WriteFile(P("bf32.bmp"), HandBmp(1, 1, 32, 3, {0xFF, 0xFF00, 0xFF0000}, {},
                                            std::string("\x10\x20\x30\x40", 4)));
  // The masks put red in the lowest byte, the reverse of the usual order, so red is 0x10, green
  // 0x20 and blue 0x30. In a TColor blue stands highest, which gives 0x302010.
  EXPECT_EQ(LoadPixelMapAs<TPixelMapRGB>(P("bf32.bmp"))->GetPixelRGB(0, 0), 0x302010u);
  // 16-bit 5-5-5 by default: full red, half green (15 of 31), no blue.
  TestEnv::WriteFile(P("x16.bmp"), HandBmp(1, 1, 16, 0, {}, {}, std::string("\xE0\x7D\x00\x00", 4)));
  // The bytes E0 7D make 0x7DE0, in bits 11111 01111 00000. Red 31 becomes 255 and green 15
  // becomes 15 * 255 / 31 = 123; the two zero bytes are row padding.
  EXPECT_EQ(LoadPixelMapAs<TPixelMapRGB>(P("x16.bmp"))->GetPixelRGB(0, 0), Color::RGB(255, 123, 0));

  // RLE4, 5 x 2: bottom row a run of 5 alternating 1,2; end of line; top row
  // 3 literal pixels 3,0,1, a move right by 1, a run of one 2; end.
  const std::string rle("\x05\x12" "\x00\x00" "\x00\x03\x30\x10" "\x00\x02\x01\x00" "\x01\x20" "\x00\x01", 16);
  // Palette entries are blue, green, red, unused: these are black, red, green, blue.
  const std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // The palette literals are written with red in the high byte, the reverse of a TColor, so the
  // expected colours below are built with Color::RGB() and not copied from them.
  TestEnv::WriteFile(P("rle4.bmp"), HandBmp(5, 2, 4, 2, {}, pal, rle));
  auto r4 = LoadPixelMapAs<TPixelMapRGB>(P("rle4.bmp"));
  ASSERT_NE(r4, nullptr);
  const TColor red = Color::RGB(255, 0, 0), green = Color::RGB(0, 255, 0), blue = Color::RGB(0, 0, 255);
  const TColor bottom[] = {red, green, red, green, red};
  const TColor top[] = {blue, 0, red, 0, green};  // pixel 3 skipped by the move: entry 0
  for (int x = 0; x < 5; ++x) {
    // The first coded row is the bottom one, since the height is positive, so the run of five is
    // looked for at y = 1.
    EXPECT_EQ(r4->GetPixelRGB(x, 1), bottom[x]) << x;
    EXPECT_EQ(r4->GetPixelRGB(x, 0), top[x]) << x;
  }
}

TEST_F(PictureFiles, PaletteBmpGivesPaletteColoursAndGreyRampBmpGivesItsBytes) {
  // A palette that is not grey: the colours come back, and grey maps get
  // their mean.
  const std::string file = Convert(Pattern(13, 7, 12), false, "-type Palette -compress None BMP3:", "p.bmp");
  const TImage want = Reference(file);
  ExpectSame(FromMap(*LoadPixelMap(&TPixelMapRGB::Make, file, -1)), want);
  auto g = LoadPixelMapAs<TPixelMapGray>(file);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const uint32_t c = want.At(x, y);
      // The mean is taken from the palette's colour, not from the index. The entry 0x1EC80A is red
      // 10, green 200 and blue 30, and gives 240 / 3 = 80.
      EXPECT_EQ(g->GetPixelGray(x, y), (Color::RedOf(c) + Color::GreenOf(c) + Color::BlueOf(c)) / 3);
    }

  // Our own 8-bit grey BMPs come back byte for byte.
  TPixelMapGray grey;
  // 17 is not a multiple of four, so the rows are padded in the file, and the padding must not
  // turn up in the bytes that come back.
  grey.SetSize(17, 5);
  // The values wrap at 256, so byte 18 holds 270 - 256 = 14. The order therefore does not simply
  // rise, and a shifted row is noticed.
  for (int64_t i = 0; i < grey.Size(); ++i) grey.Bits()[i] = static_cast<uint8_t>(i * 15);
  ASSERT_TRUE(SaveBmp(grey, P("g.bmp")));
  auto back = LoadPixelMapAs<TPixelMapGray>(P("g.bmp"));
  ASSERT_EQ(back->Size(), grey.Size());
  EXPECT_EQ(std::memcmp(back->Bits(), grey.Bits(), grey.Size()), 0);
  auto rgb = LoadPixelMapAs<TPixelMapRGB>(P("g.bmp"));
  // Read as colour, the same file has equal red, green and blue, so the palette that was written
  // is the grey ramp in which entry n is the grey n.
  EXPECT_EQ(rgb->GetPixelRGB(3, 2), Color::RGB(grey.GetPixelGray(3, 2), grey.GetPixelGray(3, 2), grey.GetPixelGray(3, 2)));
  // ImageMagick reads it as we meant it.
  ExpectSame(FromMap(*rgb), Reference(P("g.bmp")));
}

TEST_F(PictureFiles, BrokenOrHugeBmpGivesTheSmallPlaceholder) {
  auto m = MapOf<TPixelMapRGB>(Pattern(20, 10, 0));
  std::string good;
  ASSERT_TRUE(Codec::EncodeBmp(*m, good));
  // Patches the header of a good file: width at offset 18 and height at 22, four bytes each, low
  // byte first. The rest stays valid, so only the size can be the cause of a failure.
  auto withSize = [&](uint32_t W, uint32_t H) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) {
      b[18 + i] = static_cast<char>(W >> (8 * i));
      b[22 + i] = static_cast<char>(H >> (8 * i));
    }
    return b;
  };
  // The height 0x80000000 is the lowest 32-bit integer, whose positive counterpart does not fit in
  // 32 bits, a trap for code that turns a top-down height round. Offset 28 holds the bits per
  // pixel, and 7 is not a BMP depth. Thirty bytes end inside the headers.
  const std::pair<const char*, std::string> cases[] = {
      {"noise", std::string(300, 'x')},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 7)},
      {"headeronly", good.substr(0, 30)},
      {"huge", withSize(100000, 100000)},
      {"overflow", withSize(0x7FFFFFFF, 0x80000000u)},
      {"zero", withSize(0, 10)},
      {"badbits", [&] { std::string b = good; b[28] = 7; return b; }()},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TestEnv::WriteFile(P("x.bmp"), bytes);
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P("x.bmp"), -1);
    EXPECT_FALSE(r.Decoded);
    EXPECT_FALSE(r.Error.empty());
    ASSERT_NE(r.Map, nullptr);
    EXPECT_TRUE(IsSilverPlaceholder(*r.Map, 16, 16));
  }
}

// ---- PNG -----------------------------------------------------------------------------------------

struct TPngCase {
  // HasAlpha is what the reader has to report, kept apart from SourceAlpha, which only shapes the
  // source picture. Tolerance has a default so that exact cases can leave it out.
  const char* Name;
  int Colours;
  bool SourceAlpha;
  const char* Args;
  bool HasAlpha;
  int Tolerance = 0;
};

void PrintTo(const TPngCase& C, std::ostream* Os) { *Os << C.Name; }

class PngFromImageMagick : public PictureFiles, public ::testing::WithParamInterface<TPngCase> {};

TEST_P(PngFromImageMagick, DecodesAsImageMagickDoes) {
  const TPngCase& c = GetParam();
  TImage src = Pattern(13, 7, c.Colours, c.SourceAlpha);
  // Alpha becomes 0 below 128 and 255 otherwise: (1, 1) has 80 and turns transparent, (2, 1) has
  // 144 and turns opaque. Smooth alpha would multiply the palette entries past the 12 colours.
  if (c.SourceAlpha && c.Colours > 0)  // binary alpha, so that a palette can carry it
    for (uint32_t& p : src.Px) p = (p & 0xFFFFFF) | (A_(p) < 128 ? 0u : 0xFF000000u);
  const std::string file = Convert(src, c.SourceAlpha, c.Args, "x.png");
  const TImage want = Reference(file);
  TPngInfo info;
  auto map = LoadPng(file, info);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(info.HasAlpha, c.HasAlpha);
  EXPECT_EQ(info.Width, 13);
  EXPECT_EQ(info.Height, 7);
  EXPECT_EQ(info.Format, 6);
  // LoadPng() picks the map class from the file and the caller has no say, so palette and grey
  // pictures come back as RGB too.
  EXPECT_EQ(map->Format(), c.HasAlpha ? TPixelMap::TFormat::ARGB : TPixelMap::TFormat::RGB);
  ExpectSame(FromMap(*map), want, c.Tolerance, c.HasAlpha);
  TPictureRead argb = ReadPngARGB(file);
  // For a good file without alpha ReadPngARGB() gives no map; this is not a failure, and no
  // placeholder stands in for it.
  EXPECT_EQ(argb.Map != nullptr, c.HasAlpha);
  if (c.HasAlpha) {
    EXPECT_TRUE(argb.Decoded);
    ExpectSame(FromMap(*argb.Map), want, c.Tolerance);
  }
}

// The prefixes and the png: settings hold ImageMagick to one colour type and depth. Left to
// itself, it may pick a smaller form that fits the pixels, and the case would test something else.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngFromImageMagick,
    ::testing::Values(TPngCase{"rgb", 0, false, "PNG24:", false}, TPngCase{"rgba", 0, true, "PNG32:", true},
                      TPngCase{"rgb16", 0, false, "-depth 16 PNG48:", false},
                      TPngCase{"rgba16", 0, true, "-depth 16 PNG64:", true},
                      TPngCase{"palette", 12, false, "PNG8:", false},
                      TPngCase{"paletteTrns", 12, true, "PNG8:", true},
                      TPngCase{"grey", 0, false, "-colorspace Gray -define png:color-type=0 PNG:", false},
                      TPngCase{"grey2bit", 0, false,
                               "-colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2 PNG:", false},
                      // ImageMagick's own reading of its 16-bit grey rounds a little
                      // differently from libpng's scaling.
                      TPngCase{"grey16", 0, false, "-colorspace Gray -depth 16 -define png:color-type=0 PNG:", false, 1},
                      TPngCase{"greyAlpha", 0, true, "-colorspace Gray -define png:color-type=4 PNG:", true},
                      TPngCase{"interlaced", 0, true, "-interlace PNG PNG32:", true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PictureFiles, PngRoundTripsAndInfo) {
  const TImage rgbSrc = Pattern(31, 9, 0);
  auto rgb = MapOf<TPixelMapRGB>(rgbSrc);
  ASSERT_TRUE(SavePng(*rgb, P("rgb.png"), 0x123456));
  TPngInfo info;
  auto back = LoadPng(P("rgb.png"), info);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Format(), TPixelMap::TFormat::RGB);
  ExpectSame(FromMap(*back), rgbSrc);
  EXPECT_FALSE(info.HasAlpha);
  EXPECT_FALSE(info.HasValue1);  // the background colour goes only with alpha
  EXPECT_FALSE(info.HasValue2);

  const TImage argbSrc = Pattern(31, 9, 0, true);
  auto argb = MapOf<TPixelMapARGB>(argbSrc);
  ASSERT_TRUE(SavePng(*argb, P("argb.png"), 0x123456));
  back = LoadPng(P("argb.png"), info);
  ExpectSame(FromMap(*back), argbSrc);
  EXPECT_TRUE(info.HasAlpha);
  EXPECT_TRUE(info.HasValue1);
  EXPECT_EQ(info.Value1, 0x123456u);
  // Reads our file with an outside tool, because an error made alike in saver and loader would
  // cancel out in the round trip above.
  ExpectSame(Reference(P("argb.png")), argbSrc);  // ImageMagick agrees

  ASSERT_TRUE(SavePngARGB(*argb, P("argb2.png")));
  ExpectSame(FromMap(*LoadPngARGB(P("argb2.png"))), argbSrc);
  EXPECT_EQ(LoadPngARGB(P("rgb.png")), nullptr);  // no alpha: no map

  // The fast encoder writes the same pixels, which ImageMagick reads too.
  for (const TImage* src : {&rgbSrc, &argbSrc}) {
    std::unique_ptr<TPixelMap> m;
    // The map class follows the source, compared by address: the picture with alpha needs an ARGB
    // map, as an RGB map would drop it.
    if (src == &rgbSrc) m = MapOf<TPixelMapRGB>(*src);
    else m = MapOf<TPixelMapARGB>(*src);
    std::string fast;
    ASSERT_TRUE(Codec::EncodePng(*m, nullptr, fast, Codec::TPngEffort::Fast));
    TestEnv::WriteFile(P("fast.png"), fast);
    ExpectSame(FromMap(*LoadPng(P("fast.png"), info)), *src);
    ExpectSame(Reference(P("fast.png")), *src);
  }

  // A transparent colour chunk of a colour picture is reported and becomes alpha.
  const std::string trns =
      Convert(Pattern(13, 7, 4), false, "-transparent blue -define png:color-type=2 PNG:", "t.png");
  back = LoadPng(trns, info);
  EXPECT_TRUE(info.HasAlpha);
  EXPECT_TRUE(info.HasValue2);
  EXPECT_EQ(info.Value2, Color::RGB(0, 0, 255));
  // MapAs() is handed the map and back gives it up, so the pixels are checked through t from here
  // on.
  auto t = MapAs<TPixelMapARGB>(std::move(back));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetPixelARGB(0, 0), Color::ARGB(0, 0, 0, 255));    // blue, transparent
  EXPECT_EQ(t->GetPixelARGB(1, 0), Color::ARGB(255, 0, 0, 128));  // navy, opaque
}

TEST_F(PictureFiles, PngFailures) {
  TPngInfo info;
  TestEnv::WriteFile(P("empty.png"), "");
  // Empty, missing and unnamed files give a null map without an exception. Files with damaged
  // contents raise EPictureError instead, as the cases below show.
  EXPECT_EQ(LoadPng(P("empty.png"), info), nullptr);
  EXPECT_EQ(LoadPng(P("missing.png"), info), nullptr);
  EXPECT_EQ(LoadPng("", info), nullptr);
  EXPECT_EQ(LoadPngARGB(P("missing.png")), nullptr);

  auto argb = MapOf<TPixelMapARGB>(Pattern(40, 30, 0, true));
  std::string good;
  ASSERT_TRUE(Codec::EncodePng(*argb, nullptr, good));
  std::string huge = good;  // IHDR of 100000 x 100000, with its CRC made right
  // IHDR's width stands at offset 16 and its height at 20, after 8 bytes of signature, 4 of length
  // and 4 of chunk type. Both are stored high byte first, and 100000 is 0x000186A0.
  for (int i : {16, 20}) {
    huge[i] = 0;
    huge[i + 1] = 1;
    huge[i + 2] = static_cast<char>(0x86);
    huge[i + 3] = static_cast<char>(0xA0);
  }
  // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
  // stored high byte first at offset 29. Without this step the file would fail for its checksum
  // and the size limit would go untested.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  std::string badCrc = good;
  // Flips a bit in the width and leaves the stored checksum as it was, so the two no longer agree.
  badCrc[17] ^= 1;

  const std::pair<const char*, std::string> cases[] = {
      {"noise", std::string(100, 'q')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"badcrc", badCrc},
      {"huge", huge},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TestEnv::WriteFile(P("x.png"), bytes);
    // The same bytes go through both ways in: LoadPng() raises, while ReadPngARGB() catches the
    // failure and returns a placeholder with Decoded false.
    EXPECT_THROW(LoadPng(P("x.png"), info), EPictureError);
    TPictureRead r = ReadPngARGB(P("x.png"));
    EXPECT_FALSE(r.Decoded);
    ASSERT_NE(r.Map, nullptr);
    EXPECT_EQ(r.Map->Format(), TPixelMap::TFormat::ARGB);
    EXPECT_TRUE(IsSilverPlaceholder(*r.Map, 64, 64));
    EXPECT_EQ(static_cast<TPixelMapARGB&>(*r.Map).GetPixelAlpha(63, 63), 255);
    // Two lines of text are looked for, at rows 2 to 16 and 20 to 34, so a reader of the picture
    // sees both that it failed and which file it was.
    EXPECT_GT(InkIn(*r.Map, 2, 2, 62, 16), 10) << "Read Error";
    EXPECT_GT(InkIn(*r.Map, 2, 20, 62, 34), 5) << "the file name";
  }
  TestEnv::WriteFile(P("x.png"), huge);
  // The loop above has already shown that this file raises; here only the message is checked,
  // which has to name the file.
  try {
    LoadPng(P("x.png"), info);
  } catch (const EPictureError& e) {
    EXPECT_NE(std::string(e.what()).find("x.png"), std::string::npos);
  }
}

// ---- IPR+RGB -------------------------------------------------------------------------------------

TEST_F(PictureFiles, IprRgbPair) {
  std::string rgb;
  // 3 x 2 pixels of three bytes make 18. Each byte equals its own offset, so a wrong order of
  // channels or rows shows in the values.
  for (int i = 0; i < 18; ++i) rgb.push_back(static_cast<char>(i));
  TestEnv::WriteFile(P("a.IPR"), "3 2 0 0\r\n");
  TestEnv::WriteFile(P("a.RGB"), rgb);
  for (const char* name : {"a.IPR", "a.RGB"}) {
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P(name), -1);
    ASSERT_TRUE(r.Decoded) << name;
    ASSERT_EQ(r.Map->Width(), 3);
    ASSERT_EQ(r.Map->Height(), 2);
    const uint8_t* p = r.Map->PixelAddr(0, 0);
    EXPECT_EQ(p[2], 0);  // red := byte 0
    EXPECT_EQ(p[0], 2);  // blue := byte 2
    // Rows run from the top and have no padding: (2, 1) is pixel 5 and takes bytes 15, 16 and 17
    // as red, green and blue.
    EXPECT_EQ(static_cast<TPixelMapRGB&>(*r.Map).GetPixelRGB(2, 1), Color::RGB(15, 16, 17));
  }
  EXPECT_EQ(LoadPixelMapAs<TPixelMapGray>(P("a.ipr")), nullptr);  // no such file (names keep their case)

  // Lower-case pairs find each other; the extra numbers are kept.
  TestEnv::WriteFile(P("b.ipr"), "3\t2\n7 -9");
  TestEnv::WriteFile(P("b.rgb"), rgb.substr(0, 10));  // short: the rest stays black
  TStpRgb pair;
  // The false return reports the short data, but the header's numbers and the pixels that did come
  // are kept. Ten bytes fill the first row with nine, and the tenth is the red of (0, 1).
  EXPECT_FALSE(pair.LoadFromFile(P("b.rgb")));
  EXPECT_EQ(pair.Width, 3);
  EXPECT_EQ(pair.Extra1, 7);
  EXPECT_EQ(pair.Extra2, -9);
  EXPECT_EQ(pair.Bitmap->GetPixelRGB(0, 1), Color::RGB(9, 0, 0));
  EXPECT_EQ(pair.Bitmap->GetPixelRGB(1, 1), 0u);
  TPictureRead shortRead = ReadPixelMap(&TPixelMapGray::Make, P("b.ipr"), -1);
  // Unlike the other formats, a short pair gives its partial picture and no placeholder, so
  // callers have to look at Decoded to learn of the damage.
  EXPECT_FALSE(shortRead.Decoded);
  EXPECT_EQ(shortRead.Map->Width(), 3);

  // Headers that give no picture: an empty map, never a failure.
  const char* headers[] = {"0 2 0 0", "-3 2 0 0", "100000 100000 0 0", "x y", "5", ""};
  for (const char* h : headers) {
    TestEnv::WriteFile(P("c.IPR"), h);
    TestEnv::WriteFile(P("c.RGB"), rgb);
    TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, P("c.RGB"), -1);
    ASSERT_NE(r.Map, nullptr) << h;
    // An unusable header gives a map that exists but has no pixels. Code that takes the result
    // must therefore check IsEmpty() as well as null.
    EXPECT_TRUE(r.Map->IsEmpty()) << h;
    EXPECT_FALSE(r.Decoded) << h;
  }
  std::filesystem::remove(P("c.IPR"));
  TPictureRead none = ReadPixelMap(&TPixelMapRGB::Make, P("c.RGB"), -1);
  EXPECT_TRUE(none.Map->IsEmpty());
}

// ---- Saving --------------------------------------------------------------------------------------

TEST_F(PictureFiles, WhatEachSaverWritesForEachClass) {
  const TImage src = Pattern(10, 6, 0, true);
  auto rgb = MapOf<TPixelMapRGB>(src);
  auto grey = MapOf<TPixelMapGray>(src);
  TPixelMapWGray wgrey;
  wgrey.SetSize(10, 6);
  auto argb = MapOf<TPixelMapARGB>(src);

  // WGray maps are written by none of the savers, and grey maps not as PNG. An ARGB map needs a
  // channel mode other than 0 for JPEG and BMP, which hold no alpha, but goes out as PNG in modes
  // 0 and 2 alike.
  struct {
    const TPixelMap* Map;
    uint8_t Mode;
    const char* Ext;
    bool Written;
  } cases[] = {
      {rgb.get(), 0, "jpg", true},    {rgb.get(), 0, "bmp", true},    {rgb.get(), 0, "png", true},
      {rgb.get(), 0, "gif", false},   {rgb.get(), 0, "", false},      {grey.get(), 0, "jpg", true},
      {grey.get(), 0, "bmp", true},   {grey.get(), 0, "png", false},  {&wgrey, 0, "jpg", false},
      {&wgrey, 0, "bmp", false},      {&wgrey, 0, "png", false},      {argb.get(), 0, "jpg", false},
      {argb.get(), 0, "bmp", false},  {argb.get(), 0, "png", true},   {argb.get(), 1, "JPG", true},
      {argb.get(), 2, "Bmp", true},   {argb.get(), 2, "png", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Set for every row of the table, though only the argb rows depend on it.
    argb->ChannelMode = c.Mode;
    // The running number gives each case a fresh name, so a file found afterwards can come only
    // from this save. An empty extension drops the dot as well.
    const std::string file = P("out" + std::to_string(n++) + (*c.Ext ? "." : "") + c.Ext);
    EXPECT_EQ(SavePixelMap(*c.Map, file), c.Written) << file;
    EXPECT_EQ(Exists(file), c.Written) << file;
  }
  // An ARGB map as PNG keeps colour and alpha whatever its mode.
  argb->ChannelMode = 0;
  ASSERT_TRUE(SavePixelMap(*argb, P("all.png")));
  ExpectSame(FromMap(*LoadPngARGB(P("all.png"))), src);
  // An empty map writes nothing.
  TPixelMapRGB empty;
  EXPECT_FALSE(SavePixelMap(empty, P("empty.jpg")));
  EXPECT_FALSE(SavePixelMap(empty, P("empty.png")));
}

TEST_F(PictureFiles, ChannelsOfAnArgbMapSaveAsTheirOwnPictures) {
  const TImage src = Pattern(10, 6, 0, true);
  auto argb = MapOf<TPixelMapARGB>(src);
  argb->ChannelMode = TPixelMapARGB::ColorMode;
  ASSERT_TRUE(SaveBmp(*argb, P("colour.bmp")));
  // In colour mode alpha is not written, so only the three colour channels are compared.
  ExpectSame(FromMap(*LoadPixelMap(&TPixelMapRGB::Make, P("colour.bmp"), -1)), src, 0, false);
  argb->ChannelMode = TPixelMapARGB::AlphaMode;
  ASSERT_TRUE(SaveBmp(*argb, P("alpha.bmp")));
  ASSERT_TRUE(SaveJpeg(*argb, P("alpha.jpg")));
  // In alpha mode the alpha channel itself is saved as a grey picture: exactly in the BMP, and
  // within 6 steps in the JPEG, which is lossy even for grey.
  auto a = LoadPixelMapAs<TPixelMapGray>(P("alpha.bmp"));
  auto aj = LoadPixelMapAs<TPixelMapGray>(P("alpha.jpg"));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      EXPECT_EQ(a->GetPixelGray(x, y), A_(src.At(x, y)));
      EXPECT_NEAR(aj->GetPixelGray(x, y), A_(src.At(x, y)), 6);
    }
  // A grey map becomes a grey JPEG.
  auto grey = MapOf<TPixelMapGray>(Pattern(16, 16, 0));
  grey->JpegQuality = 100;
  ASSERT_TRUE(SaveJpeg(*grey, P("grey.jpg")));
  ExpectSame(FromMap(*LoadPixelMap(&TPixelMapGray::Make, P("grey.jpg"), -1)), FromMap(*grey), 2);
}

TEST_F(PictureFiles, JpegQualityComesFromTheMap) {
  auto m = MapOf<TPixelMapRGB>(Pattern(32, 32, 0));
  m->JpegQuality = 100;
  ASSERT_TRUE(SaveJpeg(*m, P("q100.jpg")));
  EXPECT_TRUE(QualityIs100(P("q100.jpg")));
  m->JpegQuality = 30;
  ASSERT_TRUE(SaveJpeg(*m, P("q30.jpg")));
  EXPECT_FALSE(QualityIs100(P("q30.jpg")));
  EXPECT_LT(std::filesystem::file_size(P("q30.jpg")), std::filesystem::file_size(P("q100.jpg")));
}

TEST_F(PictureFiles, SaveFailuresRaiseAndLeaveTheOldFile) {
  auto m = MapOf<TPixelMapRGB>(Pattern(8, 8, 3));
  EXPECT_THROW(SavePixelMap(*m, P("no/such/folder/x.jpg")), EFileError);
  // The Try form raises here just as SavePixelMap() does, and does not report a missing folder by
  // returning false.
  EXPECT_THROW(TrySavePixelMap(*m, P("no/such/folder/x.jpg"), 100, 500), EFileError);  // permanent: raised at once
  ASSERT_TRUE(TrySavePixelMap(*m, P("ok.bmp"), 100, 500));
  ExpectSame(FromMap(*LoadPixelMap(&TPixelMapRGB::Make, P("ok.bmp"), -1)), FromMap(*m));

  TestEnv::WriteFile(P("ro.bmp"), "old");
  ::chmod(P("ro.bmp").c_str(), 0444);
  // The file's mode is what stops the write, and it does not bind root; run by root, this part
  // cannot show what it is meant to.
  EXPECT_THROW(SaveBmp(*m, P("ro.bmp")), EFileError);
  EXPECT_EQ(TestEnv::ReadFile(P("ro.bmp")), "old");
}

// ---- Turning files ----------------------------------------------------------------------------------

TEST_F(PictureFiles, RotateJpegAndBmp) {
  // 40 x 30 in four quadrants: red, green / blue, white.
  TImage src{40, 30, {}};
  // Each quadrant is 20 x 15. Four different colours tell a turn to the right from a turn to the
  // left and from a mirror image.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x)
      src.Px.push_back(0xFF000000u | (y < 15 ? (x < 20 ? 0x0000FFu : 0x00FF00u) : (x < 20 ? 0xFF0000u : 0xFFFFFFu)));
  auto m = MapOf<TPixelMapRGB>(src);
  m->JpegQuality = 60;
  ASSERT_TRUE(SaveJpeg(*m, P("r.jpg")));
  ASSERT_TRUE(RotateImageFile(P("r.jpg"), 1));
  EXPECT_FALSE(QualityIs100(P("r.jpg")));  // its own quality (PictureTurn_test.cpp)
  auto turned = LoadPixelMapAs<TPixelMapRGB>(P("r.jpg"));
  ASSERT_EQ(turned->Width(), 30);
  ASSERT_EQ(turned->Height(), 40);
  // Clockwise: the bottom-left quadrant (blue) comes to the top left.
  auto near = [](TColor A, TColor B) {
    // The allowance of 40 covers what JPEG loses over two rounds of coding. The quadrant colours
    // differ by 255 in some channel, so they cannot be taken for each other.
    return std::abs(Color::RedOf(A) - Color::RedOf(B)) < 40 && std::abs(Color::GreenOf(A) - Color::GreenOf(B)) < 40 &&
           std::abs(Color::BlueOf(A) - Color::BlueOf(B)) < 40;
  };
  // A clockwise turn takes (x, y) to (29 - y, x): blue at (5, 24) arrives at (5, 5) and red at (5,
  // 5) arrives at (24, 5). The sample points stay away from the edges, where JPEG blurs the
  // colours together.
  EXPECT_TRUE(near(turned->GetPixelRGB(5, 5), Color::RGB(0, 0, 255)));
  EXPECT_TRUE(near(turned->GetPixelRGB(25, 5), Color::RGB(255, 0, 0)));
  EXPECT_TRUE(near(turned->GetPixelRGB(5, 35), Color::RGB(255, 255, 255)));
  EXPECT_TRUE(near(turned->GetPixelRGB(25, 35), Color::RGB(0, 255, 0)));

  // A BMP stays a BMP, and turns exactly.
  const TImage pat = Pattern(7, 5, 0);
  auto b = MapOf<TPixelMapRGB>(pat);
  for (int32_t turn : {1, 2, 3}) {
    // Saved afresh each time, because the turn rewrites the file in place and the turns would
    // otherwise add up.
    ASSERT_TRUE(SaveBmp(*b, P("r.bmp")));
    ASSERT_TRUE(RotateImageFile(P("r.bmp"), turn));
    auto want = turn == 1 ? TPixelMap::CreateRotated90(*b) : turn == 2 ? TPixelMap::CreateRotated180(*b)
                                                                     : TPixelMap::CreateRotated270(*b);
    ExpectSame(FromMap(*LoadPixelMap(&TPixelMapRGB::Make, P("r.bmp"), -1)), FromMap(*want));
    EXPECT_EQ(TestEnv::ReadFile(P("r.bmp")).substr(0, 2), "BM");
  }
}

TEST_F(PictureFiles, RotateLeavesTheFileAloneWhenItCannotTurnIt) {
  auto m = MapOf<TPixelMapRGB>(Pattern(40, 30, 0));
  std::string jpeg, bmp, png;
  ASSERT_TRUE(Codec::EncodeJpeg(*m, jpeg));
  ASSERT_TRUE(Codec::EncodeBmp(*m, bmp));
  ASSERT_TRUE(Codec::EncodePng(*m, nullptr, png));
  const std::pair<std::string, std::string> files[] = {
      {"broken.jpg", jpeg.substr(0, 80)},            // placeholder
      {"half.jpg", jpeg.substr(0, jpeg.size() / 2)},  // decodes, with damage
      {"broken.bmp", bmp.substr(0, bmp.size() - 5)},  // placeholder
      {"cut.png", png.substr(0, png.size() - 20)},    // damaged
      {"pic.ipr", "40 30 0 0"},                       // read, but not written
      {"empty.jpg", ""},
  };
  for (const auto& [name, bytes] : files) {
    TestEnv::WriteFile(P(name), bytes);
    EXPECT_FALSE(RotateImageFile(P(name), 1)) << name;
    // Compares the whole contents: a placeholder or a partly decoded picture must never be written
    // over the user's file, however badly the file is damaged.
    EXPECT_EQ(TestEnv::ReadFile(P(name)), bytes) << name;
  }
  TestEnv::WriteFile(P("ok.jpg"), jpeg);
  // Only 1, 2 and 3 are turns. Neither 0 nor 4 counts as a turn that changes nothing; both are
  // refused like -1, and the file is not rewritten.
  for (int32_t turn : {0, 4, -1}) EXPECT_FALSE(RotateImageFile(P("ok.jpg"), turn)) << turn;
  EXPECT_EQ(TestEnv::ReadFile(P("ok.jpg")), jpeg);
  EXPECT_FALSE(RotateImageFile(P("missing.jpg"), 1));
  // The failed call must not leave a new, empty file behind under the missing name.
  EXPECT_FALSE(Exists(P("missing.jpg")));
  // A file that cannot be written stays as it was.
  ::chmod(P("ok.jpg").c_str(), 0444);
  EXPECT_FALSE(RotateImageFile(P("ok.jpg"), 2));
  EXPECT_EQ(TestEnv::ReadFile(P("ok.jpg")), jpeg);
}

// ---- Converters ------------------------------------------------------------------------------------

TEST_F(PictureFiles, TextToPixelMap) {
  auto m = TextToPixelMap(120, 24, "Quelda");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Width(), 120);
  EXPECT_EQ(m->Height(), 24);
  EXPECT_EQ(m->GetPixelRGB(0, 0), 0xFFFFFFu);      // white ground
  EXPECT_EQ(m->GetPixelRGB(119, 23), 0xFFFFFFu);
  EXPECT_GT(InkIn(*m, 2, 0, 119, 23), 30);          // black text
  EXPECT_EQ(InkIn(*m, 0, 0, 1, 23), 0);             // starting at x = 2
  // Characters outside ASCII have to be drawn as well; the text is UTF-8 and the count shows only
  // that something was drawn for it.
  EXPECT_GT(InkIn(*TextToPixelMap(60, 24, "画像"), 2, 0, 59, 23), 30);
  // Empty text is not an error: the map comes back in the size asked for, all white.
  EXPECT_EQ(InkIn(*TextToPixelMap(60, 24, ""), 0, 0, 59, 23), 0);
  // Taller text draws more ink.
  EXPECT_GT(InkIn(*TextToPixelMap(300, 40, "Ag"), 0, 0, 299, 39), InkIn(*TextToPixelMap(300, 20, "Ag"), 0, 0, 299, 19));
  // Null comes back for a height too small for text, for a width of zero, and for a size of
  // 10,000,000,000 pixels.
  EXPECT_EQ(TextToPixelMap(10, 2, "x"), nullptr);
  EXPECT_EQ(TextToPixelMap(0, 20, "x"), nullptr);
  EXPECT_EQ(TextToPixelMap(100000, 100000, "x"), nullptr);
}

TEST_F(PictureFiles, ResourceToPixelMap) {
  const TImage src = Pattern(11, 11, 7);
  std::string bmp, png;
  ASSERT_TRUE(Codec::EncodeBmp(*MapOf<TPixelMapRGB>(src), bmp));
  ASSERT_TRUE(Codec::EncodePng(*MapOf<TPixelMapRGB>(src), nullptr, png));
  Resources::Add("TESTBMP", bmp);
  Resources::Add("TestPng", png);
  // Starts with the BMP signature but has no valid header after it, so it is recognised and then
  // fails to decode.
  Resources::Add("BROKEN", "BMnonsense");

  // Names are found without regard to case: testbmp finds TESTBMP, and TESTPNG finds TestPng. The
  // kind comes from the contents, since the names carry no extension.
  ExpectSame(FromMap(*ResourceToPixelMap(&TPixelMapRGB::Make, "testbmp")), src);
  ExpectSame(FromMap(*ResourceToPixelMap(&TPixelMapRGB::Make, "TESTPNG")), src);
  auto g = MapAs<TPixelMapGray>(ResourceToPixelMap(&TPixelMapGray::Make, "TESTBMP"));
  ASSERT_NE(g, nullptr);
  const uint32_t c = src.At(3, 4);
  // (3, 4) uses entry (3 + 2 * 4) % 7 = 4, which is 0xFFFF00: red 0, green 255 and blue 255, so
  // the grey is 510 / 3 = 170.
  EXPECT_EQ(g->GetPixelGray(3, 4), (Color::RedOf(c) + Color::GreenOf(c) + Color::BlueOf(c)) / 3);
  EXPECT_EQ(ResourceToPixelMap(&TPixelMapRGB::Make, ""), nullptr);
  EXPECT_EQ(ResourceToPixelMap(&TPixelMapRGB::Make, "NOSUCH"), nullptr);
  // A resource that does not decode gives null and not a placeholder, unlike a picture file, so
  // callers have to check the result.
  EXPECT_EQ(ResourceToPixelMap(&TPixelMapRGB::Make, "BROKEN"), nullptr);
}
