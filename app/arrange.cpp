/*
 * Turns two typed percentages into the box and cell sizes of a layout, and shows the form they are
 * typed in.
 */
#include "app/arrange.h"

#include "foundation/QueldeScript.h"
#include "platform/Dialogs.h"

namespace arrange {

bool Accept(const TControls& Dlg, int32_t BoxHeight, TArrangement& Out) {
  const int64_t r = QueldeLow::StrToIntDef(Dlg.Edit1, 10);
  const int64_t s = QueldeLow::StrToIntDef(Dlg.Edit2, -90);
  // The fallbacks 10 and -90 both fail here, so text that is no number is refused.
  if (r < 11 || s <= -90) return false;
  // Truncating division, as the integer arithmetic of the layout always did.
  const int64_t height = BoxHeight;
  const int64_t width = height * r / 100;
  const int64_t spacing = height * s / 100;
  const int64_t cellWidth = height + spacing;
  const int64_t cellHeight = spacing + width;
  // A height of 100 with r 40 and s -50 gives the cell height -50 + 40 = -10 and is refused.
  for (int64_t v : {height, width, cellWidth, cellHeight})
    if (v < 1 || v > LargestSize) return false;
  Out = TArrangement{static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(cellWidth),
                     static_cast<int32_t>(cellHeight)};
  return true;
}

bool Show(TControls& Dlg) {
  Dialogs::TForm form;
  form.Name = kFormName;
  form.Caption = "整列レイアウトの設定";
  form.Edits = {{"ガイドボックスの縦／横比率(%)", Dlg.Edit1}, {"画像間のスペース／横比率(%)", Dlg.Edit2}};
  // Cancel leaves Dlg as it was.
  if (!Dialogs::ShowForm(form) || form.Edits.size() != 2) return false;
  Dlg.Edit1 = form.Edits[0].Text;
  Dlg.Edit2 = form.Edits[1].Text;
  return true;
}

} // namespace arrange
