#pragma once
// TOptionDlg (unit OptDlg): the application settings dialog "オプション設定".
// Its first page sets where the picture cache keeps its thumbnails and
// their JPEG quality; the second the folder and the window layout the
// program starts with. The dialog only shows and edits a
// TOptionDlgControls record (app/AppSettings.h): the main window fills it
// with FillOptionDlg, shows the dialog and, on OK, hands the record read
// back to AcceptOptionDlg. The two buttons of the second page only set
// their request flag; the main window acts on it after OK.

#include <QDialog>

#include "app/AppSettings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;

class TOptionDlg : public QDialog {
public:
  explicit TOptionDlg(QWidget* Parent = nullptr);

  // The controls from the record (the request flags too).
  void SetControls(const AppSettings::TOptionDlgControls& Controls);
  // The record as the controls hold it now.
  AppSettings::TOptionDlgControls Controls() const;

  // Every showing: UpdateControls, and each button of the second page
  // enabled only while its radio button is selected.
  void FormShow();
  // The subfolder-name edit enabled only while the subfolder radio button
  // is selected; the percentage text := the scroll position + "%".
  void UpdateControls();
  // "現在のフォルダを固定フォルダに設定(&F)": the folder request.
  void SpeedButton1Click();
  // "現在のサイズとレイアウトを設定(&W)": the size request.
  void SpeedButton2Click();

  QTabWidget* PageControl1 = nullptr;
  // Page "サムネイル(&T)", group "キャッシュ".
  QRadioButton* RadioButton1 = nullptr;  // the system cache folder
  QLineEdit* Edit2 = nullptr;            // the system cache folder's path
  QRadioButton* RadioButton2 = nullptr;  // a subfolder of each folder
  QLineEdit* Edit1 = nullptr;            // "サブフォルダ名(&B)"
  QScrollBar* ScrollBar1 = nullptr;      // the thumbnails' JPEG quality
  QLineEdit* Edit3 = nullptr;            // the quality in per cent, read-only
  // Page "そのほか(&M)", group "起動時のフォルダ".
  QRadioButton* RadioButton3 = nullptr;  // "デスクトップ"
  QRadioButton* RadioButton4 = nullptr;  // "前回終了時のフォルダ"
  QRadioButton* RadioButton5 = nullptr;  // "固定フォルダ"
  QPushButton* SpeedButton1 = nullptr;
  // Group "起動時のウインドウレイアウト".
  QRadioButton* RadioButton6 = nullptr;  // "前回終了時のレイアウトを引き継ぐ"
  QRadioButton* RadioButton7 = nullptr;  // "固定"
  QPushButton* SpeedButton2 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void UpdateFolderButton();
  void UpdateSizeButton();

  bool FSetCurrentFolder = false;
  bool FSetCurrentSize = false;
};
