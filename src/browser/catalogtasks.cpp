/*
 * Works out what the catalog tree's pop-up menu can offer for a node and builds the script or
 * items behind some of its commands. The functions keep no state of their own. The number from
 * CatalogNodeClass selects the flags in TreePopupState, and RebuildIndexEnabled then applies the
 * stricter test that needs the connection.
 */
#include "browser/catalogtasks.h"

#include "app/startupsettings.h"
#include "catalog/admintask.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"

int CatalogNodeClass(int level, const QString &parentCaption, const QString &level2ParentCaption)
{
    if (level <= 1)
        return 0;
    // Must precede the folder tests: an index at root, "Tables", table, "Indices", index is on
    // level 4 and also lies under "Tables", so it would otherwise get 1.
    if (level == 4 && parentCaption == QLatin1String("Indices"))
        return 7;
    if (level2ParentCaption == QLatin1String("Tables"))
        return 1;
    if (level2ParentCaption == QLatin1String("Views"))
        return 2;
    if (level2ParentCaption == QLatin1String("System Tables"))
        return 3;
    if (level2ParentCaption == QLatin1String("Procedures"))
        return 4;
    if (level2ParentCaption == QLatin1String("Supported Data Types"))
        return 5;
    return 6;
}

TTreePopupState TreePopupState(int nodeClass, bool hasPlugin, bool indexQueries, bool level2UnderTables)
{
    // All flags start false, so classes 0, 3, 5 and 6 offer none of the class-based items.
    TTreePopupState s;
    s.newTable = nodeClass == 1;
    s.dropTable = nodeClass == 1;
    s.generateCode = nodeClass == 1 || nodeClass == 2;
    s.dropView = nodeClass == 2;
    s.rebuildIndex = hasPlugin && nodeClass == 7 && indexQueries;
    s.runProcedure = nodeClass == 4;
    s.generateTestDataEnabled = level2UnderTables;
    return s;
}

bool RebuildIndexEnabled(TDBTable *table, TDirectDB *db, TDBPlugin *plugin, const QString &indexName)
{
    if (!table || !db || !plugin || db->RefuseWhenBusy())
        return false;
    const auto on = [&](const char *name) {
        return plugin->GetParameter(QLatin1String(name)).toLower() == QLatin1String("yes");
    };
    // Refreshes the keys even when they are loaded, while the indexes below are loaded only if
    // missing.
    db->FillKeyInformation(table->holder, on("FetchParentRelationship"), on("FetchDependentRelationship"));
    if (!table->holder->indexes)
        table->LoadDetails(plugin, false);
    // Has to run before IsPk is read below, since that mark decides the answer. An index name the
    // table does not have gives false.
    table->MarkPrimaryKeyIndexes();
    const TDBIndex *index = table->FindIndex(indexName);
    return index && index->IsPk != 1;
}

QString RebuildIndexScript(TDBPlugin *plugin, TDirectDB *db, TDBTable *table, const QString &indexName)
{
    if (!plugin || !table)
        return QString();
    QString post;
    QString drop = plugin->GetDropIndexScript(table->GetOwner(), table->GetName(), indexName, db, nullptr, &post);
    if (!post.isEmpty())
        drop = TDBPlugin::PostProcess(drop, post);
    // Cleared so that the post-processing of the drop script cannot carry over to the create
    // script.
    post.clear();
    QString create = plugin->GetCreateIndexQuery(table->GetOwner(), table->GetName(), indexName, db, true, &post);
    if (!post.isEmpty())
        create = TDBPlugin::PostProcess(create, post);
    return QStringLiteral("-- You are about to run the following queries. You \r\n-- may change the script if necessary "
                          "and click the \r\n-- Execute button\r\n\r\n")
           + drop + QStringLiteral("\r\n") + GlobalQueryTerminator + QStringLiteral("\r\n") + create;
}

QList<TAdditionalTaskItem> AdditionalTaskItems(TDBPlugin *plugin)
{
    QList<TAdditionalTaskItem> items;
    if (!plugin)
        return items;
    QStringList names;
    plugin->GetCustomAdminTaskNames(&names);
    for (const QString &name : names) {
        const TAdminTask *task = plugin->FindAdminTask(name);
        // The separator goes in front of its own task: tasks A and B with the mark on B give A,
        // separator, B. A name without a task object still gets its item.
        if (task && task->menuSeparator) {
            TAdditionalTaskItem separator;
            separator.separator = true;
            separator.caption = QStringLiteral("-");
            items.append(separator);
        }
        TAdditionalTaskItem item;
        item.caption = QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
        item.taskName = name;
        items.append(item);
    }
    return items;
}

// Both output pointers must be valid when the procedure is found; when it is not, they are left
// untouched.
bool ProcedureOwnerAndName(const TDBProcCollection &procs, const QString &caption, QString *owner, QString *name)
{
    const TDBProcs *proc = procs.FindByQualifiedName(caption);
    if (!proc)
        return false;
    *owner = proc->Owner;
    *name = proc->Name;
    return true;
}
