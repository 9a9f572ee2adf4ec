/*
 * Implements an RGB picture item and TQldAnk, which adds a pen and text drawn into the same map.
 * Pixels arrive either as a blank from SetSize or, ready made, through TakeMap, and both set the
 * item's size to match. Map is null when a load's budget refused the blank, and drawing then falls
 * back to the base colour fill. FMapOfFile and FSizedAfterFile record how the map stands to the
 * named file: still its picture, or replaced by a later sizing.
 */
#include "items/SimpleQueldeImg.h"

#include <cstring>

#include "foundation/Color.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "items/QueldaLoadBudget.h"
#include "items/SimpleQueldeBlend.h"

// ---- TQldImg ------------------------------------------------------------------------------

void TQldImg::Create() {
  TQuelda::Create();
  SetColor(0xFFFFFF);
  GrabsPointer = true;
}

void TQldImg::SetSize(int32_t AW, int32_t AH) {
  if (!TLoadBudget::SpendBlankPixels(AW, AH)) {
    // Past the load's budget: the size, without pixels.
    Map.reset();
    FBlankCounted.Release();
    TQuelda::SetSize(AW, AH);
    // FMapOfFile must be read before it is cleared. The "or" keeps the mark through a second
    // sizing, when FMapOfFile is already false.
    FSizedAfterFile = FSizedAfterFile || FMapOfFile;
    FMapOfFile = false;
    return;
  }
  // The blank is finished before it replaces Map, so an exception on the way leaves the old
  // picture and size in place.
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(AW, AH);
  m->SetColor(Color);
  m->Clear();
  Map = std::move(m);
  FBlankCounted.Hold(TLoadBudget::BlankCost(), int64_t{Map->Width()} * Map->Height());
  TQuelda::SetSize(AW, AH);
  FSizedAfterFile = FSizedAfterFile || FMapOfFile;
  FMapOfFile = false;
}

void TQldImg::TakeMap(std::unique_ptr<TPixelMapRGB> M) {
  // M must not be null; callers test first. The size is read before the move empties M, and the
  // base SetSize is called because this class's own would put a blank in place of the new picture.
  const int32_t w = M->Width(), h = M->Height();
  Map = std::move(M);
  FBlankCounted.Release();
  TQuelda::SetSize(w, h);
  FMapOfFile = false;
  FSizedAfterFile = false;
}

void TQldImg::LoadFromFile(const std::string& AFileName) {
  // Past the budget the item keeps its picture, size and file name.
  if (!TLoadBudget::SpendPictureFile(AFileName)) return;
  std::unique_ptr<TPixelMapRGB> m;
  if (Low::UpperCase(QldIo::ExtractFileExt(AFileName)) == ".PNG") {
    // A PNG's colour (alpha, when it has one, left out); one that does not
    // read changes nothing.
    try {
      QldIo::TPngInfo info;
      std::unique_ptr<TPixelMap> png = QldIo::LoadPng(AFileName, info);
      if (auto* argb = dynamic_cast<TPixelMapARGB*>(png.get()))
        m = argb->ColorToRGB();
      else
        m = QldIo::MapAs<TPixelMapRGB>(std::move(png));
    } catch (const std::exception& e) {
      QldIo::LogLine("picture not read: " + AFileName + ": " + e.what());
    }
  } else {
    m = QldIo::LoadPixelMapAs<TPixelMapRGB>(AFileName);
  }
  if (!m || m->IsEmpty()) return;
  TakeMap(std::move(m));
  SetFileName(AFileName);
  // Set last: TakeMap clears this flag, and so does SetFileName when the name changes.
  FMapOfFile = true;
}

void TQldImg::SetFileName(const std::string& Value) {
  // A new name breaks the tie between map and file; setting the same name again keeps both flags.
  if (Value != GetFileName()) {
    FMapOfFile = false;
    FSizedAfterFile = false;
  }
  TQuelda::SetFileName(Value);
}

void TQldImg::LoadFromResource(const std::string& Name) {
  auto m = QldIo::MapAs<TPixelMapRGB>(QldIo::ResourceToPixelMap(&TPixelMapRGB::Make, Name));
  if (!m) return;
  TakeMap(std::move(m));
  SetFileName(Name);
}

void TQldImg::RenderText(int32_t AW, int32_t AH, const std::string& Text) {
  // The file name stays, but TakeMap marks the map as no longer that file's picture. When no text
  // picture is made, nothing changes.
  if (auto m = QldIo::TextToPixelMap(AW, AH, Text)) TakeMap(std::move(m));
}

void TQldImg::SaveToFile(const std::string& AFileName) { WriteMap(AFileName); }

bool TQldImg::WriteMap(const std::string& AFileName) { return Map && QldIo::SavePixelMap(*Map, AFileName); }

void TQldImg::Flush(const std::string& AFileName) {
  if (Modified && WriteMap(AFileName)) {
    Modified = false;
    // Once written, the map counts as the file's picture again, so a later SetSize is noted as
    // coming after it. A failed write leaves Modified set for another try.
    FMapOfFile = true;
    FSizedAfterFile = false;
  }
}

void TQldImg::ParseStatement(std::string& Statement) {
  TQuelda::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (!QueldeLow::ParseCall("wipe", 0, Statement, a)) return;
  // Without a map there is nothing to clear, yet the statement still counts as taken.
  if (Map) {
    Map->SetColor(Color);
    Map->Clear();
  }
  Statement.clear();
}

namespace {

// Map pixels over RGB target pixels at alpha A (1..255) along Plan.
void BlendRGB(const TPixelMapRGB& Map, TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan, uint32_t A) {
  const size_t n = Plan.DstX.size();
  for (size_t j = 0; j < Plan.DstY.size(); ++j) {
    uint8_t* d = Target.ScanLine(Plan.DstY[j]);
    const uint8_t* s = Map.ScanLine(Plan.SrcY[j]);
    if (A == 255 && Plan.Run) {
      std::memcpy(d + 3 * static_cast<size_t>(Plan.DstX[0]), s + 3 * static_cast<size_t>(Plan.SrcX[0]), 3 * n);
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      uint8_t* p = d + 3 * static_cast<size_t>(Plan.DstX[i]);
      const uint8_t* q = s + 3 * static_cast<size_t>(Plan.SrcX[i]);
      // Copied rather than mixed, since Mix8 at full alpha would turn 255 into 254. At A 128,
      // target 50 and picture 200 give (50 x 127 + 200 x 128 + 128) shr 8 = 125.
      if (A == 255) {
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
      } else {
        p[0] = SimpleQuelde::Mix8(p[0], q[0], A);
        p[1] = SimpleQuelde::Mix8(p[1], q[1], A);
        p[2] = SimpleQuelde::Mix8(p[2], q[2], A);
      }
    }
  }
}

} // namespace

void TQldImg::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                     TPixelMapRGB* Target) {
  SimpleQuelde::DrawArea(*this, Map.get(), DstX, DstY, SrcX, SrcY, AW, AH, Target,
                         [&](const SimpleQuelde::TPixelPlan& P, uint8_t A) { BlendRGB(*Map, *Target, P, A); });
}

bool TQldImg::CoversRect(const TRect& R) {
  if (!TQuelda::CoversRect(R)) return false;
  // Pixels past the map leave the target showing, so a map 80 wide in an item 100 wide does not
  // cover a rectangle reaching column 90. Without a map the base class's answer stands.
  return !Map || QueldeLow::RectInRect(R, TRect{0, 0, Map->Width() - 1, Map->Height() - 1});
}

void TQldImg::DrawToSampled(const TSampleBlock& B, TPixelMapRGB* Target) {
  SimpleQuelde::DrawSamples(*this, Map.get(), B, Target,
                            [&](const SimpleQuelde::TPixelPlan& P, uint8_t A) { BlendRGB(*Map, *Target, P, A); });
}

// ---- TQldAnk ------------------------------------------------------------------------------

void TQldAnk::ParseStatement(std::string& Statement) {
  // The picture's own statements, "wipe" among them, are tried first; what is still unknown after
  // the chain below is handed back unchanged.
  TQldImg::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[3];
  if (QueldeLow::ParseCall("PenPos", 2, Statement, a)) {
    PenX = QueldeLow::StrToIntDef(a[0], 0);
    PenY = QueldeLow::StrToIntDef(a[1], 0);
  } else if (QueldeLow::ParseCall("PenCol", 3, Statement, a)) {
    // Only the low eight bits count, so 256 becomes 0. Red goes in the lowest byte: 255, 128, 0
    // make 0x0080FF.
    auto byte = [](const std::string& S) { return static_cast<uint32_t>(QueldeLow::StrToIntDef(S, 255)) & 0xFF; };
    PenColor = byte(a[0]) | (byte(a[1]) << 8) | (byte(a[2]) << 16);
  } else if (QueldeLow::ParseCall("text", 1, Statement, a)) {
    WriteText(Quelda::QuotedValue("text", a[0]));
  } else {
    return;
  }
  Statement.clear();
}

std::string TQldAnk::GetScript() {
  std::string s = TQldImg::GetScript();
  // The order matters on replay: "text" draws at once with the current pen, so the wipe, position
  // and colour must come before it.
  s += "wipe;";
  s += QueldeLow::FormatCall("PenPos", {PenX, PenY}, 3);
  s += QueldeLow::FormatCall("PenCol",
                             {static_cast<int32_t>(::Color::RedOf(PenColor)), static_cast<int32_t>(::Color::GreenOf(PenColor)),
                              static_cast<int32_t>(::Color::BlueOf(PenColor))},
                             3);
  if (!Text.empty()) s += QueldeLow::FormatCall("text", {Quelda::QuotedArg("text", Text)}, 3);
  return s;
}

void TQldAnk::WriteText(const std::string& T) {
  // Without a map nothing is drawn and Text keeps its old value.
  if (!Map) return;
  TPixelMapRGB& map = *Map;
  map.SetColor(PenColor);
  Font.OnPixel = [&map](int32_t X, int32_t Y) { map.SetPixel(X, Y); };
  Font.TextOut(T, PenX, PenY);
  // The handler refers to this map, so it must not outlast the call: a later SetSize or load frees
  // the map.
  Font.OnPixel = nullptr;
  // Replaces the earlier text, so GetScript repeats only the last one written.
  Text = T;
}
