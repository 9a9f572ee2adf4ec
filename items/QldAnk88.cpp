// TQldAnk88: sizing to its text, the text statement and the world draw.

#include "items/QldAnk88.h"

#include "foundation/ANK88qld.h"
#include "foundation/Low.h"
#include "foundation/QueldeScript.h"

void TQldAnk88::Create() {
  TQldDrafter::Create();
  BaseFill = true;
}

void TQldAnk88::ParseStatement(std::string& Statement) {
  TQldDrafter::ParseStatement(Statement);
  // The base empties a statement it has consumed, so only an unclaimed one is tried as text.
  if (Statement.empty()) return;
  std::string a[1];
  if (!QueldeLow::ParseCall("text", 1, Statement, a)) return;
  SetText(Quelda::QuotedValue("text", a[0]));
  Statement.clear();
}

std::string TQldAnk88::GetScript() {
  std::string s = TQldDrafter::GetScript();
  if (!Text.empty()) s += QueldeLow::FormatCall("text", {Quelda::QuotedArg("text", Text)}, 3) + HiddenAgain();
  return s;
}

void TQldAnk88::SetText(const std::string& AText) {
  const int32_t h = GetHeight();
  if (GetWidth() > 0 && h > 0) {
    TextX = TAnk88::CellWidth;
    // A height of 21 gives 7; a height of 4 gives -1, so the text then starts above the item.
    TextY = (h - TAnk88::CellHeight) / 2;
  } else {
    // Five cells give an item of 40 x 7. The product is formed in 64 bits, so a long text cannot
    // overflow before it is narrowed.
    SetSize(Low::Round32(TAnk88::CellCount(AText) * int64_t{TAnk88::CellWidth}), TAnk88::CellHeight);
    TextX = 0;
    TextY = 0;
  }
  Text = AText;
  SetVisible(true);
}

void TQldAnk88::DrawDraftTo(int32_t DstX, int32_t DstY, int32_t, int32_t, int32_t AW, int32_t AH) {
  if (Text.empty() || !SetDrawColor(LineColor)) return;
  const TPointF at = MapPoint(TPointF{static_cast<double>(TextX), static_cast<double>(TextY)});
  // Only the area asked for is painted: the text may run past the item.
  const int64_t right = int64_t{DstX} + AW, bottom = int64_t{DstY} + AH;
  // A font of its own for this draw, because the item's Font paints through FontPixel without the
  // area test. With DstX 100 and SrcX 30, TextX 8 maps to 78, and the pixels left of 100 are
  // dropped.
  TAnk88 clipped;
  clipped.OnPixel = [&](int32_t X, int32_t Y) {
    if (X >= DstX && X < right && Y >= DstY && Y < bottom) FontPixel(X, Y);
  };
  clipped.TextOut(Text, Low::Round32(at.X), Low::Round32(at.Y));
}
