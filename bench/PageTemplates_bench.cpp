// What a page template of about 1 MB can cost: the template expander alone
// and a whole page run of the web dialog, on the worst shapes found. Each
// case is timed and reports its peak memory (counter "peak_MiB": the peak
// resident memory one expansion or run adds).
//
//   BM_Expand/shape       the expander with a handler that gives nothing:
//                         0 name-less tags closed at the end ("<# " ... ">"),
//                         1 name-less tags before a quote ("<#\"x\" "),
//                         2 tags without parameters ("<#a>"),
//                         3 one tag of bare parameters ("<#t a a a ... >"),
//                         4 one tag of quoted values ("a=\"b c\" "),
//                         5 a tag that never closes, 6 text without tags
//   BM_FindTags           the peer: finding every "<#" of the same bytes,
//                         the least any expander does
//   BM_Run/shape          a whole page run over a folder of 20 pictures,
//                         the template of tags that ask the most of it:
//                         0 image maps of 4096 x 4096 under new names,
//                         1 pages under new names, 2 file lists of long
//                         entries, 3 thumbnails under new prefixes, 4 the
//                         same map asked again, 5 sub pages under new
//                         prefixes, 6 name-less tags, 7 areas of one map
//   BM_RunPlainPage       the peer: a run whose template is text only

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/WebCanvas.h"
#include "app/weblink.h"
#include "bench/NoControl.h"
#include "bench/PeakMemory.h"
#include "bench/QtBenchMain.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIo.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQuelde.h"
#include "platform/PageProducer.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBytes = 1000000;
constexpr int kPictures = 20;

std::string TempFolder(const std::string& Name) {
  const fs::path p = fs::temp_directory_path() / Name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

void WriteText(const std::string& File, const std::string& Text) { std::ofstream(File, std::ios::binary) << Text; }

// Line repeated up to about kBytes, between Head and Tail.
std::string Repeated(const std::string& Head, const std::string& Line, const std::string& Tail) {
  std::string s = Head;
  while (s.size() + Line.size() + Tail.size() <= kBytes) s += Line;
  return s + Tail;
}

// Lines made by Line(k) for k = 0, 1, ... up to about kBytes.
template <typename F>
std::string Numbered(F Line) {
  std::string s;
  for (int k = 0;; ++k) {
    const std::string l = Line(std::to_string(k));
    if (s.size() + l.size() > kBytes) return s;
    s += l;
  }
}

// ---- The expander alone ---------------------------------------------------------------------------

std::string ExpandShape(int Shape) {
  switch (Shape) {
    case 0: return Repeated("", "<# ", ">");
    case 1: return Repeated("", "<#\"x\" ", "");
    case 2: return Repeated("", "<#a>", "");
    case 3: return Repeated("<#t ", "a ", ">");
    case 4: return Repeated("<#t ", "a=\"b c\" ", ">");
    case 5: return Repeated("<#t ", "a ", "");
    default: return Repeated("", "x", "");
  }
}

void BM_Expand(benchmark::State& State) {
  const std::string text = ExpandShape(static_cast<int>(State.range(0)));
  const PageProducer::THandler nothing = [](const std::string&, const PageProducer::TTagParams&) {
    return std::string();
  };
  for (auto _ : State) benchmark::DoNotOptimize(PageProducer::Expand(text, nothing));
  State.counters["peak_MiB"] = PeakMemory::AddedPeakMiB([&] { benchmark::DoNotOptimize(PageProducer::Expand(text, nothing)); });
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * text.size()));
}
BENCHMARK(BM_Expand)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_FindTags(benchmark::State& State) {
  const std::string text = ExpandShape(2);
  for (auto _ : State) {
    size_t tags = 0;
    for (size_t at = text.find("<#"); at != std::string::npos; at = text.find("<#", at + 2)) ++tags;
    benchmark::DoNotOptimize(tags);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * text.size()));
}
BENCHMARK(BM_FindTags)->Unit(benchmark::kMillisecond);

// ---- A whole run -----------------------------------------------------------------------------------

// A folder of linked pictures on a canvas without windows, a template
// folder and an output folder, and the web dialog over them.
struct TSite {
  TSite() {
    Folder = TempFolder("quelda-bench-templates-pool");
    Templates = TempFolder("quelda-bench-templates-templates");
    Out = TempFolder("quelda-bench-templates-out");
    View = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    View->Folder = Folder;
    TQuelda* mat = View->FloatingMat();
    mat->SetFolder(Folder);
    TQuelda* previous = nullptr;
    for (int i = 0; i < kPictures; ++i) {
      TPixelMapRGB m;
      m.SetSize(64, 48);
      m.SetColor(0x102030 * static_cast<uint32_t>(i + 1));
      m.Clear();
      const std::string name = Folder + "/p" + std::to_string(i) + ".jpg";
      QldIo::SavePixelMap(m, name);
      auto* p = mat->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(name);
      p->SetVScreen((i % 5) * 100.0, (i / 5) * 80.0, 80, 60);
      if (previous) View->LinkPictures(previous, p);
      previous = p;
    }
    Web = std::make_unique<TFolderWebCanvas>(*View);
    Dlg = std::make_unique<TWebDlg>();
    Dlg->SetFolder(Folder);
    Dlg->SetCanvas(Web.get());
    FolderOptions::TOptHtml html;
    html.OutPath = Out;
    html.MainTemplate = Templates + "/main.htm";
    Dlg->SetOptHtml(html);
    WriteText(Templates + "/small.htm", "<html><#filename></html>");
  }
  ~TSite() {
    Dlg.reset();
    Web.reset();
    View.reset();
    std::error_code ec;
    for (const std::string& f : {Folder, Templates, Out}) fs::remove_all(f, ec);
  }
  void ClearOut() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Out, ec)) fs::remove_all(e.path(), ec);
  }
  size_t OutFiles() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(Out)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  std::string Folder, Templates, Out;
  std::unique_ptr<TFolderView2> View;
  std::unique_ptr<TFolderWebCanvas> Web;
  std::unique_ptr<TWebDlg> Dlg;
};

std::unique_ptr<TSite> GSite;

TSite& Site() {
  if (!GSite) GSite = std::make_unique<TSite>();
  return *GSite;
}

std::string RunShape(int Shape) {
  switch (Shape) {
    case 0: return Numbered([](const std::string& K) { return "<#imagemap filename=m" + K + ".jpg width=4096 height=4096>"; });
    case 1: return Numbered([](const std::string& K) { return "<#makepage template=small.htm filename=p" + K + ".htm>"; });
    case 2: return Repeated("", "<#filelist template=\"" + std::string(400, 'x') + "\">", "");
    case 3: return Numbered([](const std::string& K) { return "<#makethumbnails prefix=t" + K + "_ width=64 height=64>"; });
    case 4: return Repeated("", "<#map width=800 height=800>", "");
    case 5: return Numbered([](const std::string& K) { return "<#makesubpages template=small.htm prefix=s" + K + "_>"; });
    case 6: return Repeated("", "<# ", ">");
    default: return Repeated("<#imagemap width=800 height=800>", "<#area template=\"<area href=||$href|| coords=||$rectcoords||>\">", "");
  }
}

void RunTemplate(benchmark::State& State, const std::string& Text) {
  TSite& site = Site();
  WriteText(site.Templates + "/main.htm", Text);
  const auto run = [&] {
    try {
      site.Dlg->MakePages();
    } catch (const std::exception&) {
    }
  };
  for (auto _ : State) {
    State.PauseTiming();
    site.ClearOut();
    State.ResumeTiming();
    run();
  }
  site.ClearOut();
  State.counters["peak_MiB"] = PeakMemory::AddedPeakMiB(run);
  State.counters["files"] = static_cast<double>(site.OutFiles());
  State.counters["refused"] = static_cast<double>(std::count_if(
      site.Dlg->ProgressLines().begin(), site.Dlg->ProgressLines().end(),
      [](const std::string& L) { return L.rfind("<中止>", 0) == 0; }));
  State.counters["template_KB"] = static_cast<double>(Text.size()) / 1000.0;
}

void BM_Run(benchmark::State& State) { RunTemplate(State, RunShape(static_cast<int>(State.range(0)))); }
BENCHMARK(BM_Run)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_RunPlainPage(benchmark::State& State) { RunTemplate(State, Repeated("", "x", "")); }
BENCHMARK(BM_RunPlainPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  const std::string home = TempFolder("quelda-bench-templates-home");
  setenv("HOME", home.c_str(), 1);
  setenv("QUELDA_WORK", (home + "/work").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  const int rc = QtBenchMain::Run(
      argc, argv,
      [] {
        TQuelda::ResetRegistry();
        QldDrafter::RegisterClasses();
        SimpleQuelde::RegisterClasses();
        QldVirtualImg::RegisterClasses();
      },
      [] { GSite.reset(); });
  std::error_code ec;
  fs::remove_all(home, ec);
  return rc;
}
