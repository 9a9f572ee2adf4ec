// TAppForm: the handlers of the menus and tool buttons. The canvas is
// reached through IFolderCanvas only, the scene painter's words through the
// canvas.
//
// The commands that touch the user's pictures (copy, move, delete, turn)
// name every file that stayed where it was, with the reason, in one
// message; the screen image never takes a name that is already there.

#include <QStatusBar>
#include <QToolButton>
#include <QAction>
#include <QSplitter>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "app/ConfirmDlg.h"
#include "app/DebugForm.h"
#include "app/FileTypes.h"
#include "app/Main.h"
#include "app/arrange.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "foundation/pixelmap.h"
#include "platform/Cursors.h"
#include "platform/Dialogs.h"

namespace {

// Most handlers here share one shape: ask through a dialog, return early on a cancel, then tell
// FView what to do and refresh it or reattach its root painter. The copy, move, delete and turn
// commands collect failures from FView and pass them to ReportFailures once the work is over. A
// screen image goes through three stages: split the chosen name, render the view, then claim a
// free number and write. The tool buttons send words to the painter, and the checked state of
// SpeedButton3 decides which of them go out.
constexpr int32_t ScreenImageSize = 3000;
// Layout files: the older ".qld" and the folder's own ".qld2".
constexpr const char* LayoutFilter = "レイアウト|*.qld;*.qld2";

// Error breaks out to the last return, which also serves a value outside the listed cases, so
// callers can join the result to a string without a null check.
const char* ProblemText(PictureFiles::TProblem Problem) {
  switch (Problem) {
  case PictureFiles::TProblem::NameTaken: return "同じ名前のファイルがあります";
  case PictureFiles::TProblem::TrashFailed: return "ごみ箱に移せませんでした";
  case PictureFiles::TProblem::CannotTurn: return "回転できない画像です";
  case PictureFiles::TProblem::Error: break;
  }
  return "処理できませんでした";
}

// Reserves Name: made empty, only when no file of that name exists.
bool ReserveName(const std::string& Name, int& Error) {
  // O_EXCL makes the test for an existing name and the creation one step, so two programs cannot
  // both win the same name. A loser gets EEXIST, which SaveNumberedPicture relies on to tell a
  // taken name from a real failure.
  const int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    Error = errno;
    return false;
  }
  ::close(fd);
  return true;
}

} // namespace

// ---- Reports --------------------------------------------------------------------------------------

std::string TAppForm::FailuresText(const PictureFiles::TFailures& Failures) {
  if (Failures.empty()) return std::string();
  std::string text = "次のファイルは処理されませんでした:\n";
  // Only the bare name is shown: /p/a.jpg with NameTaken gives "a.jpg (同じ名前のファイルがあります)". The log
  // line in ReportFailures keeps the full path.
  for (const PictureFiles::TFailure& f : Failures)
    text += QldIo::ExtractFileName(f.FileName) + " (" + ProblemText(f.Problem) + ")\n";
  return text;
}

// An empty list shows and logs nothing, so the commands call this without checking first.
void TAppForm::ReportFailures(const PictureFiles::TFailures& Failures) {
  if (Failures.empty()) return;
  for (const PictureFiles::TFailure& f : Failures)
    QldIo::LogLine(std::string("stayed: ") + f.FileName + " (" + ProblemText(f.Problem) + ")");
  Dialogs::Warning(FailuresText(Failures));
}

// ---- File menu --------------------------------------------------------------------------------------

void TAppForm::LayoutOpenCommand() {
  if (Folder.empty()) return;
  const std::string file = Dialogs::OpenFile({"レイアウトを開く", LayoutFilter, Folder, "layout.qld", false});
  if (file.empty()) return;
  if (!FView->LoadLayoutFile(file)) Dialogs::Warning("レイアウトを読み込めませんでした: " + file);
  FView->AttachRootPainter();
}

void TAppForm::LayoutSaveCommand() {
  if (Folder.empty()) return;
  const std::string file = Dialogs::SaveFile({"レイアウトを保存", LayoutFilter, Folder, "layout.qld", true});
  if (file.empty()) return;
  // Only the file name is compared, in lower case and without its folder, so the same name in
  // another folder asks for confirmation too.
  const std::string name = Low::LowerCase(QldIo::ExtractFileName(file));
  if (name == Low::LowerCase(FView->LayoutFileName()) || name == "quelda01.qld2") {
    if (!Dialogs::Confirm("フォルダの固有レイアウトファイルを書き換えようとしています。いいですか？")) return;
  }
  FView->WriteLayoutFile(file);
}

// The chosen file is only a pattern for folder, head, digits and extension. Picking an existing
// scrn0003.jpg does not replace it, because the picture goes to a free number.
void TAppForm::ScreenImageCommand() {
  const std::string file = Dialogs::SaveFile({"連番のどれかのファイルを指定", "JPEG|*.jpg", Folder, "scrn0000.jpg", false});
  if (!file.empty()) SaveScreenImage(file);
}

// For "/p/scrn0012.jpg" Folder becomes "/p/", Ext ".jpg", and "scrn0012" is split into head and
// digits. On false the user has been told already and Name is only partly filled.
bool TAppForm::ScreenImageName(const std::string& FileName, TNumberedName& Name) {
  const std::string file = QldIo::ExtractFileName(FileName);
  Name.Folder = FileName.substr(0, FileName.size() - file.size());
  Name.Ext = QldIo::ExtractFileExt(file);
  try {
    QldIo::SplitTrailingDigits(file.substr(0, file.size() - Name.Ext.size()), Name.Head, Name.Digits, Name.Number);
  } catch (const EConvertError&) {
    Dialogs::Warning("ファイル名の末尾に連番の数字をつけてください（例: scrn0000.jpg）: " + file);
    return false;
  }
  return true;
}

// Returns the path written, or an empty string after a warning. The name is checked first, so a
// bad one costs no rendering.
std::string TAppForm::SaveScreenImage(const std::string& FileName) {
  TNumberedName name;
  if (!ScreenImageName(FileName, name)) return std::string();
  const std::unique_ptr<TPixelMapRGB> image = FView->RenderViewImage(ScreenImageSize, ScreenImageSize);
  if (!image) {
    Dialogs::Warning("スクリーン画像を作れませんでした");
    return std::string();
  }
  image->JpegQuality = 100;
  return SaveNumberedPicture(*image, name);
}

// Name is taken by value, so nothing the search does to its number or digits reaches the caller.
std::string TAppForm::SaveNumberedPicture(const TPixelMap& Picture, TNumberedName Name) {
  // The first free name, taken before the picture is written, so a file
  // that appears meanwhile is never written over.
  std::string target;
  // Another round happens only on EEXIST, when someone took the candidate between the search and
  // the reservation. Any other error, such as a folder without write permission, would not go away
  // with a new number, so it ends the save at once.
  for (int tries = 0; tries < 10000 && target.empty(); ++tries) {
    std::string candidate;
    QldIo::NextFreeNumberedName(Name.Folder, Name.Ext, Name.Head, candidate, Name.Number, Name.Digits);
    int error = 0;
    if (ReserveName(candidate, error)) target = candidate;
    else if (error != EEXIST) {
      Dialogs::Warning("画像を保存できませんでした: " + candidate + ": " + std::strerror(error));
      return std::string();
    }
  }
  if (target.empty()) {
    Dialogs::Warning("空いている連番がありません: " + Name.Folder + Name.Head);
    return std::string();
  }
  // A false return and an exception both end up as text in fault, so one place below does the
  // clean-up for either.
  std::string fault;
  try {
    if (!QldIo::SavePixelMap(Picture, target)) fault = "この拡張子の画像は書けません";
  } catch (const std::exception& e) {
    fault = e.what();
  }
  if (!fault.empty()) {
    // The reserved file is removed, or an empty or half-written picture would keep its number
    // taken. With the error code form a failed removal does not throw, and the warning still
    // appears.
    std::error_code ec;
    std::filesystem::remove(target, ec);
    Dialogs::Warning("画像を保存できませんでした: " + target + ": " + fault);
    return std::string();
  }
  return target;
}

void TAppForm::RegisterFileTypesCommand() {
  std::string error;
  if (!FileTypes::RegisterFileTypes(&error)) Dialogs::Warning("関連づけできませんでした: " + error);
}

// ---- View menu ----------------------------------------------------------------------------------------

void TAppForm::ToggleBorderless() {
  // Qt hides a window when its flags change, so each branch has to show it again.
  if (!(windowFlags() & Qt::FramelessWindowHint)) {
    setWindowFlag(Qt::FramelessWindowHint, true);
    showMaximized();
  } else {
    setWindowFlag(Qt::FramelessWindowHint, false);
    showNormal();
  }
}

// isHidden tells the bar's own state, whereas isVisible would also be false while the window
// itself is not shown.
void TAppForm::ToggleStatusBar() { StatusBar->setVisible(StatusBar->isHidden()); }

// ---- Edit menu ----------------------------------------------------------------------------------------

void TAppForm::SelectAllCommand(bool On) {
  FView->SelectAll(On);
  FView->RefreshScreen();
}

void TAppForm::CopySelectedCommand(int32_t Mode) {
  if (Folder.empty()) return;
  const std::string destination = Dialogs::BrowseFolder(Mode == 0 ? "画像のコピー" : "画像の移動", Folder);
  if (destination.empty()) return;
  // Two passes run over the same selection, first with the record extension (a DbExt of "txt"
  // gives ".txt"), then with an empty one. The selection must therefore last until both are done.
  PictureFiles::TFailures failures = FView->CopySelectedFiles(destination, Mode, "." + OptFolder.DbExt);
  const PictureFiles::TFailures pictures = FView->CopySelectedFiles(destination, Mode, "");
  failures.insert(failures.end(), pictures.begin(), pictures.end());
  // A copy keeps the selection; only a move clears it and refreshes the root.
  if (Mode == 1) {
    FView->SelectAll(false);
    FView->RefreshRoot();
  }
  ReportFailures(failures);
}

void TAppForm::DeleteSelectedCommand() {
  ConfirmDlg::TControls dlg = ConfirmDlg::ForDelete("画像の削除", true, FView->SelectedHaveBoardFolders());
  if (!ConfirmDlg::Show(dlg)) return;
  const ConfirmDlg::TChoice choice = ConfirmDlg::Accept(dlg);
  PictureFiles::TFailures failures;
  {
    // The inner block ends the hourglass before ReportFailures opens its message.
    const Cursors::THourGlass wait;
    // Without the records choice failures stays empty and only the second pass adds to it.
    if (choice.Records) failures = FView->DeleteSelectedFiles("." + OptFolder.DbExt, false);
    const PictureFiles::TFailures pictures = FView->DeleteSelectedFiles("", choice.Boards);
    failures.insert(failures.end(), pictures.begin(), pictures.end());
    FView->SelectAll(false);
    FView->RefreshRoot();
  }
  ReportFailures(failures);
}

void TAppForm::ArrangedLayoutCommand() {
  arrange::TControls dlg;
  if (arrange::Show(dlg)) ApplyArrangedLayout(dlg.Edit1, dlg.Edit2);
}

void TAppForm::RotateSelectedCommand(int32_t Turn) {
  if (!Dialogs::Confirm("画像を回転します")) return;
  PictureFiles::TFailures failures;
  {
    const Cursors::THourGlass wait;
    FView->RefreshRoot();
    failures = FView->RotateSelected(Turn);
    FView->RefreshRoot();
  }
  ReportFailures(failures);
}

// Saving comes after the removal, so the layout is stored without those objects.
void TAppForm::FixLayoutCommand() {
  FView->RemoveSystemObjects();
  FView->SaveLayout();
  FView->AttachRootPainter();
}

// Box and Spacing are text as typed; FallInLayout passes "100" and "10". Nothing in the view
// changes until Accept has turned them into sizes, so a refusal leaves the old layout standing.
bool TAppForm::ApplyArrangedLayout(const std::string& Box, const std::string& Spacing) {
  arrange::TArrangement a;
  if (!arrange::Accept(arrange::TControls{Box, Spacing}, FView->BoxHeight(), a)) {
    Dialogs::Warning("設定エラー");
    return false;
  }
  FView->SetBoxSize(a.BoxWidth, a.BoxHeight);
  FView->SetCellSize(a.CellWidth, a.CellHeight);
  FView->SetLayoutMode(0);
  FView->ReloadFolder();
  FView->AttachRootPainter();
  return true;
}

// Counterpart of ApplyArrangedLayout: mode 1 instead of 0, with box and cell sizes left as they
// are.
void TAppForm::OwnLayoutCommand() {
  FView->SetLayoutMode(1);
  FView->ReloadFolder();
  FView->AttachRootPainter();
}

void TAppForm::HomePositionCommand() {
  FView->GoHomePosition(true);
  FView->RefreshRoot();
  SyncSelectButton();
}

void TAppForm::PopLayoutCommand() { FView->PopLayout(); }
void TAppForm::GraphXmlCommand() { FView->SaveVindleGraphXml(); }
void TAppForm::GraphCsvCommand() { FView->SaveVindleCsv(); }

// The check mark is read back from the view, so it follows the state the view reports.
void TAppForm::ToggleMovieCapture() {
  FView->SetCaptureOn(!FView->CaptureOn());
  movie1->setChecked(FView->CaptureOn());
}

// The form is made on first use and kept; the text is built anew on every call.
void TAppForm::ShowTreeCommand() {
  if (!DebugForm) DebugForm = std::make_unique<TDebugForm>();
  DebugForm->ShowText(FView->TreeText());
}

// ---- Picture-graph menu ---------------------------------------------------------------------------------

void TAppForm::CaptionsCommand(bool On) {
  FView->SetCaptionsOfSelected(On);
  FView->RefreshScreen();
}

void TAppForm::BackColorCommand() {
  // The current colour goes into the dialog as its start value and the same variable brings the
  // choice back.
  uint32_t color = FView->BackColor();
  if (!Dialogs::ChooseColor(color)) return;
  FView->SetBackColor(color);
  FView->RefreshScreen();
}

void TAppForm::WebDialogCommand() {
  if (FWebRunner) FWebRunner->Execute(WebRunRequest());
}

// ---- Buttons --------------------------------------------------------------------------------------------

void TAppForm::PainterCommand(const std::string& Word) { FView->PainterCommand(Word); }

// Starting presses SpeedButton12 before the timer word, and stopping sends its word before
// releasing that button. The state checks keep SpeedButton12Click from running when the button
// already stands right.
void TAppForm::SpeedButton3Click() {
  if (SpeedButton3->isChecked()) {
    if (!SpeedButton12->isChecked()) PressButton(SpeedButton12, true, &TAppForm::SpeedButton12Click);
    PainterCommand("starttimer");
  } else {
    PainterCommand("stoptimer");
    if (SpeedButton12->isChecked()) PressButton(SpeedButton12, false, &TAppForm::SpeedButton12Click);
  }
}

void TAppForm::SpeedButton4Click() {
  if (SpeedButton3->isChecked()) PainterCommand("fader2");
}

void TAppForm::SpeedButton5Click() {
  if (SpeedButton3->isChecked()) PainterCommand("fader3");
}

// Unlike the two fader buttons, this one and SpeedButton7 act only while SpeedButton3 is not
// checked.
void TAppForm::SpeedButton6Click() {
  if (!SpeedButton3->isChecked()) PainterCommand("viewall");
}

void TAppForm::SpeedButton7Click() {
  if (!SpeedButton3->isChecked()) PainterCommand("aphase");
}

void TAppForm::SpeedButton22Click() {
  FView->PopLayout();
  PressButton(SpeedButton12, false, &TAppForm::SpeedButton12Click);
}
