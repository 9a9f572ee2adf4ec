#pragma once
// Each picture folder's own options, kept in its option file "vindle.qlc":
// how its key records are found, whether its layout is saved on leaving, how
// the canvas treats it, whether web pages are made and uploaded
// automatically, where they go and to which FTP server. The main window owns
// the three records of the current folder; the folder settings dialog edits
// TOptFolder through TFolderDlgControls, the web dialog TOptHtml and TOptFtp.
//
// Entry points for the main window:
// - opening a folder (SetFolder): ReadFolderOptions(Folder, ...).
// - settings menu "フォルダ別設定(&F)": LoadOptions, show the dialog, on OK
//   AcceptFolderDlg, then hand the new values to the canvas.
// - the web dialog's OK: WriteOptHtml and WriteOptFtp.
//
// A folder's option file may have come with the folder from someone else
// (a copy, a received archive, a shared drive). It is the folder's own only
// when its path names this very folder (OwnedBy), which only the folder
// settings dialog's OK writes (AcceptFolderDlg). Until then nothing runs
// unattended from it: the automatic web run and upload are off for the
// visit, its remote graph (ReferentialWeb) feeds nothing (the main window
// hands the canvas no address), and its FTP section (host, user, remote
// folder, an old password) is not taken at all.
//
// The FTP password never goes into the option file: WriteOptFtp, which the
// web dialog's OK calls, keeps the password typed there in the private store
// (FtpPasswords) and writes FtpPw empty; ReadOptFtp takes it from there. A
// scrambled FtpPw left by an older version in a file of the folder's own
// serves the visit; it goes into the store only with the web dialog's OK
// (WriteOptFtp), and leaves the file then. Another writer drops it from the
// file only when the store already holds a password for its host and user.
//
// Every writer rewrites only its own sections and keeps the rest of the
// file; damaged and unreadable files follow the rules of UserFiles.

#include <cstdint>
#include <string>

#include "app/UserFiles.h"

namespace FolderOptions {

struct TOptFolder {
  std::string path;                    // the folder the file was last written for
  std::string DbExt = "txt";           // extension of each picture's key record file
  std::string Format = "vindle.txt";   // the folder's key file
  uint8_t Resume = 1;                  // 1: save the layout when leaving the folder
  std::string FolderType;
  std::string FolderName;
  std::string FolderID;
  std::string FolderDescription;
  std::string ReferentialWeb;          // address of a remote picture graph that feeds the folder
  bool AutoMakePages = false;
  bool AutoPushPages = false;
  bool AutoMakePagesMonitor = true;
  int32_t AutoMakePagesDelay = 600;    // timer passes to the full automatic web run
  int32_t QuickWebDelay = 100;         // timer passes to the quick automatic web run
  bool UnTangleOn = true;
  bool FixZOrder = false;
  bool DelAbsentQld = true;
  bool PopAfterFloating = true;
  bool NeglectHiddenFile = true;
  std::string NewnamePrefix = "file";
};

struct TOptHtml {
  std::string OutPath;                 // output folder of the web pages
  std::string OutFile = "index.htm";   // output page name; never stored
  std::string MainTemplate;            // main page template
};

struct TOptFtp {
  std::string FtpHost;
  std::string FtpId;
  std::string FtpPw;
  std::string FtpRemote;
};

inline constexpr char kOptionFileName[] = "vindle.qlc";
// Folder + "/vindle.qlc".
std::string OptionFileName(const std::string& Folder);

void DefaultOptFolder(TOptFolder& Opt);
void DefaultOptHtml(TOptHtml& Opt);
void DefaultOptFtp(TOptFtp& Opt);

// When the file exists, every key of the record's sections is read with the
// record's current value as the default; a missing file leaves the record
// unchanged. Integers that are not whole numbers in range keep the current
// value; Booleans are true for any non-zero number. The result tells how
// the file was found.
UserFiles::TFileState ReadOptFolder(const std::string& FileName, TOptFolder& Opt);
UserFiles::TFileState ReadOptHtml(const std::string& FileName, TOptHtml& Opt);
// FtpPw comes from the private store (or, once, from an older file).
UserFiles::TFileState ReadOptFtp(const std::string& FileName, TOptFtp& Opt);

// WriteOptFolder writes sections [DataBase] and [FolderSettings],
// WriteOptHtml [HtmlMaker], WriteOptFtp [Ftp] (FtpPw empty, the password into
// the store; an empty one removes the store's entry). False, with the reason
// in Error, when the file (or, for WriteOptFtp, the store) was not written.
bool WriteOptFolder(const std::string& FileName, const TOptFolder& Opt, std::string* Error = nullptr);
bool WriteOptHtml(const std::string& FileName, const TOptHtml& Opt, std::string* Error = nullptr);
bool WriteOptFtp(const std::string& FileName, const TOptFtp& Opt, std::string* Error = nullptr);

// Whether options read for Folder are the folder's own: their path is not
// empty and names Folder (both compared as normalised absolute paths, so a
// trailing "/" makes no difference).
bool OwnedBy(const TOptFolder& Opt, const std::string& Folder);

// Opening Folder: the three defaults, then the three records from its option
// file (read once). When the file is not the folder's own (OwnedBy: a
// missing, empty or other path), it came from elsewhere: the automatic web
// run is off for this visit (AutoMakePages and AutoPushPages false,
// AutoMakePagesMonitor true), the FTP record keeps its defaults, and, when
// the file asked for anything unattended (the automatic run or upload, a
// remote graph, an FTP host), a log line says it was held back and Held,
// when given, is set. The file is not changed.
UserFiles::TFileState ReadFolderOptions(const std::string& Folder, TOptFolder& OptFolder, TOptHtml& OptHtml,
                                        TOptFtp& OptFtp, bool* Held = nullptr);

// ---- The folder settings dialog -------------------------------------------------

// What the dialog's controls hold, and the dialog's own copy of the record.
struct TFolderDlgControls {
  TOptFolder Options;
  bool CheckBox1 = false;             // "レジューム（フォルダを離れるとき、レイアウトを自動保存）(&R)"
  bool CheckBox5 = false;             // "Ｚオーダー（前後関係）を変更しない"
  bool CheckBox6 = false;             // "ファイルのみあたらない画像はレイアウトから消す"
  bool CheckBox7 = false;             // "隠しファイルを対象にする"
  bool CheckBox9 = false;             // "フローティングモード終了時に位置を復帰"
  bool CheckBox2 = false;             // "Ｗｅｂページ自動作成"
  bool CheckBox3 = false;             // "Ｗｅｂページ自動アップロード"
  std::string LabeledEdit3;           // "遅延時間（秒）"
  std::string LabeledEdit4;           // "速報時間（秒）"
  bool CheckBox8 = false;             // "Ｗｅｂページ自動作成時のモニタ表示"
  std::string LabeledEdit1;           // "フォルダごとのＤＢフォーマット定義ファイル(&F)"
  std::string LabeledEdit2;           // "ファイルごとのＤＢレコードファイルの拡張子(&E)"
  bool CheckBox4 = false;             // "矢印の交差を解消する努力をする"
  std::string LabeledEdit5;           // "新規ファイルのプリフィックス"
  std::string LabeledEditFType;       // "フォルダタイプ"
  std::string LabeledEditFID;         // "フォルダＩＤ"
  std::string LabeledEditFTitle;      // "タイトル"
  std::string LabeledEditFDcrpt;      // "説明"
  std::string LabeledEditRefURL;      // "参照ＵＲＬ（vindlegraph.xml）"
};

// Fills the controls (the two delays shown in seconds: the stored value
// div 10) and keeps a copy of Opt.
void LoadOptions(const TOptFolder& Opt, TFolderDlgControls& Dlg);
// The dialog's copy with every control read back: the delays := the whole
// number typed times 10 (kept within int32), or, for text that is not a
// whole number, the old value div 10 times 10.
void StoreOptions(const TFolderDlgControls& Dlg, TOptFolder& Opt);
// After OK: OptFolder := StoreOptions, path := CurrentFolder (normalised),
// and the option file of CurrentFolder is written with WriteOptFolder, whose
// result it returns. When the options were not the folder's own before
// (OwnedBy), the file becomes its own now, but where its pages go and where
// they are sent was never the user's choice: the output folder (OutPath)
// and the FTP settings are emptied, in OptHtml and OptFtp and in the file,
// until the user sets them in the web dialog.
bool AcceptFolderDlg(const TFolderDlgControls& Dlg, TOptFolder& OptFolder, TOptHtml& OptHtml, TOptFtp& OptFtp,
                     const std::string& CurrentFolder, std::string* Error = nullptr);

} // namespace FolderOptions
