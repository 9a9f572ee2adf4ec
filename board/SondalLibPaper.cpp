#include "board/SondalLibPaper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "board/SondalLibBoard.h"
#include "board/SondalLow.h"
#include "board/TransformQld.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "items/QldMeshDraft.h"
#include "items/SimpleQueldeImg.h"

namespace SondalLib {

bool MeshesCanWarp(const TQldMeshDraft* Src, const TQldMeshDraft* Dst, std::string& Why) {
  auto grid = [](const TQldMeshDraft& M) {
    if (M.XDiv < 1 || M.YDiv < 1 || M.XDiv > TMeshCopy::MaxCells || M.YDiv > TMeshCopy::MaxCells) return false;
    if (M.Grid.size() != static_cast<size_t>(M.XDiv) + 1) return false;
    for (const auto& column : M.Grid)
      if (column.size() != static_cast<size_t>(M.YDiv) + 1) return false;
    return true;
  };
  if (!Src || !Dst) {
    Why = !Src ? "no source mesh" : "no destination mesh";
    return false;
  }
  if (!Src->HasGrid() || !grid(*Src)) {
    Why = "the source mesh has no grid";
    return false;
  }
  if (!Dst->HasGrid() || !grid(*Dst)) {
    Why = "the destination mesh has no grid";
    return false;
  }
  if (Src->XDiv != Dst->XDiv || Src->YDiv != Dst->YDiv) {
    Why = "the meshes have other divisions (" + std::to_string(Src->XDiv) + " x " + std::to_string(Src->YDiv) +
          " and " + std::to_string(Dst->XDiv) + " x " + std::to_string(Dst->YDiv) + ")";
    return false;
  }
  return true;
}

} // namespace SondalLib

namespace {

// Whether R has a width and a height, both finite.
bool HasArea(const TRectF& R) {
  const double w = R.Right - R.Left, h = R.Bottom - R.Top;
  return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

// The mesh file written when it changed; a file that cannot be written costs
// a log line, as when the tree is written (the mesh stays as it is in the
// board, and the next save tries again).
void SaveMesh(TQldMeshDraft& Mesh) {
  if (Mesh.GetFileName().empty()) return;
  try {
    Mesh.SaveMeshFile(Mesh.GetFileName());
  } catch (const std::exception& e) {
    QldIo::LogLine("board: mesh " + Mesh.Name + " not saved: " + e.what());
  }
}

// A free name in the board folder for org's own picture when org has none:
// the copy's name with ".org.png", numbered when that is taken.
std::string FreeOrgFile(const std::string& BoardFile) {
  std::string name = QldIo::ChangeFileExt(BoardFile, ".org.png");
  for (int32_t i = 2; QldIo::KindAt(name) != QldIo::TPathKind::Nothing && i < 10000; ++i)
    name = QldIo::ChangeFileExt(BoardFile, ".org" + std::to_string(i) + ".png");
  return name;
}

TRectF OrgFrame(const TQldImg& Org) { return TRectF{0, 0, double(Org.GetWidth()), double(Org.GetHeight())}; }

} // namespace

// ---- Items -----------------------------------------------------------------------------------

TQldImg* TQldSondal::Org() const { return dynamic_cast<TQldImg*>(SceneItem("org")); }
TQldImg* TQldSondal::BackPaper() const { return dynamic_cast<TQldImg*>(SceneItem("backpaper")); }
TQldMeshDraft* TQldSondal::BaseMesh() const { return dynamic_cast<TQldMeshDraft*>(SceneItem("basemesh")); }

TQldMeshDraft* TQldSondal::EditMesh() const {
  for (TQuelda* q = LastChild(); q; q = q->PrevSibling())
    if (q->Name == "basemesh")
      if (auto* m = dynamic_cast<TQldMeshDraft*>(q)) return m;
  return nullptr;
}

// ---- Back paper --------------------------------------------------------------------------------

void TQldSondal::EnsureBackPaper() {
  TQldImg* org = Org();
  if (BackPaper() || !org || !Mat) return;
  auto paper = TQuelda::New<TQldImg>();
  paper->SetScript("name(backpaper);pos(0,0);");
  paper->SetSize(org->GetWidth(), org->GetHeight());
  if (paper->Map) {
    paper->Map->SetColor(0xFFFFFF);
    paper->Map->Clear();
  }
  paper->Modified = true;
  paper->SetFileName(Mat->GetFolder() + SondalLib::BackPaperFileName);
  paper->SetOpacity(0);
  TQldImg* p = org->Parent()->AddChild(std::move(paper));
  p->MoveAfter(org);
  p->Refresh();
}

namespace {

// The paper after a change of its pixels: kept for the next save, covering.
void PaperChanged(TQldImg& Paper, const std::string& Folder) {
  Paper.Modified = true;
  Paper.SetFileName(Folder + SondalLib::BackPaperFileName);
  Paper.SetOpacity(1.0f);
  Paper.Refresh();
}

} // namespace

void TQldSondal::WipeBackPaper(TColor Colour) {
  EnsureBackPaper();
  TQldImg* paper = BackPaper();
  if (!paper || !paper->Map) return;
  paper->Map->SetColor(Colour);
  paper->Map->Clear();
  PaperChanged(*paper, Mat->GetFolder());
}

void TQldSondal::FillBackPaper(TColor Colour, float Opacity) {
  TQldImg* paper = BackPaper();
  if (!paper || !paper->Map) return;
  paper->Map->SetColor(Colour);
  paper->Map->FillAlpha(Opacity);
  PaperChanged(*paper, Mat->GetFolder());
}

void TQldSondal::SetBackPaperOpacity(float Opacity) {
  EnsureBackPaper();
  TQldImg* paper = BackPaper();
  if (!paper) return;
  paper->SetOpacity(Opacity);
  paper->Refresh();
}

void TQldSondal::SetBackPaperFrom(const TPixelMapRGB& Map) {
  EnsureBackPaper();
  TQldImg* paper = BackPaper();
  if (!paper || !paper->Map) return;
  const int32_t w = paper->Map->Width(), h = paper->Map->Height();
  if (w > Map.Width() || h > Map.Height()) return;
  paper->Map->CopyRect(0, 0, 0, 0, w, h, Map);
  PaperChanged(*paper, Mat->GetFolder());
}

bool TQldSondal::MakeBackPaper(int32_t Kind) {
  if (Kind < 0 || Kind > 3) return false;
  EnsureBackPaper();
  TQldImg* paper = BackPaper();
  TQldImg* org = Org();
  if (!paper || !paper->Map || !org) return false;
  // The part of the paper that lies over org: a paper of another size (a
  // replaced file) is worked there only.
  const int32_t w = std::min(paper->Map->Width(), org->GetWidth());
  const int32_t h = std::min(paper->Map->Height(), org->GetHeight());
  if (w <= 0 || h <= 0) return false;
  const TRect r{0, 0, w - 1, h - 1};
  std::unique_ptr<TPixelMapRGB> a = SnapshotMatRect(r);
  if (!a || a->Width() != w || a->Height() != h) return false;
  // Both snapshots would show the same picture: the second is a copy.
  std::unique_ptr<TPixelMapRGB> b;
  if (Kind >= 2) {
    b = std::make_unique<TPixelMapRGB>();
    if (!b->TrySetSize(w, h)) return false;
    b->CopyBitsFrom(*a);
  }
  // The snapshot reached into the screen: the paper may have gone meanwhile.
  paper = BackPaper();
  if (!paper || !paper->Map) return false;
  TPixelMapRGB& dest = *paper->Map;
  switch (Kind) {
  case 0:
    dest.CopyRect(0, 0, 0, 0, w, h, *a);
    break;
  case 1:
    SondalLow::Blur(*a, 0, 0.9f);
    SondalLow::ZigZagTone(*a);
    SondalLow::Displace(*a, *a, dest, 0, 0, w - 1, h - 1, 40);
    break;
  case 2:
    SondalLow::Blur(*a, 0, 0.96f);
    SondalLow::Blur(*b, 0, 0.96f);
    SondalLow::ZigZagTone(*b);
    SondalLow::Displace(*a, *b, dest, 0, 0, w - 1, h - 1, 50);
    break;
  default:
    SondalLow::Blur(*a, 0, 0.9f);
    SondalLow::Blur(*b, 0, 0.96f);
    SondalLow::ZigZagTone(*b);
    a->Invert();
    SondalLow::Displace(*a, *b, dest, 0, 0, w - 1, h - 1, 50);
    break;
  }
  PaperChanged(*paper, Mat->GetFolder());
  return true;
}

// ---- Base mesh ---------------------------------------------------------------------------------

void TQldSondal::LoadBaseMesh() {
  TQldImg* org = Org();
  if (BaseMesh() || !org || !Mat) return;
  // The template lies in the board item's own folder (for a board opened by
  // its file statement, the picture's), else beside the picture.
  std::string folder = GetFolder();
  if (folder.empty()) {
    const std::string picture = GetFileName();
    const size_t slash = picture.rfind('/');
    if (slash != std::string::npos) folder = picture.substr(0, slash + 1);
  }
  if (folder.empty()) return;
  const std::string templ = folder + SondalLib::BaseMeshFileName;
  if (QldIo::KindAt(templ) != QldIo::TPathKind::File) return;
  auto mesh = TQuelda::New<TQldMeshDraft>();
  try {
    mesh->LoadMeshFile(templ);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("board: the template mesh cannot be read: ") + e.what());
    return;
  }
  mesh->Name = "basemesh";
  // Read from the template, kept in the board folder: the template is
  // never written.
  mesh->SetFileName(Mat->GetFolder() + SondalLib::BaseMeshFileName);
  TQldMeshDraft* m = org->Parent()->AddChild(std::move(mesh));
  m->MoveAfter(org);
  m->Refresh();
}

void TQldSondal::ShowBaseMesh(int32_t Mode) {
  if (EditMesh()) return;
  TQldMeshDraft* mesh = BaseMesh();
  if (!mesh) {
    if (Mode != 0) LoadBaseMesh();
    return;
  }
  mesh->Invalidate();
  if (Mode == 0)
    mesh->SetVisible(false);
  else if (Mode == 1)
    mesh->SetVisible(true);
  else if (Mode == 2)
    mesh->SetVisible(!mesh->IsVisible());
  mesh->Refresh();
}

void TQldSondal::BeginMeshEdit() {
  if (!BaseMesh()) LoadBaseMesh();
  TQldMeshDraft* mesh = BaseMesh();
  TQldImg* org = Org();
  if (!mesh || EditMesh() || !org) return;
  // The copy's tags are mapped onto the view box: a box without area would
  // gather them all in one point, which could never be mapped back.
  if (!HasArea(GetViewBox())) {
    QldIo::LogLine("board: the mesh is not edited: the board shows no area");
    return;
  }
  TQueldaPtrOf<TQldMeshDraft> copy = mesh->Clone();
  copy->Name = "basemesh";
  copy->SetFileName(std::string());
  TQldMeshDraft* edit = AddChild(std::move(copy));
  const double m = Margin;
  edit->TagNet->MapRect(TRectF{-m, -m, org->GetWidth() + m, org->GetHeight() + m}, GetViewBox());
  edit->DraftBoundsChanged();
  mesh->SetVisible(false);
  Mat->Refresh();
  edit->Refresh();
}

void TQldSondal::EndMeshEdit() {
  TQldMeshDraft* mesh = BaseMesh();
  TQldMeshDraft* edit = EditMesh();
  TQldImg* org = Org();
  if (!mesh || !edit || !org) return;
  if (!HasArea(GetViewBox())) {
    // The edit cannot be mapped back: the scene's mesh stays as it was.
    QldIo::LogLine("board: a mesh edit is dropped: the board shows no area");
    edit->Invalidate();
    TQuelda::DeleteItem(edit);
    mesh->SetVisible(true);
    mesh->Refresh();
    return;
  }
  TQueldaPtrOf<TQldMeshDraft> back = edit->Clone();
  back->Name = mesh->Name;
  back->SetFileName(mesh->GetFileName());
  const double m = Margin;
  back->TagNet->MapRect(GetViewBox(), TRectF{-m, -m, org->GetWidth() + m, org->GetHeight() + m});
  back->DraftBoundsChanged();
  back->Modified = true;
  TQldMeshDraft* n = org->Parent()->AddChild(std::move(back));
  n->MoveAfter(org);
  mesh->Invalidate();
  TQuelda::DeleteItem(mesh);
  edit->Invalidate();
  TQuelda::DeleteItem(edit);
  n->SetVisible(true);
  n->Refresh();
}

void TQldSondal::AdjustMesh(int32_t Kind) {
  TQldMeshDraft* mesh = BaseMesh();
  TQldImg* org = Org();
  if (!mesh || !org || !mesh->HasGrid() || !HasNoCels()) return;
  TRectF b;
  mesh->TagNet->GetBoundsF(b);
  double fx = (b.Left + b.Right) / 2, fy, f;
  if (Kind == 0) {
    fy = (2 * b.Bottom + b.Top) / 3;
    f = 0.75;
  } else if (Kind == 1) {
    fy = (b.Top + b.Bottom) * 0.55;
    f = 0.65;
  } else {
    fy = (b.Top + b.Bottom) * 0.66;
    f = 0.75;
  }
  const TRectF s{(b.Left - fx) * f + fx, (b.Top - fy) * f + fy, (b.Right - fx) * f + fx, (b.Bottom - fy) * f + fy};
  mesh->Invalidate();
  mesh->TagNet->ScaleFrom(s, OrgFrame(*org));
  mesh->DraftBoundsChanged();
  mesh->Modified = true;
  Mat->Refresh();
  SaveMesh(*mesh);
}

bool TQldSondal::ImportMesh(const std::vector<TQldSondal*>& Boards, int32_t Mode, double Amount) {
  TQldImg* org = Org();
  if (!org || !Mat || !HasNoCels() || Mode < 1 || Mode > 3) return false;
  const size_t needed = Mode == 1 ? 1 : 2;
  if (Boards.size() < needed) return false;
  TQldMeshDraft* a = Boards[0] ? Boards[0]->BaseMesh() : nullptr;
  TQldMeshDraft* b = Mode == 1 ? nullptr : (Boards[1] ? Boards[1]->BaseMesh() : nullptr);
  std::string why;
  // Every check before the own mesh goes: a mesh without a grid, or two of
  // other divisions, would leave the board with a mesh that warps nothing.
  if (!a || !a->HasGrid()) {
    QldIo::LogLine("board: no mesh imported: the first board has no mesh with a grid");
    return false;
  }
  if (Mode != 1 && !SondalLib::MeshesCanWarp(a, b, why)) {
    QldIo::LogLine("board: no mesh mixed: " + why);
    return false;
  }
  TQueldaPtrOf<TQldMeshDraft> mesh = a->Clone();
  if (Mode != 1) {
    int32_t p = 50;
    if (Mode == 3) {
      const double v = std::clamp(Low::Random() * Amount * 100 - Amount * 50, -1e6, 1e6);
      p = static_cast<int32_t>(std::nearbyint(std::isfinite(v) ? v : 0.0));
    }
    mesh->Interpolate(a, b, p);
  }
  mesh->Name = "basemesh";
  mesh->SetFileName(Mat->GetFolder() + SondalLib::BaseMeshFileName);
  mesh->Modified = true;
  if (TQldMeshDraft* old = BaseMesh()) {
    old->Invalidate();
    TQuelda::DeleteItem(old);
  }
  TQldMeshDraft* n = org->Parent()->AddChild(std::move(mesh));
  n->MoveAfter(org);
  Mat->Refresh();
  if (Mode != 1) SaveMesh(*n);
  return true;
}

namespace {

// Org's pixels remade from Source (a picture under SourceMesh) warped onto
// the board's own mesh; org kept for the next save, in a file of its own
// when it had none. False, org unchanged, when the meshes cannot warp.
bool WarpOrg(TQldSondal& Board, const TPixelMapRGB& Source, TQldMeshDraft* SourceMesh) {
  TQldImg* org = Board.Org();
  TQldMeshDraft* mesh = Board.BaseMesh();
  if (!org || !org->Map || !mesh || !Board.Scene()) return false;
  std::string why;
  if (!SondalLib::MeshesCanWarp(SourceMesh, mesh, why)) {
    QldIo::LogLine("board: org not imported: " + why);
    return false;
  }
  // Org without a file of its own (a PNG picture, or no underlay) would
  // not be saved: it gets one in the board folder first.
  if (org->GetFileName().empty()) org->SetFileName(FreeOrgFile(Board.BoardFile));
  TMeshCopyQld copy(SourceMesh, mesh);
  TPersImgImg copier(Source, *org->Map);
  copier.Supersample = 3;
  copier.OnCorner = [org](TPoint P) { org->InvalidatePoint(P); };
  copy.Copier = &copier;
  copy.LoadControls();
  org->Map->SetColor(0xFFFFFF);
  org->Map->Clear();
  copy.WarpAll();
  Board.Scene()->Refresh();
  org->Modified = true;
  return true;
}

} // namespace

bool TQldSondal::ImportOrg(const std::vector<TQldSondal*>& Boards) {
  TQldSondal* from = Boards.empty() ? nullptr : Boards[0];
  TQldImg* source = from ? from->Org() : nullptr;
  if (!source || !source->Map || !Org()) return false;
  if (source == Org()) {
    // From itself: the warp reads a copy, as org is wiped first.
    TPixelMapRGB copy;
    if (!copy.TrySetSize(source->Map->Width(), source->Map->Height())) return false;
    copy.CopyBitsFrom(*source->Map);
    return WarpOrg(*this, copy, from->BaseMesh());
  }
  return WarpOrg(*this, *source->Map, from->BaseMesh());
}

bool TQldSondal::ImportComposite(const std::vector<TQldSondal*>& Boards) {
  TQldSondal* from = Boards.empty() ? nullptr : Boards[0];
  TQldImg* source = from ? from->Org() : nullptr;
  if (!source || !Org()) return false;
  const int32_t w = source->GetWidth(), h = source->GetHeight();
  if (w <= 0 || h <= 0) return false;
  std::unique_ptr<TPixelMapRGB> view = from->SnapshotMatRect(TRect{0, 0, w - 1, h - 1});
  if (!view) return false;
  return WarpOrg(*this, *view, from->BaseMesh());
}
