#pragma once
// The program's file types, registered for the current user only: a
// desktop entry that opens "*.vindle" and "*.qld" files (and any other
// extension registered the same way) with the program, a shared-mime-info
// package that defines the types, and their icons, all under
// $XDG_DATA_HOME (WorkFolders::DataHome()). Each type is a sub-class of
// text/plain, so file managers also offer text editors for it; the desktop
// entry's action "edit" runs the user's own text editor, the default
// application for text/plain.
//
// Entry points: RegisterFileTypes, for the command-line switch "-ASSOCIATE"
// and the file-menu item "関連づけ"; RegisterFileType for one extension;
// GetTextOpenCommand.

#include <string>
#include <vector>

namespace FileTypes {

// A registered type: the extension ("vindle"), its MIME type
// ("application/x-quelda-vindle"), its comment (the extension + "ファイル")
// and its icon, installed under the MIME type's icon name
// ("application-x-quelda-vindle").
// The extension's MIME type: "application/x-quelda-" + the extension in
// lower case.
std::string MimeTypeOf(const std::string& Ext);
// An extension that may be registered: 1 to 32 ASCII letters, digits, "_",
// "+" or "-".
bool IsRegistrableExt(const std::string& Ext);

// The command line of the user's text editor: the Exec value of the
// desktop's default application for text/plain, found as the freedesktop
// MIME associations say ("mimeapps.list" under the config and data
// folders, the desktop's own lists first; then the desktop database's
// "mimeinfo.cache"), with its field codes ("%f", "%U", ...) taken out, in
// the quoting of an Exec value; "Error" when there is none.
std::string GetTextOpenCommand();

// The value of a desktop entry's Exec key that runs Program on one file:
// Program in double quotes (with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled, then the string escapes of the file format
// applied), a blank and "%f".
std::string DesktopExec(const std::string& Program);
// The whole desktop entry and MIME package texts for the extensions Exts;
// the entry's action "edit" runs Editor (an Exec command line) on the file.
std::string DesktopEntryText(const std::string& Program, const std::vector<std::string>& Exts,
                             const std::string& Editor);
std::string MimePackageText(const std::vector<std::string>& Exts);

// Registers one extension: it joins the types that the desktop entry
// "applications/quelda.desktop" already names (whose Exec becomes Program
// and whose edit action the editor of GetTextOpenCommand), the package
// "mime/packages/quelda.xml" is written for them all, and the icon of
// IconIndex ("1" the vindle icon, "2" the qld icon, else the program's) is
// installed for the type; then the two databases are brought up to date as
// RegisterFileTypes does. An extension IsRegistrableExt refuses writes
// nothing. False, with the reasons in Error, on any failure.
bool RegisterFileType(const std::string& Ext, const std::string& Program, const std::string& IconIndex,
                      std::string* Error = nullptr);

// Registers "vindle" (icon "1") and "qld" (icon "2") for the running
// executable (its absolute path). Writes, under WorkFolders::DataHome()
// only: "applications/quelda.desktop", the package
// "mime/packages/quelda.xml", and the icons under "icons/hicolor/scalable/";
// then runs update-mime-database on "mime" and update-desktop-database on
// "applications", each when installed (else a daily-log line). Running it
// again gives the same files. False, with the reasons in Error, when a file
// could not be written or a tool failed.
bool RegisterFileTypes(std::string* Error = nullptr);

} // namespace FileTypes
