// Turning JPEG and PNG files in place: photos made here with Exif (date,
// camera, GPS, an orientation), a colour profile, XMP and a comment, in
// every sampling, baseline and progressive, of sizes that allow a lossless
// turn and sizes that do not; PNGs of every colour type and depth with text,
// profile, aspect, Exif and private chunks before and after the picture
// data. What a turn must keep is compared byte for byte; lossless turns
// against jpegtran's, the others against the picture turned.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "foundation/QldIo.h"
#include "foundation/QldIoCodecs.h"
#include "tests/foundation/PictureFixtures.h"
#include "tests/support/DamageLoops.h"
#include "tests/support/TestEnv.h"

using namespace QldIo;

namespace {

// ---- Exif, colour profile, XMP --------------------------------------------------------------

// Exif data ("Exif\0\0" and TIFF) of a camera: make, orientation, date and a
// GPS latitude, in either byte order.
std::string ExifBlock(bool Little, uint16_t Orientation) {
  std::string t;
  auto put16 = [&](uint32_t V) {
    if (Little) t += {static_cast<char>(V), static_cast<char>(V >> 8)};
    else t += {static_cast<char>(V >> 8), static_cast<char>(V)};
  };
  auto put32 = [&](uint32_t V) {
    if (Little) put16(V & 0xFFFF), put16(V >> 16);
    else put16(V >> 16), put16(V & 0xFFFF);
  };
  auto entry = [&](uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value, bool Short = false) {
    put16(Tag);
    put16(Type);
    put32(Count);
    if (Short) put16(Value), put16(0);
    else put32(Value);
  };
  t += Little ? "II" : "MM";
  put16(42);
  put32(8);
  // IFD0 at 8: four entries, then the values from 62 on.
  put16(4);
  entry(0x010F, 2, 10, 62);           // Make
  entry(0x0112, 3, 1, Orientation, true);
  entry(0x0132, 2, 20, 72);           // DateTime
  entry(0x8825, 4, 1, 92);            // the GPS IFD
  put32(0);
  t.append("QueldaCam", 10);
  t.append("2024:05:01 10:20:30", 20);
  put16(2);                           // GPS IFD at 92
  entry(0x0001, 2, 2, 0);             // N (the value in place)
  t[t.size() - 4] = 'N';
  entry(0x0002, 5, 3, 122);           // latitude, three rationals
  put32(0);
  for (uint32_t v : {35u, 1u, 41u, 1u, 2210u, 100u}) put32(v);
  return std::string("Exif\0\0", 6) + t;
}

std::string IccBlock() {
  std::string profile(300, '\0');
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<char>(i * 7 + 3);
  profile.replace(36, 4, "acsp");
  return std::string("ICC_PROFILE\0\x01\x01", 14) + profile;
}

std::string XmpBlock() {
  return std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>港の夕焼け</dc:title>"
         "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

using TMarkers = std::vector<std::pair<int, std::string>>;

// The markers of a photo as a camera and an editor leave them, its Exif in
// the given byte order with the given orientation.
TMarkers PhotoMarkers(bool Little, uint16_t Orientation) {
  return {{JPEG_APP0 + 1, ExifBlock(Little, Orientation)},
          {JPEG_APP0 + 2, IccBlock()},
          {JPEG_APP0 + 1, XmpBlock()},
          {JPEG_COM, "made by the test"}};
}

// The APPn and COM markers of a JPEG before its first scan.
TMarkers MarkersOf(const std::string& J) {
  TMarkers out;
  const auto* b = reinterpret_cast<const uint8_t*>(J.data());
  size_t p = 2;
  while (p + 4 <= J.size() && b[p] == 0xFF && b[p + 1] != 0xDA) {
    const size_t length = size_t{b[p + 2]} << 8 | b[p + 3];
    const int marker = b[p + 1];
    if ((marker >= JPEG_APP0 && marker <= JPEG_APP0 + 15) || marker == JPEG_COM)
      out.emplace_back(marker, J.substr(p + 4, length - 2));
    p += 2 + length;
  }
  return out;
}

// ---- Photos -------------------------------------------------------------------------------------

struct TJpegSpec {
  int32_t W = 64, H = 48;
  int Hs = 2, Vs = 2;  // the luminance's sampling; the colour planes take 1 x 1
  bool Grey = false;
  bool Progressive = false;
  int Quality = 85;
};

// A JPEG compressor writing into memory; Bytes once it is finished.
class TMemoryJpeg {
public:
  TMemoryJpeg() {
    C.err = jpeg_std_error(&FErr);
    jpeg_create_compress(&C);
    jpeg_mem_dest(&C, &FBuf, &FSize);
  }
  TMemoryJpeg(const TMemoryJpeg&) = delete;
  TMemoryJpeg& operator=(const TMemoryJpeg&) = delete;
  ~TMemoryJpeg() {
    jpeg_destroy_compress(&C);
    std::free(FBuf);
  }
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(FBuf), FSize); }
  jpeg_compress_struct C{};

private:
  jpeg_error_mgr FErr{};
  unsigned char* FBuf = nullptr;
  unsigned long FSize = 0;
};

// A photo of S with Markers after the JFIF header: smooth light with
// texture in it, so that the quality shows.
std::string MakeJpeg(const TJpegSpec& S, const TMarkers& Markers) {
  TMemoryJpeg m;
  jpeg_compress_struct& c = m.C;
  c.image_width = static_cast<JDIMENSION>(S.W);
  c.image_height = static_cast<JDIMENSION>(S.H);
  c.input_components = S.Grey ? 1 : 3;
  c.in_color_space = S.Grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, S.Quality, TRUE);
  if (!S.Grey) {
    c.comp_info[0].h_samp_factor = S.Hs;
    c.comp_info[0].v_samp_factor = S.Vs;
  }
  if (S.Progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  for (const auto& [code, data] : Markers)
    jpeg_write_marker(&c, code, reinterpret_cast<const JOCTET*>(data.data()), static_cast<unsigned>(data.size()));
  std::vector<uint8_t> row(static_cast<size_t>(S.W) * 3);
  for (int32_t y = 0; y < S.H; ++y) {
    for (int32_t x = 0; x < S.W; ++x) {
      const double tex = 40 * std::sin(x / 3.0) * std::cos(y / 5.0);
      const int r = x * 255 / S.W, g = y * 255 / S.H, b = static_cast<int>(128 + tex);
      if (S.Grey) row[static_cast<size_t>(x)] = static_cast<uint8_t>((r + g + b) / 3);
      else row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(r), row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(g),
           row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(b);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  return m.Bytes();
}

// What a JPEG's header says.
struct TJpegFacts {
  int32_t W = 0, H = 0;
  std::vector<std::pair<int, int>> Sampling;
  std::vector<std::array<uint16_t, DCTSIZE2>> Tables;  // of each component
  bool Progressive = false;
};

TJpegFacts FactsOf(const std::string& J) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(J.data()), J.size());
  jpeg_read_header(&d, TRUE);
  TJpegFacts f;
  f.W = static_cast<int32_t>(d.image_width);
  f.H = static_cast<int32_t>(d.image_height);
  f.Progressive = d.progressive_mode != 0;
  for (int c = 0; c < d.num_components; ++c) {
    f.Sampling.emplace_back(d.comp_info[c].h_samp_factor, d.comp_info[c].v_samp_factor);
    std::array<uint16_t, DCTSIZE2> t{};
    std::copy_n(d.quant_tbl_ptrs[d.comp_info[c].quant_tbl_no]->quantval, DCTSIZE2, t.begin());
    f.Tables.push_back(t);
  }
  jpeg_destroy_decompress(&d);
  return f;
}

std::array<uint16_t, DCTSIZE2> Transposed(const std::array<uint16_t, DCTSIZE2>& T) {
  std::array<uint16_t, DCTSIZE2> out{};
  for (int r = 0; r < DCTSIZE; ++r)
    for (int c = 0; c < DCTSIZE; ++c) out[static_cast<size_t>(c * DCTSIZE + r)] = T[static_cast<size_t>(r * DCTSIZE + c)];
  return out;
}

std::unique_ptr<TPixelMap> DecodeRgb(const std::string& J) {
  TPictureRead r = Codec::DecodeJpeg(J, &TPixelMapRGB::Make, -1, {});
  EXPECT_TRUE(r.Decoded) << r.Error;
  EXPECT_EQ(r.Warnings, 0);
  return std::move(r.Map);
}

template <class T>
std::unique_ptr<TPixelMap> TurnedAs(const TPixelMap& M, int32_t Turn) {
  const auto& m = static_cast<const T&>(M);
  if (Turn == 1) return TPixelMap::CreateRotated90(m);
  if (Turn == 2) return TPixelMap::CreateRotated180(m);
  return TPixelMap::CreateRotated270(m);
}

// A map turned clockwise by Turn quarters.
std::unique_ptr<TPixelMap> TurnedMap(const TPixelMap& M, int32_t Turn) {
  return M.Format() == TPixelMap::TFormat::ARGB ? TurnedAs<TPixelMapARGB>(M, Turn) : TurnedAs<TPixelMapRGB>(M, Turn);
}

// The largest and the mean difference of two maps' bytes (of the same
// size).
std::pair<int, double> Difference(const TPixelMap& A, const TPixelMap& B) {
  int most = 0;
  double sum = 0;
  size_t n = 0;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t i = 0; i < A.Width() * A.BytesPerPixel(); ++i) {
      const int d = std::abs(A.ScanLine(y)[i] - B.ScanLine(y)[i]);
      most = std::max(most, d);
      sum += d;
      ++n;
    }
  return {most, n ? sum / static_cast<double>(n) : 0};
}

bool SameMaps(const TPixelMap& A, const TPixelMap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Format() != B.Format()) return false;
  return Difference(A, B).first == 0;
}

class PictureTurn : public ::testing::Test {
protected:
  std::string P(const std::string& Name) const { return Dir / Name; }
  // jpegtran's lossless turn of J (its own refusal of an imperfect one
  // fails the test).
  std::string Jpegtran(const std::string& J, int32_t Turn) {
    TestEnv::WriteFile(P("in.jpg"), J);
    Shell("jpegtran -perfect -copy all -rotate " + std::to_string(Turn * 90) + " -outfile '" + P("out.jpg") + "' '" +
          P("in.jpg") + "'");
    return TestEnv::ReadFile(P("out.jpg"));
  }
  TestEnv::TempDir Dir;
};

// ---- JPEG -----------------------------------------------------------------------------------------

TEST_F(PictureTurn, JpegKeepsItsMarkersQualityAndSize) {
  struct TCase {
    const char* Name;
    TJpegSpec Spec;
    int32_t Turn;
    bool Lossless;  // the edges that come left and top hold whole MCUs
  };
  const TCase cases[] = {
      {"4:2:0 whole MCUs, right", {64, 48, 2, 2}, 1, true},
      {"4:2:0 whole MCUs, half", {64, 48, 2, 2}, 2, true},
      {"4:2:0 whole MCUs, left", {64, 48, 2, 2}, 3, true},
      {"4:2:0 a part MCU at the foot, right", {64, 40, 2, 2}, 1, false},
      {"4:2:0 a part MCU at the foot, left", {64, 40, 2, 2}, 3, true},
      {"4:2:0 a part MCU at the foot, half", {64, 40, 2, 2}, 2, false},
      {"4:2:0 odd sides, right", {61, 45, 2, 2}, 1, false},
      {"4:2:2 whole, right", {48, 40, 2, 1}, 1, true},
      {"4:2:2 parts on both, right", {40, 36, 2, 1}, 1, false},
      {"4:2:2 parts on both, left", {40, 36, 2, 1}, 3, false},
      {"4:4:4 odd, half", {41, 30, 1, 1}, 2, false},
      {"4:4:4 whole, left", {40, 32, 1, 1}, 3, true},
      {"grey whole across, left", {24, 17, 1, 1, true}, 3, true},
      {"grey part at the foot, right", {24, 17, 1, 1, true}, 1, false},
      {"progressive whole, right", {64, 48, 2, 2, false, true}, 1, true},
      {"progressive parts, half", {50, 38, 2, 2, false, true}, 2, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool little : {true, false}) {
      const std::string photo = MakeJpeg(c.Spec, PhotoMarkers(little, 6));
      std::string turned;
      const Codec::TTurnResult r = Codec::TurnJpeg(photo, c.Turn, turned);
      ASSERT_TRUE(r.Turned) << r.Error;
      EXPECT_EQ(r.Lossless, c.Lossless);
      // Every marker byte for byte, the orientation now 1.
      EXPECT_EQ(MarkersOf(turned), MarkersOf(MakeJpeg(c.Spec, PhotoMarkers(little, 1))));

      const TJpegFacts was = FactsOf(photo), now = FactsOf(turned);
      const bool quarter = c.Turn != 2;
      EXPECT_EQ(now.W, quarter ? was.H : was.W);
      EXPECT_EQ(now.H, quarter ? was.W : was.H);
      EXPECT_EQ(now.Progressive, was.Progressive);
      ASSERT_EQ(now.Tables.size(), was.Tables.size());
      for (size_t k = 0; k < was.Tables.size(); ++k) {
        // The photo's own quality, its frequencies turned with it.
        EXPECT_EQ(now.Tables[k], quarter ? Transposed(was.Tables[k]) : was.Tables[k]);
        const auto [h, v] = was.Sampling[k];
        EXPECT_EQ(now.Sampling[k], quarter ? std::make_pair(v, h) : std::make_pair(h, v));
      }

      const auto got = DecodeRgb(turned);
      if (c.Lossless) {
        EXPECT_TRUE(SameMaps(*got, *DecodeRgb(Jpegtran(photo, c.Turn))));
      } else {
        // Coded again: near the picture turned, up to the very edges.
        const auto want = TurnedMap(*DecodeRgb(photo), c.Turn);
        const auto [most, mean] = Difference(*got, *want);
        EXPECT_LT(most, 24);
        EXPECT_LT(mean, 2.2);
      }
    }
  }
}

TEST_F(PictureTurn, FourQuarterTurnsOfAFile) {
  struct TCase {
    const char* Name;
    TJpegSpec Spec;
    bool Lossless;
  };
  const TCase cases[] = {
      {"whole MCUs", {320, 240, 2, 2, false, false, 88}, true},
      {"a part MCU at the foot", {320, 232, 2, 2, false, false, 88}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string photo = MakeJpeg(c.Spec, PhotoMarkers(true, 8));
    TestEnv::WriteFile(P("photo.jpg"), photo);
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(RotateImageFile(P("photo.jpg"), 1));
    const std::string after = TestEnv::ReadFile(P("photo.jpg"));
    EXPECT_EQ(MarkersOf(after), MarkersOf(MakeJpeg(c.Spec, PhotoMarkers(true, 1))));
    EXPECT_EQ(FactsOf(after).Tables, FactsOf(photo).Tables);
    // No new generation at a higher quality: the file keeps its size.
    EXPECT_LT(static_cast<double>(after.size()), 1.1 * static_cast<double>(photo.size()));
    const auto was = DecodeRgb(photo), now = DecodeRgb(after);
    if (c.Lossless) {
      EXPECT_TRUE(SameMaps(*now, *was));
    } else {
      const auto [most, mean] = Difference(*now, *was);
      EXPECT_LT(most, 24);
      EXPECT_LT(mean, 1.2);
    }
  }
}

TEST_F(PictureTurn, ExifOrientation) {
  struct TCase {
    const char* Name;
    std::string Tiff;  // as given
    bool Changed;
    std::string Want;
  };
  const std::string le6 = ExifBlock(true, 6).substr(6), le1 = ExifBlock(true, 1).substr(6);
  const std::string be8 = ExifBlock(false, 8).substr(6), be1 = ExifBlock(false, 1).substr(6);
  std::string noTag = le6;
  noTag[22] = 0x13;  // the orientation's tag number changed
  std::string asLong = be8;
  asLong[25] = 4;  // its type LONG, not SHORT
  const TCase cases[] = {
      {"little-endian 6", le6, true, le1},
      {"big-endian 8", be8, true, be1},
      {"already 1", le1, false, le1},
      {"no orientation", noTag, false, noTag},
      {"not a SHORT", asLong, false, asLong},
      {"cut inside the directory", le6.substr(0, 30), false, le6.substr(0, 30)},
      {"directory past the end", std::string("II*\0\xF0\0\0\0", 8), false, std::string("II*\0\xF0\0\0\0", 8)},
      {"not TIFF", "XX*\0", false, "XX*\0"},
  };
  for (const TCase& c : cases) {
    std::string t = c.Tiff;
    EXPECT_EQ(Codec::ResetExifOrientation(reinterpret_cast<uint8_t*>(t.data()), t.size()), c.Changed) << c.Name;
    EXPECT_EQ(t, c.Want) << c.Name;
  }
}

TEST_F(PictureTurn, DamagedJpegIsRefused) {
  const std::string photo = MakeJpeg({64, 48, 2, 2}, PhotoMarkers(true, 6));
  const std::string imperfect = MakeJpeg({64, 40, 2, 2}, PhotoMarkers(true, 6));
  std::string flipped = photo;
  flipped[photo.size() / 2] ^= 0x5A;
  flipped[photo.size() / 2 + 40] ^= 0x33;
  // A marker no decoder knows between the picture data and the end: no
  // decode takes the file.
  auto unknownMarkerAtTheEnd = [](const std::string& J) { return J.substr(0, J.size() - 2) + "\xFF\x88\xFF\xD9"; };
  for (const std::string* j : {&photo, &imperfect})
    EXPECT_FALSE(Codec::DecodeJpeg(unknownMarkerAtTheEnd(*j), &TPixelMapRGB::Make, -1, {}).Decoded);
  const std::pair<const char*, std::string> files[] = {
      {"cut in the data, lossless turn", photo.substr(0, photo.size() * 2 / 3)},
      {"cut in the data, coded again", imperfect.substr(0, imperfect.size() * 2 / 3)},
      {"an unknown marker at the end, lossless turn", unknownMarkerAtTheEnd(photo)},
      {"an unknown marker at the end, coded again", unknownMarkerAtTheEnd(imperfect)},
      {"cut in the header", photo.substr(0, 200)},
      {"nothing", ""},
      {"no JPEG", "GIF89a"},
  };
  for (const auto& [name, bytes] : files) {
    std::string out;
    for (int32_t turn : {1, 2}) {
      const Codec::TTurnResult r = Codec::TurnJpeg(bytes, turn, out);
      EXPECT_FALSE(r.Turned) << name;
      EXPECT_FALSE(r.Error.empty()) << name;
    }
  }
}

// J with the coefficient K of its first block of its first component set
// to V, coded again with arithmetic coding or with Huffman tables made for
// its data.
std::string WithCoefficient(const std::string& J, int K, int V, bool Arithmetic) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr derr{};
  d.err = jpeg_std_error(&derr);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(J.data()), static_cast<unsigned long>(J.size()));
  jpeg_read_header(&d, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&d);
  JBLOCKARRAY rows =
      (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), coefficients[0], 0, 1, TRUE);
  rows[0][0][K] = static_cast<JCOEF>(V);
  TMemoryJpeg m;
  jpeg_compress_struct& c = m.C;
  jpeg_copy_critical_parameters(&d, &c);
  c.arith_code = Arithmetic ? TRUE : FALSE;
  c.optimize_coding = Arithmetic ? FALSE : TRUE;
  jpeg_write_coefficients(&c, coefficients);
  jpeg_finish_compress(&c);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return m.Bytes();
}

// A picture of whole MCUs turns without loss through the standard Huffman
// tables; one whose coefficients those tables cannot code (arithmetic
// coding and tables of its own hold more) is coded again from its samples,
// and either way the turned file reads back whole.
TEST_F(PictureTurn, CoefficientsTheStandardTablesCannotCode) {
  struct TCase {
    const char* Name;
    int K, V;
    bool Arithmetic;
    bool Lossless;
  };
  const TCase cases[] = {
      {"arithmetic, values the tables code", 5, 1023, true, true},
      {"arithmetic, an AC value past them", 5, 1500, true, false},
      {"arithmetic, an AC value of -1024", 9, -1024, true, false},
  };
  const std::string base = MakeJpeg({32, 32, 2, 2}, {});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string j = WithCoefficient(base, c.K, c.V, c.Arithmetic);
    const TPictureRead before = Codec::DecodeJpeg(j, &TPixelMapRGB::Make, -1, {});
    ASSERT_TRUE(before.Decoded);
    for (int32_t turn : {1, 2}) {
      std::string out;
      const Codec::TTurnResult r = Codec::TurnJpeg(j, turn, out);
      ASSERT_TRUE(r.Turned) << r.Error;
      EXPECT_EQ(r.Lossless, c.Lossless);
      const TPictureRead after = Codec::DecodeJpeg(out, &TPixelMapRGB::Make, -1, {});
      ASSERT_TRUE(after.Decoded) << after.Error;
      EXPECT_EQ(after.Warnings, 0);
      EXPECT_EQ(after.Map->Width(), 32);
    }
  }
}

// ---- PNG --------------------------------------------------------------------------------------------

std::string Chunk(const std::string& Type, const std::string& Data) {
  std::string s;
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(Data.size() >> (8 * i)));
  s += Type + Data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + 4), static_cast<uInt>(4 + Data.size()));
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(crc >> (8 * i)));
  return s;
}

struct TPngSpec {
  const char* Name;
  int32_t W, H;
  int Depth;
  int ColorType;
  bool Interlaced = false;
};

// A PNG of S written by libpng (header, palette and transparency, picture
// data), each sample from a pattern.
std::string PngBase(const TPngSpec& S) {
  struct TOut {
    static void Write(png_structp P, png_bytep D, size_t N) {
      static_cast<std::string*>(png_get_io_ptr(P))->append(reinterpret_cast<const char*>(D), N);
    }
    static void Flush(png_structp) {}
  };
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, TOut::Write, TOut::Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(S.W), static_cast<png_uint_32>(S.H), S.Depth, S.ColorType,
               S.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (S.ColorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    png_byte alpha[16];
    for (int i = 0; i < 16; ++i) {
      palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9), static_cast<png_byte>(i * 5)};
      alpha[i] = static_cast<png_byte>(255 - i * 12);
    }
    png_set_PLTE(png, info, palette, 1 << S.Depth);
    png_set_tRNS(png, info, alpha, 3, nullptr);
  }
  png_write_info(png, info);
  if (S.Depth < 8) png_set_packing(png);
  const int channels = S.ColorType == PNG_COLOR_TYPE_RGB ? 3
                       : S.ColorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : S.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  const int sampleBytes = S.Depth == 16 ? 2 : 1;
  const int max = (1 << S.Depth) - 1;
  std::vector<std::vector<png_byte>> rows(static_cast<size_t>(S.H));
  std::vector<png_bytep> pointers;
  for (int32_t y = 0; y < S.H; ++y) {
    auto& row = rows[static_cast<size_t>(y)];
    for (int32_t x = 0; x < S.W; ++x)
      for (int ch = 0; ch < channels; ++ch) {
        const int v = (x * 37 + y * 101 + ch * 53 + x * y) % (max + 1);
        if (sampleBytes == 2) row.push_back(static_cast<png_byte>(v >> 8));
        row.push_back(static_cast<png_byte>(v));
      }
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct TPngChunk {
  std::string Type, Bytes;  // Bytes: the whole chunk
  bool operator==(const TPngChunk&) const = default;
};

void PrintTo(const TPngChunk& C, std::ostream* Out) {
  *Out << C.Type << ":";
  for (unsigned char b : C.Bytes) *Out << " " << std::hex << static_cast<int>(b) << std::dec;
}

std::vector<TPngChunk> ChunksOf(const std::string& Png) {
  std::vector<TPngChunk> out;
  size_t p = 8;
  while (p + 12 <= Png.size()) {
    const auto* b = reinterpret_cast<const uint8_t*>(Png.data() + p);
    const size_t n = size_t{b[0]} << 24 | size_t{b[1]} << 16 | size_t{b[2]} << 8 | b[3];
    out.push_back({Png.substr(p + 4, 4), Png.substr(p, 12 + n)});
    if (out.back().Type == "IEND") break;
    p += 12 + n;
  }
  return out;
}

// The chunks but IHDR and IDAT.
std::vector<TPngChunk> KeptChunks(const std::string& Png) {
  std::vector<TPngChunk> out;
  for (TPngChunk& c : ChunksOf(Png))
    if (c.Type != "IHDR" && c.Type != "IDAT") out.push_back(std::move(c));
  return out;
}

// Base with Before inserted after its header and After before its end.
std::string Splice(const std::string& Base, const std::string& Before, const std::string& After) {
  const size_t afterHeader = 8 + 25, end = Base.size() - 12;
  return Base.substr(0, afterHeader) + Before + Base.substr(afterHeader, end - afterHeader) + After + Base.substr(end);
}

std::string Deflated(const std::string& Text) {
  uLongf n = compressBound(static_cast<uLong>(Text.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(Text.data()),
           static_cast<uLong>(Text.size()));
  out.resize(n);
  return out;
}

// Chunks of a PNG before its picture data: colour profile, gamma, an aspect
// of 2835 by 5670 pixels a metre, text, Exif with Orientation, a private
// chunk.
std::string PngBefore(uint16_t Orientation) {
  const std::string phys("\0\0\x0B\x13\0\0\x16\x26\x01", 9);
  return Chunk("iCCP", std::string("profile\0\0", 9) + Deflated(IccBlock().substr(14))) +
         Chunk("gAMA", std::string("\0\0\xB1\x8F", 4)) + Chunk("pHYs", phys) +
         Chunk("tEXt", std::string("Title\0", 6) + "harbour") +
         Chunk("iTXt", std::string("Comment\0\0\0ja\0\0", 14) + "港の夕焼け") +
         Chunk("eXIf", ExifBlock(false, Orientation).substr(6)) + Chunk("prVt", "private data");
}

// And after it: time and compressed text.
std::string PngAfter() {
  return Chunk("tIME", std::string("\x07\xE8\x05\x01\x0A\x14\x1E", 7)) +
         Chunk("zTXt", std::string("Note\0\0", 6) + Deflated("a note"));
}

TEST_F(PictureTurn, PngKeepsItsChunksAndSamples) {
  const TPngSpec specs[] = {
      {"RGB", 13, 7, 8, PNG_COLOR_TYPE_RGB},
      {"RGBA 16-bit", 9, 6, 16, PNG_COLOR_TYPE_RGB_ALPHA},
      {"grey 1-bit, odd width", 11, 5, 1, PNG_COLOR_TYPE_GRAY},
      {"grey and alpha 16-bit", 6, 9, 16, PNG_COLOR_TYPE_GRAY_ALPHA},
      {"palette 4-bit with transparency", 7, 10, 4, PNG_COLOR_TYPE_PALETTE},
      {"palette 2-bit", 5, 3, 2, PNG_COLOR_TYPE_PALETTE},
      {"RGBA interlaced", 17, 12, 8, PNG_COLOR_TYPE_RGB_ALPHA, true},
  };
  const std::string phys("\0\0\x0B\x13\0\0\x16\x26\x01", 9), physTurned("\0\0\x16\x26\0\0\x0B\x13\x01", 9);
  for (const TPngSpec& s : specs) {
    SCOPED_TRACE(s.Name);
    const std::string base = PngBase(s);
    const std::string png = Splice(base, PngBefore(6), PngAfter()) + "trailing bytes";
    TPngInfo info;
    const TPictureRead was = Codec::DecodePng(png, info);
    ASSERT_TRUE(was.Decoded) << was.Error;
    for (int32_t turn : {1, 2, 3}) {
      std::string turned;
      const Codec::TTurnResult r = Codec::TurnPng(png, turn, turned);
      ASSERT_TRUE(r.Turned) << r.Error;
      EXPECT_TRUE(r.Lossless);
      const TPictureRead now = Codec::DecodePng(turned, info);
      ASSERT_TRUE(now.Decoded) << now.Error;
      EXPECT_TRUE(SameMaps(*now.Map, *TurnedMap(*was.Map, turn)));

      // The header turned, its depth, colour type and interlacing kept.
      const std::string head = ChunksOf(turned).front().Bytes, oldHead = ChunksOf(png).front().Bytes;
      const bool quarter = turn != 2;
      EXPECT_EQ(head.substr(8, 4), oldHead.substr(quarter ? 12 : 8, 4));
      EXPECT_EQ(head.substr(12, 4), oldHead.substr(quarter ? 8 : 12, 4));
      EXPECT_EQ(head.substr(16, 5), oldHead.substr(16, 5));
      // Every other chunk byte for byte, in its place: the aspect turned,
      // the orientation 1.
      const std::string want =
          Splice(base, PngBefore(1), PngAfter());
      std::vector<TPngChunk> wantKept = KeptChunks(want);
      if (quarter)
        for (TPngChunk& c : wantKept)
          if (c.Type == "pHYs") c.Bytes = Chunk("pHYs", physTurned);
      EXPECT_EQ(KeptChunks(turned), wantKept);
      EXPECT_EQ(turned.substr(turned.size() - 14), "trailing bytes");
    }
  }
}

TEST_F(PictureTurn, PngThatCannotTurnIsLeftAlone) {
  const std::string base = PngBase({"RGB", 13, 7, 8, PNG_COLOR_TYPE_RGB});
  const size_t idat = base.find("IDAT") - 4;
  const std::string data = ChunksOf(base)[1].Bytes.substr(8, ChunksOf(base)[1].Bytes.size() - 12);
  const std::string afterData = base.substr(idat + 12 + data.size());
  const std::string files[] = {
      base.substr(0, base.size() - 20),                                        // cut
      Splice(base, Chunk("acTL", std::string(8, '\0')), ""),                  // animated
      base.substr(0, idat) + Chunk("IDAT", data.substr(0, 10)) + Chunk("tEXt", std::string("a\0b", 3)) +
          Chunk("IDAT", data.substr(10)) + afterData,                        // data split
      base.substr(0, idat) + Chunk("IDAT", "not zlib") + base.substr(idat),   // data that does not unpack
      "\x89PNG\r\n\x1a\n",
  };
  int i = 0;
  for (const std::string& bytes : files) {
    const std::string name = "bad" + std::to_string(i++) + ".png";
    TestEnv::WriteFile(P(name), bytes);
    EXPECT_FALSE(RotateImageFile(P(name), 1)) << name;
    EXPECT_EQ(TestEnv::ReadFile(P(name)), bytes) << name;
  }
  // A PNG that turns: through the file.
  TestEnv::WriteFile(P("good.png"), base);
  ASSERT_TRUE(RotateImageFile(P("good.png"), 3));
  TPngInfo info;
  EXPECT_EQ(Codec::DecodePng(TestEnv::ReadFile(P("good.png")), info).Map->Width(), 7);
}

// ---- Damaged files -----------------------------------------------------------------------------------

// A damaged file turns into one that reads back at the turned size, or is
// refused with a reason; nothing is read past its end.
void TurnsOrRefuses(std::string_view Bytes, bool Png) {
  for (int32_t turn : {1, 2}) {
    std::string out;
    const Codec::TTurnResult r = Png ? Codec::TurnPng(Bytes, turn, out) : Codec::TurnJpeg(Bytes, turn, out);
    ASSERT_NE(r.Turned, !r.Error.empty());
    if (!r.Turned) continue;
    TPngInfo info;
    const TPictureRead before =
        Png ? Codec::DecodePng(Bytes, info) : Codec::DecodeJpeg(Bytes, &TPixelMapRGB::Make, -1, {});
    const TPictureRead after = Png ? Codec::DecodePng(out, info) : Codec::DecodeJpeg(out, &TPixelMapRGB::Make, -1, {});
    ASSERT_TRUE(before.Decoded && after.Decoded);
    EXPECT_EQ(after.Map->Width(), turn == 1 ? before.Map->Height() : before.Map->Width());
  }
}

TEST_F(PictureTurn, DamagedFilesTurnOrAreRefused) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Png;
  };
  std::string png;
  const TCase cases[] = {
      {"JPEG of whole MCUs", MakeJpeg({32, 16, 2, 2}, PhotoMarkers(true, 6)), false},
      {"JPEG coded again", MakeJpeg({20, 12, 2, 1, false, true}, {{JPEG_APP0 + 1, ExifBlock(false, 3)}}), false},
      {"PNG", Splice(PngBase({"palette", 5, 3, 4, PNG_COLOR_TYPE_PALETTE}), Chunk("eXIf", ExifBlock(true, 6).substr(6)),
                     Chunk("tEXt", std::string("k\0v", 3))),
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TestEnv::ForEachCut(c.Bytes, [&](std::string_view B) { TurnsOrRefuses(B, c.Png); });
    // Every byte of the headers and the first of the data.
    TestEnv::ForEachReplaced(c.Bytes, [&](std::string_view B) { TurnsOrRefuses(B, c.Png); }, 0, 700);
  }
}

} // namespace
