// The store of FTP hosts that spoke TLS: one host however it is written, a
// store that cannot be read taken as the safe side and never replaced.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/FtpTlsHosts.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

TEST(FtpTlsHosts, OneHostHoweverItIsWrittenAndAnUnreadableStoreIsKept) {
  struct Case {
    std::string Remembered, Asked;
    bool Same;
  } cases[] = {
      {"Example.COM", "example.com:21", true}, {"example.com:21", "EXAMPLE.com", true},
      {"[::1]", "[::1]:21", true},             {"127.0.0.1:2121", "127.0.0.1", false},
      {"example.com", "example.org", false},   {"ftp.example.com:990", "ftp.example.com:990", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Remembered + " / " + k.Asked);
    fs::remove(FtpTlsHosts::StoreFileName());
    EXPECT_FALSE(FtpTlsHosts::SpokeTls(k.Asked));
    ASSERT_TRUE(FtpTlsHosts::Remember(k.Remembered));
    ASSERT_TRUE(FtpTlsHosts::Remember(k.Remembered));  // once is enough
    EXPECT_EQ(FtpTlsHosts::SpokeTls(k.Asked), k.Same);
    EXPECT_TRUE(FtpTlsHosts::SpokeTls(k.Remembered));
    ASSERT_TRUE(FtpTlsHosts::Forget(k.Asked));
    EXPECT_EQ(FtpTlsHosts::SpokeTls(k.Remembered), !k.Same);
  }

  // A store that cannot be read: every host counts as one that spoke TLS,
  // and nothing is written over it.
  ASSERT_TRUE(FtpTlsHosts::Remember("kept.example"));
  const std::string store = FtpTlsHosts::StoreFileName();
  const std::string before = TestEnv::ReadFile(store);
  TestEnv::TNoPermissionOverride noOverride;
  ::chmod(store.c_str(), 0);
  EXPECT_TRUE(FtpTlsHosts::SpokeTls("other.example"));
  std::string error;
  EXPECT_FALSE(FtpTlsHosts::Remember("other.example", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(FtpTlsHosts::Forget("kept.example"));
  ::chmod(store.c_str(), 0600);
  EXPECT_EQ(TestEnv::ReadFile(store), before);
}

} // namespace
