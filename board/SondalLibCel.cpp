#include "board/SondalLibCel.h"

#include <algorithm>
#include <cmath>

#include "board/SondalBoard.h"
#include "board/SondalLibFolder.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "items/OnScreen.h"
#include "items/SimpleQueldeBlend.h"

namespace {

// X div 255 for 0 <= X <= 65534, without a division: every numerator of
// the syntheses stays at or below 255 x 255, so 16 bits hold every step.
template <class T>
inline T Div255(T X) {
  return static_cast<T>((X + 1 + (X >> 8)) >> 8);
}

// One target channel D under layer channel S at coverage A (0..255); K is
// the covering share of the mix. Each gives D back at A = 0, so the loops
// need no branch for uncovered pixels.
template <uint8_t Mode>
inline uint16_t SynthChannel(uint16_t D, uint16_t S, uint16_t A, uint16_t K) {
  if constexpr (Mode == TQldSondalImageLayer::SynthW) {
    return Div255<uint16_t>(static_cast<uint16_t>(D * (255 - A) + Div255<uint16_t>(D * S) * A));
  } else if constexpr (Mode == TQldSondalImageLayer::SynthL) {
    return Div255<uint16_t>(
        static_cast<uint16_t>(D * (255 - A) + (255 - Div255<uint16_t>((255 - D) * (255 - S))) * A));
  } else {
    return Div255<uint16_t>(static_cast<uint16_t>(D * (255 - A) + Div255<uint16_t>(D * S) * (A - K) + S * K));
  }
}

// Count pixels (at most Chunk): Q the layer's BGRA, P the target's BGR, O
// the layer's alpha byte. The pixels are taken apart into one line per
// channel, blended line by line and put together again, so that the blend
// runs on whole vectors.
constexpr size_t Chunk = 128;

template <uint8_t Mode>
inline void SynthRun(uint8_t* __restrict P, const uint8_t* __restrict Q, size_t Count, uint16_t O) {
  alignas(16) uint16_t a[Chunk], k[Chunk], d[3][Chunk], s[3][Chunk];
  for (size_t i = 0; i < Count; ++i) {
    a[i] = Div255<uint16_t>(static_cast<uint16_t>(Q[4 * i + 3] * O));
    s[0][i] = Q[4 * i];
    s[1][i] = Q[4 * i + 1];
    s[2][i] = Q[4 * i + 2];
    d[0][i] = P[3 * i];
    d[1][i] = P[3 * i + 1];
    d[2][i] = P[3 * i + 2];
  }
  if constexpr (Mode == TQldSondalImageLayer::SynthM)
    for (size_t i = 0; i < Count; ++i) k[i] = a[i] > 128 ? static_cast<uint16_t>((a[i] - 127) * 2 - 1) : 0;
  else
    for (size_t i = 0; i < Count; ++i) k[i] = 0;
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < Count; ++i) d[c][i] = SynthChannel<Mode>(d[c][i], s[c][i], a[i], k[i]);
  for (size_t i = 0; i < Count; ++i) {
    P[3 * i] = static_cast<uint8_t>(d[0][i]);
    P[3 * i + 1] = static_cast<uint8_t>(d[1][i]);
    P[3 * i + 2] = static_cast<uint8_t>(d[2][i]);
  }
}

template <uint8_t Mode>
void SynthRows(const TPixelMapARGB& Map, TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan, uint16_t O) {
  const size_t n = Plan.DstX.size();
  for (size_t j = 0; j < Plan.DstY.size(); ++j) {
    uint8_t* d = Target.ScanLine(Plan.DstY[j]);
    const uint8_t* s = Map.ScanLine(Plan.SrcY[j]);
    if (Plan.Run) {
      uint8_t* p = d + 3 * static_cast<size_t>(Plan.DstX[0]);
      const uint8_t* q = s + 4 * static_cast<size_t>(Plan.SrcX[0]);
      for (size_t i = 0; i < n; i += Chunk) SynthRun<Mode>(p + 3 * i, q + 4 * i, std::min(Chunk, n - i), O);
    } else {
      for (size_t i = 0; i < n; ++i)
        SynthRun<Mode>(d + 3 * static_cast<size_t>(Plan.DstX[i]), s + 4 * static_cast<size_t>(Plan.SrcX[i]), 1, O);
    }
  }
}

void BlendSynth(uint8_t Synth, const TPixelMapARGB& Map, TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan,
                uint16_t O) {
  switch (Synth) {
    case TQldSondalImageLayer::SynthW:
      SynthRows<TQldSondalImageLayer::SynthW>(Map, Target, Plan, O);
      break;
    case TQldSondalImageLayer::SynthM:
      SynthRows<TQldSondalImageLayer::SynthM>(Map, Target, Plan, O);
      break;
    case TQldSondalImageLayer::SynthL:
      SynthRows<TQldSondalImageLayer::SynthL>(Map, Target, Plan, O);
      break;
    default:
      break;
  }
}

// Bytes of a chunk name that the reader splits at: such a name is quoted.
bool NeedsQuotes(std::string_view Name) {
  return Name.find_first_of(std::string_view(" \t,;()", 6)) != std::string_view::npos;
}

// The chunk name as its statement's argument: in quotes when it holds what
// the reader splits at, else bare; but bare when only that reads back (a
// name the reader took bare, whose quoted part holds such a byte: ","あ),
// and never bare when quoted at both ends (the reader would take the
// quotes off). Raises EQuelde when neither form gives it back.
QueldeLow::TArg ChunkNameArg(const std::string& Name) {
  bool bare = !NeedsQuotes(Name);
  if (!bare && !Quelda::ReadsBack(Name, true)) bare = Quelda::ReadsBack(Name, false);
  if (Name.size() >= 2 && Name.front() == '"' && Name.back() == '"') bare = false;
  return bare ? Quelda::BareArg("ChunkName", Name) : Quelda::QuotedArg("ChunkName", Name);
}

} // namespace

// ---- TQldSondalImageLayer ---------------------------------------------------------------

void TQldSondalImageLayer::Create() {
  TQldCel::Create();
  Synth = SynthG;
}

void TQldSondalImageLayer::ParseStatement(std::string& Statement) {
  TQldCel::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (SondalLib::ParseSynth(Statement, Synth)) {
    Statement.clear();
  } else if (QueldeLow::ParseCall("RndColor", 1, Statement, a)) {
    RndColor = SondalLib::FiniteNumber("RndColor", a[0]);
    Statement.clear();
  }
}

std::string TQldSondalImageLayer::GetScript() {
  std::string s = TQldCel::GetScript();
  // A value no script names (set by code) is written as the blend it draws
  // with: nothing is G's neighbour, so it falls back to G.
  SondalLib::AppendSynth(s, Synth);
  s += QueldeLow::FormatCall("RndColor", {std::isfinite(RndColor) ? RndColor : 0.0}, 2);
  return s;
}

TQuelda* TQldSondalImageLayer::TopVisibleSibling() {
  TQuelda* top = nullptr;
  for (TQuelda* q = this; q; q = q->NextSibling())
    if (q->IsVisible()) top = q;
  return top;
}

const TPixelMapARGB* TQldSondalImageLayer::MapToDraw() {
  if (!LabelText.empty() && TopVisibleSibling() != this) return nullptr;
  return GetPixelMap();
}

void TQldSondalImageLayer::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                                  TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  const TPixelMapARGB* map = MapToDraw();
  if (!map || map->IsEmpty()) return;
  if (Synth == SynthG) {
    TQldCel::DrawTo(DstX, DstY, SrcX, SrcY, AW, AH, Target);
    return;
  }
  const uint16_t o = GetAlpha();
  if (o == 0 || Synth > SynthL) return;
  BlendSynth(Synth, *map, *Target,
             SimpleQuelde::PlanDraw(DstX, DstY, SrcX, SrcY, AW, AH, Target->Width(), Target->Height(), map->Width(),
                                    map->Height()),
             o);
}

void TQldSondalImageLayer::DrawToSampled(const TSampleBlock& B, TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  const TPixelMapARGB* map = MapToDraw();
  if (!map || map->IsEmpty()) return;
  if (Synth == SynthG) {
    TQldCel::DrawToSampled(B, Target);
    return;
  }
  const uint16_t o = GetAlpha();
  if (o == 0 || Synth > SynthL) return;
  BlendSynth(Synth, *map, *Target, SimpleQuelde::PlanSamples(B, Target->Width(), Target->Height(), map->Width(),
                                                             map->Height()),
             o);
}

bool TQldSondalImageLayer::GetBoard(ISondalBoard*& Board) const {
  Board = SondalLib::BoardOf(*this);
  return Board != nullptr;
}

namespace SondalLib {

ISondalBoard* BoardOf(const TQuelda& Item) {
  const TQuelda* root = &Item;
  while (root->Parent()) root = root->Parent();
  return root->Screen ? dynamic_cast<ISondalBoard*>(root->Screen->OwnerItem) : nullptr;
}

} // namespace SondalLib

void TQldSondalImageLayer::ShowLabel(const std::string& Text) {
  LabelText = Text;
  SetPosF(0, -90);
  // The picture goes and is made from the text when next asked for
  // (OwnMap): a label is never read from a file.
  Map.reset();
  Purged = true;
  SetSize(300, 30);
}

std::unique_ptr<TPixelMapARGB> TQldSondalImageLayer::OwnMap() {
  if (LabelText.empty()) return nullptr;
  std::unique_ptr<TPixelMapARGB> map = BlankMap();
  if (!map) return nullptr;
  map->ChannelMode = TPixelMapARGB::PaintMode;
  map->SetColorARGB(0xFF000000u);
  map->Clear();
  if (std::unique_ptr<TPixelMapRGB> text = QldIo::TextToPixelMap(300, 30, LabelText))
    if (text->Width() == map->Width() && text->Height() == map->Height()) map->ColorFromRGB(*text);
  return map;
}

// ---- TQldSondalCel ------------------------------------------------------------------------

void TQldSondalCel::Create() {
  TQldSondalImageLayer::Create();
  BlotPumpUp = 0;
  BlotPumpDown = 0;
  Strokes.clear();
  OnPointing = HandleCelPointing;
  OnAcceptPointing = TQldCel::AlphaHit;
}

void TQldSondalCel::ParseStatement(std::string& Statement) {
  TQldSondalImageLayer::ParseStatement(Statement);
  if (Statement.empty()) return;
  if (!ParseLeafWord(Statement, true)) {
    std::string a[1];
    if (!QueldeLow::ParseCall("ChunkName", 1, Statement, a)) return;
    const std::string& raw = a[0];
    ChunkName = raw.size() >= 2 && raw.front() == '"' && raw.back() == '"' ? Quelda::QuotedValue("ChunkName", raw)
                                                                           : Quelda::BareValue("ChunkName", raw);
  }
  Statement.clear();
}

std::string TQldSondalCel::GetScript() {
  std::string s = TQldSondalImageLayer::GetScript();
  AppendLeafWords(s);
  if (!ChunkName.empty()) {
    s += QueldeLow::FormatCall("ChunkName", {ChunkNameArg(ChunkName)}, 3);
  }
  return s;
}

void TQldSondalCel::SaveToFile(const std::string& AFileName) {
  TQldSondalImageLayer::SaveToFile(AFileName);
  if (!AFileName.empty() && !Strokes.empty())
    SondalLib::SaveStrokes(Strokes, QldIo::ChangeFileExt(AFileName, ".strk"));
}

bool TQldSondalCel::WriteModified(const std::string& AFileName) {
  if (!TQldSondalImageLayer::WriteModified(AFileName)) return false;
  if (!Strokes.empty()) SondalLib::SaveStrokes(Strokes, QldIo::ChangeFileExt(AFileName, ".strk"));
  return true;
}

void TQldSondalCel::Loaded() {
  TQldSondalImageLayer::Loaded();
  if (SproutCmd == "Chunk") ShowLabel(ChunkName);
}

void TQldSondalCel::MakeFound() {
  if (!Parent()) throw EAssertionFailed("SondalLib: MakeFound: the cel is not in a tree");
  // Raises before anything changes when no name is free.
  const std::string folder = GetFolder();
  SetId(SondalLib::FreeLeafId(*Root(), folder, "cel"));
  SetFileName(folder + GetId() + ".png");
  Modified = true;
  SetOpacity(1.0f);
  SetVisible(true);
  CelState = "Found";
  SproutCmd.clear();
  SeedCel.clear();
  SproutCel.clear();
  Undone = false;
}

void TQldSondalCel::MakeChunk(const std::string& Name) {
  if (!Parent()) throw EAssertionFailed("SondalLib: MakeChunk: the cel is not in a tree");
  if (!SondalLib::ChunkNameReadsBack(Name))
    throw EAssertionFailed("SondalLib: MakeChunk: the chunk name cannot be kept in the board file");
  SetId(Root()->NextId("cel", 5));
  CelState = "Script";
  SeedCel.clear();
  SproutCel.clear();
  SproutCmd = "Chunk";
  ChunkName = Name;
  Modified = false;
  SetVisible(true);
  ShowLabel(Name);
}

void TQldSondalCel::CopySettings(const TQldSondalCel& Source) {
  FaceOpacity = Source.FaceOpacity;
  FaceColor = Source.FaceColor;
  FaceColorSet = Source.FaceColorSet;
  Opacity = Source.Opacity;
  OpacitySet = Source.OpacitySet;
  SproutCmd = Source.SproutCmd;
  CelState = Source.CelState;
  Synth = Source.Synth;
  Diffusion = Source.Diffusion;
  RndColor = Source.RndColor;
  DiffuseMode = Source.DiffuseMode;
}

void TQldSondalCel::HandleCelPointing(TQuelda* Sender, TPoint Pt, TPointF, TPointingMsg* Msg) {
  auto* cel = dynamic_cast<TQldSondalCel*>(Sender);
  if (!cel || !Msg) return;
  constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4;
  const uint8_t keys = Msg->Shift;
  if (Msg->Kind == 0) {
    if (keys & kAlt) return;
    if (keys & kCtrl) {
      cel->SetOpacity(std::min(cel->GetOpacity() + 0.05f, 1.0f));
    } else if (keys & kShift) {
      cel->SetOpacity(std::max(cel->GetOpacity() - 0.05f, 0.0f));
    } else {
      return;
    }
    cel->Refresh();
    return;
  }
  if (Msg->Kind != 1 || (keys & (kShift | kAlt | kCtrl))) return;
  if (Msg->PrimaryDown) {
    cel->MoveBy(Pt.X - cel->PressPoint.X, Pt.Y - cel->PressPoint.Y);
    cel->Refresh();
  } else if (Msg->SecondaryDown) {
    TPixelMapARGB* map = cel->GetPixelMap();
    if (!map) return;
    map->ChannelMode = TPixelMapARGB::AlphaMode;
    map->SetColor(0);
    map->DrawDabSoft(static_cast<float>(Pt.X), static_cast<float>(Pt.Y), 100, 50, 0.5f);
    // The erasure is a change of the picture like any other: it must reach
    // the file at the next purge or save.
    cel->Modified = true;
    cel->InvalidateRect(TRect{Pt.X - 101, Pt.Y - 101, Pt.X + 101, Pt.Y + 101});
    cel->Changed();
  }
}

namespace SondalLib {

bool ChunkNameReadsBack(std::string_view Name) {
  if (!Low::IsValidUtf8(Name)) return false;
  for (char c : Name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || u == 0x7F || (u < 0x20 && c != '\t')) return false;
  }
  return true;
}

} // namespace SondalLib
