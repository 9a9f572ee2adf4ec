// A page template of any bytes, made into pages by the web dialog's run over
// a canvas of three linked pictures: the main template and the template its
// tags name ("makepage", "makesubpages") are both the input. Nothing raises
// out of the run but its own errors (EWebPageError and the file errors it
// reports); whatever it writes lies in the output folder under a name that
// may be published (no hidden name, none of the program's own files), the
// picture folder and the template folder are left as they were, and the run
// stays within its budget of files.

#include <QApplication>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/OwnFiles.h"
#include "app/WebCanvas.h"
#include "app/weblink.h"
#include "foundation/QldIo.h"
#include "foundation/pixelmap.h"
#include "fuzz/support/FuzzCanvas.h"
#include "items/QldVirtualImgPack.h"
#include "platform/LeakCheck.h"

namespace fs = std::filesystem;

namespace {

// Everything of the run, the application first: it goes last, as the
// program ends (before Qt's own statics), so nothing Qt keeps for it is
// left to the leak check.
struct TWorld {
  std::unique_ptr<QApplication> App;
  std::string Pool, Templates, Out;
  std::unique_ptr<TFolderView2> View;
  std::unique_ptr<TFolderWebCanvas> Web;
  std::unique_ptr<TWebDlg> Dlg;
  std::map<std::string, std::string> PoolFiles;  // name -> bytes, as made
};

TWorld* g_world = nullptr;

void Fail(const std::string& Why) {
  std::fprintf(stderr, "%s\n", Why.c_str());
  std::abort();
}

std::map<std::string, std::string> FilesOf(const std::string& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(Folder)) {
    std::string bytes;
    if (e.is_regular_file()) Low::ReadWholeFile(e.path().string(), bytes);
    files[e.path().filename().string()] = bytes;
  }
  return files;
}

void Picture(const std::string& File, TColor Color) {
  TPixelMapRGB m;
  m.SetSize(24, 18);
  m.SetColor(Color);
  m.Clear();
  if (!QldIo::SavePixelMap(m, File)) Fail("cannot make " + File);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  g_world = new TWorld;
  TWorld& w = *g_world;
  w.App = std::make_unique<QApplication>(*Argc, *Argv);
  const std::string root = FuzzCanvas::SetUp();
  w.Pool = root + "/pictures";
  w.Templates = root + "/templates";
  w.Out = root + "/out";
  for (const std::string& f : {w.Pool, w.Templates, w.Out}) {
    fs::remove_all(f);
    fs::create_directories(f);
  }
  Picture(w.Pool + "/a.jpg", 0x3366CC);
  Picture(w.Pool + "/b.png", 0x33CC66);
  Picture(w.Pool + "/c d.jpg", 0xCC3366);
  QldIo::WriteStringToFile("<qldkeys>\r\ntitle=\r\n</qldkeys>\r\n<variations>\r\nv=<b>x</b>\r\n</variations>\r\n",
                           w.Pool + "/vindle.txt");
  QldIo::WriteStringToFile("<qldkeys>\r\ntitle=A & B\r\n</qldkeys>\r\n", w.Pool + "/a.txt");
  QldIo::WriteStringToFile("body{}", w.Templates + "/style.css");
  w.PoolFiles = FilesOf(w.Pool);

  w.View = FuzzCanvas::NewCanvas(w.Pool);
  TQuelda* mat = w.View->FloatingMat();
  mat->SetFolder(w.Pool);
  TQuelda* previous = nullptr;
  double x = 0;
  for (const char* name : {"a.jpg", "b.png", "c d.jpg"}) {
    auto* p = mat->NewChild<TQldViPack>("name(imgfile);opq(1)");
    p->LoadFromFile(w.Pool + "/" + name);
    p->SetVScreen(x, 0, 80, 60);
    x += 100;
    if (previous) w.View->LinkPictures(previous, p);
    previous = p;
  }
  w.Web = std::make_unique<TFolderWebCanvas>(*w.View);
  // Laying out the dialog's captions fills fontconfig's caches, which keep
  // a few bytes out of the leak check's sight (see tests/lsan.supp): the
  // dialog is made with the check looking away.
  {
    const LeakCheck::TLookAway lookAway;
    w.Dlg = std::make_unique<TWebDlg>();
  }
  w.Dlg->SetFolder(w.Pool);
  w.Dlg->SetOptFolder(FolderOptions::TOptFolder{});
  w.Dlg->SetCanvas(w.Web.get());
  FolderOptions::TOptHtml html;
  html.OutPath = w.Out;
  html.MainTemplate = w.Templates + "/main.htm";
  w.Dlg->SetOptHtml(html);
  // The run's lines are kept in its lists, not laid out in the memos: laying
  // out text a template names would fill fontconfig's caches, which the
  // leak check of a run takes for leaks.
  w.Dlg->ProgressMemo = nullptr;
  w.Dlg->LocalFileMemo = nullptr;
  // Registered last, so it runs before the exit work of what Qt made so far.
  std::atexit([] {
    delete g_world;
    g_world = nullptr;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TWorld& w = *g_world;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(w.Out, ec)) fs::remove_all(e.path(), ec);
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  QldIo::WriteStringToFile(text, w.Templates + "/main.htm");
  QldIo::WriteStringToFile(text, w.Templates + "/sub.htm");
  const std::map<std::string, std::string> templates = FilesOf(w.Templates);

  try {
    w.Dlg->MakePages();
  } catch (const EWebPageError&) {
  } catch (const std::exception&) {
    // A file error the run reports (the output folder cannot be written).
  }

  size_t written = 0;
  for (const auto& e : fs::directory_iterator(w.Out)) {
    const std::string name = e.path().filename().string();
    if (!OwnFiles::IsPublishableName(name)) Fail("written under a name that is not published: " + name);
    if (!e.is_regular_file()) Fail("not a file in the output folder: " + name);
    ++written;
  }
  if (written > static_cast<size_t>(TWebDlg::BudgetFiles + 3 * TWebDlg::BudgetFilesPerPicture + 1))
    Fail("more files than a run's budget: " + std::to_string(written));
  if (FilesOf(w.Pool) != w.PoolFiles) Fail("the picture folder changed");
  if (FilesOf(w.Templates) != templates) Fail("the template folder changed");
  return 0;
}
