#pragma once
// The program's two file types, registered for the current user only: a
// desktop entry that opens "*.vindle" and "*.qld" files with the running
// program, a shared-mime-info package that defines the two types, and their
// icons, all under $XDG_DATA_HOME (WorkFolders::DataHome()). Each type is a
// sub-class of text/plain, so file managers also offer the user's text
// editor for it.
//
// Entry point: RegisterFileTypes, for the command-line switch "-ASSOCIATE"
// and the file-menu item "関連づけ".

#include <string>

namespace FileTypes {

// One registered type: its extension, MIME type, comment and icon (a
// resource name, installed under the MIME type's icon name).
struct TFileType {
  const char* Ext;
  const char* MimeType;
  const char* Comment;
  const char* Icon;
};
inline constexpr TFileType kVindleType{"vindle", "application/x-quelda-vindle", "vindleファイル", "quelda-vindle.svg"};
inline constexpr TFileType kQldType{"qld", "application/x-quelda-qld", "qldファイル", "quelda-qld.svg"};

// The value of a desktop entry's Exec key that runs Program on one file:
// Program in double quotes (with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled, then the string escapes of the file format
// applied), a blank and "%f".
std::string DesktopExec(const std::string& Program);
// The whole desktop entry and MIME package texts.
std::string DesktopEntryText(const std::string& Program);
std::string MimePackageText();

// Writes, under WorkFolders::DataHome() only: "applications/quelda.desktop"
// (Exec: the absolute path of the running executable), the package
// "mime/packages/quelda.xml", and the icons under "icons/hicolor/scalable/";
// then runs update-mime-database on "mime" and update-desktop-database on
// "applications", each when installed (else a daily-log line). Running it
// again gives the same files. False, with the reasons in Error, when a file
// could not be written or a tool failed.
bool RegisterFileTypes(std::string* Error = nullptr);

} // namespace FileTypes
