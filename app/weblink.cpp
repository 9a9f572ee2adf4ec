// TWebDlg: the dialog page "ローカルHTML出力(&L)" (its fields, the two
// choosers, the buttons), showing and closing with the main timer paused
// meanwhile, the menu's modal exchange and the automatic run.

#include "app/weblink.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/FolderCanvas.h"
#include "app/WebCanvas.h"
#include "app/weblinkFtp.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "platform/Dialogs.h"
#include "platform/Opener.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }
std::string S(const QString& Text) { return Text.toStdString(); }

// "/out" becomes "/out/" and "/out/" stays. An empty folder stays empty, as a slash alone would
// name the root.
std::string FolderWithSlash(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '/') return Folder;
  return Folder + "/";
}

} // namespace

// The two actions set here are function members that can be replaced; AutoRun and ShowPage test
// them for empty before the call.
TWebDlg::TWebDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Webページ生成"));
  BuildControls();
  // The upload page sends what the last page run made.
  PushPages = [](TWebDlg& Dialog) { return Dialog.FtpPage->SendPages(false); };
  OpenPage = [](const std::string& File) { Opener::Open(File); };
}

TWebDlg::~TWebDlg() = default;

// Makes the widgets of both pages and connects the signals last, when every widget they name
// exists. Each widget ends up with a parent, which deletes it.
void TWebDlg::BuildControls() {
  auto* top = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  top->addWidget(Pages);

  auto* local = new QWidget(Pages);
  auto* form = new QFormLayout(local);
  FolderEdit = new QLineEdit(local);
  // The folder comes from HandOver and is not edited here, so TakeFields does not read it back.
  FolderEdit->setReadOnly(true);
  form->addRow(QStringLiteral("対象フォルダ"), FolderEdit);

  OutPathEdit = new QLineEdit(local);
  BrowseOutButton = new QPushButton(QStringLiteral("参照"), local);
  BrowseOutButton->setToolTip(QStringLiteral("出力先のフォルダを、メインファイルで指定"));
  auto* outRow = new QHBoxLayout;
  outRow->addWidget(OutPathEdit);
  outRow->addWidget(BrowseOutButton);
  form->addRow(QStringLiteral("出力先フォルダ （専用の別フォルダを用意してください）"), outRow);

  OutFileEdit = new QLineEdit(local);
  form->addRow(QStringLiteral("出力HTMLファイル名"), OutFileEdit);
  CreateFolderCheck = new QCheckBox(QStringLiteral("フォルダがない場合は作る"), local);
  form->addRow(CreateFolderCheck);

  TemplateEdit = new QLineEdit(local);
  BrowseTemplateButton = new QPushButton(QStringLiteral("参照"), local);
  auto* templateRow = new QHBoxLayout;
  templateRow->addWidget(TemplateEdit);
  templateRow->addWidget(BrowseTemplateButton);
  form->addRow(QStringLiteral("メインHTMLテンプレート"), templateRow);

  ShortMessageEdit = new QLineEdit(local);
  form->addRow(QStringLiteral("一時メッセージ"), ShortMessageEdit);

  ProgressMemo = new QPlainTextEdit(local);
  ProgressMemo->setReadOnly(true);
  form->addRow(ProgressMemo);
  LocalFileMemo = new QPlainTextEdit(local);
  LocalFileMemo->setReadOnly(true);
  form->addRow(LocalFileMemo);

  AllFilesCheck = new QCheckBox(QStringLiteral("全HTMLを更新"), local);
  AllFilesCheck->setToolTip(QStringLiteral("書き換えの必要のないファイルも更新・自動アップロード対象とする"));
  MakeButton = new QPushButton(QStringLiteral("ページ作成"), local);
  MakeButton->setToolTip(QStringLiteral("ページの一括出力を実行"));
  ShowButton = new QPushButton(QStringLiteral("ページ表示"), local);
  auto* runRow = new QHBoxLayout;
  runRow->addWidget(AllFilesCheck);
  runRow->addWidget(MakeButton);
  runRow->addWidget(ShowButton);
  form->addRow(runRow);
  MakeReasonLabel = new QLabel(local);
  MakeReasonLabel->setObjectName("MakeReasonLabel");
  MakeReasonLabel->setWordWrap(true);
  // One text line in the label's own font; a longer reason wraps and takes more.
  MakeReasonLabel->setMinimumHeight(MakeReasonLabel->fontMetrics().lineSpacing());
  form->addRow(MakeReasonLabel);
  Pages->addTab(local, QStringLiteral("ローカルHTML出力(&L)"));
  FtpPage = new TWebFtpPage(Pages);
  Pages->addTab(FtpPage, QString::fromUtf8(TWebFtpPage::Caption));
  // The upload page cannot turn the tabs itself, so it asks through this callback.
  FtpPage->OnSelectPage = [this] { Pages->setCurrentWidget(FtpPage); };
  // The flag is ignored because UpdateButtons asks FtpPage->Running() itself.
  FtpPage->OnRunningChanged = [this](bool) { UpdateButtons(); };

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok->setToolTip(QStringLiteral("設定を保存して閉じる"));
  QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル(&C)"), QDialogButtonBox::RejectRole);
  cancel->setToolTip(QStringLiteral("設定を保存せずに閉じる"));
  top->addWidget(buttons);

  // OK and cancel only close the dialog; Execute saves after exec has returned.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // textEdited comes from the user's edits and not from setText, so code that fills these fields
  // calls UpdateButtons itself, once all of them are set.
  connect(OutPathEdit, &QLineEdit::textEdited, this, [this] { UpdateButtons(); });
  connect(OutFileEdit, &QLineEdit::textEdited, this, [this] { UpdateButtons(); });
  connect(TemplateEdit, &QLineEdit::textEdited, this, [this] { UpdateButtons(); });
  connect(CreateFolderCheck, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
  connect(BrowseOutButton, &QPushButton::clicked, this, [this] { BrowseOutput(); });
  connect(BrowseTemplateButton, &QPushButton::clicked, this, [this] { BrowseTemplate(); });
  connect(MakeButton, &QPushButton::clicked, this, [this] { MakePagesCommand(); });
  connect(ShowButton, &QPushButton::clicked, this, [this] { ShowPage(); });
}

// ---- Fields ------------------------------------------------------------------------------------------

void TWebDlg::SetOptHtml(const FolderOptions::TOptHtml& Opt) {
  FOptHtml = Opt;
  // Refills the fields of both pages from the records, so text typed since the last TakeFields is
  // replaced; only the short message stays.
  ShowFields();
}

void TWebDlg::SetOptFtp(const FolderOptions::TOptFtp& Opt) {
  FOptFtp = Opt;
  ShowFields();
}

void TWebDlg::ShowFields() {
  FolderEdit->setText(Q(FFolder));
  OutPathEdit->setText(Q(FOptHtml.OutPath));
  OutFileEdit->setText(Q(FOptHtml.OutFile));
  std::string templ = FOptHtml.MainTemplate;
  const std::string name = QldIo::ExtractFileName(templ);
  // Splits the template into folder and name by cutting the name's length off the end. If the
  // folder is the picture folder, compared without regard to case, only the name is shown:
  // "/Pics/main.html" with the folder "/pics" becomes "main.html". A template without a folder
  // part is shown as it is.
  const std::string folder = templ.substr(0, templ.size() - name.size());
  if (!folder.empty() && Low::LowerCase(FolderWithSlash(folder)) == Low::LowerCase(FolderWithSlash(FFolder)))
    templ = name;
  TemplateEdit->setText(Q(templ));
  FtpPage->SetOptFtp(FOptFtp);
  UpdateButtons();
}

// The way back from ShowFields. The short message goes into a member of its own, not into the
// option records, so Execute does not save it with them.
void TWebDlg::TakeFields() {
  FOptHtml.OutPath = S(OutPathEdit->text());
  FOptHtml.OutFile = S(OutFileEdit->text());
  FOptHtml.MainTemplate = S(TemplateEdit->text());
  FShortMessage = S(ShortMessageEdit->text());
  FOptFtp = FtpPage->OptFtp();
}

// The reason doubles as the verdict: an empty one means that pages can be made.
bool TWebDlg::CanMakePages() const { return WhyNoPages().empty(); }

// Judges what the widgets hold now, not the records. The checks run in order and the first that
// fails gives the reason, so the user is told one thing at a time. The disk is looked at anew on
// each call.
std::string TWebDlg::WhyNoPages() const {
  const std::string out = S(OutPathEdit->text());
  if (out.empty()) return "出力先フォルダを指定してください";
  if (S(OutFileEdit->text()).empty()) return "出力HTMLファイル名を指定してください";
  if (QldIo::KindAt(out) != QldIo::TPathKind::Folder && !CreateFolderCheck->isChecked())
    return "出力先フォルダがありません（「フォルダがない場合は作る」で作ります）";
  const std::string t = S(TemplateEdit->text());
  if (t.empty()) return "メインHTMLテンプレートを指定してください（タグの一覧は README の「Publishing」）";
  // A slash or backslash anywhere makes the text a path, used as typed. A bare name is looked for
  // in the picture folder: "main.html" with the folder "/pics" gives "/pics/main.html".
  const std::string path =
      t.find('/') != std::string::npos || t.find('\\') != std::string::npos ? t : FolderWithSlash(FFolder) + t;
  if (QldIo::KindAt(path) != QldIo::TPathKind::File) return "メインHTMLテンプレートがありません: " + path;
  return std::string();
}

bool TWebDlg::PageExists() const {
  const std::string out = S(OutPathEdit->text()), page = S(OutFileEdit->text());
  // Both parts are needed: without a page name the path would be the folder itself, and without a
  // folder the name would be sought in the working directory.
  return !out.empty() && !page.empty() && QldIo::KindAt(FolderWithSlash(out) + page) == QldIo::TPathKind::File;
}

void TWebDlg::UpdateButtons() {
  const std::string out = S(OutPathEdit->text());
  // The choice counts only while the folder is not there. A disabled box keeps its tick, which
  // WhyNoPages does not look at when the folder exists.
  CreateFolderCheck->setEnabled(out.empty() || QldIo::KindAt(out) != QldIo::TPathKind::Folder);
  const std::string why = WhyNoPages();
  // A running upload also turns the button off, but the label then stays empty, since the reason
  // covers the fields only.
  MakeButton->setEnabled(why.empty() && !FtpPage->Running());
  // The line keeps its room when empty, so the buttons do not move.
  MakeReasonLabel->setText(Q(why));
  // Depends on the page file alone, so a page made earlier can be opened even when the template is
  // missing.
  ShowButton->setEnabled(PageExists());
}

void TWebDlg::BrowseOutput() {
  const std::string start = FolderWithSlash(S(OutPathEdit->text())) + S(OutFileEdit->text());
  const std::string chosen = Dialogs::ChooseFile("出力先", "HTML|*.htm;*.html", start);
  if (chosen.empty()) return;
  const std::string name = QldIo::ExtractFileName(chosen);
  // "/out/index.html" is split into "/out" and "index.html". The slash is dropped except for the
  // root, where "/index.html" has to keep "/" as its folder.
  std::string folder = chosen.substr(0, chosen.size() - name.size());
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  OutPathEdit->setText(Q(folder));
  OutFileEdit->setText(Q(name));
  UpdateButtons();
}

void TWebDlg::BrowseTemplate() {
  // Brings the records up to date first, so the chooser starts from the template typed now and not
  // from the one stored last.
  TakeFields();
  // Without a template the chooser starts in the picture folder, naming no
  // file that may not be there.
  const std::string start = FOptHtml.MainTemplate.empty() ? FolderWithSlash(FFolder) : TemplatePath();
  const std::string chosen = Dialogs::ChooseFile("メインHTMLテンプレート", "HTML|*.htm;*.html", start);
  if (chosen.empty()) return;
  // The field gets the whole path; the next ShowFields shortens it if the file lies in the picture
  // folder.
  TemplateEdit->setText(Q(chosen));
  UpdateButtons();
}

void TWebDlg::ShowPage() {
  const std::string page = FolderWithSlash(S(OutPathEdit->text())) + S(OutFileEdit->text());
  // Asked again on the click, because the file may have gone since the button was enabled.
  if (PageExists() && OpenPage) OpenPage(page);
}

// Making pages and uploading exclude each other. A running upload makes this throw before anything
// starts; the button and AutoRun both come through here and catch it.
void TWebDlg::MakePagesAlone() {
  if (FtpPage->Running()) throw EWebPageError("送信中はページを作成できません");
  // The destructor clears the flag on every way out, so the upload page is released when MakePages
  // throws as well.
  struct TExclusive {
    TWebFtpPage& Page;
    explicit TExclusive(TWebFtpPage& P) : Page(P) { Page.SetPagesRunning(true); }
    ~TExclusive() { Page.SetPagesRunning(false); }
  } exclusive(*FtpPage);
  MakePages();
}

// The button's way in. Exceptions end here because they must not pass through Qt's event loop; the
// message goes to the progress, the log and a warning.
void TWebDlg::MakePagesCommand() {
  try {
    MakePagesAlone();
  } catch (const std::exception& e) {
    Progress(std::string("<エラー>:") + e.what());
    FlushProgress();
    QldIo::LogLine(std::string("web pages not made: ") + e.what());
    Dialogs::Warning(e.what());
  }
  // Needed after success and failure alike, since the run may have made the folder or the page
  // that the buttons depend on.
  UpdateButtons();
}

// ---- Showing, the menu's exchange and the automatic run ---------------------------------------------

void TWebDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Tied to the show and hide events and not to the buttons, so the pause ends whichever way the
  // window closes: OK, cancel, its close button or the hide in AutoRun.
  if (OnPausedChanged) OnPausedChanged(true);
}

void TWebDlg::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  if (OnPausedChanged) OnPausedChanged(false);
}

void TWebDlg::ShowMonitor() {
  ProgressMemo->clear();
  LocalFileMemo->clear();
  Pages->setCurrentIndex(0);
  // The tick lasts for one opening, so a full update asked for once does not carry over to the
  // next.
  AllFilesCheck->setChecked(false);
  show();
}

// Has to come before CanAutoRun and AutoRun, which read the fields filled here. The records are
// copied, so edits do not reach the owner's until Execute writes them back. A null record keeps
// the dialog's last one, while a null canvas clears FCanvas.
void TWebDlg::HandOver(const TWebRunRequest& Request) {
  FFolder = Request.Folder;
  FOptFolder = Request.OptFolder;
  FCanvas = Request.Canvas ? Request.Canvas->WebCanvas() : nullptr;
  if (Request.OptHtml) FOptHtml = *Request.OptHtml;
  if (Request.OptFtp) FOptFtp = *Request.OptFtp;
  ShowFields();
}

bool TWebDlg::CanAutoRun() {
  // Stricter than the button: the output folder has to exist already, even when the box for
  // creating it is ticked.
  const bool ready = CanMakePages() && QldIo::KindAt(S(OutPathEdit->text())) == QldIo::TPathKind::Folder;
  // Uploading is tested first: with it on, all four FTP fields must be filled, whether or not
  // pages are made too. With both options off there is nothing to run.
  if (FOptFolder.AutoPushPages)
    return ready && !FOptFtp.FtpHost.empty() && !FOptFtp.FtpId.empty() && !FOptFtp.FtpPw.empty() &&
           !FOptFtp.FtpRemote.empty();
  if (FOptFolder.AutoMakePages) return ready;
  return false;
}

// Makes pages before it uploads, as the upload sends their result. When CanAutoRun refuses, the
// dialog is only hidden.
void TWebDlg::AutoRun() {
  if (CanAutoRun()) {
    try {
      if (FOptFolder.AutoMakePages) MakePagesAlone();
      if (FOptFolder.AutoPushPages) {
        // An empty PushPages is reported but is no failure, so the dialog still closes. An upload
        // that returns false becomes an exception and ends in the handler below, like a failed
        // page run.
        if (!PushPages) {
          Progress("<送信>:アップロードの設定がありません");
        } else if (!PushPages(*this)) {
          FlushProgress();
          throw EWebPageError("FTP転送失敗: " + FtpPage->LastError());
        }
        FlushProgress();
      }
      FtpPage->Wait(1000);
    } catch (const std::exception& e) {
      // The monitor stays open, and the timer paused, until the user closes it.
      Progress(std::string("<エラー>:") + e.what());
      FlushProgress();
      QldIo::LogLine(std::string("automatic web run stopped: ") + e.what());
      // Without a visible monitor no warning pops up and the error is left to the progress and the
      // log.
      if (isVisible()) Dialogs::Warning(e.what());
      return;
    }
  }
  hide();
}

bool TWebDlg::Execute(const TWebRunRequest& Request) {
  HandOver(Request);
  ProgressMemo->clear();
  LocalFileMemo->clear();
  Pages->setCurrentIndex(0);
  AllFilesCheck->setChecked(false);
  // Blocks until the dialog closes. Any end but OK returns before the fields are taken, so the
  // caller's records and the option file stay as they were.
  if (exec() != QDialog::Accepted) return false;
  TakeFields();
  if (Request.OptHtml) *Request.OptHtml = FOptHtml;
  if (Request.OptFtp) *Request.OptFtp = FOptFtp;
  const std::string file = FolderOptions::OptionFileName(FFolder);
  std::string error;
  // Stops at the first failure: if the HTML options cannot be written, the FTP options are not
  // tried, and error tells of that one.
  if (!FolderOptions::WriteOptHtml(file, FOptHtml, &error) || !FolderOptions::WriteOptFtp(file, FOptFtp, &error))
    Dialogs::Warning("設定を保存できません: " + error);
  // Still true when saving failed, because the user chose OK and the caller's records already hold
  // the new values.
  return true;
}
