#pragma once
#include <QString>

// Trimming of texts that may come from the database or the editor: only
// blanks, tabs, CR and LF count as white space.
QString TrimRightW(const QString &text);
QString TrimW(const QString &text);
// Trimming of texts from files and settings: every character whose code is
// 32 or below counts as white space.
QString TrimControl(const QString &text);
