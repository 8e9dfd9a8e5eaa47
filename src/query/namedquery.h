#pragma once
#include <QString>
#include <QStringList>

class TDirectDB;

// The name asked for by the name dialog.
struct TNamedQueryHolder {
    QString name;
};

// One named query as loaded; error is set when the file was missing,
// unreadable or its name refused.
struct TNamedQueryDataHolder {
    bool error = false;
    QString name; // the file name as passed, with its extension
    QString sql;
    QString uid;
    QString pwd; // in the clear
    QString dsn; // the connection key
};

// The outcome of running a named query.
struct TNameQueryResult {
    bool ok = false;
    QString result;
    QString error;
};

// Named queries: one statement per file "<name>.nsql" in the folder
// "NamedQueries" of the data folder, with the connection it was written for.
// The manager keeps no state.
class TNamedQueryManager
{
public:
    // The folder, ending in "/", made when missing.
    static QString GetFolder();
    static bool HasNamedQueries();
    // Appends the files' names (with ".nsql" or without it); the count added.
    static int List(QStringList &list, bool withExtension);
    static void Delete(const QString &fileName);
    // Whether a name (without extension) can be a file of the folder: not
    // empty, no path separator, no "..", none of \ / > < * ? : | ".
    static bool IsValidName(const QString &name);
    static TNamedQueryDataHolder Load(const QString &fileName);
    // Saves the statement with the connection's key and user; the password
    // only when the data source's login remembers it (scrambled, and the
    // file then readable by its owner alone). False when not written.
    static bool Save(const QString &name, const QString &statement, TDirectDB *connection);
    // Runs the statement. Mode 0: column `column` of every row, joined by
    // ", "; mode 1: every column followed by a tab, each row ending CR LF.
    // With column above 0 a value is put between its type's literal prefix
    // and suffix (the suffix doubled inside it); a type without them takes
    // numeric text only, else the run fails naming the value.
    static TNameQueryResult Run(TDirectDB *typeInfo, TDirectDB *connection, int column, int mode,
                                const TNamedQueryDataHolder &query);
};
