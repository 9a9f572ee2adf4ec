// TWebDlg: the run. The main page and the pages it names, the picture
// graph, sub pages per picture, thumbnails, copies of parts and pictures,
// file lists, and the checks on where each output may go.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "app/OwnFiles.h"
#include "app/PicDb.h"
#include "app/WebCanvas.h"
#include "app/weblink.h"
#include "app/weblinkFtp.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "foundation/QueldeLow.h"
#include "foundation/SafePath.h"
#include "foundation/pixelmap.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

// Turns one template run into files in the output folder. MakePages resets the run's state, fixes
// the folders and hands the main template to MakePage, whose tag callback can lead back into
// MakePage, CopyPart, MakeSubPages, MakeThumbnails and FileList. Names taken from templates and
// pictures pass OutputName before a file is made from them, and Spend charges files, text and
// pixels to one budget shared by the whole run. FChangedFiles collects what was written and
// FOutputFiles what belongs to the site; both go to the upload page at the end. A page that cannot
// be written throws EWebPageError, which ends the run.
std::pair<uint64_t, uint64_t> FileId(const struct stat& St) {
  return {static_cast<uint64_t>(St.st_dev), static_cast<uint64_t>(St.st_ino)};
}

// A name without a slash lies in the current folder, hence "."; a file directly under the root
// gives "/" instead of an empty text. "/a/b.htm" gives "/a", without a slash at its end.
std::string FolderOf(const std::string& File) {
  const size_t slash = File.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : File.substr(0, slash));
}

// An empty folder stays empty instead of turning into "/", so MakePages can still tell that no
// output folder was set.
std::string WithSlash(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '/') return Folder;
  return Folder + "/";
}

// The fit word of thumbnails and resized images.
TFitMode FitModeOf(const std::string& Word) {
  // An unknown or empty word falls back to Inscribed, so a misspelt adjust does not fail the tag.
  const std::string w = Low::LowerCase(Word);
  if (w == "samearea") return TFitMode::SameArea;
  if (w == "fixedhor") return TFitMode::FixedHor;
  if (w == "fixedver") return TFitMode::FixedVer;
  return TFitMode::Inscribed;
}

// The picture's size W x H fitted into the frame, each edge snapped to a
// whole pixel: the thumbnail's real size.
std::pair<int32_t, int32_t> FittedSize(int32_t W, int32_t H, int32_t FrameW, int32_t FrameH, const std::string& Adjust) {
  const TFitFrame frame =
      QueldeLow::MakeFitFrame(TRectF{0, 0, static_cast<double>(FrameW), static_cast<double>(FrameH)},
                              FitModeOf(Adjust), TFitAlign::Center);
  TRectF r{0, 0, 0, 0};
  QueldeLow::FitRect(TRectF{0, 0, static_cast<double>(W), static_cast<double>(H)}, frame, true, r);
  // The edges are rounded one by one and then subtracted, which can differ from rounding the
  // width: edges at 13.4 and 66.6 become 13 and 67, so 54 pixels, although the exact width is
  // 53.2.
  const int32_t w = Low::Round32(r.Right) - Low::Round32(r.Left);
  const int32_t h = Low::Round32(r.Bottom) - Low::Round32(r.Top);
  // A reversed rectangle becomes 0, which MakeThumbnail takes as nothing to make.
  return {std::max(w, 0), std::max(h, 0)};
}

} // namespace

// ---- Bookkeeping -----------------------------------------------------------------------------------------

void TWebDlg::Progress(const std::string& Line) { FProgress.push_back(Line); }

// Runs from a destructor in MakePages, possibly while an EWebPageError unwinds, so no exception
// may leave it. FShownProgress counts the lines already shown; a second call appends just the
// newer ones.
void TWebDlg::FlushProgress() noexcept {
  if (!ProgressMemo || FShownProgress >= FProgress.size()) return;
  try {
    std::string text;
    for (size_t i = FShownProgress; i < FProgress.size(); ++i) text += (text.empty() ? "" : "\n") + FProgress[i];
    ProgressMemo->appendPlainText(QString::fromStdString(text));
  } catch (...) {
  }
  // Moves on even when the append failed, so those lines are not tried again.
  FShownProgress = FProgress.size();
}

void TWebDlg::AddChanged(const std::string& File) { FChangedFiles.push_back(File); }
// Keeps duplicates: CopyPart adds its target on each parts tag, so a part named twice stands here
// twice.
void TWebDlg::AddOutput(const std::string& File) { FOutputFiles.push_back(File); }

// Counts refusals past the limit too, so that MakePages can report the rest as one number. LogText
// is empty when the path check has already logged the reason.
void TWebDlg::Refused(const std::string& Name, const std::string& LogText) {
  if (++FRefused > MaxToldRefusals) return;
  Progress("<拒否>:" + Name);
  if (!LogText.empty()) QldIo::LogLine(LogText);
}

// Resolves Rel below Folder into Full, which the caller may use only after a true result. An empty
// Folder is refused before either path check runs.
bool TWebDlg::Inside(const std::string& Folder, const std::string& Rel, std::string& Full, const char* What) {
  // Past the refusals told one by one, a path is checked without its log
  // line first.
  const bool quiet = FRefused >= MaxToldRefusals;
  if (!Folder.empty() && (!quiet || SafePath::IsSafeRelative(Folder, Rel)) &&
      SafePath::ResolveInside(Folder, Rel, Full, std::string("web ") + What))
    return true;
  Refused(Rel, Folder.empty() ? std::string("web ") + What + " refused, no folder: " + Rel : std::string());
  return false;
}

// Two gates for a name about to be written: the name by itself must be publishable, then it must
// resolve inside FOutputFolder. FOutputFolder therefore has to be set first, as MakePages does
// before its first call.
bool TWebDlg::OutputName(const std::string& Name, std::string& Full, const char* What) {
  if (!OwnFiles::IsPublishableName(Name)) {
    Refused(Name, std::string("web ") + What +
                      " refused (not a plain name, a hidden name or one of the program's own files): " +
                      QldIo::Excerpt(Name));
    return false;
  }
  return Inside(FOutputFolder, Name, Full, What);
}

// ---- The run's budget --------------------------------------------------------------------------------

void TWebDlg::StartBudget() {
  // A negative count is taken as no pictures, so the allowance does not fall below its fixed part.
  // Files and text grow with the number of pictures, as sub pages and thumbnails do; pixels do
  // not.
  const int64_t pictures = FCanvas ? std::max(FCanvas->PictureCount(), 0) : 0;
  FBudget = TRunBudget{};
  FBudget.Left[static_cast<int>(TSpend::Files)] = BudgetFiles + BudgetFilesPerPicture * pictures;
  FBudget.Left[static_cast<int>(TSpend::Text)] = BudgetText + BudgetTextPerPicture * pictures;
  FBudget.Left[static_cast<int>(TSpend::Pixels)] = BudgetPixels;
}

// Takes Amount whole or not at all: with 10 left, a request for 12 is refused and the 10 remain,
// so a smaller one can still pass. Callers must ask before they write, not after.
bool TWebDlg::Spend(TSpend Part, int64_t Amount, const std::string& What) {
  const int k = static_cast<int>(Part);
  if (Amount <= FBudget.Left[k]) {
    // A negative amount takes nothing, so it cannot raise the budget.
    FBudget.Left[k] -= std::max<int64_t>(Amount, 0);
    return true;
  }
  // Each kind of budget is reported once per run; StartBudget clears the marks.
  if (!FBudget.Told[k]) {
    FBudget.Told[k] = true;
    // Both tables are indexed by the value of TSpend, so their order must follow the enum: files,
    // text, pixels.
    static constexpr const char* Names[] = {"ファイル数", "テキスト量", "画素数"};
    static constexpr const char* LogNames[] = {"files written", "text expanded", "pixels rendered"};
    Progress("<中止>:" + What + "（1回の作成の上限の" + Names[k] + "を超えるため、以後は作りません）");
    QldIo::LogLine(std::string("web run: its budget of ") + LogNames[k] + " is spent; " + QldIo::Excerpt(What) +
                   " and the rest of that kind refused");
  }
  return false;
}

// Asks without charging, for loops that build up a long text which Charged pays for at the end;
// charging here too would count it twice.
bool TWebDlg::TextFits(int64_t Amount, const std::string& What) {
  if (Amount <= FBudget.Left[static_cast<int>(TSpend::Text)]) return true;
  // Called for its message: Amount is larger than what is left, so this takes nothing and returns
  // false.
  return Spend(TSpend::Text, Amount, What);
}

// A tag's text enters the page whole or not at all. If the budget does not cover it, the tag
// becomes empty instead of being cut in the middle of its markup.
std::string TWebDlg::Charged(std::string Text, const std::string& Tag) {
  if (!Spend(TSpend::Text, static_cast<int64_t>(Text.size()), "<#" + Tag + ">")) return {};
  return Text;
}

// Each part ends with a NUL, so neighbours cannot run together: "ab", "c" and "a", "bc" give
// different keys.
std::string TWebDlg::MadeKey(std::initializer_list<std::string_view> Parts) {
  std::string key;
  for (const std::string_view p : Parts) {
    key.append(p);
    key += '\0';
  }
  return key;
}

// Asks and records in one step: the first call with some parts gives false, later ones true. Call
// it after the checks that may refuse, or a refused request would count as made.
bool TWebDlg::MadeBefore(std::initializer_list<std::string_view> Parts) {
  return !FMade.insert(MadeKey(Parts)).second;
}

// Compares device and inode after following links, so two spellings of one path count as the same
// file. If either file is missing the answer is false. The copy steps ask this so that a file is
// not copied onto itself.
bool TWebDlg::SameFile(const std::string& A, const std::string& B) {
  struct stat a {}, b {};
  return ::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0 && FileId(a) == FileId(b);
}

// Takes a snapshot of the picture folder and its pictures for MayWritePicture, so it must run
// before the first output is written. Identities are kept instead of paths, so a link that leads
// to a picture is recognized as that picture. Files that cannot be looked up are left out.
void TWebDlg::NoteFolderPictures() {
  FOwnPictures.clear();
  FPictureFolderId = {0, 0};
  struct stat st {};
  if (!FFolder.empty() && ::stat(FFolder.c_str(), &st) == 0) FPictureFolderId = FileId(st);
  if (!FCanvas) return;
  PictureOps::TPictureFiles files;
  FCanvas->ListPictureFiles(files);
  for (const PictureOps::TPictureFile& f : files)
    if (::stat(f.FileName.c_str(), &st) == 0) FOwnPictures.insert(FileId(st));
}

// Guards the picture folder in two ways: an output may not overwrite one of its pictures, nor add
// a new picture file to it. The second test looks up the target's folder, since the target itself
// may not exist yet. It needs the snapshot of NoteFolderPictures.
bool TWebDlg::MayWritePicture(const std::string& Target) {
  struct stat st {};
  const char* why = nullptr;
  if (::stat(Target.c_str(), &st) == 0 && FOwnPictures.count(FileId(st)))
    why = "it is a picture of the folder";
  else if (OwnFiles::IsPictureFileName(QldIo::ExtractFileName(Target)) && ::stat(FolderOf(Target).c_str(), &st) == 0 && FileId(st) == FPictureFolderId)
    why = "it would become a picture of the folder";
  if (!why) return true;
  Refused(Target, std::string("web output not written (") + why + "): " + Target);
  return false;
}

// Turns a write failure into EWebPageError, the error that ends the run. Callers list the page
// after this returns, so a failed page does not become pending for upload.
void TWebDlg::WritePage(const std::string& Text, const std::string& File) {
  try {
    QldIo::WriteStringToFileRetry(Text, File, 100, 500, false);
  } catch (const std::exception& e) {
    throw EWebPageError(std::string("ページを書けません: ") + e.what());
  }
}

// Throws instead of giving an empty text, since an empty page would then replace the last good
// one.
std::string TWebDlg::ReadTemplate(const std::string& FileName) {
  std::string text;
  if (!QueldeLow::LoadTextFromFile(FileName, text)) throw EWebPageError("テンプレートを読めません: " + FileName);
  return text;
}

// ---- The run ---------------------------------------------------------------------------------------------

std::string TWebDlg::TemplatePath() const {
  // A bare name is looked up in the picture folder; a text with a slash or backslash is taken as a
  // path as it stands.
  const std::string& t = FOptHtml.MainTemplate;
  if (t.find('/') != std::string::npos || t.find('\\') != std::string::npos) return t;
  return WithSlash(FFolder) + t;
}

std::string TWebDlg::OutputFolder() const { return WithSlash(FOptHtml.OutPath); }

// The order of the steps matters: the output folder is set before names are checked, the pictures
// are noted before the first write, and the budget and the made marks are reset before MakePage.
// An EWebPageError leaves midway: files written so far stay, but SetPageRun is not reached.
void TWebDlg::MakePages() {
  TakeFields();
  if (Pages) Pages->setCurrentIndex(0);
  FProgress.clear();
  FShownProgress = 0;
  if (ProgressMemo) ProgressMemo->clear();
  // The memo takes the run's lines at its end, also when a tag ends it:
  // laying out a line at a time would cost more than the pages.
  struct TShowProgress {
    TWebDlg& Dlg;
    ~TShowProgress() { Dlg.FlushProgress(); }
  } showProgress{*this};
  if (LocalFileMemo) LocalFileMemo->clear();
  FChangedFiles.clear();
  FOutputFiles.clear();
  // The check box counts for one run. It is read and cleared at once, so a run that fails uses it
  // up as well.
  FAllFiles = AllFilesCheck && AllFilesCheck->isChecked();
  if (AllFilesCheck) AllFilesCheck->setChecked(false);
  FOutputFolder = OutputFolder();
  if (FOutputFolder.empty()) throw EWebPageError("出力先フォルダがありません");
  std::string mainPage;
  // Checked before the folder is created, so an unusable main page name leaves nothing on the
  // disk.
  if (!OutputName(FOptHtml.OutFile, mainPage, "main page"))
    throw EWebPageError("出力HTMLファイル名に使えない名前です: " + FOptHtml.OutFile);
  QldIo::ForceFileFolder(FOutputFolder + "x");
  // Decides in UserHtml and KeyRows whether texts of the pictures are escaped, so it must be set
  // before a tag is expanded.
  FRemote = FCanvas && FCanvas->RemoteFed();
  FVariations.clear();
  std::string keyFile;
  // The key file's name comes from the folder's options and must resolve inside the folder. If a
  // test fails the run goes on without variations, and the inlay tags give nothing.
  if (!FOptFolder.Format.empty() && SafePath::IsSafeRelative(FFolder, FOptFolder.Format) &&
      SafePath::ResolveInside(FFolder, FOptFolder.Format, keyFile, "key file") &&
      QldIo::KindAt(keyFile) == QldIo::TPathKind::File)
    FVariations = QueldeLow::SplitLines(QldIo::ReadBetweenMarkers(keyFile, "<variations>", "</variations>"));
  const std::string main = TemplatePath();
  // The templates and parts that tags name are looked up here, in the main template's folder,
  // which need not be the picture folder.
  FTemplateFolder = WithSlash(FolderOf(main));
  NoteFolderPictures();
  FPageDepth = 0;
  FToldDepth = false;
  FRefused = 0;
  FMade.clear();
  FMadeMaps.clear();
  StartBudget();
  // Marks the main page as made, so a makepage tag that names the same template and output does
  // not start it again from within itself.
  MadeBefore({"makepage", main, mainPage});
  MakePage(main, mainPage);

  const std::string graph = FOutputFolder + "vindlegraph.xml";
  Progress("<作成>:vindlegraph.xml");
  if (FCanvas) WritePage(FCanvas->BuildVindleGraphXml(), graph);
  AddChanged(graph);
  AddOutput(graph);
  // With a limit of 20, for example, 23 refusals would add one line here for the other 3.
  if (FRefused > MaxToldRefusals) {
    const std::string more = std::to_string(FRefused - MaxToldRefusals);
    Progress("<拒否>:ほか " + more + " 件");
    QldIo::LogLine("web run: " + more + " more names refused");
  }
  Progress("---end---");

  if (LocalFileMemo) {
    const std::set<std::string> changed(FChangedFiles.begin(), FChangedFiles.end());
    std::string text;
    // The mark is six columns wide when a Japanese character takes two, so six blanks keep the
    // names in line.
    for (const std::string& f : FOutputFiles) text += (changed.count(f) ? "<更新>" : "      ") + f + "\n";
    LocalFileMemo->setPlainText(QString::fromStdString(text));
  }
  // What changed is pending upload from now on, until its put succeeds.
  if (FtpPage) FtpPage->SetPageRun(FOutputFolder, FChangedFiles, FOutputFiles);
}

// Expands one template into one file. The callback may come back here for a makepage tag, so an
// inner page is written before the page that names it. The areas are cleared at each start, inner
// pages included, so an area tag must follow its imagemap tag with no makepage between them.
void TWebDlg::MakePage(const std::string& Template, const std::string& OutputFile) {
  FAreaLines.clear();
  FAreas.clear();
  // The page's file and its template's text are taken before the pages it
  // makes take theirs.
  if (!Spend(TSpend::Files, 1, "makepage " + OutputFile)) return;
  const std::string text = ReadTemplate(Template);
  if (!Spend(TSpend::Text, static_cast<int64_t>(text.size()), "makepage " + OutputFile)) return;
  // Counts the pages being expanded at this moment, which the makepage tag compares with
  // MaxPageDepth; both ways out of the expansion take it back.
  ++FPageDepth;
  std::string page;
  try {
    page = PageProducer::Expand(text, [this](const std::string& Tag, const PageProducer::TTagParams& Params) {
      // Once the text budget is spent, tags are not handled at all, so those that make files stop
      // as well; the template's plain text is still written.
      if (TextSpent()) return std::string();
      return Charged(PageProducer1HTMLTag(Tag, Params), Tag);
    });
  } catch (...) {
    --FPageDepth;
    throw;
  }
  --FPageDepth;
  // Written without a look at the old file, so this page counts as changed on each run;
  // MakeSubPages compares first.
  WritePage(page, OutputFile);
  Progress("<作成>:" + OutputFile);
  AddChanged(OutputFile);
  AddOutput(OutputFile);
}

// The copy keeps just the file name, so a part from a subfolder lands directly in the output
// folder. It is listed as output before the age test, because a part that is up to date still
// belongs to the site. A missing source is passed over.
void TWebDlg::CopyPart(const std::string& Source) {
  if (QldIo::KindAt(Source) != QldIo::TPathKind::File) return;
  std::string target;
  if (!OutputName(QldIo::ExtractFileName(Source), target, "part")) return;
  AddOutput(target);
  if (SameFile(Source, target)) return;
  // An existing target stays unless IsNewer reports the source as the newer file.
  if (QldIo::KindAt(target) == QldIo::TPathKind::File && !QldIo::IsNewer(target, Source)) return;
  if (!MayWritePicture(target) || !Spend(TSpend::Files, 1, "parts " + target)) return;
  try {
    QldIo::CopyFileByStream(Source, target, false);
  } catch (const std::exception& e) {
    throw EWebPageError(std::string("コピーできません: ") + e.what());
  }
  Progress("<copy>:" + target);
  AddChanged(target);
}

// Makes a page for each picture whose number of outgoing links lies within the limits.
// PageProducer2HTMLTag learns about the picture from the members set in the loop, such as
// FCurrentItem, FLinksTo, FKeyRows and FFileName, so they must be set before Expand.
void TWebDlg::MakeSubPages(const std::string& Template, const std::string& Prefix, const std::string& Suffix,
                           int32_t LinksMin, int32_t LinksMax, bool CopyImage) {
  TPicDbRecord definition;
  // Without a definition the pages are still made, with no rows for the qldkeydata tag.
  bool haveDefinition = false;
  std::string keyFile;
  if (!FOptFolder.Format.empty() && SafePath::IsSafeRelative(FFolder, FOptFolder.Format) &&
      SafePath::ResolveInside(FFolder, FOptFolder.Format, keyFile, "key file") &&
      QldIo::KindAt(keyFile) == QldIo::TPathKind::File) {
    definition.LoadFromFile(keyFile);
    haveDefinition = true;
  }
  if (!FCanvas) return;
  const std::string text = ReadTemplate(Template);
  PictureOps::TPictureFiles files;
  FCanvas->ListPictureFiles(files);
  const auto handler = [this](const std::string& Tag, const PageProducer::TTagParams& Params) {
    if (TextSpent()) return std::string();
    return Charged(PageProducer2HTMLTag(Tag, Params), Tag);
  };
  for (const PictureOps::TPictureFile& f : files) {
    FCurrentItem = f.Item;
    const std::string name = QldIo::ExtractFileName(f.FileName);
    TFvFileInfo info;
    FCanvas->GetLinkedFiles(name, info);
    FLinkedFrom = info.LinkedFrom;
    FLinksTo = info.LinksTo;
    const auto links = static_cast<int64_t>(FLinksTo.size());
    // Both limits are inclusive: linksmin=1 with linksmax=1 picks the pictures with exactly one
    // link.
    if (links < LinksMin || links > LinksMax) continue;
    const std::string bare = QldIo::ChangeFileExt(name, "");
    std::string page;
    // With prefix "p_" and suffix "_s", cat.jpg gives p_cat_s.htm.
    if (!OutputName(Prefix + bare + Suffix + ".htm", page, "sub page")) continue;
    std::string copy;
    // Asked even when no copy is wanted, because the picture's file is listed as output either
    // way. A refused name here does not stop the page.
    const bool copyNamed = OutputName(name, copy, "picture copy");
    // The template is read once but charged for each page. The loop ends on a refusal, since the
    // next picture would ask for the same amount.
    if (!Spend(TSpend::Text, static_cast<int64_t>(text.size()), "makesubpages " + page)) break;
    // Cleared for each picture, so one without a record does not show the rows of the picture
    // before it.
    FKeyRows.clear();
    const std::string recordFile = QldIo::ChangeFileExt(f.FileName, "." + FOptFolder.DbExt);
    if (haveDefinition && QldIo::KindAt(recordFile) == QldIo::TPathKind::File) {
      TPicDbRecord record;
      // An unreadable record costs this page its rows, not the run.
      try {
        record.LoadFromFile(recordFile);
        FKeyRows = KeyRows(record, definition);
      } catch (const std::exception& e) {
        QldIo::LogLine(std::string("key record not read: ") + e.what());
      }
    }
    FFileName = bare;
    FFileExt = QldIo::ExtractFileExt(name);
    const std::string expanded = PageProducer::Expand(text, handler);
    // A page left alone is listed as output but not as changed, so it does not become pending for
    // upload again.
    bool write = FAllFiles || QldIo::KindAt(page) != QldIo::TPathKind::File;
    if (!write) {
      std::string old;
      // A result other than 0 means the old page could not be read; it is then written anew.
      write = Low::ReadWholeFile(page, old) != 0 || !Low::SameText(old, expanded);
    }
    if (write) {
      if (!Spend(TSpend::Files, 1, "makesubpages " + page)) break;
      WritePage(expanded, page);
      Progress("<作成>:" + page);
      AddChanged(page);
    }
    AddOutput(page);
    if (!copyNamed) continue;
    AddOutput(copy);
    // Spend stands last in the chain because asking it already charges: a copy that is up to date
    // or refused must cost nothing.
    if (CopyImage && !SameFile(f.FileName, copy) &&
        (QldIo::KindAt(copy) != QldIo::TPathKind::File || QldIo::IsNewer(copy, f.FileName)) &&
        MayWritePicture(copy) && Spend(TSpend::Files, 1, "makesubpages " + copy)) {
      try {
        QldIo::CopyFileByStream(f.FileName, copy, false);
      } catch (const std::exception& e) {
        throw EWebPageError(std::string("コピーできません: ") + e.what());
      }
      Progress("<copy>:" + copy);
      AddChanged(copy);
    }
  }
  // No picture is current outside the loop; value and urlvalue give nothing while this is null.
  FCurrentItem = nullptr;
}

void TWebDlg::MakeThumbnails(int32_t Width, int32_t Height, const std::string& Adjust, int32_t Quality,
                             bool LowerCase, const std::string& Suffix, const std::string& Prefix) {
  if (!FCanvas) return;
  PictureOps::TPictureFiles files;
  FCanvas->ListPictureFiles(files);
  for (const PictureOps::TPictureFile& f : files) {
    const std::string name = QldIo::ExtractFileName(f.FileName);
    std::string ext = QldIo::ExtractFileExt(name);
    // The extension .jpg counts in upper or lower case; .jpeg and other formats get no thumbnail.
    if (Low::UpperCase(ext) != ".JPG") continue;
    if (LowerCase) ext = Low::LowerCase(ext);
    std::string thumb;
    // Photo.JPG with suffix "_s" becomes Photo_s.jpg, or Photo_s.JPG when LowerCase is off.
    if (!OutputName(Prefix + QldIo::ChangeFileExt(name, "") + Suffix + ext, thumb, "thumbnail")) continue;
    AddOutput(thumb);
    // Age alone decides: a thumbnail that is up to date stays even if the tag now asks for another
    // size or quality.
    if (QldIo::KindAt(thumb) == QldIo::TPathKind::File && !QldIo::IsNewer(thumb, f.FileName)) continue;
    if (!MayWritePicture(thumb)) continue;
    if (!Spend(TSpend::Files, 1, "makethumbnails " + thumb)) break;
    MakeThumbnail(f.FileName, thumb, Quality, Width, Height, Adjust);
    Progress("<make>:" + thumb);
    AddChanged(thumb);
  }
}

void TWebDlg::MakeThumbnail(const std::string& Source, const std::string& Target, int32_t Quality, int32_t Width,
                            int32_t Height, const std::string& Adjust) {
  // The size first, from the file's header: the decoder then reduces the
  // picture as far as the thumbnail allows (at least its size plus one).
  QldIo::TPictureSize size;
  if (!QldIo::ReadPictureSize(Source, size) || size.Width <= 0 || size.Height <= 0) return;
  const auto [tw, th] = FittedSize(size.Width, size.Height, Width, Height, Adjust);
  if (tw <= 0 || th <= 0) return;
  // The larger ratio is taken so that the drawn picture covers both edges. For 4000 x 3000 and a
  // thumbnail of 80 x 60, 81/4000 is 0.02025 and 61/3000 about 0.0203; the latter gives about 81.3
  // x 61 pixels.
  const double scale = std::max(static_cast<double>(tw + 1) / size.Width, static_cast<double>(th + 1) / size.Height);
  // A thumbnail that fails is logged and passed over; unlike a failed page it does not end the
  // run.
  try {
    if (scale >= 1) {
      // Never enlarged: the picture as it is.
      QldIo::TPictureRead read = QldIo::ReadPixelMap(&TPixelMapRGB::Make, Source, -1, {});
      if (!read.Decoded || !read.Map) return;
      // The picture is encoded again at the asked quality, so the target is not a byte copy of the
      // source.
      read.Map->JpegQuality = Quality;
      QldIo::TrySavePixelMap(*read.Map, Target, 100, 500, false);
      return;
    }
    // The hint is the scaled length of the shorter side, rounded up and at least 1.
    const int32_t hint = std::max(static_cast<int32_t>(std::ceil(std::min(size.Width, size.Height) * scale)), 1);
    QldIo::TPictureRead read = QldIo::ReadPixelMap(&TPixelMapRGB::Make, Source, hint, {});
    if (!read.Decoded || !read.Map || read.Map->Width() <= 0) return;
    TPixelMapRGB thumb;
    thumb.SetSize(tw, th);
    // Painted white first, so a pixel the drawing does not reach is white.
    thumb.SetColor(0xFFFFFF);
    thumb.Clear();
    // The decoder may have reduced the picture already, so the remaining scale comes from the
    // width it really gave: 0.02 of 4000 is 80, and a map 500 wide needs 80 / 500 = 0.16.
    const double s = scale * size.Width / read.Map->Width();
    thumb.DrawRect(*read.Map, 0, 0, read.Map->Width(), read.Map->Height(), 0, 0, s, 1.0f, 1);
    thumb.JpegQuality = Quality;
    QldIo::TrySavePixelMap(thumb, Target, 100, 500, false);
  } catch (const std::exception& e) {
    QldIo::LogLine("thumbnail not written: " + Target + ": " + e.what());
  }
}

// Reads the size from the file on the disk, so a resized picture must exist before the page that
// names it is expanded. Other formats and unreadable files give 0 x 0.
std::pair<int32_t, int32_t> TWebDlg::FittedImageSize(const std::string& FileName, int32_t W, int32_t H,
                                                     const std::string& Adjust) {
  const std::string ext = Low::UpperCase(QldIo::ExtractFileExt(FileName));
  if (ext != ".JPG" && ext != ".BMP") return {0, 0};
  QldIo::TPictureSize size;
  if (!QldIo::ReadPictureSize(FileName, size) || size.Width <= 0 || size.Height <= 0) return {0, 0};
  return FittedSize(size.Width, size.Height, W, H, Adjust);
}

std::string TWebDlg::FileList(const std::string& Template, bool Latest, int32_t Limit) {
  if (!FCanvas) return {};
  PictureOps::TPictureFiles files;
  FCanvas->ListPictureFiles(files);
  struct TEntry {
    std::string Key;
    std::string Time;
    std::string Name;
    TQuelda* Item;
  };
  std::vector<TEntry> entries;
  for (const PictureOps::TPictureFile& f : files) {
    int64_t seconds = 0;
    // A file whose time cannot be read is left out of the list.
    if (!PictureOps::FileTime(f.FileName, seconds)) continue;
    const std::string time = PictureOps::PlainTime(seconds);
    const std::string name = QldIo::ExtractFileName(f.FileName);
    // The name follows the time in the key, so files of the same time are ordered by name.
    entries.push_back({time + name, time, name, f.Item});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& A, const TEntry& B) { return A.Key < B.Key; });
  // Reverses names as well as times: files of the same time then run from the last name to the
  // first.
  if (Latest) std::reverse(entries.begin(), entries.end());
  // A limit below 1 lists the whole folder; the filelist tag passes -1 when none is given.
  const size_t count = Limit < 1 ? entries.size() : std::min(entries.size(), static_cast<size_t>(Limit));
  const std::string restored = RestoreQuotes(Template);
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    // Looks at the text so far plus one bare template. The caller charges the exact sum and would
    // drop the whole list if it were too long, so the loop stops early instead.
    if (!TextFits(static_cast<int64_t>(out.size() + restored.size()), "<#filelist>")) break;
    const TEntry& e = entries[i];
    const auto key = [&](std::string_view K) { return UserHtml(PictureOps::KeysValue(e.Item, K)); };
    // The file name is escaped in both cases, while the picture's own texts go through UserHtml,
    // which depends on FRemote.
    out += ReplaceVars(restored, {{"filename", QueldeLow::HtmlEscape(QldIo::LinkSafeName(e.Name))},
                                  {"datetime", e.Time},
                                  {"id", key("id")},
                                  {"comment", key("comment")},
                                  {"title", key("title")},
                                  {"name", key("name")},
                                  {"age", key("age")},
                                  {"story", key("story")},
                                  {"pc", "%"}});
    out += "\r\n";
  }
  return out;
}
