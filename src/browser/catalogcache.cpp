/*
 * Stores a connection's catalog lists as XML and rebuilds them from that file. Save writes the
 * time stamp and three containers, and Load looks them up by the same element names, so both sides
 * have to change together. Load reports the stored time without judging it; the caller passes it
 * to IsExpired. The optional pump is called on the calling thread in both directions, even while a
 * worker parses the file.
 */
#include "browser/catalogcache.h"

#include "app/cachefilename.h"
#include "app/datetimeutil.h"
#include "app/xmladapter.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"

#include <QDomElement>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace CatalogCache {

// For example, "C:\data\sales.db" splits into "C:", "data" and "sales.db" and gives "sales_db",
// while "a/b.c" has no backslash and gives "a_b_c".
QString DatabasePart(const QString &databaseName)
{
    QString part = databaseName;
    if (part.contains(QLatin1Char('\\'))) {
        const QStringList pieces = part.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        // A name made only of backslashes leaves no pieces, and last() must not be called on an
        // empty list, so the part becomes empty.
        part = pieces.isEmpty() ? QString() : pieces.last();
    }
    part.replace(QLatin1Char('/'), QLatin1Char('_'));
    part.replace(QLatin1Char('.'), QLatin1Char('_'));
    return part;
}

QString FileName(const QString &dataSourcePart, const QString &databaseName)
{
    return SafeFileName(dataSourcePart + QLatin1Char('_') + DatabasePart(databaseName), QStringLiteral(".catalog"));
}

QString PathFor(TDirectDB *connection)
{
    // The empty path is passed on as it is: Save answers it with an error message instead of
    // writing a file.
    if (!connection || !connection->connected)
        return {};
    return CacheFilePath(connection->GetDataSourceDisplayName(1) + QLatin1Char('_')
                             + DatabasePart(connection->GetDatabaseName()),
                         QStringLiteral(".catalog"));
}

bool Save(const QString &path, const QDateTime &savedOn, const TDBTableCollection &tables,
          const TDBTableCollection &extendedTables, const TDBProcCollection &procedures, QString *error,
          const std::function<void()> &pump)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No connection to name the catalog cache after");
        return false;
    }
    TXMLAdapter xml(nullptr);
    const QDomElement root = xml.CreateRoot(QStringLiteral("TabrixCatalog"), QStringLiteral("utf-8"));
    xml.AddIndent(root, 1);
    xml.AddTextElement(root, QStringLiteral("savedOn"), DateTimeToCommaList(savedOn));
    auto list = [&](const QString &name, const TDBTableCollection &collection) {
        xml.AddIndent(root, 1);
        const QDomElement container = xml.AddTextElement(root, name, QString());
        for (int i = 0; i < collection.Count(); ++i) {
            collection.Get(i)->WriteXml(xml, container);
            // Pumps after the 250th, 500th and so on table (i = 249, 499). The index starts again
            // for each list, so a list of 249 tables does not pump here.
            if (pump && i % 250 == 249)
                pump();
        }
        xml.AddIndent(container, 1);
    };
    list(QStringLiteral("tables"), tables);
    list(QStringLiteral("extendedTables"), extendedTables);
    xml.AddIndent(root, 1);
    const QDomElement procs = xml.AddTextElement(root, QStringLiteral("procedures"), QString());
    for (int i = 0; i < procedures.Count(); ++i)
        procedures.Get(i)->WriteXml(xml, procs);
    xml.AddIndent(procs, 1);
    xml.AddIndent(root, 0);
    // Even a small catalog pumps once before the write to disk.
    if (pump)
        pump();
    if (!xml.SaveToFile(path)) {
        if (error)
            *error = xml.GetErrorText();
        return false;
    }
    return true;
}

namespace {
// A null container has no first child, so a document without that list adds nothing.
void ReadTables(TXMLAdapter &xml, const QDomElement &container, TDirectDB *connection, TDBTableCollection &into,
                const std::function<void()> &pump)
{
    int read = 0;
    for (QDomNode n = container.firstChild(); !n.isNull(); n = n.nextSibling()) {
        // Counts child nodes of every sort, not just tables, and only while a pump is given.
        if (pump && ++read % 250 == 0)
            pump();
        const QDomElement e = n.toElement();
        if (e.isNull() || e.tagName() != QLatin1String("table"))
            continue;
        auto *table = new TDBTable(connection, new TDBTableHolder, true);
        // The collection receives the object only when its element could be read; a rejected one
        // is deleted here and the remaining entries are still read.
        if (table->ReadXml(xml, e))
            into.Add(table);
        else
            delete table;
    }
}

// Parses the file. With `pump` the parse runs on a worker thread while the
// calling thread keeps calling `pump`, so a window stays responsive while a
// large cache is read; the document is only used here once the worker ended.
std::unique_ptr<TXMLAdapter> ParseFile(const QString &path, const std::function<void()> &pump)
{
    if (!pump)
        return std::make_unique<TXMLAdapter>(nullptr, path);
    std::unique_ptr<TXMLAdapter> parsed;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        parsed = std::make_unique<TXMLAdapter>(nullptr, path);
        // This release store pairs with the acquire load in the loop below: once done reads true,
        // the assignment to parsed is visible to the calling thread.
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        pump();
        QThread::msleep(5);
    }
    // The thread has to be joined before its destructor runs, otherwise the program terminates.
    worker.join();
    return parsed;
}
} // namespace

bool Load(const QString &path, TDirectDB *connection, TDBTableCollection &tables, TDBTableCollection &extendedTables,
          TDBProcCollection &procedures, ReadResult *result, QString *error, const std::function<void()> &pump)
{
    const std::unique_ptr<TXMLAdapter> parsed = ParseFile(path, pump);
    TXMLAdapter &xml = *parsed;
    if (pump)
        pump();
    if (!xml.IsActive()) {
        if (error)
            *error = xml.GetErrorText();
        return false;
    }
    const QDomElement tablesElement = xml.FindElement(QStringLiteral("tables"), 3);
    if (tablesElement.isNull()) {
        // Without its table list the document is no catalog: the database is read.
        if (error)
            *error = QStringLiteral("The catalog cache holds no table list");
        return false;
    }
    // Filled locally and copied out at the end, so a refused document leaves the caller's result
    // untouched.
    ReadResult read;
    read.savedOn = CommaListToDateTime(xml.GetElementText(QStringLiteral("savedOn"), 2));
    ReadTables(xml, tablesElement, connection, tables, pump);
    ReadTables(xml, xml.FindElement(QStringLiteral("extendedTables"), 3), connection, extendedTables, pump);
    const QDomElement procs = xml.FindElement(QStringLiteral("procedures"), 3);
    for (QDomNode n = procs.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        // An element of any name or text that is not blank counts as content, even if no procedure
        // is added from it. Whitespace alone keeps the flag true.
        if (!e.isNull() || !n.nodeValue().trimmed().isEmpty())
            read.proceduresEmpty = false;
        if (e.isNull() || e.tagName() != QLatin1String("procedure"))
            continue;
        auto *proc = new TDBProcs;
        if (proc->ReadXml(xml, e))
            procedures.Add(proc);
        else
            delete proc;
    }
    if (result)
        *result = read;
    return true;
}

// One second short of two days is 172799 / 86400 = 1. A savedOn one hour in the future gives 0, as
// does an invalid time, for which secsTo returns 0.
qint64 AgeInDays(const QDateTime &savedOn, const QDateTime &now)
{
    return savedOn.secsTo(now) / 86400;
}

// With a limit of 7, an age of 7 days and 23 hours still counts as 7 and is kept; expiry starts at
// 8 full days.
bool IsExpired(const QDateTime &savedOn, const QDateTime &now, int expirationDays)
{
    return AgeInDays(savedOn, now) > expirationDays;
}

} // namespace CatalogCache
