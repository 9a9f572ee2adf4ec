// The desktop trash of the test run ($XDG_DATA_HOME/Trash, set up fresh for
// it): files, links and folders go there by the raw bytes of their names,
// whatever those are, with info files that name them percent-encoded and
// that a restore can read; a name taken in the trash takes another entry;
// nothing is ever deleted instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Trash.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TrashProbe.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The info file of the trash entry Entry (a path under "files").
std::string InfoOf(const fs::path& Entry) {
  return TestEnv::ReadFile((TestEnv::TrashRoot() / "info" / (Entry.filename().string() + ".trashinfo")).string());
}

} // namespace

TEST(Trash, NamesGoByTheirRawBytesAndTheInfoFileHoldsThemPercentEncoded) {
  TestEnv::TempDir dir;
  const std::string folder = fs::canonical(dir.Path()).string();
  struct Case {
    const char* what;
    std::string name;
    std::string encoded;  // the name as the info file's Path ends
  } cases[] = {
      {"plain", "photo.jpg", "photo.jpg"},
      {"UTF-8 with a blank", "写真 a.png", "%E5%86%99%E7%9C%9F%20a.png"},
      {"Latin-1", "Bild-\xE4\xF6\xFC.jpg", "Bild-%E4%F6%FC.jpg"},
      {"CP932", "\x8E\xCA\x90\x5E.jpg", "%8E%CA%90%5E.jpg"},
      {"EUC-JP", "\xBC\xCC\xBF\xBF.bmp", "%BC%CC%BF%BF.bmp"},
      {"percent, line break and brackets", "100%\n[x].png", "100%25%0A%5Bx%5D.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/" + c.name;
    TestEnv::WriteFile(path, "bytes of " + c.name);
    std::string error;
    ASSERT_TRUE(Trash::MoveToTrash(path, &error)) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    const fs::path entry = TestEnv::TrashedFrom(path);
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry.filename().string(), c.name);
    EXPECT_EQ(TestEnv::ReadFile(entry.string()), "bytes of " + c.name);
    const std::string info = InfoOf(entry);
    EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=/.*\nDeletionDate="
                                                  "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << info;
    EXPECT_NE(info.find(c.encoded + "\n"), std::string::npos) << info;
  }
}

TEST(Trash, ATakenNameTakesAnotherEntryAndLinksAndFoldersGoWhole) {
  TestEnv::TempDir dir;
  const std::string folder = fs::canonical(dir.Path()).string();
  const std::string name = "same-" + std::to_string(::getpid()) + ".jpg";
  // Twice the same name, and an entry left in "files" without its info.
  fs::create_directories(TestEnv::TrashRoot() / "files");
  TestEnv::WriteFile(TestEnv::TrashRoot() / "files" / ("same-" + std::to_string(::getpid()) + " 1.jpg"), "orphan");
  for (const char* content : {"first", "second"}) {
    TestEnv::WriteFile(folder + "/" + name, content);
    ASSERT_TRUE(Trash::MoveToTrash(folder + "/" + name));
  }
  std::vector<std::string> kept;
  for (const fs::directory_entry& e : fs::directory_iterator(TestEnv::TrashRoot() / "files"))
    if (e.path().filename().string().rfind("same-" + std::to_string(::getpid()), 0) == 0)
      kept.push_back(TestEnv::ReadFile(e.path().string()));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first", "orphan", "second"}));

  // A link that leads nowhere goes as the link; a folder with its content.
  const std::string link = folder + "/dangling.png";
  fs::create_symlink(folder + "/nowhere.png", link);
  ASSERT_TRUE(Trash::MoveToTrash(link));
  EXPECT_TRUE(fs::is_symlink(TestEnv::TrashedFrom(link)));
  fs::create_directories(folder + "/board.sndl");
  TestEnv::WriteFile(folder + "/board.sndl/leaf.png", "leaf");
  ASSERT_TRUE(Trash::MoveToTrash(folder + "/board.sndl/"));
  EXPECT_EQ(TestEnv::ReadFile((TestEnv::TrashedFrom(folder + "/board.sndl") / "leaf.png").string()), "leaf");

  // What is not there, or cannot go, stays and is told.
  std::string error;
  EXPECT_FALSE(Trash::MoveToTrash(folder + "/missing.jpg", &error));
  EXPECT_NE(error.find("missing.jpg"), std::string::npos);
  TestEnv::WriteFile(folder + "/stays.jpg", "kept");
  {
    TestEnv::TBrokenTrash broken;
    EXPECT_FALSE(Trash::MoveToTrash(folder + "/stays.jpg", &error));
  }
  EXPECT_EQ(TestEnv::ReadFile(folder + "/stays.jpg"), "kept");
  EXPECT_FALSE(error.empty());
}

TEST(Trash, AFileOnAnotherVolumeGoesToThatVolumesOwnTrash) {
  struct stat home {}, shm {};
  if (::stat(TestEnv::TrashRoot().parent_path().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      home.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  // The volume's top is /dev/shm: its trash is ".Trash-" + uid there, and
  // the info file names the path from the top.
  const fs::path trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
  const bool hadTrash = fs::exists(trash);
  const std::string name = "quelda-trash-\xFF-" + std::to_string(::getpid()) + ".jpg";
  const fs::path file = fs::path("/dev/shm") / name;
  TestEnv::WriteFile(file.string(), "far away");
  std::string error;
  ASSERT_TRUE(Trash::MoveToTrash(file.string(), &error)) << error;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(TestEnv::ReadFile((trash / "files" / name).string()), "far away");
  const std::string info = TestEnv::ReadFile((trash / "info" / (name + ".trashinfo")).string());
  EXPECT_NE(info.find("\nPath=quelda-trash-%FF-" + std::to_string(::getpid()) + ".jpg\n"), std::string::npos) << info;
  fs::remove(trash / "files" / name);
  fs::remove(trash / "info" / (name + ".trashinfo"));
  if (!hadTrash) fs::remove_all(trash);
}

TEST(Trash, ManyFilesGoTogetherAsEachWouldAlone) {
  TestEnv::TempDir dir;
  const std::string folder = fs::canonical(dir.Path()).string();
  const std::string tag = std::to_string(::getpid());
  fs::create_directories(folder + "/a");
  fs::create_directories(folder + "/b");
  // Names that clash with each other and with a file left in the trash
  // without its info, a folder, a missing file, and plain pictures.
  fs::create_directories(TestEnv::TrashRoot() / "files");
  TestEnv::WriteFile(TestEnv::TrashRoot() / "files" / ("orphan-" + tag + ".jpg"), "orphan");
  std::vector<std::string> paths = {folder + "/a/twin-" + tag + ".jpg", folder + "/b/twin-" + tag + ".jpg",
                                    folder + "/orphan-" + tag + ".jpg", folder + "/board-" + tag + ".sndl",
                                    folder + "/missing.jpg"};
  for (int i = 0; i < 8; ++i) paths.push_back(folder + "/p" + std::to_string(i) + ".png");
  paths.push_back(folder + "/p0.png");  // named twice: goes once
  for (const std::string& p : paths) {
    if (p.find("missing") != std::string::npos) continue;
    if (p.find(".sndl") != std::string::npos) {
      fs::create_directories(p);
      TestEnv::WriteFile(p + "/leaf.png", "leaf");
    } else {
      TestEnv::WriteFile(p, "bytes of " + p);
    }
  }
  const std::vector<std::string> why = Trash::MoveAllToTrash(paths);
  ASSERT_EQ(why.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    if (paths[i].find("missing") != std::string::npos) {
      EXPECT_NE(why[i].find("missing.jpg"), std::string::npos);
      continue;
    }
    EXPECT_EQ(why[i], "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(paths[i])));
    const fs::path entry = TestEnv::TrashedFrom(paths[i]);
    ASSERT_FALSE(entry.empty());
    if (paths[i].find(".sndl") != std::string::npos)
      EXPECT_EQ(TestEnv::ReadFile((entry / "leaf.png").string()), "leaf");
    else
      EXPECT_EQ(TestEnv::ReadFile(entry.string()), "bytes of " + paths[i]);
  }
  EXPECT_EQ(TestEnv::ReadFile((TestEnv::TrashRoot() / "files" / ("orphan-" + tag + ".jpg")).string()), "orphan");
  int p0 = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(TestEnv::TrashRoot() / "info"))
    if (TestEnv::ReadFile(e.path().string()).find("/p0.png\n") != std::string::npos) ++p0;
  EXPECT_EQ(p0, 1);

  // A trash that cannot be used: every file stays, each with its reason,
  // and no info file is left behind.
  std::vector<std::string> kept;
  for (int i = 0; i < 6; ++i) {
    kept.push_back(folder + "/k" + std::to_string(i) + ".jpg");
    TestEnv::WriteFile(kept.back(), "kept");
  }
  {
    TestEnv::TBrokenTrash broken;
    for (const std::string& w : Trash::MoveAllToTrash(kept)) EXPECT_FALSE(w.empty());
  }
  for (const std::string& k : kept) {
    EXPECT_EQ(TestEnv::ReadFile(k), "kept");
    EXPECT_FALSE(fs::exists(TestEnv::TrashRoot() / "info" / (fs::path(k).filename().string() + ".trashinfo")));
  }
}
