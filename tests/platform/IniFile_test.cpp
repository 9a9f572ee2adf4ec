#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/IniFile.h"

namespace {

// A file as someone might have edited it by hand: comments, blank lines,
// lines the reader does not understand, odd spacing and case, duplicates.
const char kHandEdited[] =
    "; settings\r\n"
    "stray=before any section\r\n"
    "\r\n"
    "[FolderSettings]\r\n"
    "  Resume = 0 \r\n"
    "this line has no equals sign\r\n"
    "FolderName=\"  quoted  \"\r\n"
    "foldername=second one loses\r\n"
    "=no name\r\n"
    "Empty=\r\n"
    "; closing comment\r\n"
    "\r\n"
    "[ Ftp ] trailing words\r\n"
    "FtpHost=ftp.example.org\r\n"
    "[folderSETTINGS]\r\n"
    "Resume=1\r\n"
    "Later=only in the second section\r\n";

} // namespace

TEST(IniFile, UnchangedTextComesBackByteForByte) {
  const std::string cases[] = {
      kHandEdited,
      "",
      "[a]\nx=1\ny=2\n",           // LF files stay LF
      "[a]\rx=1\r",                 // and CR files CR
      "\xEF\xBB\xBFnot a section\r\n", // bytes the reader ignores are kept
      "[日本語]\r\n名前=値\r\n",
  };
  for (const std::string& text : cases) {
    TIniFile ini(text);
    EXPECT_EQ(ini.Text(), text) << text;
  }
  // A last line without a line break gets one; nothing else changes.
  EXPECT_EQ(TIniFile("[a]\r\nx=1").Text(), "[a]\r\nx=1\r\n");
}

TEST(IniFile, ReadingRules) {
  const TIniFile ini(kHandEdited);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: not found, the default comes back
  };
  const Case cases[] = {
      {"FolderSettings", "Resume", "0"},             // blanks around name and value go
      {"foldersettings", "RESUME", "0"},             // names ignore ASCII case
      {"FolderSettings", "FolderName", "  quoted  "},  // one pair of quotes goes, the blanks inside stay
      {"FolderSettings", "Empty", ""},
      {"FolderSettings", "Later", nullptr},          // only the first section of a name counts
      {"Ftp", "FtpHost", "ftp.example.org"},         // "[ Ftp ]" with words after it
      {"FolderSettings", "stray", nullptr},          // lines before any section belong to none
      {"Missing", "Resume", nullptr},
  };
  for (const Case& c : cases) {
    const std::string got = ini.ReadString(c.section, c.key, "<default>");
    EXPECT_EQ(got, c.expected ? c.expected : "<default>") << c.section << "/" << c.key;
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != nullptr) << c.section << "/" << c.key;
  }
  EXPECT_TRUE(ini.HasEntries());
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"FolderSettings", "Ftp", "folderSETTINGS"}));
  EXPECT_EQ(ini.ReadSection("FolderSettings"),
            (std::vector<std::string>{"Resume", "FolderName", "foldername", "Empty"}));
  EXPECT_FALSE(TIniFile("; only a comment\r\n\r\nno equals\r\n").HasEntries());
}

TEST(IniFile, NumbersAndBooleansReadAsDelphiDid) {
  struct Case {
    const char* value;
    int32_t integer;  // read with the default 7
    bool boolean;     // read with the default true
  };
  const Case cases[] = {
      {"42", 42, true},
      {" -17 ", -17, true},
      {"+5", 5, true},
      {"0", 0, false},
      {"2", 2, true},                       // any non-zero number is true
      {"-1", -1, true},
      {"$1F", 31, true},
      {"0x1f", 31, true},
      {"-$10", -16, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483647 - 1, true},
      {"2147483648", 7, true},              // out of int32: the default
      {"99999999999999999999", 7, true},
      {"$80000000", 7, true},
      {"12abc", 7, true},                   // not a whole number: the default
      {"1.5", 7, true},
      {"", 7, true},
      {"true", 7, true},
      {"0x", 7, true},
      {"--1", 7, true},
      {"$-1", 7, true},
  };
  for (const Case& c : cases) {
    TIniFile ini;
    ini.WriteString("s", "k", c.value);
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), c.integer) << "'" << c.value << "'";
    EXPECT_EQ(ini.ReadBool("s", "k", true), c.boolean) << "'" << c.value << "'";
  }
  TIniFile ini;
  EXPECT_FALSE(ini.ReadBool("s", "missing", false));
  EXPECT_TRUE(ini.ReadBool("s", "missing", true));
  ini.WriteString("s", "word", "abc");
  EXPECT_FALSE(ini.ReadBool("s", "word", false));
}

TEST(IniFile, WritingChangesOnlyWhatItWrites) {
  TIniFile ini(kHandEdited);
  ini.WriteInteger("FOLDERSETTINGS", "resume", 1);  // in place, the file's spelling kept
  ini.WriteString("FolderSettings", "NewKey", "v");  // after the section's last key
  ini.WriteBool("Ftp", "Passive", true);
  ini.WriteString("HtmlMaker", "OutPath", "/srv/www");  // a new section at the end
  EXPECT_EQ(ini.Text(),
            "; settings\r\n"
            "stray=before any section\r\n"
            "\r\n"
            "[FolderSettings]\r\n"
            "Resume=1\r\n"
            "this line has no equals sign\r\n"
            "FolderName=\"  quoted  \"\r\n"
            "foldername=second one loses\r\n"
            "=no name\r\n"
            "Empty=\r\n"
            "NewKey=v\r\n"
            "; closing comment\r\n"
            "\r\n"
            "[ Ftp ] trailing words\r\n"
            "FtpHost=ftp.example.org\r\n"
            "Passive=1\r\n"
            "[folderSETTINGS]\r\n"
            "Resume=1\r\n"
            "Later=only in the second section\r\n"
            "\r\n"
            "[HtmlMaker]\r\n"
            "OutPath=/srv/www\r\n");

  ini.DeleteKey("folderSettings", "NewKey");
  ini.EraseSection("ftp");
  EXPECT_FALSE(ini.SectionExists("Ftp"));
  EXPECT_FALSE(ini.ValueExists("FolderSettings", "NewKey"));
  EXPECT_EQ(ini.ReadString("HtmlMaker", "OutPath", ""), "/srv/www");

  // A new file writes CR LF and no blank line before its first section.
  TIniFile fresh;
  fresh.WriteString("a", "x", "1");
  EXPECT_EQ(fresh.Text(), "[a]\r\nx=1\r\n");
}

TEST(IniFile, AnyValueReadsBackAsWrittenAndAddsNoLines) {
  struct Case {
    const char* written;
    const char* read;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"  leading and trailing  ", "  leading and trailing  "},
      {"\"quoted\"", "\"quoted\""},
      {"\"", "\""},
      {"\"half", "\"half"},
      {"a=b;c [d]", "a=b;c [d]"},
      {"[Ftp]", "[Ftp]"},
      {"説明 テキスト", "説明 テキスト"},
      {"", ""},
      {"line\r\n[Ftp]\nFtpPw=x", "line  [Ftp] FtpPw=x"},  // line breaks become blanks
  };
  for (const Case& c : cases) {
    TIniFile ini;
    ini.WriteString("s", "k", c.written);
    ini.WriteString("s", "after", "1");
    const TIniFile reread(ini.Text());
    EXPECT_EQ(reread.ReadString("s", "k", "?"), c.read) << c.written;
    EXPECT_EQ(reread.ReadSections(), std::vector<std::string>{"s"}) << c.written;
    EXPECT_EQ(reread.ReadSection("s"), (std::vector<std::string>{"k", "after"})) << c.written;
  }
  TIniFile ini;
  ini.WriteString("s", "nul", std::string("a\0b", 3));
  EXPECT_EQ(ini.Text().find('\0'), std::string::npos);
}

TEST(IniFile, NamesTheReaderCouldNotFindAgainAreRefused) {
  TIniFile ini;
  const char* badSections[] = {"", " a", "a]", "a\nb"};
  for (const char* s : badSections) EXPECT_THROW(ini.WriteString(s, "k", "v"), std::invalid_argument) << s;
  const char* badKeys[] = {"", "a=b", "[a", ";a", "a ", "a\rb"};
  for (const char* k : badKeys) EXPECT_THROW(ini.WriteString("s", k, "v"), std::invalid_argument) << k;
  EXPECT_EQ(ini.Text(), "");
}
