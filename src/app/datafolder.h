#pragma once
#include <QString>

// The folder of the running program file, with a trailing "/".
QString GetProgramFolder();
// The running program file's name without its folder.
QString GetProgramFileName();

// The folder that holds every file of the user: the program folder when
// "LocalConfig.txt" lies there, else $XDG_DATA_HOME (default ~/.local/share)
// plus the program file's name up to its first dot. Always ends with "/".
// The per-user folder is created when missing.
QString GetDataFolder();

// Tests and the report viewer run under another program file: this makes the
// data folder behave as if the program were `path`. An empty path restores
// the real program file.
void SetProgramPathOverride(const QString &path);
