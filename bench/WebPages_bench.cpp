// The web pages: thumbnails, sub pages and the image map, each beside its
// peer, like for like (one thread, the same files).
//
//   BM_ThumbnailsCold      200 JPEGs of 4000 x 3000 into 80 x 80 thumbnails
//                          through the web dialog's run (a main page with
//                          "makethumbnails"), none made before
//   BM_ThumbnailsWarm      the same run once every thumbnail is there
//   BM_Djpeg               the floor: djpeg decoding the same files at full
//                          size, one process per file, one after the other
//   BM_Vipsthumbnail       vipsthumbnail -s 80 on the same files, one
//                          process, one thread (VIPS_CONCURRENCY=1)
//   BM_SubPages            1,000 sub pages from a 5 KB template with key
//                          rows, link lists and key values, none there before
//   BM_SubPagesPlainReplace  the peer: the same values put into the same
//                          template by plain string replacing, the same
//                          record files read and the same pages written
//   BM_ImageMap            the image map of 1,000 pictures into 800 x 800,
//                          the save apart (its file's extension saves
//                          nothing)
//   BM_RenderViewImage     the peer: the canvas's screen image of that size,
//                          on a square screen whose view holds the scene

#include <benchmark/benchmark.h>

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/PicDb.h"
#include "app/WebCanvas.h"
#include "app/weblink.h"
#include "bench/QtBenchMain.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIo.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQuelde.h"
#include "platform/PaintBoxWidget.h"

namespace fs = std::filesystem;

namespace {

// The names p000 to p199 keep to the three digits of the pattern used below, so the shell glob
// p*.jpg lists them in the same order as Canvas.Files.
constexpr int kPhotos = 200;
// Used twice: as the number of sub pages, where the links wrap around modulo this number, and as
// the number of pictures in the image map's scene.
constexpr int kPages = 1000;

// Gives an empty folder of a fixed name under the system's temporary directory and first deletes
// whatever an earlier run left there. Two callers must not share a name, as the second would wipe
// the first one's files. The path comes back without a closing slash, so callers put "/" before
// each file name.
std::string TempFolder(const char* Name) {
  const fs::path p = fs::temp_directory_path() / Name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// Binary mode keeps the "\r\n" of the templates and records as written on every platform. The
// stream is a temporary that closes at the end of the statement, so the file is complete when the
// function returns.
void WriteText(const std::string& File, const std::string& Text) { std::ofstream(File, std::ios::binary) << Text; }

// A canvas of listed files and plain items, for the runs that need no
// scene: nothing of the picture cache is touched.
class TListCanvas final : public IWebCanvas {
public:
  std::string BuildVindleGraphXml() override { return "<VindleGraph/>"; }
  void CollectImageMapAreas(const std::string&, const TRectF&, const std::string&, const TRectF&, int32_t, TsText& Lines,
                            TFolderView2::TImageMapAreas& Areas) override {
    Lines.clear();
    Areas.clear();
  }
  void BuildImageMapHtml(const std::string&, const std::string&, const TRectF&, const std::string&, const TRectF&,
                         bool, int32_t, int32_t, std::string& Html) override {
    Html.clear();
  }
  void ListPictureFiles(PictureOps::TPictureFiles& List) override { List = Files; }
  // at throws for a name without an entry. TPages enters every picture, while TPhotos leaves Links
  // empty, so its template must not ask for links.
  void GetLinkedFiles(const std::string& Id, TFvFileInfo& Info) override { Info = Links.at(Id); }
  int32_t PictureCount() override { return static_cast<int32_t>(Files.size()); }
  TColor BackgroundColor() const override { return 0xFFFFFF; }
  bool RemoteFed() const override { return false; }

  // Each entry pairs a path with a plain pointer to its item, or with null where there is no item,
  // as in TPhotos.
  PictureOps::TPictureFiles Files;
  std::map<std::string, TFvFileInfo> Links;
  // Owns the items that Files points to, so an item may leave this list only together with its
  // entry in Files.
  std::vector<TQueldaPtr> Items;
};

// ---- Thumbnails -------------------------------------------------------------------------------

struct TPhotos {
  TPhotos() {
    Folder = TempFolder("quelda-bench-web-photos");
    TPixelMapRGB m;
    m.SetSize(4000, 3000);
    // A fixed seed gives the same picture, and so the same decoding work, in every run.
    std::mt19937 gen(7);
    // The low byte rises with x, the next one with y, and the third holds six bits of noise (0 to
    // 63), which gives the JPEG detail that a smooth gradient lacks. At x = 2000 the low byte is
    // 2000 * 255 / 4000 = 127; at the last column it is 254.
    for (int32_t y = 0; y < 3000; ++y)
      for (int32_t x = 0; x < 4000; ++x)
        m.SetPixelRGB(x, y, ((x * 255 / 4000) & 0xFF) | (((y * 255 / 3000) & 0xFF) << 8) | ((gen() & 0x3F) << 16));
    m.JpegQuality = 90;
    QldIo::SavePixelMap(m, Folder + "/p000.jpg");
    // The picture is encoded once and then copied, so all 200 files hold the same bytes and
    // setting up costs one JPEG encoding.
    for (int i = 1; i < kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%03d.jpg", i);
      fs::copy_file(Folder + "/p000.jpg", Folder + name);
    }
    for (int i = 0; i < kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%03d.jpg", i);
      Canvas.Files.push_back({Folder + name, nullptr});
    }
    Templates = TempFolder("quelda-bench-web-templates");
    WriteText(Templates + "/main.htm", "<#makethumbnails prefix=t_ adjust=inscribed>");
    Out = TempFolder("quelda-bench-web-out");
  }
  // The error_code overloads report failure without throwing, which matters in a destructor that
  // runs while the program ends.
  ~TPhotos() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
    fs::remove_all(Templates, ec);
    fs::remove_all(Out, ec);
  }
  // A dialog over the photos writing into Out.
  void Prepare(TWebDlg& Dlg) {
    // The dialog gets the address of the shared canvas, which lives in a function static and so
    // outlasts every dialog of the benchmarks.
    Dlg.SetFolder(Folder);
    Dlg.SetCanvas(&Canvas);
    FolderOptions::TOptHtml html;
    html.OutPath = Out;
    html.MainTemplate = Templates + "/main.htm";
    Dlg.SetOptHtml(html);
  }
  std::string Folder, Templates, Out;
  TListCanvas Canvas;
};

// Built on the first call, so a run filtered to other benchmarks never pays for the 200 files. The
// benchmarks make that first call before their timed loop.
TPhotos& Photos() {
  static TPhotos p;
  return p;
}

void BM_ThumbnailsCold(benchmark::State& State) {
  TWebDlg dlg;
  Photos().Prepare(dlg);
  for (auto _ : State) {
    // The output folder is emptied with the clock stopped, so each iteration finds no thumbnail
    // and has to make all of them again.
    State.PauseTiming();
    fs::remove_all(Photos().Out);
    fs::create_directories(Photos().Out);
    State.ResumeTiming();
    dlg.MakePages();
  }
  // Two entries of the list are left out of the count: 202 changed files are shown as 200
  // thumbnails.
  State.counters["thumbnails"] = static_cast<double>(dlg.ChangedFiles().size() - 2);
}
// The count is fixed at three because each iteration works through 200 pictures of 12 megapixels.
BENCHMARK(BM_ThumbnailsCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThumbnailsWarm(benchmark::State& State) {
  TWebDlg dlg;
  Photos().Prepare(dlg);
  // An untimed run puts the thumbnails in place, so this benchmark does not depend on the cold one
  // having run before it. The library may call the function several times while it looks for an
  // iteration count, and each call starts with this run.
  dlg.MakePages();
  for (auto _ : State) dlg.MakePages();
  // Reads 0 when the list holds just the two entries that are not counted, which shows that the
  // timed runs made no thumbnail.
  State.counters["made"] = static_cast<double>(dlg.ChangedFiles().size() - 2);
}
BENCHMARK(BM_ThumbnailsWarm)->Unit(benchmark::kMillisecond);

void BM_Djpeg(benchmark::State& State) {
  // Checked before Photos() is first called, so a machine without the tool does not build the
  // pictures just for this benchmark.
  if (std::system("command -v djpeg > /dev/null 2>&1") != 0) {
    State.SkipWithError("djpeg (libjpeg-turbo-progs) not found");
    return;
  }
  // The folder stands in single quotes and the pattern outside them, so that the shell still
  // expands it. The exit on the first failure makes the whole command return non-zero; a plain
  // loop would return only the status of its last file.
  const std::string command = "for f in '" + Photos().Folder + "'/p*.jpg; do djpeg -outfile /dev/null \"$f\" || exit 1; done";
  for (auto _ : State)
    if (std::system(command.c_str()) != 0) State.SkipWithError("djpeg failed");
}
// The decoding happens in child processes, whose CPU time is not in this thread's figure, so the
// wall-clock column is the one to compare. The library would also choose its iteration count by
// that CPU time, hence the fixed three.
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Vipsthumbnail(benchmark::State& State) {
  if (std::system("vipsthumbnail --version > /dev/null 2>&1") != 0) {
    State.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
    return;
  }
  // A folder of its own, so the thumbnails that the dialog's runs left in Out stay untouched.
  const std::string out = TempFolder("quelda-bench-web-vips");
  // Changing into the photo folder lets p*.jpg expand to bare names. vipsthumbnail puts each
  // input's base name in place of %s, so p007.jpg ends up as p007.jpg in the output folder.
  const std::string command = "cd '" + Photos().Folder + "' && VIPS_CONCURRENCY=1 vipsthumbnail -s 80 -o '" + out +
                              "/%s.jpg' p*.jpg";
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    State.ResumeTiming();
    if (std::system(command.c_str()) != 0) State.SkipWithError("vipsthumbnail failed");
  }
  fs::remove_all(out);
}
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Sub pages ----------------------------------------------------------------------------------

// A 5 KB page with key rows, both link lists and key values.
std::string SubTemplate() {
  // Whole filler lines are added until the text has at least 5,000 bytes, so it ends slightly
  // above that. BM_SubPagesPlainReplace cuts the text at the first "<p>Lorem", so the filler must
  // keep that beginning and nothing before it may contain it.
  std::string t = "<html><head><title><#value item=title></title></head><body bgcolor=\"#<#bgcolor>\">\r\n"
                  "<h1><#filename><#fileext></h1>\r\n<table><#qldkeydata></table>\r\n"
                  "<p>to: <#linkto template=\"<a href=||$filename.htm||>$filename</a>\" nolink=none></p>\r\n"
                  "<p>from: <#linkfrom template=\"<a href=||$filename.htm||>$filename</a>\" nolink=none></p>\r\n"
                  "<p><#value item=comment></p>\r\n";
  while (t.size() < 5000) t += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.</p>\r\n";
  return t + "</body></html>\r\n";
}

struct TPages {
  TPages() {
    Folder = TempFolder("quelda-bench-web-pages");
    // The folder's own record lists the same three keys as the pictures' records, with empty
    // values.
    WriteText(Folder + "/vindle.txt", "<qldkeys>\r\ntitle=\r\ncomment=\r\nyear=\r\n</qldkeys>\r\n");
    for (int i = 0; i < kPages; ++i) {
      // No picture is written under this name: only the .txt record beside it exists on disk,
      // which is why the main template says copyimage=0.
      const std::string id = "p" + std::to_string(i) + ".jpg";
      const std::string keys =
          "title=Picture " + std::to_string(i) + "\r\ncomment=A <b>comment</b> on " + std::to_string(i) + "\r\nyear=2026\r\n";
      WriteText(Folder + "/p" + std::to_string(i) + ".txt", "<qldkeys>\r\n" + keys + "</qldkeys>\r\n");
      TQueldaPtr item = TQuelda::New();
      // The item carries the same text as the record file, so both sources of the keys agree.
      item->Description = "<qldkeys>\r\n" + keys + "</qldkeys>\r\n";
      // The plain pointer must be taken before the move on the next line, which leaves the local
      // pointer empty.
      Canvas.Files.push_back({Folder + "/" + id, item.get()});
      Canvas.Items.push_back(std::move(item));
      TFvFileInfo info;
      // The pictures form a ring, each linked to the next three and from the three before. Picture
      // 0 links to p1, p2 and p3 and is linked from p999, p998 and p997; adding kPages before the
      // remainder keeps the index from going negative.
      for (int k = 1; k <= 3; ++k) {
        info.LinksTo.push_back("p" + std::to_string((i + k) % kPages) + ".jpg");
        info.LinkedFrom.push_back("p" + std::to_string((i + kPages - k) % kPages) + ".jpg");
      }
      // Keyed by the bare file name, which is also what BM_SubPagesPlainReplace looks up.
      Canvas.Links[id] = info;
    }
    Templates = TempFolder("quelda-bench-web-page-templates");
    WriteText(Templates + "/main.htm", "<#makesubpages template=sub.htm copyimage=0>");
    WriteText(Templates + "/sub.htm", SubTemplate());
    Out = TempFolder("quelda-bench-web-page-out");
  }
  ~TPages() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
    fs::remove_all(Templates, ec);
    fs::remove_all(Out, ec);
  }
  std::string Folder, Templates, Out;
  TListCanvas Canvas;
};

TPages& Pages() {
  static TPages p;
  return p;
}

void BM_SubPages(benchmark::State& State) {
  TWebDlg dlg;
  dlg.SetFolder(Pages().Folder);
  dlg.SetCanvas(&Pages().Canvas);
  FolderOptions::TOptHtml html;
  html.OutPath = Pages().Out;
  html.MainTemplate = Pages().Templates + "/main.htm";
  dlg.SetOptHtml(html);
  for (auto _ : State) {
    // As with the cold thumbnails, the pages of the last iteration are removed with the clock
    // stopped, so every page is written as a new file.
    State.PauseTiming();
    fs::remove_all(Pages().Out);
    fs::create_directories(Pages().Out);
    State.ResumeTiming();
    dlg.MakePages();
  }
  State.counters["pages"] = static_cast<double>(dlg.ChangedFiles().size() - 2);
}
BENCHMARK(BM_SubPages)->Unit(benchmark::kMillisecond);

// Every Key in Text replaced by Value.
void ReplaceAll(std::string& Text, const std::string& Key, const std::string& Value) {
  // The search goes on behind the inserted value, so a value that contains Key is not replaced
  // again and the loop ends. Key must not be empty, as an empty key matches at every position.
  for (size_t at = Text.find(Key); at != std::string::npos; at = Text.find(Key, at + Value.size()))
    Text.replace(at, Key.size(), Value);
}

void BM_SubPagesPlainReplace(benchmark::State& State) {
  // The template's tags as plain markers.
  const std::string templ =
      "<html><head><title>@TITLE@</title></head><body bgcolor=\"#@BG@\">\r\n<h1>@NAME@@EXT@</h1>\r\n"
      "<table>@ROWS@</table>\r\n<p>to: @TO@</p>\r\n<p>from: @FROM@</p>\r\n<p>@COMMENT@</p>\r\n" +
      SubTemplate().substr(SubTemplate().find("<p>Lorem"));
  // Lies beside Out and not in it, so the destructor of TPages does not reach it; the function
  // removes it itself at the end.
  const std::string out = Pages().Out + "-plain";
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    State.ResumeTiming();
    for (const PictureOps::TPictureFile& f : Pages().Canvas.Files) {
      const std::string name = QldIo::ExtractFileName(f.FileName), bare = QldIo::ChangeFileExt(name, "");
      std::string record;
      // Read inside the timed loop, once per picture and iteration, so that the peer carries the
      // file reading too.
      Low::ReadWholeFile(QldIo::ChangeFileExt(f.FileName, ".txt"), record);
      std::string rows, title, comment;
      for (const std::string& line : QueldeLow::SplitLines(QueldeLow::TextBetweenMarkers(record, "<qldkeys>", "</qldkeys>"))) {
        const size_t eq = line.find('=');
        // Drops lines that are no key row, such as an empty one left by the line break after the
        // opening marker.
        if (eq == std::string::npos) continue;
        rows += "<tr><td>" + line.substr(0, eq) + "</td><td>" + line.substr(eq + 1) + "</td></tr>\r\n";
        // Compares the whole text before the first "=" with the key, so "titles=" would not match.
        // The year has no variable of its own and shows up only in the rows.
        if (line.compare(0, eq, "title") == 0) title = line.substr(eq + 1);
        if (line.compare(0, eq, "comment") == 0) comment = line.substr(eq + 1);
      }
      const TFvFileInfo& info = Pages().Canvas.Links.at(name);
      std::string to, from;
      for (const std::string& id : info.LinksTo) {
        const std::string b = QldIo::ChangeFileExt(id, "");
        to += "<a href=\"" + b + ".htm\">" + b + "</a>\r\n";
      }
      for (const std::string& id : info.LinkedFrom) {
        const std::string b = QldIo::ChangeFileExt(id, "");
        from += "<a href=\"" + b + ".htm\">" + b + "</a>\r\n";
      }
      // A fresh copy for each picture, since replacing uses up the markers.
      std::string page = templ;
      ReplaceAll(page, "@TITLE@", title);
      // The same white that TListCanvas gives as its background. Later replacements also scan the
      // values already put in, so no value may contain a marker; the prepared ones hold no "@".
      ReplaceAll(page, "@BG@", "FFFFFF");
      ReplaceAll(page, "@NAME@", bare);
      ReplaceAll(page, "@EXT@", ".jpg");
      ReplaceAll(page, "@ROWS@", rows);
      ReplaceAll(page, "@TO@", to);
      ReplaceAll(page, "@FROM@", from);
      ReplaceAll(page, "@COMMENT@", comment);
      WriteText(out + "/" + bare + ".htm", page);
    }
  }
  fs::remove_all(out);
}
BENCHMARK(BM_SubPagesPlainReplace)->Unit(benchmark::kMillisecond);

// ---- The image map ------------------------------------------------------------------------------

struct TMapScene {
  TMapScene() {
    Folder = TempFolder("quelda-bench-web-map");
    TPixelMapRGB m;
    m.SetSize(20, 20);
    m.SetColor(0x3366CC);
    m.Clear();
    QldIo::SavePixelMap(m, Folder + "/a.png");
    // A square screen: the screen image then shows the scene at about the
    // size the image map draws it (95 % of it, the home position's margin).
    Window.resize(800, 800);
    // The view is hosted by Window, which therefore has to exist first and be destroyed last; the
    // order of the members and the reset in the destructor both see to that.
    View = std::make_unique<TFolderView2>(PaintBoxWidget::MakeControlHost(&Window), nullptr, nullptr);
    TQuelda* mat = View->FloatingMat();
    mat->SetFolder(Folder);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> unit(0, 1);
    // All the pictures load the same small file and differ only in their places, which the fixed
    // seed repeats from run to run.
    for (int i = 0; i < kPages; ++i) {
      auto* p = mat->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(Folder + "/a.png");
      p->SetVScreen(unit(gen) * 3200, unit(gen) * 3200, 80, 80);
    }
    // The size is set before the home position is taken, because that position fits the scene to
    // the screen.
    View->Screen->SetSize(800, 800);
    View->GoHomePosition(true);
    // Every picture's levels made before timing: both renders find them.
    View->RenderViewImage(TRectF{0, 0, 800, 800});
  }
  // The view goes first, so nothing still shows pictures from the folder when it is deleted.
  ~TMapScene() {
    View.reset();
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  std::string Folder;
  QWidget Window;
  std::unique_ptr<TFolderView2> View;
};

// A global and not a function static: a QWidget must be destroyed while the QApplication still
// exists, but a static would go only after main has returned. The last function passed in main
// resets it.
std::unique_ptr<TMapScene> GMapScene;

TMapScene& MapScene() {
  if (!GMapScene) GMapScene = std::make_unique<TMapScene>();
  return *GMapScene;
}

void BM_ImageMap(benchmark::State& State) {
  TMapScene& scene = MapScene();
  TsText lines;
  TFolderView2::TImageMapAreas areas;
  for (auto _ : State)
    scene.View->CollectImageMapAreas(scene.Folder + "/map.none", TRectF{0, 0, 800, 800}, "inscribed",
                                     TRectF{0, 0, 1, 1}, 80, lines, &areas);
  // Shows how many areas the final call left in the list, as a check that the pictures were really
  // mapped.
  State.counters["areas"] = static_cast<double>(areas.size());
}
BENCHMARK(BM_ImageMap)->Unit(benchmark::kMillisecond);

void BM_RenderViewImage(benchmark::State& State) {
  TMapScene& scene = MapScene();
  for (auto _ : State) benchmark::DoNotOptimize(scene.View->RenderViewImage(TRectF{0, 0, 800, 800}));
}
BENCHMARK(BM_RenderViewImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  return QtBenchMain::Run(
      argc, argv,
      [] {
        // The registry is cleared before the classes are registered; the other way round, the
        // registrations would be lost again. The map scene creates its items from these classes,
        // so this must happen before it is built.
        TQuelda::ResetRegistry();
        QldDrafter::RegisterClasses();
        SimpleQuelde::RegisterClasses();
        QldVirtualImg::RegisterClasses();
      },
      [] { GMapScene.reset(); });
}
