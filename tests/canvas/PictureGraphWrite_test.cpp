// The picture graph of a scene of real pictures, links and a key file: the
// XML exactly as written (parsed back and read into a leaf container), the
// CSV and the link list, with and without keys; Ids lower-cased in the
// graph and the CSV but not in the link list; the background colour both
// ways; key names that are no XML names; the savers.

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/QldIoFiles.h"
#include "tests/canvas/GraphKit.h"
#include "tests/support/FileSizeLimit.h"

using namespace GraphTest;

namespace {

class PictureGraphWrite : public PictureFixture {};

constexpr const char* kKeyFile =
    "keys of the pool\r\n"
    "<qldkeys>\r\n"
    "title=タイトル,見出し\r\n"
    "my key=Mine\r\n"
    "year=Year\r\n"
    "=no name\r\n"
    "</qldkeys>\r\n"
    "<variations>\r\n"
    "sessionname=Pool of tests\r\n"
    "colour=blue, green\r\n"
    "</variations>\r\n";

// Three pictures in a chain Root.png > Photo1.JPG > "my pic.png", added
// in another order. Every picture's place is an offset of its org box not
// yet committed; the last one has been placed before, and moved since.
void ChainScene(TGraphScene& S) {
  TQldViPack* pic = S.Place("my pic.png", 200, 20, kStamp + 120);
  pic->CommitOffset();
  S.Place("Photo1.JPG", 100, 20, kStamp + 60, {{"title", "B"}, {"Year", "2001"}})->Anchored = true;
  S.Place("Root.png", 10.5, 20.25, kStamp, {{"title", "夕焼け & <港>"}, {"year", "1990"}, {"other", "x"}});
  S.Link("Root.png", "Photo1.JPG");
  S.Link("Photo1.JPG", "my pic.png");
  pic->SetOrgBoxXYWH(5, -2.5, 80, 80);
}

} // namespace

TEST_F(PictureGraphWrite, TheXmlHoldsTheFolderItsKeysAndEveryPictureInExportOrder) {
  TTimeZone utc("UTC0");
  TGraphScene s;
  ChainScene(s);
  s.KeyFile(kKeyFile);
  TFolderView2& v = s.View();
  v.FolderType = "pool";
  v.FolderId = "p01";
  v.FolderTitle = "Tests & more";
  v.FolderDescription = "A pool";
  v.Screen->SetBackColor(0x123456);

  const std::string xml = s.Xml();
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<VindleGraph type=\"pool\" id=\"p01\" bgcolor=\"#123456\">\n"
            "  <title>Tests &amp; more</title>\n"
            "  <description>A pool</description>\n"
            "  <keys>\n"
            "    <key name=\"title\" label=\"タイトル,見出し\" />\n"
            "    <key name=\"my key\" label=\"Mine\" />\n"
            "    <key name=\"year\" label=\"Year\" />\n"
            "  </keys>\n"
            "  <variations>\n"
            "    <var name=\"sessionname\">Pool of tests</var>\n"
            "    <var name=\"colour\">blue, green</var>\n"
            "  </variations>\n"
            "  <leaf id=\"root.png\" depth=\"0\" time=\"2021-03-04T05:06:07.000Z\">\n"
            "    <qldkeys>\n"
            "      <title>夕焼け &amp; &lt;港&gt;</title>\n"
            "      <year>1990</year>\n"
            "    </qldkeys>\n"
            "    <links>\n"
            "      <linkto>photo1.jpg</linkto>\n"
            "    </links>\n"
            "    <syncpos>\n"
            "      <left>10.5</left>\n"
            "      <top>20.25</top>\n"
            "      <right>90.5</right>\n"
            "      <bottom>100.25</bottom>\n"
            "    </syncpos>\n"
            "  </leaf>\n"
            "  <leaf id=\"photo1.jpg\" depth=\"1\" time=\"2021-03-04T05:07:07.000Z\" anchor=\"anchored\">\n"
            "    <qldkeys>\n"
            "      <title>B</title>\n"
            "      <year>2001</year>\n"
            "    </qldkeys>\n"
            "    <links>\n"
            "      <linkfrom>root.png</linkfrom>\n"
            "      <linkto>my pic.png</linkto>\n"
            "    </links>\n"
            "    <syncpos>\n"
            "      <left>100</left>\n"
            "      <top>20</top>\n"
            "      <right>180</right>\n"
            "      <bottom>100</bottom>\n"
            "    </syncpos>\n"
            "  </leaf>\n"
            "  <leaf id=\"my pic.png\" depth=\"2\" time=\"2021-03-04T05:08:07.000Z\">\n"
            "    <qldkeys>\n"
            "      <title />\n"
            "      <year />\n"
            "    </qldkeys>\n"
            "    <links>\n"
            "      <linkfrom>photo1.jpg</linkfrom>\n"
            "    </links>\n"
            "    <syncpos>\n"
            "      <left>205</left>\n"
            "      <top>17.5</top>\n"
            "      <right>285</right>\n"
            "      <bottom>97.5</bottom>\n"
            "    </syncpos>\n"
            "  </leaf>\n"
            "</VindleGraph>\n");
  // The offsets were committed into the pictures' places.
  EXPECT_DOUBLE_EQ(s["Root.png"]->X, 10.5);
  EXPECT_DOUBLE_EQ(s["my pic.png"]->X, 205);

  // Read back, the graph gives the folder, its keys and leaves with the
  // pictures' times, keys, boxes and links.
  TReader r;
  ASSERT_TRUE(r.Read(xml));
  EXPECT_EQ(r.View().FolderType, "pool");
  EXPECT_EQ(r.View().FolderId, "p01");
  EXPECT_EQ(r.View().FolderTitle, "Pool of tests");  // the session name comes after the title
  EXPECT_EQ(r.View().FolderDescription, "A pool");
  EXPECT_EQ(r.View().Screen->BackColor, 0x123456u);
  EXPECT_EQ(LeafLines(r.Leaves()), (std::vector<std::string>{
                                       "leaf root.png|2021-03-04T05:06:07.000Z|10.5,20.25,90.5,100.25",
                                       "leaf photo1.jpg|2021-03-04T05:07:07.000Z|100,20,180,100",
                                       "link root.png>photo1.jpg",
                                       "leaf my pic.png|2021-03-04T05:08:07.000Z|205,17.5,285,97.5",
                                       "link photo1.jpg>my pic.png",
                                   }));
  EXPECT_EQ(r.Leaves()->FirstChild()->Description,
            "<qldkeys>\r\ntitle=夕焼け & <港>\r\nyear=1990\r\n</qldkeys>\r\n");
  std::vector<std::string> keys;
  for (const TLeafTemplateItem& k : r.View().KeyTable) keys.push_back(k.Name + "=" + k.Label);
  EXPECT_EQ(keys, (std::vector<std::string>{"title=タイトル,見出し", "my key=Mine", "year=Year"}));
}

TEST_F(PictureGraphWrite, WithoutAKeyFileThereAreNoKeysAnywhere) {
  TTimeZone utc("UTC0");
  TGraphScene s;
  ChainScene(s);
  struct Case {
    const char* what;
    std::string keyFileName;
  } cases[] = {
      {"no key file", "keys.txt"},
      {"no key file name", ""},
      {"a key file name that leads out of the folder", "../keys.txt"},
  };
  // A key file outside the folder is never read.
  TestEnv::WriteFile((s.Dir.Path().parent_path() / "keys.txt").string(), kKeyFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.View().KeyFileName = c.keyFileName;
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(s.Xml()));
    const TXmlNode root = doc.DocumentElement();
    EXPECT_TRUE(root.ChildElement("keys").IsNull());
    EXPECT_TRUE(root.ChildElement("variations").IsNull());
    int leaves = 0;
    for (TXmlNode leaf = root.FirstChild(); !leaf.IsNull(); leaf = leaf.NextSibling()) {
      if (leaf.Name() != "leaf") continue;
      ++leaves;
      EXPECT_TRUE(leaf.ChildElement("qldkeys").IsNull());
      EXPECT_FALSE(leaf.ChildElement("links").IsNull());
      EXPECT_FALSE(leaf.ChildElement("syncpos").IsNull());
    }
    EXPECT_EQ(leaves, 3);
    EXPECT_EQ(s.Csv(),
              "id,depth,time\r\n"
              "root.png,0,2021-03-04T05:06:07.000Z\r\n"
              "photo1.jpg,1,2021-03-04T05:07:07.000Z,root.png \r\n"
              "my pic.png,2,2021-03-04T05:08:07.000Z,photo1.jpg \r\n");
  }
  std::filesystem::remove(s.Dir.Path().parent_path() / "keys.txt");
}

TEST_F(PictureGraphWrite, TheCsvHasAColumnPerKeyAndTheSourcesOfEachPicture) {
  TTimeZone utc("UTC0");
  TGraphScene s;
  ChainScene(s);
  // A second source of the last picture, and a picture without a file.
  s.Link("Root.png", "my pic.png");
  s.KeyFile(kKeyFile);
  // Values go in as they are: a comma or a quote stays.
  TestEnv::WriteFile(s.Path("Root.txt"), "<qldkeys>\r\ntitle=a, \"b\"\r\nyear=1990\r\n</qldkeys>\r\n");
  s["Root.png"]->LoadDescriptionBeside();
  EXPECT_EQ(s.Csv(),
            "id,depth,time,title(タイトル,見出し),my key(Mine),year(Year)\r\n"
            "root.png,0,2021-03-04T05:06:07.000Z,\"a, \"b\"\",\"\",\"1990\"\r\n"
            "photo1.jpg,1,2021-03-04T05:07:07.000Z,\"B\",\"\",\"2001\",root.png \r\n"
            "my pic.png,2,2021-03-04T05:08:07.000Z,\"\",\"\",\"\",root.png ,photo1.jpg \r\n");
}

TEST_F(PictureGraphWrite, AnEmptySceneWritesTheRootAloneAndTheCsvHeader) {
  TGraphScene s;
  EXPECT_EQ(s.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VindleGraph bgcolor=\"#FFFFFF\" />\n");
  EXPECT_EQ(s.Csv(), "id,depth,time\r\n");
  EXPECT_EQ(s.LinkList(), "");
  s.KeyFile("<qldkeys>\r\nk=K\r\n</qldkeys>\r\n");
  EXPECT_EQ(s.Xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<VindleGraph bgcolor=\"#FFFFFF\">\n"
            "  <keys>\n"
            "    <key name=\"k\" label=\"K\" />\n"
            "  </keys>\n"
            "  <variations />\n"
            "</VindleGraph>\n");
  EXPECT_EQ(s.Csv(), "id,depth,time,k(K)\r\n");
}

TEST_F(PictureGraphWrite, IdsAreLowerCasedInTheGraphAndTheCsvButNotInTheLinkList) {
  TGraphScene s;
  s.Place("Photo1.JPG", 0, 0, kStamp);
  s.Place("ÄB Ç.png", 100, 0, kStamp + 1);
  s.Place("tab\there.png", 200, 0, kStamp + 2);
  s.Link("Photo1.JPG", "ÄB Ç.png");
  s.Link("ÄB Ç.png", "tab\there.png");
  // ASCII letters only: other letters stay as they are.
  const std::string xml = s.Xml();
  for (const char* piece : {"<leaf id=\"photo1.jpg\"", "<linkto>Äb Ç.png</linkto>", "<linkfrom>photo1.jpg</linkfrom>",
                            "<leaf id=\"Äb Ç.png\""})
    EXPECT_NE(xml.find(piece), std::string::npos) << piece;
  EXPECT_EQ(xml.find("Photo1"), std::string::npos);
  const std::string csv = s.Csv();
  EXPECT_NE(csv.find("\r\nphoto1.jpg,0,"), std::string::npos);
  EXPECT_NE(csv.find(",photo1.jpg \r\n"), std::string::npos);
  // Ids in double quotes, so the console keeps those with blanks or tabs
  // whole.
  EXPECT_EQ(s.LinkList(), "link \"Photo1.JPG\" \"ÄB Ç.png\"\r\nlink \"ÄB Ç.png\" \"tab\there.png\"\r\n");
}

TEST_F(PictureGraphWrite, TheBackgroundColourIsWrittenBlueGreenRedAndReadBackAsItWas) {
  struct Case {
    TColor colour;
    const char* text;
    TColor readBack;
  } cases[] = {
      {0xFFFFFF, "#FFFFFF", 0xFFFFFF},
      {0x0000FF, "#0000FF", 0x0000FF},  // pure red: red is the lowest byte
      {0xFF0000, "#FF0000", 0xFF0000},
      {0x0A0B0C, "#0A0B0C", 0x0A0B0C},
      {0x7F123456, "#123456", 0x123456},  // the byte above the colour is left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TGraphScene s;
    s.View().Screen->SetBackColor(c.colour);
    const std::string xml = s.Xml();
    EXPECT_NE(xml.find(std::string("bgcolor=\"") + c.text + "\""), std::string::npos) << xml;
    TReader r;
    r.View().Screen->SetBackColor(0x999999);
    ASSERT_TRUE(r.Read(xml));
    EXPECT_EQ(r.View().Screen->BackColor, c.readBack);
  }
}

TEST_F(PictureGraphWrite, KeyNamesThatAreNoXmlNamesKeepTheirKeyButNoLeafElementLoggedOncePerBuild) {
  TGraphScene s;
  for (int i = 0; i < 3; ++i)
    s.Place("p" + std::to_string(i) + ".png", i * 100, 0, kStamp + i, {{"my key", "v"}, {"2nd", "w"}, {"ok", "y"}});
  s.KeyFile("<qldkeys>\r\nmy key=A\r\nok=B\r\n2nd=C\r\n</qldkeys>\r\n");
  const std::string logBefore = CanvasTest::ReadLog();
  const std::string xml = s.Xml();
  // The file parses, and every key keeps its "key" element.
  TReader r;
  ASSERT_TRUE(r.Read(xml));
  EXPECT_EQ(r.View().KeyTable.size(), 3u);
  EXPECT_EQ(r.KeyFileText(), "<qldkeys>\r\nmy key=A\r\nok=B\r\n2nd=C\r\n</qldkeys>\r\n<variations>\r\n</variations>\r\n");
  // Each leaf has the one key that can name an element.
  EXPECT_EQ(r.Leaves()->FirstChild()->Description, "<qldkeys>\r\nok=y\r\n</qldkeys>\r\n");
  const std::string log = CanvasTest::ReadLog().substr(logBefore.size());
  size_t lines = 0;
  for (size_t at = log.find("no XML names"); at != std::string::npos; at = log.find("no XML names", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("\"my key\", \"2nd\""), std::string::npos) << log;
}

TEST_F(PictureGraphWrite, TheSaversWriteTheFilesAndACutWriteLeavesTheOldOnes) {
  TTimeZone utc("UTC0");
  TGraphScene s;
  ChainScene(s);
  s.KeyFile(kKeyFile);
  s.View().SaveVindleGraphXml();
  s.View().SaveVindleCsv();
  EXPECT_EQ(TestEnv::ReadFile(s.Path("vindlegraph.xml")), s.Xml());
  EXPECT_EQ(TestEnv::ReadFile(s.Path("vindle.csv")), s.Csv());

  // A graph that grew past what the disk takes: the save raises and the
  // old files stay whole.
  const std::string oldXml = TestEnv::ReadFile(s.Path("vindlegraph.xml"));
  const std::string oldCsv = TestEnv::ReadFile(s.Path("vindle.csv"));
  for (int i = 0; i < 40; ++i) s.Place("more" + std::to_string(i) + ".png", i * 90, 200, kStamp);
  {
    TFileSizeLimit limit(oldCsv.size() + 10);
    EXPECT_THROW(s.View().SaveVindleGraphXml(), EFileError);
    EXPECT_THROW(s.View().SaveVindleCsv(), EFileError);
  }
  EXPECT_EQ(TestEnv::ReadFile(s.Path("vindlegraph.xml")), oldXml);
  EXPECT_EQ(TestEnv::ReadFile(s.Path("vindle.csv")), oldCsv);
  for (const auto& e : std::filesystem::directory_iterator(s.Dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}
