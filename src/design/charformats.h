#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The user's own named formats for character test data, kept one a line in
// "sFormat.dat" in the data folder: the description, 70 blanks, a comma and
// the format (CR LF after each line, UTF-8).
struct TCharFormat {
    QString description;
    QString format;
};

// "sFormat.dat" in the data folder.
QString CharFormatFileName();
// One stored line: description + 70 blanks + "," + format.
QString CharFormatLine(const QString &description, const QString &format);
// Splits a line at its first run of 25 blanks and a comma: the description
// trimmed, the format as written. A line without that run gives an empty
// description and the text from its 26th character as the format.
TCharFormat SplitCharFormatLine(const QString &line);
// The lines of the file (none when it is missing or unreadable).
QStringList ReadCharFormatLines(const QString &fileName);
// Writes the pairs whose description and format are both not blank (the
// texts as typed), replacing the file whole; no pair writes an empty file.
// False with `error` when the file could not be written (the old file then
// stays as it was).
bool WriteCharFormats(const QString &fileName, const QList<TCharFormat> &formats, QString *error);

// The entries of the wizard's Pre-Defined Formats list: the four built-in
// ones (description, 50 blanks, comma, format) and then the file's lines.
QStringList PredefinedFormatEntries(const QString &fileName);
// The format of such an entry: the text 26 characters after the start of its
// first run of 25 blanks and a comma.
QString FormatOfEntry(const QString &entry);
// The description part of an entry, trimmed.
QString DescriptionOfEntry(const QString &entry);
// The entry to select for a rule's format: the first whose trimmed format
// equals it (case-sensitive), else 0 ("<<Custom>>").
int PredefinedFormatIndex(const QStringList &entries, const QString &format);
