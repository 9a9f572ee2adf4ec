/*
 * Builds the folder settings dialog in code and carries a TFolderDlgControls record into its
 * widgets and back. LoadOptions has FolderOptions fill such a record and passes it to SetControls;
 * StoreOptions reads the widgets through Controls and has FolderOptions write the result into the
 * caller's options. FOptions travels with the record, so the options loaded last are the base of
 * what is stored. The buttons only end the dialog with a result; storing is a separate call.
 */
#include "app/foldersettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }
std::string S(const QLineEdit* E) { return E->text().toStdString(); }

// The box is a child of Page, which deletes it. Name has to be Latin-1, while Caption is read as
// UTF-8.
QCheckBox* NewCheck(QWidget* Page, QVBoxLayout* Col, const char* Name, const char* Caption) {
  auto* c = new QCheckBox(QString::fromUtf8(Caption), Page);
  c->setObjectName(QLatin1String(Name));
  Col->addWidget(c);
  return c;
}

// An edit with its label above it.
QLineEdit* NewEdit(QWidget* Page, QVBoxLayout* Col, const char* Name, const char* Caption) {
  auto* label = new QLabel(QString::fromUtf8(Caption), Page);
  auto* e = new QLineEdit(Page);
  e->setObjectName(QLatin1String(Name));
  // The buddy makes the shortcut in a caption such as "(&F)" move the focus to the edit; without
  // one the label would show the ampersand as text.
  label->setBuddy(e);
  Col->addWidget(label);
  Col->addWidget(e);
  return e;
}

// Col is pointed at the new page's layout, so the NewCheck and NewEdit calls that follow must be
// given the page returned here.
QWidget* NewPage(QTabWidget* Pages, const char* Name, const char* Caption, QVBoxLayout*& Col) {
  auto* page = new QWidget(Pages);
  page->setObjectName(QLatin1String(Name));
  Col = new QVBoxLayout(page);
  Pages->addTab(page, QString::fromUtf8(Caption));
  return page;
}

} // namespace

TFolderDlg::TFolderDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FolderDlg");
  setWindowTitle(QStringLiteral("フォルダの設定"));
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  outer->addWidget(PageControl1);

  // One col serves all pages in turn. The order of the calls sets the place on the page and also
  // the order in which the Tab key visits the controls.
  QVBoxLayout* col = nullptr;
  QWidget* page = NewPage(PageControl1, "TabSheet1", "基本設定(&B)", col);
  CheckBox1 = NewCheck(page, col, "CheckBox1", "レジューム（フォルダを離れるとき、レイアウトを自動保存）(&R)");
  CheckBox5 = NewCheck(page, col, "CheckBox5", "Ｚオーダー（前後関係）を変更しない");
  CheckBox6 = NewCheck(page, col, "CheckBox6", "ファイルのみあたらない画像はレイアウトから消す");
  CheckBox7 = NewCheck(page, col, "CheckBox7", "隠しファイルを対象にする");
  CheckBox9 = NewCheck(page, col, "CheckBox9", "フローティングモード終了時に位置を復帰");
  CheckBox2 = NewCheck(page, col, "CheckBox2", "Ｗｅｂページ自動作成");
  CheckBox3 = NewCheck(page, col, "CheckBox3", "Ｗｅｂページ自動アップロード");
  LabeledEdit3 = NewEdit(page, col, "LabeledEdit3", "遅延時間（秒）");
  LabeledEdit4 = NewEdit(page, col, "LabeledEdit4", "速報時間（秒）");
  CheckBox8 = NewCheck(page, col, "CheckBox8", "Ｗｅｂページ自動作成時のモニタ表示");
  // The stretch takes the spare height, so the controls stay together at the top.
  col->addStretch(1);

  page = NewPage(PageControl1, "TabSheet2", "データベース設定(&D)", col);
  LabeledEdit1 = NewEdit(page, col, "LabeledEdit1", "フォルダごとのＤＢフォーマット定義ファイル(&F)");
  LabeledEdit2 = NewEdit(page, col, "LabeledEdit2", "ファイルごとのＤＢレコードファイルの拡張子(&E)");
  col->addWidget(new QLabel(QStringLiteral("例： txt  （ピリオド不要）"), page));
  col->addStretch(1);

  page = NewPage(PageControl1, "TabSheet3", "物理モデル", col);
  CheckBox4 = NewCheck(page, col, "CheckBox4", "矢印の交差を解消する努力をする");
  col->addStretch(1);

  // This page is kept in a member because FormCreate has to find its tab again.
  TabSheet4 = NewPage(PageControl1, "TabSheet4", "ドローイングボード", col);
  LabeledEdit5 = NewEdit(TabSheet4, col, "LabeledEdit5", "新規ファイルのプリフィックス");
  col->addStretch(1);

  page = NewPage(PageControl1, "TabSheet5", "フォルダ属性", col);
  LabeledEditFType = NewEdit(page, col, "LabeledEditFType", "フォルダタイプ");
  LabeledEditFID = NewEdit(page, col, "LabeledEditFID", "フォルダＩＤ");
  LabeledEditFTitle = NewEdit(page, col, "LabeledEditFTitle", "タイトル");
  LabeledEditFDcrpt = NewEdit(page, col, "LabeledEditFDcrpt", "説明");
  LabeledEditRefURL = NewEdit(page, col, "LabeledEditRefURL", "参照ＵＲＬ（vindlegraph.xml）");
  col->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName("OKBtn");
  // Enter in one of the edits presses the default button.
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Has to come after the pages are made: FormCreate uses PageControl1 and TabSheet4, which are
  // null until then.
  FormCreate();
}

// The tab is hidden, not removed, so LabeledEdit5 still exists and its value passes from
// SetControls to Controls unseen. The index is looked up from the page, so it holds when pages are
// added or moved.
void TFolderDlg::FormCreate() { PageControl1->setTabVisible(PageControl1->indexOf(TabSheet4), false); }

void TFolderDlg::LoadOptions(const FolderOptions::TOptFolder& Opt) {
  FolderOptions::TFolderDlgControls c;
  FolderOptions::LoadOptions(Opt, c);
  SetControls(c);
}

void TFolderDlg::StoreOptions(FolderOptions::TOptFolder& Opt) const { FolderOptions::StoreOptions(Controls(), Opt); }

// Each control set here is read back in Controls. A new control needs a line in both, or its value
// is lost between loading and storing.
void TFolderDlg::SetControls(const FolderOptions::TFolderDlgControls& C) {
  // Kept for Controls, which puts it into the record it returns.
  FOptions = C.Options;
  CheckBox1->setChecked(C.CheckBox1);
  CheckBox5->setChecked(C.CheckBox5);
  CheckBox6->setChecked(C.CheckBox6);
  CheckBox7->setChecked(C.CheckBox7);
  CheckBox9->setChecked(C.CheckBox9);
  CheckBox2->setChecked(C.CheckBox2);
  CheckBox3->setChecked(C.CheckBox3);
  // The delays pass through as text; nothing here checks that they are numbers.
  LabeledEdit3->setText(Q(C.LabeledEdit3));
  LabeledEdit4->setText(Q(C.LabeledEdit4));
  CheckBox8->setChecked(C.CheckBox8);
  LabeledEdit1->setText(Q(C.LabeledEdit1));
  LabeledEdit2->setText(Q(C.LabeledEdit2));
  CheckBox4->setChecked(C.CheckBox4);
  LabeledEdit5->setText(Q(C.LabeledEdit5));
  LabeledEditFType->setText(Q(C.LabeledEditFType));
  LabeledEditFID->setText(Q(C.LabeledEditFID));
  LabeledEditFTitle->setText(Q(C.LabeledEditFTitle));
  LabeledEditFDcrpt->setText(Q(C.LabeledEditFDcrpt));
  LabeledEditRefURL->setText(Q(C.LabeledEditRefURL));
}

FolderOptions::TFolderDlgControls TFolderDlg::Controls() const {
  FolderOptions::TFolderDlgControls c;
  // Starts from the loaded options, so StoreOptions also has the settings that no control shows.
  c.Options = FOptions;
  c.CheckBox1 = CheckBox1->isChecked();
  c.CheckBox5 = CheckBox5->isChecked();
  c.CheckBox6 = CheckBox6->isChecked();
  c.CheckBox7 = CheckBox7->isChecked();
  c.CheckBox9 = CheckBox9->isChecked();
  c.CheckBox2 = CheckBox2->isChecked();
  c.CheckBox3 = CheckBox3->isChecked();
  c.LabeledEdit3 = S(LabeledEdit3);
  c.LabeledEdit4 = S(LabeledEdit4);
  c.CheckBox8 = CheckBox8->isChecked();
  c.LabeledEdit1 = S(LabeledEdit1);
  c.LabeledEdit2 = S(LabeledEdit2);
  c.CheckBox4 = CheckBox4->isChecked();
  c.LabeledEdit5 = S(LabeledEdit5);
  c.LabeledEditFType = S(LabeledEditFType);
  c.LabeledEditFID = S(LabeledEditFID);
  c.LabeledEditFTitle = S(LabeledEditFTitle);
  c.LabeledEditFDcrpt = S(LabeledEditFDcrpt);
  c.LabeledEditRefURL = S(LabeledEditRefURL);
  return c;
}
