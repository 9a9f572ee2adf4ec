// The image map of the folder canvas: a real scene of pictures written by
// our savers, rendered into a picture file that is read back, its areas as
// records, lines and the HTML of an img element with its map, hostile links
// and alt texts kept as attribute text, and the empty scene.

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/QldIo.h"
#include "items/QldVirtualImgPack.h"
#include "tests/canvas/SceneKit.h"

using namespace CanvasTest;
using namespace SceneKit;
namespace fs = std::filesystem;

namespace {

class FolderView2ImageMap : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

// Two 80 x 80 pictures, a.png at (0, 0) and b.png at (100, 0): the content
// is 180 x 80 units.
struct TRow {
  TRow() : Folder({"a.png", "b.png"}), Canvas(400, 300) {
    Load(Canvas, Folder, {Pic("a.png", 0, 0), Pic("b.png", 100, 0)});
    A = Find(Canvas, "a.png");
    B = Find(Canvas, "b.png");
  }
  TFolder Folder;
  TCanvas Canvas;
  TQuelda* A = nullptr;
  TQuelda* B = nullptr;
};

const TRectF Whole{0, 0, 1, 1};
const TRectF Square{0, 0, 800, 800};

} // namespace

TEST_F(FolderView2ImageMap, AreasSpanThePicturesInTheFittedPictureLaterOnesFirst) {
  TRow r;
  TFolder out;
  const std::string file = out / "map.png";
  TsText lines;
  TFolderView2::TImageMapAreas areas;
  r.Canvas.View->CollectImageMapAreas(file, Square, "inscribed", Whole, 80, lines, &areas);
  // 800 / 180 pixels a unit: the content is 800 x 355.6, rounded to 356.
  const TFolderView2::TImageMapAreas want{{"b", "./b.png", "b.png", 444, 0, 800, 356},
                                          {"a", "./a.png", "a.png", 0, 0, 356, 356}};
  EXPECT_EQ(areas, want);
  EXPECT_EQ(lines, (TsText{"b,./b.png,b.png,444,0,800,356", "a,./a.png,a.png,0,0,356,356"}));
  // PNG is not among LoadPixelMap's kinds; read it through the PNG reader.
  QldIo::TPngInfo info;
  const std::unique_ptr<TPixelMap> png = QldIo::LoadPng(file, info);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->Width(), 800);
  EXPECT_EQ(png->Height(), 356);
  const auto* rgb = dynamic_cast<const TPixelMapRGB*>(png.get());
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->GetPixelRGB(178, 178), 0x3366CCu);  // inside a
  EXPECT_EQ(rgb->GetPixelRGB(400, 178), 0xFFFFFFu);  // the gap between them
  EXPECT_EQ(rgb->GetPixelRGB(622, 178), 0x3366CCu);  // inside b

  // The trimmed left half of the content: a alone fills most of it.
  r.Canvas.View->CollectImageMapAreas(out / "half.jpg", Square, "inscribed", TRectF{0, 0, 0.5, 1}, 80, lines,
                                      &areas);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[1].X1, 0);
  EXPECT_EQ(areas[1].X2, 711);  // 80 units of 90 over 800 pixels
  const auto jpeg = QldIo::LoadPixelMapAs<TPixelMapRGB>(out / "half.jpg");
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->Width(), 800);
  EXPECT_EQ(jpeg->Height(), 711);
}

// Each picture's name, link and alt from its Id and attributes, wherever it
// sits in the tree: in a sub folder, with dots in its name, nested under
// another picture, hidden (outside the content, so past the picture's edge).
// The content is 180 x 180 units: 800 / 180 pixels a unit.
TEST_F(FolderView2ImageMap, EveryPictureOfTheTreeGetsItsNameLinkAltAndRectangle) {
  TFolder f({"a.png", "b.png", "e.x.png", "h.png"});
  fs::create_directories(f / "sub");
  f.Add("sub/c.png");
  TCanvas c(400, 300);
  Load(c, f,
       {Pic("a.png", 0, 0), Pic("b.png", 100, 0, 40, "atrb(HrefStr,\"http://x/b?p=1&q=2\");"),
        Pic("sub/c.png", 0, 100, 80, "atrb(AltStr,\"C & <co>\");"), "{", Pic("e.x.png", 30, 20, 20), "}",
        Pic("h.png", 160, 90, 60, "atrb(HrefStr,\"h\");atrb(AltStr,\"hidden one\");visible(0);")});
  const struct {
    std::string line;
    TFolderView2::TImageMapArea area;
  } want[] = {
      {"h,h,hidden one,711,400,978,667", {"h", "h", "hidden one", 711, 400, 978, 667}},
      {"e.x,./e.x.png,e.x.png,133,533,222,622", {"e.x", "./e.x.png", "e.x.png", 133, 533, 222, 622}},
      {"sub/c,./sub/c.png,C &amp; &lt;co&gt;,0,444,356,800", {"sub/c", "./sub/c.png", "C & <co>", 0, 444, 356, 800}},
      {"b,http://x/b?p=1&amp;q=2,http://x/b?p=1&amp;q=2,444,0,622,178",
       {"b", "http://x/b?p=1&q=2", "http://x/b?p=1&q=2", 444, 0, 622, 178}},
      {"a,./a.png,a.png,0,0,356,356", {"a", "./a.png", "a.png", 0, 0, 356, 356}},
  };
  TFolder out;
  TsText lines;
  TFolderView2::TImageMapAreas areas;
  c.View->CollectImageMapAreas(out / "m.jpg", Square, "inscribed", Whole, 80, lines, &areas);
  ASSERT_EQ(lines.size(), std::size(want));
  ASSERT_EQ(areas.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(lines[i], want[i].line) << i;
    EXPECT_EQ(areas[i], want[i].area) << i;
  }
  // Without the records, the same lines.
  TsText again;
  c.View->CollectImageMapAreas(out / "m.jpg", Square, "inscribed", Whole, 80, again);
  EXPECT_EQ(again, lines);
}

TEST_F(FolderView2ImageMap, TheHtmlStatesThePicturesOwnSizeAndLinksEachPictureOrItsPage) {
  TRow r;
  TFolder out;
  r.A->Description = "<qldkeys>\r\nid=7\r\ncomment=c\r\ntitle=t\r\n</qldkeys>\r\n";
  r.B->Atrb.SetValue("HrefStr", "http://example.org/b");
  struct Case {
    bool direct;
    int32_t altMode;
    std::string aArea;
    std::string bArea;
  };
  for (const Case& k : {
           Case{false, 1, "<area href=\"./a.htm\" shape=\"rect\" alt=\"7/c/t\" coords=\"0,0,356,356\">",
                // b has no keys: its alt is its link, not the bare separators "//"
                "<area href=\"http://example.org/b\" shape=\"rect\" alt=\"http://example.org/b\" "
                "coords=\"444,0,800,356\">"},
           // a direct reference links the picture's own file, a PNG here
           Case{true, 2, "<area href=\"./a.png\" shape=\"rect\" alt=\"7\" coords=\"0,0,356,356\">",
                "<area href=\"http://example.org/b\" shape=\"rect\" alt=\"http://example.org/b\" "
                "coords=\"444,0,800,356\">"},
           Case{false, 0, "<area href=\"./a.htm\" shape=\"rect\" alt=\"a.htm\" coords=\"0,0,356,356\">",
                "<area href=\"http://example.org/b\" shape=\"rect\" alt=\"http://example.org/b\" "
                "coords=\"444,0,800,356\">"},
       }) {
    std::string html;
    r.Canvas.View->BuildImageMapHtml("velmoranmap", out / "vindlemap.jpg", Square, "inscribed", Whole, k.direct,
                                     k.altMode, 80, html);
    EXPECT_EQ(html, "<img src=\"vindlemap.jpg\" usemap=\"#velmoranmap\" alt=\"velmoranmap\" width=\"800\" "
                    "height=\"356\" border=\"0\">\r\n<map name=\"velmoranmap\">\r\n" +
                        k.bArea + "\r\n" + k.aArea + "\r\n</map>\r\n")
        << k.altMode;
  }
  const auto jpeg = QldIo::LoadPixelMapAs<TPixelMapRGB>(out / "vindlemap.jpg");
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->Width(), 800);
  EXPECT_EQ(jpeg->Height(), 356);
}

TEST_F(FolderView2ImageMap, HostileLinksAndAltTextsStayAttributeText) {
  TRow r;
  TFolder out;
  const std::string hostile = "x\" onmouseover=\"alert(1)\"><script>a&b</script>'";
  const std::string escaped = "x&quot; onmouseover=&quot;alert(1)&quot;&gt;&lt;script&gt;a&amp;b&lt;/script&gt;&#39;";
  r.B->Atrb.SetValue("HrefStr", hostile);
  r.B->Atrb.SetValue("AltStr", hostile);
  TsText lines;
  TFolderView2::TImageMapAreas areas;
  r.Canvas.View->CollectImageMapAreas(out / "m.jpg", Square, "inscribed", Whole, 80, lines, &areas);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].Href, hostile);  // the records keep the text
  EXPECT_EQ(lines[0], "b," + escaped + "," + escaped + ",444,0,800,356");
  std::string html;
  r.Canvas.View->BuildImageMapHtml("m\"ap", out / "m.jpg", Square, "inscribed", Whole, false, 0, 80, html);
  EXPECT_NE(html.find("<area href=\"" + escaped + "\" shape=\"rect\" alt=\"" + escaped + "\""), std::string::npos);
  EXPECT_NE(html.find("usemap=\"#m&quot;ap\""), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

// A picture's name is a link to its file that no scheme can start, and a
// link given in "HrefStr" keeps only the schemes of the web and of mail;
// another is left out (logged) for the picture's own file.
TEST_F(FolderView2ImageMap, NoLinkStartsASchemeButHttpHttpsOrMailto) {
  const std::string evil = "javascript:alert(document.cookie).png";
  TFolder f({evil, "b.png", "100% #1?.png"});
  struct Case {
    std::string hrefStr;  // b's attribute
    std::string href;     // b's link in the records
  };
  const Case cases[] = {
      {"", "./b.png"},
      {"http://example.org/b", "http://example.org/b"},
      {"HTTPS://example.org/b", "HTTPS://example.org/b"},
      {"mailto:me@example.org", "mailto:me@example.org"},
      {"pages/b.htm", "pages/b.htm"},
      {"b.htm#top", "b.htm#top"},
      {"javascript:alert(1)", "./b.png"},
      {" JavaScript:alert(1)", "./b.png"},
      {"java\tscript:alert(1)", "./b.png"},
      {"\x01vbscript:x", "./b.png"},
      {"data:text/html,<b>x</b>", "./b.png"},
      {"file:///etc/passwd", "./b.png"},
  };
  TFolder out;
  for (const Case& k : cases) {
    TCanvas c(400, 300);
    Load(c, f, {Pic(evil, 0, 0), Pic("b.png", 100, 0), Pic("100% #1?.png", 200, 0)});
    if (!k.hrefStr.empty()) Find(c, "b.png")->Atrb.SetValue("HrefStr", k.hrefStr);
    TsText lines;
    TFolderView2::TImageMapAreas areas;
    c.View->CollectImageMapAreas(out / "m.jpg", Square, "inscribed", Whole, 80, lines, &areas);
    ASSERT_EQ(areas.size(), 3u) << k.hrefStr;
    EXPECT_EQ(areas[0].Href, "./100%25%20%231%3F.png");
    EXPECT_EQ(areas[1].Href, k.href) << k.hrefStr;
    EXPECT_EQ(areas[2].Href, "./javascript%3Aalert%28document.cookie%29.png");
    EXPECT_EQ(areas[2].Alt, evil);  // shown as text, not followed
    std::string html;
    c.View->BuildImageMapHtml("m", out / "m.jpg", Square, "inscribed", Whole, false, 0, 80, html);
    EXPECT_NE(html.find("<area href=\"./javascript%3Aalert%28document.cookie%29.htm\""), std::string::npos) << html;
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos) << html;
    EXPECT_EQ(html.find("href=\" JavaScript"), std::string::npos) << html;
  }
  EXPECT_NE(TestEnv::ReadFile(QldIo::LogFileName()).find("image map: a link that starts a scheme"),
            std::string::npos);
}

TEST_F(FolderView2ImageMap, AnEmptySceneWritesNothing) {
  TFolder f;
  TCanvas c(400, 300);
  Load(c, f, {});
  TFolder out;
  TsText lines{"old"};
  TFolderView2::TImageMapAreas areas{{}};
  c.View->CollectImageMapAreas(out / "m.jpg", Square, "inscribed", Whole, 80, lines, &areas);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(areas.empty());
  std::string html = "old";
  c.View->BuildImageMapHtml("m", out / "m.jpg", Square, "inscribed", Whole, false, 1, 80, html);
  EXPECT_EQ(html, "");
  // A rectangle without area, or a trim that leaves none, neither.
  TRow r;
  r.Canvas.View->CollectImageMapAreas(out / "m.jpg", TRectF{0, 0, 0, 800}, "inscribed", Whole, 80, lines, &areas);
  EXPECT_TRUE(lines.empty());
  r.Canvas.View->CollectImageMapAreas(out / "m.jpg", Square, "inscribed", TRectF{0.5, 0, 0.5, 1}, 80, lines,
                                      &areas);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(fs::exists(out / "m.jpg"));
}

// A picture whose file name a layout cannot hold (a double quote in it)
// comes back without a file, so without an Id: it has no link that could
// work, and the map leaves it off instead of linking "" and ".htm".
TEST_F(FolderView2ImageMap, APictureWithoutAnIdIsLeftOffTheMap) {
  TFolder f({"a.png", "q\"uote.png"});
  TCanvas c(400, 300);
  c.Mat()->SetFolder(f.Dir.Str());
  TsText text{"QldMat name(floatingmat);", "{", Pic("a.png", 0, 0), Pic("q\"uote.png", 100, 0), "}"};
  c.Mat()->ParseTreeLines(text);
  size_t pictures = 0;
  for (TQuelda* q = c.Mat(); q; q = c.Mat()->NextInTree(q)) pictures += q->Name == "imgfile";
  ASSERT_EQ(pictures, 2u);
  TFolder out;
  TsText lines;
  TFolderView2::TImageMapAreas areas;
  c.View->CollectImageMapAreas(out / "m.jpg", Square, "inscribed", Whole, 80, lines, &areas);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].Href, "./a.png");
  std::string html;
  for (const bool direct : {false, true}) {
    c.View->BuildImageMapHtml("m", out / "m.jpg", Square, "inscribed", Whole, direct, 0, 80, html);
    for (const char* nameless : {"href=\"\"", "href=\"./\"", "href=\"./."})
      EXPECT_EQ(html.find(nameless), std::string::npos) << html;
    size_t count = 0;
    for (size_t at = html.find("<area "); at != std::string::npos; at = html.find("<area ", at + 1)) ++count;
    EXPECT_EQ(count, 1u) << html;
  }
}

// A caption that is shown is drawn along the bottom of its picture (the
// scene's picture shows it as the screen does); hidden, or empty, nothing.
TEST_F(FolderView2ImageMap, AShownCaptionIsDrawnAlongTheBottomOfItsPicture) {
  TFolder out;
  auto render = [&out](const std::string& Extra) {
    TFolder f({"a.png"});
    TCanvas c(400, 300);
    Load(c, f, {Pic("a.png", 0, 0, 80, Extra)});
    TsText lines;
    c.View->CollectImageMapAreas(out / "m.png", Square, "inscribed", Whole, 100, lines);
    QldIo::TPngInfo info;
    std::unique_ptr<TPixelMap> png = QldIo::LoadPng(out / "m.png", info);
    auto* rgb = dynamic_cast<TPixelMapRGB*>(png.get());
    if (!rgb) return std::unique_ptr<TPixelMapRGB>();
    png.release();
    return std::unique_ptr<TPixelMapRGB>(rgb);
  };
  const auto plain = render("");
  const auto hidden = render("capstr(\"夕焼けの海\");caption(0);");
  const auto shown = render("capstr(\"夕焼けの海\");caption(1);");
  ASSERT_TRUE(plain && hidden && shown);
  ASSERT_EQ(plain->Width(), 800);
  ASSERT_EQ(plain->Height(), 800);
  int32_t band = 0, above = 0, differs = 0;
  for (int32_t y = 0; y < 800; ++y)
    for (int32_t x = 0; x < 800; ++x) {
      differs += hidden->GetPixelRGB(x, y) != plain->GetPixelRGB(x, y);
      if (shown->GetPixelRGB(x, y) == plain->GetPixelRGB(x, y)) continue;
      (y >= 800 - 18 ? band : above) += 1;
    }
  EXPECT_EQ(differs, 0) << "a hidden caption draws nothing";
  EXPECT_GT(band, 50) << "the caption's text";
  EXPECT_EQ(above, 0) << "only the band at the bottom";
}
