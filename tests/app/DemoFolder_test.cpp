// The demo folder and the two programs: the generator's pictures and side
// texts, "quelda-demo", and "quelda" started on a folder until its first
// complete frame.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>

#include "app/DemoFolder.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "foundation/QueldeText.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Runs Command through the shell; its standard output, and its exit code.
std::string Shell(const std::string& Command, int& Code) {
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) {
    Code = -1;
    return out;
  }
  std::array<char, 256> buf{};
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int status = pclose(p);
  Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The picture a file decodes to (PNG through its own reader); null when it
// does not decode.
std::unique_ptr<TPixelMap> Decode(const std::string& File) {
  if (Low::LowerCase(QldIo::ExtractFileExt(File)) == ".png") {
    QldIo::TPngInfo info;
    return QldIo::LoadPng(File, info);
  }
  QldIo::TPictureRead read = QldIo::ReadPixelMap(&TPixelMapRGB::Make, File);
  return read.Decoded ? std::move(read.Map) : nullptr;
}

TEST(DemoFolder, TheDemoSetHasVariedPicturesThatDecodeAndSideTextsThatLinkThem) {
  TestEnv::TempDir dir;
  const auto pictures = DemoFolder::DemoPictures();
  ASSERT_TRUE(DemoFolder::Make(dir / "demo", pictures, false));
  std::set<std::string> exts, sizes, names;
  int japanese = 0, linked = 0;
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.Name);
    const std::string file = dir / ("demo/" + p.Name);
    QldIo::TPictureSize size;
    ASSERT_TRUE(QldIo::ReadPictureSize(file, size));
    EXPECT_EQ(size.Width, p.Width);
    EXPECT_EQ(size.Height, p.Height);
    ASSERT_NE(Decode(file), nullptr);
    exts.insert(Low::LowerCase(QldIo::ExtractFileExt(p.Name)));
    sizes.insert(std::to_string(p.Width) + "x" + std::to_string(p.Height));
    names.insert(p.Name);
    japanese += static_cast<unsigned char>(p.Name[0]) >= 0x80;
    const std::string side = QldIo::ChangeFileExt(file, ".txt");
    if (p.LinkFrom.empty()) {
      EXPECT_FALSE(fs::exists(side));
      continue;
    }
    ++linked;
    EXPECT_TRUE(names.count(p.LinkFrom)) << "links from a picture before it";
    EXPECT_EQ(QueldeLow::ValueOf(QueldeLow::TextBetweenMarkers(TestEnv::ReadFile(side), "<qldkeys>", "</qldkeys>"),
                                 "linkfrom"),
              p.LinkFrom);
  }
  EXPECT_GE(pictures.size(), 24u);
  EXPECT_EQ(exts, (std::set<std::string>{".bmp", ".jpg", ".png"}));
  EXPECT_GE(sizes.size(), 8u);
  EXPECT_GE(japanese, 5);
  EXPECT_GE(linked, 4);
}

TEST(DemoFolder, ThePlainSetIsOneDistinctColourPerPicture) {
  TestEnv::TempDir dir;
  const auto pictures = DemoFolder::PlainPictures(6, 20, 10);
  ASSERT_TRUE(DemoFolder::Make(dir.Str(), pictures, true));
  std::set<TColor> colours;
  for (const auto& p : pictures) {
    auto map = Decode(dir / p.Name);
    ASSERT_NE(map, nullptr) << p.Name;
    const uint8_t* px = map->PixelAddr(10, 5);  // blue, green, red
    const TColor c = static_cast<TColor>(px[2] | (px[1] << 8) | (px[0] << 16));
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), static_cast<int>((p.Color >> shift) & 0xFF), 6) << p.Name;
    colours.insert(p.Color);
  }
  EXPECT_EQ(colours.size(), pictures.size());
  std::string error;
  EXPECT_FALSE(DemoFolder::Make("/proc/no/such/place", pictures, true, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Programs, TheDemoMakerMakesTheFolderOnceAndQueldaShowsIt) {
  TestEnv::TempDir dir;
  int code = 0;
  const std::string demo = dir / "demo";
  Shell(std::string(QUELDA_DEMO_PROGRAM) + " '" + demo + "'", code);
  ASSERT_EQ(code, 0);
  std::map<std::string, int> kinds;
  for (const auto& e : fs::directory_iterator(demo)) ++kinds[e.path().extension().string()];
  EXPECT_EQ(kinds[".jpg"] + kinds[".png"] + kinds[".bmp"], 36);
  EXPECT_EQ(kinds[".txt"], 6);  // side texts
  // The board and its pads, their layout, the templates and the options.
  for (const char* name : {DemoFolder::BoardItemFile, DemoFolder::PaletteItemFile, DemoFolder::PenItemFile,
                           DemoFolder::KeyItemFile, DemoFolder::MainTemplate, DemoFolder::SubTemplate, "vindle.qlc",
                           "quelda01.qld2"})
    EXPECT_TRUE(fs::is_regular_file(demo + "/" + name)) << name;
  EXPECT_FALSE(fs::exists(demo + ".part"));
  // A folder that exists is left as it is.
  fs::remove(demo + "/さくら.jpg");
  Shell(std::string(QUELDA_DEMO_PROGRAM) + " '" + demo + "'", code);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(demo + "/さくら.jpg"));

  // The program opens the folder, reports its first complete frame and
  // closes as the user would: the settings name the folder.
  const std::string out =
      Shell("QUELDA_FIRST_FRAME=1 timeout 120 " + std::string(QUELDA_PROGRAM) + " '" + demo + "' 2>/dev/null", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.rfind("first frame: ", 0), 0u) << out;
  const std::string settings = TestEnv::ReadFile(std::string(getenv("XDG_CONFIG_HOME")) + "/ORMIELAB/Quelda.ini");
  EXPECT_NE(settings.find("StartingFolder=" + demo + "\r\n"), std::string::npos) << settings;
}

} // namespace
