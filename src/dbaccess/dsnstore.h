#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The ODBC data sources of this machine as unixODBC's installer keeps them:
// user data sources in the user's odbc.ini ($ODBCINI), system data sources in
// the system one ($ODBCSYSINI), drivers in odbcinst.ini. Read and written only
// through the installer API (SQLGetPrivateProfileString, SQLWriteDSNToIni,
// SQLWritePrivateProfileString, SQLRemoveDSNFromIni), on the user-interface
// thread (the installer's configuration mode is process-wide).
enum class DsnScope { User, System };

using DsnKeywords = QList<QPair<QString, QString>>;

struct TDsnEntry {
    QString name;
    DsnScope scope = DsnScope::User;
    QString driver;      // the driver's name in odbcinst.ini (or a library path)
    QString description; // the "Description" keyword
    DsnKeywords keywords; // every other keyword, in file order
};

class TOdbcDsnStore
{
public:
    // Names of the data sources of one scope, in file order.
    static QStringList DataSourceNames(DsnScope scope);
    // Names of the installed drivers, in file order.
    static QStringList DriverNames();
    // Reads one data source; false with `error` when it does not exist.
    static bool Read(DsnScope scope, const QString &name, TDsnEntry *entry, QString *error);
    // Writes `entry` in its scope. With `oldName` (and `oldScope`) set, the
    // entry replaces that data source: it is removed only after the new one
    // was written. An entry that fails half-way is put back as it was.
    static bool Write(const TDsnEntry &entry, const QString &oldName, DsnScope oldScope, QString *error);
    // Removes one data source of one scope.
    static bool Remove(DsnScope scope, const QString &name, QString *error);

    // The library file of an installed driver ("" when it has none or is not
    // installed).
    static QString DriverLibrary(const QString &driver);
    // Example keyword lines for a data source of `driver` (its name in
    // odbcinst.ini or a library path), told by the driver's name and library:
    // SQLite a database file, PostgreSQL, MariaDB/MySQL and FreeTDS the
    // server, port, database and user keywords of each; other drivers a
    // general "name=value" line.
    static QString KeywordHint(const QString &driver, const QString &library);

    // "" when `name` can stand as a data source name, else the reason.
    static QString ValidateName(const QString &name);
    // Parses "name=value" lines (blank lines and lines starting with "#" or
    // ";" skipped; blanks around name and value trimmed). False with `error`
    // naming the first bad line. "Driver" and "Description" have fields of
    // their own and are refused here.
    static bool ParseKeywordLines(const QString &text, DsnKeywords *keywords, QString *error);
    static QString KeywordLines(const DsnKeywords &keywords);

    // Every data source, user ones first, as "name|-|driver" entries (the
    // data-source list format of the login dialog); a system data source that
    // a user one of the same name hides is left out.
    static QStringList DataSourceListEntries();
};
