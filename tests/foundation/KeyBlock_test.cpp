// Key blocks: the line grammar, the block writer, and a block read out of and
// written into text with the text around it kept byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KeyBlock.h"

using namespace std::string_literals;

namespace {

TPicDbField Field(std::string Name, std::string Value, std::vector<std::string> Options = {}, std::string Note = "") {
  return TPicDbField{std::move(Name), std::move(Value), std::move(Options), std::move(Note)};
}

} // namespace

TEST(KeyBlock, LinesParseIntoFieldsAndAreWrittenBackInTheirShortForm) {
  struct Case {
    const char* line;
    TPicDbField field;
    const char* written;  // nullptr: the field is not kept (empty name)
  } cases[] = {
      {"title=Sunset", Field("title", "Sunset"), "title=Sunset"},
      {"k=v,[o1,o2]", Field("k", "v", {"o1", "o2"}), "k=v,[o1,o2]"},
      {"k=v,[o1|o2],note", Field("k", "v", {"o1", "o2"}, "note"), "k=v,[o1,o2],note"},
      {"k=v,,note", Field("k", "v", {}, "note"), "k=v,,note"},
      // Blanks around every piece, options split at both "|" and ",".
      {"  name = value , [ o1 | o2 , o3 ] , the note ", Field("name", "value", {"o1", "o2", "o3"}, "the note"),
       "name=value,[o1,o2,o3],the note"},
      {"\tk\t=\tv\t", Field("k", "v"), "k=v"},
      // A note without the empty options before it is lost.
      {"k=v,note", Field("k", "v"), "k=v"},
      {"k=v,", Field("k", "v"), "k=v"},
      {"k=", Field("k", ""), "k="},
      {"k=a=b", Field("k", "a=b"), "k=a=b"},
      {"k=,,n", Field("k", "", {}, "n"), "k=,,n"},
      // Options without "]" are dropped with whatever follows them.
      {"k=v,[a,b", Field("k", "v"), "k=v"},
      {"k=v,[a,b,,n", Field("k", "v"), "k=v"},
      // An empty options text gives none; empty pieces of a longer one stay.
      {"k=v,[]", Field("k", "v"), "k=v"},
      {"k=v,[ ],n", Field("k", "v", {}, "n"), "k=v,,n"},
      {"k=v,[a,,b|]", Field("k", "v", {"a", "", "b", ""}), "k=v,[a,,b,]"},
      // The note runs to the next comma; after "]" only a comma starts one.
      {"k=v,,note,more", Field("k", "v", {}, "note"), "k=v,,note"},
      {"k=v,[a]x", Field("k", "v", {"a"}), "k=v,[a]"},
      {"k=v,[a] , n2", Field("k", "v", {"a"}, "n2"), "k=v,[a],n2"},
      {"k=v,,[a]", Field("k", "v", {}, "[a]"), "k=v,,[a]"},
      {"k=[x],[y]", Field("k", "[x]", {"y"}), "k=[x],[y]"},
      {"題名=夕焼け,[甲|乙],注記", Field("題名", "夕焼け", {"甲", "乙"}, "注記"), "題名=夕焼け,[甲,乙],注記"},
      // No name: not a field.
      {"=value", Field("", "value"), nullptr},
      {"no equals sign", Field("", ""), nullptr},
      {"  =v,[a]", Field("", "v", {"a"}), nullptr},
  };
  for (const Case& c : cases) {
    const TPicDbField f = KeyBlock::ParseField(c.line);
    EXPECT_EQ(f, c.field) << c.line;
    const std::vector<TPicDbField> kept = KeyBlock::ParseFields(c.line);
    if (c.written) {
      EXPECT_EQ(KeyBlock::FormatField(f), c.written) << c.line;
      ASSERT_EQ(kept.size(), 1u) << c.line;
      // What is written reads back as the same field.
      EXPECT_EQ(KeyBlock::ParseField(c.written), f) << c.line;
    } else {
      EXPECT_TRUE(kept.empty()) << c.line;
    }
  }
}

TEST(KeyBlock, AFieldIsAlwaysWrittenAsOneLine) {
  struct Case {
    TPicDbField field;
    const char* written;
  } cases[] = {
      {Field("k", "v"), "k=v"},
      {Field("k", "v", {"a"}), "k=v,[a]"},
      {Field("k", "v", {}, "n"), "k=v,,n"},
      {Field("k", "", {"a", "b"}, "n"), "k=,[a,b],n"},
      {Field("k", "two\r\nlines"), "k=two  lines"},
      {Field("k\n", "v", {"o\rx"}, "n\0x"s), "k =v,[o x],n x"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyBlock::FormatField(c.field), c.written) << c.written;
}

TEST(KeyBlock, BlocksParseLineByLineAndComposeWithCrLf) {
  const std::string text = "\r\ntitle=A\n\n   \r\n=dropped\rtitle=B,,second\r\ncomment = c \rid=7";
  const std::vector<TPicDbField> fields = KeyBlock::ParseFields(text);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], Field("title", "A"));
  EXPECT_EQ(fields[1], Field("title", "B", {}, "second"));
  EXPECT_EQ(fields[3], Field("id", "7"));
  EXPECT_EQ(KeyBlock::IndexOfField(fields, "title"), 0);
  EXPECT_EQ(KeyBlock::IndexOfField(fields, "comment"), 2);
  EXPECT_EQ(KeyBlock::IndexOfField(fields, "Title"), -1);  // names match exactly
  EXPECT_EQ(KeyBlock::IndexOfField(fields, "none"), -1);

  EXPECT_EQ(KeyBlock::ComposeBlock(fields), "<qldkeys>\r\ntitle=A\r\ntitle=B,,second\r\ncomment=c\r\nid=7\r\n</qldkeys>");
  EXPECT_EQ(KeyBlock::ComposeBlock({}), "<qldkeys>\r\n</qldkeys>");
  EXPECT_EQ(KeyBlock::ComposeBlock({Field("a", "1")}, "<variations>", "</variations>"),
            "<variations>\r\na=1\r\n</variations>");
}

TEST(KeyBlock, ABlockIsReadOutOfTextAndWrittenBackWithTheTextAroundItKept) {
  const std::vector<TPicDbField> written = {Field("title", "New"), Field("tag", "x", {"a", "b"})};
  const std::string block = "<qldkeys>\r\ntitle=New\r\ntag=x,[a,b]\r\n</qldkeys>";
  struct Case {
    const char* what;
    std::string text;
    std::vector<TPicDbField> read;
    std::string after;
  } cases[] = {
      {"CR LF", "head\r\n<qldkeys>\r\ntitle=Old\r\n</qldkeys>\r\ntail\r\n", {Field("title", "Old")},
       "head\r\n" + block + "\r\ntail\r\n"},
      {"LF", "head\n<qldkeys>\ntitle=Old\nnote=n\n</qldkeys>\ntail\n", {Field("title", "Old"), Field("note", "n")},
       "head\n" + block + "\ntail\n"},
      {"markers inside lines", "x <qldkeys>title=Old</qldkeys> y", {Field("title", "Old")}, "x " + block + " y"},
      {"empty block", "<qldkeys></qldkeys>", {}, block},
      {"no markers", "just text\r\n", {}, "just text\r\n" + block},
      {"empty text", "", {}, block},
      {"second block left alone", "<qldkeys>a=1</qldkeys>mid<qldkeys>b=2</qldkeys>", {Field("a", "1")},
       block + "mid<qldkeys>b=2</qldkeys>"},
      {"open marker again inside", "<qldkeys>\r\n<qldkeys>a=1\r\n</qldkeys>", {Field("<qldkeys>a", "1")},
       block},
      {"bytes around kept", "\xEF\xBB\xBFhe\0ad\xFF\x82\xA0\r\n<qldkeys>\r\nt=1\r\n</qldkeys>\r\n\x93\xFA\0end"s,
       {Field("t", "1")}, "\xEF\xBB\xBFhe\0ad\xFF\x82\xA0\r\n"s + block + "\r\n\x93\xFA\0end"s},
      // Markers out of order or alone: no block, and the block goes in
      // front of the text, where a reader finds it.
      {"close marker first", "</qldkeys>\r\n<qldkeys>\r\ntitle=Old\r\n</qldkeys>", {},
       block + "</qldkeys>\r\n<qldkeys>\r\ntitle=Old\r\n</qldkeys>"},
      {"open marker only", "<qldkeys>\r\ntitle=Old\r\n", {}, block + "<qldkeys>\r\ntitle=Old\r\n"},
      {"close marker only", "title=Old\r\n</qldkeys>\r\n", {}, block + "title=Old\r\n</qldkeys>\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyBlock::ReadFields(c.text), c.read) << c.what;
    const std::string result = KeyBlock::WriteFields(c.text, written);
    EXPECT_EQ(result, c.after) << c.what;
    EXPECT_EQ(KeyBlock::ReadFields(result), written) << c.what;
    // Written again, the block stays where it now is.
    EXPECT_EQ(KeyBlock::WriteFields(result, written), result) << c.what;
  }
}

TEST(KeyBlock, OtherMarkersReadTheirOwnBlock) {
  const std::string text = "<qldkeys>\r\ntitle=T\r\n</qldkeys>\r\n<variations>\r\nsessionname=S\r\nx\r\n</variations>\r\n";
  EXPECT_EQ(KeyBlock::ReadFields(text, "<variations>", "</variations>"),
            (std::vector<TPicDbField>{Field("sessionname", "S")}));
  const std::string result = KeyBlock::WriteFields(text, {Field("a", "b")}, "<variations>", "</variations>");
  EXPECT_EQ(result, "<qldkeys>\r\ntitle=T\r\n</qldkeys>\r\n<variations>\r\na=b\r\n</variations>\r\n");
}
