/*
 * Builds the two-page dialog in code and translates between its widgets and one settings record.
 * SetControls spreads a record over the widgets and Controls gathers it again, so a new setting
 * has to be added to both. Signals connected in the constructor keep the dependent widgets current
 * while the user edits, and FormShow recomputes them all on loading and showing. The two requests
 * have no widget of their own: private flags carry them from SetControls or a button click to
 * Controls.
 */
#include "app/OptDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <class T>
T* Named(T* W, const char* Name) {
  W->setObjectName(QLatin1String(Name));
  return W;
}

} // namespace

TOptionDlg::TOptionDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("OptionDlg");
  setWindowTitle(QStringLiteral("オプション設定"));
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  outer->addWidget(PageControl1);

  // ---- Thumbnails ----
  auto* thumbs = Named(new QWidget(PageControl1), "TabSheet1");
  auto* thumbsCol = new QVBoxLayout(thumbs);
  auto* cache = Named(new QGroupBox(QStringLiteral("キャッシュ"), thumbs), "GroupBox1");
  auto* cacheCol = new QVBoxLayout(cache);
  RadioButton1 = Named(new QRadioButton(QStringLiteral("サムネイルキャッシュをシステムフォルダに作る (&S)"), cache),
                       "RadioButton1");
  Edit2 = Named(new QLineEdit(cache), "Edit2");
  RadioButton2 = Named(
      new QRadioButton(QStringLiteral("サムネイルキャッシュを個々のフォルダのサブフォルダに作る(&E)"), cache),
      "RadioButton2");
  auto* subRow = new QHBoxLayout;
  auto* subLabel = new QLabel(QStringLiteral("サブフォルダ名(&B)"), cache);
  Edit1 = Named(new QLineEdit(cache), "Edit1");
  // A label cannot take the focus itself; as its buddy, the edit gets it when Alt+B is pressed.
  subLabel->setBuddy(Edit1);
  subRow->addWidget(subLabel);
  subRow->addWidget(Edit1, 1);
  cacheCol->addWidget(RadioButton1);
  cacheCol->addWidget(Edit2);
  cacheCol->addWidget(RadioButton2);
  cacheCol->addLayout(subRow);
  thumbsCol->addWidget(cache);
  thumbsCol->addWidget(new QLabel(QStringLiteral("サムネイルのJPegクオリティ"), thumbs));
  auto* qualityRow = new QHBoxLayout;
  ScrollBar1 = Named(new QScrollBar(Qt::Horizontal, thumbs), "ScrollBar1");
  // The bar clamps to this range, so a record with a quality of 5 shows, and is read back, as 10.
  ScrollBar1->setRange(10, 100);
  ScrollBar1->setValue(75);
  Edit3 = Named(new QLineEdit(thumbs), "Edit3");
  Edit3->setReadOnly(true);
  Edit3->setMaximumWidth(60);
  qualityRow->addWidget(ScrollBar1, 1);
  qualityRow->addWidget(Edit3);
  thumbsCol->addLayout(qualityRow);
  thumbsCol->addWidget(new QLabel(QStringLiteral("低画質< ---- >高画質"), thumbs));
  thumbsCol->addStretch(1);
  PageControl1->addTab(thumbs, QStringLiteral("サムネイル(&T)"));

  // ---- Start-up ----
  auto* more = Named(new QWidget(PageControl1), "TabSheet2");
  auto* moreCol = new QVBoxLayout(more);
  // Radio buttons exclude each other among children of one parent. Each group box therefore holds
  // one independent choice; moving a button to another parent would break its group.
  auto* folder = Named(new QGroupBox(QStringLiteral("起動時のフォルダ"), more), "GroupBox2");
  auto* folderCol = new QVBoxLayout(folder);
  RadioButton3 = Named(new QRadioButton(QStringLiteral("デスクトップ"), folder), "RadioButton3");
  RadioButton4 = Named(new QRadioButton(QStringLiteral("前回終了時のフォルダ"), folder), "RadioButton4");
  RadioButton5 = Named(new QRadioButton(QStringLiteral("固定フォルダ"), folder), "RadioButton5");
  SpeedButton1 =
      Named(new QPushButton(QStringLiteral("現在のフォルダを固定フォルダに設定(&F)"), folder), "SpeedButton1");
  // The casts give the braced list a single element type, which the loop needs as the buttons
  // differ in class.
  for (QWidget* w : {static_cast<QWidget*>(RadioButton3), static_cast<QWidget*>(RadioButton4),
                     static_cast<QWidget*>(RadioButton5), static_cast<QWidget*>(SpeedButton1)})
    folderCol->addWidget(w);
  moreCol->addWidget(folder);
  auto* layout = Named(new QGroupBox(QStringLiteral("起動時のウインドウレイアウト"), more), "GroupBox3");
  auto* layoutCol = new QVBoxLayout(layout);
  RadioButton6 =
      Named(new QRadioButton(QStringLiteral("前回終了時のレイアウトを引き継ぐ"), layout), "RadioButton6");
  RadioButton7 = Named(new QRadioButton(QStringLiteral("固定"), layout), "RadioButton7");
  SpeedButton2 =
      Named(new QPushButton(QStringLiteral("現在のサイズとレイアウトを設定(&W)"), layout), "SpeedButton2");
  for (QWidget* w : {static_cast<QWidget*>(RadioButton6), static_cast<QWidget*>(RadioButton7),
                     static_cast<QWidget*>(SpeedButton2)})
    layoutCol->addWidget(w);
  moreCol->addWidget(layout);
  moreCol->addStretch(1);
  PageControl1->addTab(more, QStringLiteral("そのほか(&M)"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = Named(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = Named(new QPushButton(QStringLiteral("キャンセル"), this), "CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);

  // OK and Cancel only close the dialog with a result. The widgets and request flags keep their
  // values after a cancel too, so the caller must look at the result before using Controls.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Switching the choice makes both buttons emit toggled, so the update runs twice; it only
  // recomputes from the present state.
  connect(RadioButton1, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  connect(RadioButton2, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { UpdateControls(); });
  for (QRadioButton* b : {RadioButton3, RadioButton4, RadioButton5})
    connect(b, &QRadioButton::toggled, this, [this] { UpdateFolderButton(); });
  for (QRadioButton* b : {RadioButton6, RadioButton7})
    connect(b, &QRadioButton::toggled, this, [this] { UpdateSizeButton(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  // The value 75 was set before the signals were connected, so this call is what first writes
  // "75%". It also disables the subfolder edit, as no button is selected yet.
  UpdateControls();
}

void TOptionDlg::SetControls(const AppSettings::TOptionDlgControls& C) {
  // Qt does not let the selected button of a group be switched off directly; it goes off when the
  // other one is switched on. The pair therefore follows the record when exactly one of its two
  // values is true.
  RadioButton1->setChecked(C.SystemFolderButton);
  RadioButton2->setChecked(C.SubFolderButton);
  Edit1->setText(Q(C.SubFolderEdit));
  ScrollBar1->setValue(C.QualityBar);
  Edit2->setText(Q(C.SystemFolderEdit));
  QRadioButton* start[] = {RadioButton3, RadioButton4, RadioButton5};
  // 0, 1 and 2 pick the desktop, the last folder and the fixed folder; a larger value such as 7
  // falls back to 1, the last folder.
  start[C.StartFolderButton <= 2 ? C.StartFolderButton : 1]->setChecked(true);
  RadioButton6->setChecked(C.ResumeLayoutButton);
  RadioButton7->setChecked(C.FixedLayoutButton);
  // Overwrites a request left from an earlier showing; nothing else in the class resets these
  // flags.
  FSetCurrentFolder = C.SetCurrentFolder;
  FSetCurrentSize = C.SetCurrentSize;
  // Setting a widget to the value it already has emits no signal, so the dependent states are
  // recomputed here in any case.
  FormShow();
}

AppSettings::TOptionDlgControls TOptionDlg::Controls() const {
  AppSettings::TOptionDlgControls c;
  c.SystemFolderButton = RadioButton1->isChecked();
  c.SubFolderButton = RadioButton2->isChecked();
  c.SubFolderEdit = Edit1->text().toStdString();
  c.QualityBar = ScrollBar1->value();
  c.SystemFolderEdit = Edit2->text().toStdString();
  // The reverse of the table in SetControls; with none of the three selected the result is 1, the
  // same fallback as there.
  c.StartFolderButton = RadioButton3->isChecked() ? 0 : RadioButton5->isChecked() ? 2 : 1;
  c.ResumeLayoutButton = RadioButton6->isChecked();
  c.FixedLayoutButton = RadioButton7->isChecked();
  c.SetCurrentFolder = FSetCurrentFolder;
  c.SetCurrentSize = FSetCurrentSize;
  return c;
}

void TOptionDlg::showEvent(QShowEvent* Event) {
  // Runs before the base handler, so the enabled states are right when the dialog appears, even if
  // SetControls was not called.
  FormShow();
  QDialog::showEvent(Event);
}

void TOptionDlg::FormShow() {
  UpdateControls();
  UpdateFolderButton();
  UpdateSizeButton();
}

void TOptionDlg::UpdateControls() {
  Edit1->setEnabled(RadioButton2->isChecked());
  Edit3->setText(QString::number(ScrollBar1->value()) + QStringLiteral("%"));
}

void TOptionDlg::UpdateFolderButton() { SpeedButton1->setEnabled(RadioButton5->isChecked()); }

void TOptionDlg::UpdateSizeButton() { SpeedButton2->setEnabled(RadioButton7->isChecked()); }

// Only notes the request. It stays set when another radio button is selected afterwards, and a
// second click changes nothing.
void TOptionDlg::SpeedButton1Click() { FSetCurrentFolder = true; }

void TOptionDlg::SpeedButton2Click() { FSetCurrentSize = true; }
