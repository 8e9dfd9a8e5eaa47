#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The file names of the DataBags of many tables written into one folder,
// one per (owner, name) in the same order: the table's name made safe for
// a file name, with ".dbag". A name that two tables of different owners
// share becomes owner + "." + name for each of them, so that no table's
// bag replaces another's.
QStringList DataBagFileNames(const QList<QPair<QString, QString>> &tables);

// A table's owner (blank: none) and name, kept apart.
struct TTableName {
    QString owner;
    QString name;
    bool operator==(const TTableName &) const = default;
};

// The owner and name of the qualified name a DataBag stores (owner + "." +
// name, or the bare name of a source without owners). A name that the
// bag's CREATE script quotes whole is all name; else the split is the one
// whose quoted form the script names; when none fits, at the first dot.
TTableName SplitBagTableName(const QString &qualified, const QString &createScript);

// The text form of a table name in which owner and name stay apart: the bare
// name, or owner + "." + name, with every part that holds a dot or a double
// quote, begins or ends with a blank or is empty written in double quotes
// (a double quote inside doubled).
QString TableNameText(const TTableName &table);
// Reads a text form back. A part that begins with a double quote is quoted
// as above; an unquoted text is split at its first dot only when the target
// has schemas (`schemas`), else it is all the name.
TTableName ParseTableNameText(const QString &text, bool schemas);
