#pragma once
// TConfirmDlg: the confirmation before pictures are deleted, with two check
// boxes that ask for more to go with them: the pictures' record files and
// their drawing-board folders. A box counts only when it is enabled, so a
// choice the dialog did not offer is never carried out. Shown through the
// Dialogs host (platform/Dialogs.h), so tests answer it.

#include <string>

#include "platform/Dialogs.h"

namespace ConfirmDlg {

inline constexpr char kFormName[] = "TConfirmDlg";

struct TControls {
  std::string Caption;
  Dialogs::TCheckBox CheckBox1;  // the record files
  Dialogs::TCheckBox CheckBox2;  // the drawing-board folders
};

// The dialog as the delete commands open it: both boxes cleared, captioned
// "同名のデータレコードファイルも削除" and "sondalデータも削除", enabled when
// there are records or board folders to delete.
TControls ForDelete(const std::string& Caption, bool RecordsEnabled, bool BoardsEnabled);

// What OK asks for.
struct TChoice {
  bool Records = false;
  bool Boards = false;
};
TChoice Accept(const TControls& Dlg);

// Shows Dlg; true for OK, with Dlg holding what the user left in it.
bool Show(TControls& Dlg);

} // namespace ConfirmDlg
