#pragma once
// Shared by the tests of the picture operations: a canvas whose floating
// mat shows the pictures of a temporary folder (written by our savers, with
// side texts that hold their keys), file times set to the second, and a TZ
// that holds for one scope.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/canvas/CanvasKit.h"

namespace PictureTest {

// Keys as the side text's "<qldkeys>" block holds them.
using TKeys = std::vector<std::pair<std::string, std::string>>;

inline std::string KeyBlockText(const TKeys& Keys) {
  std::string text = "a note before the keys\r\n<qldkeys>\r\n";
  for (const auto& [name, value] : Keys) text += name + "=" + value + "\r\n";
  return text + "</qldkeys>\r\n";
}

// Sets a file's modification time to T seconds since 1970.
inline void SetFileTime(const std::string& Path, int64_t T) {
  const timespec times[2] = {{static_cast<time_t>(T), 0}, {static_cast<time_t>(T), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), times, 0), 0) << Path;
}

// TZ set for the life of the object, then put back.
class TTimeZone {
public:
  explicit TTimeZone(const char* Tz) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    ::setenv("TZ", Tz, 1);
    ::tzset();
  }
  ~TTimeZone() {
    if (FOld)
      ::setenv("TZ", FOld->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  TTimeZone(const TTimeZone&) = delete;
  TTimeZone& operator=(const TTimeZone&) = delete;

private:
  std::optional<std::string> FOld;
};

// A canvas on a folder of its own; pictures are added by name and found by
// it, and Ids are the names (relative to the folder).
class TPictureScene {
public:
  TPictureScene() { Canvas.Mat()->SetFolder(Dir.Str()); }

  // A picture Name (saved by its extension, W x H) with its side text of
  // Keys when there are any, shown by a picture item.
  TQldViPack* Add(const std::string& Name, const TKeys& Keys = {}, int32_t W = 16, int32_t H = 12) {
    CanvasTest::SolidPicture(Dir / Name, W, H, 0x3366CC);
    if (!Keys.empty()) TestEnv::WriteFile(Dir / SideName(Name), KeyBlockText(Keys));
    return Show(Name);
  }
  // A picture item of the file Name, whatever lies there.
  TQldViPack* Show(const std::string& Name) {
    TQldViPack* p = CanvasTest::AddPicture(Canvas.Mat(), Dir / Name, 0, 0);
    Items[Name] = p;
    return p;
  }
  static std::string SideName(const std::string& Name) { return QldIo::ChangeFileExt(Name, ".txt"); }
  TQuelda* operator[](const std::string& Name) const { return Items.at(Name); }
  std::string Path(const std::string& Name) const { return Dir / Name; }
  TQuelda* Link(const std::string& From, const std::string& To) {
    return Canvas.View->CreateLink(Items.at(From), Items.at(To));
  }
  TFolderView2& View() { return *Canvas.View; }
  // The Ids of Items, in order.
  static std::vector<std::string> Ids(const TQlds& List) {
    std::vector<std::string> out;
    for (const TQuelda* q : List) out.push_back(q->GetId());
    return out;
  }
  // The Ids of the selected picture items, in tree order.
  std::vector<std::string> Selected() const {
    std::vector<std::string> out;
    for (TQuelda* q = Canvas.View->Root.get(); q; q = Canvas.View->Root->NextInTree(q))
      if (q->Selected && FolderKinds::IsPictureItem(q)) out.push_back(q->GetId());
    return out;
  }

  TestEnv::TempDir Dir;
  CanvasTest::TCanvas Canvas;
  std::map<std::string, TQuelda*> Items;
};

// Registers the kinds for each test and forgets them afterwards.
class PictureFixture : public ::testing::Test {
protected:
  void SetUp() override { CanvasTest::RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

} // namespace PictureTest
