/*
 * Sends the output of a page run to an FTP server from a dialog page with fields, lists and
 * buttons. SetPageRun hands in the folder and file lists and puts changed names on a pending list
 * kept on disk. SendPages then connects, lists the remote folder, builds the upload list from
 * these sources, puts the files one by one and quits. Work events from the client call back into
 * the page and let Qt events run in the middle of a put, so FRunning, FPagesRunning and FBusy
 * decide what a click may do at that moment.
 */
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

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <thread>
#include <unordered_set>

#include "app/FtpTlsHosts.h"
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
  // The steady clock keeps a change of the system time from stretching or cutting the wait. With
  // Ms at 0 or below the loop is not entered and no events run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < end) {
    EventPump::ProcessPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

const char kPlainWarning[] = "警告: TLSなしで接続しました。パスワードとファイルは暗号化されずに送られています";
// ConnectFtp gives this as the reason of the failure, in place of the client's own error, when
// TlsRefused is set.
const char kTlsRefused[] =
    "このホストは以前TLSで接続しましたが、今回はTLSを受け付けませんでした。パスワードを暗号化せずに送らないよう中止しました"
    "（サーバーが本当にTLSをやめた場合は「TLS記録を消去」を押してから送信してください）";

// An open file, closed when it goes.
struct TFd {
  // -1 means no file is open. UploadFiles declares one per loop pass, so each continue and break
  // closes the file.
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

} // namespace

// Wait starts as the event-running wait but is a member, so it can be replaced. The buttons are
// wired to the same methods a caller uses.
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
  ForgetTlsButton = new QPushButton(QStringLiteral("TLS記録を消去"), this);
  ForgetTlsButton->setToolTip(
      QStringLiteral("このホストが以前TLSで接続した記録を消し、TLSなしの接続（パスワードが暗号化されない）を許す"));
  // Shown by OnWork from the Begin to the End of a transfer, the stretch in which AbortTransfer
  // has an effect.
  AbortButton->hide();
  for (QPushButton* b : {TestButton, SendButton, AbortButton, DisconnectButton, ForgetTlsButton}) buttons->addWidget(b);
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
  TlsPanel = new QLabel(StatusBar);
  TlsPanel->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
  TlsPanel->hide();
  StatusBar->addPermanentWidget(TlsPanel);
  layout->addWidget(StatusBar);

  connect(SendButton, &QPushButton::clicked, this, [this] { ButtonSend(false); });
  connect(TestButton, &QPushButton::clicked, this, [this] { ButtonSend(true); });
  connect(AbortButton, &QPushButton::clicked, this, [this] { AbortTransfer(); });
  connect(DisconnectButton, &QPushButton::clicked, this, [this] { Disconnect(); });
  connect(ForgetTlsButton, &QPushButton::clicked, this, [this] { ForgetTls(); });
  // Whether the TLS record can be cleared depends on the host typed, so each edit looks it up
  // again.
  connect(HostEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

// The callbacks capture this page. They are cleared before the members go, so nothing the client
// does while it is destroyed can reach a page that is half gone.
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

// Whether all four fields hold text. Nothing is trimmed, so a single blank counts as filled in.
bool TWebFtpPage::FtpReady() const {
  return !HostEdit->text().isEmpty() && !UserEdit->text().isEmpty() && !PasswordEdit->text().isEmpty() &&
         !RemoteEdit->text().isEmpty();
}

void TWebFtpPage::SetPageRun(const std::string& OutputFolder, const TsText& Changed, const TsText& Output) {
  // Counted even when nothing changed: SendPages compares the count before and after its run to
  // see whether its list of changed files was replaced meanwhile.
  ++FPageRuns;
  FOutputFolder = OutputFolder;
  if (!FOutputFolder.empty() && FOutputFolder.back() != '/') FOutputFolder += '/';
  FChangedFiles = Changed;
  FOutputFiles = Output;
  ShowLines(LocalMemo, Output);
  if (FOutputFolder.empty() || Changed.empty()) return;
  // The changed names also go to disk, so they outlast this page and a failed upload. UploadFiles
  // takes a name off again once it is dealt with.
  FtpUpload::TPendingList pending(FOutputFolder);
  pending.Load();
  std::string error;
  if (pending.Add(Changed) && !pending.Save(&error)) QldIo::LogLine("pending uploads not written: " + error);
}

void TWebFtpPage::SetPagesRunning(bool Running) {
  FPagesRunning = Running;
  UpdateButtons();
}

void TWebFtpPage::SetRunning(bool Running) {
  FRunning = Running;
  UpdateButtons();
  if (OnRunningChanged) OnRunningChanged(Running);
}

// Sending needs both this page and the page run to be idle. Clearing the TLS record waits for the
// upload alone, and needs a record for the host in the field.
void TWebFtpPage::UpdateButtons() {
  const bool idle = !FRunning && !FPagesRunning;
  TestButton->setEnabled(idle);
  SendButton->setEnabled(idle);
  ForgetTlsButton->setEnabled(!FRunning && FtpTlsHosts::SpokeTls(HostEdit->text().toStdString()));
}

void TWebFtpPage::ForgetTls() {
  const std::string host = HostEdit->text().toStdString();
  std::string error;
  if (FtpTlsHosts::Forget(host, &error)) {
    Log("TLS記録を消去しました: " + host);
    QldIo::LogLine("FTP host may be spoken to without TLS again: " + host);
  } else {
    Log("TLS記録を消去できません: " + error);
  }
  // Log only collects lines. Outside a run no work event would bring them into the memo, so they
  // are flushed here.
  FlushLog();
  UpdateButtons();
}

// ---- Messages ---------------------------------------------------------------------------------

// The memo takes the lines of a stretch of work at once: laying out each
// protocol line as it comes would cost more than sending a small file.
void TWebFtpPage::Log(const std::string& Line) {
  // Newlines go between lines, not after them, because appendPlainText starts a paragraph of its
  // own: "a" and "b" become "a\nb".
  if (!FPendingLog.empty()) FPendingLog += '\n';
  FPendingLog += Line;
}

void TWebFtpPage::FlushLog() {
  // Without this return an empty append would still add a blank line to the memo.
  if (FPendingLog.empty()) return;
  LogMemo->appendPlainText(Q(FPendingLog));
  FPendingLog.clear();
}

// Flushes first, so the paint events that follow show the newest lines. The time is noted for
// UploadFiles, which measures its interval from here, whether the call came from a put or from
// between two files.
void TWebFtpPage::LetEventsRun() {
  FlushLog();
  FLastEvents = std::chrono::steady_clock::now();
  EventPump::ProcessPending();
}

void TWebFtpPage::SetStatus(const std::string& Text) { StatusPanel->setText(Q(Text)); }

// Sets FLastError, which also makes Quit leave the reason in the status bar. The result is false
// in every case, so a caller can return or assign it directly.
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
      // QProgressBar counts in int, so larger totals are divided down. For 5,000,000,000 bytes the
      // scale is 5,000,000,000 / 2,147,483,647 + 1 = 3 and the range ends at 1,666,666,666.
      FScale = Work.Total > INT_MAX ? Work.Total / INT_MAX + 1 : 1;
      ProgressBar->setRange(0, static_cast<int>(Work.Total / FScale));
      ProgressBar->setValue(0);
      break;
    }
    case Ftp::TWorkPhase::Work: {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
      if (elapsed > 0) {
        char speed[64];
        // The average since Begin, not the current rate: 512,000 bytes after 2 seconds give 250.00
        // KB/s. The check above avoids a division by zero.
        std::snprintf(speed, sizeof speed, "%.2f KB/s", static_cast<double>(Work.Done) / 1024.0 / elapsed);
        SetStatus(std::string(Work.Upload ? "Uploade speed " : "Download speed ") + speed);
      }
      // Done is scaled like the total and capped at the maximum, so a count beyond the announced
      // total still fits the bar.
      ProgressBar->setValue(static_cast<int>(std::min<int64_t>(Work.Done / FScale, ProgressBar->maximum())));
      // "中断" and "切断" act here.
      LetEventsRun();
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
  if (!FtpReady()) return false;
  // Flushes the collected lines on each return from here on, including the refusal just below.
  struct TFlush {
    TWebFtpPage& Page;
    ~TFlush() { Page.FlushLog(); }
  } flush{*this};
  if (FRunning || FPagesRunning) {
    FLastError = FRunning ? "送信中です" : "ページ作成中です";
    return false;
  }
  // Set before the first wait, because that wait lets events run and a second click must find the
  // run already marked.
  SetRunning(true);
  FTestMode = TestMode;
  FLastError.clear();
  TlsPanel->clear();
  TlsPanel->hide();
  // Taken before any events run, so a page run during the waits or the upload shows as a different
  // count.
  const uint64_t pageRuns = FPageRuns;
  Wait(2000);
  // A failed connection skips the upload. A test run takes the same path, with a real session and
  // listing, and differs only inside UploadFiles.
  bool ok = ConnectFtp() && UploadFiles();
  if (FClient && FClient->Connected()) Wait(2000);
  Quit();
  if (ok && !FTestMode) {
    // What the page run changed went: a later run sends what the server
    // lacks (unless a page run came in between).
    if (pageRuns == FPageRuns) FChangedFiles.clear();
    QldIo::LogLine("FTP転送: " + HostEdit->text().toStdString() + " " + RemoteEdit->text().toStdString());
  }
  SetRunning(false);
  return ok;
}

bool TWebFtpPage::ConnectFtp() {
  // An open session is reused together with the remote and upload lists built when it was opened.
  if (FClient && FClient->Connected()) return true;
  Ftp::TSettings s = ClientSettings;
  const FolderOptions::TOptFtp o = OptFtp();
  s.Host = o.FtpHost;
  s.User = o.FtpId;
  s.Password = o.FtpPw;
  s.Remote = o.FtpRemote;
  // A host once noted as speaking TLS must do so again, even when the settings do not ask for it.
  // ForgetTls lifts this.
  s.RequireTls = s.RequireTls || FtpTlsHosts::SpokeTls(o.FtpHost);
  FClient = std::make_unique<Ftp::TFtpClient>(s);
  FClient->OnLog = [this](const std::string& Line) { Log(Line); };
  FClient->OnWork = [this](const Ftp::TWork& W) { OnWork(W); };
  FRemoteList.clear();
  const bool listed = FClient->List(FRemoteList);
  // Comes before the check of the result, so a listing that failed after the session was set up
  // still records TLS or shows the plain-text warning.
  NoteSecurity();
  if (!listed) {
    // Fail must come before Quit: the reason is read from the client that Quit destroys, and the
    // error it sets keeps Quit from writing "Disconnected." over it.
    Fail(FClient->TlsRefused() ? kTlsRefused : FClient->LastError());
    Quit();
    return false;
  }
  SetStatus("Connected.");
  ShowLines(RemoteMemo, FRemoteList);
  BuildUploadList();
  return true;
}

void TWebFtpPage::NoteSecurity() {
  const std::string host = HostEdit->text().toStdString();
  switch (FClient->Security()) {
    case Ftp::TSecurity::Tls: {
      std::string error;
      // The record that makes ConnectFtp require TLS next time. A failure to write it is logged
      // and the session goes on.
      if (!FtpTlsHosts::Remember(host, &error)) QldIo::LogLine("FTP host that spoke TLS not noted: " + error);
      UpdateButtons();
      break;
    }
    case Ftp::TSecurity::Plain:
      Log(kPlainWarning);
      TlsPanel->setText(QString::fromUtf8(kPlainWarning));
      TlsPanel->show();
      QldIo::LogLine("FTP session without TLS, the password went in the clear: " + host + " " +
                     RemoteEdit->text().toStdString());
      break;
    case Ftp::TSecurity::Unknown:
      break;
  }
}

void TWebFtpPage::BuildUploadList() {
  // Emptied first, so without an output folder UploadFiles has nothing to send and still succeeds.
  FUploadList.clear();
  if (FOutputFolder.empty()) return;
  FtpUpload::TPendingList pending(FOutputFolder);
  pending.Load();
  FtpUpload::TUploadList list =
      FtpUpload::BuildUploadList(FOutputFolder, FOutputFiles, FChangedFiles, FRemoteList, pending.Names());
  for (const std::string& f : list.Outside) {
    Log("ERROR: " + QldIo::Excerpt(f) + " is not sent, it does not lie in the output folder");
    QldIo::LogLine("upload refused, not inside the output folder " + FOutputFolder + ": " + QldIo::Excerpt(f));
  }
  FUploadList = std::move(list.Names);
}

bool TWebFtpPage::UploadFiles() {
  if (!FClient || !FClient->Connected()) return false;
  // What this run dealt with: put, or gone from the output folder.
  std::unordered_set<std::string> finished;
  bool ok = true;
  const std::string& folder = FOutputFolder;
  const auto interval = std::chrono::milliseconds(std::max<int32_t>(1, ClientSettings.EventIntervalMs));
  FLastEvents = std::chrono::steady_clock::now();
  for (const std::string& name : FUploadList) {
    // Many small files: events run between them as often as during a put.
    if (std::chrono::steady_clock::now() - FLastEvents >= interval) {
      LetEventsRun();
      // A click on the disconnect button between two files runs Quit at once, as FBusy is false
      // then, and that deletes the client. The pointer must be checked again before the next put.
      if (!FClient || !FClient->Connected()) {
        ok = Fail("disconnected");
        break;
      }
    }
    TFd file;
    std::string why;
    const FtpUpload::TOpenResult opened = FtpUpload::OpenInside(FOutputFolder, name, file.Fd, why);
    if (opened == FtpUpload::TOpenResult::Missing) {
      Log("ERROR: " + folder + name + " not found");
      // A missing file counts as dealt with, otherwise its name would stay pending for good. A
      // refused one, below, is not noted, so it stays pending; neither makes the run fail.
      finished.insert(name);
      continue;
    }
    if (opened == FtpUpload::TOpenResult::Refused) {
      Log("ERROR: " + QldIo::Excerpt(folder + name) + " is not sent: " + why);
      QldIo::LogLine("upload refused (" + why + "): " + QldIo::Excerpt(folder + name));
      continue;
    }
    // Placed after the open, so a test also reports missing and refused files.
    if (FTestMode) {
      Log(">>> upload simulation: " + QldIo::ExtractFileName(name));
      continue;
    }
    // Put gets the descriptor opened above, not a path, so the name is not looked up a second time
    // here.
    if (!FClient->Put(file.Fd, FtpUpload::RemoteName(name), FtpUpload::TransferType(name))) {
      ok = Fail(QldIo::ExtractFileName(name) + ": " + FClient->LastError());
      break;
    }
    finished.insert(name);
  }
  // Reached after a failure too. With a, b and c to send and b failing, a leaves the pending list
  // while b and c stay for the next run.
  if (!FTestMode && !FOutputFolder.empty() && !finished.empty()) {
    // The list as it is now, less what this run dealt with: names a page run
    // added meanwhile stay.
    FtpUpload::TPendingList pending(FOutputFolder);
    pending.Load();
    pending.Remove(finished);
    std::string error;
    if (!pending.Save(&error)) QldIo::LogLine("pending uploads not written: " + error);
  }
  return ok;
}

void TWebFtpPage::AbortTransfer() {
  if (FClient && FBusy) FClient->Abort();
}

void TWebFtpPage::Disconnect() {
  if (!FClient) return;
  // During a put this click is handled inside the client's own call, by way of OnWork, so the
  // client is told to stop but not deleted. SendPages cleans up once the put has returned.
  if (FBusy) {
    FClient->Quit();  // stops the put, then quits
    return;
  }
  Quit();
}

void TWebFtpPage::Quit() {
  if (!FClient) return;
  if (FClient->Connected()) FClient->Quit();
  // A busy client is still in use further up the call stack, so it is deleted only when no
  // transfer is open.
  if (!FBusy) {
    FClient.reset();
    // A failure's reason stays in view.
    if (FLastError.empty()) SetStatus("Disconnected.");
  }
}
