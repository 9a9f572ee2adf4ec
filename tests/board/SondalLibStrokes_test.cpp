// Stroke files: the number forms, the file's lines, and a write that fails
// leaving the old file whole.

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <sys/stat.h>

#include "board/SondalLibStrokes.h"
#include "foundation/Low.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using namespace SondalLib;

namespace {

// AppendFixed adds to the end of its string, so starting from an empty one leaves just the
// number's text to compare.
std::string Fixed(double Value, int Precision, int Digits) {
  std::string out;
  AppendFixed(out, Value, Precision, Digits);
  return out;
}

} // namespace

TEST(SondalLibStrokes, NumberForms) {
  struct Case {
    double Value;
    // Precision counts significant digits and Digits the decimals; places past the last
    // significant digit are filled with zeros. 1234567.25 at 8 and 4 rounds to 1234567.3 and is
    // written 1234567.3000. Rounding comes before the choice of form: 99999999.99 rounds up to
    // nine integer digits and so turns scientific.
    int Precision, Digits;
    const char* Text;
  } cases[] = {
      {12, 8, 4, "12.0000"},
      {1.5, 8, 4, "1.5000"},
      {4.25, 8, 4, "4.2500"},
      {1, 6, 5, "1.00000"},
      {0.875, 6, 5, "0.87500"},
      {0, 8, 4, "0.0000"},
      {-3.5, 8, 4, "-3.5000"},
      {-0.00001, 8, 4, "0.0000"},  // no minus on a zero
      {-0.0, 6, 5, "0.00000"},
      // Halves go away from zero, also where the binary value is exact.
      {0.03125, 8, 4, "0.0313"},
      {-0.03125, 8, 4, "-0.0313"},
      {0.015625, 6, 5, "0.01563"},
      {2.5, 8, 0, "3"},
      {0.00004, 8, 4, "0.0000"},
      {0.00006, 8, 4, "0.0001"},
      // The significant digits end before the decimals do.
      {12345.678901, 8, 4, "12345.6790"},
      {1234567.25, 8, 4, "1234567.3000"},
      {12.3456789, 6, 5, "12.34570"},
      {99999.999999, 8, 4, "100000.0000"},
      // More integer digits than significant ones: scientific.
      {123456789.0, 8, 4, "1.2345679E+0008"},
      {99999999.99, 8, 4, "1.0000000E+0008"},
      {-1e12, 8, 4, "-1.0000000E+0012"},
      {1e300, 8, 4, "1.0000000E+0300"},
      {std::nan(""), 8, 4, "NAN"},
      {-INFINITY, 8, 4, "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fixed(c.Value, c.Precision, c.Digits), c.Text) << c.Value;
}

TEST(SondalLibStrokes, FileHoldsTheHeaderAndEveryStrokeInOrder) {
  // The empty stroke in the middle must still leave its own ".." line, or the strokes after it
  // would shift by one on reading. 1e-9 checks that a tiny coordinate is written as plain zero.
  const TStrokes strokes = {{{1.5, 2, 0.5f}, {3, 4.25, 1.0f}}, {}, {{-7.125, 1e-9, 0.333333f}}};
  EXPECT_EQ(StrokeFileText(strokes),
            "System=Quelda\r\nversion=1.0\r\ndrafter=Stroke\r\nLevel=Raw\r\nstrokes\r\n"
            "1.5000,2.0000,0.50000\r\n3.0000,4.2500,1.00000\r\n..\r\n"
            "..\r\n"
            "-7.1250,0.0000,0.33333\r\n..\r\n");
  EXPECT_EQ(StrokeFileText({}), "System=Quelda\r\nversion=1.0\r\ndrafter=Stroke\r\nLevel=Raw\r\nstrokes\r\n");
}

TEST(SondalLibStrokes, DecimalPointWhateverTheLocale) {
  const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  const char* chosen = nullptr;
  // setlocale returns null for a locale that is not installed and otherwise switches the whole
  // process, so the loop stops with the chosen one in force.
  for (const char* l : commaLocales)
    if (std::setlocale(LC_ALL, l)) {
      chosen = l;
      break;
    }
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  const std::string text = StrokeFileText({{{0.5, 1.25, 0.75f}}});
  // The text is built before this reset and checked after it, so a failed check cannot leave the
  // comma locale to later tests.
  std::setlocale(LC_ALL, "C");
  EXPECT_NE(text.find("0.5000,1.2500,0.75000\r\n"), std::string::npos) << chosen;
}

TEST(SondalLibStrokes, SaveWritesTheFileAndAFailedWriteKeepsTheOldOne) {
  TestEnv::TempDir dir;
  const std::string file = dir / "vcel00001.strk";
  SaveStrokes({{{1, 2, 1.0f}}}, file);
  EXPECT_EQ(TestEnv::ReadFile(file), StrokeFileText({{{1, 2, 1.0f}}}));

  // Without write permission on the folder no entry can be created or renamed in it, though the
  // existing file itself stays writable. The expected throw therefore shows that saving does not
  // simply overwrite in place.
  ASSERT_EQ(chmod(dir.Str().c_str(), 0555), 0);
  {
    TestEnv::TNoPermissionOverride asUser;
    EXPECT_THROW(SaveStrokes({{{5, 5, 0.5f}}, {{6, 6, 0.5f}}}, file), EInOutError);
  }
  chmod(dir.Str().c_str(), 0755);
  EXPECT_EQ(TestEnv::ReadFile(file), StrokeFileText({{{1, 2, 1.0f}}}));
  // A failed save must not leave a partial file under another name either.
  for (const auto& e : fs::directory_iterator(dir.Path())) EXPECT_EQ(e.path().filename(), "vcel00001.strk");
}
