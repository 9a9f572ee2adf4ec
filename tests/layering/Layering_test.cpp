// The layers of the source reach only downwards: foundation < items < board <
// canvas < app, each including only its own folder and those before it;
// platform is reachable from every layer but includes none of them. Qt and
// curl headers appear only in platform/ and app/ (and their tests), pugixml's
// only in platform/ (and its tests). The build cannot refuse such an include
// by itself (the whole tree is on the include path), so this test reads every
// source file and names each include that breaks the rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLayers[] = {"foundation", "items", "board", "canvas", "app"};
constexpr int kPlatform = 100;  // below nothing, above nothing
constexpr int kNone = -1;

// The layer rank of a top folder name, kPlatform, or kNone.
int RankOf(std::string_view Folder) {
  if (Folder == "platform") return kPlatform;
  for (size_t i = 0; i < std::size(kLayers); ++i)
    if (kLayers[i] == Folder) return static_cast<int>(i);
  return kNone;
}

std::string_view FirstPart(std::string_view Path) { return Path.substr(0, Path.find('/')); }

bool IsQtOrCurlHeader(std::string_view Header) {
  const std::string_view first = FirstPart(Header);
  if (first == "curl") return true;
  if (first.size() > 2 && first.substr(0, 2) == "Qt" && first.size() != Header.size()) return true;  // <QtCore/...>
  if (Header.find('/') != std::string_view::npos) return false;
  // <QImage>, <QtGlobal>: a capital Q, a capital letter, no extension.
  if (Header.size() > 1 && Header[0] == 'Q' && Header[1] >= 'A' && Header[1] <= 'Z' &&
      Header.find('.') == std::string_view::npos)
    return true;
  // <qglobal.h> and the other lower-case Qt headers.
  return Header.size() > 3 && Header[0] == 'q' && Header.substr(Header.size() - 2) == ".h" &&
         Header.find_first_of("_-") == std::string_view::npos;
}

// Why the include of Header in the file at Path (relative to the source
// root, "/" separators) breaks the layering; empty when it does not.
std::string Breach(std::string_view Path, std::string_view Header) {
  std::string_view owner = FirstPart(Path);
  if (owner == "tests") owner = FirstPart(Path.substr(6));  // a test belongs to the layer it tests
  const int own = RankOf(owner);
  if (own == kNone) return std::string();
  if (FirstPart(Header).substr(0, 4) == "pugi") {
    if (owner == "platform") return std::string();
    return "a pugixml header outside platform/";
  }
  if (IsQtOrCurlHeader(Header)) {
    if (owner == "platform" || owner == "app") return std::string();
    return "a Qt or curl header outside platform/ and app/";
  }
  const int target = RankOf(FirstPart(Header));
  if (target == kNone || target == own) return std::string();
  if (own == kPlatform) return "platform includes a layer above it";
  if (target == kPlatform) return std::string();
  if (target > own) return "a lower layer includes a higher one";
  return std::string();
}

// The header named by an #include line, without its quotes or brackets;
// empty for any other line.
std::string_view IncludedHeader(std::string_view Line) {
  size_t i = Line.find_first_not_of(" \t");
  if (i == std::string_view::npos || Line[i] != '#') return {};
  i = Line.find_first_not_of(" \t", i + 1);
  if (i == std::string_view::npos || Line.substr(i, 7) != "include") return {};
  i = Line.find_first_not_of(" \t", i + 7);
  if (i == std::string_view::npos || (Line[i] != '"' && Line[i] != '<')) return {};
  const char close = Line[i] == '"' ? '"' : '>';
  const size_t end = Line.find(close, i + 1);
  if (end == std::string_view::npos) return {};
  return Line.substr(i + 1, end - i - 1);
}

} // namespace

TEST(Layering, TheRuleItself) {
  struct Case {
    const char* path;
    const char* header;
    bool allowed;
  } cases[] = {
      {"foundation/Low.cpp", "foundation/Low.h", true},
      {"foundation/Low.cpp", "platform/WorkFolders.h", true},
      {"foundation/Low.cpp", "items/Quelda.h", false},
      {"foundation/Low.cpp", "app/MainWindow.h", false},
      {"items/QueldaTree.cpp", "foundation/Low.h", true},
      {"items/QueldaTree.cpp", "board/Sondal.h", false},
      {"canvas/FolderView.cpp", "board/Sondal.h", true},
      {"canvas/FolderView.cpp", "app/MainWindow.h", false},
      {"app/MainWindow.cpp", "canvas/FolderView.h", true},
      {"platform/TextRaster.cpp", "foundation/Low.h", false},
      {"platform/TextRaster.cpp", "QImage", true},
      {"platform/HttpClient.cpp", "curl/curl.h", true},
      {"app/MainWindow.cpp", "QMainWindow", true},
      {"platform/XmlDocument.cpp", "pugixml.hpp", true},
      {"tests/platform/XmlDocument_test.cpp", "pugixml.hpp", true},
      {"app/MainWindow.cpp", "pugixml.hpp", false},
      {"canvas/PictureGraph.cpp", "pugiconfig.hpp", false},
      {"app/MainWindow.cpp", "QtWidgets/QMainWindow", true},
      {"foundation/QldIoPictures.cpp", "QImage", false},
      {"foundation/QldIoPictures.cpp", "QtGui/QImage", false},
      {"items/QueldaTree.cpp", "qglobal.h", false},
      {"foundation/QldIoHttp.cpp", "curl/curl.h", false},
      {"foundation/QldIoJpeg.cpp", "jpeglib.h", true},
      {"foundation/QldIoPng.cpp", "png.h", true},
      {"foundation/pixelmap.cpp", "pixelmapBlend.h", true},
      {"tests/foundation/Low_test.cpp", "items/Quelda.h", false},
      {"tests/foundation/Low_test.cpp", "QImage", false},
      {"tests/foundation/Low_test.cpp", "tests/support/TestEnv.h", true},
      {"tests/platform/TextRaster_test.cpp", "QGuiApplication", true},
      {"tests/items/QueldaTree_test.cpp", "foundation/Low.h", true},
      {"bench/pixelmap_bench.cpp", "QImage", true},  // not a layer: compares with Qt on purpose
  };
  for (const Case& c : cases) EXPECT_EQ(Breach(c.path, c.header).empty(), c.allowed) << c.path << " <- " << c.header;

  EXPECT_EQ(IncludedHeader("#include \"items/Quelda.h\""), "items/Quelda.h");
  EXPECT_EQ(IncludedHeader("  #  include <QImage>  // why"), "QImage");
  EXPECT_EQ(IncludedHeader("// #include <QImage>"), "");
  EXPECT_EQ(IncludedHeader("#pragma once"), "");
}

TEST(Layering, NoSourceFileBreaksIt) {
  const fs::path root = QUELDA_SOURCE_DIR;
  std::vector<std::string> breaches;
  size_t files = 0;
  for (const char* top : {"foundation", "items", "board", "canvas", "app", "platform", "tests"}) {
    std::error_code ec;
    if (!fs::is_directory(root / top, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / top, ec)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ++files;
      const std::string rel = e.path().lexically_relative(root).generic_string();
      std::ifstream in(e.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        const std::string_view header = IncludedHeader(line);
        if (header.empty()) continue;
        const std::string why = Breach(rel, header);
        if (!why.empty()) breaches.push_back(rel + ":" + std::to_string(n) + " includes " + std::string(header) + ": " + why);
      }
    }
  }
  EXPECT_GT(files, 50u);
  EXPECT_EQ(breaches, std::vector<std::string>{});
}
