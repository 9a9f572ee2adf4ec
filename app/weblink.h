#pragma once
// TWebDlg: the web dialog. It turns the current folder into a small web
// site: a main page made from the user's template, sub pages per picture
// from a second template, thumbnails, copies of the pictures and of other
// parts, an image map of the scene, file lists and the picture graph as
// XML. It is shown modally from the picture-graph menu (Execute) and runs
// without the user as the main window's automatic web run (IWebRunner).
//
// The unit is split by concern:
//   app/weblink.cpp       the dialog page: fields, buttons, showing and
//                         closing, the automatic run
//   app/weblinkPages.cpp  the run: main page, sub pages, thumbnails, file
//                         lists, copies, and where each output may go
//   app/weblinkTags.cpp   the two tag handlers, quote restoring, URL
//                         encoding and the index tokens
//
// The pages go onto the user's public site, so:
//  - every name a template, key or graph gives (templates of "makepage",
//    "makesubpages" and "parts"; files of "makepage", "imagemap", "map";
//    sub-page, copy and thumbnail names with their prefix and suffix) stays
//    inside its folder (SafePath::ResolveInside): the template folder or
//    the output folder, the one the dialog shows. What is written into the
//    output folder has a plain name that is not hidden and none of the
//    program's own files (OwnFiles::IsPublishableName: not ".htaccess",
//    not the upload list, an option file or a layout). A refused tag
//    writes nothing, says so in the progress memo and the daily log, and
//    the run goes on;
//  - no picture of the folder is ever overwritten: a thumbnail, copy or
//    image-map picture whose target is one of the folder's pictures (the
//    same file, links followed), or that would land in the picture folder
//    as a new picture, is not written (a progress and a log line); a copy
//    onto itself is skipped;
//  - attribute values the program puts in (Ids and file names, the image
//    map's links and alt texts) are HTML-escaped, and names that may begin
//    a link ("$filename", the "filename" tag) can start no scheme
//    (QldIo::LinkSafeName; the image map's own links are "./" and the
//    percent-encoded name); the user's own keys,
//    variations and the short message are HTML by design, except in a
//    folder fed by a remote graph, whose keys came from that server and are
//    escaped as text;
//  - templates are only expanded: nothing a template, key or graph says is
//    run or opened; "makepage" nests at most MaxPageDepth deep;
//  - a run does what is asked again only once: a page of the same template
//    and name, the sub pages, thumbnails and image maps of the same
//    parameters are made once per run (a later tag gives what the first
//    gave), and a run has one budget (TRunBudget) of files written, text
//    expanded and pixels rendered, set by the folder's size, past which the
//    rest is refused with a progress line and a log line.
// Every page, copy and thumbnail is written through a temporary file renamed
// over the old one, so a half page never reaches the server.
//
// The upload of the changed files (the FTP page) plugs in through
// PushPages. A page run and an upload never overlap: while either works the
// other's buttons are disabled and its call refuses, so a page run cannot
// slip in while an upload lets events run.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/FolderOptions.h"
#include "app/WebCanvas.h"
#include "app/WebRunner.h"
#include "foundation/QueldeText.h"
#include "platform/PageProducer.h"

class IWebCanvas;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TWebFtpPage;
class TQuelda;
class TPicDbRecord;

// A run that a template ended (a number parameter that is no number, a page
// that could not be written): the message says which.
class EWebPageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TWebDlg : public QDialog, public IWebRunner {
public:
  static constexpr int32_t MaxPageDepth = 16;
  // Names refused one by one in the progress memo and the daily log; the
  // rest of a run's refusals are counted in one line at its end.
  static constexpr int32_t MaxToldRefusals = 100;
  // What one run may spend. Files written (pages, sub pages, thumbnails,
  // copies, image-map pictures): BudgetFiles plus BudgetFilesPerPicture a
  // picture of the canvas. Text expanded (each template as it is expanded,
  // and what the tags put in): BudgetText plus BudgetTextPerPicture a
  // picture. Pixels rendered for image maps (the asked width times height):
  // BudgetPixels.
  static constexpr int64_t BudgetFiles = 256;
  static constexpr int64_t BudgetFilesPerPicture = 8;
  static constexpr int64_t BudgetText = int64_t{16} << 20;
  static constexpr int64_t BudgetTextPerPicture = int64_t{64} << 10;
  static constexpr int64_t BudgetPixels = int64_t{16} << 20;

  explicit TWebDlg(QWidget* Parent = nullptr);
  ~TWebDlg() override;

  // ---- The automatic run (IWebRunner) ------------------------------------------------------
  void ShowMonitor() override;
  // The folder, its options and the canvas, with SetOptHtml and SetOptFtp.
  void HandOver(const TWebRunRequest& Request) override;
  // With AutoPushPages: pages can be made, the output folder exists and
  // every FTP field is set; else with AutoMakePages: pages can be made and
  // the output folder exists; else false.
  bool CanAutoRun() override;
  // When CanAutoRun: the pages (AutoMakePages), the upload (AutoPushPages),
  // then the dialog closed. A run that ends with an error (a page run that
  // stopped, an upload that failed) shows it and leaves the dialog open.
  void AutoRun() override;

  // The menu's exchange: HandOver, shown modally; on OK the records go back
  // into the request's and the option file's sections "HtmlMaker" and
  // "Ftp". Whether the user chose OK.
  bool Execute(const TWebRunRequest& Request) override;

  // ---- Fields -------------------------------------------------------------------------------
  void SetOptHtml(const FolderOptions::TOptHtml& Opt);
  void SetOptFtp(const FolderOptions::TOptFtp& Opt);
  const FolderOptions::TOptHtml& OptHtml() const { return FOptHtml; }
  const FolderOptions::TOptFtp& OptFtp() const { return FOptFtp; }
  void SetFolder(const std::string& Folder) { FFolder = Folder; }
  void SetOptFolder(const FolderOptions::TOptFolder& Opt) { FOptFolder = Opt; }
  // Lent, not owned; nil for none.
  void SetCanvas(IWebCanvas* Canvas) { FCanvas = Canvas; }
  void ShowFields();

  // ---- The run ------------------------------------------------------------------------------
  // The whole local run. Raises EWebPageError for a tag error that ends it.
  void MakePages();
  // MakePages unless an upload works (EWebPageError then), with the upload
  // page's buttons disabled meanwhile.
  void MakePagesAlone();
  // MakePages for the button: an error shown and put in the progress memo.
  void MakePagesCommand();
  // MainTemplate when it is a path, else the folder + MainTemplate.
  std::string TemplatePath() const;
  // OutPath with a trailing "/"; empty without an OutPath.
  std::string OutputFolder() const;
  bool CanMakePages() const;
  // Why "ページ作成" is not possible now, in the user's words; empty when it
  // is. Shown beside the button while it is disabled.
  std::string WhyNoPages() const;
  bool PageExists() const;
  void UpdateButtons();

  // ---- Tags -----------------------------------------------------------------------------------
  std::string PageProducer1HTMLTag(const std::string& TagName, const PageProducer::TTagParams& Params);
  std::string PageProducer2HTMLTag(const std::string& TagName, const PageProducer::TTagParams& Params);
  // "|||||" a bar, "||||" two double quotes, "|||" two single quotes, "||" a
  // double quote, "|" a single quote.
  static std::string RestoreQuotes(std::string_view Text);
  // Letters, digits, "@", "_", "*", "-" and "." kept, a blank "+", every
  // other byte "%XX".
  static std::string UrlEncode(std::string_view Text);

  // ---- What the last run did ----------------------------------------------------------------
  const TsText& ProgressLines() const { return FProgress; }
  const TsText& ChangedFiles() const { return FChangedFiles; }
  const TsText& OutputFiles() const { return FOutputFiles; }

  // The upload of the changed files, when uploading is set up; empty: none.
  // Whether it went.
  std::function<bool(TWebDlg& Dialog)> PushPages;
  // Told true when the dialog is shown and false when it is hidden (the main
  // window pauses its timer).
  std::function<void(bool Paused)> OnPausedChanged;
  // Opens a page with its program (platform/Opener.h's by default).
  std::function<void(const std::string& FileName)> OpenPage;

  // The controls, for the window's tests.
  QTabWidget* Pages = nullptr;
  QLineEdit* FolderEdit = nullptr;
  QLineEdit* OutPathEdit = nullptr;
  QLineEdit* OutFileEdit = nullptr;
  QCheckBox* CreateFolderCheck = nullptr;
  QLineEdit* TemplateEdit = nullptr;
  QLineEdit* ShortMessageEdit = nullptr;
  QPlainTextEdit* ProgressMemo = nullptr;
  // The upload page "グローバルWeb転送(&G)" (app/weblinkFtp.h).
  TWebFtpPage* FtpPage = nullptr;
  QPlainTextEdit* LocalFileMemo = nullptr;
  QCheckBox* AllFilesCheck = nullptr;
  QPushButton* MakeButton = nullptr;
  QLabel* MakeReasonLabel = nullptr;
  QPushButton* ShowButton = nullptr;
  QPushButton* BrowseOutButton = nullptr;
  QPushButton* BrowseTemplateButton = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  // ---- app/weblinkPages.cpp -------------------------------------------------------------------
  void MakePage(const std::string& Template, const std::string& OutputFile);
  // Sub pages and thumbnails go into the output folder.
  void MakeSubPages(const std::string& Template, const std::string& Prefix, const std::string& Suffix,
                    int32_t LinksMin, int32_t LinksMax, bool CopyImage);
  void MakeThumbnails(int32_t Width, int32_t Height, const std::string& Adjust, int32_t Quality, bool LowerCase,
                      const std::string& Suffix, const std::string& Prefix);
  void MakeThumbnail(const std::string& Source, const std::string& Target, int32_t Quality, int32_t Width,
                     int32_t Height, const std::string& Adjust);
  // Copies Source into the output folder under its own name when needed.
  void CopyPart(const std::string& Source);
  std::string FileList(const std::string& Template, bool Latest, int32_t Limit);
  // The size of the picture Name of the output folder fitted into W x H;
  // 0 x 0 when it cannot be read.
  std::pair<int32_t, int32_t> FittedImageSize(const std::string& FileName, int32_t W, int32_t H,
                                              const std::string& Adjust);
  // A name refused: told in the progress memo and (with LogText) the daily
  // log while the run has told fewer than MaxToldRefusals, else counted.
  void Refused(const std::string& Name, const std::string& LogText);
  // Rel resolved inside Folder into Full; a refusal goes to the progress
  // memo and the daily log.
  bool Inside(const std::string& Folder, const std::string& Rel, std::string& Full, const char* What);
  // Name, a file to write into the output folder, into Full: a publishable
  // name (OwnFiles::IsPublishableName) inside the output folder; a refusal
  // goes to the progress memo and the daily log.
  bool OutputName(const std::string& Name, std::string& Full, const char* What);

  // ---- The run's budget ---------------------------------------------------------------------------
  enum class TSpend { Files, Text, Pixels };
  // What is left of each part, from the folder's size when the run starts.
  struct TRunBudget {
    int64_t Left[3] = {0, 0, 0};
    bool Told[3] = {false, false, false};
  };
  void StartBudget();
  // Takes Amount from the part when that much is left; else nothing is
  // taken, the first refusal of the part is told (What names the tag) and
  // the result is false.
  bool Spend(TSpend Part, int64_t Amount, const std::string& What);
  // Whether Amount more text fits (told as Spend, when it does not).
  bool TextFits(int64_t Amount, const std::string& What);
  // Whether text was refused already: later tags give nothing.
  bool TextSpent() const { return FBudget.Told[static_cast<int>(TSpend::Text)]; }
  // Whether a file was refused already: later tags that make files do nothing.
  bool FilesSpent() const { return FBudget.Told[static_cast<int>(TSpend::Files)]; }
  // A tag's text charged to the budget: empty when it does not fit.
  std::string Charged(std::string Text, const std::string& Tag);
  // Whether what Parts name (a tag and the values it acts on) was made in
  // this run already; the first time, it is noted as made.
  bool MadeBefore(std::initializer_list<std::string_view> Parts);
  static std::string MadeKey(std::initializer_list<std::string_view> Parts);
  // Whether a picture may be written or copied to Target: not one of the
  // folder's pictures, not a new picture in the picture folder. A refusal
  // goes to the progress memo and the daily log.
  bool MayWritePicture(const std::string& Target);
  // Source and Target are the same file.
  static bool SameFile(const std::string& A, const std::string& B);
  // The folder's pictures as device and inode, and the picture folder's.
  void NoteFolderPictures();
  // A line for the progress memo; the memo shows the lines of a run at its
  // end (FlushProgress).
  void Progress(const std::string& Line);
  void FlushProgress() noexcept;
  void AddChanged(const std::string& File);
  void AddOutput(const std::string& File);
  // Writes Text to File (a temporary renamed over it, retried when busy).
  void WritePage(const std::string& Text, const std::string& File);
  // The template file's text (UTF-8, CP932 read as such).
  std::string ReadTemplate(const std::string& FileName);

  // ---- app/weblinkTags.cpp ----------------------------------------------------------------------
  using TVars = std::vector<std::pair<std::string_view, std::string>>;
  // Template with each "$name" of Vars replaced (names in any case, the
  // longest that fits), in one pass: a value that holds "$name" stays as it
  // is.
  static std::string ReplaceVars(std::string_view Template, const TVars& Vars);
  // The parameter as a whole number; raises EWebPageError when it is none.
  static int32_t NumberParam(const std::string& Tag, const PageProducer::TTagParams& Params, const char* Name,
                             const char* Default);
  // The same, with the default for a value that is no number.
  static int32_t NumberOr(const PageProducer::TTagParams& Params, const char* Name, int32_t Default);
  std::string IndexToken(const std::string& Text);
  // A key value of the user's: as it is, or escaped in a remote-fed folder.
  std::string UserHtml(std::string_view Text) const;
  std::string ImageMapTag(const PageProducer::TTagParams& Params, bool Html);
  std::string AreaTag(const PageProducer::TTagParams& Params);
  std::string LinkListTag(const PageProducer::TTagParams& Params, const TsText& Ids, bool ListWithoutTemplate);
  std::string ResizedImageTag(const PageProducer::TTagParams& Params);
  std::string BgColor() const;
  std::string Inlay(const PageProducer::TTagParams& Params) const;
  std::string NowTag(const PageProducer::TTagParams& Params) const;
  std::string KeyRows(const TPicDbRecord& Record, const TPicDbRecord& Definition) const;

  // ---- app/weblink.cpp ---------------------------------------------------------------------------
  void BuildControls();
  void BrowseOutput();
  void BrowseTemplate();
  void ShowPage();
  // The fields of the page into the records.
  void TakeFields();

  FolderOptions::TOptHtml FOptHtml;
  FolderOptions::TOptFtp FOptFtp;
  FolderOptions::TOptFolder FOptFolder;
  std::string FFolder;
  IWebCanvas* FCanvas = nullptr;
  std::string FKeyRows;
  std::string FFileExt;
  std::string FFileName;
  std::string FOutputFolder;
  std::string FTemplateFolder;
  TsText FAreaLines;
  TFolderView2::TImageMapAreas FAreas;
  TsText FLinkedFrom;
  TsText FLinksTo;
  TQuelda* FCurrentItem = nullptr;
  TsText FVariations;
  TsText FChangedFiles;
  TsText FOutputFiles;
  TsText FProgress;
  size_t FShownProgress = 0;
  bool FAllFiles = false;
  bool FRemote = false;
  int32_t FPageDepth = 0;
  bool FToldDepth = false;
  int32_t FRefused = 0;
  TRunBudget FBudget;
  // What this run made already: pages (template and file), sub pages and
  // thumbnails (their parameters), and image maps with what they gave.
  std::set<std::string> FMade;
  struct TMadeMap {
    std::string Html;
    TsText Lines;
    TFolderView2::TImageMapAreas Areas;
  };
  std::map<std::string, TMadeMap> FMadeMaps;
  std::set<std::pair<uint64_t, uint64_t>> FOwnPictures;
  std::pair<uint64_t, uint64_t> FPictureFolderId{0, 0};
  std::string FShortMessage;
};
