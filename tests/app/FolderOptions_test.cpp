/*
 * Checks how a folder's option file is read, written and edited through the folder dialog. Options
 * pass from the file into three records, for the folder, the web pages and the transfer, and the
 * folder's record goes on into the dialog's controls and back. Reading takes the values already in
 * a record as defaults, so the values a test sets beforehand are part of the case. Ownership runs
 * through it too: a file whose stored path is not the opened folder gives up its unattended
 * settings until the dialog is accepted. The last tests cover damaged, unreadable and unwritable
 * files, where the old bytes must survive.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/stat.h>

#include "app/FolderOptions.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using namespace FolderOptions;
using UserFiles::TFileState;
using namespace std::string_literals;

namespace {

// Each test gets a fresh temporary folder, since gtest builds a new fixture object per test, and
// File() names the option file in it.
class OptionFile : public AppTestEnv::SettingsTest {
protected:
  std::string File() const { return OptionFileName(FFolder.Str()); }
  TestEnv::TempDir FFolder;
};

// The exact bytes after all three writers have run on a missing file in the order folder, web,
// transfer: CRLF line ends, an empty line between sections and none after the last.
const char kAllDefaults[] =
    "[DataBase]\r\n"
    "Format=vindle.txt\r\n"
    "DbExt=txt\r\n"
    "\r\n"
    "[FolderSettings]\r\n"
    "path=\r\n"
    "ReferentialWeb=\r\n"
    "FolderType=\r\n"
    "FolderName=\r\n"
    "FolderID=\r\n"
    "FolderDescription=\r\n"
    "Resume=1\r\n"
    "AutoMakePages=0\r\n"
    "AutoMakePagesMonitor=1\r\n"
    "AutoMakePagesDelay=600\r\n"
    "QuickWebDelay=100\r\n"
    "AutoPushPages=0\r\n"
    "UnTangleOn=1\r\n"
    "PopAfterFloating=1\r\n"
    "FixZOrder=0\r\n"
    "DelAbsentQld=1\r\n"
    "NeglectHiddenFile=1\r\n"
    "NewnamePrefix=file\r\n"
    "\r\n"
    "[HtmlMaker]\r\n"
    "OutPath=\r\n"
    "MainTemplate=\r\n"
    "\r\n"
    "[Ftp]\r\n"
    "FtpHost=\r\n"
    "FtpId=\r\n"
    "FtpPw=\r\n"
    "FtpRemote=\r\n";

} // namespace

TEST_F(OptionFile, DefaultsAreWrittenInTheirSectionsAndOrder) {
  TOptFolder folder;
  folder.AutoMakePages = true;  // something DefaultOptFolder must undo
  TOptHtml html;
  // OutFile has no key in the file, so the text comparison below cannot show that it was reset; it
  // is checked by itself.
  html.OutFile = "other.htm";
  TOptFtp ftp;
  ftp.FtpHost = "h";
  DefaultOptFolder(folder);
  DefaultOptHtml(html);
  DefaultOptFtp(ftp);
  EXPECT_EQ(html.OutFile, "index.htm");
  ASSERT_TRUE(WriteOptFolder(File(), folder));
  ASSERT_TRUE(WriteOptHtml(File(), html));
  ASSERT_TRUE(WriteOptFtp(File(), ftp));
  EXPECT_EQ(TestEnv::ReadFile(File()), kAllDefaults);
}

TEST_F(OptionFile, ReadingTakesTheCurrentValuesAsDefaults) {
  TestEnv::WriteFile(File(),
                     "[FolderSettings]\r\n"
                     "FolderName=海の写真\r\n"
                     "Resume=0\r\n"
                     "AutoMakePages=5\r\n"            // any non-zero number is true
                     "UnTangleOn=yes\r\n"             // not a number: the current value
                     "AutoMakePagesDelay=12x\r\n"
                     "QuickWebDelay=99999999999\r\n"  // outside int32: the current value
                     "[DataBase]\r\n"
                     "DbExt=key\r\n"
                     "[HtmlMaker]\r\n"
                     "OutPath=/srv/www/pool\r\n");
  // These three start away from their defaults (1, 100 and "file"), so that keeping the current
  // value can be told from falling back to the default.
  TOptFolder o;
  o.UnTangleOn = false;
  o.QuickWebDelay = 33;
  o.NewnamePrefix = "current";
  EXPECT_EQ(ReadOptFolder(File(), o), TFileState::Sound);
  EXPECT_EQ(o.FolderName, "海の写真");
  EXPECT_EQ(o.Resume, 0);
  EXPECT_TRUE(o.AutoMakePages);
  EXPECT_FALSE(o.UnTangleOn);
  // "12x" is refused as a whole; taking the leading digits would give 12. The 600 is what the
  // record held before.
  EXPECT_EQ(o.AutoMakePagesDelay, 600);
  EXPECT_EQ(o.QuickWebDelay, 33);
  EXPECT_EQ(o.NewnamePrefix, "current");
  EXPECT_EQ(o.DbExt, "key");
  EXPECT_EQ(o.Format, "vindle.txt");

  TOptHtml h;
  h.OutFile = "typed.htm";
  EXPECT_EQ(ReadOptHtml(File(), h), TFileState::Sound);
  EXPECT_EQ(h.OutPath, "/srv/www/pool");
  EXPECT_EQ(h.OutFile, "typed.htm");  // never in the file

  // A missing file leaves the records as they are.
  TOptFolder kept;
  kept.Resume = 0;
  kept.path = "/somewhere";
  EXPECT_EQ(ReadOptFolder(FFolder / "none.qlc", kept), TFileState::Missing);
  EXPECT_EQ(kept.Resume, 0);
  EXPECT_EQ(kept.path, "/somewhere");

  // Resume is a byte: a number that does not fit keeps the current value.
  TestEnv::WriteFile(File(), "[FolderSettings]\r\nResume=300\r\n");
  TOptFolder r;
  ReadOptFolder(File(), r);
  // The record starts at 1 and keeps it. Cutting 300 down to a byte would have given 44.
  EXPECT_EQ(r.Resume, 1);
}

TEST_F(OptionFile, EachWriterRewritesOnlyItsOwnSections) {
  const std::string before =
      "; notes of the user\r\n"
      "[Custom]\r\n"
      "Anything=kept\r\n"
      "\r\n"
      "[FolderSettings]\r\n"
      "FolderName=old\r\n"
      "Unknown=kept too\r\n"
      "\r\n"
      "[HtmlMaker]\r\n"
      "OutPath=/old/out\r\n"
      "[Ftp]\r\n"
      "FtpHost=ftp.example.org\r\n"
      "FtpRemote=/www\r\n";
  TestEnv::WriteFile(File(), before);

  TOptHtml h;
  h.OutPath = "/new/out";
  ASSERT_TRUE(WriteOptHtml(File(), h));
  std::string expected = before;
  // 18 is the length of the replaced line: 8 for "OutPath=", 8 for "/old/out" and 2 for CRLF.
  // MainTemplate appears because the writer adds the keys its section lacked; every other byte
  // must stay.
  expected.replace(expected.find("OutPath=/old/out\r\n"), 18, "OutPath=/new/out\r\nMainTemplate=\r\n");
  EXPECT_EQ(TestEnv::ReadFile(File()), expected);

  TOptFolder o;
  o.FolderName = "new";
  ASSERT_TRUE(WriteOptFolder(File(), o));
  const std::string text = TestEnv::ReadFile(File());
  const std::string head = "; notes of the user\r\n[Custom]\r\nAnything=kept\r\n\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  // Keys the file lacked go after the section's last key, as they always did.
  EXPECT_NE(text.find("[FolderSettings]\r\nFolderName=new\r\nUnknown=kept too\r\npath=\r\nReferentialWeb=\r\n"
                      "FolderType=\r\nFolderID=\r\n"),
            std::string::npos)
      << text;
  // New keys go in ahead of the empty line that closes the section, so the gap before the next
  // header is kept, and so is the web writer's earlier result.
  EXPECT_NE(text.find("NewnamePrefix=file\r\n\r\n[HtmlMaker]\r\nOutPath=/new/out\r\n"), std::string::npos) << text;
  // The section still has just its two keys: the folder's writer did not fill in FtpId or FtpPw.
  EXPECT_NE(text.find("[Ftp]\r\nFtpHost=ftp.example.org\r\nFtpRemote=/www\r\n"), std::string::npos) << text;
  // The file had no such section, so the writer has to create it. Its place is left open; only its
  // content is checked.
  EXPECT_NE(text.find("[DataBase]\r\nFormat=vindle.txt\r\nDbExt=txt\r\n"), std::string::npos) << text;
}

TEST_F(OptionFile, AFileThatIsNotTheFoldersOwnRunsNothingUnattendedUntilTheDialogSavesIt) {
  TestEnv::TempDir other;
  const std::string here = FFolder.Str();
  struct Case {
    std::string stored;  // path in the file
    std::string opened;  // folder opened
    bool copied;
  };
  // The first five are spellings of one folder, which must compare equal despite a trailing or
  // doubled slash, "/." or a detour through "..". The others are empty, absent or name another
  // place, and count as copied.
  const Case cases[] = {
      {here, here, false},
      {here + "/", here, false},   // the command line gives a trailing "/"
      {here, here + "/", false},
      {here + "//", here + "/.", false},
      {here + "/../" + FFolder.Path().filename().string(), here, false},
      {"", here, true},            // an empty path: made elsewhere, by hand or received
      {"-", here, true},           // (no path key at all)
      {other.Str(), here, true},
      {other.Str() + "/", here, true},
      {"C:\\pictures\\pool\\", here, true},
  };
  for (const Case& c : cases) {
    // "-" stands for leaving the line out, which differs from an empty value in the file but must
    // be treated alike.
    const std::string path = c.stored == "-" ? std::string() : "path=" + c.stored + "\r\n";
    TestEnv::WriteFile(File(), "[FolderSettings]\r\n" + path +
                                   "AutoMakePages=1\r\nAutoPushPages=1\r\nAutoMakePagesMonitor=0\r\n"
                                   "ReferentialWeb=http://127.0.0.1:9/vindlegraph.xml\r\n"
                                   "[HtmlMaker]\r\nOutPath=/out\r\n[Ftp]\r\nFtpHost=ftp.example.org\r\nFtpId=me\r\n");
    const std::string before = TestEnv::ReadFile(File());
    TOptFolder o;
    TOptHtml h;
    TOptFtp f;
    bool held = false;
    ReadFolderOptions(c.opened, o, h, f, &held);
    EXPECT_EQ(OwnedBy(o, c.opened), !c.copied) << c.stored << " opened as " << c.opened;
    EXPECT_EQ(o.AutoMakePages, !c.copied) << c.stored << " opened as " << c.opened;
    EXPECT_EQ(o.AutoPushPages, !c.copied) << c.stored << " opened as " << c.opened;
    // This one runs the other way round: the file says 0, so a copied file gives true, the
    // default, and an owned one gives false.
    EXPECT_EQ(o.AutoMakePagesMonitor, c.copied) << c.stored << " opened as " << c.opened;
    EXPECT_EQ(f.FtpHost, c.copied ? "" : "ftp.example.org") << c.stored << " opened as " << c.opened;
    EXPECT_EQ(held, c.copied) << c.stored << " opened as " << c.opened;
    // The dialogs still show what the file holds.
    EXPECT_EQ(o.ReferentialWeb, "http://127.0.0.1:9/vindlegraph.xml");
    EXPECT_EQ(h.OutPath, "/out");
    EXPECT_EQ(o.path, c.stored == "-" ? "" : c.stored);
    EXPECT_EQ(TestEnv::ReadFile(File()), before);  // the file is not changed
  }
  EXPECT_NE(AppTestEnv::LogText().find("is not this folder's own"), std::string::npos);

  // After OK in the folder dialog the file belongs here, and its own
  // settings apply from the next opening; where the pages go and where they
  // are sent the user sets in the web dialog, since the file's were never
  // the user's choice.
  TOptFolder o;
  TOptHtml h;
  TOptFtp f;
  // The file is still the one from the last case, with a foreign path, so this part starts from a
  // copied file.
  ReadFolderOptions(here + "/", o, h, f);
  ASSERT_FALSE(o.AutoMakePages);
  ASSERT_EQ(h.OutPath, "/out");
  TFolderDlgControls dlg;
  LoadOptions(o, dlg);
  // These two controls carry AutoMakePages and AutoPushPages. Reading had cleared both, so ticking
  // them is the user's own choice.
  dlg.CheckBox2 = dlg.CheckBox3 = true;
  // Accepting stores the opened folder as the path, without its trailing slash, and empties the
  // web and transfer records, because the old path was foreign.
  ASSERT_TRUE(AcceptFolderDlg(dlg, o, h, f, here + "/"));
  EXPECT_EQ(o.path, here);
  EXPECT_EQ(h.OutPath, "");
  EXPECT_EQ(f.FtpHost, "");
  // Reading again shows that the emptied values and the new path reached the file and not just the
  // records.
  ReadFolderOptions(here + "/", o, h, f);
  EXPECT_TRUE(o.AutoMakePages);
  EXPECT_TRUE(o.AutoPushPages);
  EXPECT_EQ(o.path, here);
  EXPECT_EQ(o.ReferentialWeb, "http://127.0.0.1:9/vindlegraph.xml");  // shown in the dialog, so the user's
  EXPECT_EQ(h.OutPath, "");
  EXPECT_EQ(f.FtpHost, "");
  EXPECT_EQ(f.FtpId, "");

  // Once the file is the folder's own, what the web dialog set stays.
  h.OutPath = "/mine";
  f = TOptFtp{"ftp.mine.example", "me", "pw", "/www"};
  ASSERT_TRUE(WriteOptHtml(File(), h));
  ASSERT_TRUE(WriteOptFtp(File(), f));
  // The same call as before, but the stored path now matches, so the web and transfer settings
  // must come through untouched.
  ASSERT_TRUE(AcceptFolderDlg(dlg, o, h, f, here));
  ReadFolderOptions(here, o, h, f);
  EXPECT_EQ(h.OutPath, "/mine");
  EXPECT_EQ(f.FtpHost, "ftp.mine.example");
  EXPECT_EQ(f.FtpPw, "pw");
}

TEST_F(OptionFile, TheDialogShowsDelaysInSecondsAndStoresTenths) {
  struct Case {
    int32_t stored;
    const char* shown;
    const char* typed;
    int32_t written;
  };
  // Division drops the fraction toward zero: 75 is shown as 7 and written back as 70, and -75
  // gives -7 and then -70. 300000000 times 10 would be 3000000000, above INT32_MAX, so the result
  // stops at the limit.
  const Case cases[] = {
      {600, "60", "7", 70},
      {75, "7", "7", 70},           // shown div 10, written back times 10
      {75, "7", "abc", 70},         // not a number: the old value div 10 times 10
      {75, "7", "", 70},
      {75, "7", "1.5", 70},
      {100, "10", " 12 ", 120},
      {100, "10", "-3", -30},
      {100, "10", "300000000", INT32_MAX},  // times 10 stays within int32
      {100, "10", "-300000000", INT32_MIN},
      {-75, "-7", "x", -70},
  };
  for (const Case& c : cases) {
    TOptFolder o;
    o.AutoMakePagesDelay = c.stored;
    o.QuickWebDelay = c.stored;
    TFolderDlgControls d;
    LoadOptions(o, d);
    EXPECT_EQ(d.LabeledEdit3, c.shown);
    EXPECT_EQ(d.LabeledEdit4, c.shown);
    d.LabeledEdit3 = d.LabeledEdit4 = c.typed;
    // A new record holds 600 for the first delay, yet unreadable text must give 70 from a stored
    // 75. The old value therefore has to travel in the dialog's data, not in the record being
    // filled.
    TOptFolder out;
    StoreOptions(d, out);
    EXPECT_EQ(out.AutoMakePagesDelay, c.written) << c.typed;
    EXPECT_EQ(out.QuickWebDelay, c.written) << c.typed;
  }
}

TEST_F(OptionFile, TheDialogRoundTripsEveryField) {
  TOptFolder o;
  o.path = "/kept/by/the/copy";
  o.Resume = 0;
  o.FixZOrder = true;
  o.DelAbsentQld = false;
  o.NeglectHiddenFile = true;
  o.PopAfterFloating = false;
  o.AutoMakePages = true;
  o.AutoPushPages = true;
  o.AutoMakePagesMonitor = false;
  o.Format = "keys.txt";
  o.DbExt = "db";
  o.UnTangleOn = false;
  o.NewnamePrefix = "pic";
  o.FolderType = "album";
  o.FolderID = "id7";
  o.FolderName = "題名";
  o.FolderDescription = "説明文";
  o.ReferentialWeb = "http://example.org/vindlegraph.xml";
  TFolderDlgControls d;
  LoadOptions(o, d);
  EXPECT_FALSE(d.CheckBox1);
  EXPECT_TRUE(d.CheckBox5);
  EXPECT_FALSE(d.CheckBox6);
  // The box asks for hidden files to be included, so it shows the opposite of NeglectHiddenFile.
  EXPECT_FALSE(d.CheckBox7);
  EXPECT_FALSE(d.CheckBox9);
  EXPECT_TRUE(d.CheckBox2);
  EXPECT_TRUE(d.CheckBox3);
  EXPECT_FALSE(d.CheckBox8);
  EXPECT_EQ(d.LabeledEdit1, "keys.txt");
  EXPECT_EQ(d.LabeledEdit2, "db");
  EXPECT_FALSE(d.CheckBox4);
  EXPECT_EQ(d.LabeledEdit5, "pic");
  EXPECT_EQ(d.LabeledEditFType, "album");
  EXPECT_EQ(d.LabeledEditFID, "id7");
  EXPECT_EQ(d.LabeledEditFTitle, "題名");
  EXPECT_EQ(d.LabeledEditFDcrpt, "説明文");
  EXPECT_EQ(d.LabeledEditRefURL, "http://example.org/vindlegraph.xml");

  TOptFolder back;
  StoreOptions(d, back);
  TFolderDlgControls again;
  LoadOptions(back, again);
  // The path is not among the controls checked above, but it must pass through the dialog's data,
  // or storing would lose which folder owns the file.
  EXPECT_EQ(back.path, o.path);
  EXPECT_EQ(back.FolderDescription, o.FolderDescription);
  EXPECT_EQ(back.Resume, 0);

  // "隠しファイルを対象にする" set: NeglectHiddenFile is stored as 0; Resume as 1.
  d.CheckBox7 = true;
  d.CheckBox1 = true;
  TOptHtml html;
  TOptFtp ftp;
  ASSERT_TRUE(AcceptFolderDlg(d, back, html, ftp, FFolder.Str()));
  const std::string text = TestEnv::ReadFile(File());
  EXPECT_NE(text.find("NeglectHiddenFile=0\r\n"), std::string::npos);
  EXPECT_NE(text.find("Resume=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("FolderName=題名\r\n"), std::string::npos);
}

TEST_F(OptionFile, AFileThatBeginsWithTwoByteOrderMarksReadsTheSameOnceWrittenBack) {
  // Saved by two editors in turn: the second mark once read as text made
  // the first section no section, and, written back, a section again.
  const std::string bom = "\xEF\xBB\xBF";
  // The second ending adds the byte 0xFF, which no valid UTF-8 text contains, so the marks must be
  // handled alike in a file that is not clean UTF-8.
  for (const std::string& tail : {std::string(), std::string("\xFF stray byte\r\n")}) {
    TestEnv::WriteFile(File(), bom + bom + "[DataBase]\r\nFormat=keys.txt\r\n" + tail);
    TOptFolder o;
    TOptHtml h;
    TOptFtp f;
    ReadFolderOptions(FFolder.Str(), o, h, f);
    EXPECT_EQ(o.Format, "keys.txt");
    o.Format = "other.txt";
    // Writing and reading again is the point here: the changed value must land in the section that
    // was read, so that the next read finds it and not the old one.
    ASSERT_TRUE(WriteOptFolder(File(), o));
    TOptFolder r;
    EXPECT_EQ(ReadOptFolder(File(), r), TFileState::Sound);
    EXPECT_EQ(r.Format, "other.txt");
  }
}

TEST_F(OptionFile, ADamagedOptionFileGivesTheDefaultsAndIsKeptAsBak) {
  // The s suffix keeps the zero bytes; a plain literal would end at the first. The second text has
  // a readable delay of 70 at its start, so the default of 600 found below shows that no part of
  // it was used.
  const std::string cases[] = {
      "\0\0\0\x01binary"s,
      // Larger than any option file (a folder from someone else may hold
      // anything): not even read.
      "[FolderSettings]\r\nAutoMakePagesDelay=70\r\n" + std::string(UserFiles::MaxIniBytes, '\n'),
  };
  for (const std::string& damaged : cases) {
    // Removes the copy left by the previous round, so that a .bak found later was made in this
    // one.
    fs::remove(File() + ".bak");
    TestEnv::WriteFile(File(), damaged);
    TOptFolder o;
    TOptHtml h;
    TOptFtp f;
    EXPECT_EQ(ReadFolderOptions(FFolder.Str(), o, h, f), TFileState::Damaged);
    EXPECT_EQ(o.AutoMakePagesDelay, 600);
    EXPECT_NE(AppTestEnv::LogText().find("damaged file " + File()), std::string::npos);
    EXPECT_EQ(TestEnv::ReadFile(File()), damaged);  // reading changes nothing

    o.FolderName = "after";
    // The copy is made by the writer, just before the damaged bytes would be lost, and it must
    // hold them exactly.
    ASSERT_TRUE(WriteOptFolder(File(), o));
    EXPECT_EQ(TestEnv::ReadFile(File() + ".bak"), damaged);
    TOptFolder r;
    EXPECT_EQ(ReadOptFolder(File(), r), TFileState::Sound);
    EXPECT_EQ(r.FolderName, "after");
    // Once replaced, the file is sound and the copy is not made again.
    TestEnv::WriteFile(File() + ".bak", "older copy");
    // A different writer is used on purpose: had it copied the now sound file, the planted text
    // would be gone.
    ASSERT_TRUE(WriteOptHtml(File(), h));
    EXPECT_EQ(TestEnv::ReadFile(File() + ".bak"), "older copy");
  }
}

TEST_F(OptionFile, AWriteIntoAReadOnlyFolderLeavesTheOldFileAndIsReported) {
  // The file must be in place before the folder becomes read-only, because afterwards nothing can
  // be created in it.
  TestEnv::WriteFile(File(), "[FolderSettings]\r\nFolderName=old\r\n");
  ::chmod(FFolder.Path().c_str(), 0555);
  std::string error;
  // Starts as true, so that the false expected below can only come from the call.
  bool written = true;
  {
    // Root is not held back by permission bits, so the write runs while this object is in scope.
    // The block ends before the folder's mode is restored.
    TestEnv::TNoPermissionOverride asUser;
    TOptFolder o;
    o.FolderName = "new";
    written = WriteOptFolder(File(), o, &error);
  }
  ::chmod(FFolder.Path().c_str(), 0755);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find(File()), std::string::npos) << error;
  EXPECT_NE(AppTestEnv::LogText().find(error), std::string::npos);
  EXPECT_EQ(TestEnv::ReadFile(File()), "[FolderSettings]\r\nFolderName=old\r\n");
  // One entry means that only the option file is there: the failed write left no temporary file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder.Path()), fs::directory_iterator()), 1);

  // A file that cannot be read is never replaced.
  ::chmod(File().c_str(), 0);
  {
    TestEnv::TNoPermissionOverride asUser;
    TOptFolder o;
    // Unreadable is kept apart from Damaged: a damaged file may be replaced once copied, but here
    // the contents are unknown and cannot be saved first.
    EXPECT_EQ(ReadOptFolder(File(), o), TFileState::Unreadable);
    EXPECT_EQ(o.FolderName, "");
    // The folder is writable again, so the system would allow putting a new file in place of the
    // old one. The refusal has to come from the writer itself.
    EXPECT_FALSE(WriteOptFolder(File(), o));
  }
  ::chmod(File().c_str(), 0644);
  EXPECT_EQ(TestEnv::ReadFile(File()), "[FolderSettings]\r\nFolderName=old\r\n");
}
