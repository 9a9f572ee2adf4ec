// The camera of the folder canvas (its steps, the stop rule and the draft
// mode, every target, the home position), the information console's lines
// and key values of a picture, screen images, and movie frames written into
// a temporary folder and read back, with the faults that stop a capture.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "foundation/Low.h"
#include "items/QldVirtualImgPack.h"
#include "tests/canvas/SceneKit.h"
#include "tests/support/NoPermissionOverride.h"

using namespace CanvasTest;
using namespace SceneKit;
namespace fs = std::filesystem;

namespace {

class FolderView2Camera : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

void ExpectRect(const TRectF& Got, const TRectF& Want, double Tolerance = 1e-9) {
  EXPECT_NEAR(Got.Left, Want.Left, Tolerance);
  EXPECT_NEAR(Got.Top, Want.Top, Tolerance);
  EXPECT_NEAR(Got.Right, Want.Right, Tolerance);
  EXPECT_NEAR(Got.Bottom, Want.Bottom, Tolerance);
}

// The zoom and the floating mat's position.
struct TView {
  double Zoom;
  TPointF Mat;
  friend bool operator==(const TView&, const TView&) = default;
};
TView ViewOf(TCanvas& C) { return TView{C.View->Screen->Zoom, C.Mat()->GetPosF()}; }

// Lines sent to the information console, as "command|caption|value".
struct TConsole {
  explicit TConsole(TFolderView2& View) {
    View.OnMessage = [this](const std::string& C, const std::string& Caption, const std::string& V) {
      Lines.push_back(C + "|" + Caption + "|" + V);
    };
  }
  std::vector<std::string> Lines;
};

} // namespace

// ---- The camera's step --------------------------------------------------------------------------

TEST_F(FolderView2Camera, EachStepCoversItsShareOfTheWayAndTheCameraStopsWithinOnePercent) {
  TFolder f({"a.png"});
  TCanvas c(400, 300);
  Load(c, f, {Pic("a.png", 1000, 1000)});
  TFolderView2& v = *c.View;
  // The view (-200, -150, 200, 150) at zoom 1. The 80 x 80 picture in the
  // screen's aspect: 106.67 x 80 about (1040, 1040), then 1.1 times that.
  const TRectF target{1040 - 160.0 / 3 * 1.1, 1040 - 44, 1040 + 160.0 / 3 * 1.1, 1040 + 44};
  v.Ease = 0.1;
  v.ZoomToItem(Find(c, "a.png"));
  ASSERT_TRUE(v.CameraMoving);
  v.CameraStep();
  const TRectF first{-200 + (target.Left + 200) * 0.1, -150 + (target.Top + 150) * 0.1,
                     200 + (target.Right - 200) * 0.1, 150 + (target.Bottom - 150) * 0.1};
  ExpectRect(v.Screen->GetViewRectF(), first);
  EXPECT_TRUE(v.CameraMoving);

  int steps = 1;
  TView before = ViewOf(c);
  while (v.CameraMoving && steps < 1000) {
    before = ViewOf(c);
    v.CameraStep();
    ++steps;
  }
  EXPECT_FALSE(v.CameraMoving);
  EXPECT_LT(steps, 100);
  // The last step, which finds every edge close enough, moves nothing.
  EXPECT_EQ(ViewOf(c), before);
  const TRectF end = v.Screen->GetViewRectF();
  const double w = end.Right - end.Left;
  ExpectRect(end, target, 0.011 * w / 0.9);
  // The aspect stays the screen's.
  EXPECT_NEAR(w / (end.Bottom - end.Top), 400.0 / 300, 1e-9);
  // A step while the camera rests changes nothing.
  v.CameraStep();
  EXPECT_EQ(ViewOf(c), before);
}

TEST_F(FolderView2Camera, AStepFarFromTheTargetLeavesTheDraftMode) {
  // The view (-200, -150, 200, 150) and a target whose fitted rectangle is
  // that view moved right by Shift: after a step of 0.1 the side edges are
  // 0.9 x Shift / 400 of the view's width away.
  struct Case {
    double shift;
    bool moving;
    bool draft;  // the draft mode after the step (on before it)
  };
  for (const Case& k : {Case{4, false, true}, Case{4.7, true, true}, Case{6, true, false}}) {
    SCOPED_TRACE(k.shift);
    TCanvas c(400, 300);
    TFolderView2& v = *c.View;
    v.Screen->SetDraftMode(true);
    const TView start = ViewOf(c);
    v.CameraTarget = TRectF{k.shift - 200 / 1.1, -150 / 1.1, k.shift + 200 / 1.1, 150 / 1.1};
    v.CameraMoving = true;
    v.Ease = 0.1;
    v.CameraStep();
    EXPECT_EQ(v.CameraMoving, k.moving);
    EXPECT_EQ(v.Screen->DraftMode, k.draft);
    if (k.moving) {
      EXPECT_NEAR(c.Mat()->X, start.Mat.X - 0.1 * k.shift, 1e-9);
    } else {
      EXPECT_EQ(ViewOf(c), start);
    }
  }
}

// ---- Targets --------------------------------------------------------------------------------------

TEST_F(FolderView2Camera, EveryTargetAimsAtItsRectangle) {
  TFolder f({"a.png", "b.png", "c.png"});
  TCanvas c(400, 300);
  // "gone.png" is missing: a picture whose box is empty.
  Load(c, f,
       {Pic("a.png", 0, 0), Pic("b.png", 200, 0), Pic("c.png", 0, 300), Pic("gone.png", 10, 10, 0),
        Link("a.png", "b.png")});
  TFolderView2& v = *c.View;
  v.FolderTitle = "title";
  TConsole console(v);
  TQuelda *a = Find(c, "a.png"), *cc = Find(c, "c.png"), *empty = Find(c, "gone.png");
  TQuelda* link = c.Mat()->FindByName("link");
  struct Case {
    const char* what;
    std::function<void()> aim;
    bool set;
    TRectF target;
  };
  const std::vector<Case> cases = {
      {"a picture: its group box", [&] { v.ZoomToItem(a); }, true, {0, 0, 80, 80}},
      {"a link is no picture", [&] { v.ZoomToItem(link); }, false, {}},
      {"the floating mat is no picture", [&] { v.ZoomToItem(c.Mat()); }, false, {}},
      {"a picture with an empty box", [&] { v.ZoomToItem(empty); }, false, {}},
      {"a link: both ends", [&] { v.ZoomToLink(link); }, true, {0, 0, 280, 80}},
      {"a picture is no link", [&] { v.ZoomToLink(a); }, false, {}},
      {"a picture without links: 2.5 times its box", [&] { v.ZoomToNeighbourhood(cc); }, true, {-60, 240, 140, 440}},
      {"a picture with a linked neighbour", [&] { v.ZoomToNeighbourhood(a); }, true, {-60, -60, 280, 140}},
      {"a link is no picture to gather round", [&] { v.ZoomToNeighbourhood(link); }, false, {}},
      {"all", [&] { EXPECT_TRUE(v.ZoomToAll()); }, true, {0, 0, 280, 380}},
      {"all, automatically", [&] { v.AutoZoomToAll(); }, true, {0, 0, 280, 380}},
      {"not automatically while linking with animation",
       [&] {
         v.AnimatedLinking = true;
         v.AutoZoomToAll();
         v.AnimatedLinking = false;
       },
       false,
       {}},
      // Halfway between the view (-200, -150, 200, 150) and the content.
      {"halfway", [&] { v.ZoomHalfway(); }, true, {-100, -75, 240, 265}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    v.CameraMoving = false;
    v.CameraTarget = TRectF{7, 7, 7, 7};
    const TView start = ViewOf(c);
    k.aim();
    EXPECT_EQ(v.CameraMoving, k.set);
    ExpectRect(v.CameraTarget, k.set ? k.target : TRectF{7, 7, 7, 7});
    EXPECT_EQ(ViewOf(c), start);  // a target moves nothing by itself
  }
  EXPECT_EQ(console.Lines, (std::vector<std::string>{"cls||title"}));  // from the halfway move

  // An empty scene: no target.
  TCanvas bare(400, 300);
  EXPECT_FALSE(bare.View->ZoomToAll());
  bare.View->ZoomHalfway();
  EXPECT_FALSE(bare.View->CameraMoving);
}

TEST_F(FolderView2Camera, ATargetWithoutAreaStopsTheCameraWhereItIs) {
  for (const TRectF& target : {TRectF{10, 10, 10, 50}, TRectF{10, 10, 50, 10}, TRectF{0, 0, NAN, 10}}) {
    TCanvas c(400, 300);
    TFolderView2& v = *c.View;
    const TView start = ViewOf(c);
    v.CameraTarget = target;
    v.CameraMoving = true;
    v.CameraStep();
    EXPECT_FALSE(v.CameraMoving);
    EXPECT_EQ(ViewOf(c), start);
  }
}

// ---- The home position ------------------------------------------------------------------------------

TEST_F(FolderView2Camera, HomeShowsTheWholeSceneOnNinetyFivePercentOfTheScreen) {
  TFolder f({"a.png", "b.png", "c.png"});
  TCanvas c(800, 600);
  // Square bounds (0, 0, 200, 200).
  Load(c, f, {Pic("a.png", 0, 0), Pic("b.png", 120, 120)});
  TFolderView2& v = *c.View;
  v.CameraMoving = true;
  v.GoHomePosition(true);
  // Shown 570 pixels tall and wide, centred.
  const double z = v.Screen->Zoom;
  EXPECT_NEAR(z, 570.0 / 200, 1e-12);
  const TPointF m = c.Mat()->GetPosF();
  EXPECT_NEAR((0 + m.X) * z, 115, 1e-9);
  EXPECT_NEAR((0 + m.Y) * z, 15, 1e-9);
  EXPECT_NEAR((200 + m.X) * z, 685, 1e-9);
  EXPECT_NEAR((200 + m.Y) * z, 585, 1e-9);
  EXPECT_TRUE(v.CameraMoving);  // left as it was

  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool fit;
    bool animating;
  };
  for (const Case& k : {Case{"an empty scene", {}, true, true},
                        Case{"a scene without width", {Pic("gone.png", 0, 0, 0), Pic("lost.png", 0, 100, 0)}, true, true},
                        Case{"without fit", {Pic("a.png", 0, 0)}, false, true},
                        Case{"while not animating", {Pic("a.png", 0, 0)}, true, false}}) {
    SCOPED_TRACE(k.what);
    TCanvas d(800, 600);
    Load(d, f, k.lines);
    d.View->Animating = k.animating;
    const TView start = ViewOf(d);
    d.View->GoHomePosition(k.fit);
    EXPECT_EQ(ViewOf(d), start);
  }
}

// ---- The information console and key values ------------------------------------------------------

TEST_F(FolderView2Camera, ShowItemInfoSendsTheTitleThenEveryKeyThatHasAValue) {
  TFolder f({"a.png", "b.png"});
  f.Side("a.png", "<qldkeys>\r\nTitle=夕焼け\r\nmemo=\r\n</qldkeys>\r\n");
  TCanvas c;
  Load(c, f, {Pic("a.png", 0, 0), Pic("b.png", 100, 0)});
  TFolderView2& v = *c.View;
  v.FolderTitle = "旅";
  v.KeyTable = {{"title", "題名"}, {"memo", "メモ"}, {"FileName", "ファイル"}};
  v.ShowItemInfo(Find(c, "a.png"));  // nothing without a handler
  TConsole console(v);
  v.ShowItemInfo(Find(c, "a.png"));
  EXPECT_EQ(console.Lines, (std::vector<std::string>{"cls||旅", "|題名|夕焼け", "|ファイル|a"}));
  console.Lines.clear();
  v.KeyTable = {{"title", "題名"}, {"memo", "メモ"}};
  v.ShowItemInfo(Find(c, "b.png"));
  EXPECT_EQ(console.Lines, (std::vector<std::string>{"cls||旅", "nodata||"}));
}

TEST_F(FolderView2Camera, KeyValuesComeFromThePicturesFileAndItsKeys) {
  TFolder f({"dawn.png"});
  f.Side("dawn.png", "<qldkeys>\r\nPlace=港\r\n</qldkeys>\r\n");
  TCanvas c;
  Load(c, f, {Pic("dawn.png", 0, 0)});
  TQuelda* p = Find(c, "dawn.png");
  const std::string path = f / "dawn.png";
  struct Case {
    const char* key;
    std::string value;
  };
  for (const Case& k : {Case{"filename", "dawn"}, Case{"FileNameExt", "dawn.png"}, Case{"FILEPATH", path},
                        Case{"place", "港"}, Case{"PLACE", "港"}, Case{"absent", ""}}) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(TFolderView2::GetKeyValue(p, k.key), k.value);
  }
  EXPECT_EQ(TFolderView2::GetKeyValue(nullptr, "filename"), "");

  // The file's time in a few time zones.
  const char* oldTz = std::getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  struct Zone {
    const char* tz;
    const char* xml;
  };
  for (const Zone& z : {Zone{"JST-9", "2021-03-04T05:06:07.000+09:00"}, Zone{"UTC0", "2021-03-04T05:06:07.000Z"},
                        Zone{"EST5", "2021-03-04T05:06:07.000-05:00"},
                        Zone{"IST-5:30", "2021-03-04T05:06:07.000+05:30"}}) {
    SCOPED_TRACE(z.tz);
    setenv("TZ", z.tz, 1);
    tzset();
    std::tm t{};
    t.tm_year = 121;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    EXPECT_EQ(TFolderView2::GetKeyValue(p, "filetime"), "2021-03-04 05:06:07");
    EXPECT_EQ(TFolderView2::GetKeyValue(p, "FileXmlTime"), z.xml);
  }
  if (oldTz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // A picture whose file went: no times, the names still.
  fs::remove(path);
  EXPECT_EQ(TFolderView2::GetKeyValue(p, "FILETIME"), "");
  EXPECT_EQ(TFolderView2::GetKeyValue(p, "FILEXMLTIME"), "");
  EXPECT_EQ(TFolderView2::GetKeyValue(p, "FILENAME"), "dawn");
}

// ---- Screen images and movie frames --------------------------------------------------------------

TEST_F(FolderView2Camera, AScreenImageShowsTheViewWidenedToItsAspect) {
  TFolder f({"a.png"});
  TCanvas c(400, 300);
  // A picture about the view's centre (0, 0), 20 units across.
  Load(c, f, {Pic("a.png", -10, -10, 20)});
  const std::unique_ptr<TPixelMapRGB> image = c.View->RenderViewImage(TRectF{0, 0, 719, 479});
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 720);
  EXPECT_EQ(image->Height(), 480);
  // The view's 300 units of height fill the image's 479 pixels: the
  // picture spans 20 x 479 / 300 = 32 pixels about the centre.
  EXPECT_EQ(image->GetPixelRGB(359, 239), 0x3366CCu);
  EXPECT_EQ(image->GetPixelRGB(359 + 14, 239 - 14), 0x3366CCu);
  EXPECT_EQ(image->GetPixelRGB(359 + 18, 239), 0xFFFFFFu);
  EXPECT_EQ(image->GetPixelRGB(0, 0), 0xFFFFFFu);

  EXPECT_EQ(c.View->RenderViewImage(TRectF{0, 0, 0, 479}), nullptr);
}

TEST_F(FolderView2Camera, AScreenImageRightAfterAFolderOpensShowsThePicturesNotPlaceholders) {
  // A folder just opened: its pictures draw deferred and the cache has made
  // none of their levels yet.
  TFolder f;
  CanvasTest::SolidPicture(f / "a.png", 1200, 900, 0x3366CC);
  CanvasTest::SolidPicture(f / "b.png", 900, 1200, 0x22AA44);
  TestEnv::WriteFile(f / "c.png", "no picture");
  TCanvas c(400, 300);
  c.View->SetLayoutMode(0);
  c.View->SetFolder(f.Dir.Str());
  std::vector<TQldViPack*> pictures;
  for (TQuelda* q = c.Mat()->FirstChild(); q; q = q->NextSibling())
    if (auto* p = dynamic_cast<TQldViPack*>(q)) pictures.push_back(p);
  ASSERT_EQ(pictures.size(), 3u);
  for (TQldViPack* p : pictures) ASSERT_TRUE(p->Deferred);
  const std::unique_ptr<TPixelMapRGB> image = c.View->RenderViewImage(TRectF{0, 0, 599, 399});
  ASSERT_NE(image, nullptr);
  int32_t a = 0, b = 0;
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x) {
      const uint32_t rgb = image->GetPixelRGB(x, y);
      a += rgb == 0x3366CCu;
      b += rgb == 0x22AA44u;
    }
  // Each fills most of its box: thousands of pixels of its own colour.
  EXPECT_GT(a, 5000);
  EXPECT_GT(b, 5000);
  // The canvas's own drawing stays deferred.
  for (TQldViPack* p : pictures) EXPECT_TRUE(p->Deferred);
  // The picture that does not decode is among the packs the cache's next
  // tick reports, as it would be had a worker found it.
  std::vector<std::string> failed;
  for (TCashPack* pack : ImageCash::Bank().Tick())
    if (pack->Failed()) failed.push_back(QldIo::ExtractFileName(pack->Source()));
  EXPECT_EQ(failed, std::vector<std::string>{"c.png"});
}

TEST_F(FolderView2Camera, MovieFramesAreNumberedOnInTheFormatOfTheirExtension) {
  struct Case {
    const char* pattern;
    std::vector<std::string> existing;
    std::vector<std::string> frames;
  };
  for (const Case& k : {Case{"frm00000.bmp", {}, {"frm00000.bmp", "frm00001.bmp"}},
                        Case{"shot7.jpg", {}, {"shot7.jpg", "shot8.jpg"}},
                        Case{"deep/er/f000.png", {}, {"deep/er/f000.png", "deep/er/f001.png"}},
                        Case{"frm00000.bmp", {"frm00000.bmp", "frm00002.bmp"}, {"frm00001.bmp", "frm00003.bmp"}}}) {
    SCOPED_TRACE(k.pattern);
    TFolder f({"a.png"});
    TestEnv::TempDir movies;
    for (const std::string& e : k.existing) TestEnv::WriteFile(movies / e, "x");
    TCanvas c(400, 300);
    Load(c, f, {Pic("a.png", -10, -10, 20)});
    TFolderView2& v = *c.View;
    TConsole console(v);
    v.MoviePath = movies / k.pattern;
    v.CaptureMovieFrame();  // capture off: nothing
    v.CaptureOn = true;
    v.CaptureMovieFrame();
    v.CaptureMovieFrame();
    EXPECT_TRUE(v.CaptureOn);
    EXPECT_TRUE(console.Lines.empty());
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(movies.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, k.existing.size() + 2);
    for (const std::string& frame : k.frames) {
      QldIo::TPngInfo info;
      const std::unique_ptr<TPixelMap> map = QldIo::ExtractFileExt(frame) == ".png"
                                                 ? QldIo::LoadPng(movies / frame, info)
                                                 : QldIo::LoadPixelMap(&TPixelMapRGB::Make, movies / frame);
      ASSERT_NE(map, nullptr) << frame;
      EXPECT_EQ(map->Width(), 720) << frame;
      EXPECT_EQ(map->Height(), 480) << frame;
      // The picture at the view's centre is in the frame's centre.
      const auto* rgb = dynamic_cast<const TPixelMapRGB*>(map.get());
      ASSERT_NE(rgb, nullptr) << frame;
      EXPECT_NEAR(static_cast<int>(rgb->GetPixelRGB(359, 239) & 0xFF), 0xCC, 3) << frame;
    }
  }
}

TEST_F(FolderView2Camera, AFrameThatCannotBeWrittenStopsTheCaptureAndSaysSoOnce) {
  struct Case {
    const char* what;
    const char* pattern;
    bool readOnly;
  };
  for (const Case& k : {Case{"no number in the name", "frame.bmp", false},
                        Case{"no saver for the extension", "frm000.gif", false},
                        Case{"a folder that cannot be written", "frm000.bmp", true},
                        Case{"a folder that cannot be made", "locked/sub/frm000.bmp", true}}) {
    SCOPED_TRACE(k.what);
    TFolder f({"a.png"});
    TestEnv::TempDir movies;
    TCanvas c(400, 300);
    Load(c, f, {Pic("a.png", -10, -10, 20)});
    TFolderView2& v = *c.View;
    TConsole console(v);
    v.MoviePath = movies / k.pattern;
    v.CaptureOn = true;
    const size_t logBefore = ReadLog().size();
    {
      TestEnv::TNoPermissionOverride noOverride;
      if (k.readOnly) {
        ASSERT_EQ(chmod(movies.Str().c_str(), 0555), 0);
      }
      v.CaptureMovieFrame();
      v.CaptureMovieFrame();
      chmod(movies.Str().c_str(), 0755);
    }
    EXPECT_FALSE(v.CaptureOn);
    ASSERT_EQ(console.Lines.size(), 1u);
    EXPECT_NE(console.Lines[0].find("動画"), std::string::npos) << console.Lines[0];
    const std::string log = ReadLog().substr(logBefore);
    EXPECT_NE(log.find("movie capture stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("movie capture stopped"), log.rfind("movie capture stopped"));
    EXPECT_TRUE(fs::is_empty(movies.Path()));
  }
}
