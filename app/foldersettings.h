#pragma once
// TFolderDlg (unit foldersettings): the folder settings dialog
// "フォルダの設定". Its pages: "基本設定(&B)" (resume, z order, missing and
// hidden files, floating, the automatic web run and its two delays in
// seconds), "データベース設定(&D)" (the key file and the record files'
// extension), "物理モデル" (untangling), a drawing-board page that stays
// hidden (the prefix of new file names), and "フォルダ属性" (type, id,
// title, description and the address of a remote picture graph). The
// dialog shows and edits a TFolderDlgControls record (app/FolderOptions.h),
// which keeps the dialog's own copy of the folder's options.

#include <QDialog>

#include "app/FolderOptions.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TFolderDlg : public QDialog {
public:
  explicit TFolderDlg(QWidget* Parent = nullptr);

  // The drawing-board page hidden.
  void FormCreate();
  // The controls from Opt (FolderOptions::LoadOptions), the dialog's copy
  // kept.
  void LoadOptions(const FolderOptions::TOptFolder& Opt);
  // The dialog's copy with every control read back
  // (FolderOptions::StoreOptions).
  void StoreOptions(FolderOptions::TOptFolder& Opt) const;
  // The controls as a record, and the other way round.
  FolderOptions::TFolderDlgControls Controls() const;
  void SetControls(const FolderOptions::TFolderDlgControls& Controls);

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet4 = nullptr;  // the drawing-board page
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QCheckBox* CheckBox7 = nullptr;
  QCheckBox* CheckBox9 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QLineEdit* LabeledEdit3 = nullptr;
  QLineEdit* LabeledEdit4 = nullptr;
  QCheckBox* CheckBox8 = nullptr;
  QLineEdit* LabeledEdit1 = nullptr;
  QLineEdit* LabeledEdit2 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QLineEdit* LabeledEdit5 = nullptr;
  QLineEdit* LabeledEditFType = nullptr;
  QLineEdit* LabeledEditFID = nullptr;
  QLineEdit* LabeledEditFTitle = nullptr;
  QLineEdit* LabeledEditFDcrpt = nullptr;
  QLineEdit* LabeledEditRefURL = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  // The copy of the options the controls were loaded from.
  FolderOptions::TOptFolder FOptions;
};
