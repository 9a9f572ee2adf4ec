// The painting pads: cutter, stroke and Dorvane pads, their layouts, the
// leaf scripts and nib lines their down buttons give, and their buttons'
// actions on the connected board.

#include "board/SondalLibPaintPads.h"

#include <array>
#include <utility>

#include "board/SondalLibBoard.h"
#include "board/SondalLibCel.h"
#include "board/SondalLibChips.h"
#include "board/SondalLibNibs.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QueldeScript.h"
#include "items/OnScreen.h"
#include "platform/Dialogs.h"

namespace {

// All three Create methods write this one constant as exgroup, so the pads stay in the same
// exclusive group; changing it for a single pad would take that pad out of the group.
constexpr std::string_view kNibGroup = "SondalNib";
// White and black are the WHT and BLK wipes of both paper rows. Black is also the line colour a
// nib gets when no palette is connected.
constexpr TColor kWhite = Color::RGB(255, 255, 255);
constexpr TColor kBlack = Color::RGB(0, 0, 0);

// The two title scripts differ only in width. Both start at x 4, so the leaf title ends at 94,
// before UNDO at 100, and the stroke title ends at 104, exactly where its UNDO begins.
constexpr std::string_view kTitleScript = "size(90,40);pos(4,4);facecol(255,255,255);opq(0.8);zorder(4.000);";
constexpr std::string_view kStrokeTitleScript = "size(100,40);pos(4,4);facecol(255,255,255);opq(0.8);zorder(4.000);";

// A radio group of buttons laid out one by one: the first at (X, Y), each
// next one stepped from the one before.
struct TRadioGroup {
  // Every button of a group carries this same name. The stroke pad reads its groups back by it
  // through DownCaption, so a rename here must be repeated in MakeNibLine.
  const char* Name;
  int32_t W, H;
  int32_t X, Y, DX, DY;
  // Slots past Count hold null pointers, and a std::string must not be built from those, so loops
  // have to stop at Count and not at the array's size.
  std::array<const char*, 10> Captions;
  int32_t Count;
  // Compared by text with each caption while the group is built; a value that matches no caption
  // leaves the whole group without a down button at the start.
  const char* Down;
};

// The cutter's radio groups in the order the pad keeps them.
constexpr TRadioGroup kCutterGroups[] = {
    {"synth", 80, 20, 4, 50, 0, 22, {"gouache", "water", "mix", "light"}, 4, "gouache"},
    {"Air", 80, 20, 90, 50, 0, 22, {"SOLID", "AIR", "A+S"}, 3, "SOLID"},
    {"diffusion", 20, 20, 90, 116, 20, 0, {"D1", "D2", "D3", "D4", "D5"}, 5, "D3"},
    {"rndcolor", 19, 20, 100, 160, 20, 0, {"R0", "R1", "R2", "R3"}, 4, "R0"},
};
// The pigment buttons (90 x 20) and where each lies.
constexpr const char* kPigments[] = {"COLOR",     "Frottage A", "Frottage B",  "Defocus A",   "Defocus R",
                                     "BLOT",      "BlotFltr A", "BlotFltr R",  "OrmConvex A", "OrmConvex R"};
// Runs parallel to kPigments and kPigmentAt: the index of the down pigment button picks the
// command. For example "Frottage B" is button 2 and gives "FrottageBP". The three tables must be
// reordered or extended together, along with RadioCount and the loops over 10.
constexpr const char* kSproutCmds[] = {"Color",     "Frottage",  "FrottageBP", "DefocusA",   "DefocusR",
                                       "BlotColor", "BlotFltrA", "BlotFltrR",  "OrmConvexA", "OrmConvexR"};
constexpr TPoint kPigmentAt[] = {{4, 160},  {4, 182}, {4, 204}, {4, 226},  {98, 226},
                                 {4, 248},  {4, 270}, {98, 270}, {4, 292}, {98, 292}};
// Where the kept radio buttons of each kind begin.
constexpr int32_t kSynthAt = 0, kAirAt = 4, kDiffusionAt = 7, kRndColorAt = 12, kPigmentAtIndex = 16;

// The paper buttons of the cutter: name, caption, x, y, width.
struct TPaperButton {
  // PaperClick chooses its action by this name, so it has to match a branch there exactly; the
  // caption is not looked at and can change freely.
  const char* Name;
  const char* Caption;
  int32_t X, Y, W;
};
constexpr TPaperButton kPaperButtons[] = {
    {"backpaperon", "BackPaper ON", 4, 350, 100},  {"backpaperhalf", "HALF", 108, 350, 40},
    {"backpaperoff", "HIDE", 152, 350, 40},        {"wipebackpaperw", "WHT", 4, 370, 32},
    {"wipebackpaperb", "BLK", 40, 370, 32},        {"wipebackpaperc", "COL", 76, 370, 32},
    {"backpaperorm1", "ORM1", 116, 370, 36},       {"backpaperorm2", "ORM2", 156, 370, 36},
    {"view2backpaper", "V2B", 4, 390, 32},
};
constexpr TPaperButton kMeshButtons[] = {
    {"editmesh", "EDIT\\MESH", 4, 560, 60},
    {"endeditmesh", "END\\EDIT", 68, 560, 60},
    {"togglemesh", "SHOW/\\HIDE", 132, 560, 60},
};

// The stroke pad's radio groups.
constexpr TRadioGroup kStrokeGroups[] = {
    {"synth", 80, 20, 4, 50, 0, 22, {"gouache", "water", "mix", "light"}, 4, "gouache"},
    {"rndcolor", 19, 20, 88, 50, 20, 0, {"R0", "R1", "R2", "R3"}, 4, "R0"},
    {"PenSize", 20, 20, 4, 160, 22, 0, {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"}, 8, "S1"},
    {"PenType", 80, 20, 4, 200, 0, 22, {"Pencil", "Brush1", "Splotter", "BlotBr"}, 4, "Pencil"},
    {"PenSize2", 20, 20, 4, 300, 22, 0, {"D1", "D2", "D3", "D4", "D5"}, 5, "D3"},
};

// The Dorvane pad's size rows: tool, row name, number of sizes, down size.
struct TSizeRow {
  // Must equal a ToolType caption, because the row is placed inside the button that ChildButton
  // finds by it.
  const char* Tool;
  const char* Row;
  int32_t Count;
  const char* Down;
};
// LEAF and SLIDER have no entry, since neither tool has a size. MakeNibLine and BuildLeafScript
// read the rows back by the row names. Inside a tool button 192 wide, five sizes start at x 127
// and eight at 88; with steps of 13 and a width of 12 both rows end at 191.
constexpr TSizeRow kDorvaneSizes[] = {
    {"AIR", "AIRDF", 5, "3"},        {"AIR-LEAF", "AIRLEAFDF", 5, "2"}, {"COTTON", "COTTONDF", 5, "2"},
    {"PENCIL", "PENSIZE", 8, "1"},   {"BRUSH", "BRSHSIZE", 8, "3"},     {"BLOT", "BLOTSIZE", 8, "5"},
    {"SPLOTTER", "SPLTSIZE", 8, "1"}, {"FINGER", "FINGERSIZE", 8, "4"},
};
constexpr TColor kToolFace = Color::RGB(64, 176, 170);

// The captions "1;2;...;N".
std::string Numbers(int32_t N) {
  std::string s;
  // The separator goes before every number but the first, so there is no trailing one: 3 gives
  // "1;2;3", and 0 or less gives an empty string.
  for (int32_t i = 1; i <= N; ++i) s += (i > 1 ? ";" : "") + std::to_string(i);
  return s;
}

// The caption of the last down button named Name in Item's tree; empty when
// none is down (or without Item).
std::string DownCaption(TQuelda* Item, std::string_view Name) {
  if (!Item) return std::string();
  // The search reports a missing down button by a failed assertion. It is turned into an empty
  // caption here, so callers can treat "nothing chosen" as an ordinary value that matches no tool
  // and counts as 0.
  try {
    return SondalLib::FindDownButton(Item, Name)->Caption;
  } catch (const EAssertionFailed&) {
    return std::string();
  }
}

// The number that a caption holds after its first Skip characters ("S4",
// "D2", "R3", "5"); 0 when there is none.
int32_t CaptionNumber(const std::string& Caption, size_t Skip) {
  // This test keeps substr within the caption, which would throw for a start beyond the end; an
  // empty caption from DownCaption therefore becomes 0.
  if (Caption.size() <= Skip) return 0;
  // Just one character is read: "S4" with Skip 1 gives 4 and "5" with Skip 0 gives 5, but a
  // two-digit caption such as "S12" would give 1. A row with more than nine sizes needs a change
  // here.
  return QueldeLow::StrToIntDef(std::string_view(Caption).substr(Skip, 1), 0);
}

// The child button of Parent named Name with the caption Caption; nil when
// there is none. A layout that has just made its rows looks its buttons up
// here, among one item's children, not over the whole tree.
TQldBtn* ChildButton(TQuelda* Parent, std::string_view Name, std::string_view Caption) {
  // A nil Parent simply skips the loop. Children of other kinds fail the cast and are passed over,
  // and the first match wins.
  for (TQuelda* q = Parent ? Parent->FirstChild() : nullptr; q; q = q->NextSibling())
    if (auto* b = dynamic_cast<TQldBtn*>(q); b && b->Name == Name && b->Caption == Caption) return b;
  return nullptr;
}

// The connected board of Pad, or nil.
TQldSondal* BoardOf(TQldSondalControl& Pad) {
  // Starts as nil, so a call that finds no board and leaves it unset still reads as "not
  // connected" to the callers.
  TQldSondal* board = nullptr;
  Pad.GetConnectedBoard(board);
  return board;
}

// The board's screen updated, so that a change shows at once.
void UpdateBoard(TQldSondal& Board) {
  if (Board.OffScreen) Board.OffScreen->Update();
}

// Shared by the undo, redo and delete handlers, which differ only in the board method they pass.
// The step runs before the screen update, so the update shows its result; without a board nothing
// happens.
void HistoryStep(TQldSondalControl& Pad, void (TQldSondal::*Step)()) {
  TQldSondal* board = BoardOf(Pad);
  if (!board) return;
  (board->*Step)();
  UpdateBoard(*board);
}

// The statements a leaf writes of these keywords, in this order: the
// script of a leaf's settings.
std::string LeafSettingsScript(TQldSondalCel& Leaf) {
  std::string s;
  // The order of the script comes from this list and not from the leaf. The cutter and the Dorvane
  // pad both end here, so their scripts have the same shape.
  for (std::string_view k : {"facecol", "FaceOpacity", "Synth", "Diffusion", "RndColor", "DiffuseMode", "SproutCmd"})
    s += Leaf.FindStatement(k);
  return s;
}

// The colour of the palette connected into Pad; false without one.
bool PaletteColour(TQldSondalControl& Pad, TColor& Colour) {
  TQldCColor* colour = nullptr;
  // On false Colour is left as it was, so a caller must test the result before using it. The
  // palette's density is ignored here, as a paper wipe takes a plain colour.
  if (!Pad.GetActiveColorItem(colour)) return false;
  Colour = Color::RGBFromFloat(colour->R, colour->G, colour->B);
  return true;
}

// The face colour and opacity of Leaf from the palette connected into Pad,
// when there is one.
void TakePaletteColour(TQldSondalControl& Pad, TQldSondalCel& Leaf) {
  TQldCColor* colour = nullptr;
  // Without a palette the leaf is not touched at all, unlike a nib, which is given black at full
  // opacity by the overload below.
  if (!Pad.GetActiveColorItem(colour)) return;
  Leaf.SetFaceColor(Color::RGBFromFloat(colour->R, colour->G, colour->B));
  Leaf.SetFaceOpacity(static_cast<float>(colour->Density));
}

// The line colour and opacity of Nib from the palette connected into Pad,
// else black at 1.0.
void TakePaletteColour(TQldSondalControl& Pad, TQldNib& Nib) {
  TQldCColor* colour = nullptr;
  if (Pad.GetActiveColorItem(colour)) {
    Nib.SetLineColor(Color::RGBFromFloat(colour->R, colour->G, colour->B));
    Nib.SetLineOpacity(static_cast<float>(colour->Density));
  } else {
    Nib.SetLineColor(kBlack);
    Nib.SetLineOpacity(1.0f);
  }
}

// A nib of kind T named AName with the sizes given: its tree line.
template <class T>
std::string NibLine(TQldSondalControl& Pad, std::string_view AName, uint8_t Synth, double Size, double Diffusion,
                    double Jitter) {
  // The nib serves only to write its own tree line: it is filled in, asked for the line and not
  // handed out. The callers get a string, never the object.
  TQueldaPtrOf<T> nib = TQuelda::New<T>();
  nib->Name = std::string(AName);
  TakePaletteColour(Pad, *nib);
  nib->Synth = Synth;
  nib->PenSize = Size;
  nib->PenDiffusion = Diffusion;
  nib->RndColor = Jitter;
  return nib->GetTreeLine();
}

// The leaf script of a fresh leaf set up by Setup, with the palette's
// colour of Pad.
template <class FSetup>
std::string LeafScriptOf(TQldSondalControl& Pad, FSetup Setup) {
  TQueldaPtrOf<TQldSondalCel> leaf = TQuelda::New<TQldSondalCel>();
  // Setup runs first and the palette after it, so a connected palette overrides any face colour or
  // opacity that Setup might have given.
  Setup(*leaf);
  TakePaletteColour(Pad, *leaf);
  return LeafSettingsScript(*leaf);
}

// A radio group's buttons added to Pad, each kept in Keep from Index on
// when given.
void AddRadioGroup(TQldSondalPad& Pad, const TRadioGroup& G, TQueldaRef* Keep = nullptr) {
  // The position is stepped after each button, so G.X and G.Y belong to the first one. The
  // diffusion group, starting at 90 with a step of 20, lies at x 90, 110, 130, 150 and 170.
  int32_t x = G.X, y = G.Y;
  for (int32_t i = 0; i < G.Count; ++i) {
    const std::string caption = G.Captions[static_cast<size_t>(i)];
    TQldBtn* b = Pad.AddButton(G.Name, caption, x, y, G.W, G.H, TQldBtn::RadioButton, caption == G.Down, nullptr);
    // Keep points at the group's own first slot and must have room for G.Count references from
    // there.
    if (Keep) Keep[i] = TQueldaRef(b);
    x += G.DX;
    y += G.DY;
  }
}

} // namespace

namespace SondalLib {

double DiffusionLevel(int32_t N) {
  static constexpr double kLevels[] = {0.75, 0.85, 0.89, 0.93, 0.95};
  // The range test guards the table and also gives 0 for the number 0 that CaptionNumber returns
  // when no size is down. Level 1 is 0.75, level 3 is 0.89 and level 5 is 0.95.
  return N >= 1 && N <= 5 ? kLevels[N - 1] : 0.0;
}

} // namespace SondalLib

// ---- TQldCutterPad -------------------------------------------------------------------------

void TQldCutterPad::Create() {
  TQldSondalPad::Create();
  // Set after the inherited Create, so this value is the one that stands.
  Atrb.SetValue("exgroup", kNibGroup);
}

void TQldCutterPad::SetSize(int32_t, int32_t) {
  // The inherited call comes first because Scene() is read right after it, and every button below
  // needs that scene.
  TQldSondalPad::SetSize(200, 600);
  if (!Scene()) return;
  // A fresh array on each build drops the references to the buttons of the former scene, so Radio
  // cannot mix old and new ones.
  FRadios = std::make_unique<std::array<TQueldaRef, RadioCount>>();
  std::array<TQueldaRef, RadioCount>& radios = *FRadios;
  AddTitleText(kTitleScript, "Leaf", 90, 30);
  // The handlers capture the pad by its plain pointer, here and in all the layouts, so the buttons
  // must not outlive the pad.
  TQldBtn* undo = AddButton("", "UNDO", 100, 4, 40, 30, TQldBtn::PushButton, false,
                            [this](TQldBtn* B, void*) { UndoClick(B); });
  // REDO is placed from UNDO's position, 100 + 44 = 144, so moving UNDO moves both.
  AddButton("", "REDO", static_cast<int32_t>(undo->X) + 44, static_cast<int32_t>(undo->Y), 40, 30,
            TQldBtn::PushButton, false, [this](TQldBtn* B, void*) { RedoClick(B); });

  for (int32_t g = 0; g < 4; ++g) {
    // Entry g is the first kept slot of kCutterGroups[g]: group 2, the diffusion, fills slots 7 to
    // 11. The groups, these offsets and the counts read in BuildLeafScript have to agree, and with
    // the ten pigments from slot 16 they fill all 26.
    static constexpr int32_t kAt[] = {kSynthAt, kAirAt, kDiffusionAt, kRndColorAt};
    AddRadioGroup(*this, kCutterGroups[g], &radios[static_cast<size_t>(kAt[g])]);
  }
  for (int32_t i = 0; i < 10; ++i)
    radios[static_cast<size_t>(kPigmentAtIndex + i)] =
        TQueldaRef(AddButton("pigment", kPigments[i], kPigmentAt[i].X, kPigmentAt[i].Y, 90, 20,
                             TQldBtn::RadioButton, i == 0, nullptr));

  const auto paper = [this](TQldBtn* B, void*) { PaperClick(B); };
  for (const TPaperButton& p : kPaperButtons)
    AddButton(p.Name, p.Caption, p.X, p.Y, p.W, 18, TQldBtn::PushButton, false, paper);

  const std::pair<const char*, TButtonClick> actions[] = {
      {"DELETE A TOP LEAF", [this](TQldBtn* B, void*) { DeleteTopLeafClick(B); }},
      {"CLEANUP REDO BUFFER", [this](TQldBtn* B, void*) { CleanupRedoClick(B); }},
      {"AUTO ALP W", [this](TQldBtn* B, void*) { AutoAlphaWhiteClick(B); }},
      {"AUTO ALP B", [this](TQldBtn* B, void*) { AutoAlphaBlackClick(B); }},
  };
  // The four buttons are stepped by 22 and lie at 450, 472, 494 and 516, ending at 536, above the
  // mesh row at 560.
  int32_t y = 450;
  for (const auto& [caption, click] : actions) {
    AddButton("", caption, 4, y, 180, 20, TQldBtn::PushButton, false, click);
    y += 22;
  }

  // The mesh buttons share the paper buttons' handler, which tells them apart by name.
  for (const TPaperButton& m : kMeshButtons) {
    TQldBtn* b = AddButton(m.Name, m.Caption, m.X, m.Y, m.W, 30, TQldBtn::PushButton, false, paper);
    b->SetColor(Color::RGB(90, 90, 90));
    b->SetFaceColor(Color::RGB(80, 200, 80));
    // Rendered once both colours are set, so that the drawn face carries them.
    b->RenderButton();
  }
  RefreshScene();
}

TQldBtn* TQldCutterPad::Radio(int32_t I) const {
  // Covers a pad never built with a scene and an index out of range. A button freed since then
  // makes the weak reference nil, and the cast passes nil on.
  if (!FRadios || I < 0 || I >= RadioCount) return nullptr;
  return dynamic_cast<TQldBtn*>((*FRadios)[static_cast<size_t>(I)].Get());
}

std::string TQldCutterPad::GetFaceName() { return "polyface"; }

// Works from positions and not captions: the index of the down button within its group is itself
// the value or the index into a table. A group with nothing down gives -1, and the leaf keeps its
// own default for that setting.
std::string TQldCutterPad::BuildLeafScript() {
  // Which button of the kept ones from First on, Count of them, is down;
  // -1 when none is.
  const auto down = [this](int32_t First, int32_t Count) {
    for (int32_t i = 0; i < Count; ++i)
      if (TQldBtn* b = Radio(First + i); b && b->Down) return i;
    return -1;
  };
  return LeafScriptOf(*this, [&](TQldSondalCel& Leaf) {
    if (const int32_t s = down(kSynthAt, 4); s >= 0) Leaf.Synth = static_cast<uint8_t>(s);
    // The index starts at 0 and the levels at 1, hence the + 1: D3 is index 2, level 3, diffusion
    // 0.89.
    if (const int32_t d = down(kDiffusionAt, 5); d >= 0) Leaf.Diffusion = SondalLib::DiffusionLevel(d + 1);
    const int32_t air = down(kAirAt, 3);
    // Must come after the diffusion group is read, because SOLID overrides it. With D3 down, AIR
    // gives 0.89 and mode "A", while SOLID gives 0 and mode "S".
    if (air == 0) Leaf.Diffusion = 0;
    static constexpr double kJitters[] = {0, 0.2, 0.4, 0.6};
    if (const int32_t r = down(kRndColorAt, 4); r >= 0) Leaf.RndColor = kJitters[r];
    // In the order of the Air buttons. The caption "A+S" is written to the leaf as "S+A", so the
    // caption cannot be used in place of this table.
    static constexpr const char* kModes[] = {"S", "A", "S+A"};
    if (air >= 0) Leaf.DiffuseMode = kModes[air];
    if (const int32_t p = down(kPigmentAtIndex, 10); p >= 0) Leaf.SproutCmd = kSproutCmds[p];
  });
}

void TQldCutterPad::UndoClick(TQldBtn*) { HistoryStep(*this, &TQldSondal::Undo); }
void TQldCutterPad::RedoClick(TQldBtn*) { HistoryStep(*this, &TQldSondal::Redo); }
void TQldCutterPad::DeleteTopLeafClick(TQldBtn*) { HistoryStep(*this, &TQldSondal::DeleteTopLeaf); }

void TQldCutterPad::CleanupRedoClick(TQldBtn*) {
  TQldSondal* board = BoardOf(*this);
  if (!board) return;
  // The board may be freed while the dialog is open. The weak reference is tested after the
  // answer, and the plain pointer is used again only when the board still exists.
  const TQueldaRef keep(board);
  if (!Dialogs::Confirm("REDOのための記憶を消しますか?") || !keep) return;
  board->CleanupRedo();
  UpdateBoard(*board);
}

void TQldCutterPad::AutoAlphaWhiteClick(TQldBtn*) {
  if (TQldSondal* board = BoardOf(*this)) {
    // The flag alone tells the two handlers apart: true for the W button, false for the B button.
    board->AutoAlpha(true);
    UpdateBoard(*board);
  }
}

void TQldCutterPad::AutoAlphaBlackClick(TQldBtn*) {
  if (TQldSondal* board = BoardOf(*this)) {
    board->AutoAlpha(false);
    UpdateBoard(*board);
  }
}

void TQldCutterPad::PaperClick(TQldBtn* Sender) {
  TQldSondal* board = BoardOf(*this);
  if (!board || !Sender) return;
  // The name decides the action, and a name without a branch does nothing. The names come from
  // kPaperButtons and kMeshButtons.
  const std::string& n = Sender->Name;
  if (n == "backpaperon") {
    board->SetBackPaperOpacity(1.0f);
  } else if (n == "backpaperhalf") {
    board->SetBackPaperOpacity(0.5f);
  } else if (n == "backpaperoff") {
    board->SetBackPaperOpacity(0.0f);
  } else if (n == "wipebackpaperw") {
    board->WipeBackPaper(kWhite);
  } else if (n == "wipebackpaperb") {
    board->WipeBackPaper(kBlack);
  } else if (n == "wipebackpaperc") {
    TColor colour = 0;
    // Without a connected palette the paper is left alone; the initial 0 is never used as a wipe
    // colour.
    if (PaletteColour(*this, colour)) board->WipeBackPaper(colour);
  } else if (n == "backpaperorm1" || n == "backpaperorm2" || n == "view2backpaper") {
    // The paper is ensured before it is filled, and the opacity is raised last, so the new paper
    // shows even if it was hidden or at half before.
    board->EnsureBackPaper();
    board->MakeBackPaper(n == "view2backpaper" ? 0 : n == "backpaperorm1" ? 1 : 2);
    board->SetBackPaperOpacity(1.0f);
  } else if (n == "togglemesh") {
    board->ShowBaseMesh(2);
  } else if (n == "editmesh") {
    board->BeginMeshEdit();
  } else if (n == "endeditmesh") {
    board->EndMeshEdit();
  }
}

// ---- TQldStrokePad -------------------------------------------------------------------------

void TQldStrokePad::Create() {
  TQldSondalPad::Create();
  Atrb.SetValue("exgroup", kNibGroup);
}

void TQldStrokePad::SetSize(int32_t, int32_t) {
  TQldSondalPad::SetSize(200, 400);
  // Cleared before the scene test, so a pad left without a scene gives an empty nib line instead
  // of reading buttons of the former one.
  FRef = TQueldaRef();
  if (!Scene()) return;
  AddTitleText(kStrokeTitleScript, "Stroke", 90, 30);
  TQldBtn* undo = AddButton("", "UNDO", 104, 4, 40, 30, TQldBtn::PushButton, false,
                            [this](TQldBtn* B, void*) { UndoClick(B); });
  // REDO is kept only as a way into the button tree: DownCaption starts its search from it, and
  // its own state does not matter.
  FRef = TQueldaRef(AddButton("", "REDO", static_cast<int32_t>(undo->X) + 44, static_cast<int32_t>(undo->Y), 40, 30,
                              TQldBtn::PushButton, false, [this](TQldBtn* B, void*) { RedoClick(B); }));
  for (const TRadioGroup& g : kStrokeGroups) AddRadioGroup(*this, g);
  RefreshScene();
}

std::string TQldStrokePad::GetFaceName() { return "penface"; }

std::string TQldStrokePad::MakeNibLine() {
  TQuelda* ref = FRef.Get();
  if (!ref) return std::string();
  const std::string type = DownCaption(ref, "PenType");
  static constexpr const char* kSynths[] = {"gouache", "water", "mix", "light"};
  const std::string synth = DownCaption(ref, "synth");
  // The synthesis number is the position in kSynths, which must follow the button order: "mix"
  // gives 2. An unknown or missing caption leaves 0, the same as "gouache".
  uint8_t s = 0;
  for (uint8_t i = 0; i < 4; ++i)
    if (synth == kSynths[i]) s = i;
  const double size = CaptionNumber(DownCaption(ref, "PenSize"), 1);
  // The plain number goes to the nib, so D3 is 3 here; the DiffusionLevel table is for leaves
  // only.
  const double diffusion = CaptionNumber(DownCaption(ref, "PenSize2"), 1);
  // One step of jitter is 0.2, so R0 gives none and R2 gives 0.4.
  const double jitter = CaptionNumber(DownCaption(ref, "rndcolor"), 1) * 0.2;
  // The nib class is a template argument, so each type needs its own line, and its text must match
  // a PenType caption. With no type down the result is empty.
  if (type == "Pencil") return NibLine<TQldNibPencil>(*this, "Pencil1", s, size, diffusion, jitter);
  if (type == "Brush1") return NibLine<TQldNibBrush1>(*this, "Brush1", s, size, diffusion, jitter);
  if (type == "Splotter") return NibLine<TQldNibSplotter>(*this, "Splotter1", s, size, diffusion, jitter);
  if (type == "BlotBr") return NibLine<TQldNibBlotBr>(*this, "BlotBr1", s, size, diffusion, jitter);
  return std::string();
}

void TQldStrokePad::UndoClick(TQldBtn*) { HistoryStep(*this, &TQldSondal::Undo); }
void TQldStrokePad::RedoClick(TQldBtn*) { HistoryStep(*this, &TQldSondal::Redo); }

// ---- TQldDorvanePad ------------------------------------------------------------------------

void TQldDorvanePad::Create() {
  TQldSondalPad::Create();
  Atrb.SetValue("exgroup", kNibGroup);
  FBgPicture = TQueldaRef();
}

void TQldDorvanePad::SetSize(int32_t, int32_t) {
  TQldSondalPad::SetSize(200, 800);
  // Dropped before the scene test: with no reference ToolType is empty, and the face name, nib
  // line and leaf script all come out empty too.
  FRef = TQueldaRef();
  TQuelda* scene = Scene();
  if (!scene) return;
  // The colour jitter row, in a button that only holds it.
  TQldBtn* random = AddButton("RANDOMCOL", "", 35, 4, 80, 16, TQldBtn::PushButton, false, nullptr);
  // The button is a mere holder for the jitter row, so it is disabled and has no handler; its
  // children are the ones to press.
  random->SetEnabled(false);
  // Any button of this scene would do as the start of the searches; this one is simply the first
  // made.
  FRef = TQueldaRef(random);
  SondalLib::AddResourceCel(random, "DICE2", -23, 0);
  AddButtonRow(random, "RNDCOL", "0;1;2;3", "0", 0, 1, 19, 14, 20, 0, TQldBtn::RadioButton, nullptr, 2, 2,
               Color::RGB(144, 144, 144));

  // The tool types: one radio group in three rows.
  AddButtonRow(scene, "ToolType", "LEAF;AIR;AIR-LEAF;COTTON", "LEAF", 4, 34, 192, 22, 0, 32, TQldBtn::RadioButton,
               nullptr, 32, 2, kToolFace);
  // Nothing starts down in this row or the next, because LEAF is already down in the first. All
  // three rows share the name ToolType, which is why one search finds the tool whatever row it is
  // in.
  AddButtonRow(scene, "ToolType", "PENCIL;BRUSH;BLOT;SPLOTTER;FINGER", "", 4, 170, 192, 22, 0, 32,
               TQldBtn::RadioButton, nullptr, 32, 2, kToolFace);
  AddButtonRow(scene, "ToolType", "SLIDER", "", 4, 338, 192, 22, 0, 32, TQldBtn::RadioButton, nullptr, 32, 2,
               kToolFace);
  // Each size row inside its tool's button, right-aligned.
  for (const TSizeRow& r : kDorvaneSizes)
    AddButtonRow(ChildButton(scene, "ToolType", r.Tool), r.Row, Numbers(r.Count), r.Down, r.Count == 5 ? 127 : 88,
                 13, 12, 12, 13, 0, TQldBtn::RadioButton, nullptr, 2, 2, Color::RGB(130, 130, 130));
  SondalLib::AddResourceCel(ChildButton(scene, "ToolType", "SLIDER"), "SLIDER2", 2, 2);

  TQldBtn* undo = AddButton("UNDO", "UNDO", 16, 380, 40, 40, TQldBtn::PushButton, false,
                            [this](TQldBtn* B, void*) { UndoClick(B); });
  SondalLib::AddResourceCel(undo, "UNDO", 3, 6);
  TQldBtn* redo = AddButton("REDO", "REDO", 60, 380, 40, 40, TQldBtn::PushButton, false,
                            [this](TQldBtn* B, void*) { RedoClick(B); });
  SondalLib::AddResourceCel(redo, "REDO", 3, 6);

  TQldBtn* paper = AddButton("BACKPAPER", "PAPER", 4, 436, 192, 12, TQldBtn::PushButton, false, nullptr);
  // Another holder, like RANDOMCOL: the four paper types inside it take the presses.
  paper->SetEnabled(false);
  AddButtonRow(paper, "BACKPAPERTYPE", "WHT;BLK;COL;BG", "", 68, 0, 30, 17, 31, 0, TQldBtn::PushButton,
               [this](TQldBtn* B, void*) { PaperTypeClick(B); }, 2, 2, kToolFace);
  SondalLib::AddResourceImage(ChildButton(paper, "BACKPAPERTYPE", "WHT"), "WHITE", 1, 1);
  SondalLib::AddResourceImage(ChildButton(paper, "BACKPAPERTYPE", "BLK"), "BLACK", 1, 1);
  // BG is the last of the row, so hiding it leaves no gap between the others.
  if (TQldBtn* bg = ChildButton(paper, "BACKPAPERTYPE", "BG")) bg->SetVisible(false);
  RefreshScene();
}

std::string TQldDorvanePad::ToolType() const { return DownCaption(FRef.Get(), "ToolType"); }

std::string TQldDorvanePad::GetFaceName() {
  // The tool is read from the buttons at each call and not stored, so the face follows the latest
  // choice. SLIDER and an empty tool match neither list.
  const std::string tool = ToolType();
  for (const char* pen : {"PENCIL", "BRUSH", "SPLOTTER", "BLOT", "FINGER"})
    if (tool == pen) return "penface";
  for (const char* leaf : {"LEAF", "AIR", "AIR-LEAF", "COTTON"})
    if (tool == leaf) return "polyface";
  return std::string();
}

std::string TQldDorvanePad::MakeNibLine() {
  // May be nil before the pad is built; DownCaption accepts that, so the method falls through to
  // the empty result.
  TQuelda* ref = FRef.Get();
  const std::string tool = ToolType();
  const double jitter = CaptionNumber(DownCaption(ref, "RNDCOL"), 0) * 0.2;
  // These captions are bare digits, hence Skip 0. A row with nothing down gives size 0.
  const auto size = [&](std::string_view Row) { return static_cast<double>(CaptionNumber(DownCaption(ref, Row), 0)); };
  // The Dorvane pad has no synthesis choice, so every nib gets 0, and all but the splotter take a
  // fixed diffusion of 3.0.
  if (tool == "PENCIL") return NibLine<TQldNibPencil>(*this, "Pencil1", 0, size("PENSIZE"), 3.0, jitter);
  if (tool == "BRUSH") return NibLine<TQldNibBrush1>(*this, "Brush1", 0, size("BRSHSIZE"), 3.0, jitter);
  if (tool == "SPLOTTER") {
    // For the splotter the row's number is the diffusion, and the size only follows from it: 4
    // gives size 1.0 with diffusion 4, and 7 gives size 2.0 with diffusion 7.
    const double s = size("SPLTSIZE");
    return NibLine<TQldNibSplotter>(*this, "Splotter1", 0, s >= 6 ? 2.0 : 1.0, s, jitter);
  }
  if (tool == "FINGER") return NibLine<TQldNibFinger>(*this, "Finger1", 0, size("FINGERSIZE"), 3.0, jitter);
  if (tool == "BLOT") return NibLine<TQldNibBlotBr>(*this, "BlotBr1", 0, size("BLOTSIZE"), 3.0, jitter);
  return std::string();
}

std::string TQldDorvanePad::BuildLeafScript() {
  TQuelda* ref = FRef.Get();
  const std::string tool = ToolType();
  // Pen tools, SLIDER and an empty tool leave here, so the final else of the setup below can only
  // mean COTTON.
  if (tool != "LEAF" && tool != "AIR" && tool != "AIR-LEAF" && tool != "COTTON") return std::string();
  // The digit passes through the same table as the cutter's D buttons: the AIR row starts at "3",
  // which gives 0.89.
  const auto level = [&](std::string_view Row) { return SondalLib::DiffusionLevel(CaptionNumber(DownCaption(ref, Row), 0)); };
  return LeafScriptOf(*this, [&](TQldSondalCel& Leaf) {
    Leaf.Synth = 0;
    if (tool == "LEAF") {
      Leaf.SproutCmd = "Color";
      Leaf.DiffuseMode = "S";
      Leaf.Diffusion = 0;
    } else if (tool == "AIR") {
      Leaf.SproutCmd = "Color";
      Leaf.DiffuseMode = "A";
      Leaf.Diffusion = level("AIRDF");
    } else if (tool == "AIR-LEAF") {
      Leaf.SproutCmd = "Color";
      Leaf.DiffuseMode = "S+A";
      Leaf.Diffusion = level("AIRLEAFDF");
    } else {
      // COTTON sets no DiffuseMode, so the leaf's own default stays; the other three tools differ
      // in just that mode and the diffusion.
      Leaf.SproutCmd = "BlotColor";
      Leaf.Diffusion = level("COTTONDF");
    }
    // Common to all four leaf tools and on the same scale as the nibs: "1" gives 0.2.
    Leaf.RndColor = CaptionNumber(DownCaption(ref, "RNDCOL"), 0) * 0.2;
  });
}

void TQldDorvanePad::UndoClick(TQldBtn*) { HistoryStep(*this, &TQldSondal::Undo); }
void TQldDorvanePad::RedoClick(TQldBtn*) { HistoryStep(*this, &TQldSondal::Redo); }

void TQldDorvanePad::PaperTypeClick(TQldBtn* Sender) {
  // The row's buttons share one name, so the name only confirms the row and the caption selects
  // the action.
  if (!Sender || Sender->Name != "BACKPAPERTYPE") return;
  TQldSondal* board = BoardOf(*this);
  if (!board) return;
  const std::string& c = Sender->Caption;
  if (c == "WHT") {
    board->WipeBackPaper(kWhite);
  } else if (c == "BLK") {
    board->WipeBackPaper(kBlack);
  } else if (c == "COL") {
    TColor colour = 0;
    // As in the cutter, no palette means no wipe.
    if (PaletteColour(*this, colour)) board->WipeBackPaper(colour);
  } else if (c == "BG") {
    auto* picture = dynamic_cast<TQldImg*>(FBgPicture.Get());
    if (picture && picture->Map) board->SetBackPaperFrom(*picture->Map);
  }
}
