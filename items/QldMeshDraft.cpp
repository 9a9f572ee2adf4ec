// TQldMeshDraft: the grid, statements, relaxation, pointer, cloning and
// mixing, and the mesh file on disk.

#include "items/QldMeshDraft.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <variant>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "items/QldMeshFile.h"
#include "items/QueldaLoadBudget.h"
#include "platform/Cursors.h"

using QldDrafter::MaxDivisions;
using QldDrafter::MaxMeshFileBytes;
using QldDrafter::TMeshText;

namespace {

// A division as the mesh takes it: 10 for one outside 1..MaxDivisions.
int32_t Division(int32_t V) { return V >= 1 && V <= MaxDivisions ? V : 10; }

// Reading answers of a file that cannot be a mesh file: a folder, a device
// or a FIFO, a file too large for one.
bool NotAMeshFile(int Error) { return Error == EISDIR || Error == EINVAL || Error == EFBIG; }

// Copies a damaged file to a free numbered name beside it ("x.damaged001.msh")
// before it is written over; raises EInOutError when it cannot.
void KeepDamagedCopy(const std::string& FileName) {
  const std::filesystem::path path(FileName);
  const std::string ext = QldIo::ExtractFileExt(FileName);
  std::string copy;
  int32_t n = 1;
  QldIo::NextFreeNumberedName(path.parent_path().string(), ext.empty() ? ".bak" : ext,
                              path.stem().string() + ".damaged", copy, n, 3);
  if (!QldIo::CopyFileTo(FileName, copy, true))
    throw EInOutError("damaged mesh file " + FileName + " not written over: it could not be kept as " + copy);
  QldIo::LogLine("damaged mesh file " + FileName + " kept as " + copy + " before it is written over");
}

// A hash of a file's bytes to tell whether they changed: 32 bytes a round
// in four independent lanes (a multiply and a rotation each), the tail byte
// by byte, then every bit mixed into the result. Several times as fast as
// std::hash on a mesh file of megabytes, and as good at telling two files
// apart that nobody made to collide.
uint64_t BytesHash(std::string_view Bytes) {
  constexpr uint64_t kP1 = 0x9E3779B185EBCA87u, kP2 = 0xC2B2AE3D27D4EB4Fu;
  auto round = [](uint64_t H, uint64_t W) { return std::rotl(H + W * kP2, 31) * kP1; };
  const char* p = Bytes.data();
  const char* const end = p + Bytes.size();
  uint64_t lane[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  for (; end - p >= 32; p += 32)
    for (size_t i = 0; i < 4; ++i) {
      uint64_t w;
      std::memcpy(&w, p + i * 8, 8);
      lane[i] = round(lane[i], w);
    }
  uint64_t h = std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) + std::rotl(lane[3], 18);
  h += Bytes.size();
  for (; p < end; ++p) h = round(h, static_cast<unsigned char>(*p));
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  return h ^ (h >> 32);
}

} // namespace

// ---- Undo list --------------------------------------------------------------------------------------

void TUndoList::Push(std::unique_ptr<TsText> Snapshot) {
  ++Current;
  TrimAbove();
  Snapshots.push_back(std::move(Snapshot));
}

void TUndoList::TrimAbove() {
  const size_t keep = Current < 0 ? 0 : static_cast<size_t>(Current);
  if (Snapshots.size() > keep) Snapshots.resize(keep);
}

// ---- Creation and script ------------------------------------------------------------------------------

void TQldMeshDraft::Create() {
  TQldDrafter::Create();
  SetDraftLooks();
  OnAcceptPointing = &TQldDrafter::AcceptByHitTest;
  BoundsMode = 3;
  SceneChanged();
  OnPointing = [](TQuelda* Sender, TPoint, TPointF P, TPointingMsg* Msg) {
    if (auto* m = dynamic_cast<TQldMeshDraft*>(Sender)) m->MeshPointing(P, Msg);
  };
  HitConnectors = false;
}

void TQldMeshDraft::ParseStatement(std::string& Statement) {
  TQldDrafter::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[4];
  if (QueldeLow::ParseCall("foundmesh", 2, Statement, a)) {
    FoundMesh(QueldeLow::StrToIntDef(a[0], 10), QueldeLow::StrToIntDef(a[1], 10));
  } else if (QueldeLow::ParseCall("openbox", 4, Statement, a)) {
    double v[4];
    for (size_t i = 0; i < 4; ++i) v[i] = QueldeLow::StrToFloat(a[i]);
    PlaceGrid(TRectF{v[0], v[1], v[2], v[3]});
    SetVisible(true);
  } else {
    return;
  }
  Statement.clear();
}

std::string TQldMeshDraft::GetScript() {
  std::string s = TQldDrafter::GetScript();
  // The grid goes into the script when no file statement will bring it
  // back (none, or a file name that a script cannot hold, which the base
  // leaves out).
  std::vector<std::string> statements;
  Quelda::SplitStatements(s, statements);
  for (const std::string& st : statements)
    if (Low::SameText(Quelda::StatementKeyword(st), "file")) return s;
  return s + QueldeLow::FormatCall("foundmesh", {XDiv, YDiv}, 3) + HiddenAgain();
}

void TQldMeshDraft::SetSize(int32_t AW, int32_t AH) { SetSizeOnly(AW, AH); }

TRectF TQldMeshDraft::GetDraftBounds() const { return NetDraftBounds(); }

// ---- The grid ---------------------------------------------------------------------------------------------

void TQldMeshDraft::ClearGrid() {
  Grabbed = {};
  DragState = 0;
  // A net that holds the grid alone goes at once.
  size_t tags = 0;
  for (const std::vector<TTag*>& column : Grid) tags += column.size();
  if (tags == TagNet->Count()) {
    TagNet->Clear();
  } else {
    for (const std::vector<TTag*>& column : Grid)
      for (TTag* t : column) TagNet->RemoveTag(t);
  }
  Grid.clear();
  MeshConnectors.clear();
}

void TQldMeshDraft::FoundMesh(int32_t X, int32_t Y) {
  BuildGrid(X, Y, nullptr);
  if (!HasGrid()) return;
  SetVisible(true);
  DraftBoundsChanged();
}

void TQldMeshDraft::BuildGrid(int32_t X, int32_t Y, const TMeshText* M) {
  ClearGrid();
  XDiv = Division(X);
  YDiv = Division(Y);
  // Past the load's budget the mesh keeps its divisions but has no grid.
  if (!TLoadBudget::SpendCurrent(TLoadCost::MeshTags, int64_t{XDiv + 1} * (YDiv + 1))) return;
  const float sx = static_cast<float>(100.0 / XDiv), sy = static_cast<float>(100.0 / YDiv);
  const size_t columns = static_cast<size_t>(XDiv) + 1, rows = static_cast<size_t>(YDiv) + 1;
  const size_t connectors = static_cast<size_t>(QldDrafter::MeshConnectorCount(XDiv, YDiv));
  // A text of other divisions gives nothing but them.
  if (M && (M->XDiv != XDiv || M->YDiv != YDiv || M->Tags.size() != columns * rows ||
            M->Connectors.size() != connectors))
    M = nullptr;
  TagNet->Reserve(columns * rows, connectors);
  Grid.assign(columns, std::vector<TTag*>(rows));
  const TTag::TDrawEvent tagLook = TagLook();
  for (size_t j = 0; j < rows; ++j)
    for (size_t i = 0; i < columns; ++i) {
      TTag* t = TagNet->NewTag();
      t->OnDraw = tagLook;
      t->Pos = TPointF{static_cast<double>(i) * sx + 10, static_cast<double>(j) * sy + 10};
      t->Selected = (i == 0 || i + 1 == columns) && (j == 0 || j + 1 == rows);  // the corners
      t->Column = static_cast<uint16_t>(i);
      t->Row = static_cast<uint16_t>(j);
      if (M) {
        const QldDrafter::TMeshTagLine& l = M->Tags[j * columns + i];
        if (l.Present) {
          t->Pos = TPointF{l.X, l.Y};
          t->Selected = l.Selected;
          t->KeepSelected = l.KeepSelected;
          t->Radius = l.Radius;
          t->OwnerFlag1 = l.OwnerFlag1;
          t->OwnerFlag2 = l.OwnerFlag2;
          t->Id = l.Id;
        }
      }
      Grid[i][j] = t;
    }
  auto at = [this](int32_t I, int32_t J) { return Grid[static_cast<size_t>(I)][static_cast<size_t>(J)]; };

  // Each connector goes to its place in MeshConnectors (rows of the
  // straight ones across, columns of those down, then the two diagonals of
  // each cell). The ones down are made row by row all the same, as the
  // tags lie: each tag still gets its connector from above before the one
  // below, so every tag's list is as the column order makes it, while the
  // tags, and the connectors whose sockets a new one joins, are met in the
  // order they lie in memory instead of a row's length apart.
  MeshConnectors.assign(connectors, nullptr);
  const TTagConnector::TDrawEvent connectorLook = ConnectorLook();
  auto join = [&](size_t K, TTag* A, TTag* B, float Weight, int32_t Axis) {
    TTagConnector* c = TagNet->Join(A, B);
    c->OnDraw = connectorLook;
    c->Width = 0;  // never hit: the mesh takes the pointer over its tags only
    c->Weight = Weight;
    c->Axis = Axis;
    if (M) {
      const QldDrafter::TMeshConnectorLine& l = M->Connectors[K];
      if (l.Present) {
        c->Width = l.Width;
        c->Weight = l.Weight;
        c->Kind = l.Kind;
      }
    }
    MeshConnectors[K] = c;
  };
  const size_t x = static_cast<size_t>(XDiv), y = static_cast<size_t>(YDiv);
  size_t k = 0;
  for (int32_t j = 0; j <= YDiv; ++j)
    for (int32_t i = 0; i < XDiv; ++i) join(k++, at(i, j), at(i + 1, j), j == 0 || j == YDiv ? BorderWeight : 1.0f, 0);
  const size_t down = k;  // the connector down from (i, j) is down + i * y + j
  for (int32_t j = 0; j < YDiv; ++j)
    for (int32_t i = 0; i <= XDiv; ++i)
      join(down + static_cast<size_t>(i) * y + static_cast<size_t>(j), at(i, j), at(i, j + 1),
           i == 0 || i == XDiv ? BorderWeight : 1.0f, 1);
  k = down + (x + 1) * y;
  for (int32_t j = 0; j < YDiv; ++j)
    for (int32_t i = 0; i < XDiv; ++i) join(k++, at(i, j), at(i + 1, j + 1), 1.0f, 2);
  for (int32_t j = 0; j < YDiv; ++j)
    for (int32_t i = 1; i <= XDiv; ++i) join(k++, at(i, j), at(i - 1, j + 1), 1.0f, 2);
}

void TQldMeshDraft::PlaceGrid(const TRectF& R) {
  if (!HasGrid()) return;
  const double dx = (R.Right - R.Left) / XDiv, dy = (R.Bottom - R.Top) / YDiv;
  for (int32_t i = 0; i <= XDiv; ++i)
    for (int32_t j = 0; j <= YDiv; ++j)
      Grid[static_cast<size_t>(i)][static_cast<size_t>(j)]->Pos = TPointF{R.Left + i * dx, R.Top + j * dy};
  Grid[0][0]->Selected = Grid[static_cast<size_t>(XDiv)][0]->Selected = true;
  Grid[0][static_cast<size_t>(YDiv)]->Selected = Grid[static_cast<size_t>(XDiv)][static_cast<size_t>(YDiv)]->Selected =
      true;
  DraftBoundsChanged();
}

// ---- Text -------------------------------------------------------------------------------------------------

void TQldMeshDraft::MeshDataToText(TsText& Lines) const {
  Lines.push_back("MeshData");
  for (int32_t j = 0; j <= YDiv && HasGrid(); ++j)
    for (int32_t i = 0; i <= XDiv; ++i)
      Lines.push_back(QldDrafter::MeshTagLine(i, j, *Grid[static_cast<size_t>(i)][static_cast<size_t>(j)]));
}

std::string TQldMeshDraft::MeshFileText() {
  TsText header;
  QldDrafter::AppendMeshHeader(Name, XDiv, YDiv, header);
  // The tag lines, "MeshData" before them, are also the undo snapshot.
  auto snapshot = std::make_unique<TsText>();
  MeshDataToText(*snapshot);
  std::string text;
  // A tag line takes up to 60 bytes or so, a connector line up to 20.
  text.reserve(snapshot->size() * 64 + MeshConnectors.size() * 24 + 256);
  for (size_t i = 0; i + 1 < header.size(); ++i) text.append(header[i]).append("\r\n");
  for (const std::string& line : *snapshot) text.append(line).append("\r\n");
  text += "Connector\r\n";
  for (size_t k = 0; k < MeshConnectors.size(); ++k) {
    QldDrafter::AppendMeshConnectorLine(text, static_cast<int64_t>(k), *MeshConnectors[k]);
    text += "\r\n";
  }
  UndoList.Push(std::move(snapshot));
  return text;
}

void TQldMeshDraft::WriteMeshText(TsText& Lines) {
  if (!HasGrid()) return;
  for (std::string& line : QueldeLow::SplitLines(MeshFileText())) Lines.push_back(std::move(line));
}

void TQldMeshDraft::PushUndo() {
  auto snapshot = std::make_unique<TsText>();
  MeshDataToText(*snapshot);
  UndoList.Push(std::move(snapshot));
}

void TQldMeshDraft::ApplyMeshText(const TMeshText& M) {
  if (!M.IsMesh || !M.Divisions) return;
  BuildGrid(M.XDiv, M.YDiv, &M);
  if (HasGrid()) SetVisible(true);
  if (M.HasName) Name = M.Name;
  DraftBoundsChanged();
}

bool TQldMeshDraft::ReadMeshText(const TsText& Lines) {
  const std::vector<std::string_view> views(Lines.begin(), Lines.end());
  TMeshText m;
  QldDrafter::ParseMeshText(std::span<const std::string_view>(views), m);
  ApplyMeshText(m);
  return m.Sound();
}

// ---- The file ---------------------------------------------------------------------------------------------

bool TQldMeshDraft::LoadMeshFile(const std::string& AFileName) {
  std::string bytes;
  const int e = Low::ReadWholeFile(AFileName, bytes, MaxMeshFileBytes);
  if (e == ENOENT || e == ENOTDIR) {
    FoundMesh(10, 10);
    return false;
  }
  if (e && !NotAMeshFile(e)) throw EFileError(AFileName, "read", e);
  TMeshText m;
  const TFileMark mark = MarkOf(AFileName, bytes);
  if (!e) {
    Low::DecodeFileBytes(bytes);
    QldDrafter::ParseMeshText(std::string_view(bytes), m);
  }
  if (!m.IsMesh) {
    QldIo::LogLine("not a mesh file, nothing read and never written over: " + AFileName);
    if (!HasGrid()) FoundMesh(10, 10);
    return false;
  }
  ApplyMeshText(m);
  if (!HasGrid()) FoundMesh(10, 10);
  if (m.Sound()) {
    FSoundFile = mark;
    return true;
  }
  QldIo::LogLine("damaged mesh file " + AFileName + " (" + std::to_string(m.Faults) +
                 (m.Divisions ? " lines skipped or missing" : ", divisions outside 1 to 256: nothing read") +
                 "); it is copied aside before it is written over");
  return false;
}

void TQldMeshDraft::SaveMeshFile(const std::string& AFileName) {
  if (!HasGrid()) return;
  const std::string text = MeshFileText();
  std::string old;
  const int e = Low::ReadWholeFile(AFileName, old, MaxMeshFileBytes);
  if (!e && old == text) return;
  bool foreign = NotAMeshFile(e), damaged = false;
  if (!e && FSoundFile.Bytes != 0 && MarkOf(AFileName, old) == FSoundFile) {
    // The file is as this mesh last read or wrote it whole: sound.
  } else if (!e) {
    Low::DecodeFileBytes(old);
    TMeshText m;
    QldDrafter::ParseMeshText(std::string_view(old), m);
    foreign = !m.IsMesh;
    damaged = !m.Sound();
  } else if (!foreign && e != ENOENT && e != ENOTDIR) {
    throw EFileError(AFileName, "read", e);
  }
  if (foreign) throw EInOutError("not a mesh file, left as it is: " + AFileName);
  if (damaged) KeepDamagedCopy(AFileName);
  QldIo::WriteStringToFile(text, AFileName);
  FSoundFile = MarkOf(AFileName, text);
}

TQldMeshDraft::TFileMark TQldMeshDraft::MarkOf(const std::string& FileName, std::string_view Bytes) {
  return {FileName, Bytes.size(), static_cast<size_t>(BytesHash(Bytes))};
}

void TQldMeshDraft::Flush(const std::string& AFileName) {
  // The tree is being written: a mesh file that cannot be written costs the
  // tree nothing but a log line, and the file is left as it is.
  try {
    SaveMeshFile(AFileName);
  } catch (const EInOutError& e) {
    QldIo::LogLine("mesh " + Name + " not saved: " + e.what());
  }
}

void TQldMeshDraft::LoadFromFile(const std::string& AFileName) {
  // The tree is being read: the name it gave the mesh stays (the file's
  // names a mesh that has none), and a file that cannot be read gives the
  // default grid and is left as it is (writing it reads it first).
  const std::string name = Name;
  try {
    LoadMeshFile(AFileName);
  } catch (const EInOutError& e) {
    QldIo::LogLine("mesh " + Name + ": " + e.what() + "; the default grid is used");
    if (!HasGrid()) FoundMesh(10, 10);
  }
  if (!name.empty()) Name = name;
}

// ---- Steps, drawing ---------------------------------------------------------------------------------------

bool TQldMeshDraft::Step() {
  if (!HasGrid()) return true;
  TagNet->StorePositions(1);
  TagNet->Relax(10);
  TRect r;
  TagNet->GetMovedRect(1, r);
  InvalidateRect(r);
  DraftBoundsChanged();
  Changed();
  if (Modified && TagNet->Settled && OnNetChanged) {
    const TQueldaRef self(this);
    OnNetChanged(this);
    if (self) Modified = false;
  }
  return true;
}

void TQldMeshDraft::DrawDraftTransformed(TPointF, TRectF, double, int32_t, double) { TagNet->DrawAll(); }

// ---- Pointer ----------------------------------------------------------------------------------------------

void TQldMeshDraft::InvalidateAround(const TTag* Tag) {
  TRectF r;
  Tag->GetNeighbourBoundsF(r);
  InvalidateRectF(r);
}

void TQldMeshDraft::InvalidateBounds() { InvalidateRectF(GetLocalBoundsF()); }

void TQldMeshDraft::EndDrag(bool Select) {
  if (TTag* const* held = std::get_if<TTag*>(&Grabbed)) {
    TTag* t = *held;
    InvalidateAround(t);
    if (Select)
      t->Selected = true;
    else if (!t->KeepSelected && t->Id != TTag::kFixedId)
      t->Selected = false;
    InvalidateAround(t);
    Modified = true;
    PushUndo();
  }
  Grabbed = {};
  Changed();
  DragState = 0;
}

void TQldMeshDraft::MeshPointing(TPointF P, TPointingMsg* Msg) {
  GrabsPointer = true;
  if (!Msg || !HasGrid()) return;
  const double z = ZoomOf(Msg);
  TTag* held = nullptr;
  if (TTag* const* g = std::get_if<TTag*>(&Grabbed)) held = *g;
  switch (Msg->Kind) {
    case 0:
    case 3: {
      if (held || z <= 0) break;
      TTag* t = TagNet->FindTagAt(P, z);
      if (!t) break;
      Grabbed = t;
      if (Msg->Kind == 0 && t->Id == 5) {
        DragStart = P;
        DragState = 1;
        TagNet->SaveStartPositions();
      } else if (Msg->Kind == 0 && t->Id == 6) {
        DragStart = P;
        // Without a handle 1 there is no centre: the tag is dragged alone.
        if (const TTag* centre = TagNet->FindTagById(5)) {
          Pivot = centre->Pos;
          DragState = 2;
          TagNet->SaveStartPositions();
        }
      } else {
        t->Selected = true;
      }
      break;
    }
    case 1:
      if (!held) {
        Cursors::Set(z > 0 && TagNet->FindTagAt(P, z) ? Cursors::crHandPoint : Cursors::crDefault);
        break;
      }
      if (DragState == 1) {
        InvalidateBounds();
        TagNet->MoveSelected(static_cast<float>(P.X - DragStart.X), static_cast<float>(P.Y - DragStart.Y));
        DraftBoundsChanged();
        InvalidateBounds();
      } else if (DragState == 2) {
        InvalidateBounds();
        TagNet->RotateScaleSelected(Pivot, DragStart, P);
        DraftBoundsChanged();
        InvalidateBounds();
      } else {
        InvalidateAround(held);
        held->Pos = P;
        InvalidateAround(held);
        DraftBoundsChanged();
      }
      break;
    case 2:
      EndDrag(true);
      break;
    case 4:
      EndDrag(false);
      break;
    default:
      break;
  }
}

// ---- Clone and mix ----------------------------------------------------------------------------------------

TQueldaPtrOf<TQldMeshDraft> TQldMeshDraft::Clone() {
  TQueldaPtrOf<TQldMeshDraft> c = TQuelda::New<TQldMeshDraft>();
  c->SetSize(GetWidth(), GetHeight());
  c->SetTop(GetTop());
  c->SetLeft(GetLeft());
  c->XDiv = XDiv;
  c->YDiv = YDiv;
  if (HasGrid()) c->FoundMesh(XDiv, YDiv);
  c->BoundsMode = BoundsMode;
  c->SetLocalBoundsF(GetLocalBoundsF());
  if (!HasGrid()) return c;
  for (int32_t i = 0; i <= XDiv; ++i)
    for (int32_t j = 0; j <= YDiv; ++j) {
      const TTag& s = *Grid[static_cast<size_t>(i)][static_cast<size_t>(j)];
      TTag& d = *c->Grid[static_cast<size_t>(i)][static_cast<size_t>(j)];
      d.Pos = s.Pos;
      d.SnapshotPos = s.SnapshotPos;
      d.Selected = s.Selected;
      d.KeepSelected = s.KeepSelected;
      d.Radius = s.Radius;
      d.OwnerFlag2 = s.OwnerFlag2;
      d.Id = s.Id;
    }
  for (size_t k = 0; k < MeshConnectors.size(); ++k) {
    c->MeshConnectors[k]->Width = MeshConnectors[k]->Width;
    c->MeshConnectors[k]->Weight = MeshConnectors[k]->Weight;
    c->MeshConnectors[k]->Kind = MeshConnectors[k]->Kind;
  }
  c->DraftBoundsChanged();
  c->PushUndo();
  return c;
}

void TQldMeshDraft::Interpolate(const TQldMeshDraft* A, const TQldMeshDraft* B, int32_t P) {
  // Meshes of other divisions (read from other boards' files) would be read
  // out of bounds: they change nothing.
  if (!A || !B || !HasGrid() || !A->HasGrid() || !B->HasGrid()) return;
  if (A->XDiv != XDiv || A->YDiv != YDiv || B->XDiv != XDiv || B->YDiv != YDiv) return;
  const double f = P / 100.0, g = (100.0 - P) / 100.0;
  for (int32_t i = 0; i <= XDiv; ++i)
    for (int32_t j = 0; j <= YDiv; ++j) {
      const size_t ci = static_cast<size_t>(i), cj = static_cast<size_t>(j);
      const TPointF a = A->Grid[ci][cj]->Pos, b = B->Grid[ci][cj]->Pos;
      Grid[ci][cj]->Pos = TPointF{b.X * f + a.X * g, b.Y * f + a.Y * g};
    }
  DraftBoundsChanged();
}
