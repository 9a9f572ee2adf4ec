#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

#include "foundation/FList.h"
#include "foundation/Low.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using enum TFileAttr;

namespace {

// A folder with plain, read-only, hidden and special entries.
class FolderScan : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    for (const char* f : {"b.jpg", "C.JPG", "a.png", "ro.jpg", ".hidden.jpg", "notes.txt", "README"})
      TestEnv::WriteFile(dir_ / f, "12345");
    fs::permissions(dir_ / "ro.jpg", fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    fs::create_directory(dir_ / "sub");
    fs::create_directory(dir_ / ".git");
    fs::create_directory(dir_ / "album.jpg");  // a folder whose name fits a picture mask
    ASSERT_EQ(mkfifo((dir_ / "pipe.jpg").c_str(), 0644), 0);
    list_.SetDirectory(dir_.Str());
  }
  Names Scan(std::vector<std::string> masks, TFileType type) {
    list_.Masks = std::move(masks);
    list_.SetFileType(type);
    list_.Update();
    return list_.Items();
  }
  TestEnv::TempDir dir_;
  TFileList list_;
};

} // namespace

TEST_F(FolderScan, DefaultListsPlainFilesOnly) {
  EXPECT_EQ(list_.FileType(), TFileType{ftNormal});
  // No folders, no hidden files, no special files; read-only files stay.
  EXPECT_EQ(Scan({"*.jpg"}, {ftNormal}), (Names{"b.jpg", "C.JPG", "ro.jpg"}));
  EXPECT_EQ(Scan({"*.*"}, {ftNormal}), (Names{"a.png", "b.jpg", "C.JPG", "notes.txt", "README", "ro.jpg"}));
}

TEST_F(FolderScan, AttributeSetsDecideWhatIsListed) {
  struct Case {
    TFileType type;
    Names expect;
  };
  const Case cases[] = {
      {{ftReadOnly, ftArchive, ftNormal}, {"b.jpg", "C.JPG", "ro.jpg"}},                 // 97
      {{ftReadOnly, ftHidden, ftArchive, ftNormal}, {".hidden.jpg", "b.jpg", "C.JPG", "ro.jpg"}},  // 99
      {{ftDirectory}, {"album.jpg"}},
      {{ftDirectory, ftNormal}, {"album.jpg", "b.jpg", "C.JPG", "ro.jpg"}},
      {{ftSystem, ftNormal}, {"b.jpg", "C.JPG", "pipe.jpg", "ro.jpg"}},
      {{ftReadOnly}, {"ro.jpg"}},                                        // without ftNormal the bits must meet
      {{ftArchive}, {"b.jpg", "C.JPG", "ro.jpg"}},
      {{ftHidden}, {".hidden.jpg"}},                                     // delivered, and shares the hidden bit
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan({"*.jpg"}, c.type), c.expect) << "mask " << c.type.Bits();
}

TEST_F(FolderScan, FolderListingShowsDotEntriesButNotHiddenFolders) {
  EXPECT_EQ(Scan({"*.*"}, {ftDirectory}), (Names{".", "..", "album.jpg", "sub"}));
  // Hidden files share the hidden bit, so they come along.
  EXPECT_EQ(Scan({"*.*"}, {ftDirectory, ftHidden}), (Names{".", "..", ".git", ".hidden.jpg", "album.jpg", "sub"}));
}

TEST_F(FolderScan, MasksIgnoreCaseAndEachMaskListsItsOwnMatches) {
  EXPECT_EQ(Scan({"*.JPG", "*.png"}, {ftNormal}), (Names{"a.png", "b.jpg", "C.JPG", "ro.jpg"}));
  // An entry that matches two masks is listed twice.
  EXPECT_EQ(Scan({"b*", "*.jpg"}, {ftNormal}), (Names{"b.jpg", "b.jpg", "C.JPG", "ro.jpg"}));
  EXPECT_EQ(Scan({"?.jpg", "r*e"}, {ftNormal}), (Names{"b.jpg", "C.JPG", "README"}));
  EXPECT_EQ(Scan({}, {ftNormal}), Names{});
  EXPECT_EQ(Scan({"*.gif"}, {ftNormal}), Names{});
}

TEST_F(FolderScan, InfosCarryPackedTimeSizeAndAttributes) {
  const timespec t[2] = {{1709622489, 0}, {1709622489, 0}};  // 2024-03-05 07:08:09
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "b.jpg").c_str(), t, 0), 0);
  fs::resize_file(dir_ / "C.JPG", (int64_t{1} << 32) + 3);  // sparse; only the low 32 bits show
  const Names names = Scan({"*.jpg"}, {ftReadOnly, ftHidden, ftDirectory, ftArchive, ftNormal});
  ASSERT_EQ(names, (Names{".hidden.jpg", "album.jpg", "b.jpg", "C.JPG", "ro.jpg"}));
  const int32_t packed = ((2024 - 1980) << 25) | (3 << 21) | (5 << 16) | (7 << 11) | (8 << 5) | (9 / 2);
  EXPECT_EQ(list_.Info(2).Time, packed);
  EXPECT_EQ(list_.Info(2).Size, 5);
  EXPECT_EQ(list_.Info(2).Attr, FList::faArchive);
  EXPECT_EQ(list_.Info(3).Size, 3);
  EXPECT_EQ(list_.Info(0).Attr, FList::faArchive | FList::faHidden);
  EXPECT_EQ(list_.Info(1).Attr, FList::faDirectory);
  EXPECT_EQ(list_.Info(4).Attr, FList::faArchive | FList::faReadOnly);
  EXPECT_THROW(list_.Info(5), std::out_of_range);

  // A file that has gone before its details were asked for reads as zeros.
  list_.Update();
  fs::remove(dir_ / "b.jpg");
  const TInfo& gone = list_.Info(2);
  EXPECT_EQ(gone.Time, 0);
  EXPECT_EQ(gone.Size, 0);
  EXPECT_EQ(gone.Attr, 0);
}

TEST_F(FolderScan, LinksCountAsWhatTheyLeadTo) {
  fs::create_symlink(dir_ / "b.jpg", dir_ / "link.jpg");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "linkdir.jpg");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling.jpg");
  EXPECT_EQ(Scan({"*.jpg"}, {ftNormal}), (Names{"b.jpg", "C.JPG", "link.jpg", "ro.jpg"}));
  EXPECT_EQ(Scan({"*.jpg"}, {ftDirectory}), (Names{"album.jpg", "linkdir.jpg"}));
}

TEST_F(FolderScan, UpdateRescansAndMissingFoldersGiveNothing) {
  EXPECT_EQ(Scan({"*.png"}, {ftNormal}), Names{"a.png"});
  TestEnv::WriteFile(dir_ / "Z.png", "");
  list_.Update();
  EXPECT_EQ(list_.Items(), (Names{"a.png", "Z.png"}));

  list_.SetDirectory(dir_ / "missing");
  list_.Update();
  EXPECT_EQ(list_.Items(), Names{});
  list_.SetDirectory(dir_ / "a.png");  // not a folder
  list_.Update();
  EXPECT_EQ(list_.Items(), Names{});

  // A trailing "/" changes nothing.
  list_.SetDirectory(dir_.Str() + "/");
  list_.Update();
  EXPECT_EQ(list_.Items(), (Names{"a.png", "Z.png"}));
}

// The order folds ASCII letters to upper case and nothing else, compares bytes
// unsigned and puts a name before the longer names it begins; names that
// differ only in case follow their bytes. Checked on crafted names (letters
// around "_" and "`", UTF-8 bytes whose low seven bits look like letters,
// lengths around eight and sixteen bytes, long shared starts) and on random
// ones, against a plain sort by Low::CompareText.
TEST(FolderScanOrder, FoldsAsciiLettersOnly) {
  const Names crafted = {
      "a_b",      "aZb",       "azb",      "a`b",      "a{b",       "A[b",      "abc",       "ABC",
      "abcd",     "ab",        "日本.jpg", "日本A.jpg", "日本a.jpg", "Ébc",      "ébc",       "z",
      "Z1",       "abcdefgh",  "ABCDEFGH", "abcdefg",  "abcdefghi", "abcdefgH", "ABCDEFGHIJKLMNOP",
      "abcdefghijklmnop",     "abcdefghijklmnoq",     "abcdefghijklmnopq",    "DSC_20240305_101234.jpg",
      "dsc_20240305_101235.jpg", "DSC_20240305_10123.jpg", "~x", "0", "@", "\x7f",
      "Русский", "Ωμέγα", "ạb",  // lead bytes D0, CE and E1 (E1 is "a" plus the top bit)
  };
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const std::string alphabet = "aAbBzZ_`[{@09.~-";
  Names random;
  for (int i = 0; i < 300; ++i) {
    std::string name = next(3) == 0 ? "IMG_2024_" : "";
    for (uint32_t len = 1 + next(20); name.size() < len || name.empty();) {
      const char* const utf8[] = {"é", "日", "Р", "Ω", "ạ"};
      const uint32_t pick = next(static_cast<uint32_t>(alphabet.size()) + 5);
      if (pick < alphabet.size()) name += alphabet[pick];
      else name += utf8[pick - alphabet.size()];
    }
    if (name != "." && name != "..") random.push_back(name);
  }
  for (const Names& names : {crafted, random}) {
    TestEnv::TempDir dir;
    for (const std::string& n : names) TestEnv::WriteFile(dir / n, "");
    TFileList list;
    list.SetDirectory(dir.Str());
    list.SetFileType({ftHidden, ftNormal});  // names may begin with "."
    list.Masks = {"*"};
    list.Update();
    Names expect(names);
    std::sort(expect.begin(), expect.end());
    expect.erase(std::unique(expect.begin(), expect.end()), expect.end());
    std::sort(expect.begin(), expect.end(), [](const std::string& A, const std::string& B) {
      const int c = Low::CompareText(A, B);
      return c != 0 ? c < 0 : A < B;
    });
    EXPECT_EQ(list.Items(), expect);
    // Two masks: every name twice, each pair side by side.
    list.Masks = {"*", "*.*"};
    list.Update();
    Names twice;
    for (const std::string& n : expect) twice.insert(twice.end(), 2, n);
    EXPECT_EQ(list.Items(), twice);
  }
}

TEST(FolderScanEvents, DirectoryChangesAreReportedOnce) {
  struct Probe : TFileList {
    using TFileList::DoChange;
  } list;
  int dirChanges = 0, changes = 0;
  list.OnDirChange = [&](TFileList& sender) {
    EXPECT_EQ(&sender, &list);
    ++dirChanges;
  };
  list.SetDirectory("/tmp");
  list.SetDirectory("/tmp");
  EXPECT_EQ(dirChanges, 1);
  list.SetDirectory("/TMP");  // exact comparison
  EXPECT_EQ(dirChanges, 2);
  list.DoChange();  // nothing assigned: nothing happens
  list.OnChange = [&](TFileList&) { ++changes; };
  list.DoChange();
  EXPECT_EQ(changes, 1);
}

TEST(FolderScanHelpers, MasksAndDosTimes) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"a.jpg", "*.JPG", true},      {"a.jpeg", "*.jpg", false}, {"README", "*.*", true}, {"x", "*", true},
      {"ab.c", "a?.c", true},        {"a.c", "a?.c", false},     {"abcabd", "*abd", true}, {"abc", "a*b*c", true},
      {"ac", "a*b*c", false},        {"日本.png", "*.PNG", true},  {"", "*", true},         {"a", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FList::MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;

  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FList::PackDosTime(315532800), (1 << 21) | (1 << 16));  // 1980-01-01 00:00:00
  EXPECT_EQ(FList::PackDosTime(0), (1 << 21) | (1 << 16));          // before 1980: the first time
  EXPECT_EQ(FList::PackDosTime(4354819199), static_cast<int32_t>(0xFF9FBF7Du));  // 2107-12-31 23:59:59
  EXPECT_EQ(FList::PackDosTime(4354819200 + 86400), static_cast<int32_t>(0xFF9FBF7Du));
}
