// TAppForm: the console and scripts. The console memo shows what the canvas
// and the window report and takes one-word commands; a script (a text of
// command lines) runs one line per timer pass; "spreaddb" splits the
// folder's "db.txt" into files.
//
// Text from files (scripts, "db.txt") opens no path beyond the plain file
// names "db.txt" names inside the folder, and runs no program.

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "app/Main.h"
#include "app/OwnFiles.h"
#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/QueldaTree.h"
#include "platform/Trash.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// Replaces every From (ASCII case ignored) by To.
std::string ReplaceIgnoringCase(const std::string& S, std::string_view From, std::string_view To) {
  const std::string upper = Low::UpperCase(S);
  const std::string from = Low::UpperCase(From);
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = upper.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(S, pos, hit - pos);
    out.append(To);
  }
  out.append(S, pos, std::string::npos);
  return out;
}

// Adds Text to the console memo as a line of its own, ended by a line
// break: the caret at the end then stands on an empty line, so the next
// word typed there is a line of its own instead of running on behind the
// last message (where Enter would take the message for the command). A
// line the user left open is ended first.
void AddLine(QPlainTextEdit& Memo, const QString& Text) {
  QScrollBar* bar = Memo.verticalScrollBar();
  const bool atBottom = bar->value() == bar->maximum();
  const bool lineOpen = !Memo.document()->lastBlock().text().isEmpty();
  QTextCursor end(Memo.document());
  end.movePosition(QTextCursor::End);
  end.insertText((lineOpen ? QStringLiteral("\n") : QString()) + Text + QStringLiteral("\n"));
  if (atBottom) bar->setValue(bar->maximum());
}

constexpr TCharSet Blanks(" ");

// The mark that starts a block of "db.txt", and the file name after it.
constexpr std::string_view BlockMark = "■";

// What "spreaddb" leaves out, told in the daily log and the console: the
// first MaxTold one by one, the rest as a count, so a "db.txt" of many
// refused blocks costs no more than its size.
class TRefusals {
public:
  static constexpr size_t MaxTold = 20;
  explicit TRefusals(std::function<void(const std::string&)> Console) : FConsole(std::move(Console)) {}
  void Add(const std::string& Log, const std::string& Console) {
    if (++FCount > MaxTold) return;
    QldIo::LogLine("spreaddb: " + Log);
    FConsole(Console);
  }
  void Flush() {
    if (FCount <= MaxTold) return;
    const std::string more = std::to_string(FCount - MaxTold);
    QldIo::LogLine("spreaddb: " + more + " more blocks left out");
    FConsole("ほか " + more + " 件は書きませんでした");
  }

private:
  std::function<void(const std::string&)> FConsole;
  size_t FCount = 0;
};

// Whether the entry Name of the folder Dir, whose lstat is St, is a regular
// file that holds exactly Text. Only a file of Text's size is read (into
// Buffer, one byte more to tell a file that grew meanwhile), never through
// a link.
bool HoldsAlready(int Dir, const std::string& Name, const struct stat& St, std::string_view Text,
                  std::string& Buffer) {
  if (!S_ISREG(St.st_mode) || St.st_size != static_cast<off_t>(Text.size())) return false;
  const int fd = ::openat(Dir, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  Buffer.resize(Text.size() + 1);
  size_t got = 0;
  while (got < Buffer.size()) {
    const ssize_t r = ::read(fd, Buffer.data() + got, Buffer.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  return got == Text.size() && std::string_view(Buffer.data(), got) == Text;
}

// Flushes the file system that holds Folder: every file written into it
// reaches the disk, with one wait for all of them. 0, or the errno.
int SyncFileSystemOf(const std::string& Folder) {
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

} // namespace

// ---- Output -------------------------------------------------------------------------------------

std::string TAppForm::DecodeEntities(const std::string& Text) {
  std::string s = ReplaceIgnoringCase(Text, "&amp;", "&");
  s = ReplaceIgnoringCase(s, "&nbsp;", " ");
  s = ReplaceIgnoringCase(s, "&lt;", "<");
  s = ReplaceIgnoringCase(s, "&gt;", ">");
  s = ReplaceIgnoringCase(s, "&quot;", "\"");
  return ReplaceIgnoringCase(s, "<br>", "\r\n");
}

void TAppForm::ConsoleMessage(const std::string& Command, const std::string& Name, const std::string& Text) {
  const bool cls = Low::LowerCase(Command) == "cls";
  QPlainTextEdit* host = FFullScreen.Memo;
  if (host && FFullScreen.CanvasDocked && FFullScreen.CanvasDocked()) {
    if (cls) {
      host->clear();
      host->appendPlainText(Q(Text + " " + StatusText + "  "));
    } else {
      std::string name = DecodeEntities(Name);
      if (!name.empty()) name += " = ";
      // Straight onto the text, without a line break of its own.
      QTextCursor end(host->document());
      end.movePosition(QTextCursor::End);
      end.insertText(Q("■" + name + DecodeEntities(Text) + "  "));
    }
    host->viewport()->repaint();
    return;
  }
  if (cls) {
    Memo1->clear();
    AddLine(*Memo1, Q(Text));
  } else {
    std::string name = DecodeEntities(Name);
    if (!name.empty()) name += "＝";
    AddLine(*Memo1, QString());
    AddLine(*Memo1, Q("■" + name + DecodeEntities(Text) + "  "));
  }
  if (host) host->viewport()->repaint();
}

void TAppForm::ConsoleLine(const std::string& Text) { ConsoleMessage("", "", Text); }

// ---- Console words --------------------------------------------------------------------------------

bool TAppForm::FormKeyDown(int Key) {
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter) return false;
  const QString text = Memo1->toPlainText();
  const int caret = std::min<int>(Memo1->textCursor().position(), text.size());
  int from = caret;
  while (from > 0 && text[from - 1] != QChar('\n') && text[from - 1] != QChar('\r')) --from;
  const std::string line = text.mid(from, caret - from).toStdString();
  RunCommand([this, &line] { RunConsoleLine(line); });
  return true;
}

void TAppForm::RunConsoleLine(const std::string& Line) {
  const size_t blank = Line.find(' ');
  const std::string typed = Line.substr(0, blank);
  const std::string argument = blank == std::string::npos ? std::string() : Line.substr(blank + 1);
  const std::string word = Low::LowerCase(typed);
  auto add = [this](const std::string& Text) { AddLine(*Memo1, Q(Text)); };
  auto fontStep = [this](int Step) {
    QFont font = Memo1->font();
    if (font.pointSize() > 0) font.setPointSize(std::max(1, font.pointSize() + Step));
    else font.setPixelSize(std::max(1, font.pixelSize() + Step));
    Memo1->setFont(font);
  };
  // The chain words: the springs off, the pictures shown, untangling on.
  auto chain = [this](bool RemoveLinks) {
    FView->SetSpringMode(0);
    if (RemoveLinks) FView->RemoveAllLinks();
    FView->ShowAllPictures();
    OptFolder.UnTangleOn = true;
  };

  if (word == "cls") {
    Memo1->clear();
  } else if (word == "zo") {
    FView->SetEase(0.07);
    FView->ZoomToAll();
  } else if (word == "small") {
    FView->SetBoxSize(50, 50);
  } else if (word == "tens") {
    FView->SetLinkForcesOn(!FView->LinkForcesOn());
  } else if (word == "push") {
    FView->PushLayout();
  } else if (word == "pop") {
    FView->PopLayout();
  } else if (word == "f+") {
    fontStep(1);
  } else if (word == "f-") {
    fontStep(-1);
  } else if (word == "magneton" || word == "magnetoff") {
    FView->SetMagnetsActive(word == "magneton");
  } else if (word == "linkon" || word == "linkoff") {
    FView->SetLinkForcesActive(word == "linkon");
  } else if (word == "ut") {
    OptFolder.UnTangleOn = !OptFolder.UnTangleOn;
  } else if (word == "xml") {
    add(FView->BuildVindleGraphXml());
  } else if (word == "getscript") {
    add(FView->BuildLinkListText());
  } else if (word == "ring") {
    FView->SetCircleAttraction(!FView->CircleAttraction());
  } else if (word == "t1" || word == "t0") {
    FView->SetSpringMode(word == "t1" ? 1 : 0);
  } else if (word == "rp") {
    FView->SetOverlapOn(!FView->OverlapOn());
  } else if (word == "clrl") {
    FView->RemoveAllLinks();
  } else if (word == "clrsystemqld") {
    FView->RemoveSystemObjects();
  } else if (word == "spreaddb") {
    SpreadDb();
  } else if (word == "script") {
    FView->SetSpringMode(1);
    FView->RemoveAllLinks();
    OptFolder.UnTangleOn = false;
    std::string text;
    if (ReadFolderText("script.txt", text)) SetScript(text);
  } else if (word == "ndc") {
    FView->SetSpringMode(0);
    FView->ShowAllPictures();
    OptFolder.UnTangleOn = true;
    SetScript(FView->BuildKeyChainScript("ndc1"));
  } else if (word == "course" || word == "campus") {
    chain(true);
    SetScript(FView->BuildEqualKeyChainScript(word, "ndc1"));
  } else if (word == "year" || word == "date" || word == "eto") {
    chain(true);
    SetScript(FView->BuildKeyChainScript(word));
  } else if (word == "foff") {
    FView->ClearColorFrames();
  } else if (word == "fon") {
    FView->ColorFramesByNdc();
  } else if (word == "init") {
    FallInLayout();
  } else if (word == "?") {
    add("cls zo tens push pop f+ f- magneton magnetoff linkon linkoff xml small");
  } else if (word == "search") {
    const int32_t hits = FView->SelectByKeyText(argument);
    FView->RefreshScreen();
    add("");
    add(std::to_string(hits) + " hits");
  } else {
    FView->SetEase(0.2);
    ZoomToNamedItem(typed);
    ShowKeysById(typed);
  }
}

void TAppForm::ZoomToNamedItem(const std::string& Text) {
  TQuelda* item = FView->FindById(Text);
  if (!item) item = FView->FindById(Text + ".jpg");
  if (!item) item = FView->FindById(Text + ".JPG");
  if (!item || !FView->IsPictureItem(item)) return;
  // The view first moves towards the whole scene, then to the picture.
  if (FView->AimAtScene()) {
    FView->SetEase(0.1);
    for (int i = 0; i < 11; ++i) FView->CameraStep();
  }
  SpeedButton9->setChecked(false);
  FView->SetEase(0.2);
  FView->ZoomToItem(item);
}

void TAppForm::ShowKeys(TQuelda* Item) {
  if (!Item || !FView->IsPictureItem(Item)) return;
  Memo1->clear();
  AddLine(*Memo1, Q(Item->GetId()));
  const std::string keys = Item->GetDescriptionTag("qldkeys");
  for (std::string_view line : QueldeLow::SplitLineViews(keys)) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    AddLine(*Memo1, Q(std::string(line.substr(0, eq)) + ":"));
    AddLine(*Memo1, Q(std::string(line.substr(eq + 1))));
  }
}

void TAppForm::ShowKeysById(const std::string& Id) { ShowKeys(FView->FindById(Id)); }

void TAppForm::FallInLayout() { ApplyArrangedLayout("100", "10"); }

// ---- Scripts --------------------------------------------------------------------------------------------

void TAppForm::SetScript(const std::string& Text) {
  ScriptText = Text;
  ScriptLine = 0;
  ScriptWait = 0;
}

void TAppForm::RunScriptStep() {
  if (ScriptText.Changes() != FScriptSplit) {
    FScriptSplit = ScriptText.Changes();
    FScriptLines = QueldeLow::SplitLineViews(ScriptText.str());
  }
  std::string_view line;
  if (ScriptLine >= 0 && static_cast<size_t>(ScriptLine) < FScriptLines.size()) line = FScriptLines[ScriptLine];
  else ScriptText.clear();
  ScriptLine += 1;
  ScriptWait = Low::Random(3);
  if (line.empty()) return;

  size_t pos = 0;
  const std::string word = Low::UpperCase(Low::NextToken(line, pos, Blanks, true));
  if (word == "LINK") {
    const std::string from = Low::StripQuotes(Low::NextToken(line, pos, Blanks, true));
    const std::string to = Low::StripQuotes(Low::NextToken(line, pos, Blanks, true));
    FView->LinkByIds(from, to);
  } else if (word == "LINKENDPROC") {
    FView->BringPicturesToFront();
    FView->HideUnlinkedPictures();
  } else if (word == "REMOVELINKS") {
    FView->RemoveAllLinks();
  } else if (word == "HIDEALONE") {
    FView->HideUnlinkedPictures();
  } else if (word == "SIMOFF" || word == "SIMON") {
    SpeedButton12->setChecked(word == "SIMON");
    SpeedButton12Click();
  } else if (word == "AUTOZOOMON" || word == "AUTOZOOMOFF") {
    FView->SetCameraMoving(word == "AUTOZOOMON");
    SpeedButton9->setChecked(word == "AUTOZOOMON");
  } else if (word == "FALLIN") {
    FallInLayout();
  }
}

// ---- Files of the folder ------------------------------------------------------------------------------------

bool TAppForm::ReadFolderText(const std::string& Name, std::string& Text) {
  const std::string path = Folder.empty() ? std::string() : Folder + "/" + Name;
  std::string bytes;
  const int error = path.empty() ? ENOENT : Low::ReadWholeFile(path, bytes);
  if (error != 0) {
    const std::string why = std::strerror(error);
    QldIo::LogLine("cannot read " + (path.empty() ? Name : path) + ": " + why);
    ConsoleLine("ファイルを読み込めません: " + Name + " (" + why + ")");
    return false;
  }
  Low::DecodeFileBytes(bytes);
  Text = std::move(bytes);
  return true;
}

void TAppForm::SpreadDb() {
  // The whole text first: a block named "db.txt" cannot cut its own source
  // short.
  std::string text;
  if (!ReadFolderText("db.txt", text)) return;
  // What each name gets: the last block of that name, as when each block
  // was written in turn.
  std::vector<std::pair<std::string, std::string>> blocks;
  std::unordered_map<std::string, size_t> byName;
  TRefusals refusals([this](const std::string& Line) { ConsoleLine(Line); });
  std::string* current = nullptr;
  for (std::string_view line : QueldeLow::SplitLineViews(text)) {
    if (line.size() > BlockMark.size() && line.substr(0, BlockMark.size()) == BlockMark) {
      const std::string name(line.substr(BlockMark.size()));
      current = nullptr;
      if (!SafePath::IsPlainFileName(name)) {
        refusals.Add("block skipped, not a plain file name: " + QldIo::Excerpt(name), "ファイル名として使えません: " + name);
      } else if (OwnFiles::IsPictureFileName(name) || OwnFiles::IsOwnFileName(name)) {
        refusals.Add("block skipped, a picture or a file of the program's own: " + name,
                     "画像やプログラムのファイルには書きません: " + name);
      } else {
        const auto [at, fresh] = byName.try_emplace(name, blocks.size());
        if (fresh) blocks.emplace_back(name, std::string());
        current = &blocks[at->second].second;
        current->clear();
      }
      continue;
    }
    if (current) current->append(line).append("\r\n");
  }
  // A file that is there already goes to the trash first (all of them at
  // once, each its own entry), unless it holds the new text already; a
  // folder in the way, or a file the trash does not take, is left alone.
  // Names are looked at through one handle on the folder.
  std::vector<size_t> writes;
  std::vector<std::string> toTrash;
  std::vector<size_t> trashed;
  std::string path;
  std::string old;
  // Without a handle on the folder, names are looked at by their paths: a
  // file there is never written over without going to the trash first.
  const int dir = ::open(Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int base = dir >= 0 ? dir : AT_FDCWD;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto& [entry, content] = blocks[i];
    const std::string& name = dir >= 0 ? entry : path.assign(Folder).append("/").append(entry);
    struct stat st {};
    if (::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      writes.push_back(i);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      refusals.Add("cannot write " + Folder + "/" + entry + ": " + std::strerror(EISDIR),
                   "書き込めません: " + entry + " (" + std::strerror(EISDIR) + ")");
      continue;
    }
    if (HoldsAlready(base, name, st, content, old)) continue;
    toTrash.push_back(Folder + "/" + entry);
    trashed.push_back(i);
  }
  if (dir >= 0) ::close(dir);
  const std::vector<std::string> why = Trash::MoveAllToTrash(toTrash);
  for (size_t k = 0; k < trashed.size(); ++k) {
    if (why[k].empty()) {
      writes.push_back(trashed[k]);
    } else {
      refusals.Add("cannot write " + toTrash[k] + ": the old file could not go to the trash: " + why[k],
                   "書き込めません: " + blocks[trashed[k]].first + " (ゴミ箱に移せません: " + why[k] + ")");
    }
  }
  // Each file through a temporary renamed over its name, without waiting
  // for the disk; the folder's file system is synced once at the end.
  std::sort(writes.begin(), writes.end());
  for (const size_t i : writes) {
    path.assign(Folder).append("/").append(blocks[i].first);
    const int error = Low::SafeWriteFile(path, blocks[i].second, false);
    if (error != 0)
      refusals.Add("cannot write " + path + ": " + std::strerror(error),
                   "書き込めません: " + blocks[i].first + " (" + std::strerror(error) + ")");
  }
  if (!writes.empty()) {
    const int error = SyncFileSystemOf(Folder);
    if (error != 0) QldIo::LogLine("spreaddb: cannot sync " + Folder + ": " + std::strerror(error));
  }
  refusals.Flush();
}
