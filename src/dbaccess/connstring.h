#pragma once
#include <QList>
#include <QString>

// ODBC connection strings: "key=value" attributes separated by ";". A value
// in braces may hold ";" and "=" and ends at the first "}" that is not
// doubled ("}}" stands for one "}"). Keys compare without letter case and
// without the blanks around them.
struct TConnStringAttribute {
    QString key;   // trimmed, as written
    QString value; // braces removed, "}}" undone
    QString text;  // the attribute exactly as written, without its ";"
};

QList<TConnStringAttribute> ParseConnectionString(const QString &connectionString);

// The connection string without its PWD and PASSWORD attributes (any letter
// case, braced values included); every other attribute keeps its text and
// order. Used wherever a connection string is stored or shown.
QString ConnectionStringWithoutPassword(const QString &connectionString);
