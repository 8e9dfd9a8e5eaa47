/*
 * Reads one table's columns, keys, indexes, triggers and row count through a TDirectDB connection,
 * and answers lookups on what was read. The results sit in a shared TDBTableHolder, where a null
 * list means "not read yet" and an empty one "read, nothing there". Open finds the table and can
 * go on to LoadDetails; triggers and the row count are fetched separately, by LoadTriggers and
 * GetRecordCount. Most lookups search the holder as it stands, so the matching load has to come
 * first; FindField can start it by itself.
 */
#include "catalog/dbtable.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "dbaccess/sqltypeclass.h"
#include "app/debuglog.h"
#include "app/tabrixconfig.h"

#include <QStringList>

// An owner made of blanks counts as none, so the result never starts with a stray dot.
QString QualifyName(const QString &owner, const QString &name)
{
    return owner.trimmed().isEmpty() ? name : owner + QLatin1Char('.') + name;
}

// Starts with an empty holder of its own and found unset, so Open still has to look the table up.
TDBTable::TDBTable(TDirectDB *connection)
    : connection(connection), holder(new TDBTableHolder), ownsHolder(true), found(false)
{
}

// Takes a holder filled elsewhere. Since found is already true, Open skips the lookup; ownsHolder
// decides whether the destructor frees the holder or leaves it to its other owner.
TDBTable::TDBTable(TDirectDB *connection, TDBTableHolder *holder, bool ownsHolder)
    : connection(connection), holder(holder), ownsHolder(ownsHolder), found(true)
{
}

TDBTable::~TDBTable()
{
    if (ownsHolder) {
        // Has to run before the delete, because the lists are reached through the holder.
        ClearHolderLists();
        delete holder;
    }
}

// Ignores case. With load set, a missing column list triggers a full LoadDetails without a plugin,
// which also reads indexes and any outstanding keys. The returned field still belongs to the
// holder.
TDBFields *TDBTable::FindField(const QString &name, bool load)
{
    if (!holder->fields && load)
        LoadDetails(nullptr, false);
    if (!holder->fields || holder->fields->isEmpty())
        return nullptr;
    const QString wanted = name.toLower();
    for (TDBFields *field : *holder->fields) {
        if (field->Name.toLower() == wanted)
            return field;
    }
    return nullptr;
}

TTrigger *TDBTable::FindTrigger(const QString &name, const QString &typeLetter) const
{
    if (!holder->triggers)
        return nullptr;
    for (TTrigger *trigger : *holder->triggers) {
        if (trigger->Name == name && trigger->typeLetter == typeLetter)
            return trigger;
    }
    return nullptr;
}

// False also when the foreign keys were never read, so a caller who needs a firm answer must load
// the details first.
bool TDBTable::IsForeignKeyColumn(const QString &name) const
{
    if (!holder->fkFields)
        return false;
    for (const TFKField *field : *holder->fkFields) {
        if (field->fkFieldName == name)
            return true;
    }
    return false;
}

bool TDBTable::IsPrimaryKeyColumn(const QString &name, bool caseSensitive) const
{
    if (!holder->pkFields)
        return false;
    const QString lower = name.toLower();
    for (const TPKField *field : *holder->pkFields) {
        if (caseSensitive ? field->fieldName == name : field->fieldName.toLower() == lower)
            return true;
    }
    return false;
}

// Splits at the first dot: "sales.order.old" gives owner "sales" and name "order.old". On a
// connection without schemas a dot is part of the name, so the text stays whole and the owner is
// cleared.
void TDBTable::SplitQualifiedName(const QString &text, QString *owner, QString *name) const
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (connection && connection->hasSchemaTerm && dot >= 0) {
        *owner = text.left(dot);
        *name = text.mid(dot + 1);
    } else {
        owner->clear();
        *name = text;
    }
}

void TDBTable::ClearHolderLists()
{
    DeleteHolderLists(*holder);
}

// Gives the first match as owner.table::column, for example "sales.customer::id", or
// "customer::id" when the owner is blank. An empty result means no foreign key on that column or
// none read.
QString TDBTable::GetForeignKeyTarget(const QString &childColumn) const
{
    if (!holder->fkFields)
        return QString();
    for (const TFKField *field : *holder->fkFields) {
        if (field->fkFieldName == childColumn)
            return QualifyName(field->tableOwner, field->tableName) + QStringLiteral("::") + field->fieldName;
    }
    return QString();
}

QString TDBTable::GetDependentColumns(const QString &keyColumn) const
{
    if (holder->DependentTableLines.isEmpty())
        return QString();
    // The " = " belongs to the prefix so that key "id" takes "id = orders" but not "id2 = orders".
    const QString prefix = keyColumn.trimmed() + QStringLiteral(" = ");
    QStringList parts;
    const QStringList lines = holder->DependentTableLines.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            parts << line.mid(prefix.size());
    }
    return parts.join(QStringLiteral("\r\n"));
}

// A table already found is not looked up again, so repeated calls cost nothing unless load finds
// parts still missing.
void TDBTable::Open(TDBPlugin *plugin, const QString &owner, const QString &name, bool load)
{
    // The lookup over tables and views stores the row's own kind (0 or 1).
    if (!found && connection)
        found = connection->FillTableInformation(4, holder, name, owner);
    if (load)
        LoadDetails(plugin, false);
}

void TDBTable::OpenByQualifiedName(TDBPlugin *plugin, const QString &qualifiedName, bool load)
{
    QString owner, name;
    SplitQualifiedName(qualifiedName, &owner, &name);
    Open(plugin, owner, name, load);
}

namespace {
// Removes the entries appended after `keep` that the model did not add.
template <typename T> void DropReadEntries(QList<T *> *list, qsizetype keep)
{
    if (!list)
        return;
    // Runs backwards because takeAt shifts later entries down. With keep 2 and five entries it
    // visits 4, 3, 2 and never touches the first two.
    for (qsizetype i = list->size() - 1; i >= keep; --i) {
        if (!list->at(i)->onlyInModel)
            delete list->takeAt(i);
    }
}
} // namespace

// Reads what is missing, or with reload replaces columns and indexes; keys are read again only
// while Incomplete is set. A failed part does not stop the others, so false can still leave usable
// data behind. Field and index pointers obtained earlier must not be used after a reload.
bool TDBTable::LoadDetails(TDBPlugin *plugin, bool reload)
{
    if (!connection || connection->RefuseWhenBusy())
        return false;
    // Without a plugin both directions of relationships are read. With one, each needs an explicit
    // "yes", in any case; a different value turns it off.
    bool parents = true, children = true;
    QString hide;
    if (plugin) {
        parents = plugin->GetParameter(QStringLiteral("FetchParentRelationship")).toLower() == QLatin1String("yes");
        children = plugin->GetParameter(QStringLiteral("FetchDependentRelationship")).toLower() == QLatin1String("yes");
        hide = plugin->GetParameter(QStringLiteral("HideIndexStartingWith"));
    }

    bool ok = true;
    if (holder->Incomplete) {
        // A key read that fails part way is undone, so the next load asks again.
        const qsizetype pkCount = holder->pkFields ? holder->pkFields->size() : 0;
        const qsizetype fkCount = holder->fkFields ? holder->fkFields->size() : 0;
        const QString primaryKeys = holder->PrimaryKeys, foreignKeys = holder->ForeignKeys,
                      dependentTables = holder->DependentTables, lines = holder->DependentTableLines;
        if (!connection->FillKeyInformation(holder, parents, children)) {
            ok = false;
            DropReadEntries(holder->pkFields, pkCount);
            DropReadEntries(holder->fkFields, fkCount);
            holder->PrimaryKeys = primaryKeys;
            holder->ForeignKeys = foreignKeys;
            holder->DependentTables = dependentTables;
            holder->DependentTableLines = lines;
            holder->Incomplete = true;
        }
    }

    // A failed read drops the partial list, so half the columns are never taken for the whole
    // table.
    const auto loadColumns = [&] {
        if (!connection->FillColumnInformation(holder)) {
            ok = false;
            DeleteList(holder->fields);
        }
    };
    const auto loadIndexes = [&] {
        // The list is made before the read, so a table without indexes ends up with an empty list
        // and is not queried again on the next load.
        if (!holder->indexes)
            holder->indexes = new QList<TDBIndex *>;
        if (!connection->FillIndexInformation(holder, hide)) {
            ok = false;
            DeleteList(holder->indexes);
        }
    };
    if (!reload) {
        if (!holder->fields)
            loadColumns();
        if (!holder->indexes)
            loadIndexes();
    } else {
        // Both lists are cleared up front; loadIndexes relies on a null pointer here to make a new
        // list.
        DeleteList(holder->fields);
        DeleteList(holder->indexes);
        loadIndexes();
        loadColumns();
    }

    // Keys are read before indexes, so a table without key columns takes its
    // first unique index only now that the indexes are there.
    const bool noKeyColumns = !holder->pkFields || holder->pkFields->isEmpty();
    // While Incomplete is set the key is unknown rather than absent, so no index may stand in for
    // it.
    if (!holder->Incomplete && noKeyColumns && holder->indexes) {
        // The "not supported" marker always lets a unique index step in, whereas a merely blank
        // key needs the configuration setting. If no unique index is returned, PrimaryKeys keeps
        // its text.
        const bool marker = holder->PrimaryKeys == NotSupportedText();
        if (marker || (holder->PrimaryKeys.trimmed().isEmpty()
                       && TabrixConfiguration::Instance()->GetTreatUniqueIndexAsPK())) {
            const QString unique = connection->UseUniqueIndexAsPrimaryKey(holder);
            if (!unique.trimmed().isEmpty())
                holder->PrimaryKeys = unique;
        }
    }
    return ok;
}

// An existing list is reused unless force is set. A plugin without a trigger query counts as
// success with an empty list.
bool TDBTable::LoadTriggers(TDBPlugin *plugin, bool force)
{
    if (!plugin || !connection)
        return false;
    if (holder->triggers && !force)
        return true;
    if (connection->RefuseWhenBusy())
        return false;
    DeleteList(holder->triggers);
    holder->triggers = new QList<TTrigger *>;
    const QString query = plugin->GetTriggerQuery(holder->Owner, holder->Name, connection, nullptr);
    if (query.trimmed().isEmpty())
        return true;
    if (!connection->ExecDirect(query)) {
        connection->CloseStatement();
        return false;
    }
    const int columns = connection->GetResultColumnCount();
    // Name and type are required; the third and fourth columns, both holding text, are optional.
    if (columns < 2) {
        DebugLog(QStringLiteral("The XML plugin file does not have correct query for triggers."));
        connection->CloseStatement();
        return false;
    }
    bool ok = true;
    while (connection->Fetch()) {
        // The flag each is overwritten by every call, so read gathers the results; one bad cell
        // ends the loop and keeps the triggers already added.
        bool read = true, each = true;
        const QString name = connection->GetDataAsWideText(1, 255, QString(), &each);
        read = read && each;
        const QString type = connection->GetDataAsWideText(2, 255, QString(), &each);
        read = read && each;
        // A trigger's text is read whole: a part of it would break the
        // scripts and backups that re-create it.
        const QString text = columns >= 3 ? connection->GetDataAsWideText(3, -1, QString(), &each) : QString();
        read = read && each;
        const QString more = columns >= 4 ? connection->GetDataAsWideText(4, -1, QString(), &each) : QString();
        read = read && each;
        if (!read) {
            ok = false;
            break;
        }
        const QString letter = type.isEmpty() ? QString() : type.left(1);
        // Further rows with the same name and type letter continue one trigger: texts "a" then "b"
        // give "ab", while a second row repeating "a" adds nothing. Text in the fourth column
        // takes precedence over the third.
        if (TTrigger *existing = FindTrigger(name, letter)) {
            if (!more.trimmed().isEmpty())
                existing->text += more;
            else if (existing->text != text)
                existing->text += text;
            continue;
        }
        auto *trigger = new TTrigger;
        trigger->Name = name;
        trigger->typeLetter = letter.isEmpty() ? QStringLiteral("E") : letter;
        trigger->text = text;
        if (columns >= 4 && !more.isEmpty())
            trigger->text += QStringLiteral("\r\n") + more;
        if (type.trimmed().isEmpty())
            DebugLog(QStringLiteral("The trigger type returned from Trigger DDL query is empty"));
        holder->triggers->append(trigger);
    }
    connection->CloseStatement();
    return ok;
}

// Returns -2 for any failure, while ran tells only whether the statement executed, which is what
// the caller's retry depends on. The statement is left open for the caller to close.
qint64 TDBTable::RunRecordCount(TDirectDB *db, const QString &query, bool *ran)
{
    *ran = db->ExecDirect(query);
    if (!*ran)
        return -2;
    if (!db->Fetch()) {
        DebugLog(QStringLiteral("Record count query did not return any record. Query = ") + query);
        return -2;
    }
    bool read = true;
    const QString text = db->GetDataAsWideText(1, 1024, QString(), &read).trimmed();
    bool isNumber = false;
    // Without the isNumber check, an empty or non-numeric value would pass as a count of 0.
    const qint64 count = text.toLongLong(&isNumber);
    if (!read || !isNumber) {
        DebugLog(QStringLiteral("Record count query did not return a number (\"") + text
                 + QStringLiteral("\"). Query = ") + query);
        return -2;
    }
    return count;
}

// A cached count is returned whatever db or exact say; pass recount to query again. With exact
// set, the plugin's own query is bypassed in favour of count(*).
qint64 TDBTable::GetRecordCount(TDirectDB *db, TDBPlugin *plugin, bool recount, bool exact)
{
    if (!recount && recordCount >= 0)
        return recordCount;
    if (!db)
        db = connection;
    if (!db || db->RefuseWhenBusy())
        return -2;
    // The names of the default query are quoted, so that any name counts.
    const QString quoted = QuotedTableName(db, holder->Owner, holder->Name, false);
    const QString fallback = QStringLiteral("select count(*) from ") + quoted;
    QString query;
    if (plugin && !exact)
        query = plugin->GetRecordCountQuery(holder->Owner, holder->Name, db, nullptr);
    if (query.trimmed().isEmpty())
        query = fallback;

    bool ran = false;
    qint64 count = RunRecordCount(db, query, &ran);
    if (!ran) {
        DebugLog(QStringLiteral("Unable to run query to get record count for ") + GetQualifiedName()
                 + QStringLiteral(". Query = ") + query + QStringLiteral(". Error = ") + db->GetErrorListText(false));
        db->CloseStatement();
        // Retries only if the plugin's query was refused; running the same default statement twice
        // would gain nothing.
        if (query != fallback) {
            count = RunRecordCount(db, fallback, &ran);
            if (!ran)
                DebugLog(QStringLiteral("Unable to run query to get record count for ") + GetQualifiedName()
                         + QStringLiteral(". Query = ") + fallback + QStringLiteral(". Error = ")
                         + db->GetErrorListText(false));
        }
    }
    db->CloseStatement();
    // A failed recount leaves the earlier cached number in place.
    if (count >= 0)
        recordCount = count;
    return count;
}

// Three answers: 1 yes, 0 no, -1 unknown because the table or its columns are not loaded. Test for
// 1, since -1 is also true as a condition.
int TDBTable::HasAutoIncrementColumn() const
{
    if (!found || !holder->fields)
        return -1;
    for (const TDBFields *field : *holder->fields) {
        if (field->autoInc || IsAutoIncrementType(connection, field->SQLType, field->TypeName))
            return 1;
    }
    return 0;
}

// Sets IsPk to 1 for an index matching the primary key and 2 for others; 0 means undecided, and
// decided indexes are left alone. Order counts: for key (a, b), "a, b" gets 1 but "b,a" gets 2.
void TDBTable::MarkPrimaryKeyIndexes()
{
    if (!holder->indexes || !holder->pkFields || holder->indexes->isEmpty())
        return;
    for (TDBIndex *index : *holder->indexes) {
        if (index->IsPk != 0)
            continue;
        const QStringList parts = index->ColNames.split(QLatin1Char(','));
        bool same = parts.size() == holder->pkFields->size();
        for (qsizetype i = 0; same && i < parts.size(); ++i)
            same = parts.at(i).trimmed() == holder->pkFields->at(i)->fieldName.trimmed();
        index->IsPk = same ? 1 : 2;
    }
}

bool TDBTable::ExistsInDatabase() const
{
    if (!connection)
        return false;
    // The lookup fills a throwaway holder, so the details already loaded stay untouched.
    TDBTableHolder probe;
    return connection->FillTableInformation(0, &probe, holder->Name, holder->Owner);
}

// Never loads anything: an unread index list gives null and the same log line as an unknown name.
TDBIndex *TDBTable::FindIndex(const QString &name) const
{
    if (holder->indexes) {
        for (TDBIndex *index : *holder->indexes) {
            if (index->Name == name)
                return index;
        }
    }
    DebugLog(QStringLiteral("Searching for an index ") + name + QStringLiteral(" but was not found"));
    return nullptr;
}
