#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "foundation/QldIo.h"
#include "platform/WorkFolders.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestHttpServer.h"

namespace fs = std::filesystem;

namespace {

std::string LastLogLine() {
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  const size_t at = log.rfind("\r\n");
  // Drop the time stamp ("yyyy-mm-dd hh:nn:ss ").
  return at == std::string::npos ? std::string() : log.substr(at + 2 + 20);
}

class HttpFetch : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
    root_ = std::make_unique<TestEnv::TempDir>();
    fs::create_directories(root_->Path() / "graph");
    TestEnv::WriteFile(*root_ / "graph/vindlegraph.xml", "<VindleGraph/>");
    TestEnv::WriteFile(*root_ / "big.bin", std::string(5000, 'b'));
    server_ = std::make_unique<TestEnv::HttpServer>(root_->Str());
  }
  static void TearDownTestSuite() {
    server_.reset();
    root_.reset();
  }
  void SetUp() override {
    QldIo::SetLogClock([] { return std::time_t{1709622489}; });
    QldIo::SetHttpLimits(Http::TLimits{});
  }
  void TearDown() override {
    QldIo::SetLogClock({});
    QldIo::SetHttpLimits(Http::TLimits{});
  }
  static std::string Url(const std::string& path) { return server_->Url(path); }

  TestEnv::TempDir dir_;
  static std::unique_ptr<TestEnv::TempDir> root_;
  static std::unique_ptr<TestEnv::HttpServer> server_;
};

std::unique_ptr<TestEnv::TempDir> HttpFetch::root_;
std::unique_ptr<TestEnv::HttpServer> HttpFetch::server_;

} // namespace

TEST_F(HttpFetch, ASuccessWritesTheLocalCopyAndLogs) {
  const std::string local = dir_ / "mirror/http/host/vindlegraph.xml";
  std::string content;
  ASSERT_TRUE(QldIo::HttpFetch(Url("/graph/vindlegraph.xml"), local, content, false));
  EXPECT_EQ(content, "<VindleGraph/>");
  EXPECT_EQ(TestEnv::ReadFile(local), "<VindleGraph/>");
  EXPECT_EQ(LastLogLine(), "取得:" + Url("/graph/vindlegraph.xml"));

  // Redirects are followed.
  ASSERT_TRUE(QldIo::HttpFetch(Url("/_test/redirect/graph/vindlegraph.xml"), "", content, false));
  EXPECT_EQ(content, "<VindleGraph/>");

  EXPECT_TRUE(QldIo::HttpFetchToFile(Url("/big.bin"), dir_ / "big.bin"));
  EXPECT_EQ(QldIo::FileSizeOf(dir_ / "big.bin"), 5000);
  EXPECT_EQ(fs::directory_iterator(dir_.Path() / "mirror/http/host")->path().filename(), "vindlegraph.xml");
}

TEST_F(HttpFetch, AnEmptyBodyIsASuccessThatKeepsTheLocalCopy) {
  const std::string local = dir_ / "copy.xml";
  TestEnv::WriteFile(local, "old copy");
  std::string content = "stale";
  EXPECT_TRUE(QldIo::HttpFetch(Url("/_test/empty"), local, content, true));
  EXPECT_EQ(content, "");
  EXPECT_EQ(TestEnv::ReadFile(local), "old copy");
}

TEST_F(HttpFetch, FailuresKeepTheLocalCopyAndFallBackToIt) {
  struct Case {
    std::string url;
    std::string statusLine;  // expected between the two "|" of the log line
  };
  const Case cases[] = {
      {Url("/graph/missing.xml"), "HTTP/1.0 404 File not found"},
      {Url("/_test/status/500"), "HTTP/1.0 500 Internal Server Error"},
      {Url("/_test/loop"), "HTTP/1.0 302 Found"},  // more than five redirects
      {Url("/_test/elsewhere/ftp%3A%2F%2F127.0.0.1%2Fx"), "HTTP/1.0 302 Found"},
      {"http://127.0.0.1:" + std::to_string(TestEnv::ClosedPort()) + "/graph/vindlegraph.xml", ""},
      {"ftp://127.0.0.1:" + std::to_string(server_->Port()) + "/x", ""},
      {"file:///etc/hostname", ""},
  };
  const std::string local = dir_ / "copy.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TestEnv::WriteFile(local, "old copy");
    std::string content = "stale";
    EXPECT_FALSE(QldIo::HttpFetch(c.url, local, content, true));
    EXPECT_EQ(content, "old copy");
    EXPECT_EQ(TestEnv::ReadFile(local), "old copy");
    const std::string line = LastLogLine();
    EXPECT_EQ(line.rfind("取得失敗:", 0), 0u) << line;
    EXPECT_NE(line.find("|" + c.statusLine + "|" + c.url), std::string::npos) << line;

    content = "stale";
    EXPECT_FALSE(QldIo::HttpFetch(c.url, local, content, false));
    EXPECT_EQ(content, "");
  }
  // No local copy to fall back on: still just a failure.
  std::string content = "stale";
  EXPECT_FALSE(QldIo::HttpFetch(Url("/graph/missing.xml"), dir_ / "none.xml", content, true));
  EXPECT_EQ(content, "");
  EXPECT_FALSE(QldIo::HttpFetchToFile(Url("/graph/missing.xml"), dir_ / "none.xml"));
  EXPECT_FALSE(fs::exists(dir_ / "none.xml"));
}

TEST_F(HttpFetch, ASlowServerHitsTheTimeOut) {
  Http::TLimits limits;
  limits.TransferTimeoutMs = 300;
  QldIo::SetHttpLimits(limits);
  TestEnv::WriteFile(dir_ / "copy.xml", "old copy");
  std::string content;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(QldIo::HttpFetch(Url("/_test/slow/3000"), dir_ / "copy.xml", content, true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(content, "old copy");
  EXPECT_EQ(LastLogLine().rfind("取得失敗:", 0), 0u);
}

TEST_F(HttpFetch, ABodyPastTheCapIsAFailureThatWritesNothing) {
  Http::TLimits limits;
  limits.MaxBodyBytes = 1000;
  QldIo::SetHttpLimits(limits);
  const std::string local = dir_ / "copy.bin";
  TestEnv::WriteFile(local, "old copy");
  std::string content;
  EXPECT_FALSE(QldIo::HttpFetch(Url("/big.bin"), local, content, false));         // announced length
  EXPECT_FALSE(QldIo::HttpFetch(Url("/_test/stream/5000"), local, content, false));  // unannounced
  EXPECT_EQ(TestEnv::ReadFile(local), "old copy");
  EXPECT_NE(LastLogLine().find("larger than 1000 bytes"), std::string::npos) << LastLogLine();
  EXPECT_TRUE(QldIo::HttpFetch(Url("/_test/stream/1000"), local, content, false));
  EXPECT_EQ(TestEnv::ReadFile(local), std::string(1000, 'x'));
}

TEST_F(HttpFetch, CredentialsAreUsedButNeverLogged) {
  const std::string base = "http://keeper:s3cr3t@127.0.0.1:" + std::to_string(server_->Port());
  std::string content;
  ASSERT_TRUE(QldIo::HttpFetch(base + "/_test/auth/keeper/s3cr3t", "", content, false));
  EXPECT_EQ(content, "welcome");
  EXPECT_EQ(LastLogLine(), "取得:" + Url("/_test/auth/keeper/s3cr3t"));
  EXPECT_FALSE(QldIo::HttpFetch(base + "/_test/auth/keeper/other", "", content, false));
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_EQ(log.find("keeper:"), std::string::npos);
  EXPECT_EQ(log.find("s3cr3t@"), std::string::npos);
  EXPECT_NE(LastLogLine().find("|HTTP/1.0 401 Unauthorized|" + Url("/_test/auth/keeper/other")), std::string::npos)
      << LastLogLine();
}

TEST(QldIoUrls, DirFileNameAndCredentials) {
  EXPECT_EQ(QldIo::UrlDir("http://h/a/b/graph.xml"), "http://h/a/b/");
  EXPECT_EQ(QldIo::UrlFileName("http://h/a/b/graph.xml"), "graph.xml");
  EXPECT_EQ(QldIo::UrlFileName("http://h/a/"), "");
  EXPECT_EQ(QldIo::UrlDir("graph.xml"), "");
  struct Case {
    const char* url;
    const char* shown;
  };
  for (const Case& c : {Case{"http://u:p@h:80/a/b", "http://h:80/a/b"}, Case{"https://u@h", "https://h"},
                        Case{"http://h/a@b", "http://h/a@b"}, Case{"http://a:b@c@h/x?y=@", "http://h/x?y=@"},
                        Case{"no credentials", "no credentials"}})
    EXPECT_EQ(QldIo::UrlWithoutCredentials(c.url), c.shown);
}

// Links into pages: a browser takes the scheme after dropping blanks and
// control bytes around a link and tabs and line breaks inside it.
TEST(QldIoUrls, PageLinksStartNoSchemeButTheWebsAndMails) {
  struct Case {
    std::string link;
    bool safe;
  };
  const Case cases[] = {
      {"http://h/a", true},      {"HTTPS://h/a", true},         {"mailto:me@h", true},
      {"a.htm", true},           {"sub/a b.htm#x", true},      {"/abs/path", true},
      {"//other.host/x", true},  {"?q=1", true},               {"#top", true},
      {"", true},                {":x", true},                 {"./javascript:x", true},
      {"1a:x", true},            {"a b:c", true},              {"&#106;avascript:x", true},
      {"javascript:x", false},   {"JavaScript:x", false},      {" javascript:x", false},
      {"\x01\x1f javascript:x", false}, {"java\tscript:x", false}, {"java\nscr\ript:x", false},
      {"vbscript:x", false},     {"data:text/html,x", false},  {"file:///etc/passwd", false},
      {"ftp://h/x", false},      {"a+b.c-d:x", false},         {"http\t:x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(QldIo::IsSafePageLink(c.link), c.safe) << c.link;
  // "http\t:" reads as the scheme "http" once the tab is dropped.
  struct Name {
    std::string name;
    std::string link;
    std::string safe;
  };
  const Name names[] = {
      {"a.jpg", "./a.jpg", "a.jpg"},
      {"javascript:alert(document.cookie).jpg", "./javascript%3Aalert%28document.cookie%29.jpg",
       "javascript%3Aalert(document.cookie).jpg"},
      {"100% #1?.png", "./100%25%20%231%3F.png", "100%25 %231%3F.png"},
      {"日本 語.jpg", "./%E6%97%A5%E6%9C%AC%20%E8%AA%9E.jpg", "日本 語.jpg"},
      {"sub/c.png", "./sub/c.png", "sub/c.png"},
      {"a\\b\tc\x7F", "./a%5Cb%09c%7F", "a%5Cb%09c%7F"},
      {"~_-.", "./~_-.", "~_-."},
  };
  for (const Name& n : names) {
    EXPECT_EQ(QldIo::RelativeFileLink(n.name), n.link) << n.name;
    EXPECT_EQ(QldIo::LinkSafeName(n.name), n.safe) << n.name;
    EXPECT_TRUE(QldIo::IsSafePageLink(QldIo::LinkSafeName(n.name))) << n.name;
    EXPECT_EQ(QldIo::PercentDecode(QldIo::RelativeFileLink(n.name)), "./" + n.name) << n.name;
    EXPECT_EQ(QldIo::PercentDecode(QldIo::LinkSafeName(n.name)), n.name) << n.name;
  }
}

TEST(QldIoUrls, LocalPathsOfUrls) {
  struct Case {
    const char* url;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"p://h/a/b/page.html", "p/h/a/b/", "p/h/a/b/page.html"},
      {"http://u:pw@Host:8080/x/y.xml?q=1#f", "http/Host/x/", "http/Host/x/y.xml"},
      {"http://h/graph.xml", "http/h/", "http/h/graph.xml"},
      {"http://h", "http/h/", ""},
      {"http://h/%E6%97%A5/a%20b.xml", "http/h/日/", "http/h/日/a b.xml"},
      {"http://h/a/", "http/h/a/", ""},
      {"http://h/a/..", "http/h/a/", ""},
      {"http://h/a/%2e%2E", "http/h/a/", ""},
      {"http://h/../etc/passwd", "", ""},
      {"http://h/a/%2e%2e/x", "", ""},
      {"http://h/a%2Fb/c", "", ""},
      {"http://h/a%5Cb/c", "", ""},
      {"http://h/a%00/c", "", ""},
      {"http://h//a/c", "", ""},
      {"http://h/./a/c", "", ""},
      {"http:///a/c", "", ""},
      {"http://../a/c", "", ""},
      {"no/scheme/c", "", ""},
      {"http://h/x/a%2Fb.xml", "http/h/x/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QldIo::UrlToLocalPath(c.url), c.folder) << c.url;
    EXPECT_EQ(QldIo::UrlToLocalPathWithProtocol(c.url), c.file) << c.url;
  }
}

TEST(QldIoUrls, MirrorPathsStayInsideTheMirrorFolder) {
  const std::string mirror = WorkFolders::WorkFolder() + "/_remote/";
  EXPECT_EQ(QldIo::RemoteMirrorFolder(), mirror);
  EXPECT_EQ(QldIo::UrlToMirrorFolder("http://h/a/"), mirror + "http/h/a/");
  EXPECT_EQ(QldIo::UrlToMirrorFile("http://h/a/t.txt"), mirror + "http/h/a/t.txt");

  // A refused URL is logged without its credentials.
  EXPECT_EQ(QldIo::UrlToMirrorFile("http://u:pw@h/../x.txt"), "");
  EXPECT_NE(LastLogLine().find("||http://h/../x.txt"), std::string::npos) << LastLogLine();
  EXPECT_EQ(TestEnv::ReadFile(QldIo::LogFileName()).find("pw@"), std::string::npos);

  // A link inside the mirror folder that leads out of it is not followed.
  TestEnv::TempDir outside;
  fs::create_directories(mirror + "http");
  fs::create_directory_symlink(outside.Path(), mirror + "http/evil");
  EXPECT_EQ(QldIo::UrlToMirrorFile("http://evil/x.txt"), "");
  EXPECT_EQ(QldIo::UrlToMirrorFolder("http://evil/a/"), "");
  fs::remove(mirror + "http/evil");
  // Nor one whose target does not exist yet.
  fs::create_symlink(outside.Str() + "/new", mirror + "http/ghost");
  EXPECT_EQ(QldIo::UrlToMirrorFile("http://ghost/x.txt"), "");
  EXPECT_EQ(QldIo::UrlToMirrorFolder("http://h/ghost/"), mirror + "http/h/ghost/");
  fs::create_directories(mirror + "http/h");
  fs::create_symlink("../../../outside-mirror", mirror + "http/h/gone");
  EXPECT_EQ(QldIo::UrlToMirrorFile("http://h/gone"), "");
  fs::remove(mirror + "http/ghost");
  fs::remove(mirror + "http/h/gone");
}
