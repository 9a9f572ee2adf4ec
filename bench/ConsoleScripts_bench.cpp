// The console and scripts of the main window over a folder canvas of 10,000
// pictures (small real BMPs), each beside a plain peer doing the same work:
//
//   BM_ChainScript          a chain script of 10,000 "link" lines (Ids in
//                           double quotes where the chain scripts put them)
//                           run pass by pass through RunScriptStep, as the
//                           timer runs it (the waits between lines skipped)
//   BM_LinkByIdsReference   the same links made by calling the canvas's
//                           LinkByIds in a plain loop over the Id pairs
//   BM_OnePairScript        scripts of 92 KB, 276 KB and 1 MB of "link"
//                           lines between the same two pictures (about
//                           4,000, 12,000 and 40,000 links on each)
//   BM_ManyPairsScript      1 MB of "link" lines over 40,000 distinct
//                           pairs of 2,000 pictures
//   BM_LinkLinesIntoHashMap the peer of both: the same lines tokenised,
//                           the Ids looked up in a plain hash map and the
//                           pairs appended to plain lists
//                           (counter "peak_MiB" of the scripts: the peak
//                           resident memory one run adds)
//   BM_ConsoleXml           the console word "xml": the graph's XML into
//                           the console memo
//   BM_GraphXmlReference    BuildVindleGraphXml alone
//   BM_GraphXmlIntoDocument BuildVindleGraphXml and its text into a bare
//                           QTextDocument (no widget, no undo): what one
//                           block per line costs in Qt before the memo
//                           adds anything, so the console word's figure
//                           can be read against it
//   BM_SpreadDb/case        the console word "spreaddb" on a "db.txt" of
//                           1 MB of one-line blocks: 0 into a folder
//                           without their files, 1 again (each file holds
//                           its text already), 2 over files of other text
//                           (each goes to the trash first)
//                           (counter "peak_MiB": the peak resident memory
//                           one run adds)
//   BM_SpreadDbPlainWrites  the peer: the same files written by plain
//                           writes, then one sync of the file system
//
// The links are removed between runs, outside the timing; the window is
// not painted (no link paints it on either side). Each link pair runs once:
// one run makes 9,999 links. Aims: the script
// within 1.2x of its reference, the console word within 2x of its.

#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/Program.h"
#include "bench/PeakMemory.h"
#include "bench/QtBenchMain.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "foundation/QueldeText.h"
#include "items/ImageCash.h"
#include "items/QldVirtualImgPack.h"

namespace {

constexpr int kPictures = 10000;

struct TBench {
  TBench() {
    char tmpl[] = "/tmp/quelda-console-XXXXXX";
    Folder = ::mkdtemp(tmpl);
    const std::string home = Folder + "/_home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("QUELDA_WORK", (home + "/work").c_str(), 1);
    ImageCash::Bank().SystemFolder = Folder + "/_cache";
    Form = std::make_unique<TAppForm>();
    Form->Folder = Folder;
    TFolderView2& view = Canvas();
    view.FloatingMat()->SetFolder(Folder);
    // The screen is not painted while the scene is made or linked: every
    // link would paint the window (the same on both sides of each pair),
    // which is not what the pairs compare.
    ++view.Screen->UpdateHolds;

    TPixelMapRGB m;
    m.SetSize(8, 6);
    m.SetColor(0x336699);
    m.Clear();
    for (int i = 0; i < kPictures; ++i) {
      // Every tenth name holds a blank, as a user's files may.
      const std::string name = (i % 10 == 0 ? "pic " : "p") + std::to_string(i) + ".bmp";
      const std::string path = Folder + "/" + name;
      QldIo::SavePixelMap(m, path);
      auto* p = view.FloatingMat()->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(path);
      p->SetVScreen((i % 100) * 90, (i / 100) * 90, 80, 80);
      Ids.push_back(p->GetId());
    }
    for (int i = 1; i < kPictures; ++i) {
      auto quoted = [](const std::string& Id) {
        return Id.find(' ') == std::string::npos ? Id : "\"" + Id + "\"";
      };
      Script += "link " + quoted(Ids[i - 1]) + " " + quoted(Ids[i]) + "\r\n";
    }
  }
  ~TBench() {
    Form.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  TFolderView2& Canvas() const { return static_cast<TFolderCanvasView*>(Form->View())->Canvas(); }

  std::string Folder;
  std::unique_ptr<TAppForm> Form;
  std::vector<std::string> Ids;
  std::string Script;
};

TBench* Bench = nullptr;

void BM_ChainScript(benchmark::State& State) {
  TBench& b = *Bench;
  int64_t links = 0;
  for (auto _ : State) {
    State.PauseTiming();
    b.Canvas().RemoveAllLinks();
    b.Form->SetScript(b.Script);
    State.ResumeTiming();
    while (!b.Form->ScriptText.empty()) b.Form->RunScriptStep();
    links += kPictures - 1;
  }
  int32_t pictures = 0, made = 0;
  b.Canvas().CountPicturesAndLinks(pictures, made);
  if (made != kPictures - 1) State.SkipWithError("the script did not make every link");
  State.SetItemsProcessed(links);
}
BENCHMARK(BM_ChainScript)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LinkByIdsReference(benchmark::State& State) {
  TBench& b = *Bench;
  int64_t links = 0;
  for (auto _ : State) {
    State.PauseTiming();
    b.Canvas().RemoveAllLinks();
    State.ResumeTiming();
    for (int i = 1; i < kPictures; ++i) b.Canvas().LinkByIds(b.Ids[i - 1], b.Ids[i]);
    links += kPictures - 1;
  }
  State.SetItemsProcessed(links);
}
BENCHMARK(BM_LinkByIdsReference)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs Script pass by pass through RunScriptStep, as the timer runs it (the
// waits between lines skipped), on a scene without links; the script's
// lines must all make a link. Counter "peak_MiB": the peak resident memory
// the run adds.
void RunLinkScript(benchmark::State& State, const std::string& Script, int64_t Lines) {
  TBench& b = *Bench;
  int64_t base = 0;
  for (auto _ : State) {
    State.PauseTiming();
    b.Canvas().RemoveAllLinks();
    b.Form->SetScript(Script);
    base = PeakMemory::ResetPeakKiB();
    State.ResumeTiming();
    while (!b.Form->ScriptText.empty()) b.Form->RunScriptStep();
  }
  State.counters["peak_MiB"] = static_cast<double>(PeakMemory::StatusKiB("VmHWM") - base) / 1024.0;
  int32_t pictures = 0, made = 0;
  b.Canvas().CountPicturesAndLinks(pictures, made);
  if (made != Lines) State.SkipWithError("the script did not make every link");
  State.SetItemsProcessed(Lines * static_cast<int64_t>(State.iterations()));
  State.counters["lines"] = static_cast<double>(Lines);
  b.Canvas().RemoveAllLinks();
}

// "link" lines of Pairs (indexes into the pictures) in turn, up to Bytes.
std::string LinkLines(const std::vector<std::pair<int, int>>& Pairs, size_t Bytes) {
  const std::vector<std::string>& ids = Bench->Ids;
  auto quoted = [](const std::string& Id) { return Id.find(' ') == std::string::npos ? Id : "\"" + Id + "\""; };
  std::string script;
  for (size_t k = 0;; ++k) {
    const auto& [a, b] = Pairs[k % Pairs.size()];
    const std::string line = "link " + quoted(ids[a]) + " " + quoted(ids[b]) + "\r\n";
    if (script.size() + line.size() > Bytes) return script;
    script += line;
  }
}

size_t LineCount(const std::string& Script) { return static_cast<size_t>(std::count(Script.begin(), Script.end(), '\n')); }

// Scripts of "link" lines all joining the same two pictures (the script's
// size in bytes the argument, 1 MB about 40,000 lines): every line adds one
// more link to both, and each link made places the second beside the
// first.
std::string OnePairScript(size_t Bytes) { return LinkLines({{1, 2}}, Bytes); }

// 1 MB of "link" lines over 40,000 distinct pairs of the first 2,000
// pictures (each joined to the 20 after it, round the end): 40 links on
// every picture.
std::string ManyPairsScript() {
  constexpr int kOver = 2000, kReach = 20;
  std::vector<std::pair<int, int>> pairs;
  for (int d = 1; d <= kReach; ++d)
    for (int i = 0; i < kOver; ++i) pairs.emplace_back(i, (i + d) % kOver);
  return LinkLines(pairs, 1000000);
}

void BM_OnePairScript(benchmark::State& State) {
  const std::string script = OnePairScript(static_cast<size_t>(State.range(0)));
  RunLinkScript(State, script, static_cast<int64_t>(LineCount(script)));
}
BENCHMARK(BM_OnePairScript)->Arg(92000)->Arg(276000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ManyPairsScript(benchmark::State& State) {
  const std::string script = ManyPairsScript();
  RunLinkScript(State, script, static_cast<int64_t>(LineCount(script)));
}
BENCHMARK(BM_ManyPairsScript)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer of both scripts (0 one pair, 1 MB; 1 the many pairs): the same
// lines split and tokenised, both Ids looked up in a plain hash map of the
// scene's Ids, and each pair appended to both pictures' plain lists.
void BM_LinkLinesIntoHashMap(benchmark::State& State) {
  const std::string script = State.range(0) == 0 ? OnePairScript(1000000) : ManyPairsScript();
  std::unordered_map<std::string, int32_t> byId;
  for (size_t i = 0; i < Bench->Ids.size(); ++i) byId.emplace(Low::UpperCase(Bench->Ids[i]), static_cast<int32_t>(i));
  int64_t made = 0;
  for (auto _ : State) {
    std::vector<std::vector<int32_t>> lists(Bench->Ids.size());
    for (std::string_view line : QueldeLow::SplitLineViews(script)) {
      size_t pos = 0;
      const std::string word = Low::UpperCase(Low::NextToken(line, pos, TCharSet(" "), true));
      if (word != "LINK") continue;
      const auto from = byId.find(Low::UpperCase(Low::StripQuotes(Low::NextToken(line, pos, TCharSet(" "), true))));
      const auto to = byId.find(Low::UpperCase(Low::StripQuotes(Low::NextToken(line, pos, TCharSet(" "), true))));
      if (from == byId.end() || to == byId.end()) continue;
      lists[from->second].push_back(to->second);
      lists[to->second].push_back(from->second);
      ++made;
    }
    benchmark::DoNotOptimize(lists.data());
  }
  if (made != static_cast<int64_t>(LineCount(script) * State.iterations())) State.SkipWithError("a line was not taken");
  State.SetItemsProcessed(made);
}
BENCHMARK(BM_LinkLinesIntoHashMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ConsoleXml(benchmark::State& State) {
  TBench& b = *Bench;
  for (auto _ : State) {
    State.PauseTiming();
    b.Form->Memo1->clear();
    State.ResumeTiming();
    b.Form->RunConsoleLine("xml");
  }
}
BENCHMARK(BM_ConsoleXml)->Unit(benchmark::kMillisecond);

void BM_GraphXmlReference(benchmark::State& State) {
  TBench& b = *Bench;
  for (auto _ : State) {
    std::string text;
    b.Canvas().BuildVindleGraphXml(text);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_GraphXmlReference)->Unit(benchmark::kMillisecond);

void BM_GraphXmlIntoDocument(benchmark::State& State) {
  TBench& b = *Bench;
  // One document for every run, emptied between them as the memo is.
  QTextDocument document;
  document.setUndoRedoEnabled(false);
  for (auto _ : State) {
    State.PauseTiming();
    document.clear();
    State.ResumeTiming();
    std::string text;
    b.Canvas().BuildVindleGraphXml(text);
    QTextCursor(&document).insertText(QString::fromStdString(text));
  }
}
BENCHMARK(BM_GraphXmlIntoDocument)->Unit(benchmark::kMillisecond);

// ---- db.txt ---------------------------------------------------------------------------------

void PlainWrite(const std::string& File, const std::string& Text) {
  std::ofstream(File, std::ios::binary) << Text;
}

// 1 MB of blocks of one line, each naming its own file.
std::string OneLineBlocks() {
  std::string db;
  for (int k = 0; db.size() < 1000000; ++k) db += "■n" + std::to_string(k) + ".txt\nx\n";
  return db;
}

// The blocks' files (name, text) of OneLineBlocks.
std::vector<std::pair<std::string, std::string>> BlockFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  const std::string db = OneLineBlocks();
  for (size_t at = 0; (at = db.find("■", at)) != std::string::npos;) {
    at += std::string("■").size();
    const size_t end = db.find('\n', at);
    files.emplace_back(db.substr(at, end - at), "x\r\n");
  }
  return files;
}

// A folder of its own with "db.txt", made anew; with Others, every block's
// file is there beforehand with other text.
std::string DbFolder(bool Others) {
  const std::string folder = Bench->Folder + "/_db";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  PlainWrite(folder + "/db.txt", OneLineBlocks());
  if (Others)
    for (const auto& [name, text] : BlockFiles()) PlainWrite(folder + "/" + name, "old");
  return folder;
}

void BM_SpreadDb(benchmark::State& State) {
  TBench& b = *Bench;
  const int64_t kind = State.range(0);
  const std::string kept = b.Form->Folder;
  const auto prepare = [&] {
    b.Form->Folder = DbFolder(kind == 2);
    if (kind == 1) b.Form->SpreadDb();
    std::filesystem::remove_all(b.Form->Folder + "/../_home/data/Trash");
  };
  for (auto _ : State) {
    State.PauseTiming();
    prepare();
    State.ResumeTiming();
    b.Form->SpreadDb();
  }
  prepare();
  State.counters["peak_MiB"] = PeakMemory::AddedPeakMiB([&] { b.Form->SpreadDb(); });
  const size_t files = BlockFiles().size();
  State.counters["files"] = static_cast<double>(files);
  b.Form->Folder = kept;
}
BENCHMARK(BM_SpreadDb)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpreadDbPlainWrites(benchmark::State& State) {
  const auto files = BlockFiles();
  for (auto _ : State) {
    State.PauseTiming();
    const std::string folder = DbFolder(false);
    State.ResumeTiming();
    std::string db;
    Low::ReadWholeFile(folder + "/db.txt", db);
    for (const auto& [name, text] : files) PlainWrite(folder + "/" + name, text);
    ::sync();
  }
}
BENCHMARK(BM_SpreadDbPlainWrites)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  std::unique_ptr<TBench> bench;
  return QtBenchMain::Run(
      argc, argv,
      [&bench] {
        Program::RegisterUnits();
        bench = std::make_unique<TBench>();
        Bench = bench.get();
      },
      [&bench] {
        Bench = nullptr;
        bench.reset();
      });
}
