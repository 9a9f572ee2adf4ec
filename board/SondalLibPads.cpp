/*
 * Draws the board's tool pads and turns clicks on them into colour changes and board commands.
 * SetSize is where a pad's items are made: the base empties the scene and makes the title, then
 * the derived pad adds its own items and repaints, so no item outlives a resize. For the palette,
 * a script's colour and density wait in the Stored fields until Loaded passes them to the current
 * colour item, whose change handler updates the big chip and calls OnColorChange. The composer and
 * chunker buttons carry their command or chunk in Name, and each click looks up the connected
 * board afresh. Handlers may free the pad they were called from, so SetActive and Loaded test a
 * weak reference after such calls.
 */
#include "board/SondalLibPads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "board/SondalLibBoard.h"
#include "board/SondalLibCel.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeLow.h"
#include "foundation/QueldeText.h"
#include "foundation/pixelmap.h"
#include "items/SimpleQueldeWidgets.h"

// ---- TQldSondalPad ----------------------------------------------------------------------------

void TQldSondalPad::DoPress() {
  TQldSondalControl::DoPress();
  // Kept last: SetActive can return with this pad already freed, so no member may be touched after
  // it.
  SetActive(true);
}

void TQldSondalPad::SetActive(bool Value) {
  // Taken before the inherited call, while the pad is certain to exist; afterwards it is the only
  // thing that may be asked.
  const TQueldaRef self(this);
  TQldSondalControl::SetActive(Value);
  // Deactivating the peers runs their handlers, which may free this pad.
  if (!self) return;
  DrawBackground();
  RefreshScene();
}

void TQldSondalPad::SetSize(int32_t AW, int32_t AH) {
  TQldSondalControl::SetSize(AW, AH);
  // The view may have no mat after sizing. Derived pads repeat this test through Scene() before
  // they add items.
  if (!Mat) return;
  Mat->DeleteChildren();
  auto* title = Mat->NewChild<TQldImg>("name(title);pos(0,0)");
  FTitle = TQueldaRef(title);
  // The title fills what the view shows: the content, which the view keeps
  // to its largest side. Made in the grey of an inactive pad, so only an
  // active one is painted again.
  title->SetColor(Inactive);
  title->SetSize(std::max(0, ContentWidth()), std::max(0, ContentHeight()));
  if (IsActive()) DrawBackground();
  EnsureId();
}

std::string TQldSondalPad::GetId() const {
  std::string id = TQldSondalControl::GetId();
  return id.empty() ? Id : id;
}

void TQldSondalPad::DrawBackground() {
  // The title is held weakly and may have no picture yet, so this can be called at any time, even
  // before the first SetSize.
  TQldImg* title = GetTitle();
  if (!title || !title->Map || title->Map->IsEmpty()) return;
  TPixelMapRGB& map = *title->Map;
  const int32_t w = map.Width(), h = map.Height();
  if (!IsActive()) {
    map.SetColor(Inactive);
    map.Clear();
    return;
  }
  // One row of the gradient, copied down.
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  // The row is packed at three bytes a pixel in blue, green, red order, so pixel x starts at byte
  // 3 * x; a title 200 wide needs 600 bytes.
  for (int32_t x = 0; x < w; ++x) {
    const TColor c = Color::GradientColor(ActiveLeft, Inactive, x, w);
    uint8_t* p = row.data() + 3 * static_cast<size_t>(x);
    p[0] = Color::BlueOf(c);
    p[1] = Color::GreenOf(c);
    p[2] = Color::RedOf(c);
  }
  // Only the 3 * w bytes of pixels are written to each line, so any alignment bytes behind them
  // are left alone.
  for (int32_t y = 0; y < h; ++y) std::memcpy(map.ScanLine(y), row.data(), row.size());
}

void TQldSondalPad::EnsureId() {
  if (!Id.empty()) return;
  int32_t counter = 0;
  SetId(Root()->MakeUniqueId("pad", 5, counter));
}

TQldBtn* TQldSondalPad::AddButton(const std::string& AName, const std::string& ACaption, int32_t AX, int32_t AY,
                                  int32_t AW, int32_t AH, int32_t AToggle, bool ADown,
                                  const TButtonClick& OnClick) {
  // Null without a mat is the one case in which no button is made; callers that have already
  // tested Scene() may use the result directly.
  if (!Mat) return nullptr;
  auto* b = Mat->NewChild<TQldBtn>();
  b->Name = AName;
  b->SetSize(AW, AH);
  b->SetPosF(AX, AY);
  b->SetCaption(ACaption);
  b->SetToggle(AToggle);
  b->SetDown(ADown);
  if (OnClick) b->SetOnClick(OnClick);
  return b;
}

void TQldSondalPad::AddButtonRow(TQuelda* AParent, const std::string& AName, std::string_view Captions,
                                 std::string_view Current, int32_t AX, int32_t AY, int32_t AW, int32_t AH,
                                 int32_t DX, int32_t DY, int32_t AToggle, const TButtonClick& OnClick, int32_t CapX,
                                 int32_t CapY, TColor Face) {
  if (!AParent || Captions.empty()) return;
  int32_t x = AX, y = AY;
  size_t from = 0;
  // The test is <= so that an empty caption after a final ";" still gets its button. "9;8" has
  // size 3: from is 0, then 2, then 4, which ends the loop after two buttons. "a;" has size 2:
  // from is 0, then 2, giving "a" and an empty caption.
  while (from <= Captions.size()) {
    size_t to = Captions.find(';', from);
    if (to == std::string_view::npos) to = Captions.size();
    const std::string_view caption = Captions.substr(from, to - from);
    auto* b = AParent->NewChild<TQldBtn>();
    b->Name = AName;
    b->SetSize(AW, AH);
    b->SetPosF(x, y);
    b->SetCaptionPosX(CapX);
    b->SetCaptionPosY(CapY);
    b->SetToggle(AToggle);
    b->SetFaceColor(Face);
    // The comparison is exact, blanks included, and if Captions repeats Current, each of those
    // buttons starts down.
    b->Down = caption == Current;
    b->SetCaption(std::string(caption));
    if (OnClick) b->SetOnClick(OnClick);
    x += DX;
    y += DY;
    from = to + 1;
  }
}

TQldImg* TQldSondalPad::AddTitleText(std::string_view Script, const std::string& Text, int32_t AW, int32_t AH) {
  if (!Mat) return nullptr;
  auto* t = Mat->NewChild<TQldImg>(Script);
  t->RenderText(AW, AH, Text);
  return t;
}

TQldImg* TQldSondalPad::GetTitle() const { return dynamic_cast<TQldImg*>(FTitle.Get()); }

void TQldSondalPad::RefreshScene() {
  if (Mat) Mat->Refresh();
}

// ---- TQldPalPad ---------------------------------------------------------------------------------

namespace {

// Saturation and value of the colour grid's rows.
constexpr int32_t kGridRows = 14;
// Read in pairs, row k taking kGridS[k] and kGridV[k], so the two tables must change together.
// Rows 0 to 3 are weakly saturated and brighten, rows 4 to 9 hold saturation at 256 while the
// value climbs from 32 to 255, and rows 10 to 13 stay at 255 while the saturation falls to 32.
constexpr int32_t kGridS[kGridRows] = {64, 80, 96, 112, 256, 256, 256, 256, 256, 256, 192, 128, 64, 32};
constexpr int32_t kGridV[kGridRows] = {32, 64, 128, 192, 32, 64, 96, 128, 192, 255, 255, 255, 255, 255};
constexpr int32_t kChipsARow = 24;

// A stored fraction from a script: clamped to 0..1, 1 for what is not a
// finite number.
double Fraction(std::string_view Arg) {
  double v = 1.0;
  // The finite test must come before the clamp, because std::clamp hands a NaN back unchanged.
  // "1.7" gives 1, "-0.2" gives 0 and "abc" gives 1.
  if (!QueldeLow::TryStrToFloat(Arg, v) || !std::isfinite(v)) return 1.0;
  return std::clamp(v, 0.0, 1.0);
}

// A chip of the palette: 8 x 8, framed by nothing, showing Face.
void AddChip(TQuelda& Scene, int32_t X, int32_t Y, TColor Face) {
  auto* chip = Scene.NewChild<TQldColChip>();
  // The big chip is named "p2" as well, so a search by name cannot tell them apart; the pad
  // reaches the big chip through FRefs.
  chip->Name = "p2";
  chip->SetSize(8, 8);
  chip->Waku = 0;
  chip->SetColor(0);
  chip->SetOpacity(1.0f);
  chip->SetFaceColor(Face);
  chip->SetPosF(X, Y);
}

} // namespace

void TQldPalPad::Create() {
  TQldSondalPad::Create();
  Atrb.SetValue("exgroup", "PalPad");
  // A script without a "Color" or "Density" statement therefore loads as white at full density.
  StoredR = StoredG = StoredB = StoredDensity = 1.0;
}

void TQldPalPad::SetSize(int32_t, int32_t) {
  TQldSondalPad::SetSize(Side, Side);
  TQuelda* scene = Scene();
  if (!scene) return;
  auto* current = scene->NewChild<TQldCColor>("size(40,40);pos(10,8);facecol(255,255,255);opq(1.00);zorder(4.000);");
  // A fresh block replaces the references to items that the base's SetSize has just freed.
  FRefs = std::make_unique<TSceneRefs>();
  FRefs->CurrentColor = TQueldaRef(current);
  current->SetOnChange([this](TQuelda*) { CurrentColorChanged(); });
  FRefs->BigChip = TQueldaRef(scene->NewChild<TQldPanel>(
      "name(p2);size(40,40);pos(56,8);waku(1);basecol(0,0,0);facecol(0,0,0);opq(1.00);zorder(4.000);"));

  for (int32_t i = 0; i < kChipsARow; ++i) {
    // Spreads 0 to 255 over the 24 chips: i = 1 gives 11, i = 12 gives 133 and i = 23 gives 255.
    // The divisor is kChipsARow - 1 and has to follow it.
    const auto grey = static_cast<uint8_t>(std::min(255, Low::Round32(i * 255.0 / 23.0)));
    AddChip(*scene, 4 + 8 * i, 50, Color::RGB(grey, grey, grey));
  }
  // The grid starts right under the grey row, which covers y 50 to 57. Its 14 rows of 8 end at y
  // 170, above the density row at 175, and 24 chips from x = 4 end at 196, inside the 200 of the
  // pad.
  for (int32_t k = 0; k < kGridRows; ++k)
    for (int32_t i = 0; i < kChipsARow; ++i) {
      uint8_t r = 0, g = 0, b = 0;
      Color::HSVToRGB(64 * i, kGridS[k], kGridV[k], r, g, b);
      AddChip(*scene, 4 + 8 * i, 58 + 8 * k, Color::RGB(r, g, b));
    }

  // This button is only a holder for the density buttons and the icon, so it has no handler and is
  // disabled. The scene was tested above, so AddButton cannot return null here.
  TQldBtn* row = AddButton("WATER", "", 24, 175, 150, 16, TQldBtn::PushButton, false, nullptr);
  row->SetEnabled(false);
  FRefs->DensityRow = TQueldaRef(row);
  // Ten buttons stepped by 15 start at 0 to 135 and the last ends at 149, within the holder's 150.
  // Density grows to the right, from 0.1 at "9" to 1.0 at "0", which starts down.
  AddButtonRow(row, "density", DensityCaptions, "0", 0, 1, 14, 14, 15, 0, TQldBtn::RadioButton,
               [this](TQldBtn* Sender, void*) { DensityButtonClick(Sender); }, 2, 2,
               Color::RGB(0x90, 0x90, 0x90));
  SondalLib::AddResourceCel(row, "WATER", -18, 2);

  // The change handler was hooked after the item's script had set its colour, so the big chip,
  // made black, is matched once by hand.
  if (auto* chip = GetBigChip()) chip->SetFaceColor(current->Color);
  RefreshScene();
}

void TQldPalPad::ParseStatement(std::string& Statement) {
  TQldSondalPad::ParseStatement(Statement);
  // An empty statement means the base has consumed it. Here too, clearing marks a statement as
  // handled, and an unknown one is left as it is for a derived class.
  if (Statement.empty()) return;
  std::string a[3];
  if (QueldeLow::ParseCall("Color", 3, Statement, a)) {
    StoredR = Fraction(a[0]);
    StoredG = Fraction(a[1]);
    StoredB = Fraction(a[2]);
  } else if (QueldeLow::ParseCall("Density", 1, Statement, a)) {
    StoredDensity = Fraction(a[0]);
  } else {
    return;
  }
  Statement.clear();
}

std::string TQldPalPad::GetScript() {
  std::string s = TQldSondalPad::GetScript();
  // Without a current colour (a pad never sized) the stored values stand.
  const TQldCColor* c = Current();
  s += QueldeLow::FormatCall("Color", {c ? c->R : StoredR, c ? c->G : StoredG, c ? c->B : StoredB}, 3);
  s += QueldeLow::FormatCall("Density", {c ? c->Density : StoredDensity}, 3);
  return s;
}

void TQldPalPad::Loaded() {
  TQldSondalPad::Loaded();
  TQldCColor* c = Current();
  if (!c) return;
  // The setters below can reach OnColorChange through CurrentColorChanged. That handler belongs to
  // other code and may free the pad, so the pad is tested after each of them.
  const TQueldaRef self(this);
  c->SetRGB(StoredR, StoredG, StoredB);
  if (!self) return;
  c->SetDensity(StoredDensity);
  if (!self) return;
  // The button of the largest density not above the current one: button n
  // stands for (10 - n) / 10, so n = 10 - floor(10 x density), compared with
  // a tolerance so that 0.7 set by button 3 shows button 3 again.
  const double tenths = std::floor(c->Density * 10.0 + 1e-6);
  // Density 0.75 gives tenths 7 and button 3; density 1.0 gives button 0. Density 0.05 gives
  // tenths 0 and n = 10, which has no button, so the outer clamp makes it 9.
  const int32_t n = std::clamp(10 - static_cast<int32_t>(std::clamp(tenths, 0.0, 10.0)), 0, 9);
  TQuelda* row = GetDensityRow();
  if (!row) return;
  const std::string caption = std::to_string(n);
  // The row holds the icon besides the buttons, so children are picked by type and name before the
  // caption is compared.
  for (TQuelda* q = row->FirstChild(); q; q = q->NextSibling())
    if (auto* b = dynamic_cast<TQldBtn*>(q); b && b->Name == "density" && b->Caption == caption) b->Press();
}

TQldCColor* TQldPalPad::Current() const {
  return FRefs ? dynamic_cast<TQldCColor*>(FRefs->CurrentColor.Get()) : nullptr;
}

TQldCColor* TQldPalPad::CurrentColorItem() { return Current(); }

void TQldPalPad::CurrentColorChanged() {
  TQldCColor* c = Current();
  if (!c) return;
  if (TQuelda* chip = GetBigChip()) {
    chip->SetFaceColor(c->Color);
    chip->Refresh();
  }
  // Called last, with the chip already up to date, since the handler may free the pad.
  if (OnColorChange) OnColorChange(this);
}

void TQldPalPad::DensityButtonClick(TQldBtn* Sender) {
  if (!Sender || Sender->Name != "density") return;
  TQldCColor* c = Current();
  if (!c) return;
  // The caption is the only carrier of the value: "3" gives 0.7. A caption that is no number reads
  // as 0 and so gives density 1.0.
  const int32_t n = QueldeLow::StrToIntDef(Sender->Caption, 0);
  c->SetDensity((10 - n) / 10.0);
}

TColor TQldPalPad::GetColor() const {
  const TQldCColor* c = Current();
  return c ? Color::RGBFromFloat(c->R, c->G, c->B) : 0;
}

float TQldPalPad::GetDensity() const {
  const TQldCColor* c = Current();
  return c ? static_cast<float>(c->Density) : 1.0f;
}

TQldBtn* TQldPalPad::DownDensityButton() const {
  TQuelda* row = GetDensityRow();
  if (!row) return nullptr;
  for (TQuelda* q = row->FirstChild(); q; q = q->NextSibling())
    if (auto* b = dynamic_cast<TQldBtn*>(q); b && b->Name == "density" && b->Down) return b;
  return nullptr;
}

// ---- TQldMediumChip ------------------------------------------------------------------------------

void TQldMediumChip::Create() {
  TQldBtn::Create();
  // Set after the inherited Create so that this handler is the one that stays.
  OnPointing = HandleMediumPointing;
}

void TQldMediumChip::SetSize(int32_t AW, int32_t AH) {
  // Every sizing sets the colours, caption position and toggle kind again, so values given to them
  // earlier are lost.
  SetColor(Color::RGB(90, 90, 90));
  SetFaceColor(Color::RGB(80, 200, 80));
  SetCaptionPosX(10);
  SetCaptionPosY(10);
  SetToggle(PushButton);
  // The qualified call goes straight to the picture's sizing and bypasses any sizing of TQldBtn's
  // own.
  TQldImg::SetSize(AW, AH);
}

void TQldMediumChip::ParseStatement(std::string& Statement) {
  TQldBtn::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (!QueldeLow::ParseCall("Medium", 1, Statement, a)) return;
  const std::string m = Low::UpperCase(Low::StripQuotes(a[0]));
  if (m == "W+")
    Medium = WaterPlus;
  else if (m == "W-")
    Medium = WaterMinus;
  else if (m == "S+")
    Medium = SolidPlus;
  // A "Medium" with an unknown value is consumed as well, leaving the chip's medium unchanged.
  Statement.clear();
}

TQldCColor* TQldMediumChip::GetCurrentColorItem() {
  if (auto* c = dynamic_cast<TQldCColor*>(FCurrentColor.Get())) return c;
  auto* c = dynamic_cast<TQldCColor*>(Root()->FindByName("CurrentColor"));
  // A failed search stores an empty reference, so the next call searches again. The same happens
  // once the kept item is freed, for example when a palette rebuilds its scene.
  FCurrentColor = TQueldaRef(c);
  return c;
}

void TQldMediumChip::HandleMediumPointing(TQuelda* Sender, TPoint, TPointF, TPointingMsg* Msg) {
  auto* chip = dynamic_cast<TQldMediumChip*>(Sender);
  if (!chip || !Msg) return;
  const bool primary = Msg->Kind == 0, secondary = Msg->Kind == 3;
  if (!primary && !secondary) return;
  TQldCColor* c = chip->GetCurrentColorItem();
  if (!c) return;
  double d = c->Density;
  // With the low bit of Shift clear, a primary press jumps to the chip's end value; S+ has none
  // and returns without calling the setter.
  if (primary && (Msg->Shift & 1) == 0) {
    if (chip->Medium == WaterPlus)
      d = Step;
    else if (chip->Medium == WaterMinus)
      d = 1.0;
    else
      return;
  } else if (chip->Medium == WaterPlus) {
    d -= Step;
    // The lower bound is Step, not 0, so thinning never reaches full transparency: 0.12 steps to
    // 0.07, then 0.02 is raised to 0.05.
    if (d <= Step) d = Step;
  } else if (chip->Medium == WaterMinus) {
    d += Step;
    if (d >= 1.0) d = 1.0;
  }
  // A stepping press on S+ arrives here with d unchanged and sets the density it already had.
  c->SetDensity(d);
}

// ---- TQldComposerPad ------------------------------------------------------------------------------

namespace {

// Shared by the composer and chunker titles. Its size is provisional, as AddTitleText gives the
// item the size of the rendered text.
constexpr std::string_view kTitleScript = "size(90,30);pos(4,4);facecol(255,255,255);opq(0.8);zorder(4.000);";

} // namespace

void TQldComposerPad::Create() {
  TQldSondalPad::Create();
  Atrb.SetValue("exgroup", "Composer");
}

void TQldComposerPad::SetSize(int32_t, int32_t) {
  TQldSondalPad::SetSize(200, 240);
  TQuelda* scene = Scene();
  if (!scene) return;
  AddTitleText(kTitleScript, "Composer", 192, 30);
  struct TRow {
    const char* Name;
    const char* Caption;
  };
  static constexpr TRow rows[] = {
      {"importmesh", "IMPORT A MESH"},          {"mixmesh", "MIX MESHES"},
      {"rndmixmesh", "RANDOM MIX MESHES"},      {"adjustmesh", "ADJUST MESH"},
      {"importorg", "IMPORT BASE IMAGE"},       {"importcomp", "IMPORT CURRENT IMAGE"},
      {"monogenesis", "monogenesis"},           {"gamogenesis", "gamogenesis"},
      {"fullauto", "FULLY AUTO"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    auto* b = scene->NewChild<TQldBtn>();
    // ButtonClick chooses the command by this name, so a name changed here must be changed there
    // too.
    b->Name = rows[i].Name;
    b->SetSize(192, 18);
    b->SetCaption(rows[i].Caption);
    b->SetOnClick([this](TQldBtn* Sender, void*) { ButtonClick(Sender); });
    // The item before the first button is the title, so that button is placed outright. The others
    // follow the one made before them, which makes table order the column order; the fifth gets 4
    // more, setting the mesh buttons apart from the picture ones.
    if (i == 0)
      b->SetPosF(4, 40);
    else
      b->PlaceAfterPrev(0, i == 4 ? 24 : 20);
  }
  RefreshScene();
}

void TQldComposerPad::ButtonClick(TQldBtn* Sender) {
  if (!Sender) return;
  TQldSondal* board = nullptr;
  if (!GetConnectedBoard(board)) return;
  const std::string& what = Sender->Name;
  // Handled before the sources are gathered, because it works on the connected board alone.
  if (what == "adjustmesh") {
    board->AdjustMesh(0);
    return;
  }
  const std::vector<TQldSondal*> sources = GetConnectedBoards();
  if (sources.empty()) return;
  if (what == "importmesh") {
    board->ImportMesh(sources, 1, 0);
  } else if (what == "mixmesh") {
    board->ImportMesh(sources, 2, 0);
  } else if (what == "rndmixmesh") {
    board->ImportMesh(sources, 3, 1.0);
  } else if (what == "importorg") {
    // The commands that work on pictures end a running mesh edit first; the mesh imports above do
    // not.
    board->EndMeshEdit();
    board->ImportOrg(sources);
  } else if (what == "importcomp") {
    board->EndMeshEdit();
    board->ImportComposite(sources);
  } else if (what == "monogenesis") {
    board->EndMeshEdit();
    board->Monogenesis(sources);
  } else if (sources.size() < 2) {
    // Placed in the chain after the commands that accept one source, so only the names below it
    // require two.
    return;
  } else if (what == "gamogenesis") {
    board->EndMeshEdit();
    board->Gamogenesis(sources);
  } else if (what == "fullauto") {
    board->EndMeshEdit();
    board->RandomBreed(sources);
  }
}

// ---- TQldChunkerPad --------------------------------------------------------------------------------

namespace {

struct TChunkLine {
  std::string Name;
  std::string Caption;
};

// The buttons of the file's lines, at most Max; the lines passed over are
// logged.
std::vector<TChunkLine> ReadChunkNames(const std::string& File, int32_t Max) {
  std::vector<TChunkLine> out;
  std::string text;
  // A file that cannot be read gives an empty list, and the pad is then built without buttons.
  if (!QueldeLow::LoadTextFromFile(File, text)) return out;
  static const TCharSet comma(",");
  QueldeLow::TLineCursor lines(text);
  std::string_view line;
  int64_t lineNo = 0, over = 0;
  while (lines.Next(line)) {
    // Counted before the blank test, so the number logged matches the line's place in the file.
    ++lineNo;
    if (Low::TrimBlanks(line).empty()) continue;
    // Tested before parsing, so surplus lines are counted without their names being checked. Lines
    // skipped for a bad name take up none of the Max places.
    if (static_cast<int32_t>(out.size()) >= Max) {
      ++over;
      continue;
    }
    size_t pos = 0;
    const std::string_view first = Low::NextToken(line, pos, comma, true);
    const std::string name(Low::Unquoted(Low::TrimBlanks(first)));
    if (name.empty() || !SondalLib::ChunkNameReadsBack(name)) {
      QldIo::LogLine(File + ": line " + std::to_string(lineNo) +
                     " skipped: a chunk name may hold no double quote or control character");
      continue;
    }
    // substr throws when its start lies past the end, hence the min. The line "Hat, Red hat" gives
    // the name Hat and the caption "Red hat"; "Hat" alone uses its name as the caption.
    const std::string_view rest = Low::TrimBlanks(line.substr(std::min(pos, line.size())));
    out.push_back({name, rest.empty() ? name : std::string(rest)});
  }
  if (over > 0)
    QldIo::LogLine(File + ": " + std::to_string(over) + " lines past the first " + std::to_string(Max) +
                   " buttons skipped");
  return out;
}

} // namespace

void TQldChunkerPad::SetSize(int32_t, int32_t) {
  std::vector<TChunkLine> lines;
  const std::string folder = GetFolder();
  // Read before the base's SetSize because the pad's height depends on the number of lines. The
  // file is read again at every sizing, so edits to it show up then.
  if (!folder.empty()) lines = ReadChunkNames(folder + std::string(NamesFile), MaxButtons);
  // No lines give 60, raised to 100; three lines give 120, with buttons at y 40, 60 and 80 and the
  // last ending at 98.
  TQldSondalPad::SetSize(200, std::max(100, 20 * static_cast<int32_t>(lines.size()) + 60));
  TQuelda* scene = Scene();
  if (!scene) return;
  AddTitleText(kTitleScript, "Chunker", 192, 30);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* b = scene->NewChild<TQldBtn>();
    b->Name = lines[i].Name;
    b->SetSize(180, 18);
    b->SetToggle(TQldBtn::PushButton);
    b->SetPosF(4, 40 + 20 * static_cast<int32_t>(i));
    b->SetCaption(lines[i].Caption);
    b->SetOnClick([this](TQldBtn* Sender, void*) { ButtonClick(Sender); });
  }
  RefreshScene();
}

void TQldChunkerPad::ButtonClick(TQldBtn* Sender) {
  TQldSondal* board = nullptr;
  if (!Sender || !GetConnectedBoard(board)) return;
  try {
    board->InsertChunkCel(Sender->Name);
  } catch (const std::exception& e) {
    // A click of the user's: the board stays as it was.
    QldIo::LogLine(std::string("chunker: no chunk inserted: ") + e.what());
  }
}
