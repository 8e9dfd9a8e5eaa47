/*
 * Fills the catalog lists from the driver and records on each table holder what has been fetched.
 * A non-null list pointer in the holder or procedure is the loaded mark that later calls test
 * before fetching again. Listings come first, since columns, indexes and keys are read into
 * entries that a listing created. LoadTableKeys brings in the indexes through LoadIndexes before
 * it reads the keys. The lists belong to the caller and are held by reference, so they must
 * outlive the loader.
 */
#include "browser/catalogloader.h"

#include "app/debuglog.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"

#include <QElapsedTimer>

namespace {
constexpr qint64 kSlowFetchMs = 10000;
constexpr SQLUSMALLINT kSqlStatistics = 53;
} // namespace

TCatalogLoader::TCatalogLoader(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection &tables,
                               TDBTableCollection &extendedTables, TDBProcCollection &procedures)
    : m_db(connection), m_plugin(plugin), m_tables(tables), m_extended(extendedTables), m_procs(procedures)
{
}

QString TCatalogLoader::PluginText(const QString &name) const
{
    return m_plugin ? m_plugin->GetParameter(name) : QString();
}

bool TCatalogLoader::PluginFlag(const QString &name, bool withoutPlugin) const
{
    if (!m_plugin)
        return withoutPlugin;
    // Anything but "yes", a blank value included, counts as no. The withoutPlugin default is not
    // consulted here, so a default of true holds only when no plug-in is set.
    return m_plugin->GetParameter(name).toLower() == QLatin1String("yes");
}

bool TCatalogLoader::Busy() const
{
    // The null test must stay first, as the two tests after it use the pointer.
    return !m_db || !m_db->connected || m_db->RefuseWhenBusy();
}

void TCatalogLoader::ClearTableCollections()
{
    m_tables.DeleteAll();
    m_extended.DeleteAll();
}

bool TCatalogLoader::LoadTableList(TDBTableCollection &collection, int group, const QString &typeName,
                                   bool emptyFirst, const QString &owner, const QString &filter)
{
    // Emptying comes before the busy test, so a refused listing leaves both lists empty rather
    // than showing the old content.
    if (emptyFirst)
        ClearTableCollections();
    if (Busy())
        return false;
    // A filter of "EMP" is sent as "EMP%". A blank filter would become a bare "%", which is
    // cleared so that no name pattern is sent.
    QString pattern = filter + QLatin1Char('%');
    if (pattern == QLatin1String("%"))
        pattern.clear();
    // Trimming serves only the blank test; an owner with text is passed on with its spaces.
    const bool ok = m_db->getListOfTables3(group, typeName, &collection, owner.trimmed().isEmpty() ? QString() : owner,
                                           pattern);
    DebugLog((&collection == &m_extended ? QStringLiteral("Total number of elements in ExtendedTableList = ")
                                         : QStringLiteral("Total number of elements in TableList = "))
             + QString::number(collection.Count()));
    // Runs even when the listing failed; the return value reports the listing alone.
    collection.LoadLocalRelationships(m_db->GetDataSourceDisplayName(0));
    return ok;
}

TDBTable *TCatalogLoader::FindTable(const QString &owner, const QString &name) const
{
    if (TDBTable *t = m_tables.Find(owner, name))
        return t;
    return m_extended.Find(owner, name);
}

bool TCatalogLoader::LoadTableColumns(TDBTable *table, bool onlyIfNotLoaded)
{
    if (!table)
        return false;
    TDBTableHolder *holder = table->GetHolder();
    if (onlyIfNotLoaded && holder->fields)
        return false;
    if (Busy())
        return false;
    QElapsedTimer timer;
    timer.start();
    // The result of this call is not examined, so the true returned below means that the driver
    // was asked, not that columns arrived.
    m_db->FillColumnInformation(holder);
    const qint64 ms = timer.elapsed();
    if (ms > kSlowFetchMs)
        DebugLog(QStringLiteral("WARNING - It took ") + QString::number(ms)
                 + QStringLiteral(" milliseconds to fetch column information."));
    return true;
}

// Tests driver support before handing over to LoadIndexes. LoadTableKeys calls LoadIndexes
// directly and does not pass through this test.
bool TCatalogLoader::FillIndexInformation(TDBTableHolder *holder, bool onlyIfNotLoaded)
{
    if (!holder || (onlyIfNotLoaded && holder->indexes) || Busy())
        return false;
    if (!m_db->IsFunctionSupported(kSqlStatistics)) {
        DebugLog(QStringLiteral("SQLStatistics function is not supported"));
        return false;
    }
    return LoadIndexes(holder, onlyIfNotLoaded);
}

bool TCatalogLoader::LoadIndexes(TDBTableHolder *holder, bool onlyIfNotLoaded)
{
    if (!holder)
        return false;
    if (onlyIfNotLoaded && holder->indexes)
        return false;
    const QString hide = PluginText(QStringLiteral("HideIndexStartingWith"));
    if (PluginFlag(QStringLiteral("IgnoreTableIndexes"), false)) {
        DeleteList(holder->indexes);
        // An empty list instead of null marks the indexes as loaded, so later calls with
        // onlyIfNotLoaded stop early. No driver call is needed, which is why this precedes the
        // busy test.
        holder->indexes = new QList<TDBIndex *>;
        return false;
    }
    if (Busy())
        return false;
    QElapsedTimer timer;
    timer.start();
    m_db->FillIndexInformation(holder, hide);
    const qint64 ms = timer.elapsed();
    if (ms > kSlowFetchMs)
        DebugLog(QStringLiteral("WARNING - It took ") + QString::number(ms)
                 + QStringLiteral(" milliseconds to fetch index information for table: ") + holder->Name);
    return true;
}

bool TCatalogLoader::LoadTableKeys(TDBTableHolder *holder, bool onlyIfNotLoaded, bool drillDownEnabled)
{
    if (!holder)
        return false;
    bool parents = PluginFlag(QStringLiteral("FetchParentRelationship"), true);
    bool children = PluginFlag(QStringLiteral("FetchDependentRelationship"), true);
    if (!drillDownEnabled)
        parents = children = false;
    // Either key list being present counts as loaded.
    if (onlyIfNotLoaded && (holder->pkFields || holder->fkFields))
        return false;
    // Passes true whatever onlyIfNotLoaded says, so a forced reload of the keys keeps an index
    // list that is already there.
    LoadIndexes(holder, true);
    if (Busy())
        return false;
    QElapsedTimer timer;
    timer.start();
    m_db->FillKeyInformation(holder, parents, children);
    const qint64 ms = timer.elapsed();
    if (ms > kSlowFetchMs)
        DebugLog(QStringLiteral("WARNING - It took ") + QString::number(ms)
                 + QStringLiteral(" milliseconds to fetch details for table: ") + holder->Name);
    return true;
}

bool TCatalogLoader::LoadProcedureList(const QString &owner)
{
    // Emptied before the busy test, so a refused call leaves no procedures listed.
    m_procs.DeleteAll();
    if (Busy())
        return false;
    return m_db->getListOfProcs(&m_procs, owner);
}

bool TCatalogLoader::LoadProcedureColumns(TDBProcs *proc, bool onlyIfNotLoaded)
{
    if (!proc)
        return false;
    if (onlyIfNotLoaded && proc->fields)
        return false;
    if (Busy())
        return false;
    // Hands back the result of the fetch itself, whereas LoadTableColumns returns true once the
    // call was made.
    return m_db->FillProcedureDetail(proc);
}
