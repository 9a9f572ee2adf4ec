#pragma once
// The web dialog's upload page "グローバルWeb転送(&G)": sends the output of
// the last page run to the site's FTP server, by the buttons "送信" and
// "テスト（送信しない）" (which connects and lists but sends nothing) or
// at the end of an automatic web run.
//
// A run waits 2000 ms, connects (one control connection for the listing
// and every put), lists the remote folder, builds the upload list
// (app/FtpUpload.h: the changed files, the files the server lacks, and
// every file still pending from an earlier run), puts each file under its
// name with the extension lower-cased (ASCII for pages and texts, else
// binary), waits 2000 ms and quits. The waits go through Wait, during which
// the window keeps painting; a transfer lets events run at least every
// 50 ms, so "中断" and "切断" act during a put.
//
// The upload publishes the site and carries a password, so:
//  - only files that lie in the output folder go, opened without following
//    links (app/FtpUpload.h); what is refused is said in the log memo and
//    the daily log;
//  - a run that fails says why in the log memo, the status bar and the daily
//    log, and what it did not send stays pending for the next run; a run
//    takes off the pending list only what it put (or found gone);
//  - a session without TLS says so on every run, in the status bar (a
//    panel that stays until the next run), the log memo and the daily log;
//    a host that once spoke TLS (app/FtpTlsHosts.h) is never spoken to in
//    the clear again: the run fails with a message saying how to allow it
//    ("TLS記録を消去" forgets the host);
//  - the password field is masked; the protocol log shows "PASS ****"; the
//    daily log names host and folder only.
//
// A run and a page run of the dialog exclude each other: while one works the
// other's buttons are disabled and its call refuses (SetPagesRunning,
// Running).

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/FolderOptions.h"
#include "foundation/QueldeText.h"
#include "platform/FtpClient.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

class TWebFtpPage : public QWidget {
public:
  static constexpr const char* Caption = "グローバルWeb転送(&G)";

  explicit TWebFtpPage(QWidget* Parent = nullptr);
  ~TWebFtpPage() override;

  // ---- Fields ---------------------------------------------------------------------------------
  void SetOptFtp(const FolderOptions::TOptFtp& Opt);
  // The record as the fields hold it.
  FolderOptions::TOptFtp OptFtp() const;
  // All four FTP fields are filled in.
  bool FtpReady() const;

  // The last page run: its output folder, the files it wrote or copied
  // (Changed) and all its outputs. Changed files become pending at once.
  void SetPageRun(const std::string& OutputFolder, const TsText& Changed, const TsText& Output);
  // A page run works (the dialog tells): no run may start meanwhile.
  void SetPagesRunning(bool Running);

  // ---- The run --------------------------------------------------------------------------------
  // The upload run; in test mode nothing is sent. True when every file of
  // the upload list went (or, in test mode, the listing worked); false when
  // the run did not start (fields empty, a run under way) or failed.
  bool SendPages(bool TestMode);
  // Connects and lists when not connected yet, then BuildUploadList.
  bool ConnectFtp();
  void BuildUploadList();
  // Each file of the upload list, in order; stops at the first failed put.
  bool UploadFiles();
  // "中断": the transfer under way stops.
  void AbortTransfer();
  // "切断": the transfer under way stops and the connection ends.
  void Disconnect();
  // "TLS記録を消去": the host of the field may be spoken to without TLS again.
  void ForgetTls();

  const TsText& UploadList() const { return FUploadList; }
  const TsText& RemoteList() const { return FRemoteList; }
  // Why the last run failed; empty after one that did not.
  const std::string& LastError() const { return FLastError; }
  bool Busy() const { return FBusy; }
  // A run (SendPages) works.
  bool Running() const { return FRunning; }

  // Waits Ms milliseconds while events run (tests: no wait).
  std::function<void(int32_t Ms)> Wait;
  // Told every work event of the transfers after the page has shown it.
  std::function<void(const Ftp::TWork& Work)> OnWorkShown;
  // Brings this page to the front (the dialog's page control).
  std::function<void()> OnSelectPage;
  // Told when a run starts and ends.
  std::function<void(bool Running)> OnRunningChanged;
  // Time-outs, the certificates to trust, active mode: the host, user,
  // password and folder come from the fields.
  Ftp::TSettings ClientSettings;

  // The controls, for the window's tests.
  QLineEdit* HostEdit = nullptr;
  QLineEdit* UserEdit = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QLineEdit* RemoteEdit = nullptr;
  QPlainTextEdit* LocalMemo = nullptr;
  QPlainTextEdit* RemoteMemo = nullptr;
  QPlainTextEdit* LogMemo = nullptr;
  QPushButton* TestButton = nullptr;
  QPushButton* SendButton = nullptr;
  QPushButton* AbortButton = nullptr;
  QPushButton* DisconnectButton = nullptr;
  QPushButton* ForgetTlsButton = nullptr;
  QStatusBar* StatusBar = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* StatusPanel = nullptr;
  // The warning of a session without TLS; empty after one with TLS.
  QLabel* TlsPanel = nullptr;

private:
  void Log(const std::string& Line);
  void FlushLog();
  // Shows what is pending and lets the window's events run.
  void LetEventsRun();
  void SetStatus(const std::string& Text);
  void OnWork(const Ftp::TWork& Work);
  void Quit();
  bool Fail(const std::string& Why);
  void ButtonSend(bool TestMode);
  void SetRunning(bool Running);
  void UpdateButtons();
  // What the login of the connection said about TLS: a plain session
  // warned of, a host that spoke TLS remembered.
  void NoteSecurity();

  std::unique_ptr<Ftp::TFtpClient> FClient;
  std::string FOutputFolder;
  TsText FChangedFiles;
  TsText FOutputFiles;
  TsText FRemoteList;
  TsText FUploadList;  // names inside the output folder
  std::string FLastError;
  uint64_t FPageRuns = 0;  // page runs handed over so far
  bool FTestMode = false;
  bool FRunning = false;
  bool FPagesRunning = false;
  bool FBusy = false;
  std::chrono::steady_clock::time_point FStart;
  std::chrono::steady_clock::time_point FLastEvents;
  std::string FPendingLog;  // lines for the log memo
  int64_t FScale = 1;  // bytes per step of the progress bar
};
