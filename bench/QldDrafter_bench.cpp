// The drafters' hot paths beside their bare peers: a filled 1,000-point
// polygon drawn on a 1920 x 1080 screen and rendered into a coverage map,
// beside the bare stroke filling the same maps through its row event (and,
// for scale, through its pixel event); the face mesh's relaxation step at
// the default 10 by 13 cells and at 256 by 256; writing and reading the
// mesh file of a 256 by 256 mesh beside its peers: the same numbers held in
// plain arrays, joined as the same text and written through the same safe
// write, and that text read and split back into the numbers with the
// standard library's conversions. For scale, the bytes alone: the file's
// lines joined and written, and read and split into lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/FreehandOutline.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"
#include "foundation/pixelmap.h"
#include "foundation/polygons.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/QldMeshFile.h"
#include "items/QldPoly.h"
#include "items/Quelda.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 1920, kH = 1080;

const TArrayOfPointF& Outline() {
  static const TArrayOfPointF points = [] {
    TPoly p;
    Bench::FreehandOutline(p, 1000, 0);
    return p.Points;
  }();
  return points;
}

TQueldaPtrOf<TQldPoly> FilledPoly() {
  auto d = TQuelda::New<TQldPoly>();
  d->SetScript("polygon;");
  d->Poly.Points = Outline();
  return d;
}

// The weights FacePixel gives each coverage byte at face opacity 0.4.
const std::array<uint32_t, 256>& Weights() {
  static const std::array<uint32_t, 256> w = [] {
    std::array<uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = TPixelMap::AlphaWeight(TPoly::CoverageOf(uint8_t(c)) * 0.4f);
    return t;
  }();
  return w;
}

std::unique_ptr<TPixelMapRGB> Screen() {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(kW, kH);
  m->FillBytes(0x20);
  return m;
}

// ---- Polygon on the screen ----------------------------------------------------------------------

void BM_PolyDrawnOnScreen(benchmark::State& state) {
  auto d = FilledPoly();
  auto map = Screen();
  for (auto _ : state) {
    d->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, kW, kH}, 1.0, map.get(), 0, 1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PolyDrawnOnScreen)->Unit(benchmark::kMillisecond);

// The bare stroke on the same screen: rows through BlendRow.
void BM_BareStrokeRowsOnScreen(benchmark::State& state) {
  auto map = Screen();
  TPoly p;
  p.Points = Outline();
  p.SetClipRect(TRectF{0, 0, kW, kH});
  map->SetColor(0xFF0000);
  p.OnSpan = [&](int32_t Y, int32_t X, int32_t Count, const uint8_t* C) { map->BlendRow(X, Y, Count, C, Weights()); };
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.Fill());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareStrokeRowsOnScreen)->Unit(benchmark::kMillisecond);

// For scale: the bare stroke through its pixel event, one blend a pixel.
void BM_BareStrokePixelsOnScreen(benchmark::State& state) {
  auto map = Screen();
  TPoly p;
  p.Points = Outline();
  p.SetClipRect(TRectF{0, 0, kW, kH});
  map->SetColor(0xFF0000);
  p.OnPixel = [&](const TPoint& P, float C) { map->BlendPixelF(P.X, P.Y, C * 0.4f); };
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.Fill());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareStrokePixelsOnScreen)->Unit(benchmark::kMillisecond);

// ---- Polygon into a coverage map ----------------------------------------------------------------

// RenderToMap empties the stroke: each round hands it the points again.
void BM_PolyRenderToMap(benchmark::State& state) {
  auto d = FilledPoly();
  TPixelMapGray m;
  for (auto _ : state) {
    d->Poly.Points = Outline();
    benchmark::DoNotOptimize(d->RenderToMap(m, 1.0));
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = double(m.Width()) * m.Height();
}
BENCHMARK(BM_PolyRenderToMap)->Unit(benchmark::kMillisecond);

// The bare stroke into a grey map of the same size, cleared each round as
// the render clears its map.
void BM_BareStrokeRowsToMap(benchmark::State& state) {
  TPoly p;
  TRectF r;
  p.Points = Outline();
  p.GetPointBoundsF(r);
  r = QueldeLow::InflateRectF(r, 5.0);
  const TRect ir = QueldeLow::RectFToRect(r);
  TPixelMapGray m;
  m.SetSize(ir.Right - ir.Left + 1, ir.Bottom - ir.Top + 1);
  m.SetColorGray(102);
  p.OnMap = [&](const TPointF& P, TPointF& Q) { Q = TPointF{P.X - r.Left, P.Y - r.Top}; };
  p.SetClipRect(r);
  p.OnSpan = [&](int32_t Y, int32_t X, int32_t Count, const uint8_t* C) { m.BlendRow(X, Y, Count, C, Weights()); };
  for (auto _ : state) {
    m.FillBytes(0);
    p.Points = Outline();
    benchmark::DoNotOptimize(p.Fill());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = double(m.Width()) * m.Height();
}
BENCHMARK(BM_BareStrokeRowsToMap)->Unit(benchmark::kMillisecond);

// ---- Mesh steps -------------------------------------------------------------------------------------

TQueldaPtrOf<TQldMeshDraft> Mesh(int32_t X, int32_t Y) {
  auto m = TQuelda::New<TQldMeshDraft>();
  m->SetScript("foundmesh(" + std::to_string(X) + "," + std::to_string(Y) + ");openbox(0,0,1000,1000);");
  return m;
}

void BM_MeshStep(benchmark::State& state) {
  auto m = Mesh(int32_t(state.range(0)), int32_t(state.range(1)));
  // Off its rest, so that every round moves the tags.
  m->Grid[size_t(state.range(0) / 2)][size_t(state.range(1) / 2)]->Pos = TPointF{-500, 2000};
  for (auto _ : state) benchmark::DoNotOptimize(m->Step());
  state.counters["tags"] = double((state.range(0) + 1) * (state.range(1) + 1));
}
BENCHMARK(BM_MeshStep)->Args({10, 13})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshStep)->Args({256, 256})->Unit(benchmark::kMillisecond);

// ---- Mesh file --------------------------------------------------------------------------------------

// A folder of its own for the files, gone at the end.
struct TBenchFolder {
  std::string Path;
  TBenchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "quelda-mesh-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    Path = tmpl + "/";
  }
  ~TBenchFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

TBenchFolder& Folder() {
  static TBenchFolder f;
  return f;
}

// A 256 by 256 mesh after a few steps (positions of full precision), and
// its file.
TQldMeshDraft& BigMesh() {
  static TQueldaPtrOf<TQldMeshDraft> m = [] {
    auto mesh = Mesh(256, 256);
    mesh->Name = "basemesh";
    mesh->Grid[128][128]->Pos = TPointF{-500, 2000};
    for (int k = 0; k < 3; ++k) mesh->Step();
    mesh->SaveMeshFile(Folder().Path + "big.msh");
    return mesh;
  }();
  return *m;
}

// Each round changes one tag, so that the file is written every time: the
// text built, the old file read and checked, the new one renamed over it.
void BM_MeshFileWrite256(benchmark::State& state) {
  TQldMeshDraft& m = BigMesh();
  const std::string file = Folder().Path + "write.msh";
  const double x = m.Grid[3][3]->Pos.X;
  int k = 0;
  for (auto _ : state) {
    m.Grid[3][3]->Pos.X = 100 + (k++ & 1);
    m.SaveMeshFile(file);
    state.PauseTiming();
    m.UndoList.Snapshots.clear();  // the list keeps every save; not part of the write
    m.UndoList.Current = -1;
    state.ResumeTiming();
  }
  m.Grid[3][3]->Pos.X = x;  // the mesh of big.msh again, for the peers
  state.counters["bytes"] = double(QldIo::FileSizeOf(file));
}
BENCHMARK(BM_MeshFileWrite256)->Unit(benchmark::kMillisecond);

// A new mesh loads the file: read, decoded, parsed, the grid made and set.
void BM_MeshFileRead256(benchmark::State& state) {
  BigMesh();
  const std::string file = Folder().Path + "big.msh";
  for (auto _ : state) {
    auto m = TQuelda::New<TQldMeshDraft>();
    if (!m->LoadMeshFile(file)) std::abort();
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_MeshFileRead256)->Unit(benchmark::kMillisecond);

// ---- The peers: the same numbers as text --------------------------------------------------------

// The numbers of a mesh file in plain arrays: a tag's place, position,
// flags (-1 or 0), radius and id; a connector's width, weight and kind.
struct TPlainTag {
  int32_t Column = 0, Row = 0;
  double X = 0, Y = 0;
  int32_t Selected = 0, KeepSelected = 0, Radius = 0, OwnerFlag1 = 0, OwnerFlag2 = 0, Id = 0;
  bool operator==(const TPlainTag&) const = default;
};
struct TPlainConnector {
  int32_t Width = 0;
  float Weight = 0;
  int32_t Kind = 0;
  bool operator==(const TPlainConnector&) const = default;
};
struct TPlainMesh {
  std::vector<TPlainTag> Tags;
  std::vector<TPlainConnector> Connectors;
  bool operator==(const TPlainMesh&) const = default;
};

const TPlainMesh& BigMeshNumbers() {
  static const TPlainMesh numbers = [] {
    TQldMeshDraft& m = BigMesh();
    TPlainMesh n;
    auto flag = [](bool B) { return B ? -1 : 0; };
    for (int32_t j = 0; j <= m.YDiv; ++j)
      for (int32_t i = 0; i <= m.XDiv; ++i) {
        const TTag& t = *m.Grid[size_t(i)][size_t(j)];
        n.Tags.push_back({i, j, t.Pos.X, t.Pos.Y, flag(t.Selected), flag(t.KeepSelected), t.Radius,
                          flag(t.OwnerFlag1), flag(t.OwnerFlag2), t.Id});
      }
    for (const TTagConnector* c : m.MeshConnectors) n.Connectors.push_back({c->Width, c->Weight, c->Kind});
    return n;
  }();
  return numbers;
}

void AppendNumber(std::string& S, int64_t V) {
  char buf[24];
  S.append(buf, std::to_chars(buf, buf + sizeof buf, V).ptr);
}

// 15 significant digits, as printf's %.15g.
void AppendNumber(std::string& S, double V) {
  char buf[32];
  S.append(buf, std::to_chars(buf, buf + sizeof buf, V, std::chars_format::general, 15).ptr);
}

// The numbers joined into the mesh file's text: the same header, a line a
// tag and a line a connector, fields joined by ",", lines by CR LF.
std::string JoinNumbers(const TPlainMesh& N) {
  std::string s = "System=Quelda\r\nversion=1.0\r\ndrafter=FaceMesh\r\nname=basemesh\r\nxdiv=256\r\nydiv=256\r\n"
                  "MeshData\r\n";
  s.reserve(N.Tags.size() * 64 + N.Connectors.size() * 24 + 256);
  for (const TPlainTag& t : N.Tags) {
    for (int64_t v : {t.Column, t.Row}) AppendNumber(s, v), s += ',';
    for (double v : {t.X, t.Y}) AppendNumber(s, v), s += ',';
    for (int64_t v : {t.Selected, t.KeepSelected, t.Radius, t.OwnerFlag1, t.OwnerFlag2}) AppendNumber(s, v), s += ',';
    AppendNumber(s, int64_t{t.Id});
    s += "\r\n";
  }
  s += "Connector\r\n";
  for (size_t k = 0; k < N.Connectors.size(); ++k) {
    const TPlainConnector& c = N.Connectors[k];
    AppendNumber(s, int64_t(k)), s += ',';
    AppendNumber(s, int64_t{c.Width}), s += ',';
    AppendNumber(s, double{c.Weight}), s += ',';
    AppendNumber(s, int64_t{c.Kind});
    s += "\r\n";
  }
  return s;
}

// The fields of a line, split at ",", each through from_chars; false at the
// first that does not read.
class TPlainFields {
public:
  explicit TPlainFields(std::string_view Line) : FP(Line.data()), FEnd(Line.data() + Line.size()) {}
  template <class T>
  bool operator()(T& V) {
    const auto [ptr, ec] = std::from_chars(FP, FEnd, V);
    if (ec != std::errc()) return false;
    FP = ptr < FEnd ? ptr + 1 : ptr;
    return true;
  }

private:
  const char* FP;
  const char* FEnd;
};

// The text split back into the numbers: lines at LF (a CR before it
// dropped), "xdiv" and "ydiv" read from the header, then the tag and the
// connector lines after their section lines.
bool SplitNumbers(std::string_view Text, TPlainMesh& N) {
  std::vector<std::string_view> header;
  size_t pos = 0;
  auto nextLine = [&](std::string_view& L) {
    if (pos >= Text.size()) return false;
    size_t end = Text.find('\n', pos);
    if (end == std::string_view::npos) end = Text.size();
    L = Text.substr(pos, end - pos);
    if (!L.empty() && L.back() == '\r') L.remove_suffix(1);
    pos = end + 1;
    return true;
  };
  std::string_view line;
  int32_t xdiv = 0, ydiv = 0;
  while (nextLine(line) && line != "MeshData") {
    if (line.starts_with("xdiv=")) TPlainFields(line.substr(5))(xdiv);
    if (line.starts_with("ydiv=")) TPlainFields(line.substr(5))(ydiv);
  }
  if (xdiv < 1 || ydiv < 1 || xdiv > 256 || ydiv > 256) return false;
  N.Tags.resize(size_t(xdiv + 1) * size_t(ydiv + 1));
  for (TPlainTag& t : N.Tags) {
    TPlainFields f(nextLine(line) ? line : std::string_view());
    if (!(f(t.Column) && f(t.Row) && f(t.X) && f(t.Y) && f(t.Selected) && f(t.KeepSelected) && f(t.Radius) &&
          f(t.OwnerFlag1) && f(t.OwnerFlag2) && f(t.Id)))
      return false;
  }
  if (!nextLine(line) || line != "Connector") return false;
  N.Connectors.resize(size_t(QldDrafter::MeshConnectorCount(xdiv, ydiv)));
  for (TPlainConnector& c : N.Connectors) {
    TPlainFields f(nextLine(line) ? line : std::string_view());
    int64_t k = 0;
    if (!(f(k) && f(c.Width) && f(c.Weight) && f(c.Kind))) return false;
  }
  return true;
}

// The peer of the write: the numbers joined and written through the same
// safe write. Its text is the mesh's file, byte for byte.
void BM_PlainNumbersWrite256(benchmark::State& state) {
  const TPlainMesh& n = BigMeshNumbers();
  std::string mine;
  const std::string joined = JoinNumbers(n);
  if (Low::ReadWholeFile(Folder().Path + "big.msh", mine) != 0 || joined != mine) {
    const size_t at = size_t(std::mismatch(joined.begin(), joined.end(), mine.begin(), mine.end()).first - joined.begin());
    state.SkipWithError(("the joined numbers are not the mesh file's text from " + joined.substr(at > 40 ? at - 40 : 0, 80) +
                         " | " + mine.substr(at > 40 ? at - 40 : 0, 80)).c_str());
    return;
  }
  const std::string file = Folder().Path + "numbers.msh";
  for (auto _ : state) {
    if (Low::SafeWriteFile(file, JoinNumbers(n)) != 0) std::abort();
  }
  state.counters["bytes"] = double(mine.size());
}
BENCHMARK(BM_PlainNumbersWrite256)->Unit(benchmark::kMillisecond);

// The numbers the mesh's own reader takes from a text.
TPlainMesh NumbersAsRead(std::string_view Text) {
  QldDrafter::TMeshText m;
  QldDrafter::ParseMeshText(Text, m);
  TPlainMesh n;
  auto flag = [](bool B) { return B ? -1 : 0; };
  for (int32_t j = 0; j <= m.YDiv; ++j)
    for (int32_t i = 0; i <= m.XDiv; ++i) {
      const QldDrafter::TMeshTagLine& t = m.Tags[size_t(j) * size_t(m.XDiv + 1) + size_t(i)];
      n.Tags.push_back({i, j, t.X, t.Y, flag(t.Selected), flag(t.KeepSelected), t.Radius, flag(t.OwnerFlag1),
                        flag(t.OwnerFlag2), t.Id});
    }
  for (const QldDrafter::TMeshConnectorLine& c : m.Connectors) n.Connectors.push_back({c.Width, c.Weight, c.Kind});
  return n;
}

// The peer of the read: the mesh's file read and split into the numbers,
// the same numbers as the mesh's reader takes from it.
void BM_PlainNumbersRead256(benchmark::State& state) {
  BigMesh();
  const std::string file = Folder().Path + "big.msh";
  std::string bytes;
  if (Low::ReadWholeFile(file, bytes) != 0) std::abort();
  TPlainMesh check;
  if (!SplitNumbers(bytes, check) || !(check == NumbersAsRead(bytes))) {
    state.SkipWithError("the numbers split are not those the mesh reads");
    return;
  }
  for (auto _ : state) {
    std::string text;
    TPlainMesh read;
    if (Low::ReadWholeFile(file, text) != 0 || !SplitNumbers(text, read)) std::abort();
    benchmark::DoNotOptimize(read.Tags.data());
  }
}
BENCHMARK(BM_PlainNumbersRead256)->Unit(benchmark::kMillisecond);

// ---- For scale: the bytes alone ---------------------------------------------------------------

// The file's lines joined and written through the same safe write.
void BM_PlainJoinWrite256(benchmark::State& state) {
  BigMesh();
  TsText lines;
  QueldeLow::LoadLinesFromFile(Folder().Path + "big.msh", lines);
  const std::string file = Folder().Path + "plain.msh";
  for (auto _ : state) {
    if (Low::SafeWriteFile(file, QueldeLow::JoinLines(lines)) != 0) std::abort();
  }
}
BENCHMARK(BM_PlainJoinWrite256)->Unit(benchmark::kMillisecond);

// The same file read and split into lines.
void BM_PlainReadSplit256(benchmark::State& state) {
  BigMesh();
  const std::string file = Folder().Path + "big.msh";
  for (auto _ : state) {
    TsText lines;
    if (!QueldeLow::LoadLinesFromFile(file, lines)) std::abort();
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_PlainReadSplit256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
