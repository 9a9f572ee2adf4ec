/*
 * Builds the delete confirmation, shows it through the shared form host and turns the boxes into a
 * choice; the steps run ForDelete, Show, Accept.
 */
#include "app/ConfirmDlg.h"

namespace ConfirmDlg {

TControls ForDelete(const std::string& Caption, bool RecordsEnabled, bool BoardsEnabled) {
  TControls c;
  c.Caption = Caption;
  c.CheckBox1 = Dialogs::TCheckBox{"同名のデータレコードファイルも削除", RecordsEnabled, false};
  c.CheckBox2 = Dialogs::TCheckBox{"sondalデータも削除", BoardsEnabled, false};
  return c;
}

TChoice Accept(const TControls& Dlg) {
  return TChoice{Dlg.CheckBox1.Enabled && Dlg.CheckBox1.Checked, Dlg.CheckBox2.Enabled && Dlg.CheckBox2.Checked};
}

bool Show(TControls& Dlg) {
  Dialogs::TForm form;
  form.Name = kFormName;
  form.Caption = Dlg.Caption;
  form.CheckBoxes = {Dlg.CheckBox1, Dlg.CheckBox2};
  // Dlg is written only after OK with both boxes returned, so a cancelled dialog leaves it
  // unchanged.
  if (!Dialogs::ShowForm(form) || form.CheckBoxes.size() != 2) return false;
  Dlg.CheckBox1.Checked = form.CheckBoxes[0].Checked;
  Dlg.CheckBox2.Checked = form.CheckBoxes[1].Checked;
  return true;
}

} // namespace ConfirmDlg
