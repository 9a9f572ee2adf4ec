// The XML layer: what it writes is well-formed XML that a strict reader
// (Qt's stream reader) takes, and what it reads from hostile text costs
// nothing it was not given: no DTD, no entity expansion, nothing fetched.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/XmlDocument.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestHttpServer.h"

namespace {

// Whether a strict XML 1.0 reader takes Text whole, and the error if not.
std::string StrictError(const std::string& Text) {
  // The size is passed along with the pointer, so a NUL byte inside Text reaches the reader
  // instead of ending the input early.
  QXmlStreamReader reader(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())));
  while (!reader.atEnd()) reader.readNext();
  // The loop also ends at the first error, since atEnd() turns true then; only hasError() tells a
  // broken document from a finished one.
  return reader.hasError() ? reader.errorString().toStdString() : std::string();
}

// Fails the calling test without ending it when Text does not parse, and prints the text, so
// callers can ignore the returned error.
std::string Loaded(TXmlDocument& Doc, const std::string& Text) {
  std::string error;
  EXPECT_TRUE(Doc.LoadFromText(Text, &error)) << error << "\n" << Text;
  return error;
}

} // namespace

TEST(XmlDocument, WritesDeclarationElementsAttributesAndTextsIndentedByTwoBlanks) {
  TXmlDocument doc;
  doc.NewDocument();
  TXmlNode root = doc.SetDocumentElement("VindleGraph");
  root.SetAttribute("type", "pool");
  root.SetAttribute("bgcolor", "#FFFFFF");
  root.AddChild("title").SetText("題名 & <その他>");
  TXmlNode leaf = root.AddChild("leaf");
  leaf.SetAttribute("id", "photo1.jpg");
  leaf.AddChild("links");
  TXmlNode pos = leaf.AddChild("syncpos");
  pos.AddChild("left").SetText("10");
  pos.AddChild("top").SetText("-2.5");
  root.SetAttribute("type", "folder");  // replaces, keeps its place

  // Comparing the whole text pins the layout: an element holding only text stays on one line, one
  // with child elements puts each on its own line, and one with neither is written as <links />.
  EXPECT_EQ(doc.XmlText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<VindleGraph type=\"folder\" bgcolor=\"#FFFFFF\">\n"
            "  <title>題名 &amp; &lt;その他&gt;</title>\n"
            "  <leaf id=\"photo1.jpg\">\n"
            "    <links />\n"
            "    <syncpos>\n"
            "      <left>10</left>\n"
            "      <top>-2.5</top>\n"
            "    </syncpos>\n"
            "  </leaf>\n"
            "</VindleGraph>\n");
  EXPECT_EQ(StrictError(doc.XmlText()), "");

  // A document made anew forgets the old one.
  doc.NewDocument();
  doc.SetDocumentElement("a").SetText("x");
  // A second root replaces the first together with its text, so neither <a> nor "x" may show up
  // below.
  doc.SetDocumentElement("b");
  EXPECT_EQ(doc.XmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<b />\n");
}

TEST(XmlDocument, AnyTextOrValueIsWrittenSoThatAStrictReaderTakesIt) {
  struct Case {
    std::string in;
    std::string back;  // as our reader gives it back
  } cases[] = {
      {"plain", "plain"},
      {"<tag> & \"quoted\" 'single' ]]>", "<tag> & \"quoted\" 'single' ]]>"},
      {"tab\there", "tab\there"},
      {"bell\x07 nul-free \x1F end", "bell\xEF\xBF\xBD nul-free \xEF\xBF\xBD end"},
      {"bad \xFF\xFE utf-8 \xC3", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8 \xEF\xBF\xBD"},
      {"non-char \xEF\xBF\xBE\xEF\xBF\xBF", "non-char \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"日本語 𠮷 é", "日本語 𠮷 é"},
      {"", ""},
  };
  // Each input goes through both an attribute and a text, because the two need different escaping.
  // Characters that XML 1.0 forbids, even escaped, come back as U+FFFD (EF BF BD): \x07 gives one,
  // and the two stray bytes \xFF\xFE give two.
  for (const Case& c : cases) {
    TXmlDocument doc;
    doc.NewDocument();
    TXmlNode root = doc.SetDocumentElement("r");
    root.SetAttribute("v", c.in);
    root.AddChild("t").SetText(c.in);
    const std::string text = doc.XmlText();
    EXPECT_EQ(StrictError(text), "") << text;

    TXmlDocument back;
    Loaded(back, text);
    // XML has a conforming reader turn a raw tab in an attribute value into a blank, so the tab
    // case asks more of the attribute than of the text.
    EXPECT_EQ(back.DocumentElement().Attribute("v"), c.back) << text;
    EXPECT_EQ(back.DocumentElement().ChildElement("t").Text(), c.back) << text;
  }
}

TEST(XmlDocument, NamesMustBeXmlNamesAndABadOneAddsNothing) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"key", true},     {"題名", true},    {"_x", true},     {"a-b.c9", true},  {"Ünïcode", true},
      {"", false},       {"my key", false}, {"1st", false},   {"-a", false},     {".a", false},
      {"a:b", false},    {"a/b", false},    {"a<b", false},   {"a\x01", false},  {"\xFF", false},
      {"a\"b", false},   {"a&b", false},    {"a\xE3\x80", false},
  };
  // The digit, hyphen and dot are refused only as first characters: "a-b.c9" passes while "1st",
  // "-a" and ".a" do not. A colon is refused anywhere, and "a\xE3\x80" fails because its last
  // character is cut short.
  for (const Case& c : cases) EXPECT_EQ(XmlDocument::IsName(c.name), c.ok) << c.name;

  TXmlDocument doc;
  doc.NewDocument();
  TXmlNode root = doc.SetDocumentElement("r");
  EXPECT_THROW(root.AddChild("my key"), std::invalid_argument);
  EXPECT_THROW(root.SetAttribute("a b", "v"), std::invalid_argument);
  EXPECT_THROW(doc.SetDocumentElement("1"), std::invalid_argument);
  // "x" is a valid name, so what is refused here is the null node and not the name.
  EXPECT_THROW(TXmlNode().AddChild("x"), std::logic_error);
  // The root "r" is still there without child or attribute, so each refused call, the one for a
  // new root included, left the document as it was.
  EXPECT_EQ(doc.XmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r />\n");
}

TEST(XmlDocument, ReadsNodesTextsAndAttributes) {
  TXmlDocument doc;
  Loaded(doc,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- a comment -->\n"
         "<VindleGraph id=\"A&amp;B\" type='t'>\n"
         "  <title>one <!-- c --> two<![CDATA[ <three> ]]>&#x41;&lt;</title>\n"
         "  <?pi skipped?>\n"
         "  <leaf id=\"x\"><links><linkfrom>a</linkfrom><linkfrom>b</linkfrom></links></leaf>\n"
         "  <empty/>\n"
         "</VindleGraph>");
  const TXmlNode root = doc.DocumentElement();
  ASSERT_TRUE(root.IsElement());
  EXPECT_EQ(root.Name(), "VindleGraph");
  EXPECT_EQ(root.Attribute("id"), "A&B");
  EXPECT_EQ(root.Attribute("type"), "t");
  EXPECT_EQ(root.Attribute("bgcolor"), "");  // absent reads as empty

  std::vector<std::string> names;
  for (const TXmlNode& n : root.ChildNodes()) names.push_back(n.Name());
  // The comment before the root, the processing instruction and the line breaks between the
  // elements do not appear as child nodes.
  EXPECT_EQ(names, (std::vector<std::string>{"title", "leaf", "empty"}));

  const TXmlNode title = root.ChildElement("title");
  // The pieces join in document order: "one ", then " two" after the dropped comment (hence two
  // blanks), " <three> " from the CDATA section, and "A<" from the two references.
  EXPECT_EQ(title.Text(), "one  two <three> A<");
  EXPECT_FALSE(title.HasChildElements());
  const TXmlNode links = root.ChildElement("leaf").ChildElement("links");
  std::vector<std::string> froms;
  for (TXmlNode n = links.FirstChild(); !n.IsNull(); n = n.NextSibling()) froms.push_back(n.Text());
  EXPECT_EQ(froms, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(links.Text(), "");  // text inside children is not the element's own

  const TXmlNode empty = root.ChildElement("empty");
  EXPECT_FALSE(empty.HasChildNodes());
  EXPECT_EQ(empty.Text(), "");
  // A missing child is a null node whose getters answer with empty strings, so lookups can be
  // chained without a check at each step.
  EXPECT_TRUE(root.ChildElement("nothing").IsNull());
  EXPECT_EQ(root.ChildElement("nothing").Attribute("id"), "");
  EXPECT_EQ(root.ChildElement("nothing").Name(), "");

  // A text node reads as text.
  const TXmlNode text = title.FirstChild();
  // The comment inside the title splits its text into separate nodes, so the first child holds
  // only the part before it.
  EXPECT_TRUE(text.IsText());
  EXPECT_EQ(text.Text(), "one ");
}

TEST(XmlDocument, EveryTextReadIsWellFormedUtf8) {
  TXmlDocument doc;
  // The cut-off sequence E3 81 becomes a single U+FFFD, and the newline after it survives instead
  // of being swallowed as the missing third byte.
  Loaded(doc, "<r\xC3\xA9 a=\"x\xFFy\">t\xE3\x81\n</r\xC3\xA9>");
  EXPECT_EQ(doc.DocumentElement().Name(), "r\xC3\xA9");
  EXPECT_EQ(doc.DocumentElement().Attribute("a"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(doc.DocumentElement().Text(), "t\xEF\xBF\xBD\n");

  // UTF-16 with its byte-order mark is read as UTF-8.
  const std::u16string u = u"\xFEFF<r v=\"日本\"/>";
  // size() counts 16-bit units, hence the doubling to get bytes. They lie in the machine's own
  // byte order, which the mark at the front tells the reader.
  Loaded(doc, std::string(reinterpret_cast<const char*>(u.data()), u.size() * 2));
  EXPECT_EQ(doc.DocumentElement().Attribute("v"), "日本");
}

TEST(XmlDocument, TextThatDoesNotParseLeavesAnEmptyDocument) {
  const std::string good = "<VindleGraph id=\"g\"><leaf id=\"a.jpg\"><links/></leaf><leaf id=\"b.jpg\"/></VindleGraph>";
  TXmlDocument doc;
  // Cut 0 is the empty text, 13 ends inside the root's start tag, 30 just after the quote that
  // opens the first leaf's id, and the last cut lacks only the final ">".
  for (size_t cut : {size_t{0}, size_t{1}, size_t{13}, size_t{30}, good.size() / 2, good.size() - 1}) {
    // Loading a good text first gives the document a root, so the null root checked below shows
    // that the failed load cleared it.
    Loaded(doc, good);
    std::string error;
    EXPECT_FALSE(doc.LoadFromText(good.substr(0, cut), &error)) << cut;
    EXPECT_NE(error, "") << cut;
    EXPECT_TRUE(doc.DocumentElement().IsNull()) << cut;
  }
  for (const char* bad : {"<html><body>Not Found</body>", "status 404", "<a></b>", "<a x=1/>", "<a/><b/>"}) {
    Loaded(doc, good);
    // The error argument may be left out.
    EXPECT_FALSE(doc.LoadFromText(bad)) << bad;
    EXPECT_TRUE(doc.DocumentElement().IsNull()) << bad;
  }
}

TEST(XmlDocument, TextPastSixtyFourMebibytesIsRefusedBeforeParsing) {
  // Exactly the limit parses; one byte more is refused with its own reason.
  const std::string open = "<a>", close = "</a>";
  // The tags take 3 + 4 bytes, so MaxTextBytes - 7 letters fill the text to exactly the limit.
  std::string text = open + std::string(XmlDocument::MaxTextBytes - open.size() - close.size(), 'x') + close;
  ASSERT_EQ(text.size(), XmlDocument::MaxTextBytes);
  TXmlDocument doc;
  Loaded(doc, text);
  EXPECT_EQ(doc.DocumentElement().Name(), "a");

  // The extra letter goes inside the element, so the text stays well-formed and only its size can
  // be the reason for refusal.
  text.insert(open.size(), "y");
  std::string error;
  EXPECT_FALSE(doc.LoadFromText(text, &error));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  EXPECT_TRUE(doc.DocumentElement().IsNull());
}

TEST(XmlDocument, EntitiesAreNotExpandedAndNothingIsFetched) {
  TestEnv::TempDir dir;
  TestEnv::WriteFile(dir / "secret.txt", "SECRET-BYTES");
  TestEnv::WriteFile(dir / "graph.dtd", "<!ENTITY remote \"FETCHED\">");
  TestEnv::HttpServer server(dir.Str());

  std::string lol = "<!ENTITY lol0 \"lollollollollollollollollollol\">";
  // Each level names the one below ten times, so expanding &lol9; would yield 10^9 copies of
  // lol0's text.
  for (int i = 1; i <= 9; ++i)
    lol += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&lol" + std::to_string(i - 1) + ";";
      return s;
    }() + "\">";
  const std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE g [" + lol + "]><g a=\"&lol9;\">&lol9;</g>";
  const std::string fileEntity = "<!DOCTYPE g [<!ENTITY xxe SYSTEM \"file://" + (dir / "secret.txt") +
                                 "\">]><g a=\"&xxe;\">&xxe;</g>";
  const std::string remoteDtd = "<!DOCTYPE g SYSTEM \"" + server.Url("/graph.dtd") + "\"><g a=\"&remote;\">&remote;</g>";
  // The nested IGNORE section puts "]]>" ahead of the real end of the DTD, so skipping to the
  // first "]>" would stop too early.
  const std::string parameterEntity = "<!DOCTYPE g [<!ENTITY % p SYSTEM \"" + server.Url("/graph.dtd") +
                                      "\"> %p; <![IGNORE[ <![ nested ]]> ]]>]><g a=\"&remote;\">&remote;</g>";
  struct Case {
    const std::string* text;
    const char* literal;
  } cases[] = {{&bomb, "&lol9;"}, {&fileEntity, "&xxe;"}, {&remoteDtd, "&remote;"}, {&parameterEntity, "&remote;"}};
  for (const Case& c : cases) {
    TXmlDocument doc;
    Loaded(doc, *c.text);
    const TXmlNode g = doc.DocumentElement();
    EXPECT_EQ(g.Name(), "g");
    // The reference stays as the characters that were written; "SECRET-BYTES" or "FETCHED" here
    // would mean that an entity had been followed.
    EXPECT_EQ(g.Text(), c.literal);
    EXPECT_EQ(g.Attribute("a"), c.literal);
    EXPECT_EQ(g.ChildNodes().size(), 1u);  // no DTD node among them
  }
}

TEST(XmlDocument, DeepNestingCostsNoStack) {
  // A server may send any depth: reading, walking and freeing it must not
  // recurse.
  constexpr int kDepth = 200000;
  std::string text;
  // Each level takes 7 bytes, "<d>" and "</d>", so 8 per level also leaves room for "bottom".
  text.reserve(kDepth * 8);
  for (int i = 0; i < kDepth; ++i) text += "<d>";
  text += "bottom";
  for (int i = 0; i < kDepth; ++i) text += "</d>";
  TXmlDocument doc;
  Loaded(doc, text);
  TXmlNode n = doc.DocumentElement();
  int depth = 0;
  while (n.HasChildElements()) {
    n = n.FirstChild();
    ++depth;
  }
  // The root is reached without a step, so 200000 nested elements take 199999 steps down.
  EXPECT_EQ(depth, kDepth - 1);
  EXPECT_EQ(n.Text(), "bottom");
}

TEST(XmlDocument, WhatItWritesItReadsBack) {
  TXmlDocument doc;
  doc.NewDocument();
  TXmlNode root = doc.SetDocumentElement("VindleGraph");
  for (int i = 0; i < 3; ++i) {
    TXmlNode leaf = root.AddChild("leaf");
    leaf.SetAttribute("id", "p" + std::to_string(i) + ".jpg");
    TXmlNode keys = leaf.AddChild("qldkeys");
    keys.AddChild("題名").SetText("値 " + std::to_string(i));
    keys.AddChild("comment").SetText(" blanks kept ");
  }
  TXmlDocument back;
  Loaded(back, doc.XmlText());
  // The same elements again (a document read has no declaration node of its own).
  const auto body = [](const std::string& Text) { return Text.substr(Text.find('\n')); };
  EXPECT_EQ(body(back.XmlText()), body(doc.XmlText()));
  const std::vector<TXmlNode> leaves = back.DocumentElement().ChildNodes();
  // Stops the test here if the count is wrong, as leaves[2] would otherwise read past the end.
  // Three also means that the indentation did not come back as nodes.
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[2].Attribute("id"), "p2.jpg");
  EXPECT_EQ(leaves[2].ChildElement("qldkeys").ChildElement("題名").Text(), "値 2");
  EXPECT_EQ(leaves[2].ChildElement("qldkeys").ChildElement("comment").Text(), " blanks kept ");
}
