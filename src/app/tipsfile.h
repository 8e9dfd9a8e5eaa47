#pragma once
#include <QString>
#include <QStringList>

// The tips of the tip-of-the-day window: "tips.txt" in the program folder,
// UTF-8, one tip a line. The first character of a line is a marker that is
// not shown; "<br>" in the rest stands for a line break.

inline constexpr const char *kTipsMissingText = "Tips.txt file not found. Cannot display tip of the day.";

// The lines of `path` (CR LF, LF or CR ends a line; a last line break adds no
// empty tip). A missing or unreadable file gives the one line
// kTipsMissingText, which FormatTip shows whole.
QStringList LoadTipLines(const QString &path);
// The program folder's "tips.txt".
QString TipsFilePath();

// The text shown for `line`: the marker dropped and at most 50 "<br>" turned
// into line breaks. kTipsMissingText is shown as it is.
QString FormatTip(const QString &line);

// The index after / before `index` in a list of `count` tips, wrapping; 0
// for an empty list.
int NextTipIndex(int index, int count);
int PreviousTipIndex(int index, int count);
