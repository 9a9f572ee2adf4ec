#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <utility>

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
      // Runs of blank lines and comments, at the start, between and at the
      // end, are kept line for line.
      "\n\n\n[a]\n\n; c\n\nx=1\n\n\n",
      "\r\n\r\n",
      "; only\r\n; comments\r\n\r\n",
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

// Keys of many sections, found through the index, stay found while keys and
// sections are added in between: each read is checked against a plain model
// of the first section and the first key of each name (ASCII case folded).
TEST(IniFile, EveryKeyIsFoundWhileKeysAndSectionsAreAdded) {
  const auto fold = [](std::string S) {
    for (char& c : S)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return S;
  };
  std::map<std::pair<std::string, std::string>, std::string> model;
  std::map<std::string, bool> sections;
  std::string text;
  for (int s = 0; s < 300; ++s) {
    // Every tenth section repeats an earlier name in upper case: its keys
    // never count.
    const bool again = s % 10 == 9;
    const std::string name = again ? "SEC" + std::to_string(s - 5) : "sec" + std::to_string(s);
    text += "[" + name + "]\n; comment\n\n";
    for (int k = 0; k < 5; ++k) {
      const std::string key = "k" + std::to_string(k % 4), value = std::to_string(s) + "." + std::to_string(k);
      text += key + "=" + value + "\n";
      if (!again) model.emplace(std::make_pair(fold(name), key), value);  // the first of a name counts
    }
    sections[fold(name)] = true;
  }
  TIniFile ini(text);
  const auto check = [&](int Step) {
    for (const auto& [where, value] : model)
      ASSERT_EQ(ini.ReadString(where.first, where.second, "?"), value) << where.first << "/" << where.second << " " << Step;
    EXPECT_EQ(ini.ReadString("sec9", "k0", "?"), "?");
  };
  check(-1);
  for (int i = 0; i < 120; ++i) {
    // New keys in old sections (moving every record after them), new
    // sections at the end, and values changed in place.
    const std::string section = i % 3 == 2 ? "new" + std::to_string(i) : "Sec" + std::to_string(i * 7 % 300 / 10 * 10);
    const std::string key = "n" + std::to_string(i), value = "v" + std::to_string(i);
    ini.WriteString(section, key, value);
    model[std::make_pair(fold(section), key)] = value;
    ini.WriteString("sec0", "k1", value);
    model[std::make_pair(std::string("sec0"), std::string("k1"))] = value;
    if (i % 10 == 0) check(i);
  }
  check(120);
  const TIniFile reread(ini.Text());
  for (const auto& [where, value] : model) EXPECT_EQ(reread.ReadString(where.first, where.second, "?"), value);
}
