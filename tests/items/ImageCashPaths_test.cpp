// Where the cache keeps its files (local and system forms, refused paths),
// which folders are cache folders, and the info file's text.

#include "tests/items/ImageCashTest.h"

using namespace CashTest;

// The expected path hangs on what is on disk: "withcache" is given a _qldcache folder and "pics"
// is not, so with the system folder on, the same kind of source resolves beside the picture in one
// and under "sys" in the other.
TEST(CachePaths, LocalAndSystemForms) {
  TestEnv::TempDir dir;
  const std::string pics = dir / "pics";
  std::filesystem::create_directories(dir / "withcache/_qldcache");
  std::filesystem::create_directories(pics);
  TCashBank bank;
  bank.SystemFolder = dir / "sys";
  // Ends in a slash, unlike the bank's SystemFolder, so the rows can append a level name directly.
  const std::string sys = dir / "sys/";
  struct {
    bool UseSystem;
    std::string Source, Level, Ext, Want;
  } cases[] = {
      // Off: always beside the picture, created or not.
      {false, pics + "/cat.jpg", "tn0256", "png", pics + "/_qldcache/tn0256/cat.jpg.png"},
      // On: a folder that has its cache folder keeps it ...
      {true, dir / "withcache/cat.jpg", "tn0800", "jpg", dir / "withcache/_qldcache/tn0800/cat.jpg.jpg"},
      {true, dir / "withcache/cat.jpg", "info", "txt", dir / "withcache/_qldcache/info/cat.jpg.txt"},
      // ... one without it uses the system folder, by the picture's path.
      {true, pics + "/cat.jpg", "tn0256", "png", sys + "tn0256/local" + pics + "/cat.jpg.png"},
      {true, pics + "/sub/../cat.JPG", "tn0032", "png", sys + "tn0032/local" + pics + "/cat.JPG.png"},
      {true, pics + "//cat.jpg", "tn0032", "png", sys + "tn0032/local" + pics + "/cat.jpg.png"},
      {true, pics + "/./cat.jpg", "tn0032", "png", sys + "tn0032/local" + pics + "/cat.jpg.png"},
      {true, pics + "/..x/.y/cat.jpg", "tn0032", "png", sys + "tn0032/local" + pics + "/..x/.y/cat.jpg.png"},
      {true, "/../../etc/x.jpg", "tn0032", "png", sys + "tn0032/local/etc/x.jpg.png"},
      {true, "//srv/share/cat.jpg", "tn0256", "png", sys + "tn0256/network/srv/share/cat.jpg.png"},
      {true, "//srv/share/../cat.jpg", "tn0256", "png", sys + "tn0256/network/srv/cat.jpg.png"},
      {true, "rel/cat.jpg", "tn0256", "png", sys + "tn0256/rel/cat.jpg.png"},
      // A relative path that climbs out of the system folder is refused.
      {true, "rel/../../cat.jpg", "tn0256", "png", ""},
      {true, "../cat.jpg", "info", "txt", ""},
      {true, "//srv/../../cat.jpg", "info", "txt", ""},
  };
  // One bank serves every row, so the switch has to take effect on the very next call. Dot
  // segments are resolved before the path is placed: "//srv/share/../cat.jpg" loses "share" and
  // lands in network/srv, while "rel/../../cat.jpg" has one ".." more than it has names and yields
  // the empty string.
  for (const auto& c : cases) {
    bank.UseSystemFolder = c.UseSystem;
    EXPECT_EQ(bank.CachePath(c.Source, c.Level, c.Ext), c.Want) << c.Source;
  }

  // The layout gives every level of the table its files, the blank rows none.
  bank.UseSystemFolder = false;
  const TCashLayout l = bank.LayoutFor(pics + "/a.png");
  // Stops the test here on a wrong count, since the lines below index into the list.
  ASSERT_EQ(l.FileNames.size(), 8u);
  EXPECT_EQ(l.FileNames[0], pics + "/_qldcache/tn0032/a.png.png");
  EXPECT_EQ(l.AlphaFileNames[2], pics + "/_qldcache/tn0800a/a.png.jpg");
  // A blank row keeps its place as an empty name, so an index means the same level throughout the
  // lists.
  EXPECT_EQ(l.FileNames[3], "");
  EXPECT_EQ(l.InfoFile, pics + "/_qldcache/info/a.png.txt");
  // Nothing was created on the way.
  EXPECT_FALSE(Exists(pics + "/_qldcache"));
  // Both calls only work out names; making folders is left to whoever writes a file.
  EXPECT_FALSE(Exists(dir / "sys"));
}

// The cache name is the picture's whole name plus the level's extension. Four sources at three
// levels must give twelve different strings; insert reports false in second for a path already
// seen. The case of the extension counts too, as A.jpg and A.JPG show.
TEST(CachePaths, PicturesOfOneNameWithOtherExtensionsShareNoFile) {
  TCashBank bank;
  bank.UseSystemFolder = false;
  const std::vector<std::string> sources = {"/p/A.jpg", "/p/A.png", "/p/A.JPG", "/p/A.bmp"};
  std::set<std::string> seen;
  for (const std::string& s : sources)
    for (const auto& [level, ext] : {std::pair{"tn0032", "png"}, {"tn0800", "jpg"}, {"info", "txt"}})
      EXPECT_TRUE(seen.insert(bank.CachePath(s, level, ext)).second) << s << " " << level;
}

// The folder name must match a whole path component, in any position and ignoring case, so
// "x_qldcache" and "_qldcache.old" do not count.
TEST(CachePaths, IsCacheFolder) {
  TCashBank bank;
  const struct {
    const char* Path;
    bool Want;
  } cases[] = {
      {"/pics/_QLDCACHE/tn0256", true}, {"/pics/_qldcache", true}, {"/pics/_qldcache/", true},
      {"/_qldcache/tn0032", true},      {"rel/_qldcache/info", true}, {"_qldcache", true},
      {"/pics", false},                 {"/pics/x_qldcache", false}, {"/pics/_qldcache.old/tn0256", false},
      {"/a/b", false},                  {"", false},                 {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bank.IsCacheFolder(c.Path), c.Want) << c.Path;
  // A changed name replaces the default at once, and its case is ignored as well.
  bank.SubFolder = "Thumbs";
  EXPECT_TRUE(bank.IsCacheFolder("/pics/thumbs/tn0256"));
  EXPECT_FALSE(bank.IsCacheFolder("/pics/_qldcache/tn0256"));
}

TEST(CacheInfo, TextRoundTripsAndDamageIsRefused) {
  // The source holds a space and a second "=", so a reader must split a line at its first "="
  // only.
  const TCashInfo info{1024, 768, 4, 1700000000, 5, "cat 1=2.jpg"};
  const std::string text = ImageCash::InfoText(info);
  EXPECT_EQ(text,
            "System=Quelda\r\nversion=1.0\r\ndatatype=imagecash\r\nxl=1024\r\nyl=768\r\nBytesPerPixels=4\r\n"
            "timestamp=1700000000\r\nCashSteps=5\r\nsource=cat 1=2.jpg\r\n");
  TCashInfo back;
  ASSERT_TRUE(ImageCash::ParseInfo(text, back));
  EXPECT_EQ(back.Width, 1024);
  EXPECT_EQ(back.Height, 768);
  EXPECT_EQ(back.BytesPerPixel, 4);
  EXPECT_EQ(back.Timestamp, 1700000000);
  EXPECT_EQ(back.Steps, 5);
  EXPECT_EQ(back.Source, "cat 1=2.jpg");

  // Each call edits a fresh copy, so a bad text differs from the good one in one place. From must
  // occur in the text: otherwise find gives npos and replace throws.
  auto replaced = [&](const std::string& From, const std::string& To) {
    std::string t = text;
    t.replace(t.find(From), From.size(), To);
    return t;
  };
  // Lines in another order or with LF only still read.
  EXPECT_TRUE(ImageCash::ParseInfo("source=a.jpg\nCashSteps=3\ntimestamp=-1\nBytesPerPixels=3\nyl=2\nxl=2\n"
                                   "datatype=imagecash\nversion=1.0\nSystem=Quelda\n",
                                   back));
  // Numbers must fill their whole value and fit (99999999999 is beyond 32 bits), fixed values must
  // match exactly, and a missing line is refused. The last entry passes its length because a plain
  // literal would end at the first NUL and repeat the empty case.
  for (const std::string& bad : {
           replaced("xl=1024", "xl=abc"), replaced("xl=1024", "xl=10 24"), replaced("xl=1024", "xl="),
           replaced("yl=768", "yl=99999999999"), replaced("CashSteps=5", "CashSteps=5x"),
           replaced("timestamp=1700000000", "timestamp=1.7e9"), replaced("System=Quelda", "System=quelda"),
           replaced("version=1.0", "version=1.00"), replaced("datatype=imagecash", "datatype=mesh"),
           replaced("source=cat 1=2.jpg\r\n", ""), replaced("yl=768\r\n", ""), std::string(), std::string("\0\0", 2)}) {
    // Fresh for each text, so nothing carries over from an earlier parse; what a refused parse
    // leaves in it is not checked.
    TCashInfo r;
    EXPECT_FALSE(ImageCash::ParseInfo(bad, r)) << bad;
  }
}
