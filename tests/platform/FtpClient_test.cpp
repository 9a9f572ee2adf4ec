// The FTP client against a real pyftpdlib server on 127.0.0.1, with the
// faults of tests/support/ftp_server.py.

#include "platform/FtpClient.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/TestEnv.h"
#include "tests/support/TestFtpServer.h"

namespace {

namespace fs = std::filesystem;
using TestEnv::FtpServer;
using TestEnv::FtpServerOptions;

// Scratch folders and a log for one test. Dir is declared first because the initialisers of Root,
// Local and Journal read it. The tests declare their Site before the server and the client, so
// both are destroyed while the folders and Log still exist.
struct Site {
  TestEnv::TempDir Dir;
  std::string Root = Dir / "root";
  std::string Local = Dir / "local";
  std::string Journal = Dir / "journal.txt";
  std::vector<std::string> Log;
  // The default Remote of Settings names this pub folder; creating it creates Root on the way.
  Site() {
    fs::create_directories(Root + "/pub");
    fs::create_directories(Local);
  }
  std::string File(const std::string& Name, const std::string& Bytes) {
    TestEnv::WriteFile(Local + "/" + Name, Bytes);
    return Local + "/" + Name;
  }
  // The login comes from the same options the server was built with. A test that wants a wrong
  // password or a shorter timeout changes the returned copy, which leaves the server's side as it
  // was.
  Ftp::TSettings Settings(const FtpServer& S, const FtpServerOptions& O, const std::string& Remote = "/pub") {
    Ftp::TSettings s;
    s.Host = S.Host();
    s.User = O.User;
    s.Password = O.Password;
    s.Remote = Remote;
    s.ConnectTimeoutMs = 5000;
    s.SilenceTimeoutMs = 5000;
    return s;
  }
  // The handler keeps a pointer to this Site, so the Site must outlive the client's calls.
  void Watch(Ftp::TFtpClient& C) {
    C.OnLog = [this](const std::string& L) { Log.push_back(L); };
  }
  // Commands the server received, without the session number.
  std::vector<std::string> Commands(int* Sessions = nullptr) const {
    // A journal line is a session number, a blank and the command. A session is counted where the
    // number differs from the line before: "1 USER u", "1 CWD /pub", "2 USER u" gives three
    // commands and two sessions. Lines of two sessions mixed together would count more.
    std::vector<std::string> r;
    std::string last;
    int sessions = 0;
    for (const auto& l : TestEnv::JournalLines(Journal)) {
      const auto sp = l.find(' ');
      // The comma keeps both steps under the if. As last starts empty, the first line already
      // counts as a session.
      if (l.substr(0, sp) != last) ++sessions, last = l.substr(0, sp);
      r.push_back(l.substr(sp + 1));
    }
    if (Sessions) *Sessions = sessions;
    return r;
  }
  // Matches anywhere within a log line, so a test need not know what the client writes around a
  // command or a reply.
  bool LogHolds(const std::string& Text) const {
    return std::any_of(Log.begin(), Log.end(), [&](const std::string& L) { return L.find(Text) != std::string::npos; });
  }
};

// A missing entry gives V.size(), so comparing the result with cmds.size() tells present from
// absent. In an EXPECT_LT of two indexes a missing first entry fails but a missing second one
// passes, so the second needs a check of its own.
size_t IndexOf(const std::vector<std::string>& V, const std::string& S) {
  return std::find(V.begin(), V.end(), S) - V.begin();
}

TEST(FtpClient, ListsAndPutsOverOneConnectionInTheGivenTypesAndUtf8Names) {
  Site site;
  FtpServerOptions o;
  o.Journal = site.Journal;
  o.OptsUtf8 = 200;
  FtpServer server(site.Root, o);
  TestEnv::WriteFile(site.Root + "/pub/old.jpg", "old");
  const std::string page = site.File("index.htm", "<html>\n</html>\n");
  // The length is given because the zero byte would end a plain literal early. CR LF and zero
  // inside the data would show up any text conversion of a binary put.
  const std::string photo = site.File("p.jpg", std::string("\xff\xd8\r\n\x00\x01", 6));

  Ftp::TFtpClient c(site.Settings(server, o));
  site.Watch(c);
  std::vector<std::string> names;
  // Nothing opens the connection beforehand: List does, and the puts after it must reuse it, as
  // the session count further down checks.
  ASSERT_TRUE(c.List(names)) << c.LastError();
  EXPECT_EQ(names, std::vector<std::string>{"old.jpg"});
  ASSERT_TRUE(c.Put(page, "index.htm", Ftp::TTransferType::Ascii)) << c.LastError();
  ASSERT_TRUE(c.Put(photo, "写真 1.jpg", Ftp::TTransferType::Binary)) << c.LastError();
  // The percent sign has to reach the disk as itself, not as the start of an escape.
  ASSERT_TRUE(c.Put(photo, "100%.jpg", Ftp::TTransferType::Binary)) << c.LastError();
  EXPECT_TRUE(c.Connected());
  c.Quit();
  EXPECT_FALSE(c.Connected());

  EXPECT_EQ(TestEnv::ReadFile(site.Root + "/pub/index.htm"), "<html>\n</html>\n");
  EXPECT_EQ(TestEnv::ReadFile(site.Root + "/pub/写真 1.jpg"), std::string("\xff\xd8\r\n\x00\x01", 6));
  EXPECT_TRUE(fs::exists(site.Root + "/pub/100%.jpg"));

  int sessions = 0;
  const auto cmds = site.Commands(&sessions);
  EXPECT_EQ(sessions, 1);
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "OPTS UTF8 ON"), 1);
  EXPECT_LT(IndexOf(cmds, "OPTS UTF8 ON"), IndexOf(cmds, "CWD /pub"));
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "CWD /pub"), 1);
  // The type goes before each put.
  const size_t htm = IndexOf(cmds, "STOR index.htm"), jpg = IndexOf(cmds, "STOR 写真 1.jpg");
  // With jpg missing, the backward search for its type would start at the end of the list and
  // could find the TYPE of another command.
  ASSERT_LT(jpg, cmds.size());
  // rbegin() + (size - htm) is the entry just before the STOR: with 10 commands and htm at 6 it is
  // rbegin() + 4, index 5. Searching on towards rend() finds the nearest earlier TYPE, the one in
  // force for that put.
  EXPECT_EQ(*std::find_if(cmds.rbegin() + (cmds.size() - htm), cmds.rend(),
                          [](const std::string& S) { return S.rfind("TYPE", 0) == 0; }),
            "TYPE A");
  EXPECT_EQ(*std::find_if(cmds.rbegin() + (cmds.size() - jpg), cmds.rend(),
                          [](const std::string& S) { return S.rfind("TYPE", 0) == 0; }),
            "TYPE I");
  // The protocol log shows the exchange, never the password.
  EXPECT_TRUE(site.LogHolds("PASS ****"));
  EXPECT_TRUE(site.LogHolds("STOR index.htm"));
  // This proves masking only together with the next check: the server's journal holds the password
  // in full, so it was really sent.
  EXPECT_FALSE(site.LogHolds(o.Password));
  EXPECT_EQ(IndexOf(cmds, "PASS " + o.Password) < cmds.size(), true);  // it did log in
}

TEST(FtpClient, EmptyFolderListsEmptyWhateverTheServerAnswersAndAUtf8RefusalIsNoFailure) {
  // The first case answers the listing with an error and refuses the UTF-8 option. The others
  // spell the folder without its leading slash and with a trailing one. All three must reach the
  // same pub folder, as the file read back at the end of the loop shows.
  struct Case {
    bool Nlst550;
    int OptsUtf8;
    std::string Remote;
  } cases[] = {{true, 501, "/pub"}, {false, 200, "pub"}, {true, 200, "/pub/"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Remote);
    Site site;
    FtpServerOptions o;
    o.Nlst550 = k.Nlst550;
    o.OptsUtf8 = k.OptsUtf8;
    FtpServer server(site.Root, o);
    Ftp::TFtpClient c(site.Settings(server, o, k.Remote));
    // The leftover entry shows that List clears the vector even when there is nothing to list.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(c.List(names)) << c.LastError();
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(c.Connected());
    ASSERT_TRUE(c.Put(site.File("ü.png", "png"), "ü.png", Ftp::TTransferType::Binary)) << c.LastError();
    EXPECT_EQ(TestEnv::ReadFile(site.Root + "/pub/ü.png"), "png");
  }
}

TEST(FtpClient, ARefusedPutFailsAloneAndADroppedConnectionIsReopenedByTheNextCall) {
  Site site;
  FtpServerOptions o;
  o.Journal = site.Journal;
  // Both numbers count STOR commands: the second put is refused, the third loses its connection
  // and the fourth is served normally.
  o.RefuseStor = 2;
  o.DropStor = 3;
  FtpServer server(site.Root, o);
  const std::string big = site.File("big.bin", std::string(4 << 20, 'b'));
  const std::string small = site.File("a.txt", "a");
  Ftp::TFtpClient c(site.Settings(server, o));
  ASSERT_TRUE(c.Put(small, "1.txt", Ftp::TTransferType::Ascii)) << c.LastError();
  EXPECT_FALSE(c.Put(small, "2.txt", Ftp::TTransferType::Ascii));
  EXPECT_NE(c.LastError().find("550"), std::string::npos) << c.LastError();
  EXPECT_TRUE(c.Connected());
  EXPECT_FALSE(c.Put(big, "3.bin", Ftp::TTransferType::Binary));
  EXPECT_FALSE(c.LastError().empty());
  EXPECT_FALSE(c.Connected());
  // The put itself has to connect, log in and change folder again, or 4.txt would not land in pub.
  ASSERT_TRUE(c.Put(small, "4.txt", Ftp::TTransferType::Ascii)) << c.LastError();
  EXPECT_TRUE(fs::exists(site.Root + "/pub/1.txt"));
  EXPECT_FALSE(fs::exists(site.Root + "/pub/2.txt"));
  EXPECT_TRUE(fs::exists(site.Root + "/pub/4.txt"));
  int sessions = 0;
  const auto cmds = site.Commands(&sessions);
  // Puts 1 to 3 share the first session, so the refusal did not cost the connection; put 4 makes
  // the second.
  EXPECT_EQ(sessions, 2);
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "OPTS UTF8 ON"), 2);  // once per connection
}

TEST(FtpClient, WorkEventsKeepComingDuringASlowPutAndAbortOrQuitStopIt) {
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "abort");
    Site site;
    FtpServerOptions o;
    o.Throttle = 64 * 1024;
    FtpServer server(site.Root, o);
    const std::string big = site.File("big.bin", std::string(8 << 20, 'x'));
    Ftp::TFtpClient c(site.Settings(server, o));
    std::vector<Ftp::TWork> seen;
    // Runs inside Put, so the client is stopped from within its own callback. Waiting for four
    // events and some bytes moved makes sure the stop hits a transfer under way.
    c.OnWork = [&](const Ftp::TWork& W) {
      seen.push_back(W);
      if (W.Phase == Ftp::TWorkPhase::Work && W.Done > 0 && seen.size() >= 4) quit ? c.Quit() : c.Abort();
    };
    EXPECT_FALSE(c.Put(big, "big.bin", Ftp::TTransferType::Binary));
    EXPECT_EQ(c.LastError(), quit ? "disconnected" : "aborted");
    EXPECT_FALSE(c.Connected());
    // At least four events came before the stop, and End must still follow it, which makes five.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front().Phase, Ftp::TWorkPhase::Begin);
    EXPECT_EQ(seen.front().Total, int64_t{8} << 20);
    EXPECT_EQ(seen.back().Phase, Ftp::TWorkPhase::End);
    EXPECT_LT(seen.back().Done, int64_t{8} << 20);
    // The client is usable again.
    std::vector<std::string> names;
    // seen already holds more than four entries, so a handler left in place could stop the next
    // call too.
    c.OnWork = nullptr;
    EXPECT_TRUE(c.List(names)) << c.LastError();
  }
}

// A server that takes the bytes slowly through a small receive buffer: the
// last bytes leave the program long before the server has them. Work
// events keep coming until the put ends, and the put fails on silence only.
TEST(FtpClient, APutToASlowServerKeepsItsEventsComingAndTimesOutOnSilenceOnly) {
  struct Case {
    const char* What;
    int Slow;
    bool Succeeds;
  } cases[] = {{"a server that keeps reading", 256 * 1024, true}, {"a server that stops reading", 1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    Site site;
    FtpServerOptions o;
    o.Slow = k.Slow;
    FtpServer server(site.Root, o);
    const std::string bytes(1 << 20, 'x');
    const std::string big = site.File("big.bin", bytes);
    auto s = site.Settings(server, o);
    // Shorter than in Settings, so that the case of the stalled server ends soon.
    s.SilenceTimeoutMs = 2000;
    Ftp::TFtpClient c(s);
    // Connects and logs in before OnWork is set, so the times measured below belong to the big put
    // alone.
    ASSERT_TRUE(c.Put(site.File("small.txt", "s"), "small.txt", Ftp::TTransferType::Ascii)) << c.LastError();
    using TClock = std::chrono::steady_clock;
    std::vector<TClock::time_point> times;
    std::vector<Ftp::TWork> seen;
    // Both vectors grow together, so times[i] is the moment of seen[i].
    c.OnWork = [&](const Ftp::TWork& W) {
      times.push_back(TClock::now());
      seen.push_back(W);
    };
    EXPECT_EQ(c.Put(big, "big.bin", Ftp::TTransferType::Binary), k.Succeeds) << c.LastError();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().Phase, Ftp::TWorkPhase::Begin);
    EXPECT_EQ(seen.back().Phase, Ftp::TWorkPhase::End);
    // From Begin to End. A put lasting 4000 ms must bring at least 4000 / 200 = 20 events, where
    // one every 50 ms would give about 80.
    const double lasted = std::chrono::duration<double, std::milli>(times.back() - times.front()).count();
    double longestGap = 0;
    for (size_t i = 1; i < times.size(); ++i)
      longestGap = std::max(longestGap, std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    // Every 50 ms as asked; the bounds leave room for a busy machine.
    EXPECT_GE(static_cast<double>(seen.size()), lasted / 200) << lasted << " ms";
    EXPECT_LT(longestGap, 1000) << lasted << " ms";
    // Compares Work events only: starting at 2 leaves out Begin, and i + 1 < size leaves out End.
    // With six events i runs from 2 to 4.
    for (size_t i = 2; i + 1 < seen.size(); ++i) EXPECT_GE(seen[i].Done, seen[i - 1].Done);
    if (k.Succeeds) {
      EXPECT_EQ(TestEnv::ReadFile(site.Root + "/pub/big.bin"), bytes);
      EXPECT_TRUE(c.Connected());
    } else {
      EXPECT_NE(c.LastError().find("nothing moved"), std::string::npos) << c.LastError();
      // The silence limit is 2000 ms; the rest is room for the bytes that still moved before the
      // stall and for a slow machine.
      EXPECT_LT(lasted, 10000);
      EXPECT_FALSE(c.Connected());
      // The client is usable again.
      c.OnWork = nullptr;
      std::vector<std::string> names;
      EXPECT_TRUE(c.List(names)) << c.LastError();
    }
  }
}

TEST(FtpClient, ARefusedLoginFailsWithoutShowingThePassword) {
  Site site;
  FtpServerOptions o;
  FtpServer server(site.Root, o);
  auto s = site.Settings(server, o);
  // Only the client's copy changes; the server still expects o.Password.
  s.Password = "wrong-horse-battery";
  Ftp::TFtpClient c(s);
  site.Watch(c);
  std::vector<std::string> names;
  EXPECT_FALSE(c.List(names));
  EXPECT_FALSE(c.Connected());
  EXPECT_FALSE(c.LastError().empty());
  EXPECT_EQ(c.LastError().find(s.Password), std::string::npos);
  // Shows that a password was sent at all, without which its absence from the log would prove
  // nothing.
  EXPECT_TRUE(site.LogHolds("PASS ****"));
  EXPECT_TRUE(site.LogHolds("530"));
  EXPECT_FALSE(site.LogHolds(s.Password));
}

TEST(FtpClient, TlsIsUsedWhenOfferedAndACertificateThatDoesNotVerifyFailsTheRun) {
  Site site;
  FtpServerOptions o;
  o.Journal = site.Journal;
  o.TlsFolder = site.Dir / "certs";
  FtpServer server(site.Root, o);
  const std::string file = site.File("a.htm", "page");
  {
    auto s = site.Settings(server, o);
    s.CaFile = o.TlsFolder + "/ca.pem";
    // The block ends this client before the journal is read and then removed for the second half.
    Ftp::TFtpClient c(s);
    std::vector<std::string> names;
    ASSERT_TRUE(c.List(names)) << c.LastError();
    ASSERT_TRUE(c.Put(file, "a.htm", Ftp::TTransferType::Ascii)) << c.LastError();
  }
  auto cmds = site.Commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.front(), "AUTH TLS");
  EXPECT_LT(IndexOf(cmds, "PROT P"), IndexOf(cmds, "STOR a.htm"));
  EXPECT_EQ(TestEnv::ReadFile(site.Root + "/pub/a.htm"), "page");

  // Without the test's CA the certificate does not verify: no fall-back to
  // a plain login, and nothing said about how a login went.
  fs::remove(site.Journal);
  Ftp::TFtpClient c(site.Settings(server, o));
  std::vector<std::string> names;
  EXPECT_FALSE(c.List(names));
  EXPECT_FALSE(c.Put(file, "b.htm", Ftp::TTransferType::Ascii));
  // A certificate that fails to verify is kept apart from a server that refuses TLS, which is what
  // TlsRefused reports.
  EXPECT_FALSE(c.TlsRefused());
  EXPECT_EQ(c.Security(), Ftp::TSecurity::Unknown);
  cmds = site.Commands();
  EXPECT_EQ(IndexOf(cmds, "USER " + o.User), cmds.size());
  EXPECT_FALSE(fs::exists(site.Root + "/pub/b.htm"));
}

// How the login went, and a server that refuses TLS where it is required
// (asked for, or spoken before by the same client) never hears the user.
TEST(FtpClient, SecuritySaysHowTheLoginWentAndRequiredTlsIsNeverDroppedForAPlainLogin) {
  Site site;
  const std::string file = site.File("a.htm", "page");
  const std::string certs = site.Dir / "certs";
  struct Case {
    const char* What;
    bool TlsServer;
    bool Require;
    Ftp::TSecurity Security;
  } cases[] = {
      {"TLS offered", true, false, Ftp::TSecurity::Tls},
      {"TLS refused", false, false, Ftp::TSecurity::Plain},
      {"TLS refused where required", false, true, Ftp::TSecurity::Unknown},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    // Each round reads only its own commands. On the first there is no journal yet, and fs::remove
    // then just returns false.
    fs::remove(site.Journal);
    FtpServerOptions o;
    o.Journal = site.Journal;
    if (k.TlsServer) o.TlsFolder = certs;
    FtpServer server(site.Root, o);
    auto s = site.Settings(server, o);
    s.CaFile = certs + "/ca.pem";
    s.RequireTls = k.Require;
    Ftp::TFtpClient c(s);
    // !k.Require can stand for success because the one case that requires TLS has a server without
    // it. A case with both set would need a column of its own.
    EXPECT_EQ(c.Put(file, "a.htm", Ftp::TTransferType::Ascii), !k.Require) << c.LastError();
    EXPECT_EQ(c.Security(), k.Security);
    EXPECT_EQ(c.TlsRefused(), k.Require);
    const auto cmds = site.Commands();
    EXPECT_EQ(IndexOf(cmds, "USER " + o.User) < cmds.size(), !k.Require);
  }

  // A client that logged in over TLS meets a plain server where its server
  // was (the same port): the new connection stops before the user name.
  fs::remove(site.Journal);
  FtpServerOptions o;
  o.Journal = site.Journal;
  o.TlsFolder = certs;
  // Held by pointer so that this server can be ended in mid-test and its port taken over by the
  // plain one.
  auto tls = std::make_unique<FtpServer>(site.Root, o);
  auto s = site.Settings(*tls, o);
  s.CaFile = certs + "/ca.pem";
  Ftp::TFtpClient c(s);
  ASSERT_TRUE(c.Put(file, "a.htm", Ftp::TTransferType::Ascii)) << c.LastError();
  EXPECT_EQ(c.Security(), Ftp::TSecurity::Tls);
  c.Quit();
  // The port has to be read before the reset destroys the server.
  o.Port = tls->Port();
  o.TlsFolder.clear();
  tls.reset();
  fs::remove(site.Journal);
  FtpServer plain(site.Root, o);
  // RequireTls was not set for this client, so the refusal rests on its earlier login over TLS.
  EXPECT_FALSE(c.Put(file, "b.htm", Ftp::TTransferType::Ascii));
  EXPECT_TRUE(c.TlsRefused());
  const auto cmds = site.Commands();
  EXPECT_EQ(IndexOf(cmds, "USER " + o.User), cmds.size());
  EXPECT_FALSE(fs::exists(site.Root + "/pub/b.htm"));
}

TEST(FtpClient, UnusableNamesAndHostsAreRefusedBeforeAnythingIsSent) {
  Site site;
  FtpServerOptions o;
  o.Journal = site.Journal;
  FtpServer server(site.Root, o);
  const std::string file = site.File("a.txt", "a");
  Ftp::TFtpClient c(site.Settings(server, o));
  // The name with CR LF would put a second command on the wire if it were sent as given. The one
  // with a zero byte needs its length, or it would shrink to a plain "a".
  const std::vector<std::string> names = {"", ".", "..", "a/b.htm", "a\\b.htm", "a\r\nDELE x.htm", std::string("a\0b", 3),
                                         "tab\t.htm"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(c.Put(file, name, Ftp::TTransferType::Ascii));
    EXPECT_NE(c.LastError().find("remote name refused"), std::string::npos);
  }
  // An empty journal means that not even a login was tried for these names.
  EXPECT_TRUE(site.Commands().empty());
  for (const char* host : {"", "evil.example/x", "user@host", "host name", "h\r\n"}) {
    auto s = site.Settings(server, o);
    s.Host = host;
    Ftp::TFtpClient bad(s);
    EXPECT_FALSE(bad.Put(file, "a.txt", Ftp::TTransferType::Ascii)) << host;
  }
  // A missing local file is also found before connecting, since c has sent nothing so far and the
  // journal must stay empty.
  EXPECT_FALSE(c.Put(site.Local + "/missing.txt", "missing.txt", Ftp::TTransferType::Ascii));
  EXPECT_TRUE(site.Commands().empty());
}

} // namespace

