#pragma once
#include "query/querytools.h"

#include <QString>
#include <QStringList>

#include <vector>

class TDirectDB;
class TDBTableCollection;
struct TDBPlugin;

// The column a new table gets for a field, guessed from the field's sample
// values: the longest (trimmed) one decides. Blank: VARCHAR; a number:
// INTEGER without a decimal point or exponent (and within 32 bits), else
// DOUBLE; an ISO date or date and time: a date; anything else VARCHAR. The
// size is the untrimmed length of that value.
TTargetColumn GuessTargetColumn(const QString &name, const QStringList &samples);

// The CREATE TABLE statement for the columns in the data source's own type
// names: dates as its timestamp type, numbers sized "(10)" or "(10, 2)" where
// the type takes a length or a scale, texts VARCHAR(`textLength`), or of the
// column's size when `textLength` is 0. Lines end with a line feed; names
// are quoted where they need it.
QString BuildImportCreateTable(const TDirectDB &db, const QString &tableName, const std::vector<TTargetColumn> &columns,
                               int textLength = 255);

// Runs the statement and looks the new table up. True when it ran; then
// `qualifiedName` is the table's owner-qualified name, or empty with
// `notice` set when the catalog does not show it. False with `error` set
// ("Unable to create new table. " and the driver's errors).
bool CreateImportTable(TDirectDB *db, TDBPlugin *plugin, const QString &statement, const QString &tableName,
                       QString *qualifiedName, QString *error, QString *notice);

// The owner-qualified names of the catalog's tables and synonyms (no views).
QStringList ImportTargetTables(TDBTableCollection *tables);
// The same, followed by the tables the connection lists now that the catalog
// does not hold yet (made since it was read, in this session or elsewhere).
QStringList ImportTargetTables(TDirectDB *db, TDBTableCollection *tables);

// What a text file's sample suggests: delimited (with its delimiter) when
// more than half of the records of its first 25 lines (13 of 25) hold a
// comma, pipe, tab or semicolon outside quotes (in that order of
// preference), else fixed width; a quote that opens a field and is not
// closed on its line goes on over the line break, as the import reads it.
// The text qualifier is the quote that opens more quoted spans (none on a
// tie).
struct TTextFormatGuess {
    bool delimited = false;
    QString delimiter;
    QString qualifier;
};
TTextFormatGuess GuessTextFormat(const QStringList &lines);
