#pragma once
#include <QString>
#include <QStringList>

// Lays SQL text out for reading: SQL keywords in capitals, a new line before
// clause keywords, AND and OR on indented lines of their own, lists broken
// after commas, and each column of a CREATE TABLE on a line of its own.
//
// The layout never changes what a statement does: string literals (also
// those that run over several lines, E'...' with its backslash escapes and
// $tag$ ... $tag$ bodies), quoted identifiers ("...", `...`, [...]) and
// comments ("--" to the line end, "/* ... */") are copied character for
// character; their keywords, commas and parentheses count for nothing. Only
// the whitespace between tokens and the letter case of unquoted words change.
//
// A formatter holds nothing of its own; the keyword lists are shared and
// filled on the first construction.
class TSqlFormatter
{
public:
    TSqlFormatter();

    // The formatted text, every line ended by `eol` (an empty text gives an
    // empty text). Line breaks inside literals and comments stay as they were.
    QString Format(const QString &text, const QString &eol = QStringLiteral("\r\n")) const;

    // The keyword lists in the order they are applied: the words put in
    // capitals, the words that start a new line, and the words that start a
    // new line indented by four blanks. Entries are upper case and may hold
    // one blank ("GROUP BY").
    static const QStringList &UpperCaseWords();
    static const QStringList &LineBreakWords();
    static const QStringList &IndentWords();

private:
    static void LoadKeywords();
};
