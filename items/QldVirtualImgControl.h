#pragma once
// TQldControl ("QldControl"): the head of a control group (see
// items/QldVirtualImg.h). Its Id is the group's name, its file is its own
// description, which gives its label, hint and size. Its view box is its org
// box. It draws a label and, when tall enough, a hint, each a line of text
// rendered into a map (white, black text) laid over the target at opacity
// 0.6, and a frame: green while down, else dark grey. It draws no picture of
// its own; OnFilter (TintFilter from creation) serves kinds that do.

#include <cstdint>
#include <string>

#include "items/QldVirtualImg.h"

// Where a control of W x H target pixels puts its texts: the label of
// LabelW x LabelH at (1, 1) from the view box's top-left, the hint (when
// HintH > 0) of HintW x HintH at (1, LabelH).
struct TControlTextLayout {
  int32_t LabelW = 0, LabelH = 0;
  int32_t HintW = 0, HintH = 0;
};

class TQldControl : public TQldVirtualImg {
public:
  using TQldVirtualImg::TQldVirtualImg;
  static constexpr std::string_view StaticKind() { return "QldControl"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // OnFilter := TintFilter.
  void Create() override;
  // FileId: the file name relative to the folder, the group's name.
  std::string GetId() const override;
  // The file name, then the file read as the item's description.
  void LoadFromFile(const std::string& AFileName) override;
  // The inherited handling, then from the section "quelde": "caption" as
  // Label, "hint" as Hint, "width" and "height" (100 each when missing or not
  // a number) given to SetSize.
  void ApplyDescription() override;
  // The view box is the org box.
  TRectF GetViewBox() const override;
  void SetViewBox(const TRectF& R) override;
  void FitContent() override {}

  // Texts of a control W x H target pixels large: none below 4 x 4; the
  // label TW = W - 2 wide and, of TH = H - 2, TH - 13 high from TH = 44 up,
  // TH up to 30, else 30; a hint TW x 13 from TH = 44 up.
  static TControlTextLayout TextLayout(int32_t AW, int32_t AH);

  std::string Label;
  std::string Hint;

protected:
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;
};
