#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

class TDBTableCollection;
class TDBProcCollection;
class TDirectDB;

// The catalog cache: a copy of a connection's catalog lists in an XML file
// per data source and database, read back at the next connect.
namespace CatalogCache {

// The database part of the file name: the last non-empty part between "\"
// characters, then "/" and "." as "_".
QString DatabasePart(const QString &databaseName);
// The file name (no folder): data source part, "_", database part,
// ".catalog", made one safe file-name component.
QString FileName(const QString &dataSourcePart, const QString &databaseName);
// The path in the folder "cache" of the data folder; empty without a
// connected connection.
QString PathFor(TDirectDB *connection);

// Writes the document, replacing any earlier file; false with `error`.
// `pump`, when given, is called every few hundred tables so that a window
// stays responsive while a large catalog is written.
bool Save(const QString &path, const QDateTime &savedOn, const TDBTableCollection &tables,
          const TDBTableCollection &extendedTables, const TDBProcCollection &procedures, QString *error,
          const std::function<void()> &pump = {});

struct ReadResult {
    QDateTime savedOn;
    // The "procedures" element holds nothing: they are fetched on expansion.
    bool proceduresEmpty = true;
};

// Reads the document into the three lists (which the caller has emptied).
// A document that cannot be parsed or lacks the "tables" element is refused
// (false with `error`) and leaves the lists empty.
bool Load(const QString &path, TDirectDB *connection, TDBTableCollection &tables, TDBTableCollection &extendedTables,
          TDBProcCollection &procedures, ReadResult *result, QString *error, const std::function<void()> &pump = {});

// Whole days (truncated) from `savedOn` to `now`; expired above `expirationDays`.
qint64 AgeInDays(const QDateTime &savedOn, const QDateTime &now);
bool IsExpired(const QDateTime &savedOn, const QDateTime &now, int expirationDays);

} // namespace CatalogCache
