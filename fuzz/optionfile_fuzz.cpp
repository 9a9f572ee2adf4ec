// A folder's option file of any bytes, read as a folder is opened: nothing
// raises out of the readers; and what the option writers then write into the
// same file (keeping its other sections) reads back as the records they
// wrote.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "app/FolderOptions.h"
#include "app/FtpPasswords.h"
#include "foundation/QldIoFiles.h"
#include "fuzz/support/FuzzTree.h"

namespace {

std::string g_folder;

auto Fields(const FolderOptions::TOptFolder& O) {
  return std::tie(O.path, O.DbExt, O.Format, O.Resume, O.FolderType, O.FolderName, O.FolderID, O.FolderDescription,
                  O.ReferentialWeb, O.AutoMakePages, O.AutoPushPages, O.AutoMakePagesMonitor, O.AutoMakePagesDelay,
                  O.QuickWebDelay, O.UnTangleOn, O.FixZOrder, O.DelAbsentQld, O.PopAfterFloating, O.NeglectHiddenFile,
                  O.NewnamePrefix);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = FuzzTree::ScratchFolder("pool");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace FolderOptions;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_folder, ec)) std::filesystem::remove_all(e.path(), ec);
  // Passwords moved out of old files would pile up in the store.
  std::filesystem::remove(FtpPasswords::StoreFileName(), ec);
  const std::string file = OptionFileName(g_folder);
  QldIo::WriteStringToFile(std::string_view(reinterpret_cast<const char*>(Data), Size), file);

  TOptFolder folder;
  TOptHtml html;
  TOptFtp ftp;
  ReadFolderOptions(g_folder, folder, html, ftp);

  // Written back as the dialogs would (the password stays out of the file).
  ftp.FtpPw.clear();
  if (!WriteOptFolder(file, folder) || !WriteOptHtml(file, html) || !WriteOptFtp(file, ftp)) return 0;
  TOptFolder folder2;
  TOptHtml html2;
  TOptFtp ftp2;
  using UserFiles::TFileState;
  if (ReadOptFolder(file, folder2) != TFileState::Sound || ReadOptHtml(file, html2) != TFileState::Sound ||
      ReadOptFtp(file, ftp2) != TFileState::Sound)
    std::abort();
  if (Fields(folder2) != Fields(folder) || html2.OutPath != html.OutPath || html2.MainTemplate != html.MainTemplate ||
      ftp2.FtpHost != ftp.FtpHost || ftp2.FtpId != ftp.FtpId || ftp2.FtpRemote != ftp.FtpRemote) {
    std::fprintf(stderr, "the options written do not read back: \"%s\" \"%s\" / \"%s\" \"%s\"\n", folder.Format.c_str(),
                 folder2.Format.c_str(), folder.path.c_str(), folder2.path.c_str());
    std::abort();
  }
  return 0;
}
