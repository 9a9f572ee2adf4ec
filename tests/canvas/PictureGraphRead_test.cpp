// Reading a picture graph into the leaf container: the extras a reader
// takes ("evenid", the session name), links only from leaves read before,
// the key file rewritten with the graph's blocks (only inside the folder),
// and graphs no server should send: leaf ids that are no plain file names,
// texts with line breaks, numbers that are not finite, roots that are not
// "VindleGraph", and graphs past the limits of one reading.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/canvas/GraphKit.h"

using namespace GraphTest;

namespace {

// Feeds graph texts straight to the reader, without a server, and checks what they leave in the
// leaf container, the view's fields, the key file and the log. Most cases use a fresh TReader and
// first give it values that the graph should change or leave alone, so that an untouched field
// cannot pass for a result. Reading follows document order: a later title replaces an earlier one,
// a link needs its source to be read already, and a limit cuts off what comes after it. A refused
// part is skipped and logged while the rest is read; only a wrong root makes the whole reading
// fail.
class PictureGraphRead : public PictureFixture {};

// The search goes on one byte after each hit, so overlapping hits count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& Text, const std::string& Piece) {
  size_t n = 0;
  for (size_t at = Text.find(Piece); at != std::string::npos; at = Text.find(Piece, at + 1)) ++n;
  return n;
}

// DescendantCount includes the container itself, hence the 1 taken off. Links count along with
// leaves.
int32_t Children(TQuelda* Container) { return Container->DescendantCount() - 1; }

// Passes over the links between the leaves and keeps the reading order.
std::vector<std::string> LeafIds(TQuelda* Container) {
  std::vector<std::string> out;
  for (TQuelda* q = Container->FirstChild(); q; q = q->NextSibling())
    if (q->Name == "leaf") out.push_back(q->GetId());
  return out;
}

} // namespace

// Without an "evenid" the flag becomes true. With one, only "lowercase" in any case gives true,
// and an empty element gives false. The variation must be named exactly "sessionname":
// "SessionName" leaves the title alone.
TEST_F(PictureGraphRead, EvenIdAndTheSessionNameSetTheirFieldsTheLaterTitleWinning) {
  struct Case {
    const char* what;
    std::string inside;
    bool lowerCase;
    std::string title;
  } cases[] = {
      {"neither", "", true, "old title"},
      {"evenid lowercase", "<evenid>lowercase</evenid>", true, "old title"},
      {"evenid in capitals", "<evenid>LowerCase</evenid>", true, "old title"},
      {"evenid other", "<evenid>asis</evenid>", false, "old title"},
      {"evenid empty", "<evenid/>", false, "old title"},
      {"title alone", "<title>T1</title>", true, "T1"},
      {"session name after the title",
       "<title>T1</title><variations><var name=\"sessionname\">S</var></variations>", true, "S"},
      {"title after the session name",
       "<variations><var name=\"sessionname\">S</var></variations><title>T1</title>", true, "T1"},
      {"another variation", "<variations><var name=\"SessionName\">S</var></variations>", true, "old title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReader r;
    // Starts from the opposite of the expected value, so the reading has to set the flag in each
    // case, even where the graph has no "evenid".
    r.View().LowerCaseLeafNames = !c.lowerCase;
    r.View().FolderTitle = "old title";
    ASSERT_TRUE(r.Read(Graph(c.inside + Leaf("a.png"))));
    EXPECT_EQ(r.View().LowerCaseLeafNames, c.lowerCase);
    EXPECT_EQ(r.View().FolderTitle, c.title);
  }
}

TEST_F(PictureGraphRead, LinksComeOnlyFromLeavesReadBeforeAndOnlyBetweenTwoLeaves) {
  TReader r;
  ASSERT_TRUE(r.Read(Graph(Leaf("A.png") +
                           // From an earlier leaf (in any case), from a later one, from
                           // none, from itself, and a "linkto", which the reader leaves.
                           Leaf("b.png", {"a.PNG", "c.png", "nowhere.png", "b.png"}) +
                           Leaf("c.png", {"b.png", "A.png"}, "<links><linkto>a.png</linkto></links>") +
                           "<leaf id=\"d.png\"><links><linkto>c.png</linkto><linkfrom>c.png</linkfrom></links></leaf>")));
  // A link is added after the leaf that names its source. "b.png" gets one link, from "A.png"
  // through "a.PNG"; "c.png" is not read yet, "nowhere.png" does not exist and "b.png" is itself.
  // The ids in a link are those of the leaves, not the spelling in the graph, so the source shows
  // as "A.png".
  EXPECT_EQ(LeafLines(r.Leaves()), (std::vector<std::string>{"leaf A.png||0,0,0,0", "leaf b.png||0,0,0,0",
                                                             "link A.png>b.png", "leaf c.png||0,0,0,0",
                                                             "link b.png>c.png", "link A.png>c.png",
                                                             "leaf d.png||0,0,0,0", "link c.png>d.png"}));
  for (TQuelda* q = r.Leaves()->FirstChild(); q; q = q->NextSibling()) {
    EXPECT_FALSE(q->Grown);
    if (q->Name == "link") {
      EXPECT_TRUE(q->IsVisible());
    }
  }
}

TEST_F(PictureGraphRead, TheKeyFileIsRewrittenWithExactlyTheBlocksOfTheGraph) {
  struct Case {
    const char* what;
    std::string inside;
    std::string keyFile;
    // Can be shorter than the file's block: the line "=no name" is written, but a key without a
    // name does not enter the table.
    std::vector<std::string> keyTable;
  } cases[] = {
      {"keys and variations",
       "<keys><key name=\"title\" label=\"Title, long\"/><key name=\"year\"/><key label=\"no name\"/>"
       "<other name=\"x\"/></keys><variations><var name=\"v1\">one</var><var>none</var></variations>",
       "<qldkeys>\r\ntitle=Title, long\r\nyear=\r\n=no name\r\n</qldkeys>\r\n<variations>\r\nv1=one\r\n=none\r\n"
       "</variations>\r\n",
       {"title=Title, long", "year="}},
      {"variations before keys", "<variations/><keys><key name=\"k\" label=\"K\"/></keys>",
       "<variations>\r\n</variations>\r\n<qldkeys>\r\nk=K\r\n</qldkeys>\r\n", {"k=K"}},
      {"neither block", "", "", {}},
      {"line breaks inside texts",
       "<keys><key name=\"a&#10;b\" label=\"x&#13;&#10;y\"/></keys><variations><var name=\"v\">l1\nl2\r\nl3</var>"
       "</variations>",
       "<qldkeys>\r\na b=x  y\r\n</qldkeys>\r\n<variations>\r\nv=l1 l2 l3\r\n</variations>\r\n", {"a b=x  y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReader r;
    // The text before the block and the old key both have to go, as the file is replaced whole. A
    // graph with neither block leaves an empty file.
    TestEnv::WriteFile(r.Dir / "keys.txt", "what the user had\r\n<qldkeys>\r\nold=Old\r\n</qldkeys>\r\n");
    // The old key is in memory as well, so the check covers the table being replaced and not just
    // added to.
    r.View().AddKey("old", "Old");
    ASSERT_TRUE(r.Read(Graph(c.inside + Leaf("a.png"))));
    // CR and LF given as character references become one blank each, so the label reads "x  y". A
    // CRLF typed into the text becomes a single blank, as in "l2 l3", because XML parsers turn it
    // into one LF first.
    EXPECT_EQ(r.KeyFileText(), c.keyFile);
    std::vector<std::string> table;
    for (const TLeafTemplateItem& k : r.View().KeyTable) table.push_back(k.Name + "=" + k.Label);
    EXPECT_EQ(table, c.keyTable);
    // What was written reads back as the key table.
    r.View().LoadKeyTable();
    table.clear();
    for (const TLeafTemplateItem& k : r.View().KeyTable) table.push_back(k.Name + "=" + k.Label);
    EXPECT_EQ(table, c.keyTable);
  }
}

TEST_F(PictureGraphRead, TheKeyFileIsWrittenOnlyInsideTheFolder) {
  struct Case {
    const char* what;
    std::string keyFileName;
    const char* logged;
  } cases[] = {
      {"a name that leads out", "../keys.txt", "leads out of the folder"},
      {"an absolute name", "/tmp/quelda-graph-keys.txt", "leads out of the folder"},
      {"a link out of the folder", "linked.txt", "leads out of the folder"},
      {"no name", "", "names no key file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReader r;
    // The target of both "../keys.txt" and the symbolic link, so one file shows whether either of
    // them was written through.
    const std::string outside = (r.Dir.Path().parent_path() / "keys.txt").string();
    TestEnv::WriteFile(outside, "outside\r\n");
    // The name "linked.txt" looks harmless, and only following the link shows that it leads out of
    // the folder.
    std::filesystem::create_symlink(outside, r.Dir / "linked.txt");
    r.View().KeyFileName = c.keyFileName;
    const std::string logBefore = CanvasTest::ReadLog();
    ASSERT_TRUE(r.Read(Graph("<keys><key name=\"k\" label=\"K\"/></keys>" + Leaf("a.png"))));
    EXPECT_EQ(TestEnv::ReadFile(outside), "outside\r\n");
    EXPECT_FALSE(std::filesystem::exists("/tmp/quelda-graph-keys.txt"));
    // The link must not have been replaced by a regular file either, as writing a new file and
    // renaming it over the name would do.
    EXPECT_TRUE(std::filesystem::is_symlink(r.Dir / "linked.txt"));
    EXPECT_NE(CanvasTest::ReadLog().find(c.logged, logBefore.size()), std::string::npos);
    // The graph was read all the same.
    EXPECT_EQ(LeafIds(r.Leaves()), std::vector<std::string>{"a.png"});
    // Only the file is refused. The key still reaches the table in memory.
    EXPECT_EQ(r.View().KeyTable.size(), 1u);
    // The file lies beside the reader's folder, not in it, so the test removes it itself.
    std::filesystem::remove(outside);
  }
}

// Unlike the elements' texts, the root's name has to match in case: "vindlegraph" is refused.
TEST_F(PictureGraphRead, OnlyAVindleGraphRootIsAGraph) {
  for (const std::string text : {"<html><body>Not found</body></html>", "<vindlegraph><leaf id=\"a.png\"/></vindlegraph>",
                                 "<Other/>"}) {
    SCOPED_TRACE(text);
    TReader r;
    TestEnv::WriteFile(r.Dir / "keys.txt", "<qldkeys>\r\nk=K\r\n</qldkeys>\r\n");
    r.Leaves()->NewChild<TQuelda>("name(leaf);id(\"old.png\")");
    r.View().FolderTitle = "kept";
    r.View().Screen->SetBackColor(0x111111);
    TXmlDocument doc;
    // These texts are well formed, so the refusal below comes from the root's name and not from
    // the parser.
    ASSERT_TRUE(doc.LoadFromText(text));
    EXPECT_FALSE(r.View().ReadVindleGraph(doc.DocumentElement(), r.Leaves()));
    // The container is emptied; nothing else changes.
    EXPECT_EQ(Children(r.Leaves()), 0);
    EXPECT_EQ(r.View().FolderTitle, "kept");
    EXPECT_EQ(r.View().Screen->BackColor, 0x111111u);
    EXPECT_EQ(r.KeyFileText(), "<qldkeys>\r\nk=K\r\n</qldkeys>\r\n");
  }
}

TEST_F(PictureGraphRead, LeavesWhoseIdIsNoPlainFileNameOrHoldsAColonAreSkippedAndLogged) {
  // A name may have up to 255 bytes: 252 + 4 is one too many, 251 + 4 just fits.
  const std::string longName = std::string(252, 'n') + ".png";  // 256 bytes
  const std::string longest = std::string(251, 'n') + ".png";   // 255 bytes
  const std::vector<std::string> refused = {"../up.png", "/etc/passwd", "sub/a.png", "sub\\a.png", "", ".", "..",
                                            "tab&#9;in.png", "line&#10;break.png", "del&#127;.png", longName,
                                            // a scheme in a page's link
                                            "javascript:alert(document.cookie).jpg", "c:x.png"};
  std::string inside;
  for (const std::string& id : refused) inside += Leaf(id);
  // Near misses that must pass: the longest name allowed, a name that merely begins with two dots,
  // and one outside ASCII. The sources of "ok.png" are a refused id and an empty one, and neither
  // makes a link.
  inside += Leaf("ok.png", {"../up.png", ""}) + Leaf(longest, {"ok.png"}) + Leaf("..hidden.png") + Leaf("日本.png");
  TReader r;
  const std::string logBefore = CanvasTest::ReadLog();
  ASSERT_TRUE(r.Read(Graph(inside)));
  EXPECT_EQ(LeafIds(r.Leaves()), (std::vector<std::string>{"ok.png", longest, "..hidden.png", "日本.png"}));
  // Index 2 because "ok.png" has no link of its own: the two leaves come first, then the link of
  // the second.
  EXPECT_EQ(LeafLines(r.Leaves())[2], "link ok.png>" + longest);
  const std::string log = CanvasTest::ReadLog().substr(logBefore.size());
  // Of the 13 refused ids, ten get a line of their own and the rest appear only in the total, so a
  // graph full of bad ids cannot flood the log.
  EXPECT_EQ(Count(log, "no plain file name skipped"), 10u) << log;  // at most ten named
  EXPECT_EQ(Count(log, "13 leaves skipped in all"), 1u) << log;
  EXPECT_NE(log.find("\"../up.png\""), std::string::npos);
}

// A number counts only if the whole text is one, apart from blanks around it: " 40 " gives 40, but
// "12px" gives 0 and not 12. A bad or empty side becomes 0 by itself, while a missing side sets
// all four to 0, even though the other three are good.
TEST_F(PictureGraphRead, LeafTextsBecomeOneLineAndBadNumbersZero) {
  struct Case {
    const char* what;
    std::string syncpos;
    const char* bounds;
  } cases[] = {
      {"numbers", "<left>1.5</left><top>-2</top><right>1E3</right><bottom> 40 </bottom>", "1.5,-2,1000,40"},
      {"not finite",
       "<left>1e999</left><top>nan</top><right>inf</right><bottom>-1e400</bottom>", "0,0,0,0"},
      {"no numbers", "<left>abc</left><top/><right>12px</right><bottom>7</bottom>", "0,0,0,7"},
      {"a side missing", "<left>1</left><top>2</top><right>3</right>", "0,0,0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReader r;
    ASSERT_TRUE(r.Read(Graph(Leaf("a.png", {},
                                  "<qldkeys><title>two&#10;lines&#13;</title><note>x\ny</note><empty/></qldkeys>"
                                  "<syncpos>" +
                                      c.syncpos + "</syncpos>"))));
    TQuelda* leaf = r.Leaves()->FirstChild();
    ASSERT_NE(leaf, nullptr);
    // Each line break becomes one blank, so the carriage return at the end of the title leaves a
    // blank before the CRLF that ends the line.
    EXPECT_EQ(leaf->Description, "<qldkeys>\r\ntitle=two lines \r\nnote=x y\r\nempty=\r\n</qldkeys>\r\n");
    EXPECT_EQ(LeafLines(r.Leaves())[0], std::string("leaf a.png||") + c.bounds);
  }
}

// Layout texts have the form name(leaf);id("..."), so a time with a bracket or a quote could end
// its own value: "x);pos(9,9" would go on to set a position. Such a time is left empty, and its
// leaf is still read.
TEST_F(PictureGraphRead, LeafTimesThatALayoutCannotHoldAreLeftOut) {
  TReader r;
  ASSERT_TRUE(r.Read(Graph("<leaf id=\"a.png\" time=\"2021-03-04T05:06:07.000+09:00\"/>"
                           "<leaf id=\"b.png\" time=\"x);pos(9,9\"/>"
                           "<leaf id=\"c.png\" time=\"a &quot;quote\"/>")));
  std::vector<std::string> times;
  for (TQuelda* q = r.Leaves()->FirstChild(); q; q = q->NextSibling()) times.push_back(q->CreationTime);
  EXPECT_EQ(times, (std::vector<std::string>{"2021-03-04T05:06:07.000+09:00", "", ""}));
}

TEST_F(PictureGraphRead, ReadingStopsAtTheLimitsOfLeavesAndLinks) {
  {
    std::string inside;
    inside.reserve(size_t{TFolderView2::MaxGraphLeaves + 2} * 24);
    // The "<=" makes one leaf more than the limit, so the last one triggers the stop.
    for (int32_t i = 0; i <= TFolderView2::MaxGraphLeaves; ++i) inside += "<leaf id=\"p" + std::to_string(i) + "\"/>";
    TReader r;
    const std::string logBefore = CanvasTest::ReadLog();
    ASSERT_TRUE(r.Read(Graph(inside + "<title>after the leaves</title>")));
    EXPECT_EQ(Children(r.Leaves()), TFolderView2::MaxGraphLeaves);
    // The title stands after the point where reading stopped, so it is never reached, yet Read
    // still returns true.
    EXPECT_EQ(r.View().FolderTitle, "");
    EXPECT_NE(CanvasTest::ReadLog().find("reading stopped after 100000 leaves", logBefore.size()), std::string::npos);
  }
  {
    // Links count whether they find their leaves or not.
    std::string inside = Leaf("a.png") + "<leaf id=\"b.png\"><links>";
    // These sources match no leaf but use up the limit save for one. The first "a.png" after them
    // is the last link allowed and is made; the second stops the reading, so "c.png" never becomes
    // a leaf.
    for (int32_t i = 0; i < TFolderView2::MaxGraphLinks - 1; ++i) inside += "<linkfrom>x</linkfrom>";
    inside += "<linkfrom>a.png</linkfrom><linkfrom>a.png</linkfrom></links></leaf>" + Leaf("c.png", {"a.png"});
    TReader r;
    const std::string logBefore = CanvasTest::ReadLog();
    ASSERT_TRUE(r.Read(Graph(inside)));
    EXPECT_EQ(LeafLines(r.Leaves()), (std::vector<std::string>{"leaf a.png||0,0,0,0", "leaf b.png||0,0,0,0",
                                                               "link a.png>b.png"}));
    EXPECT_NE(CanvasTest::ReadLog().find("reading stopped after 400000 links", logBefore.size()), std::string::npos);
  }
}
