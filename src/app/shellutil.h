#pragma once
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <functional>

// Thin operations over the desktop: opening web addresses, special folders,
// the description of the system, file-type associations and the version of
// the program.

// What hands a web address or a local file to the desktop; true when an
// application took it. The default is LaunchWithDesktop; tests put their
// own in its place.
using UrlOpener = std::function<bool(const QUrl &)>;
// Installs `opener`; an empty one restores the default.
void SetUrlOpener(UrlOpener opener);

// What a launcher that failed reports: its own words (or its exit code).
using LaunchFailure = std::function<void(const QString &reason)>;

// Hands `url` to the desktop's launcher (xdg-open, else gio's "open", else
// Qt's own search for a browser) without waiting for it: false at once when
// no launcher can start (LastLaunchError says why), else true, and the
// launcher's own exit status is awaited on the calling thread's event loop:
// when it ends with a failure (nothing opens the file or address), however
// late, `failed` runs with the reason. Reports nothing itself.
bool LaunchWithDesktop(const QUrl &url, LaunchFailure failed = {});
// The reason the last launch failed, in the launcher's words.
QString LastLaunchError();

// Opens `address` in the user's browser. When that fails (at once, or when
// the launcher ends with a failure later) the address goes to the clipboard,
// the debug log gets a line and an error box tells the user to paste it into
// a browser.
void OpenUrl(const QString &address);

// Every hand-off of a local file or folder to the desktop: opens `path`
// with the desktop's default application through the same opener as
// OpenUrl. When nothing takes it (at once, or when the launcher ends with a
// failure later) the path goes to the clipboard, the debug log gets a line
// and an error box names the path and the reason. False when it could not
// be handed over at all; true once a launcher has it.
bool OpenLocalFile(const QString &path);

// The message text of a shell open error code (0 to 32), "Unknown error
// occurred" for others.
QString GetShellErrorText(int code);

// The folder's path without creating it; empty when there is none.
QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder);

// A text describing the operating system, for support mails.
QString GetOSDescription();

// The MIME type that stands for files with `extension` (with or without its
// dot): the type the system knows for it, else "application/x-tabrix-" and
// the extension in lower case.
QString MimeTypeForExtension(const QString &extension);
// The program that opens files with `extension` (with or without its dot):
// the first word of the command of the default application of its MIME type;
// empty when there is none.
QString GetAssociatedProgram(const QString &extension);
// Makes `programPath` the default application for `extension`: a .desktop
// entry in $XDG_DATA_HOME/applications, a MIME package for types of our own
// in $XDG_DATA_HOME/mime/packages, and the default set in mimeapps.list (with
// xdg-mime when it is installed). Failures are silent: read the result back
// with GetAssociatedProgram.
void AssociateExtension(const QString &extension, const QString &programPath);
// The xdg-mime program used to read and set defaults; empty: read and write
// mimeapps.list directly. Found on the PATH unless set (tests set it empty).
void SetXdgMimeProgram(const QString &path);

// The version compiled into this program ("1.0.0.1").
QString ProgramVersionText();
// Up to four numbers separated by "." or "," (each read like strtol with base
// 0, blanks before it skipped), each number's low 8 bits packed from the
// highest byte down: "2.1.0.5" gives 0x02010005, "5.0.37" 0x05002500; text
// that begins with no number gives 0.
quint32 PackVersionText(const QString &text);
// A version value of a program file: "FileVersion" or "ProductVersion" of a
// program built from this source (the running one). Returns the length of the
// value's text; 0 when the file has no such value (then `buffer` and
// `packed` stay untouched apart from `packed` being set to 0 first).
// `buffer` receives at most bufferSize - 1 characters.
int GetVersionInfoString(const QString &file, const QString &name, QString *buffer, int bufferSize,
                         quint32 *packed);
