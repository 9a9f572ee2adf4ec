#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "app/FolderOptions.h"
#include "app/FtpPasswords.h"
#include "foundation/Low.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using namespace FolderOptions;
using namespace std::string_literals;

namespace {

class FtpPassword : public AppTestEnv::SettingsTest {
protected:
  std::string File() const { return OptionFileName(FFolder.Str()); }

  // Whether Needle is in any file of the picture folder.
  bool InFolder(const std::string& Needle) const {
    for (const auto& e : fs::recursive_directory_iterator(FFolder.Path()))
      if (e.is_regular_file() && TestEnv::ReadFile(e.path().string()).find(Needle) != std::string::npos)
        return true;
    return false;
  }
  static std::string Scrambled(const std::string& Plain) {
    std::string s;
    Low::ScrambleText(Plain, false, s);
    return s;
  }
  static uint32_t ModeOf(const std::string& File) {
    struct stat st {};
    return ::stat(File.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
  }

  TestEnv::TempDir FFolder;
};

} // namespace

TEST_F(FtpPassword, NeverWrittenIntoTheFolderButKeptInAPrivateStore) {
  EXPECT_EQ(FtpPasswords::StoreFileName(), Home() + "/config/ORMIELAB/ftp-passwords");
  const mode_t oldMask = ::umask(0);  // even a permissive umask gives an owner-only store
  TOptFtp ftp{"ftp.example.org", "quelda", "s3cret-Pass", "/www/pool"};
  const bool written = WriteOptFtp(File(), ftp);
  ::umask(oldMask);
  ASSERT_TRUE(written);
  EXPECT_EQ(TestEnv::ReadFile(File()),
            "[Ftp]\r\nFtpHost=ftp.example.org\r\nFtpId=quelda\r\nFtpPw=\r\nFtpRemote=/www/pool\r\n");
  EXPECT_FALSE(InFolder("s3cret-Pass"));
  EXPECT_FALSE(InFolder(Scrambled("s3cret-Pass")));
  EXPECT_EQ(ModeOf(FtpPasswords::StoreFileName()), 0600u);

  TOptFtp read;
  DefaultOptFtp(read);
  ReadOptFtp(File(), read);
  EXPECT_EQ(read.FtpPw, "s3cret-Pass");
  EXPECT_EQ(read.FtpRemote, "/www/pool");

  // An empty password removes the entry.
  ftp.FtpPw = "";
  ASSERT_TRUE(WriteOptFtp(File(), ftp));
  std::string found;
  EXPECT_FALSE(FtpPasswords::Find("ftp.example.org", "quelda", found));

  // A store someone opened up is closed again before the next password goes in.
  ::chmod(FtpPasswords::StoreFileName().c_str(), 0644);
  ASSERT_TRUE(FtpPasswords::Store("h", "u", "p"));
  EXPECT_EQ(ModeOf(FtpPasswords::StoreFileName()), 0600u);

  EXPECT_EQ(AppTestEnv::LogText().find("s3cret"), std::string::npos);
}

TEST_F(FtpPassword, AnyTextComesBackUnchanged) {
  const std::string texts[] = {
      "plain",
      " blanks around ",
      "tab\there",
      "line\r\nbreak\n",
      "100%25 %41 %zz %",
      "\"quoted\" 'single' =;[]#",
      "パスワード",
      "\xff\xfe not utf-8",
      "nul\0inside"s,
      "\x7f\x01\x1f",
  };
  int n = 0;
  for (const std::string& t : texts) {
    const std::string host = "host" + std::to_string(n) + "\t%";
    const std::string user = t;  // user names too
    ASSERT_TRUE(FtpPasswords::Store(host, user, t)) << n;
    ++n;
  }
  n = 0;
  for (const std::string& t : texts) {
    std::string got;
    ASSERT_TRUE(FtpPasswords::Find("host" + std::to_string(n) + "\t%", t, got)) << n;
    EXPECT_EQ(got, t) << n;
    ++n;
  }
  // One entry per host and user: a new password replaces the old one, and
  // user names differing in case are different users.
  ASSERT_TRUE(FtpPasswords::Store("h", "User", "one"));
  ASSERT_TRUE(FtpPasswords::Store("h", "user", "two"));
  ASSERT_TRUE(FtpPasswords::Store("h", "User", "three"));
  std::string got;
  ASSERT_TRUE(FtpPasswords::Find("h", "User", got));
  EXPECT_EQ(got, "three");
  ASSERT_TRUE(FtpPasswords::Find("h", "user", got));
  EXPECT_EQ(got, "two");
  const std::string store = TestEnv::ReadFile(FtpPasswords::StoreFileName());
  EXPECT_EQ(store.find("one"), std::string::npos);
  EXPECT_EQ(store.find('\0'), std::string::npos);
}

// An old scrambled password in a file of the folder's own serves the visit;
// it goes into the store only with the web dialog's OK (WriteOptFtp), and
// from a file that is not the folder's own it is not even taken.
TEST_F(FtpPassword, AnOldScrambledPasswordMovesIntoTheStoreOnlyWithTheUsersOk) {
  const std::string ftpSection = "[Ftp]\r\nFtpHost=ftp.example.org\r\nFtpId=quelda\r\nFtpPw=" +
                                 Scrambled("0ld Pass!") + "\r\nFtpRemote=/www\r\n";
  const std::string own = "[FolderSettings]\r\npath=" + FFolder.Str() + "\r\n" + ftpSection;
  TestEnv::WriteFile(File(), own);
  TOptFolder folder;
  TOptHtml html;
  TOptFtp ftp;
  ReadFolderOptions(FFolder.Str(), folder, html, ftp);
  EXPECT_EQ(ftp.FtpPw, "0ld Pass!");
  std::string stored;
  EXPECT_FALSE(FtpPasswords::Find("ftp.example.org", "quelda", stored));
  EXPECT_FALSE(fs::exists(FtpPasswords::StoreFileName()));
  EXPECT_EQ(TestEnv::ReadFile(File()), own);  // reading changes nothing

  // The other writers keep it where it is.
  folder.FolderName = "pool";
  ASSERT_TRUE(WriteOptFolder(File(), folder));
  ASSERT_TRUE(WriteOptHtml(File(), html));
  EXPECT_TRUE(InFolder(Scrambled("0ld Pass!")));
  EXPECT_FALSE(FtpPasswords::Find("ftp.example.org", "quelda", stored));

  // The web dialog's OK stores the password it shows and drops the old one.
  ASSERT_TRUE(WriteOptFtp(File(), ftp));
  EXPECT_FALSE(InFolder(Scrambled("0ld Pass!")));
  EXPECT_NE(TestEnv::ReadFile(File()).find("FtpPw=\r\n"), std::string::npos);
  ASSERT_TRUE(FtpPasswords::Find("ftp.example.org", "quelda", stored));
  EXPECT_EQ(stored, "0ld Pass!");
  TOptFtp again;
  ReadOptFtp(File(), again);
  EXPECT_EQ(again.FtpPw, "0ld Pass!");

  // When the store already holds a password for that host and user, it wins
  // and the file's old one is only dropped.
  ASSERT_TRUE(FtpPasswords::Store("ftp.example.org", "quelda", "newer"));
  TestEnv::WriteFile(File(), own);
  TOptFtp third;
  ReadOptFtp(File(), third);
  EXPECT_EQ(third.FtpPw, "newer");
  ASSERT_TRUE(WriteOptHtml(File(), html));
  EXPECT_FALSE(InFolder(Scrambled("0ld Pass!")));
  ASSERT_TRUE(FtpPasswords::Find("ftp.example.org", "quelda", stored));
  EXPECT_EQ(stored, "newer");

  EXPECT_EQ(AppTestEnv::LogText().find("0ld Pass"), std::string::npos);
}

TEST_F(FtpPassword, AFileThatIsNotTheFoldersOwnGivesNoCredentials) {
  fs::remove(FtpPasswords::StoreFileName());
  ASSERT_TRUE(FtpPasswords::Store("ftp.example.org", "quelda", "mine"));
  const std::string before = TestEnv::ReadFile(FtpPasswords::StoreFileName());
  for (const std::string path : {"", "path=\r\n", "path=/somewhere/else\r\n"}) {
    TestEnv::WriteFile(File(), "[FolderSettings]\r\n" + path +
                                   "[Ftp]\r\nFtpHost=ftp.example.org\r\nFtpId=quelda\r\nFtpPw=" +
                                   Scrambled("theirs") + "\r\nFtpRemote=/www\r\n");
    TOptFolder folder;
    TOptHtml html;
    TOptFtp ftp;
    ReadFolderOptions(FFolder.Str(), folder, html, ftp);
    EXPECT_EQ(ftp.FtpHost, "") << path;
    EXPECT_EQ(ftp.FtpId, "") << path;
    EXPECT_EQ(ftp.FtpPw, "") << path;  // neither theirs nor the store's
    EXPECT_EQ(ftp.FtpRemote, "") << path;
    EXPECT_EQ(TestEnv::ReadFile(FtpPasswords::StoreFileName()), before) << path;
  }
}

TEST_F(FtpPassword, AStoreThatCannotBeReadIsNeverReplacedAndTheOldPasswordStays) {
  ASSERT_TRUE(FtpPasswords::Store("other.host", "me", "keep me"));
  const std::string store = FtpPasswords::StoreFileName();
  const std::string before = TestEnv::ReadFile(store);
  const std::string old = "[Ftp]\r\nFtpHost=h\r\nFtpId=u\r\nFtpPw=" + Scrambled("old") + "\r\n";
  TestEnv::WriteFile(File(), old);
  ::chmod(store.c_str(), 0);
  std::string error;
  {
    TestEnv::TNoPermissionOverride asUser;
    TOptFtp ftp;
    ReadOptFtp(File(), ftp);
    EXPECT_EQ(ftp.FtpPw, "old");  // still serves this visit
    ftp.FtpPw = "typed";
    EXPECT_FALSE(WriteOptFtp(File(), ftp, &error));
    TOptFolder folder;
    EXPECT_TRUE(WriteOptFolder(File(), folder));
    // Neither writer drops the old password while the store cannot take it.
    EXPECT_TRUE(InFolder("FtpPw=" + Scrambled("old")));
  }
  ::chmod(store.c_str(), 0600);
  EXPECT_NE(error.find(store), std::string::npos) << error;
  EXPECT_FALSE(InFolder("typed"));
  EXPECT_EQ(TestEnv::ReadFile(store), before);
  const std::string log = AppTestEnv::LogText();
  EXPECT_EQ(log.find("typed"), std::string::npos);
  EXPECT_EQ(log.find("keep me"), std::string::npos);
}
