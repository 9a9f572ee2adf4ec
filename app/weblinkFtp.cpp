#include "app/weblinkFtp.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/FtpUpload.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "platform/EventPump.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

QPlainTextEdit* Memo(QWidget* Parent) {
  auto* m = new QPlainTextEdit(Parent);
  m->setReadOnly(true);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  return m;
}

void ShowLines(QPlainTextEdit* Memo, const TsText& Lines) {
  QString text;
  for (const std::string& l : Lines) text += Q(l) + "\n";
  Memo->setPlainText(text);
}

// The wait of a run: events go on (the window paints, the buttons act).
void WaitWithEvents(int32_t Ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < end) {
    EventPump::ProcessPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace

TWebFtpPage::TWebFtpPage(QWidget* Parent) : QWidget(Parent), Wait(WaitWithEvents) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  HostEdit = new QLineEdit(this);
  UserEdit = new QLineEdit(this);
  PasswordEdit = new QLineEdit(this);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  RemoteEdit = new QLineEdit(this);
  form->addRow(QStringLiteral("FTPホスト"), HostEdit);
  form->addRow(QStringLiteral("ユーザーＩＤ"), UserEdit);
  form->addRow(QStringLiteral("パスワード"), PasswordEdit);
  form->addRow(QStringLiteral("ホスト側DIR"), RemoteEdit);
  layout->addLayout(form);

  auto* lists = new QHBoxLayout;
  auto* local = new QVBoxLayout;
  local->addWidget(new QLabel(QStringLiteral("ローカルファイル"), this));
  LocalMemo = Memo(this);
  local->addWidget(LocalMemo);
  auto* remote = new QVBoxLayout;
  remote->addWidget(new QLabel(QStringLiteral("リモートファイル"), this));
  RemoteMemo = Memo(this);
  remote->addWidget(RemoteMemo);
  lists->addLayout(local);
  lists->addLayout(remote);
  layout->addLayout(lists);
  LogMemo = Memo(this);
  layout->addWidget(LogMemo);

  auto* buttons = new QHBoxLayout;
  TestButton = new QPushButton(QStringLiteral("テスト（送信しない）"), this);
  SendButton = new QPushButton(QStringLiteral("送信"), this);
  AbortButton = new QPushButton(QStringLiteral("中断"), this);
  DisconnectButton = new QPushButton(QStringLiteral("切断"), this);
  AbortButton->hide();
  for (QPushButton* b : {TestButton, SendButton, AbortButton, DisconnectButton}) buttons->addWidget(b);
  layout->addLayout(buttons);

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  ProgressBar = new QProgressBar(StatusBar);
  ProgressBar->setFixedWidth(200);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 0);
  ProgressBar->setValue(0);
  StatusPanel = new QLabel(StatusBar);
  StatusPanel->setMinimumWidth(50);
  StatusBar->addWidget(ProgressBar);
  StatusBar->addWidget(StatusPanel, 1);
  layout->addWidget(StatusBar);

  connect(SendButton, &QPushButton::clicked, this, [this] { ButtonSend(false); });
  connect(TestButton, &QPushButton::clicked, this, [this] { ButtonSend(true); });
  connect(AbortButton, &QPushButton::clicked, this, [this] { AbortTransfer(); });
  connect(DisconnectButton, &QPushButton::clicked, this, [this] { Disconnect(); });
}

TWebFtpPage::~TWebFtpPage() {
  if (FClient) {
    FClient->OnLog = nullptr;
    FClient->OnWork = nullptr;
  }
}

// ---- Fields -----------------------------------------------------------------------------------

void TWebFtpPage::SetOptFtp(const FolderOptions::TOptFtp& Opt) {
  HostEdit->setText(Q(Opt.FtpHost));
  UserEdit->setText(Q(Opt.FtpId));
  PasswordEdit->setText(Q(Opt.FtpPw));
  RemoteEdit->setText(Q(Opt.FtpRemote));
}

FolderOptions::TOptFtp TWebFtpPage::OptFtp() const {
  FolderOptions::TOptFtp o;
  o.FtpHost = HostEdit->text().toStdString();
  o.FtpId = UserEdit->text().toStdString();
  o.FtpPw = PasswordEdit->text().toStdString();
  o.FtpRemote = RemoteEdit->text().toStdString();
  return o;
}

bool TWebFtpPage::FtpReady() const {
  return !HostEdit->text().isEmpty() && !UserEdit->text().isEmpty() && !PasswordEdit->text().isEmpty() &&
         !RemoteEdit->text().isEmpty();
}

void TWebFtpPage::SetPageRun(const std::string& OutputFolder, const TsText& Changed, const TsText& Output) {
  FOutputFolder = OutputFolder;
  FChangedFiles = Changed;
  FOutputFiles = Output;
  ShowLines(LocalMemo, Output);
  if (FOutputFolder.empty() || Changed.empty()) return;
  FtpUpload::TManifest manifest(FOutputFolder);
  manifest.Load();
  std::string error;
  if (manifest.Add(Changed) && !manifest.Save(&error)) QldIo::LogLine("pending uploads not written: " + error);
}

// ---- Messages ---------------------------------------------------------------------------------

void TWebFtpPage::Log(const std::string& Line) { LogMemo->appendPlainText(Q(Line)); }

void TWebFtpPage::SetStatus(const std::string& Text) { StatusPanel->setText(Q(Text)); }

bool TWebFtpPage::Fail(const std::string& Why) {
  FLastError = Why;
  const std::string text = "FTP転送失敗: " + Why;
  Log(text);
  SetStatus(text);
  QldIo::LogLine(text + " (" + HostEdit->text().toStdString() + " " + RemoteEdit->text().toStdString() + ")");
  return false;
}

// ---- Work events ------------------------------------------------------------------------------

void TWebFtpPage::OnWork(const Ftp::TWork& Work) {
  if (OnWorkShown) OnWorkShown(Work);
  switch (Work.Phase) {
    case Ftp::TWorkPhase::Begin: {
      FBusy = true;
      AbortButton->show();
      FStart = std::chrono::steady_clock::now();
      FScale = Work.Total > INT_MAX ? Work.Total / INT_MAX + 1 : 1;
      ProgressBar->setRange(0, static_cast<int>(Work.Total / FScale));
      ProgressBar->setValue(0);
      break;
    }
    case Ftp::TWorkPhase::Work: {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
      if (elapsed > 0) {
        char speed[64];
        std::snprintf(speed, sizeof speed, "%.2f KB/s", static_cast<double>(Work.Done) / 1024.0 / elapsed);
        SetStatus(std::string(Work.Upload ? "Uploade speed " : "Download speed ") + speed);
      }
      ProgressBar->setValue(static_cast<int>(std::min<int64_t>(Work.Done / FScale, ProgressBar->maximum())));
      // "中断" and "切断" act here.
      EventPump::ProcessPending();
      break;
    }
    case Ftp::TWorkPhase::End:
      AbortButton->hide();
      SetStatus("Transfer complete.");
      FBusy = false;
      ProgressBar->setValue(0);
      break;
  }
}

// ---- The run ----------------------------------------------------------------------------------

void TWebFtpPage::ButtonSend(bool TestMode) {
  RemoteMemo->clear();
  SendPages(TestMode);
}

bool TWebFtpPage::SendPages(bool TestMode) {
  if (OnSelectPage) OnSelectPage();
  if (!FtpReady() || FRunning) return false;
  FRunning = true;
  FTestMode = TestMode;
  FLastError.clear();
  TestButton->setEnabled(false);
  SendButton->setEnabled(false);
  Wait(2000);
  bool ok = ConnectFtp() && UploadFiles();
  if (FClient && FClient->Connected()) Wait(2000);
  Quit();
  if (ok && !FTestMode) {
    // What the page run changed went: a later run sends what the server lacks.
    FChangedFiles.clear();
    QldIo::LogLine("FTP転送: " + HostEdit->text().toStdString() + " " + RemoteEdit->text().toStdString());
  }
  TestButton->setEnabled(true);
  SendButton->setEnabled(true);
  FRunning = false;
  return ok;
}

bool TWebFtpPage::ConnectFtp() {
  if (FClient && FClient->Connected()) return true;
  Ftp::TSettings s = ClientSettings;
  const FolderOptions::TOptFtp o = OptFtp();
  s.Host = o.FtpHost;
  s.User = o.FtpId;
  s.Password = o.FtpPw;
  s.Remote = o.FtpRemote;
  FClient = std::make_unique<Ftp::TFtpClient>(s);
  FClient->OnLog = [this](const std::string& Line) { Log(Line); };
  FClient->OnWork = [this](const Ftp::TWork& W) { OnWork(W); };
  FRemoteList.clear();
  if (!FClient->List(FRemoteList)) {
    Fail(FClient->LastError());
    Quit();
    return false;
  }
  SetStatus("Connected.");
  ShowLines(RemoteMemo, FRemoteList);
  BuildUploadList();
  return true;
}

void TWebFtpPage::BuildUploadList() {
  TsText pending;
  if (!FOutputFolder.empty()) {
    FtpUpload::TManifest manifest(FOutputFolder);
    manifest.Load();
    pending = manifest.Files();
  }
  FUploadList = FtpUpload::BuildUploadList(FOutputFiles, FChangedFiles, FRemoteList, pending);
}

bool TWebFtpPage::UploadFiles() {
  if (!FClient || !FClient->Connected()) return false;
  std::unique_ptr<FtpUpload::TManifest> manifest;
  if (!FOutputFolder.empty()) {
    manifest = std::make_unique<FtpUpload::TManifest>(FOutputFolder);
    manifest->Load();
  }
  bool ok = true;
  for (const std::string& file : FUploadList) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      Log("ERROR: " + file + " not found");
      if (manifest) manifest->Remove(file);
      continue;
    }
    const std::string remote = FtpUpload::RemoteName(file);
    if (!Ftp::TFtpClient::NameUsable(remote)) {
      Log("ERROR: " + QldIo::Excerpt(file) + " has a name the server cannot take");
      QldIo::LogLine("not uploaded, the name holds a control character: " + QldIo::Excerpt(file));
      if (manifest) manifest->Remove(file);
      continue;
    }
    if (FTestMode) {
      Log(">>> upload simulation: " + QldIo::ExtractFileName(file));
      continue;
    }
    if (!FClient->Put(file, remote, FtpUpload::TransferType(file))) {
      ok = Fail(QldIo::ExtractFileName(file) + ": " + FClient->LastError());
      break;
    }
    if (manifest) manifest->Remove(file);
  }
  std::string error;
  if (manifest && !FTestMode && !manifest->Save(&error)) QldIo::LogLine("pending uploads not written: " + error);
  return ok;
}

void TWebFtpPage::AbortTransfer() {
  if (FClient && FBusy) FClient->Abort();
}

void TWebFtpPage::Disconnect() {
  if (!FClient) return;
  if (FBusy) {
    FClient->Quit();  // stops the put, then quits
    return;
  }
  Quit();
}

void TWebFtpPage::Quit() {
  if (!FClient) return;
  if (FClient->Connected()) FClient->Quit();
  if (!FBusy) {
    FClient.reset();
    // A failure's reason stays in view.
    if (FLastError.empty()) SetStatus("Disconnected.");
  }
}
