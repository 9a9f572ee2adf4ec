/*
 * Crosses the chunk lists of parent boards and replays the result, leaf by leaf, on a child board.
 * A run starter prepares and collects the parents' chunks, hands the list to SetChunks and only
 * then sets AutoRunning, because SetChunks clears that flag. FullAutoStep then walks ChunkIndex
 * and CelIndex, passing leaves to ReplayLeaf and choosing a paper decoration after a chunk.
 * ReplayLeaf warps a parent leaf from the parent's mesh onto the child's and keeps the warp's mask
 * in a ".hit" file, so that a later replay can start from a smaller leaf.
 */
#include "board/SondalLibBreed.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "board/SondalLibBoard.h"
#include "board/SondalLibPaper.h"
#include "board/TransformQld.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "items/QldMeshDraft.h"
#include "items/QueldaScript.h"

namespace {

using SondalLib::TChunk;
using SondalLib::TChunks;

// The record line that ends a ".hit" file.
constexpr std::string_view kStampKey = "leaf=";

// The distinct non-empty names of C in order of first appearance.
std::vector<std::string> DistinctNames(const TChunks& C) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const TChunk& c : C)
    if (!c.Name.empty() && seen.insert(c.Name).second) names.push_back(c.Name);
  return names;
}

bool IsOneOf(std::string_view S, std::initializer_list<std::string_view> Words) {
  return std::find(Words.begin(), Words.end(), S) != Words.end();
}

// Red sits in the lowest byte and blue in the third: Rgb(255, 0, 0) is 0x0000FF.
uint32_t Rgb(int32_t R, int32_t G, int32_t B) {
  return static_cast<uint32_t>(R) | static_cast<uint32_t>(G) << 8 | static_cast<uint32_t>(B) << 16;
}

// Three Random(256) channels, red first.
uint32_t RandomColor() {
  // The draws are separate statements because the order in which call arguments are evaluated is
  // unspecified; inside the call, one seed could give different colours on different builds.
  const int32_t r = Low::Random(256);
  const int32_t g = Low::Random(256);
  const int32_t b = Low::Random(256);
  return Rgb(r, g, b);
}

std::string StampLine(const SondalLib::TLeafStamp& S) {
  // Eight hex digits and the terminator. The digest keeps its leading zeros, so a leaf at 10,20 of
  // 300 x 200 with digest 0xAB gives "leaf=10,20,300,200,000000ab". ReadMask compares this line as
  // text, so a change of format makes the mask files already written useless.
  char digest[9];
  std::snprintf(digest, sizeof digest, "%08x", S.Digest);
  return std::string(kStampKey) + std::to_string(S.X) + "," + std::to_string(S.Y) + "," + std::to_string(S.W) + "," +
         std::to_string(S.H) + "," + digest;
}

// The destination pixels, in org's coordinates, that the quadrilaterals
// the mask marks can reach (their corners, grown by a border that covers
// the filler's widened edges and the trim's border), clipped to the W x H
// org. The whole org when no marked quadrilateral lands on it, so that an
// empty warp makes the leaf it would make on a map of org's size.
TRect MaskedBox(TMeshCopy& Copy, int32_t W, int32_t H) {
  const TRect whole{0, 0, W - 1, H - 1};
  TMeshSpline* sp = Copy.Spline();
  if (!sp) return whole;
  // The dense grid has to be computed before its channels are read; channels 2 and 3 serve here as
  // the destination x and y.
  sp->ComputeDense();
  const float* dx = sp->DenseChannel(2);
  const float* dy = sp->DenseChannel(3);
  const size_t dw = static_cast<size_t>(sp->DenseW());
  float l = 0, t = 0, r = 0, b = 0;
  bool any = false;
  // The mask has 4 x 4 quadrilaterals per mesh cell, so quadrilateral 6 across belongs to cell 1
  // (6 / 4). Both the quadrilateral and its cell must be marked to count.
  for (int32_t y = 0; y < 4 * Copy.CellsY(); ++y)
    for (int32_t x = 0; x < 4 * Copy.CellsX(); ++x) {
      if (!Copy.QuadMask(x, y) || !Copy.CellMask(x / 4, y / 4)) continue;
      // The upper left corner in the dense grid, whose rows are dw long; the other corners are one
      // to the right, one row down, and both.
      const size_t c0 = static_cast<size_t>(y) * dw + static_cast<size_t>(x);
      for (size_t c : {c0, c0 + 1, c0 + dw, c0 + dw + 1}) {
        if (!any) {
          l = r = dx[c];
          t = b = dy[c];
          any = true;
        }
        l = std::min(l, dx[c]);
        r = std::max(r, dx[c]);
        t = std::min(t, dy[c]);
        b = std::max(b, dy[c]);
      }
    }
  // A bound that is not equal to itself is NaN. It must not reach the integer conversion below,
  // where the result would be undefined.
  if (!any || !(l == l) || !(t == t) || !(r == r) || !(b == b)) return whole;
  constexpr float border = 4.0f;
  // The clamp comes before the cast, since a float beyond the int32 range cannot be converted. The
  // range reaches just past both ends, so that a box lying wholly outside org stays recognisable
  // as empty.
  auto clamp = [](float V, int32_t Hi) {
    return static_cast<int32_t>(std::clamp(V, -1.0f, static_cast<float>(Hi) + 1.0f));
  };
  // For l = 10.3 and r = 20.2 the box runs from 6 to 25. With W = 100 and marks near x = 500, Left
  // becomes 101 and Right 99, which the next test turns into the whole org.
  const TRect box{std::max(clamp(std::floor(l) - border, W), 0), std::max(clamp(std::floor(t) - border, H), 0),
                  std::min(clamp(std::ceil(r) + border, W), W - 1), std::min(clamp(std::ceil(b) + border, H), H - 1)};
  if (box.Left > box.Right || box.Top > box.Bottom) return whole;
  return box;
}

// Takes a reference instead of a pointer, so a leaf that is already gone is simply passed over and
// the error paths may call this at any point after the insertion.
void RemoveLeaf(const TQueldaRef& Leaf) {
  if (TQuelda* q = Leaf.Get()) {
    q->Invalidate();
    TQuelda::DeleteItem(q);
  }
}

// A mask file is a cache: one that cannot be written is logged and the
// run goes on.
void WriteMaskLogged(const std::string& Hit, const TsText& Mask, const SondalLib::TLeafStamp& Stamp) {
  if (Hit.empty()) return;
  try {
    SondalLib::WriteMask(Hit, Mask, Stamp);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("board: the mask cache cannot be written: ") + e.what());
  }
}

} // namespace

namespace SondalLib {

// ---- Crossing ---------------------------------------------------------------------

void Breed(const TChunks& C1, const TChunks& C2, TChunks& R) {
  // Starts from all of C1 and none of C2. For each name found in both lists one coin is drawn, and
  // a 1 swaps all chunks of that name at once. Unnamed chunks of C1 therefore stay, while unnamed
  // ones and names found only in C2 do not enter. With C1 = A, B, B and C2 = B, C, a drawn 1
  // leaves A from C1 and B from C2.
  std::vector<const TChunk*> s1, s2;
  try {
    const std::vector<std::string> n1 = DistinctNames(C1);
    const std::vector<std::string> n2 = DistinctNames(C2);
    const std::unordered_set<std::string> shared(n2.begin(), n2.end());
    std::vector<uint8_t> sel1(C1.size(), 1), sel2(C2.size(), 0);
    for (const std::string& n : n1) {
      if (!shared.count(n) || Low::Random(2) != 1) continue;
      for (size_t i = 0; i < C1.size(); ++i)
        if (C1[i].Name == n) sel1[i] = 0;
      for (size_t i = 0; i < C2.size(); ++i)
        if (C2[i].Name == n) sel2[i] = 1;
    }
    for (size_t i = 0; i < C1.size(); ++i)
      if (sel1[i]) s1.push_back(&C1[i]);
    for (size_t i = 0; i < C2.size(); ++i)
      if (sel2[i]) s2.push_back(&C2[i]);
  } catch (const std::exception&) {
    throw EQuelde("Breed1 err");
  }
  try {
    // The longer selection sets the rhythm; on a tie that is s2. K is then never longer than L, so
    // one insertion per chunk of L is enough to place it.
    const std::vector<const TChunk*>& l = s1.size() > s2.size() ? s1 : s2;
    const std::vector<const TChunk*>& k = s1.size() > s2.size() ? s2 : s1;
    std::vector<const TChunk*> m;
    m.reserve(l.size() + k.size());
    // The share of K per chunk of L, in extended precision; the sum is kept
    // in 32 bits, rounded at every step.
    const long double share = static_cast<long double>(k.size()) / (static_cast<long double>(l.size()) - 0.0001L);
    // An accumulator spreads K evenly through L. With 4 and 2 chunks the share is 2 / 3.9999, a
    // little over 0.5, so the sum passes 1 after the second and the fourth chunk: L L K L L K. The
    // small subtraction in the divisor keeps rounding from leaving the sum just under 1 at the
    // end.
    float a = 0.0f;
    size_t j = 0;
    for (const TChunk* c : l) {
      m.push_back(c);
      a = static_cast<float>(static_cast<long double>(a) + share);
      if (a >= 1.0f) {
        a = static_cast<float>(static_cast<long double>(a) - 1.0L);
        if (j < k.size()) m.push_back(k[j++]);
      }
    }
    TChunks r;
    r.reserve(m.size());
    // Two passes over the same list move the chunks with FOUNDATION in their name, in any letter
    // case, to the front; within both groups the mixed order stays.
    for (const bool foundation : {true, false})
      for (const TChunk* c : m)
        if ((Low::UpperCase(c->Name).find("FOUNDATION") != std::string::npos) == foundation) {
          r.push_back(*c);
          r.back().Complete = true;
        }
    // R is assigned only after everything has succeeded, so an exception leaves the caller's list
    // as it was.
    R = std::move(r);
  } catch (const std::exception&) {
    throw EQuelde("Breed2 err");
  }
}

// ---- Replay decisions -------------------------------------------------------------

TReplay ReplayKind(std::string_view Command, std::string_view State, std::string_view DiffuseMode) {
  // The state matters only together with the command: a Seed is skipped for the commands of the
  // second group but replayed coarsely for those of the third, where everything else is skipped.
  // An unknown command falls through to Skip, so a new command has to be added here before its
  // leaves are replayed.
  const bool seed = State == "Seed", sprout = State == "Sprout";
  if (Command == "Color") {
    if (sprout) return TReplay::Skip;
    return seed && DiffuseMode == "A" ? TReplay::Coarse : TReplay::Fine;
  }
  if (IsOneOf(Command, {"Frottage", "FrottageBP", "DefocusA", "BlotFltrA", "OrmConvexA", "NibStroke", "Constant"})) {
    if (seed) return TReplay::Skip;
    return sprout ? TReplay::ConstantFine : TReplay::Fine;
  }
  if (IsOneOf(Command, {"DefocusR", "BlotFltrR", "OrmConvexR", "BlotColor"}))
    return seed ? TReplay::Coarse : TReplay::Skip;
  if (Command == "Chunk") return TReplay::Chunk;
  return TReplay::Skip;
}

// ---- Paper decorations ------------------------------------------------------------

TPaperDecoration ChoosePaperDecoration(int32_t Index, size_t Leaves) {
  using K = TPaperDecoration::TKind;
  TPaperDecoration d;
  auto relief = [&d](int32_t Draw) {
    // Draws 0 to 2 give relief 1, 3 gives relief 2 and anything higher relief 3. For Random(5)
    // that is three chances in five, one and one.
    d.Kind = K::Relief;
    d.ReliefKind = Draw <= 2 ? 1 : Draw == 3 ? 2 : 3;
  };
  if (Index == 0) {
    // Of twelve draws, three give a light paper with channels from 230 to 254, seven any colour,
    // one white and one black.
    const int32_t draw = Low::Random(12);
    d.Kind = K::Wipe;
    if (draw <= 2) {
      const int32_t r = 230 + Low::Random(25);
      const int32_t g = 230 + Low::Random(25);
      const int32_t b = 230 + Low::Random(25);
      d.Color = Rgb(r, g, b);
    } else if (draw <= 9) {
      d.Color = RandomColor();
    } else {
      d.Color = draw == 10 ? 0xFFFFFFu : 0u;
    }
  } else if (Index == 1 || Index == 2) {
    relief(Low::Random(5));
  } else if (Index >= 3 && Leaves > 3) {
    // Five draws of sixteen give a relief and eleven a translucent fill. A chunk from index 3 on
    // with three leaves or fewer does not get here and leaves the decoration as constructed.
    const int32_t draw = Low::Random(16);
    if (draw <= 4) {
      relief(draw);
    } else {
      d.Kind = K::Fill;
      d.Color = RandomColor();
      d.Opacity = Low::Random() * 0.6;
    }
  }
  return d;
}

// ---- The mask cache ----------------------------------------------------------------

TLeafStamp StampOf(int32_t X, int32_t Y, const TPixelMapARGB& Map) {
  TLeafStamp s{X, Y, Map.Width(), Map.Height(), 0};
  uLong crc = crc32_z(0L, Z_NULL, 0);
  // crc32_z takes a size_t length, so the whole buffer goes through in one call. A map without
  // bits keeps the starting value 0.
  if (Map.Bits()) crc = crc32_z(crc, Map.Bits(), Map.RowBytes() * static_cast<size_t>(Map.Height()));
  s.Digest = static_cast<uint32_t>(crc);
  return s;
}

// The mesh's stem is part of the name, so one leaf has separate masks for meshes of different file
// names: "cel00007.png" with "BaseMesh.msh" gives "cel00007BaseMesh.hit" in the picture's folder.
std::string HitFileName(const std::string& PictureFile, const std::string& MeshFile) {
  if (PictureFile.empty() || MeshFile.empty()) return std::string();
  const std::string mesh = QldIo::ExtractFileName(MeshFile);
  const std::string meshStem = mesh.substr(0, mesh.size() - QldIo::ExtractFileExt(mesh).size());
  return QldIo::ChangeFileExt(PictureFile, "") + meshStem + ".hit";
}

bool ReadMask(const std::string& Hit, const std::string& MeshFile, int32_t CellsX, int32_t CellsY,
              const TLeafStamp& Stamp, TsText& Mask) {
  // Cleared first and filled only at the very end, so a false answer leaves the mask empty. The
  // grid is checked before its size is multiplied out.
  Mask.clear();
  if (Hit.empty() || CellsX < 1 || CellsY < 1 || CellsX > TMeshCopy::MaxCells || CellsY > TMeshCopy::MaxCells)
    return false;
  if (QldIo::KindAt(Hit) != QldIo::TPathKind::File || !QldIo::IsNewer(MeshFile, Hit)) return false;
  const size_t cols = static_cast<size_t>(4 * CellsX), rows = static_cast<size_t>(4 * CellsY);
  // What a whole mask of this grid takes, with CR LF and the record: a
  // larger file is not one and is not read.
  const int64_t most = static_cast<int64_t>((cols + 2) * rows) + 256;
  // For 2 x 1 cells, 8 columns and 4 rows, the limit is (8 + 2) * 4 + 256 = 296 bytes.
  if (QldIo::FileSizeOf(Hit) > most) return false;
  TsText lines;
  try {
    lines = QueldeLow::SplitLines(QldIo::ReadFileToString(Hit));
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("board: a mask cache cannot be read: ") + e.what());
    return false;
  }
  // The record must match the leaf's present place, size and pixels; a leaf repainted or moved
  // since then makes the mask count as absent.
  if (lines.size() != rows + 1 || lines.back() != StampLine(Stamp)) return false;
  lines.pop_back();
  for (const std::string& line : lines)
    if (line.size() != cols || line.find_first_not_of("01") != std::string::npos) return false;
  Mask = std::move(lines);
  return true;
}

void WriteMask(const std::string& Hit, const TsText& Mask, const TLeafStamp& Stamp) {
  // Works on a copy, because the caller goes on using its mask without the record line.
  TsText lines = Mask;
  lines.push_back(StampLine(Stamp));
  // A cache: a file lost to a crash is built again, so nothing waits for
  // the disk; the rename still replaces the old file whole.
  const std::string text = QueldeLow::JoinLines(lines);
  if (const int code = Low::SafeWriteFile(Hit, text, false)) throw EFileError(Hit, "write", code);
}

} // namespace SondalLib

// ---- The board's run ---------------------------------------------------------------------

using SondalLib::TReplay;

void TQldSondal::Breed(const SondalLib::TChunks& C1, const SondalLib::TChunks& C2, SondalLib::TChunks& R) {
  SondalLib::Breed(C1, C2, R);
}

void TQldSondal::SetChunks(SondalLib::TChunks AChunks) {
  // Releases the parents of the run before, so a starter that holds parents must do it after this
  // call.
  ReleaseParents();
  Chunks = std::move(AChunks);
  ChunkIndex = 0;
  CelIndex = 0;
  AutoRunning = false;
  InStep = false;
}

void TQldSondal::SetParents(const std::string& Parent1, const std::string& Parent2) {
  for (TQuelda* q : {static_cast<TQuelda*>(this), Mat.get()}) {
    if (!q) continue;
    q->Atrb.SetValue("parent1", Parent1);
    q->Atrb.SetValue("parent2", Parent2);
  }
}

void TQldSondal::Monogenesis(const std::vector<TQldSondal*>& Boards) {
  if (Boards.empty() || !Boards[0] || !SceneItem("org") || !SceneItem("basemesh")) return;
  TQldSondal* p = Boards[0];
  p->PrepareChunks();
  SetParents(p->GetId(), "non");
  SetChunks(p->GetChunks());
  AutoRunning = true;
}

bool TQldSondal::TwoParents(const std::vector<TQldSondal*>& Boards, SondalLib::TChunks& C1, SondalLib::TChunks& C2) {
  if (Boards.size() < 2 || !Boards[0] || !Boards[1] || !SceneItem("org") || !SceneItem("basemesh")) return false;
  TQldSondal* p1 = Boards[0];
  TQldSondal* p2 = Boards[1];
  // PrepareChunks runs on both parents before either list is collected.
  p1->PrepareChunks();
  p2->PrepareChunks();
  SetParents(p1->GetId(), p2->GetId());
  C1 = p1->GetChunks();
  C2 = p2->GetChunks();
  return true;
}

void TQldSondal::Gamogenesis(const std::vector<TQldSondal*>& Boards) {
  SondalLib::TChunks c1, c2, r;
  if (!TwoParents(Boards, c1, c2)) return;
  Breed(c1, c2, r);
  SetChunks(std::move(r));
  AutoRunning = true;
}

void TQldSondal::BeforeDestruction() {
  ReleaseParents();
  TQldSondalControl::BeforeDestruction();
}

void TQldSondal::HoldParents(const std::vector<TQldSondal*>& Parents) {
  for (TQldSondal* p : Parents) {
    // A parent named twice, or already held, counts once for this board, matching the single
    // decrement in ReleaseParents.
    if (!p || std::any_of(FHeldParents.begin(), FHeldParents.end(), [p](const TQueldaRef& R) { return R.Get() == p; }))
      continue;
    FHeldParents.emplace_back(p);
    // The mode is saved at the first hold only; a second run would otherwise save the batch mode
    // that the first one forced. With two runs on a parent that was not in batch mode the count
    // goes 1, 2, 1, 0, and the mode returns to false at 0.
    if (p->FBreedHolds++ == 0) p->FBatchBeforeBreed = p->BatchMode;
    p->SetBatchMode(true);
  }
}

void TQldSondal::ReleaseParents() noexcept {
  // The list is emptied before any parent is touched, so a repeated call finds nothing to release.
  // Parents freed meanwhile give nil and are skipped.
  std::vector<TQueldaRef> held = std::move(FHeldParents);
  FHeldParents.clear();
  for (const TQueldaRef& r : held) {
    auto* p = dynamic_cast<TQldSondal*>(r.Get());
    if (!p || p->FBreedHolds <= 0) continue;
    // Leaving batch mode writes nothing and cannot fail.
    if (--p->FBreedHolds == 0) p->SetBatchMode(p->FBatchBeforeBreed);
  }
}

TQldSondalCel* TQldSondal::ReplayLeaf(TQldSondalCel* Leaf, TQldMeshDraft* ParentMesh, TQldMeshDraft* OwnMesh) {
  TQuelda* org = SceneItem("org");
  if (!Leaf || !ParentMesh || !OwnMesh || !org) return nullptr;
  const TReplay kind = SondalLib::ReplayKind(Leaf->SproutCmd, Leaf->CelState, Leaf->DiffuseMode);
  if (kind == TReplay::Skip) return nullptr;
  // Chunk cels are settled before the mesh and picture tests, as they need no warp.
  if (kind == TReplay::Chunk) return AppendChunkCel(Leaf->ChunkName);
  if (std::string why; !SondalLib::MeshesCanWarp(ParentMesh, OwnMesh, why)) {
    QldIo::LogLine("board: " + Leaf->GetId() + " is not replayed: " + why);
    return nullptr;
  }
  const int32_t ow = org->GetWidth(), oh = org->GetHeight();
  TPixelMapARGB* src = Leaf->GetPixelMap();
  if (!src || ow < 1 || oh < 1) return nullptr;
  // This writes to the parent's own leaf, before CopySettings reads it. A later replay of that
  // leaf still comes out as ConstantFine, since "Constant" is in the same command group.
  if (kind == TReplay::ConstantFine) Leaf->SproutCmd = "Constant";
  const TQueldaRef leafRef(Leaf);

  TMeshCopyQld copy(ParentMesh, OwnMesh);
  copy.LoadControls();
  // The leaf's place and the mesh tags are in org's coordinates.
  const TPoint at = Leaf->GetPos(), orgAt = org->GetPos();
  const TPoint from{at.X - orgAt.X, at.Y - orgAt.Y};
  const std::string hit = SondalLib::HitFileName(Leaf->GetFileName(), ParentMesh->GetFileName());
  TsText mask;
  // The leaf's pixels do not change during the warp: one digest serves the
  // read and the write of its mask.
  const SondalLib::TLeafStamp stamp = SondalLib::StampOf(at.X, at.Y, *src);
  const bool cached = SondalLib::ReadMask(hit, ParentMesh->GetFileName(), copy.CellsX(), copy.CellsY(), stamp, mask);
  // A cached mask tells where the warp can land, so the new leaf need not
  // be as large as org: only the leaf costs, not the picture.
  TRect box{0, 0, ow - 1, oh - 1};
  if (cached) {
    // The mask must be loaded first: MaskedBox reads the marks from the copy.
    copy.LoadMask(mask);
    box = MaskedBox(copy, ow, oh);
  }

  TQuelda* last = org->LastSibling();
  TQueldaPtrOf<TQldSondalCel> owned = TQuelda::New<TQldSondalCel>();
  TQldSondalCel* n = owned.get();
  // Placed after org's last sibling, so the new leaf paints above the earlier ones. The tree owns
  // it from here on, and every failing exit below has to remove it through nRef.
  last->Parent()->InsertAfter(owned.release(), last);
  const TQueldaRef nRef(n);
  // Named after no file in the folder: the leaf starts blank.
  try {
    n->MakeFound();
  } catch (...) {
    RemoveLeaf(nRef);
    throw;
  }
  // The box is in org's coordinates, so org's own position is added. A box from 6 to 25 makes a
  // leaf 20 pixels wide.
  n->SetPosF(orgAt.X + box.Left, orgAt.Y + box.Top);
  const int32_t bw = box.Right - box.Left + 1, bh = box.Bottom - box.Top + 1;
  n->SetSize(bw, bh);
  TPixelMapARGB* dst = n->GetPixelMap();
  if (!dst) {
    RemoveLeaf(nRef);
    return nullptr;
  }
  n->FaceOpacity = Leaf->FaceOpacity;
  n->FaceColor = Leaf->FaceColor;
  n->FaceColorSet = Leaf->FaceColorSet;
  n->Opacity = Leaf->Opacity;
  n->OpacitySet = Leaf->OpacitySet;
  if (OffScreen) OffScreen->ResetDirty();

  bool kept = false;
  try {
    TPersCelCel pers(*src, *dst);
    // The two origins tell the copier where each map lies in org's coordinates, and the clip is
    // the new leaf's box in the same coordinates.
    pers.SrcOrigin = from;
    pers.DstOrigin = TPoint{box.Left, box.Top};
    pers.SetClip(box.Left, box.Top, box.Right, box.Bottom);
    pers.Supersample = kind == TReplay::Coarse ? 1 : 3;
    copy.Copier = &pers;
    copy.BuildMask = !cached;
    copy.WarpAll();
    // The copier lives only inside this block while the mesh copy outlives it, so the pointer is
    // taken back.
    copy.Copier = nullptr;
    if (!cached) {
      // From here the mask is filled whether it was read or built, and the write for the new leaf
      // below relies on that.
      copy.SaveMask(mask);
      WriteMaskLogged(hit, mask, stamp);
    }

    n->TrimToContent();
    n->Invalidate();
    n->CopySettings(*Leaf);

    kept = n->Develop(!cached);
    // The leaf is looked up again after developing instead of trusting n, so one that has vanished
    // is not touched.
    if (TQldSondalCel* still = static_cast<TQldSondalCel*>(nRef.Get())) {
      if (kept) {
        still->Modified = true;
        // The same mask under the new leaf's name and this board's mesh, for
        // a later replay from this board; recorded for the leaf as developed,
        // the pixels and place that replay will find.
        if (TPixelMapARGB* developed = still->GetPixelMap())
          WriteMaskLogged(SondalLib::HitFileName(still->GetFileName(), OwnMesh->GetFileName()), mask,
                          SondalLib::StampOf(still->GetLeft(), still->GetTop(), *developed));
      } else {
        RemoveLeaf(nRef);
      }
    }
  } catch (...) {
    RemoveLeaf(nRef);
    throw;
  }
  // The source picture is no longer needed, so its map is let go and a long run does not pile up
  // parent maps. The reference guards against a leaf deleted during the replay.
  if (TQuelda* l = leafRef.Get()) static_cast<TQldSondalCel*>(l)->SetPurged(true);
  return kept ? static_cast<TQldSondalCel*>(nRef.Get()) : nullptr;
}

void TQldSondal::FullAutoStep() {
  if (!AutoRunning) {
    // A run stopped from outside lets its parents go at the next step.
    ReleaseParents();
    return;
  }
  // A call that arrives while a step is still under way returns at once, so the indexes cannot
  // advance twice.
  if (InStep) return;
  InStep = true;
  try {
    if (Chunks.empty()) throw EQuelde("null chunkstack");
    const auto count = static_cast<int64_t>(Chunks.size());
    // The end of a chunk is noticed one step late. With 2 leaves, the first two steps replay them;
    // the third decorates the paper, moves on and, in the same step, replays the first leaf of the
    // next chunk.
    if (ChunkIndex >= 0 && ChunkIndex < count &&
        CelIndex >= static_cast<int64_t>(Chunks[static_cast<size_t>(ChunkIndex)].Cels.size())) {
      const size_t leaves = Chunks[static_cast<size_t>(ChunkIndex)].Cels.size();
      ShowBaseMesh(1);
      DecoratePaper(SondalLib::ChoosePaperDecoration(ChunkIndex, leaves));
      CelIndex = 0;
      ++ChunkIndex;
    }
    // Tested after the advance above, so finishing the last chunk and ending the run happen in one
    // step.
    if (ChunkIndex < 0 || ChunkIndex >= count) {
      AutoRunning = false;
      ShowBaseMesh(0);
      ReleaseParents();
    } else {
      const SondalLib::TChunk& chunk = Chunks[static_cast<size_t>(ChunkIndex)];
      // False for an empty chunk. The counter still moves to 1, and the next step finishes that
      // chunk.
      if (CelIndex >= 0 && CelIndex < static_cast<int64_t>(chunk.Cels.size())) {
        TQldSondalCel* leaf = SondalLib::AsLeaf(chunk.Cels[static_cast<size_t>(CelIndex)].Get());
        auto* parent = dynamic_cast<TQldSondal*>(chunk.Board.Get());
        if (!leaf || !parent) throw EQuelde("nil chunk");
        // The answer is ignored: a leaf that was skipped or not kept uses up its step and the run
        // goes on.
        ReplayLeaf(leaf, parent->BaseMesh(), BaseMesh());
      }
      ++CelIndex;
    }
  } catch (...) {
    AutoRunning = false;
    ReleaseParents();
    throw;
  }
  InStep = false;
}

void TQldSondal::DecoratePaper(const SondalLib::TPaperDecoration& D) {
  using K = SondalLib::TPaperDecoration::TKind;
  // A fill needs an existing paper. It is chosen only from chunk index 3 on, after index 0 has
  // wiped the paper and thereby made one.
  switch (D.Kind) {
    case K::None:
      break;
    case K::Wipe:
      WipeBackPaper(D.Color);
      break;
    case K::Relief:
      MakeBackPaper(D.ReliefKind);
      break;
    case K::Fill:
      FillBackPaper(D.Color, static_cast<float>(D.Opacity));
      break;
  }
}

void TQldSondal::RandomBreed(const std::vector<TQldSondal*>& Boards) {
  // The mesh comes first: AdjustMesh fits the imported one, and TwoParents refuses a board without
  // "basemesh". These changes to mesh and paper stay even when no run starts below.
  ImportMesh(Boards, 3, 1.1);
  AdjustMesh(1);
  WipeBackPaper(0xFFFFFF);
  ShowBaseMesh(1);
  SondalLib::TChunks c1, c2;
  // An empty list on either side ends quietly here, whereas Gamogenesis would start a run whose
  // first step can raise "null chunkstack".
  if (!TwoParents(Boards, c1, c2) || c1.empty() || c2.empty()) return;
  SondalLib::TChunks r;
  try {
    Breed(c1, c2, r);
  } catch (const std::exception&) {
    throw EQuelde("RandomBreed err");
  }
  SetChunks(std::move(r));
  try {
    // Held after SetChunks, which would release them again. If the second hold fails, the first is
    // undone, and AutoRunning is not yet set.
    HoldParents({Boards[0], Boards[1]});
  } catch (...) {
    ReleaseParents();
    throw;
  }
  AutoRunning = true;
}
