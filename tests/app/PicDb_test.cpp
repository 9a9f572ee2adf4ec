// Key records in real text files: loading, saving with the text around the
// block kept, the open state, closing, the web page rows, and saves that fail
// without costing the old file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/PicDb.h"
#include "foundation/QldIoFiles.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"

using namespace std::string_literals;

namespace {

// Checks a key record by the bytes it leaves on disk. A test writes photo.txt in its own temporary
// folder, loads it through Loaded, edits Fields() in place, then ends with SaveToFile, Close or
// the destructor and compares the whole file. The record comes back by pointer so that a test can
// choose when it dies, because a changed record saves itself at that moment. Records are locals of
// the test body, so they are gone before FDir and its folder are.
class PicDbTest : public AppTestEnv::SettingsTest {
protected:
  std::string File(const std::string& Name = "photo.txt") const { return FDir / Name; }
  // A file written by the test, loaded into a new record.
  std::unique_ptr<TPicDbRecord> Loaded(const std::string& Text, bool KeepOpen = false) {
    TestEnv::WriteFile(File(), Text);
    auto record = std::make_unique<TPicDbRecord>();
    record->SetKeepOpen(KeepOpen);
    record->LoadFromFile(File());
    return record;
  }
  void SetValue(TPicDbRecord& Record, const std::string& Name, const std::string& Value) {
    const int32_t i = Record.IndexOfField(Name);
    // A name the record lacks gives a negative index, and the field is then added at the end; this
    // is how the cases without a block get their title line.
    if (i >= 0)
      Record.Fields()[static_cast<size_t>(i)].Value = Value;
    else
      Record.Fields().push_back(TPicDbField{Name, Value, {}, ""});
  }

  TestEnv::TempDir FDir;
};

} // namespace

// The block comes out with CR LF and no spaces around names and values: "id = 7 ,,n" becomes
// "id=7,,n", and the LF file gets CR LF inside the markers only. A text without a block gets one
// appended directly after its last byte, with no line break added.
TEST_F(PicDbTest, SavingRewritesTheBlockAndKeepsTheTextAroundItByteForByte) {
  struct Case {
    const char* what;
    std::string text;
    size_t fields;
    std::string saved;  // after title := "New" and SaveToFile
  } cases[] = {
      {"CR LF", "Memo\r\n<qldkeys>\r\ntitle=Old\r\nid = 7 ,,n\r\n</qldkeys>\r\nrest\r\n", 2,
       "Memo\r\n<qldkeys>\r\ntitle=New\r\nid=7,,n\r\n</qldkeys>\r\nrest\r\n"},
      {"LF", "Memo\n<qldkeys>\ntitle=Old\n</qldkeys>\nrest\n", 1, "Memo\n<qldkeys>\r\ntitle=New\r\n</qldkeys>\nrest\n"},
      {"no block", "plain text", 0, "plain text<qldkeys>\r\ntitle=New\r\n</qldkeys>"},
      {"empty file", "", 0, "<qldkeys>\r\ntitle=New\r\n</qldkeys>"},
      {"bytes around", "\xEF\xBB\xBF\xE9\xA1\x8C\0\t<qldkeys>title=Old</qldkeys>\0x \xE5\x80\xA4"s, 1,
       "\xEF\xBB\xBF\xE9\xA1\x8C\0\t<qldkeys>\r\ntitle=New\r\n</qldkeys>\0x \xE5\x80\xA4"s},
  };
  for (const Case& c : cases) {
    auto record = Loaded(c.text);
    EXPECT_EQ(record->Fields().size(), c.fields) << c.what;
    EXPECT_EQ(record->FileName(), File()) << c.what;
    SetValue(*record, "title", "New");
    record->SaveToFile(File());
    EXPECT_EQ(TestEnv::ReadFile(File()), c.saved) << c.what;

    // Read again, the record holds what was saved.
    TPicDbRecord again;
    again.LoadFromFile(File());
    EXPECT_EQ(again.Fields(), record->Fields()) << c.what;
  }
}

// Record files of other encodings are read as text, and a save replaces only
// the block: the bytes around it stay, and a CP932 file stays CP932.
TEST_F(PicDbTest, OlderShiftJisFilesAreReadAsTextAndStayShiftJis) {
  // "題名=夕日", "メモ" and "日本" in CP932.
  auto record = Loaded("\x83\x81\x83\x82\r\n<qldkeys>\r\n\x91\xE8\x96\xBC=\x97\x5B\x93\xFA\r\n</qldkeys>\r\n"
                       "\x93\xfa\x96\x7b");
  ASSERT_EQ(record->Fields().size(), 1u);
  EXPECT_EQ(record->Fields()[0].Name, "題名");
  EXPECT_EQ(record->Fields()[0].Value, "夕日");
  SetValue(*record, "題名", "日本");
  record->SaveToFile(File());
  EXPECT_EQ(TestEnv::ReadFile(File()),
            "\x83\x81\x83\x82\r\n<qldkeys>\r\n\x91\xE8\x96\xBC=\x93\xfa\x96\x7b\r\n</qldkeys>\r\n\x93\xfa\x96\x7b");

  // Latin-1 ("café") and EUC-JP ("日本") around a block keep their bytes.
  for (const std::string& around : {std::string("caf\xe9\r\n"), std::string("\xc6\xfc\xcb\xdc\r\n")}) {
    auto other = Loaded(around + "<qldkeys>\r\ntitle=Old\r\n</qldkeys>\r\n" + around);
    SetValue(*other, "title", "New");
    other->SaveToFile(File());
    EXPECT_EQ(TestEnv::ReadFile(File()), around + "<qldkeys>\r\ntitle=New\r\n</qldkeys>\r\n" + around);
  }
}

TEST_F(PicDbTest, KeepOpenSkipsASaveOfAnUnchangedBlock) {
  // The same block in two layouts. A write turns loose into tidy even when no field changed, so
  // the file's bytes tell whether a write took place.
  const std::string loose = "<qldkeys>\n title = a \n</qldkeys>\n";
  const std::string tidy = "<qldkeys>\r\ntitle=a\r\n</qldkeys>\n";
  struct Case {
    bool keepOpen;
    bool change;
    std::string saved;
  } cases[] = {
      {true, false, loose},                                               // open, unchanged: nothing written
      {true, true, "<qldkeys>\r\ntitle=b\r\n</qldkeys>\n"},               // open, changed: written
      {false, false, tidy},                                               // not open: written normalised
  };
  for (const Case& c : cases) {
    auto record = Loaded(loose, c.keepOpen);
    EXPECT_EQ(record->StreamOpen(), c.keepOpen);
    // Block() is already the normalised form, not the file's own text. An untouched record
    // therefore counts as unchanged although loose differs from what a save would write.
    EXPECT_EQ(record->Block(), "<qldkeys>\r\ntitle=a\r\n</qldkeys>");
    if (c.change) SetValue(*record, "title", "b");
    record->SaveToFile(File());
    EXPECT_EQ(TestEnv::ReadFile(File()), c.saved) << c.keepOpen << c.change;
    // The stream stays open only after a real write with KeepOpen set; the save that was skipped
    // leaves it closed.
    EXPECT_EQ(record->StreamOpen(), c.keepOpen && c.change);
  }
}

TEST_F(PicDbTest, CloseSavesOnlyAChangedBlockAndThenForgetsTheFile) {
  const std::string loose = "a\n<qldkeys>\n title = a \n</qldkeys>\nb";
  struct Case {
    bool change;
    bool noAutoSave;
    std::string saved;
  } cases[] = {
      {false, false, loose},
      {true, false, "a\n<qldkeys>\r\ntitle=a\r\nid=9\r\n</qldkeys>\nb"},
      {true, true, loose},
  };
  for (const Case& c : cases) {
    auto record = Loaded(loose, true);
    record->SetNoAutoSave(c.noAutoSave);
    if (c.change) record->Fields().push_back(TPicDbField{"id", "9", {}, ""});
    record->Close();
    EXPECT_EQ(TestEnv::ReadFile(File()), c.saved) << c.change << c.noAutoSave;
    // Close resets more than the fields: the KeepOpen flag goes too, so a caller who reuses the
    // record has to set it again before loading.
    EXPECT_TRUE(record->Fields().empty());
    EXPECT_EQ(record->FileName(), "");
    EXPECT_FALSE(record->KeepOpen());
    EXPECT_FALSE(record->StreamOpen());
    EXPECT_EQ(record->Block(), "");
  }

  // Destroying a changed record saves it through Close.
  {
    auto record = Loaded(loose);
    SetValue(*record, "title", "z");
  }
  EXPECT_EQ(TestEnv::ReadFile(File()), "a\n<qldkeys>\r\ntitle=z\r\n</qldkeys>\nb");
}

TEST_F(PicDbTest, SavingAsksFirstAndReportsAroundTheWrite) {
  // The refused turn has to come first: the allowed one leaves other.txt behind, and the check
  // that it does not exist would then fail.
  for (bool allow : {false, true}) {
    auto record = Loaded("<qldkeys>\r\nt=1\r\n</qldkeys>");
    SetValue(*record, "t", "2");
    std::vector<std::string> events;
    record->OnQuerySave = [&](TPicDbRecord& Sender) {
      events.push_back("query " + Sender.FileName());
      return allow;
    };
    record->OnSaving = [&](TPicDbRecord& Sender) { events.push_back("saving " + Sender.Block()); };
    record->OnSaved = [&](TPicDbRecord& Sender) { events.push_back("saved " + Sender.Block()); };
    const std::string other = File("other.txt");
    record->SaveToFile(other);
    if (allow) {
      // The query still names the old file and the saving event still shows the old block t=1;
      // only afterwards do Block() and FileName() give the new values.
      EXPECT_EQ(events, (std::vector<std::string>{"query " + File(), "saving <qldkeys>\r\nt=1\r\n</qldkeys>",
                                                  "saved <qldkeys>\r\nt=2\r\n</qldkeys>"}));
      EXPECT_EQ(record->FileName(), other);
      EXPECT_EQ(TestEnv::ReadFile(other), "<qldkeys>\r\nt=2\r\n</qldkeys>");
    } else {
      EXPECT_EQ(events, (std::vector<std::string>{"query " + File()}));
      EXPECT_FALSE(std::filesystem::exists(other));
    }
    // The handlers hold references to events, which is declared after record and so dies before
    // it. Without this flag the refused record, still changed, would save on destruction and call
    // them on a dead vector.
    record->SetNoAutoSave(true);
  }
}

TEST_F(PicDbTest, LoadingWhatIsNotThereChangesNothing) {
  auto record = Loaded("before<qldkeys>k=v</qldkeys>after");
  record->LoadFromFile(File("missing.txt"));
  std::filesystem::create_directory(File("folder"));
  record->LoadFromFile(File("folder"));
  record->LoadFromFile(File("photo.txt/below"));
  EXPECT_EQ(record->FileName(), File());
  ASSERT_EQ(record->Fields().size(), 1u);
  // Saving under a new name shows that the three loads without a result left the surrounding text
  // alone as well as the field.
  record->SaveToFile(File("copy.txt"));
  EXPECT_EQ(TestEnv::ReadFile(File("copy.txt")), "before<qldkeys>\r\nk=v\r\n</qldkeys>after");

  // A new or cleared record writes the block alone; an empty name writes nothing.
  TPicDbRecord fresh;
  fresh.Fields().push_back(TPicDbField{"a", "1", {"x"}, ""});
  fresh.SaveToFile("");
  fresh.SaveToFile(File("fresh.txt"));
  EXPECT_EQ(TestEnv::ReadFile(File("fresh.txt")), "<qldkeys>\r\na=1,[x]\r\n</qldkeys>");
}

TEST_F(PicDbTest, FileErrorsReachTheCaller) {
  auto record = Loaded("<qldkeys>k=v</qldkeys>");
  {
    // A process with root's rights may read a file of mode 0, so the chmod alone would not make
    // the load fail.
    TestEnv::TNoPermissionOverride noOverride;
    chmod(File().c_str(), 0);
    EXPECT_THROW(record->LoadFromFile(File()), EFileError);
    chmod(File().c_str(), 0644);
  }
  // A read-only record file is made writable and saved.
  SetValue(*record, "k", "w");
  chmod(File().c_str(), 0444);
  record->SaveToFile(File());
  EXPECT_EQ(TestEnv::ReadFile(File()), "<qldkeys>\r\nk=w\r\n</qldkeys>");

  // A folder that cannot take the file.
  SetValue(*record, "k", "x");
  EXPECT_THROW(record->SaveToFile(File("no-such-folder/a.txt")), EFileError);
  // The failed save does not move the record to the new name, so its later save on destruction
  // still goes to photo.txt.
  EXPECT_EQ(record->FileName(), File());
}

TEST_F(PicDbTest, AFileWithStrayMarkersTakesANewBlockThatReadsBack) {
  // Markers out of order or alone: the file has no block. The save puts
  // one in front of the text, where a reader finds it, and keeps every byte
  // of the text; a second save finds the block there.
  for (const std::string& text : {"memo</qldkeys>\r\n<qldkeys>\r\ntitle=Old\r\n</qldkeys>\r\n"s,
                                 "<qldkeys>\r\ntitle=Old\r\n"s, "title=Old\r\n</qldkeys>"s}) {
    SCOPED_TRACE(text);
    auto record = Loaded(text);
    EXPECT_TRUE(record->Fields().empty());
    SetValue(*record, "title", "New");
    record->SaveToFile(File());
    // In front, the new block's own markers are the first of each kind in the file. Appended after
    // a lone opening marker, it would stand behind the stray one, which a reader meets first.
    EXPECT_EQ(TestEnv::ReadFile(File()), "<qldkeys>\r\ntitle=New\r\n</qldkeys>" + text);

    TPicDbRecord again;
    again.LoadFromFile(File());
    ASSERT_EQ(again.Fields().size(), 1u);
    EXPECT_EQ(again.Fields()[0].Value, "New");
    again.Fields()[0].Value = "Newer";
    again.Close();
    EXPECT_EQ(TestEnv::ReadFile(File()), "<qldkeys>\r\ntitle=Newer\r\n</qldkeys>" + text);
  }
}

TEST_F(PicDbTest, AWriteCutShortLeavesTheOldBytes) {
  const std::string old = "memo\r\n<qldkeys>\r\ntitle=Old\r\n</qldkeys>\r\n";
  auto record = Loaded(old);
  // 64 KiB against a limit of 16 KiB, so the new text cannot be written in full.
  SetValue(*record, "title", std::string(64 * 1024, 'x'));
  {
    TFileSizeLimit limit(16 * 1024);
    EXPECT_THROW(record->SaveToFile(File()), EFileError);
  }
  const std::string now = TestEnv::ReadFile(File());
  // Compared with EXPECT_TRUE so that a failure prints the size and not up to 64 KiB of text.
  EXPECT_TRUE(now == old) << now.size() << " bytes";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.Path()), {}), 1);  // no temporary left

  // The destructor's save fails the same way, and is logged.
  {
    TFileSizeLimit limit(16 * 1024);
    // The failed save left the field changed, so destruction tries again under the limit. Here no
    // exception reaches the test, hence the check of the log.
    record.reset();
  }
  EXPECT_TRUE(TestEnv::ReadFile(File()) == old);
  EXPECT_NE(AppTestEnv::LogText().find("key record not saved on closing"), std::string::npos);
}

TEST_F(PicDbTest, HtmlRowsAndNameValuesFollowTheDefinition) {
  TestEnv::WriteFile(File("vindle.txt"), "<qldkeys>\r\ntitle=題名\r\ncomment=<b>説明</b>\r\nid=番号\r\n</qldkeys>");
  TPicDbRecord definition;
  definition.LoadFromFile(File("vindle.txt"));
  // The record's order, its second title and its extra field are there to be ignored: rows follow
  // the definition's names and order, the first title wins, and comment, which the record lacks,
  // gets an empty cell.
  auto record = Loaded("<qldkeys>\r\nid=7\r\ntitle=A & B\r\ntitle=second\r\nextra=x\r\n</qldkeys>");

  std::string html = "old";
  record->HtmlRows(definition, html);
  EXPECT_EQ(html,
            "<tr><td>title</td><td>A & B</td></tr>\r\n"
            "<tr><td>comment</td><td></td></tr>\r\n"
            "<tr><td>id</td><td>7</td></tr>\r\n");
  // HtmlRows replaced the old contents of its string, while AddNameValues appends and keeps what
  // the list had.
  TsText lines = {"kept"};
  record->AddNameValues(definition, lines);
  EXPECT_EQ(lines, (TsText{"kept", "title=A & B", "comment=", "id=7"}));

  TPicDbRecord empty;
  empty.HtmlRows(definition, html);
  EXPECT_EQ(html, "<tr><td>title</td><td></td></tr>\r\n<tr><td>comment</td><td></td></tr>\r\n<tr><td>id</td><td></td></tr>\r\n");
  record->HtmlRows(empty, html);
  EXPECT_EQ(html, "");
}
