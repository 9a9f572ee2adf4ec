/*
 * Checks that the settings survive a round trip through their file, that the options dialog and
 * the settings agree, and how the readers of config.qlc and .vindle treat odd lines. The file
 * tests put raw text, or nothing, into the fixture's private folder, call ReadRegistry and
 * WriteRegistry, and compare the file or a second read. The window given to ReadRegistry supplies
 * sizes and positions the file lacks; the one given to WriteRegistry supplies the Resume bounds
 * unless it is maximised. Window sizes often differ between calls, so that a number shows where it
 * came from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "app/AppSettings.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using namespace AppSettings;
using UserFiles::TFileState;
using namespace std::string_literals;

namespace {

class Settings : public AppTestEnv::SettingsTest {
protected:
  // Left comes before top: Window(10, 20, 800, 600) is read back as ResumeLeft 10 and ResumeTop
  // 20.
  static TWindowBounds Window(int32_t L, int32_t T, int32_t W, int32_t H,
                              TWindowState S = TWindowState::wsNormal) {
    return TWindowBounds{L, T, W, H, S};
  }
  // ReadRegistry takes a missing cache folder from what the settings already hold, so Cash has to
  // start from the defaults.
  static TAppSettings Fresh() {
    TAppSettings s;
    s.Cash = DefaultCashSettings();
    return s;
  }
  // Asked anew each time, since SetUp points XDG_CONFIG_HOME at another folder for each test.
  static std::string File() { return SettingsFileName(); }
  static void WriteSettings(const std::string& Body) {
    // SetUp only names the settings folder in the environment and does not create it.
    fs::create_directories(fs::path(File()).parent_path());
    TestEnv::WriteFile(File(), Body);
  }
};

} // namespace

TEST_F(Settings, AFreshInstallationReadsTheDefaultsAndWritesEveryValueInOrder) {
  EXPECT_EQ(File(), Home() + "/config/ORMIELAB/Quelda.ini");
  TAppSettings s = Fresh();
  s.Cash.SystemFolder = "/cache/of/the/bank";  // what the bank holds is the default
  EXPECT_EQ(ReadRegistry(s, Window(10, 20, 800, 600)), TFileState::Missing);
  EXPECT_EQ(s.WStat, TWindowState::wsNormal);
  EXPECT_EQ(s.WWidth, 800);
  EXPECT_EQ(s.WHeight, 600);
  EXPECT_TRUE(s.StartupWindowResume);
  EXPECT_EQ(s.ResumeWStat, TWindowState::wsNormal);
  EXPECT_EQ(s.ResumeWidth, 800);
  EXPECT_EQ(s.ResumeHeight, 600);
  EXPECT_EQ(s.ResumeTop, 20);
  EXPECT_EQ(s.ResumeLeft, 10);
  EXPECT_EQ(s.FViewDocMargin, 200);
  EXPECT_EQ(s.StartingFolderMode, 1);
  EXPECT_EQ(s.StartingFolder, "");
  EXPECT_TRUE(s.Cash.UseSystemFolder);
  EXPECT_EQ(s.Cash.SubFolder, "_qldcache");
  EXPECT_EQ(s.Cash.Quality, 75);
  EXPECT_EQ(s.Cash.SystemFolder, "/cache/of/the/bank");

  // WWidth stays 800 while ResumeWidth becomes 900: only the resume values follow the window at
  // exit. The folder argument is written because StartingFolderMode is 1.
  ASSERT_TRUE(WriteRegistry(s, Window(11, 22, 900, 700, TWindowState::wsMinimized), "/pictures/pool"));
  // Compared as a whole, so the order of the keys, the CR LF endings and the numbers of the states
  // (normal 0, minimized 1) are all fixed by this text.
  EXPECT_EQ(TestEnv::ReadFile(File()),
            "[Velmoren]\r\n"
            "WStat=0\r\n"
            "WWidth=800\r\n"
            "WHeight=600\r\n"
            "StartupWindowResume=1\r\n"
            "ResumeWStat=1\r\n"
            "ResumeWidth=900\r\n"
            "ResumeHeight=700\r\n"
            "ResumeTop=22\r\n"
            "ResumeLeft=11\r\n"
            "FViewDocMargin=200\r\n"
            "StartingFolderMode=1\r\n"
            "StartingFolder=/pictures/pool\r\n"
            "CbUseThumbnailCash=1\r\n"
            "CbThumbnailSubDir=_qldcache\r\n"
            "CbThumbnailQuality=75\r\n"
            "CbSystemCashPath=/cache/of/the/bank\r\n");

  // The next start reads back what was written, whatever the window is then.
  TAppSettings next = Fresh();
  EXPECT_EQ(ReadRegistry(next, Window(0, 0, 1, 1)), TFileState::Sound);
  EXPECT_EQ(next.ResumeWStat, TWindowState::wsMinimized);
  EXPECT_EQ(next.ResumeWidth, 900);
  EXPECT_EQ(next.WWidth, 800);
  EXPECT_EQ(next.StartingFolder, "/pictures/pool");
  EXPECT_EQ(next.Cash.SystemFolder, "/cache/of/the/bank");
  // The stored folder does not change the built-in default, which follows QUELDA_WORK. The
  // variable must be set, as a std::string cannot be built from null.
  EXPECT_EQ(DefaultCashSettings().SystemFolder, std::string(std::getenv("QUELDA_WORK")) + "/_cache");
}

TEST_F(Settings, ValuesOutOfRangeFallBackAndOtherContentStays) {
  const std::string other =
      "; kept by hand\r\n"
      "[Other]\r\n"
      "Key=value\r\n";
  // The section name is in lower case to show that case does not count. 7, -1 and 5 lie outside
  // their ranges, "wide" is no number and 99999999999 does not fit in 32 bits.
  WriteSettings(other +
                "[velmoren]\r\n"
                "WStat=7\r\n"
                "ResumeWStat=-1\r\n"
                "StartingFolderMode=5\r\n"
                "WWidth=wide\r\n"
                "ResumeTop=99999999999\r\n"
                "StartupWindowResume=2\r\n"
                "CbUseThumbnailCash=0\r\n"
                "CbThumbnailQuality=$20\r\n"
                "Unknown=stays\r\n");
  TAppSettings s = Fresh();
  EXPECT_EQ(ReadRegistry(s, Window(5, 6, 640, 480)), TFileState::Sound);
  EXPECT_EQ(s.WStat, TWindowState::wsNormal);
  EXPECT_EQ(s.ResumeWStat, TWindowState::wsNormal);
  EXPECT_EQ(s.StartingFolderMode, 1);
  // WWidth and ResumeTop fall back to the window's 640 and 6, not to fixed numbers.
  EXPECT_EQ(s.WWidth, 640);
  EXPECT_EQ(s.ResumeTop, 6);
  EXPECT_TRUE(s.StartupWindowResume);
  EXPECT_FALSE(s.Cash.UseSystemFolder);
  // A leading "$" marks a hexadecimal number: $20 is 2 * 16 = 32.
  EXPECT_EQ(s.Cash.Quality, 32);

  ASSERT_TRUE(WriteRegistry(s, Window(5, 6, 640, 480), "/p"));
  const std::string text = TestEnv::ReadFile(File());
  EXPECT_EQ(text.substr(0, other.size()), other);
  // The section is updated where it stands, under its old spelling, and the bad 7 gives way to the
  // 0 used in its stead.
  EXPECT_NE(text.find("[velmoren]\r\nWStat=0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Unknown=stays\r\n"), std::string::npos) << text;
}

TEST_F(Settings, ExitingMaximisedKeepsTheNormalBoundsOfTheLastExit) {
  TAppSettings s = Fresh();
  ReadRegistry(s, Window(0, 0, 713, 661));
  // This exit with a normal window stores 1000 x 800 at (30, 40), the bounds the later steps must
  // find again.
  ASSERT_TRUE(WriteRegistry(s, Window(30, 40, 1000, 800), ""));

  TAppSettings second = Fresh();
  ReadRegistry(second, Window(30, 40, 1000, 800));
  // The user maximises the window and quits.
  ASSERT_TRUE(WriteRegistry(second, Window(0, 0, 1920, 1080, TWindowState::wsMaximized), ""));
  const std::string text = TestEnv::ReadFile(File());
  // Only the state comes from the maximised window; its 1920 x 1080 must not reach the file, or
  // there would be no normal size to go back to.
  EXPECT_NE(text.find("ResumeWStat=2\r\nResumeWidth=1000\r\nResumeHeight=800\r\nResumeTop=40\r\nResumeLeft=30\r\n"),
            std::string::npos)
      << text;

  // The next start restores the old normal bounds, then maximises.
  TAppSettings third = Fresh();
  ReadRegistry(third, Window(0, 0, 713, 661));
  EXPECT_EQ(third.ResumeWStat, TWindowState::wsMaximized);
  EXPECT_EQ(third.ResumeWidth, 1000);
  EXPECT_EQ(third.ResumeHeight, 800);
  EXPECT_EQ(third.ResumeTop, 40);
  EXPECT_EQ(third.ResumeLeft, 30);
}

TEST_F(Settings, TheDialogExchange) {
  TAppSettings s = Fresh();
  s.StartingFolder = "/fixed";
  s.StartingFolderMode = 2;
  s.StartupWindowResume = false;
  s.Cash.UseSystemFolder = false;
  s.Cash.Quality = 60;
  TOptionDlgControls dlg;
  // Set beforehand to show that FillOptionDlg clears both requests.
  dlg.SetCurrentFolder = dlg.SetCurrentSize = true;
  FillOptionDlg(s, dlg);
  EXPECT_FALSE(dlg.SystemFolderButton);
  EXPECT_TRUE(dlg.SubFolderButton);
  EXPECT_EQ(dlg.SubFolderEdit, "_qldcache");
  EXPECT_EQ(dlg.QualityBar, 60);
  EXPECT_EQ(dlg.SystemFolderEdit, s.Cash.SystemFolder);
  EXPECT_EQ(dlg.StartFolderButton, 2);
  EXPECT_FALSE(dlg.ResumeLayoutButton);
  EXPECT_TRUE(dlg.FixedLayoutButton);
  EXPECT_FALSE(dlg.SetCurrentFolder);
  EXPECT_FALSE(dlg.SetCurrentSize);

  struct Case {
    uint8_t mode;
    bool folderRequest;
    bool resume;
    bool sizeRequest;
    const char* startingFolder;  // after OK
    int32_t wWidth;              // after OK
    const char* writtenFolder;   // in the file
  };
  // In the first row the folder request turns "/fixed" into "/current", and with the fixed layout
  // the size request takes the window's 1024. Where no size request takes effect the width stays
  // 713, which TAppSettings holds before any read.
  const Case cases[] = {
      {2, true, false, true, "/current", 1024, "/current"},
      {2, false, false, false, "/fixed", 713, "/fixed"},
      {2, true, true, true, "/current", 713, "/current"},  // resume: the size request does nothing
      // Mode 1 writes the folder current at exit, not one chosen in the dialog.
      {1, true, false, true, "/current", 1024, "/current"},
      {0, true, true, false, "/fixed", 713, "/fixed"},
  };
  for (const Case& c : cases) {
    // A copy, so each row starts again from "/fixed" and 713.
    TAppSettings t = s;
    TOptionDlgControls d;
    FillOptionDlg(t, d);
    d.StartFolderButton = c.mode;
    d.SetCurrentFolder = c.folderRequest;
    d.ResumeLayoutButton = c.resume;
    d.FixedLayoutButton = !c.resume;
    d.SetCurrentSize = c.sizeRequest;
    d.QualityBar = 90;
    d.SystemFolderButton = true;
    d.SubFolderEdit = "_sub";
    // Accepting also writes the file at once; the read below has no WriteRegistry before it.
    ASSERT_TRUE(AcceptOptionDlg(d, t, Window(1, 2, 1024, 768, TWindowState::wsNormal), "/current"));
    EXPECT_EQ(t.StartingFolderMode, c.mode);
    EXPECT_EQ(t.StartingFolder, c.startingFolder) << int(c.mode);
    EXPECT_EQ(t.WWidth, c.wWidth) << int(c.mode);
    EXPECT_EQ(t.StartupWindowResume, c.resume);
    // The cache values are at once what the bank gets.
    EXPECT_EQ(t.Cash.Quality, 90);
    EXPECT_TRUE(t.Cash.UseSystemFolder);
    EXPECT_EQ(t.Cash.SubFolder, "_sub");
    TAppSettings reread = Fresh();
    ReadRegistry(reread, Window(0, 0, 1, 1));
    EXPECT_EQ(reread.StartingFolder, c.writtenFolder) << int(c.mode);
    EXPECT_EQ(reread.Cash.Quality, 90);
  }
}

TEST_F(Settings, ADamagedFileGivesTheDefaultsAndIsKeptAsBak) {
  // The s suffix keeps the NUL bytes; a plain literal would end at the first one. The last text
  // exceeds MaxIniBytes by the length of its two opening lines.
  const std::string cases[] = {
      "[Velmoren]\r\nWWidth=1000\r\n\0\0\0"s,                         // NUL bytes
      "PK\x03\x04 this is no settings file at all\r\nanother line",  // neither a section nor a name=value line
      // Larger than any settings file: not even read.
      "[Velmoren]\r\nWWidth=1000\r\n" + std::string(UserFiles::MaxIniBytes, '\n'),
  };
  for (const std::string& damaged : cases) {
    WriteSettings(damaged);
    // Leftovers of the previous row would let the checks below pass or fail for the wrong reason.
    fs::remove(File() + ".bak");
    fs::remove(QldIo::LogFileName());
    TAppSettings s = Fresh();
    EXPECT_EQ(ReadRegistry(s, Window(0, 0, 700, 500)), TFileState::Damaged);
    EXPECT_EQ(s.WWidth, 700);
    EXPECT_NE(AppTestEnv::LogText().find("damaged file " + File()), std::string::npos);
    EXPECT_FALSE(fs::exists(File() + ".bak"));  // nothing is touched by reading

    ASSERT_TRUE(WriteRegistry(s, Window(0, 0, 700, 500), ""));
    // After the write the damaged bytes are in the .bak file unchanged, and the settings file is
    // sound again.
    EXPECT_EQ(TestEnv::ReadFile(File() + ".bak"), damaged);
    EXPECT_EQ(ReadRegistry(s, Window(0, 0, 1, 1)), TFileState::Sound);
    EXPECT_EQ(s.WWidth, 700);
  }
}

TEST_F(Settings, AFileThatCannotBeReadIsNeverReplaced) {
  WriteSettings("[Velmoren]\r\nWWidth=1000\r\n");
  ::chmod(File().c_str(), 0);
  // Root may read a file whatever its mode, so asUser has to be in place for mode 0 to count.
  TestEnv::TNoPermissionOverride asUser;
  TAppSettings s = Fresh();
  EXPECT_EQ(ReadRegistry(s, Window(0, 0, 700, 500)), TFileState::Unreadable);
  EXPECT_EQ(s.WWidth, 700);
  std::string error;
  // The content could not be seen and may be good, so writing over it is refused, and the error
  // names the file.
  EXPECT_FALSE(WriteRegistry(s, Window(0, 0, 700, 500), "", &error));
  EXPECT_NE(error.find(File()), std::string::npos);
  ::chmod(File().c_str(), 0600);
  EXPECT_EQ(TestEnv::ReadFile(File()), "[Velmoren]\r\nWWidth=1000\r\n");
  EXPECT_FALSE(fs::exists(File() + ".bak"));
}

TEST_F(Settings, AFailedWriteLeavesTheOldFileAndIsReported) {
  WriteSettings("[Velmoren]\r\nWWidth=1000\r\n");
  // Only the folder becomes read-only; the file keeps its mode. The write still has to fail,
  // because it goes through a new file in this folder.
  const std::string folder = fs::path(File()).parent_path().string();
  ::chmod(folder.c_str(), 0555);
  std::string error;
  {
    TestEnv::TNoPermissionOverride asUser;
    TAppSettings s = Fresh();
    ReadRegistry(s, Window(0, 0, 700, 500));
    EXPECT_FALSE(WriteRegistry(s, Window(0, 0, 640, 480), "", &error));
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_NE(error.find(File()), std::string::npos) << error;
  EXPECT_NE(AppTestEnv::LogText().find(error), std::string::npos);
  EXPECT_EQ(TestEnv::ReadFile(File()), "[Velmoren]\r\nWWidth=1000\r\n");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// ---- config.qlc and .vindle ----------------------------------------------------------

TEST_F(Settings, ConfigurationLines) {
  struct Case {
    const char* text;
    TConfigValues expected;
  };
  // The expected fields are RemoteVindle, RemoteTimeTable, DefaultLbCmd, DefaultRbCmd, AllScreen,
  // ZoomOnLink and ShowButtons. The second row mixes CR LF, LF and lone CR line ends and the case
  // of the names. ZoomOnLink turns on with 2 and ShowButtons with GP=1; a blank beside a number
  // makes it void, and only the first "=" splits a line.
  const Case cases[] = {
      {"", {}},
      {"RemoteVindle=http://example.org/g/vindlegraph.xml\r\n"
       "remotetimetable=http://example.org/table.txt\n"
       "DefaultLbCmd=Slide\r"
       "DEFAULTRBCMD=Zoom\r\n"
       "AllScreen=2\r\nZoomOnLink=2\r\nGP=1\r\n",
       {"http://example.org/g/vindlegraph.xml", "http://example.org/table.txt", "Slide", "Zoom", 2, true, true}},
      // The first line of a name wins; lines without "=" are ignored.
      {"AllScreen=3\r\nno equals sign\r\nAllScreen=1\r\n", {"", "", "", "", 3, false, false}},
      // Values stand as they are: other numbers switch nothing on.
      {"AllScreen=4\r\nZoomOnLink=1\r\nGP=2\r\n", {}},
      {"AllScreen=\r\nZoomOnLink=\r\nGP=\r\n", {}},
      {"AllScreen= 1\r\nGP=1 \r\n", {}},
      {"DefaultLbCmd=a=b\r\n", {"", "", "a=b", "", 0, false, false}},
  };
  TestEnv::TempDir program;
  for (const Case& c : cases) {
    TestEnv::WriteFile(program / "config.qlc", c.text);
    TConfigValues got;
    // Filled with other values first, to show that keys missing from the file are reset, not kept.
    got.AllScreen = 9;
    got.ZoomOnLink = got.ShowButtons = true;
    got.RemoteVindle = "old";
    ReadConfigFile(got, program.Str());
    const TConfigValues& e = c.expected;
    EXPECT_EQ(got.RemoteVindle, e.RemoteVindle) << c.text;
    EXPECT_EQ(got.RemoteTimeTable, e.RemoteTimeTable) << c.text;
    EXPECT_EQ(got.DefaultLbCmd, e.DefaultLbCmd) << c.text;
    EXPECT_EQ(got.DefaultRbCmd, e.DefaultRbCmd) << c.text;
    EXPECT_EQ(got.AllScreen, e.AllScreen) << c.text;
    EXPECT_EQ(got.ZoomOnLink, e.ZoomOnLink) << c.text;
    EXPECT_EQ(got.ShowButtons, e.ShowButtons) << c.text;
  }
}

TEST_F(Settings, TheConfigurationFileBesideTheProgramElseInTheSettingsFolder) {
  TestEnv::TempDir program;
  const std::string settingsConfig = Home() + "/config/ORMIELAB/config.qlc";
  fs::create_directories(fs::path(settingsConfig).parent_path());
  TestEnv::WriteFile(settingsConfig, "DefaultLbCmd=fromSettings\r\n");
  TConfigValues c;
  // The program's folder is still empty, so the file in the settings folder is used.
  ReadConfigFile(c, program.Str());
  EXPECT_EQ(c.DefaultLbCmd, "fromSettings");
  TestEnv::WriteFile(program / "config.qlc", "DefaultLbCmd=fromProgram\r\n");
  ReadConfigFile(c, program.Str());
  EXPECT_EQ(c.DefaultLbCmd, "fromProgram");
  fs::remove(settingsConfig);
  fs::remove(program / "config.qlc");
  ReadConfigFile(c, program.Str());
  // With neither file left, the old "fromProgram" must not stay.
  EXPECT_EQ(c.DefaultLbCmd, "");
  // Shift-JIS text from the Windows program reads as UTF-8.
  TestEnv::WriteFile(program / "config.qlc", "DefaultLbCmd=\x83\x58\x83\x89\x83\x43\x83\x68\r\n");
  ReadConfigFile(c, program.Str());
  EXPECT_EQ(c.DefaultLbCmd, "スライド");
}

TEST_F(Settings, VindleFileLines) {
  struct Case {
    const char* text;
    const char* remoteVindle;
    const char* remoteTimeTable;
  };
  const Case cases[] = {
      {"RemoteVindle=http://a/g.xml\r\nRemoteTimeTable=http://a/t.txt\r\n", "http://a/g.xml", "http://a/t.txt"},
      // An absent key replaces the value from the configuration file with "".
      {"REMOTEVINDLE=http://b/g.xml\r\n", "http://b/g.xml", ""},
      // Other keys have no effect.
      {"DefaultLbCmd=Zoom\r\nAllScreen=1\r\nGP=1\r\n", "", ""},
      {"RemoteVindle=http://c/1.xml\r\nRemoteVindle=http://c/2.xml\r\n", "http://c/1.xml", ""},
  };
  TestEnv::TempDir dir;
  for (const Case& c : cases) {
    TestEnv::WriteFile(dir / "a.vindle", c.text);
    TConfigValues got;
    // Unlike ReadConfigFile, this reader touches only the two remote addresses, so "Slide" has to
    // survive while "config" is replaced even when the key is absent.
    got.RemoteVindle = "config";
    got.RemoteTimeTable = "config";
    got.DefaultLbCmd = "Slide";
    ReadVindleFile(dir / "a.vindle", got);
    EXPECT_EQ(got.RemoteVindle, c.remoteVindle) << c.text;
    EXPECT_EQ(got.RemoteTimeTable, c.remoteTimeTable) << c.text;
    EXPECT_EQ(got.DefaultLbCmd, "Slide");
    EXPECT_EQ(got.AllScreen, 0);
    EXPECT_FALSE(got.ShowButtons);
  }
  // A missing file is not the same as an absent key: it leaves the values as they were, where
  // ReadConfigFile clears them.
  TConfigValues kept;
  kept.RemoteVindle = "config";
  ReadVindleFile(dir / "missing.vindle", kept);
  EXPECT_EQ(kept.RemoteVindle, "config");
}
