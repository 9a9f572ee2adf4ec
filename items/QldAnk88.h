#pragma once
// TQldAnk88 ("QldAnk88", unit QldDrafter): one line of text in the 8 x 7
// glyph font (foundation/ANK88qld.h) on the item's own colour. Its world
// draw paints the item's area first (BaseFill), then the text in the line
// colour at the item's opacity, starting at (TextX, TextY) of the item: the
// point goes through the draw's context like every other point of a
// drafter, so the text lands on the area it belongs to whatever part of the
// item a draw asks for, and only that area is painted. The screen pass
// draws nothing of it.

#include <cstdint>
#include <string>

#include "items/QldDrafter.h"

class TQldAnk88 : public TQldDrafter {
public:
  using TQldDrafter::TQldDrafter;
  static constexpr std::string_view StaticKind() { return "QldAnk88"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // No size, text at (0, 0), BaseFill.
  void Create() override;
  // Inherited statements, then "text" (one argument, its quotes removed).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, then text("Text"); when there is text.
  std::string GetScript() override;

  // An item with a width and a height keeps them and puts the text at
  // (8, (height - 7) div 2); one without is sized to the text (8 pixels a
  // character as the font counts them, 7 high) with the text at (0, 0).
  // Then Text and visible.
  virtual void SetText(const std::string& AText);

  int32_t TextX = 0;
  int32_t TextY = 0;
  std::string Text;

protected:
  void DrawDraftTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH) override;
};
