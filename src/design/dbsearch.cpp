/*
 * Searches the definitions of database objects for a text and fetches the script behind a result.
 * For each requested kind, Run first takes what the plug-in's query returns, then walks a cached
 * table or procedure list, matches each object's script against a regular expression and appends
 * what is new. Results are plain strings that the caption and script methods look up again in the
 * same lists, so they belong to the latest search. A list is kept until another owner is searched.
 * A busy connection ends a search with an error and gives an empty script.
 */
#include "design/dbsearch.h"

#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"

#include <QRegularExpression>

namespace {
// A view text equal to this counts as no text, so that a search for a word such as "database" does
// not list view after view.
const QString kNotSupported = QStringLiteral(
    "-- Either this feature is not supported by the backend database or an error occurred in parsing the XML plugin file.");
// Blanks between table name and trigger position in an entry. OwnSearch writes the gap and
// SplitTriggerEntry looks for it, so both must use this one value.
const int kTriggerGap = 51;

QString KindCode(TSearchKind kind)
{
    switch (kind) {
    case TSearchKind::Tables:
        return QStringLiteral("WT_TABLE");
    case TSearchKind::Indexes:
        return QStringLiteral("WT_INDEX");
    case TSearchKind::Views:
        return QStringLiteral("WT_VIEW");
    case TSearchKind::Triggers:
        return QStringLiteral("WT_TRIGGER");
    case TSearchKind::Procedures:
        return QStringLiteral("WT_PROCEDURE");
    }
    return QString();
}

QString KindStatus(TSearchKind kind)
{
    switch (kind) {
    case TSearchKind::Tables:
        return QStringLiteral("Searching tables");
    case TSearchKind::Indexes:
        return QStringLiteral("Fetching index information");
    case TSearchKind::Views:
        return QStringLiteral("Searching views");
    case TSearchKind::Triggers:
        return QStringLiteral("Searching triggers");
    case TSearchKind::Procedures:
        return QStringLiteral("Searching stored procedures");
    }
    return QString();
}

bool IsView(const TDBTable *table) { return table->GetHolder()->Type == 1; }

// Table name and trigger position of an own trigger entry; false for an
// entry a plug-in's query returned.
bool SplitTriggerEntry(const QString &entry, QString *table, int *position)
{
    // "dbo.Orders", 51 blanks and "2" give that table name and position 2. The last gap is taken,
    // and the outputs are already written when the number turns out invalid, so callers must look
    // at the result first.
    const qsizetype gap = entry.lastIndexOf(QString(kTriggerGap, QLatin1Char(' ')));
    if (gap < 0)
        return false;
    bool ok = false;
    *position = entry.mid(gap + kTriggerGap).trimmed().toInt(&ok);
    *table = entry.left(gap).trimmed();
    return ok;
}

QString TriggerKindText(const QString &letter)
{
    if (letter == QLatin1String("I"))
        return QStringLiteral("Insert");
    if (letter == QLatin1String("U"))
        return QStringLiteral("Update");
    if (letter == QLatin1String("D"))
        return QStringLiteral("Delete");
    return letter;
}
} // namespace

QStringList &TDBSearchResult::Of(TSearchKind kind)
{
    switch (kind) {
    case TSearchKind::Tables:
        return tables;
    case TSearchKind::Indexes:
        return indexes;
    case TSearchKind::Views:
        return views;
    case TSearchKind::Triggers:
        return triggers;
    case TSearchKind::Procedures:
        break;
    }
    return procedures;
}

void TDBSearchResult::Clear()
{
    tables.clear();
    indexes.clear();
    views.clear();
    procedures.clear();
    triggers.clear();
}

TDBSearch::TDBSearch(TDirectDB *connection, TDBPlugin *plugin) : m_connection(connection), m_plugin(plugin) {}

// Tables and indexes need no plug-in to be offered; the other kinds need one that is not the
// generic one and reports support for them.
QList<TSearchKind> TDBSearch::OfferedKinds() const
{
    QList<TSearchKind> kinds{TSearchKind::Tables, TSearchKind::Indexes};
    if (m_plugin && m_plugin->GetAlias() != QLatin1String("Generic ODBC")) {
        if (m_plugin->SupportsViews())
            kinds << TSearchKind::Views;
        if (m_plugin->SupportsTriggers())
            kinds << TSearchKind::Triggers;
        if (m_plugin->SupportsStoredProcedures())
            kinds << TSearchKind::Procedures;
    }
    return kinds;
}

QString TDBSearch::KindCaption(TSearchKind kind)
{
    switch (kind) {
    case TSearchKind::Tables:
        return QStringLiteral("Tables");
    case TSearchKind::Indexes:
        return QStringLiteral("Indexes");
    case TSearchKind::Views:
        return QStringLiteral("Views");
    case TSearchKind::Triggers:
        return QStringLiteral("Triggers");
    case TSearchKind::Procedures:
        return QStringLiteral("Stored Procedures");
    }
    return QString();
}

// `step` counts from 1 and each kind gets an equal share. Step 2 of 4 with 5 of 10 objects done
// gives 25 + 12 = 37, since integer division drops the rest. An empty list adds nothing and avoids
// a division by zero.
int TDBSearch::Progress(int step, int kinds, int done, int objects)
{
    if (kinds <= 0)
        return 0;
    return (step - 1) * 100 / kinds + (objects > 0 ? done * 100 / objects / kinds : 0);
}

void TDBSearch::Status(const QString &text)
{
    if (onStatus)
        onStatus(text);
}

bool TDBSearch::Busy(QString *error) const
{
    if (m_connection && m_connection->IsBusy()) {
        *error = TDirectDB::BusyText();
        return true;
    }
    return false;
}

// Returns false for an empty text, an invalid pattern or a busy connection; a search that was
// stopped returns true with what it found so far.
bool TDBSearch::Run(const TDBSearchRequest &request, TDBSearchResult *result, QString *error)
{
    m_stop = false;
    result->Clear();
    // Trimmed only for the test on emptiness; the pattern and the plug-in's query use the text as
    // typed.
    const QString text = request.text.trimmed();
    if (text.isEmpty()) {
        *error = QStringLiteral("Please provide a string to search");
        return false;
    }
    // The text is used as a regular expression, not escaped: "ord.r" also finds "order", and "("
    // ends in the error below. For whole words "cat" becomes \bcat\b and does not match
    // "category".
    QRegularExpression pattern(request.partialWords ? request.text
                                                    : QStringLiteral("\\b") + request.text + QStringLiteral("\\b"),
                               request.matchCase ? QRegularExpression::NoPatternOption
                                                 : QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid()) {
        *error = QStringLiteral("Invalid search pattern: ") + pattern.errorString();
        return false;
    }
    if (Busy(error))
        return false;
    // Indexes, views and triggers are reached through the table list, so each of them needs it.
    const bool needTables = request.kinds.contains(TSearchKind::Tables) || request.kinds.contains(TSearchKind::Indexes)
                            || request.kinds.contains(TSearchKind::Views)
                            || request.kinds.contains(TSearchKind::Triggers);
    // The lists belong to one owner: a search of another owner reads them again.
    if (needTables && (!m_tablesLoaded || m_tablesOwner != request.owner)) {
        m_tables.DeleteAll();
        m_connection->getListOfTables3(4, QString(), &m_tables, request.owner, QString());
        m_tablesLoaded = true;
        m_tablesOwner = request.owner;
    }
    if (request.kinds.contains(TSearchKind::Procedures) && (!m_proceduresLoaded || m_proceduresOwner != request.owner)) {
        m_procedures.DeleteAll();
        m_connection->getListOfProcs(&m_procedures, request.owner);
        // Every owner: the system schemas' procedures are not the user's.
        if (request.owner.isEmpty())
            m_procedures.RemoveSystemProcedures(m_plugin);
        m_proceduresLoaded = true;
        m_proceduresOwner = request.owner;
    }
    const int kinds = int(request.kinds.size());
    int step = 0;
    for (TSearchKind kind : request.kinds) {
        ++step;
        if (m_stop)
            break;
        Status(KindStatus(kind));
        QStringList &found = result->Of(kind);
        // The plug-in's queries match names: the objects' definitions are
        // searched as well, and what they add follows the names found.
        RunPluginSearch(kind, request, &found);
        QStringList own;
        OwnSearch(kind, pattern, step, kinds, &own);
        // An own trigger entry holds a position while the plug-in's holds a name, so it is
        // compared in both forms to keep one trigger from appearing twice.
        for (const QString &entry : std::as_const(own)) {
            if (!found.contains(entry) && !found.contains(PluginTriggerEntry(kind, entry)))
                found.append(entry);
        }
        // OwnSearch returns no error itself but leaves the text here. The entries found before
        // that are already in `result`.
        if (!m_busyError.isEmpty()) {
            *error = m_busyError;
            m_busyError.clear();
            return false;
        }
    }
    if (onProgress)
        onProgress(100);
    return true;
}

// False means the plug-in contributed nothing and `found` is unchanged; Run ignores it and goes on
// with its own search.
bool TDBSearch::RunPluginSearch(TSearchKind kind, const TDBSearchRequest &request, QStringList *found)
{
    if (!m_plugin || !m_connection || !m_connection->connected)
        return false;
    // Partial words turn "cust" into "%cust%"; otherwise the name is passed with no wildcards
    // added. An empty owner becomes "%".
    const QString name = request.partialWords ? QLatin1Char('%') + request.text + QLatin1Char('%') : request.text;
    const QString owner = request.owner.isEmpty() ? QStringLiteral("%") : request.owner;
    const QString sql = m_plugin->GetSearchQuery(m_connection, KindCode(kind), name, owner);
    if (sql.trimmed().isEmpty())
        return false;
    QStringList rows;
    if (!m_plugin->RunQueryForColumn(m_connection, sql, &rows, 1, false))
        return false;
    *found = rows;
    return true;
}

// Walks the list that Run has loaded and appends the qualified name of each object whose text
// matches; triggers get an entry with a position instead. Between objects it reports progress and
// calls `pump`, which lets the caller react during a long search.
void TDBSearch::OwnSearch(TSearchKind kind, const QRegularExpression &pattern, int step, int kinds,
                          QStringList *found)
{
    // An empty text never matches, even for a pattern such as "a*" that accepts an empty string.
    auto matches = [&](const QString &text) { return !text.isEmpty() && pattern.match(text).hasMatch(); };
    const bool procedures = kind == TSearchKind::Procedures;
    const int count = procedures ? m_procedures.Count() : m_tables.Count();
    for (int i = 0; i < count; ++i) {
        if (m_stop)
            return;
        if (onProgress)
            onProgress(Progress(step, kinds, i, count));
        if (pump)
            pump();
        // Tested again because the stop flag may have been set during `pump`; the busy test below
        // follows it for the same reason.
        if (m_stop)
            return;
        if (m_connection && m_connection->IsBusy()) {
            m_busyError = TDirectDB::BusyText();
            m_stop = true;
            return;
        }
        if (procedures) {
            const TDBProcs *proc = m_procedures.Get(i);
            Status(QStringLiteral("Searching procedure ") + proc->GetQualifiedName());
            if (matches(GetProcedureText(*proc, m_plugin, m_connection)))
                found->append(proc->GetQualifiedName());
            continue;
        }
        TDBTable *table = m_tables.Get(i);
        const QString name = table->GetQualifiedName();
        switch (kind) {
        case TSearchKind::Tables:
            if (IsView(table))
                break;
            Status(QStringLiteral("Searching ") + name);
            if (matches(table->GetCreateTableScript(m_connection, m_plugin, false)))
                found->append(name);
            break;
        case TSearchKind::Indexes:
            Status(QStringLiteral("Searching index for ") + name);
            // The index lists are read once before they are searched.
            if (!table->GetHolder()->indexes)
                table->LoadDetails(m_plugin, false);
            // The entry is the table's name, not the index's, and ObjectScript later finds the
            // table by it.
            if (matches(table->GetCreateIndexScript(m_connection, m_plugin, false)))
                found->append(name);
            break;
        case TSearchKind::Views: {
            if (!IsView(table))
                break;
            Status(QStringLiteral("Searching ") + name);
            QString text = m_plugin && m_plugin->SupportsViews() ? m_plugin->GetViewText(name, m_connection)
                                                                 : table->GetCreateTableScript(m_connection, m_plugin, false);
            if (text.trimmed() == kNotSupported)
                text.clear();
            if (matches(text))
                found->append(name);
            break;
        }
        case TSearchKind::Triggers: {
            if (IsView(table))
                break;
            Status(QStringLiteral("Searching triggers for ") + name);
            if (!table->LoadTriggers(m_plugin, true) || !table->GetHolder()->triggers)
                break;
            const QList<TTrigger *> &triggers = *table->GetHolder()->triggers;
            // The position in the trigger list is the entry's key, so the entry holds only while
            // that list stays loaded and in this order.
            for (int t = 0; t < triggers.size(); ++t) {
                if (matches(triggers.at(t)->text))
                    found->append(name + QString(kTriggerGap, QLatin1Char(' ')) + QString::number(t));
            }
            break;
        }
        case TSearchKind::Procedures:
            break;
        }
    }
}

// Gives the form a plug-in's query uses for the same trigger: table name, "." and trigger name, as
// in "dbo.Orders.trg_audit". Other kinds and positions outside the loaded list give a null string.
QString TDBSearch::PluginTriggerEntry(TSearchKind kind, const QString &entry) const
{
    QString tableName;
    int position = -1;
    if (kind != TSearchKind::Triggers || !SplitTriggerEntry(entry, &tableName, &position))
        return QString();
    const TDBTable *table = m_tables.FindByQualifiedName(tableName);
    const QList<TTrigger *> *triggers = table ? table->GetHolder()->triggers : nullptr;
    if (!triggers || position < 0 || position >= triggers->size())
        return QString();
    return tableName + QLatin1Char('.') + triggers->at(position)->Name;
}

// Finds the table for an object that a plug-in named. `objectName` is set in each case: to the
// part after the last dot, or to the whole entry when it has none.
TDBTable *TDBSearch::TableOfNamedObject(const QString &entry, QString *objectName)
{
    // "table.object" (SQLite's, and a trigger's) or "owner.object" (an
    // index of PostgreSQL's): the table by its qualified name, else the
    // tables of that owner.
    const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
    *objectName = dot < 0 ? entry : entry.mid(dot + 1);
    const QString prefix = dot < 0 ? QString() : entry.left(dot);
    // Only an exact match of the qualified name is accepted. With "public.ix_a" and no table
    // called "public", the search goes on among the tables of the owner "public".
    if (TDBTable *table = m_tables.FindByQualifiedName(prefix); table && table->GetQualifiedName() == prefix)
        return table;
    for (int i = 0; i < m_tables.Count(); ++i) {
        TDBTable *table = m_tables.Get(i);
        if (table->GetOwner() != prefix)
            continue;
        // Index lists are loaded one table at a time, until the index turns up.
        if (!table->GetHolder()->indexes)
            table->LoadDetails(m_plugin, false);
        if (table->GetHolder()->indexes && table->FindIndex(*objectName))
            return table;
    }
    return nullptr;
}

// Turns an own trigger entry into text such as "dbo.Orders - Insert". Two insert triggers of one
// table share that caption, so only the entry itself identifies a trigger. If the list is not
// loaded, the table name stands alone.
QString TDBSearch::EntryCaption(TSearchKind kind, const QString &entry) const
{
    QString tableName;
    int position = -1;
    if (kind != TSearchKind::Triggers || !SplitTriggerEntry(entry, &tableName, &position))
        return entry;
    const TDBTable *table = m_tables.FindByQualifiedName(tableName);
    const QList<TTrigger *> *triggers = table ? table->GetHolder()->triggers : nullptr;
    if (!triggers || position < 0 || position >= triggers->size())
        return tableName;
    return tableName + QStringLiteral(" - ") + TriggerKindText(triggers->at(position)->typeLetter);
}

// An empty result covers a busy connection, an unknown entry and a missing script alike.
QString TDBSearch::ObjectScript(TSearchKind kind, const QString &entry)
{
    if (m_connection && m_connection->IsBusy())
        return QString();
    switch (kind) {
    case TSearchKind::Tables:
    case TSearchKind::Indexes: {
        TDBTable *table = m_tables.FindByQualifiedName(entry);
        QString indexName;
        // A lookup result whose name differs from the entry is dropped, so an index name can go on
        // to the search below.
        if (table && table->GetQualifiedName() != entry)
            table = nullptr;
        // An index by its own name (a plug-in's result): its script alone.
        if (!table && kind == TSearchKind::Indexes)
            table = TableOfNamedObject(entry, &indexName);
        if (!table)
            return QString();
        if (kind == TSearchKind::Tables)
            return table->GetCreateTableScript(m_connection, m_plugin, false);
        if (!table->GetHolder()->indexes)
            table->LoadDetails(m_plugin, false);
        return table->GetCreateIndexScript(m_connection, m_plugin, false, indexName);
    }
    case TSearchKind::Views:
        return m_plugin ? m_plugin->GetViewText(entry, m_connection) : QString();
    case TSearchKind::Procedures: {
        const TDBProcs *proc = m_procedures.FindByQualifiedName(entry);
        return proc ? GetProcedureText(*proc, m_plugin, m_connection) : QString();
    }
    case TSearchKind::Triggers: {
        QString tableName;
        int position = -1;
        if (!SplitTriggerEntry(entry, &tableName, &position)) {
            // A plug-in's result: the table's qualified name, ".", the trigger's name.
            QString triggerName;
            const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
            TDBTable *table = dot < 0 ? nullptr : m_tables.FindByQualifiedName(entry.left(dot));
            if (!table || !table->LoadTriggers(m_plugin, false) || !table->GetHolder()->triggers)
                return QString();
            for (const TTrigger *trigger : *table->GetHolder()->triggers)
                if (trigger->Name == entry.mid(dot + 1))
                    return trigger->text;
            return QString();
        }
        // The position refers to the list OwnSearch loaded, so nothing is loaded here and a
        // position outside it gives an empty text.
        TDBTable *table = m_tables.FindByQualifiedName(tableName);
        if (!table || !table->GetHolder()->triggers || position < 0
            || position >= table->GetHolder()->triggers->size())
            return QString();
        return table->GetHolder()->triggers->at(position)->text;
    }
    }
    return QString();
}
