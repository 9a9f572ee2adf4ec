// The web dialog over a real canvas and real folders: pictures written by
// our savers with their key records and the folder's key file, templates
// that use every tag, pages read back (and parsed as browsers parse them),
// thumbnails and image-map pictures read back with our readers, second runs,
// hostile templates and folders, and the dialog's fields and buttons.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "app/WebCanvas.h"
#include "app/weblink.h"
#include "foundation/QldIo.h"
#include "items/QldVirtualImgPack.h"
#include "tests/app/AppTestEnv.h"
#include "tests/canvas/SceneKit.h"
#include "tests/support/HtmlTree.h"
#include "tests/support/WidgetApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace CanvasTest;
using namespace SceneKit;
namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& File) { return TestEnv::ReadFile(File); }

bool Has(const TsText& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

bool AnyStartsWith(const TsText& Lines, const std::string& Head) {
  return std::any_of(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(Head, 0) == 0; });
}

size_t CountStartingWith(const TsText& Lines, const std::string& Head) {
  return static_cast<size_t>(
      std::count_if(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(Head, 0) == 0; }));
}

// The scheme a browser takes from a link (blanks and control bytes around it
// and tabs and line breaks inside it dropped), lower-cased; empty for none.
std::string SchemeOf(const std::string& Link) {
  std::string t;
  for (const char c : Link)
    if (c != '\t' && c != '\n' && c != '\r') t += c;
  const size_t from = t.find_first_not_of(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f"
                                                      "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c"
                                                      "\x1d\x1e\x1f ",
                                                      30));
  if (from == std::string::npos) return {};
  std::smatch m;
  const std::string rest = t.substr(from);
  if (!std::regex_search(rest, m, std::regex("^([A-Za-z][A-Za-z0-9+.-]*):"))) return {};
  return Low::LowerCase(m[1].str());
}

// The web canvas of a real canvas, counting what is asked of it.
class TCountingCanvas final : public IWebCanvas {
public:
  explicit TCountingCanvas(IWebCanvas& Inner) : FInner(Inner) {}
  std::map<std::string, int> Calls;

  std::string BuildVindleGraphXml() override {
    ++Calls["graph"];
    return FInner.BuildVindleGraphXml();
  }
  void CollectImageMapAreas(const std::string& ImageFileName, const TRectF& ImageRect, const std::string& FitKeyword,
                            const TRectF& TrimRect, int32_t Quality, TsText& Lines,
                            TFolderView2::TImageMapAreas& Areas) override {
    ++Calls["areas"];
    FInner.CollectImageMapAreas(ImageFileName, ImageRect, FitKeyword, TrimRect, Quality, Lines, Areas);
  }
  void BuildImageMapHtml(const std::string& MapName, const std::string& ImageFileName, const TRectF& ImageRect,
                         const std::string& FitKeyword, const TRectF& TrimRect, bool DirectReference,
                         int32_t AltMode, int32_t Quality, std::string& Html) override {
    ++Calls["html"];
    FInner.BuildImageMapHtml(MapName, ImageFileName, ImageRect, FitKeyword, TrimRect, DirectReference, AltMode,
                             Quality, Html);
  }
  void ListPictureFiles(PictureOps::TPictureFiles& List) override {
    ++Calls["list"];
    FInner.ListPictureFiles(List);
  }
  void GetLinkedFiles(const std::string& Id, TFvFileInfo& Info) override {
    ++Calls["links"];
    FInner.GetLinkedFiles(Id, Info);
  }
  int32_t PictureCount() override { return FInner.PictureCount(); }
  TColor BackgroundColor() const override { return FInner.BackgroundColor(); }
  bool RemoteFed() const override { return FInner.RemoteFed(); }

private:
  IWebCanvas& FInner;
};

void SetTime(const std::string& File, time_t T) {
  struct utimbuf u {
    T, T
  };
  ASSERT_EQ(::utime(File.c_str(), &u), 0) << File;
}

// A picture folder with a.jpg (400 x 300, red) and b.jpg (300 x 400, green),
// a.jpg linked to b.jpg; their key records; the folder's key file with its
// keys and variations; a template folder; an output folder; a canvas
// showing the pictures; and a dialog publishing it all.
class WebDlg : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds();
    PageProducer::SetClock([] { return PageProducer::TDateTime{2026, 3, 7, 9, 5, 4, 0}; });
    SolidPicture(Pictures / "a.jpg", 400, 300, 0x0000CC);
    SolidPicture(Pictures / "b.jpg", 300, 400, 0x00CC00);
    SetTime(Pictures / "a.jpg", 1700000000);
    SetTime(Pictures / "b.jpg", 1700000100);
    TestEnv::WriteFile(Pictures / "vindle.txt",
                       "<qldkeys>\r\ntitle=\r\ncomment=\r\n</qldkeys>\r\n<variations>\r\nGreeting=<b>hi</b>\r\n"
                       "</variations>\r\n");
    TestEnv::WriteFile(Pictures / "a.txt", "<qldkeys>\r\ntitle=Sea & sky\r\ncomment=<i>blue</i>\r\n</qldkeys>\r\n");
    Load(Canvas, Pictures, {Pic("a.jpg", 0, 0), Pic("b.jpg", 100, 0), Link("a.jpg", "b.jpg")});
    Find(Canvas, "a.jpg")->Description = "<qldkeys>\r\nid=7\r\ntitle=Sea & sky\r\ncomment=<i>blue</i>\r\n</qldkeys>\r\n";
    Web = std::make_unique<TFolderWebCanvas>(*Canvas.View);
    Dlg.SetFolder(Pictures.Dir.Str());
    FolderOptions::TOptFolder opt;
    Dlg.SetOptFolder(opt);
    Dlg.SetCanvas(Web.get());
    Use(Out.Str());
  }
  void TearDown() override {
    PageProducer::SetClock(nullptr);
    TQuelda::ResetRegistry();
  }

  // Output into OutPath, the main template main.htm of the template folder.
  void Use(const std::string& OutPath) {
    FolderOptions::TOptHtml html;
    html.OutPath = OutPath;
    html.OutFile = "index.htm";
    html.MainTemplate = Templates / "main.htm";
    Dlg.SetOptHtml(html);
  }
  // The main page made from Template.
  std::string Run(const std::string& Template) {
    TestEnv::WriteFile(Templates / "main.htm", Template);
    Dlg.MakePages();
    return Read(Out / "index.htm");
  }

  TFolder Pictures;
  TestEnv::TempDir Templates;
  TestEnv::TempDir Out;
  TCanvas Canvas{400, 300};
  std::unique_ptr<TFolderWebCanvas> Web;
  TWebDlg Dlg;
};

} // namespace

TEST(WebDlgText, QuotesAreRestoredAndValuesUrlEncoded) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& k : {Case{"|a|", "'a'"}, Case{"||a||", "\"a\""}, Case{"|||a|||", "''a''"},
                        Case{"||||", "\"\""}, Case{"|||||", "|"}, Case{"||||||", "|'"},
                        Case{"x|||||||y", "x|\"y"}, Case{"no bars", "no bars"}})
    EXPECT_EQ(TWebDlg::RestoreQuotes(k.in), k.out) << k.in;
  for (const Case& k : {Case{"Az09@_*-.", "Az09@_*-."}, Case{"a b", "a+b"}, Case{"a&b=c/d", "a%26b%3Dc%2Fd"},
                        Case{"海", "%E6%B5%B7"}, Case{"\"<'>", "%22%3C%27%3E"}})
    EXPECT_EQ(TWebDlg::UrlEncode(k.in), k.out) << k.in;
}

TEST_F(WebDlg, EachTagOfTheMainPageGivesItsTextWithItsDefaults) {
  Canvas.View->Screen->BackColor = 0x336699;
  Dlg.ShortMessageEdit->setText(QStringLiteral("<em>soon</em>"));
  const std::string ta = PictureOps::PlainTime(1700000000), tb = PictureOps::PlainTime(1700000100);
  struct Case {
    std::string templ;
    std::string page;
  };
  for (const Case& k : {
           Case{"<#now>|<#NOW format=\"yymmdd hh:mm\">", "2026-03-07 09:05|260307 09:05"},
           Case{"<#count>|<#count digit=3>|<#count digit=abc>|<#count digit=0>", "2|002|2|2"},
           Case{"<#shortmessage>|<#bgcolor>", "<em>soon</em>|996633"},
           Case{"<#inlay name=greeting>|<#inlay name=none>|<#nosuchtag a=1>", "<b>hi</b>||"},
           // The newest first, keys of the user's own as HTML, bars restored.
           Case{"<#filelist template=\"<li title=||$id||>$filename $datetime $comment $pc</li>\">",
                "<li title=\"\">b.jpg " + tb + "  %</li>\r\n<li title=\"7\">a.jpg " + ta + " <i>blue</i> %</li>\r\n"},
           Case{"<#filelist sort=oldest limit=1 template=$FILENAME>", "a.jpg\r\n"},
           Case{"<#filelist sort=oldest limit=x template=$filename>", "a.jpg\r\nb.jpg\r\n"},
       }) {
    EXPECT_EQ(Run(k.templ), k.page) << k.templ;
  }
  // Every run ends with the graph beside the pages, in both file lists.
  EXPECT_TRUE(Has(Dlg.ProgressLines(), "<作成>:vindlegraph.xml"));
  EXPECT_EQ(Dlg.ProgressLines().back(), "---end---");
  EXPECT_TRUE(Has(Dlg.ChangedFiles(), Out / "vindlegraph.xml"));
  EXPECT_TRUE(Has(Dlg.OutputFiles(), Out / "vindlegraph.xml"));
  EXPECT_NE(Read(Out / "vindlegraph.xml").find("VindleGraph"), std::string::npos);
}

TEST_F(WebDlg, PagesPartsAndTheImageMapAreMadeIntoTheOutputFolder) {
  TestEnv::WriteFile(Templates / "sub.htm", "[<#count digit=2>]");
  TestEnv::WriteFile(Templates / "style.css", "body{}");
  SetTime(Templates / "style.css", 1700000000);
  const std::string page = Run(
      "<#makepage template=sub.htm filename=p.htm index=count><#parts filename=style.css>"
      "<#imagemap width=400 height=400 index=date>"
      "<#area template=\"<area href=||$href|| alt=||$ALT|| coords=||$rectcoords||>\">"
      "<#map filename=m.jpg quality=100 width=200 height=200 refmode=page>");
  EXPECT_EQ(Read(Out / "p0002.htm"), "[02]");
  EXPECT_EQ(Read(Out / "style.css"), "body{}");
  // The pictures keep their aspect: a is 80 x 60 units, b 60 x 80 at 100,
  // so 400 / 160 pixels a unit; b (later in the scene) first.
  EXPECT_EQ(page.substr(0, page.find("<img")),
            "<area href=\"./b.jpg\" alt=\"b.jpg\" coords=\"250,0,400,200\">\r\n"
            "<area href=\"./a.jpg\" alt=\"a.jpg\" coords=\"0,0,200,150\">\r\n");
  EXPECT_NE(page.find("<img src=\"m.png\" usemap=\"#velmoranmap\" alt=\"velmoranmap\" width=\"200\" height=\"100\""),
            std::string::npos);
  EXPECT_NE(page.find("<area href=\"./b.htm\" shape=\"rect\" alt=\"b.htm\" coords=\"125,0,200,100\">"), std::string::npos);
  EXPECT_NE(page.find("alt=\"7/&lt;i&gt;blue&lt;/i&gt;/Sea &amp; sky\""), std::string::npos);
  const auto map = QldIo::LoadPixelMapAs<TPixelMapRGB>(Out / "vindlemap260307.jpg");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Width(), 400);
  EXPECT_EQ(map->Height(), 200);
  EXPECT_TRUE(fs::exists(Out / "m.png"));
  for (const char* f : {"p0002.htm", "style.css", "vindlemap260307.jpg", "m.png", "index.htm"})
    EXPECT_TRUE(Has(Dlg.ChangedFiles(), Out / f)) << f;

  // A second run copies no part that is not newer.
  Run("<#parts filename=style.css>");
  EXPECT_FALSE(AnyStartsWith(Dlg.ProgressLines(), "<copy>"));
  EXPECT_TRUE(Has(Dlg.OutputFiles(), Out / "style.css"));
}

TEST_F(WebDlg, ImageMapQualityPicksTheFormatAndIsClamped) {
  struct Case {
    const char* quality;
    const char* file;
  };
  for (const Case& k : {Case{"100", "q.png"}, Case{"150", "q.jpg"}, Case{"5", "q.jpg"}, Case{"80", "q.jpg"}}) {
    fs::remove_all(Out.Path());
    fs::create_directories(Out.Path());
    Run(std::string("<#imagemap filename=q.gif width=50 height=50 quality=") + k.quality + ">");
    EXPECT_TRUE(fs::exists(Out / k.file)) << k.quality;
    EXPECT_EQ(fs::exists(Out / "q.png"), std::string(k.file) == "q.png") << k.quality;
  }
  // Errors inside the image map are swallowed.
  EXPECT_EQ(Run("<#imagemap width=x>|<#map height=y>|"), "||");
}

TEST_F(WebDlg, SubPagesShowKeysAndLinksAndAreRewrittenOnlyWhenTheirTextChanged) {
  TestEnv::WriteFile(Templates / "sub.htm",
                     "<#qldkeydata>|<#filename><#fileext>|<#linkto template=\"<a href=||$filename.htm||>\" "
                     "nolink=none>|<#linkfrom>|<#linkfrom template=x nolink=||none||>|<#linktocount>"
                     "<#linkfromcount>|<#value item=comment>|<#urlvalue item=title>|<#value>|"
                     "<#resizedimg prefix=t_ width=80 height=80 adjust=inscribed>|<#Inlay name=greeting>");
  const std::string main =
      "<#makethumbnails prefix=t_ adjust=inscribed><#makesubpages template=sub.htm prefix=s_ copyimage=1>";
  Run(main);
  EXPECT_EQ(Read(Out / "s_a.htm"),
            "<tr><td>title</td><td>Sea & sky</td></tr>\r\n<tr><td>comment</td><td><i>blue</i></td></tr>\r\n"
            "|a.jpg|<a href=\"b.htm\">\r\n||\"none\"|10|<i>blue</i>|Sea+%26+sky||"
            " src=\"t_a.jpg\" width=\"80\" height=\"60\" |<b>hi</b>");
  EXPECT_EQ(Read(Out / "s_b.htm"), "|b.jpg|none|a.jpg\r\n|x\r\n|01||||"
                                   " src=\"t_b.jpg\" width=\"60\" height=\"80\" |<b>hi</b>");
  // Thumbnails read back: the fitted size, the picture's colour.
  const auto thumb = QldIo::LoadPixelMapAs<TPixelMapRGB>(Out / "t_a.jpg");
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->Width(), 80);
  EXPECT_EQ(thumb->Height(), 60);
  const uint32_t c = thumb->GetPixelRGB(40, 30);
  EXPECT_GT(c & 0xFF, 0xB0u);  // red, as a.jpg
  EXPECT_LT((c >> 16) & 0xFF, 0x10u);
  EXPECT_EQ(Read(Out / "a.jpg"), Read(Pictures / "a.jpg"));
  for (const char* f : {"s_a.htm", "s_b.htm", "t_a.jpg", "t_b.jpg", "a.jpg", "b.jpg"})
    EXPECT_TRUE(Has(Dlg.ChangedFiles(), Out / f)) << f;

  // Only pictures with outgoing links within the bounds get a page.
  fs::remove(Out / "s_a.htm");
  fs::remove(Out / "s_b.htm");
  Run("<#makesubpages template=sub.htm prefix=s_ linksmin=1 copyimage=0>");
  EXPECT_TRUE(fs::exists(Out / "s_a.htm"));
  EXPECT_FALSE(fs::exists(Out / "s_b.htm"));

  // A second run: nothing but the main page and the graph is written; a page
  // that differs only in letter case stays, unless every file is asked for.
  Run(main);
  TestEnv::WriteFile(Out / "s_a.htm", Low::UpperCase(Read(Out / "s_a.htm")));
  Run(main);
  EXPECT_EQ(Dlg.ChangedFiles(), (TsText{Out / "index.htm", Out / "vindlegraph.xml"}));
  EXPECT_NE(Read(Out / "s_a.htm").find("SEA"), std::string::npos);
  EXPECT_TRUE(Has(Dlg.OutputFiles(), Out / "t_a.jpg"));
  Dlg.AllFilesCheck->setChecked(true);
  Run(main);
  EXPECT_FALSE(Dlg.AllFilesCheck->isChecked());
  EXPECT_TRUE(Has(Dlg.ChangedFiles(), Out / "s_a.htm"));
  EXPECT_NE(Read(Out / "s_a.htm").find("Sea"), std::string::npos);
}

TEST_F(WebDlg, NamesFromTemplatesStayInsideTheirFoldersAndTheRunGoesOn) {
  TestEnv::TempDir outside;
  TestEnv::WriteFile(Templates / "sub.htm", "sub");
  TestEnv::WriteFile(outside / "evil.htm", "evil");
  TestEnv::WriteFile(outside / "secret.txt", "secret");
  fs::create_directory_symlink(outside.Path(), Out.Path() / "away");
  fs::create_directory_symlink(outside.Path(), Templates.Path() / "away");
  const std::string rel = "../" + outside.Path().filename().string() + "/";
  for (const std::string& tag : std::vector<std::string>{
           "<#makepage template=" + rel + "evil.htm filename=x.htm>",
           "<#makepage template=" + outside / "evil.htm" + " filename=x.htm>",
           "<#makepage template=away/evil.htm filename=x.htm>",
           "<#makepage template=sub.htm filename=" + rel + "x.htm>",
           "<#makepage template=sub.htm filename=" + outside / "x.htm" + ">",
           "<#makepage template=sub.htm filename=away/x.htm>",
           "<#parts filename=" + rel + "secret.txt>",
           "<#parts filename=away/secret.txt>",
           "<#imagemap filename=" + rel + "x.jpg>",
           "<#map filename=away/x.jpg>",
           "<#makethumbnails prefix=" + rel + ">",
           "<#makethumbnails prefix=away/>",
           "<#makesubpages template=sub.htm prefix=" + rel + " copyimage=0>",
           "<#makesubpages template=" + rel + "evil.htm>",
       }) {
    const std::string page = Run(tag + "after");
    EXPECT_EQ(page, "after") << tag;
    EXPECT_TRUE(AnyStartsWith(Dlg.ProgressLines(), "<拒否>:")) << tag;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outside.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"evil.htm", "secret.txt"})) << tag;
  }
  EXPECT_NE(AppTestEnv::LogText().find("path refused"), std::string::npos);
}

TEST_F(WebDlg, AChainOfPagesStopsAtTheNestingLimit) {
  // t1 makes p1 from t2, which makes p2 from t3, and so on, each a page of
  // its own.
  const int32_t links = TWebDlg::MaxPageDepth + 4;
  for (int32_t k = 1; k <= links; ++k)
    TestEnv::WriteFile(Templates / ("t" + std::to_string(k) + ".htm"),
                       "[<#makepage template=t" + std::to_string(k + 1) + ".htm filename=p" + std::to_string(k) +
                           ".htm>]");
  const std::string page = Run("<#makepage template=t1.htm filename=p0.htm>");
  EXPECT_EQ(page, "");
  EXPECT_TRUE(AnyStartsWith(Dlg.ProgressLines(), "<中止>:makepage t" + std::to_string(TWebDlg::MaxPageDepth)));
  // The main page is one level, so MaxPageDepth - 1 pages of the chain.
  for (int32_t k = 0; k < links; ++k)
    EXPECT_EQ(fs::exists(Out / ("p" + std::to_string(k) + ".htm")), k < TWebDlg::MaxPageDepth - 1) << k;
}

TEST_F(WebDlg, APageThatMakesItselfIsMadeOnceAndSoAreItsSiblings) {
  // 95 bytes that once made 4,096 pages: each page of a template and a name
  // is made once in a run.
  const std::string page =
      Run("<#makepage template=main.htm filename=a.htm><#makepage template=main.htm filename=b.htm>"
          "<#makepage template=main.htm filename=c.htm>");
  EXPECT_EQ(page, "");
  const auto& lines = Dlg.ProgressLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& L) { return L.rfind("<作成>:", 0) == 0; }),
            3 + 2);  // a, b and c, the main page and the graph
  for (const char* f : {"a.htm", "b.htm", "c.htm"}) EXPECT_EQ(Read(Out / f), "") << f;
  EXPECT_FALSE(AnyStartsWith(lines, "<中止>"));
}

TEST_F(WebDlg, ThePictureFolderAsOutputNeverLosesAPicture) {
  Use(Pictures.Dir.Str());
  const std::string a = Read(Pictures / "a.jpg"), b = Read(Pictures / "b.jpg");
  TestEnv::WriteFile(Templates / "sub.htm", "sub");
  fs::create_symlink(Pictures / "b.jpg", Pictures.Dir.Path() / "link.jpg");
  TestEnv::WriteFile(Templates / "main.htm",
                     "<#makethumbnails><#makethumbnails prefix=t_><#makesubpages template=sub.htm>"
                     "<#imagemap filename=a.jpg><#map filename=link.jpg><#imagemap filename=new.jpg>"
                     "<#parts filename=style.jpg>");
  TestEnv::WriteFile(Templates / "style.jpg", "not a picture of the folder yet");
  Dlg.MakePages();
  Dlg.MakePages();
  EXPECT_EQ(Read(Pictures / "a.jpg"), a);
  EXPECT_EQ(Read(Pictures / "b.jpg"), b);
  for (const char* f : {"t_a.jpg", "t_b.jpg", "new.jpg", "style.jpg"}) EXPECT_FALSE(fs::exists(Pictures / f)) << f;
  EXPECT_EQ(Read(Pictures / "a.htm"), "sub");
  EXPECT_TRUE(Has(Dlg.ProgressLines(), "<拒否>:" + Pictures / "a.jpg"));
  EXPECT_FALSE(AnyStartsWith(Dlg.ProgressLines(), "<copy>"));
  EXPECT_FALSE(AnyStartsWith(Dlg.ProgressLines(), "<make>"));
  EXPECT_NE(AppTestEnv::LogText().find("web output not written (it is a picture of the folder)"), std::string::npos);

  // No output folder: nothing can be made.
  Use("");
  EXPECT_FALSE(Dlg.CanMakePages());
  EXPECT_THROW(Dlg.MakePages(), EWebPageError);
}

TEST_F(WebDlg, HostileKeysAndNamesStayTextAndAttributeValuesInTheBrowser) {
  // A folder mirrored from someone else's server: its keys are text.
  Canvas.View->GraphSourceUrl = "http://127.0.0.1:9/vindlegraph.xml";
  const std::string hostile = "\"><script>alert(1)</script><b onmouseover='x'>&amp;";
  // (A double quote cannot be part of a picture's Id: item scripts could
  // not hold it.)
  const std::string name = "q<&'>.jpg";
  SolidPicture(Pictures / name, 40, 40, 0x808080);
  TQuelda* q = AddPicture(Canvas.Mat(), Pictures / name, 200, 0);
  q->Description = "<qldkeys>\r\nid=" + hostile + "\r\ntitle=" + hostile + "\r\n</qldkeys>\r\n";
  q->Atrb.SetValue("HrefStr", hostile);
  q->Atrb.SetValue("AltStr", hostile);
  ASSERT_TRUE(Canvas.View->LinkPictures(Find(Canvas, "a.jpg"), q));
  TestEnv::WriteFile(Pictures / "vindle.txt", "<qldkeys>\r\ntitle=\r\n</qldkeys>\r\n<variations>\r\nv=" + hostile +
                                                  "\r\n</variations>\r\n");
  TestEnv::WriteFile(QldIo::ChangeFileExt(Pictures / name, ".txt"), "<qldkeys>\r\ntitle=" + hostile + "\r\n</qldkeys>\r\n");
  TestEnv::WriteFile(Templates / "sub.htm",
                     "<html><body><p title=\"<#value item=title>\"><#value item=title></p><#qldkeydata>"
                     "<img src=\"<#filename><#fileext>\"><a href=\"?q=<#urlvalue item=title>\">u</a>"
                     "<#linkto template=\"<a href=||$filename.htm||>$filename</a>\"><#linkfrom>"
                     "<p><#inlay name=v></p></body></html>");
  Run("<html><body><#imagemap><#area template=\"<a href=||$href|| title=||$alt||>$filename</a>\">"
      "<#map mapname=m altmode=2><#filelist template=\"<p title=||$title||>$filename $id</p>\">"
      "<#makesubpages template=sub.htm></body></html>");
  const std::string sub = QldIo::ChangeFileExt(Out / name, ".htm");
  for (const std::string& page : {Out / "index.htm", sub, Out / "a.htm"}) {
    for (const std::string& line : HtmlTree::Parse(page)) {
      EXPECT_TRUE(line.rfind("E", 0) != 0 || line.find("script") == std::string::npos) << page << ": " << line;
      EXPECT_TRUE(line.rfind("A onmouseover", 0) != 0) << page << ": " << line;
    }
  }
  // The hostile texts arrive whole as attribute values and text.
  const std::vector<std::string> main = HtmlTree::Parse(Out / "index.htm");
  EXPECT_TRUE(Has(main, "A href=" + hostile)) << "area's $href";
  EXPECT_TRUE(Has(main, "A title=" + hostile)) << "area's $alt";
  EXPECT_TRUE(Has(main, "A alt=" + hostile)) << "the map's alt";
  EXPECT_TRUE(Has(main, "T q<&'>")) << "area's $filename";
  EXPECT_TRUE(Has(main, "A title=" + hostile)) << "filelist's key";
  const std::vector<std::string> page = HtmlTree::Parse(sub);
  EXPECT_TRUE(Has(page, "A title=" + hostile));
  EXPECT_TRUE(Has(page, "T " + hostile));
  EXPECT_TRUE(Has(page, "A src=" + name));
  const std::vector<std::string> a = HtmlTree::Parse(Out / "a.htm");
  EXPECT_TRUE(Has(a, "A href=q<&'>.htm"));
  EXPECT_TRUE(Has(a, "T q<&'>"));
}

TEST_F(WebDlg, TheDialogsButtonsFollowItsFieldsAndTheAutomaticRunKeepsAFailedMonitorOpen) {
  TFakeDialogs dialogs;
  TFakeOpener opener;
  std::vector<bool> paused;
  Dlg.OnPausedChanged = [&](bool P) { paused.push_back(P); };
  // No template yet, an output folder that is there: the button is off,
  // and the dialog says why.
  EXPECT_FALSE(Dlg.CanMakePages());
  EXPECT_FALSE(Dlg.MakeButton->isEnabled());
  EXPECT_FALSE(Dlg.CreateFolderCheck->isEnabled());
  EXPECT_NE(Dlg.MakeReasonLabel->text().toStdString().find(Templates / "main.htm"), std::string::npos)
      << Dlg.MakeReasonLabel->text().toStdString();
  TestEnv::WriteFile(Templates / "main.htm", "main");
  Dlg.UpdateButtons();
  EXPECT_TRUE(Dlg.MakeButton->isEnabled());
  EXPECT_TRUE(Dlg.MakeReasonLabel->text().isEmpty());
  EXPECT_FALSE(Dlg.ShowButton->isEnabled());
  Dlg.MakeButton->click();
  EXPECT_TRUE(Dlg.ShowButton->isEnabled());
  // The memos show the run: its progress lines, and each output file.
  EXPECT_EQ(Dlg.ProgressMemo->toPlainText().toStdString(),
            "<作成>:" + Out / "index.htm" + "\n<作成>:vindlegraph.xml\n---end---");
  EXPECT_EQ(Dlg.LocalFileMemo->toPlainText().toStdString(),
            "<更新>" + Out / "index.htm" + "\n<更新>" + Out / "vindlegraph.xml" + "\n");
  Dlg.ShowButton->click();
  EXPECT_EQ(opener.Opened, std::vector<std::string>{Out / "index.htm"});

  // A folder that is not there yet needs the check box.
  Dlg.OutPathEdit->setText(QString::fromStdString(Out / "new"));
  Dlg.UpdateButtons();
  EXPECT_TRUE(Dlg.CreateFolderCheck->isEnabled());
  EXPECT_FALSE(Dlg.MakeButton->isEnabled());
  EXPECT_NE(Dlg.MakeReasonLabel->text().toStdString().find("フォルダがない場合は作る"), std::string::npos);
  Dlg.CreateFolderCheck->setChecked(true);
  EXPECT_TRUE(Dlg.MakeButton->isEnabled());

  // The choosers.
  dialogs.File = Out / "site/top.html";
  Dlg.BrowseOutButton->click();
  EXPECT_EQ(Dlg.OutPathEdit->text().toStdString(), Out / "site");
  EXPECT_EQ(Dlg.OutFileEdit->text().toStdString(), "top.html");
  dialogs.File = Templates / "other.htm";
  Dlg.BrowseTemplateButton->click();
  EXPECT_EQ(Dlg.TemplateEdit->text().toStdString(), Templates / "other.htm");
  // Without a template the chooser starts in the picture folder and
  // proposes no file that is not there.
  Dlg.TemplateEdit->clear();
  dialogs.File.clear();
  Dlg.BrowseTemplateButton->click();
  ASSERT_EQ(dialogs.Chosen.size(), 3u);
  EXPECT_EQ(dialogs.Chosen[0], "出力先|HTML|*.htm;*.html|" + Out / "new/index.htm");
  EXPECT_EQ(dialogs.Chosen[1], "メインHTMLテンプレート|HTML|*.htm;*.html|" + Templates / "main.htm");
  EXPECT_EQ(dialogs.Chosen[2], "メインHTMLテンプレート|HTML|*.htm;*.html|" + Pictures.Dir.Str() + "/");

  // The automatic run: a number that is none ends it with a clear message;
  // the monitor stays open and the timer paused.
  FolderOptions::TOptFolder opt;
  opt.AutoMakePages = true;
  TestEnv::WriteFile(Templates / "main.htm", "<#makesubpages template=main.htm linksmin=abc>");
  FolderOptions::TOptHtml html;
  html.OutPath = Out.Str();
  html.MainTemplate = Templates / "main.htm";
  TWebRunRequest request;
  request.Folder = Pictures.Dir.Str();
  request.OptFolder = opt;
  request.OptHtml = &html;
  Dlg.HandOver(request);
  Dlg.SetCanvas(Web.get());
  Dlg.ShowMonitor();
  ASSERT_TRUE(Dlg.CanAutoRun());
  Dlg.AutoRun();
  EXPECT_TRUE(Dlg.isVisible());
  EXPECT_EQ(paused, std::vector<bool>{true});
  ASSERT_EQ(dialogs.Warnings.size(), 1u);
  EXPECT_NE(dialogs.Warnings[0].find("linksmin=\"abc\""), std::string::npos);
  // A run that works closes the monitor.
  TestEnv::WriteFile(Templates / "main.htm", "fine");
  Dlg.AutoRun();
  EXPECT_FALSE(Dlg.isVisible());
  EXPECT_EQ(paused, (std::vector<bool>{true, false}));
  EXPECT_EQ(Read(Out / "index.htm"), "fine");

  // Uploading needs every FTP field.
  opt.AutoPushPages = true;
  request.OptFolder = opt;
  Dlg.HandOver(request);
  EXPECT_FALSE(Dlg.CanAutoRun());
  FolderOptions::TOptFtp ftp{"127.0.0.1", "me", "pw", "/www"};
  request.OptFtp = &ftp;
  Dlg.HandOver(request);
  EXPECT_TRUE(Dlg.CanAutoRun());
}

// What a run writes into the output folder is a plain name that a web
// server does not read as its own (no hidden name) and that is none of the
// program's own files; the page names the dialog shows included.
TEST_F(WebDlg, PublishedNamesArePlainVisibleAndNoneOfTheProgramsOwnFiles) {
  TestEnv::WriteFile(Templates / "sub.htm", "sub");
  TestEnv::WriteFile(Templates / ".htaccess", "Options +ExecCGI");
  TestEnv::WriteFile(Templates / "vindle.qlc", "[Ftp]\r\nFtpHost=secret.example\r\n");
  TestEnv::WriteFile(Out / ".htaccess", "kept");
  TestEnv::WriteFile(Out / "vindle.qlc", "kept");
  fs::create_directories(Out.Path() / "sub");
  for (const std::string& tag : std::vector<std::string>{
           "<#makepage template=sub.htm filename=.htaccess>",
           "<#makepage template=sub.htm filename=.quelda-upload-pending>",
           "<#makepage template=sub.htm filename=vindle.qlc>",
           "<#makepage template=sub.htm filename=quelda01.qld2>",
           "<#makepage template=sub.htm filename=quelda01.bak>",
           "<#makepage template=sub.htm filename=pad.QUELDE>",
           "<#makepage template=sub.htm filename=sub/x.htm>",
           "<#parts filename=.htaccess>",
           "<#parts filename=vindle.qlc>",
           "<#imagemap filename=.x>",
           "<#map filename=.hidden.jpg>",
           "<#makethumbnails prefix=.>",
           "<#makesubpages template=sub.htm prefix=. copyimage=0>",
           "<#makesubpages template=sub.htm prefix=sub/ copyimage=0>",
       }) {
    const std::string page = Run(tag + "after");
    EXPECT_EQ(page, "after") << tag;
    EXPECT_TRUE(AnyStartsWith(Dlg.ProgressLines(), "<拒否>:")) << tag;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Out.Path()))
      if (e.path().filename() != ".quelda-upload-pending")  // the run's own list of what to upload
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".htaccess", "index.htm", "sub", "vindle.qlc", "vindlegraph.xml"}))
        << tag;
    EXPECT_EQ(Read(Out / ".htaccess"), "kept") << tag;
    EXPECT_EQ(Read(Out / "vindle.qlc"), "kept") << tag;
  }
  EXPECT_NE(AppTestEnv::LogText().find("refused (not a plain name, a hidden name or one of the program's own files)"),
            std::string::npos);
  // The main page's name too.
  FolderOptions::TOptHtml html = Dlg.OptHtml();
  html.OutFile = ".htaccess";
  Dlg.SetOptHtml(html);
  TestEnv::WriteFile(Templates / "main.htm", "main");
  EXPECT_THROW(Dlg.MakePages(), EWebPageError);
  EXPECT_EQ(Read(Out / ".htaccess"), "kept");
}

// A picture named like a script link, and links given in "HrefStr": every
// link and source on the pages, as a browser parses them, starts no scheme
// but http, https or mailto, and the pictures still link their own files.
TEST_F(WebDlg, NoLinkOnThePagesStartsASchemeButHttpHttpsOrMailto) {
  const std::string evil = "javascript:alert(document.cookie).jpg";
  SolidPicture(Pictures / evil, 40, 40, 0x808080);
  TQuelda* e = AddPicture(Canvas.Mat(), Pictures / evil, 200, 0);
  Find(Canvas, "b.jpg")->Atrb.SetValue("HrefStr", "JavaScript:alert(2)");
  Find(Canvas, "a.jpg")->Atrb.SetValue("HrefStr", "https://example.org/a");
  ASSERT_TRUE(Canvas.View->LinkPictures(Find(Canvas, "a.jpg"), e));
  ASSERT_TRUE(Canvas.View->LinkPictures(e, Find(Canvas, "b.jpg")));
  TestEnv::WriteFile(Templates / "sub.htm",
                     "<html><body><a href=\"<#filename><#fileext>\">me</a><img<#resizedimg prefix=t_>>"
                     "<#linkto template=\"<a href=||$filename.htm||>$filename</a>\">"
                     "<#linkfrom template=\"<a href=||$filename.htm||>$filename</a>\"></body></html>");
  Run("<html><body><#makethumbnails prefix=t_><#imagemap>"
      "<#area template=\"<a href=||$href||>$alt</a><a href=||$filename.htm||>$filename</a>\">"
      "<#map mapname=m refmode=page><#map mapname=d filename=d.jpg>"
      "<#filelist template=\"<a href=||$filename||>$filename</a>\"><#makesubpages template=sub.htm>"
      "</body></html>");
  const std::string evilPage = QldIo::ChangeFileExt(Out / evil, ".htm");
  ASSERT_TRUE(fs::exists(evilPage));
  size_t links = 0;
  std::vector<std::string> all;
  for (const std::string& page : {Out / "index.htm", Out / "a.htm", Out / "b.htm", evilPage}) {
    for (const std::string& line : HtmlTree::Parse(page)) {
      for (const char* attr : {"A href=", "A src="}) {
        if (line.rfind(attr, 0) != 0) continue;
        const std::string link = line.substr(std::string(attr).size());
        const std::string scheme = SchemeOf(link);
        EXPECT_TRUE(scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto")
            << page << ": " << line;
        ++links;
        all.push_back(link);
      }
    }
  }
  EXPECT_GT(links, 20u);
  const auto has = [&](const std::string& L) { return std::find(all.begin(), all.end(), L) != all.end(); };
  // The picture's own files, found under their names.
  EXPECT_TRUE(has("./javascript%3Aalert%28document.cookie%29.jpg")) << "the image map's area";
  EXPECT_TRUE(has("./javascript%3Aalert%28document.cookie%29.htm")) << "the map's area to its page";
  EXPECT_TRUE(has("javascript%3Aalert(document.cookie).htm")) << "$filename of a link list";
  EXPECT_TRUE(has("javascript%3Aalert(document.cookie).jpg")) << "the file list and the filename tag";
  EXPECT_TRUE(has("t_javascript%3Aalert(document.cookie).jpg")) << "resizedimg";
  EXPECT_TRUE(has("https://example.org/a"));
  EXPECT_TRUE(has("./b.jpg")) << "b's script link left out for its own file";
  EXPECT_TRUE(fs::exists(Out / ("t_" + evil)));
}

// Each tag asked again in a run gives what it gave without asking the canvas
// again: image maps are rendered once, sub pages and thumbnails made once.
TEST_F(WebDlg, TheSameTagAskedAgainCostsTheCanvasNothing) {
  TCountingCanvas counting(*Web);
  Dlg.SetCanvas(&counting);
  TestEnv::WriteFile(Templates / "sub.htm", "<#linkto template=$filename>");
  const std::string tags = "<#imagemap width=100 height=100><#area template=[$filename]>"
                           "<#map width=90 height=90><#makethumbnails><#makesubpages template=sub.htm>";
  const std::string once = Run(tags);
  const std::map<std::string, int> calls = counting.Calls;
  EXPECT_EQ(calls.at("areas"), 1);
  EXPECT_EQ(calls.at("html"), 1);
  counting.Calls.clear();
  const std::string twice = Run(tags + tags + "<#makepage template=main.htm filename=again.htm>");
  EXPECT_EQ(counting.Calls, calls);
  EXPECT_EQ(twice, once + once);
  EXPECT_EQ(Read(Out / "again.htm"), once + once);
}

// A run has one budget: past it, the rest of that kind is refused with a
// progress line and a log line, and the run goes on.
TEST_F(WebDlg, ARunsBudgetOfPixelsFilesAndTextRefusesTheRest) {
  // Pixels: an image map larger than the run may render.
  const std::string page = Run("<#imagemap filename=big.jpg width=6000 height=6000><#area template=x>|"
                               "<#imagemap filename=small.jpg width=100 height=100><#area template=y>");
  EXPECT_EQ(page, "|y\r\ny\r\n");
  EXPECT_FALSE(fs::exists(Out / "big.jpg"));
  EXPECT_TRUE(fs::exists(Out / "small.jpg"));
  EXPECT_EQ(CountStartingWith(Dlg.ProgressLines(), "<中止>:<#imagemap> " + Out / "big.jpg"), 1u);
  EXPECT_NE(AppTestEnv::LogText().find("web run: its budget of pixels rendered is spent"), std::string::npos);

  // Files: more pages than a run of two pictures may write.
  const int64_t files = TWebDlg::BudgetFiles + 2 * TWebDlg::BudgetFilesPerPicture;
  TestEnv::WriteFile(Templates / "sub.htm", "s");
  std::string many;
  for (int64_t k = 0; k < files + 10; ++k) many += "<#makepage template=sub.htm filename=p" + std::to_string(k) + ".htm>";
  Run(many);
  size_t made = 0;
  for (const auto& e : fs::directory_iterator(Out.Path())) made += e.path().extension() == ".htm" ? 1 : 0;
  EXPECT_EQ(made, static_cast<size_t>(files));  // the main page among them
  EXPECT_EQ(CountStartingWith(Dlg.ProgressLines(), "<中止>:"), 1u);
  EXPECT_EQ(Dlg.ProgressLines().back(), "---end---");
  EXPECT_NE(AppTestEnv::LogText().find("web run: its budget of files written is spent"), std::string::npos);

  // Text: a large template expanded more often than a run may.
  const int64_t text = TWebDlg::BudgetText + 2 * TWebDlg::BudgetTextPerPicture;
  const std::string big(size_t{1} << 20, 'b');
  TestEnv::WriteFile(Templates / "big.htm", big);
  std::string bigs;
  const int64_t pages = text / static_cast<int64_t>(big.size()) + 3;
  for (int64_t k = 0; k < pages; ++k) bigs += "<#makepage template=big.htm filename=b" + std::to_string(k) + ".htm>";
  Run(bigs);
  EXPECT_TRUE(fs::exists(Out / "b0.htm"));
  EXPECT_FALSE(fs::exists(Out / ("b" + std::to_string(pages - 1) + ".htm")));
  EXPECT_EQ(CountStartingWith(Dlg.ProgressLines(), "<中止>:"), 1u);
  EXPECT_NE(AppTestEnv::LogText().find("web run: its budget of text expanded is spent"), std::string::npos);
}
