#include "board/SondalLibBoard.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "board/SondalLibFolder.h"
#include "board/SondalLibPenFace.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "foundation/QueldeText.h"
#include "items/QldPoly.h"
#include "items/QueldaLoadBudget.h"
#include "items/SimpleQueldeCel.h"
#include "items/SimpleQueldeImg.h"
#include "items/SimpleQueldeMat.h"
#include "platform/Dialogs.h"

namespace {

constexpr std::string_view kFloatingMatScript = "name(floatingmat);size(30000,30000);opq(1);col(0,0,0)";
constexpr std::string_view kPolyFaceKind = "QldPolyFace";

bool Refuse(const std::string& Log, const std::string& Message) {
  QldIo::LogLine("board: " + Log);
  Dialogs::Warning(Message);
  return false;
}

// The registered class of Kind, or nil when the kind is not registered.
const TQueldaClass* RegisteredKind(std::string_view Kind) {
  const TQueldaClass& cls = TQuelda::FindClass(Kind);
  return cls.Kind() == TNullClass::StaticKind() ? nullptr : &cls;
}

// The picture a board opens, decoded whole: an RGB map for ".JPG", the
// PNG's own map (ARGB when it has alpha, else RGB) for ".PNG"; nil for any
// other extension and for a picture that does not decode.
std::unique_ptr<TPixelMap> DecodeBoardPicture(const std::string& Path, bool& Jpeg) {
  const std::string ext = Low::UpperCase(QldIo::ExtractFileExt(Path));
  Jpeg = ext == ".JPG";
  if (Jpeg) {
    QldIo::TPictureRead read = QldIo::ReadPixelMap(&TPixelMapRGB::Make, Path);
    if (!read.Decoded || !read.Map || read.Map->IsEmpty()) return nullptr;
    return std::move(read.Map);
  }
  if (ext != ".PNG") return nullptr;
  try {
    QldIo::TPngInfo info;
    std::unique_ptr<TPixelMap> map = QldIo::LoadPng(Path, info);
    if (!map || map->IsEmpty()) return nullptr;
    return map;
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("board: ") + e.what());
    return nullptr;
  }
}

// The name of the copy another picture of the same name (rose.png, rose.JPG
// beside rose.jpg) keeps in the board folder Folder, which they would share;
// empty when there is none.
std::string ForeignCopy(const std::string& Folder, const std::string& Name) {
  const std::string own = QldIo::ExtractFileExt(Name);
  const std::string stem = Name.substr(0, Name.size() - own.size());
  for (std::string_view ext : {"jpg", "png"}) {
    // Every spelling of the extension by letter case.
    for (int mask = 0; mask < 8; ++mask) {
      std::string e = ".";
      for (int i = 0; i < 3; ++i) e += mask & (1 << i) ? static_cast<char>(ext[i] - 'a' + 'A') : ext[i];
      if (e == own) continue;
      if (QldIo::KindAt(Folder + stem + e) == QldIo::TPathKind::File) return stem + e;
    }
  }
  return std::string();
}

// Item (an old face or startingmark, never the scene's root; nothing for
// nil) deleted, its children first moved out to take its place, so that
// nothing but the item itself goes.
void Retire(TQuelda* Item) {
  if (!Item || !Item->Parent()) return;
  // The last child first, each right after the item: the order stays.
  while (TQuelda* child = Item->LastChild()) child->MoveAfter(Item);
  TQuelda::DeleteItem(Item);
}

// How many board files are being read: while one is, no board opens (a
// board file that holds a board would make a board folder inside the board
// folder while it is read, and so on down).
int32_t g_boardFilesRead = 0;

class TBoardFileRead {
public:
  TBoardFileRead() { ++g_boardFilesRead; }
  ~TBoardFileRead() { --g_boardFilesRead; }
  TBoardFileRead(const TBoardFileRead&) = delete;
  TBoardFileRead& operator=(const TBoardFileRead&) = delete;
};

// Whether Text holds more than MaxBoardItems item lines (lines that are not
// empty, a brace or a comment), counted before anything is made: every item
// costs a kilobyte or more however short its line, so a file of short lines
// could otherwise cost a hundred times its size.
bool TooManyItems(std::string_view Text) {
  QueldeLow::TLineCursor lines(Text);
  int64_t items = 0;
  for (std::string_view line; lines.Next(line);) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line[at] == '{' || line[at] == '}' || line.substr(at, 2) == "//") continue;
    if (++items > TQldSondal::MaxBoardItems) return true;
  }
  return false;
}

// The board file File read into Scene (whose folder is the file's); whether
// it read cleanly. A file that ends inside a line was cut short (the board
// writes a line break after every line) and does not count as clean.
// Raises EInOutError when the file cannot be read or holds more items than
// a board may.
bool ReadBoardFile(TQuelda& Scene, const std::string& File) {
  std::string text;
  if (!QueldeLow::LoadTextFromFile(File, text)) throw EInOutError("cannot read the board file " + File);
  if (TooManyItems(text))
    throw EInOutError("the board file holds more than " + std::to_string(TQldSondal::MaxBoardItems) + " items");
  const bool cut = !text.empty() && text.back() != '\n' && text.back() != '\r';
  if (cut) QldIo::LogLine("board: the board file ends inside a line: " + File);
  const TBoardFileRead reading;
  // A board paints with one mesh, its base mesh: the file is read on a
  // budget with room for the tags of one mesh of the most divisions (each
  // tag costs most of a kilobyte), or inside a load already running (a
  // board in a layout) on that load's budget.
  TLoadBudget::TLimits limits = TLoadBudget::Limits();
  limits.MeshTags = std::min(limits.MeshTags, TQldSondal::MaxBoardMeshTags);
  const TLoadScope load(std::make_shared<TLoadBudget>(File, limits));
  return Scene.ParseTreeText(text, File) && !cut;
}

// Why the tree Scene, read from a board file, is no board's scene: it holds
// more than one item of a name the board looks its parts up by, or two
// items of one file (what one writes on a save the other would read on the
// next opening), org (Org) is no picture or lies inside a polygon item
// (which a save removes), the floating mat is not a child of the root, or
// org is not a child of the floating mat, or (without one) lies inside an
// item that opening remakes or moves after org; nil when it is one.
const char* NotABoardScene(TQuelda& Scene, TQuelda& Org) {
  std::array<int32_t, 4> counts{};
  static constexpr std::array<std::string_view, 4> kOnce = {"floatingmat", "org", "backpaper", "basemesh"};
  std::unordered_set<std::string> files;
  for (TQuelda* q = Scene.NextInTree(&Scene); q; q = Scene.NextInTree(q)) {
    for (size_t i = 0; i < kOnce.size(); ++i)
      if (q->Name == kOnce[i] && ++counts[i] > 1) return "more than one item of a name the board looks up";
    if (std::string file = q->GetFileName(); !file.empty() && !files.insert(std::move(file)).second)
      return "two items of one file";
  }
  // A save removes every polygon item with what it holds.
  if (!dynamic_cast<TQldImg*>(&Org)) return "org is no picture";
  for (const TQuelda* q = Org.Parent(); q && q != &Scene; q = q->Parent())
    if (dynamic_cast<const TQldPoly*>(q)) return "org lies inside a polygon item";
  TQuelda* mat = Scene.FindByName("floatingmat");
  if (mat && mat->Parent() != &Scene) return "the floating mat is not a child of the root";
  if (mat && Org.Parent() != mat) return "org is not a child of the floating mat";
  for (const TQuelda* q = Org.Parent(); q && q != &Scene; q = q->Parent())
    for (std::string_view name : {"startingmark", "penface", "polyface", "backpaper", "basemesh"})
      if (q->Name == name) return "org lies inside an item the board remakes or moves";
  return nullptr;
}

} // namespace

// ---- Slots ----------------------------------------------------------------------------------

void TQldSondal::Create() {
  TQldSondalControl::Create();
  SetColor(0);
  if (OffScreen) OffScreen->OnPressed = [this](TOnScreen*, TPointingMsg*) { SwitchNibFace(); };
}

void TQldSondal::ParseStatement(std::string& Statement) {
  TQldSondalControl::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (!QueldeLow::ParseCall("orgunderlay", 1, Statement, a)) return;
  OrgUnderlay = QueldeLow::StrToIntDef(a[0], 1) == 1;
  Statement.clear();
}

std::string TQldSondal::GetScript() {
  std::string s = TQldSondalControl::GetScript();
  s += OrgUnderlay ? "orgunderlay(1);" : "orgunderlay(0);";
  return s;
}

void TQldSondal::Flush(const std::string&) { SaveBoard(); }

void TQldSondal::LoadFromFile(const std::string& AFileName) {
  if (g_boardFilesRead > 0) {
    // Not kept either: the next save writes a closed board, read cleanly.
    SetFileName(std::string());
    throw EQuelde("a board file holds a board, which is not opened: " + AFileName);
  }
  Open(AFileName);
}

bool TQldSondal::Step() {
  FullAutoStep();
  return true;
}

TQuelda* TQldSondal::SceneItem(std::string_view AName) const { return Mat ? Mat->FindByName(AName) : nullptr; }

int64_t TQldSondal::MirroredPixels() const {
  const auto* org = dynamic_cast<const TQldImg*>(SceneItem("org"));
  return org && org->Map ? int64_t{org->Map->Width()} * org->Map->Height() : 0;
}

// ---- Open -------------------------------------------------------------------------------------

bool TQldSondal::Open(const std::string& P) {
  if (!OffScreen || !Mat) return false;
  const std::string ext = Low::UpperCase(QldIo::ExtractFileExt(P));
  if ((ext != ".JPG" && ext != ".PNG") || QldIo::KindAt(P) != QldIo::TPathKind::File) return false;
  const std::string folder = SondalLib::BoardFolderOf(P) + "/";
  const std::string name = QldIo::ExtractFileName(P);
  const std::string copy = folder + name;
  const std::string boardFile = QldIo::ChangeFileExt(copy, ".qld");

  const QldIo::TPathKind folderKind = QldIo::KindAt(folder.substr(0, folder.size() - 1));
  if (folderKind == QldIo::TPathKind::File || folderKind == QldIo::TPathKind::Unknown)
    return Refuse("no board folder can be made at " + folder + " for " + P,
                  "ボードフォルダを作れないため、絵を開けません: " + folder);
  // The question the delete of a picture asks too.
  const bool copied = SondalLib::OwnsBoardFolder(P);
  if (!copied && folderKind == QldIo::TPathKind::Folder) {
    const std::string foreign = ForeignCopy(folder, name);
    if (!foreign.empty())
      return Refuse("the board folder " + folder + " belongs to " + foreign + ", not to " + name,
                    "このボードフォルダは同じ名前の別の絵 (" + foreign + ") のものです。" + name + " は開けません。");
  }

  // The picture the board paints on: the folder's copy when there is one.
  bool jpeg = false;
  std::unique_ptr<TPixelMap> picture = DecodeBoardPicture(copied ? copy : P, jpeg);
  if (!picture) {
    QldIo::LogLine("board: the picture does not decode: " + (copied ? copy : P));
    return false;
  }
  const int32_t w = picture->Width(), h = picture->Height();
  // The board's maps are made at its picture's size (org, the faces, the
  // first leaf of a picture that is no underlay, and what its board file
  // sizes as it saved them): they count as the picture would.
  const TLoadPictureSized sized;

  // An existing board file is read into a scene of its own, which replaces
  // the board's only once it is known to hold org.
  TQueldaPtr scene = TQuelda::New<TQldMat>();
  scene->SetScript(TQldVView::MatScript);
  bool clean = true;
  const bool isNew = QldIo::KindAt(boardFile) != QldIo::TPathKind::File;
  if (!isNew) {
    try {
      scene->SetFolder(folder);
      clean = ReadBoardFile(*scene, boardFile);
    } catch (const std::exception& e) {
      return Refuse(std::string("the board file cannot be read: ") + e.what(),
                    "ボードファイルを読めないため、絵を開けません: " + boardFile);
    }
    TQuelda* const org = scene->FindByName("org");
    if (!org)
      return Refuse("the board file has no org: " + boardFile,
                    "ボードファイルに元の絵 (org) がないため、絵を開けません: " + boardFile);
    // The items the board keeps (org, the floating mat it paints on) lie
    // where the board puts them, so that remaking the faces deletes none
    // of them and a save writes back what was read.
    if (const char* why = NotABoardScene(*scene, *org))
      return Refuse(std::string("the board file is refused: ") + why + ": " + boardFile,
                    "ボードファイルの組み立てが壊れているため、絵を開けません: " + boardFile);
    // Org is the picture: statements that give it another size (in an order
    // no board writes) leave it an empty picture of the picture's size, as
    // a new board's org, and the file does not count as read cleanly.
    if (org->GetWidth() != w || org->GetHeight() != h) {
      QldIo::LogLine("board: org of another size than the picture made empty: " + boardFile);
      org->SetSize(w, h);
      if (auto* img = dynamic_cast<TQldImg*>(org)) img->Modified = false;
      clean = false;
    }
  }

  try {
    QldIo::ForceFileFolder(copy);
  } catch (const std::exception& e) {
    return Refuse(std::string("no board folder: ") + e.what(), "ボードフォルダを作れないため、絵を開けません: " + folder);
  }
  if (!copied && !QldIo::CopyFileTo(P, copy, true) && QldIo::KindAt(copy) != QldIo::TPathKind::File)
    return Refuse("the picture cannot be copied to " + copy,
                  "絵をボードフォルダにコピーできないため、開けません: " + copy);

  if (isNew) {
    scene->SetColor(Color);
    scene->SetFolder(folder);
    auto* mat = scene->NewChild<TQldMat>(kFloatingMatScript);
    mat->SetPosF(Margin, Margin);
    auto* org = mat->NewChild<TQldImg>("name(org);pos(0,0);");
    if (OrgUnderlay && jpeg) {
      // What "file(...)" reads, without decoding the picture again, and on
      // the same budget: past it, org keeps its size and file without
      // pixels.
      org->TQuelda::SetSize(w, h);
      if (TLoadBudget::SpendPixels(w, h)) org->Map = QldIo::MapAs<TPixelMapRGB>(std::move(picture));
      org->SetFileName(copy);
      org->SetVisible(true);
    } else {
      org->SetSize(w, h);
    }
    org->Modified = false;
  }

  SetFileName(P);
  BoardFile = boardFile;
  FUnreadBoardFile = !clean;
  if (!clean) QldIo::LogLine("board: the board file did not read cleanly and is kept before the next save: " + boardFile);
  SetSize(w + 2 * Margin, h + 2 * Margin);
  OffScreen->SetRoot(scene.get());
  std::swap(Mat, scene);
  scene->DeleteChildren();
  scene.reset();
  TQuelda* mat = SceneItem("floatingmat");
  if (mat) OffScreen->SetViewTarget(mat);
  if (!mat) mat = SceneItem("org")->Parent();
  MakeFaces(*mat, w, h);

  if (isNew && !OrgUnderlay && picture && !picture->IsAllWhite())
    if (TQldSondalCel* leaf = SondalLib::MakeFoundOrDrop(*PlaceLeaf(TQuelda::New<TQldSondalCel>()))) {
    leaf->SetSize(w, h);
    if (TPixelMapARGB* m = leaf->GetPixelMap()) {
      m->ChannelMode = TPixelMapARGB::PaintMode;
      m->SetColorARGB(0xFF000000u);
      m->Clear();
      if (picture->Format() == TPixelMap::TFormat::ARGB)
        m->CopyBitsFrom(*picture);
      else if (auto* rgb = dynamic_cast<TPixelMapRGB*>(picture.get()))
        m->ColorFromRGB(*rgb);
    }
  }
  Mat->Refresh();
  return true;
}

void TQldSondal::MakeFaces(TQuelda& AMat, int32_t W, int32_t H) {
  TQuelda* org = AMat.FindByName("org");
  if (!org || org->Parent() != &AMat) org = nullptr;
  // The faces mirror the board's picture: once a load counted its pixels,
  // they spend nothing more of its budget (else they spend as any cel).
  auto* picture = dynamic_cast<TQldImg*>(org);
  std::optional<TLoadPause> mirrored;
  if (picture && picture->Map) mirrored.emplace();
  auto placeAfterOrg = [org](TQuelda* Item) {
    if (org && Item && Item != org) Item->MoveAfter(org);
  };
  // Every item the file has of these names goes (one of each is made
  // again), so that opening what was saved changes nothing.
  std::vector<TQueldaRef> old;
  for (TQuelda* q = Mat->NextInTree(Mat.get()); q; q = Mat->NextInTree(q))
    if (q->Name == "startingmark" || q->Name == "penface" || q->Name == "polyface") old.emplace_back(q);
  for (const TQueldaRef& q : old) Retire(q.Get());
  placeAfterOrg(AMat.NewChild<TQuelda>("name(startingmark);visible(0)"));
  placeAfterOrg(SceneItem("backpaper"));
  placeAfterOrg(SceneItem("basemesh"));

  auto* pen = AMat.NewChild<TQldPenFace>("name(penface);opq(1);visible(0);zorder(10);");
  pen->SetSize(W, H);
  pen->SetVisible(false);
  placeAfterOrg(pen);
  pen->ClearFace(0);
  if (const TQueldaClass* poly = RegisteredKind(kPolyFaceKind)) {
    TQuelda* face = AMat.NewChild(*poly, "name(polyface);opq(0.6);visible(0);zorder(10);polygon;polyline;");
    face->SetSize(W, H);
    face->SetVisible(false);
    placeAfterOrg(face);
  } else {
    QldIo::LogLine("board: no polygon face: the kind " + std::string(kPolyFaceKind) + " is not registered");
  }
}

// ---- Save ---------------------------------------------------------------------------------------

void TQldSondal::SaveBoard() {
  if (BatchMode || BoardFile.empty() || !Mat) return;
  // A mesh under edit goes back into the scene before it is written.
  EndMeshEdit();
  // A stroke under way goes into its leaf before anything is written.
  if (auto* pen = dynamic_cast<TQldPenFace*>(SceneItem("penface"))) pen->EndStroke();
  if (TQuelda* mesh = SceneItem("basemesh")) mesh->SetVisible(false);
  Mat->Refresh();
  RemoveFaces();
  CleanupRedo();
  if (FUnreadBoardFile) {
    if (QldIo::KindAt(BoardFile) == QldIo::TPathKind::File) {
      const std::string kept = QldIo::CopyBesideNumbered(BoardFile, "-unreadable", "the board file not read cleanly");
      QldIo::LogLine("board: the board file that did not read cleanly is kept as " + kept);
    }
    FUnreadBoardFile = false;
  }
  Mat->SaveTreeToFile(BoardFile);
}

void TQldSondal::RemoveFaces() {
  if (!Mat) return;
  std::vector<TQueldaRef> polygons;
  for (TQuelda* q = Mat->NextInTree(Mat.get()); q; q = Mat->NextInTree(q))
    if (dynamic_cast<TQldPoly*>(q)) polygons.emplace_back(q);
  for (const TQueldaRef& p : polygons)
    if (TQuelda* q = p.Get()) {
      q->Invalidate();
      TQuelda::DeleteItem(q);
    }
  // Every sibling of the item named Anchor that Is takes.
  auto removeAmong = [this](std::string_view Anchor, const std::function<bool(TQuelda*)>& Is) {
    TQuelda* anchor = SceneItem(Anchor);
    if (!anchor) return;
    for (TQuelda* q = anchor->FirstSibling(); q;) {
      TQuelda* next = q->NextSibling();
      if (Is(q)) {
        q->Invalidate();
        TQuelda::DeleteItem(q);
      }
      q = next;
    }
  };
  removeAmong("penface", [](TQuelda* Q) { return dynamic_cast<TQldPenFace*>(Q) != nullptr; });
  if (const TQueldaClass* poly = RegisteredKind(kPolyFaceKind))
    removeAmong("polyface", [poly](TQuelda* Q) { return poly->IsClassOf(Q); });
}

bool TQldSondal::HasNoCels() {
  if (!Mat) return true;
  for (TQuelda* q = Mat->NextInTree(Mat.get()); q; q = Mat->NextInTree(q))
    if (q->GetId().compare(0, 3, "cel") == 0) return false;
  return true;
}

// ---- Pads and faces -------------------------------------------------------------------------

bool TQldSondal::FindActiveControl(std::string_view ExGroup, TQldSondalControl*& Control) {
  Control = nullptr;
  for (int32_t i = 0; i < Node->InCount(); ++i) {
    const TConnector* c = Node->InConnectors(i);
    const TNode* from = c ? c->FromNode() : nullptr;
    auto* control = from ? dynamic_cast<TQldSondalControl*>(from->Owner) : nullptr;
    if (control && control->IsActive() && control->ExGroup() == ExGroup) Control = control;
  }
  return Control != nullptr;
}

void TQldSondal::SwitchNibFace() {
  TQldSondalControl* control = nullptr;
  if (!FindActiveControl(NibGroup, control)) return;
  const TQueldaRef pad(control);
  TQuelda* faces[2] = {SceneItem("polyface"), SceneItem("penface")};
  for (TQuelda* face : faces)
    if (face && face->IsVisible()) {
      face->SetVisible(false);
      face->Invalidate();
    }
  const std::string name = control->GetFaceName();
  if (!pad) return;
  for (TQuelda* face : {SceneItem("polyface"), SceneItem("penface")})
    if (face && face->Name == name) {
      face->SetVisible(true);
      face->Invalidate();
    }
}

// ---- Snapshots and batch mode -------------------------------------------------------------------

bool TQldSondal::EnsureBuffer() {
  if (!OffScreen || !Mat) return false;
  const TPixelMapRGB& b = OffScreen->Buffer;
  if (!b.IsEmpty() && b.Width() == ContentWidth() && b.Height() == ContentHeight() && OffScreen->Zoom == 1.0)
    return true;
  return PrepareBuffer(1.0) && !OffScreen->Buffer.IsEmpty();
}

std::unique_ptr<TPixelMapRGB> TQldSondal::SnapshotScreenRect(const TRect& R) {
  if (R.Right < R.Left || R.Bottom < R.Top || !EnsureBuffer()) return nullptr;
  // In batch mode the screen does not update: what R shows is painted now.
  if (OffScreen->UpdatesSuspended) OffScreen->Paint(R);
  auto map = std::make_unique<TPixelMapRGB>();
  const int64_t w = int64_t{R.Right} - R.Left + 1, h = int64_t{R.Bottom} - R.Top + 1;
  if (!TPixelMap::SizeAllowed(w, h, 3) || !map->TrySetSize(static_cast<int32_t>(w), static_cast<int32_t>(h)))
    return nullptr;
  TRect part;
  if (QueldeLow::IntersectRect(R, OffScreen->Buffer.LocalRect(), part))
    map->CopyRect(part.Left, part.Top, part.Left - R.Left, part.Top - R.Top, part.Right - part.Left + 1,
                  part.Bottom - part.Top + 1, OffScreen->Buffer);
  return map;
}

std::unique_ptr<TPixelMapRGB> TQldSondal::SnapshotMatRect(const TRect& R) {
  TQuelda* mat = SceneItem("floatingmat");
  if (!mat || !EnsureBuffer()) return nullptr;
  OffScreen->Paint(OffScreen->GetClientRect());
  OffScreen->ResetDirty();
  const TPoint at = mat->PosIn(Mat.get());
  const TRect r{R.Left + at.X, R.Top + at.Y, R.Right + at.X, R.Bottom + at.Y};
  const bool suspended = OffScreen->UpdatesSuspended;
  OffScreen->UpdatesSuspended = false;  // painted just now
  std::unique_ptr<TPixelMapRGB> map = SnapshotScreenRect(r);
  OffScreen->UpdatesSuspended = suspended;
  return map;
}

void TQldSondal::PurgeCels() {
  if (!Mat) return;
  for (TQuelda* q = Mat->NextInTree(Mat.get()); q; q = Mat->NextInTree(q))
    if (TQldSondalCel* leaf = SondalLib::AsLeaf(q)) leaf->SetPurged(true);
}

void TQldSondal::SetBatchMode(bool Value) {
  if (BatchMode == Value) return;
  BatchMode = Value;
  if (OffScreen) OffScreen->UpdatesSuspended = Value;
  if (Value) PurgeCels();
}

// ---- Leaves -----------------------------------------------------------------------------------

TQldSondalCel* TQldSondal::TopCel() { return Mat ? SondalLib::TopCel(*Mat) : nullptr; }

TQldSondalCel* TQldSondal::PlaceLeaf(TQueldaPtrOf<TQldSondalCel> Leaf) {
  if (!Mat) throw EAssertionFailed("SondalLib: PlaceLeaf: the board has no scene");
  return SondalLib::PlaceLeaf(*Mat, std::move(Leaf));
}

void TQldSondal::Undo() {
  if (Mat) SondalLib::Undo(*Mat);
}
void TQldSondal::Redo() {
  if (Mat) SondalLib::Redo(*Mat);
}
void TQldSondal::DeleteTopLeaf() {
  if (Mat) SondalLib::DeleteTopLeaf(*Mat);
}
void TQldSondal::CleanupRedo() {
  if (Mat) SondalLib::CleanupRedo(*Mat);
}
void TQldSondal::AutoAlpha(bool White) {
  if (Mat) SondalLib::AutoAlpha(*Mat, White);
}
TQldSondalCel* TQldSondal::InsertChunkCel(const std::string& AName) {
  return Mat ? SondalLib::InsertChunkCel(*Mat, AName) : nullptr;
}
TQldSondalCel* TQldSondal::AppendChunkCel(const std::string& AName) {
  return Mat ? SondalLib::AppendChunkCel(*Mat, AName) : nullptr;
}
void TQldSondal::PrepareChunks() {
  if (Mat) SondalLib::PrepareChunks(*Mat);
}
void TQldSondal::HideSproutedSeeds() {
  if (Mat) SondalLib::HideSproutedSeeds(*Mat);
}
int32_t TQldSondal::CollectChunk(const TQlds& Items, int32_t& Index, SondalLib::TChunk& Chunk) {
  return SondalLib::CollectChunk(Items, this, Index, Chunk);
}
SondalLib::TChunks TQldSondal::GetChunks() { return Mat ? SondalLib::GetChunks(*Mat, this) : SondalLib::TChunks{}; }
