/*
 * Compares the catalogs of two connected databases: columns, keys, indexes and triggers of tables,
 * columns of views, parameters of procedures, and lists that plug-in queries return. Connecting
 * empties the old catalog lists and opens both sides, the fetch methods fill the lists, and the
 * pair comparisons then load details on demand and append their HTML to the A object's diffReport,
 * while the extensions go straight into the page lines. Items are walked on side A and looked up
 * on side B, so what exists on B alone is not listed until the sides are exchanged. A pair
 * comparison answers NotCompared when it is switched off, has nothing to do, is stopped or fails;
 * m_failed, set through CatalogFailure, tells a failure from the rest.
 */
#include "compare/schemadiff.h"

#include "app/debuglog.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "catalog/extendednode.h"
#include "catalog/plugincollection.h"
#include "dbaccess/directdb.h"
#include "dbaccess/gridsink.h"
#include "query/connectionkey.h"

#include <QHash>
#include <QSet>

namespace {
// These texts are the keys of the option tree: DefaultPrimaryObjects stores them and
// IsOptionSelected looks them up by exact comparison.
const QString kTables = QStringLiteral("Tables");
const QString kViews = QStringLiteral("Views");
const QString kProcs = QStringLiteral("Stored Procedures");
const QString kExtensions = QStringLiteral("Database Specific Extensions");
// Both sides' extension queries run under these same two limits. A result reported as incomplete
// is treated as a failure, not compared in part.
constexpr qint64 kExtensionMaxRows = 1000000;
constexpr int kExtensionMaxValue = 32768;

// Without a plug-in the setting counts as on. With one it must read "yes" in any letter case; an
// empty value or "1" counts as off.
bool ParameterOn(TDBPlugin *plugin, const char *name)
{
    return !plugin || plugin->GetParameter(QString::fromLatin1(name)).toLower() == QLatin1String("yes");
}

// A column's default as compared: some drivers list "no default" as the
// text NULL, which is the same as none.
QString DefaultText(const QString &text)
{
    // " null " becomes an empty text and so equals a column without a default. Any other text is
    // returned as it came, untrimmed, so outer blanks still make two defaults differ.
    return text.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : text;
}

// Takes the rows of an extension query one by one, keeping only the first
// column of each: into a set (side B) or handed on (side A). Nothing else of
// the result is held, however many rows and however long the values.
class TFirstColumnSink : public TGridSink
{
public:
    // Called during the query, once for each data row, with the first column's text; may be left
    // unset, and the values are then dropped.
    std::function<void(const QString &)> onValue;
    bool HasRowNumberColumn() const override { return false; }
    void ClearData() override { m_rows = 0; }
    void SetColumnCount(int count) override { m_columns = count; }
    int ColumnCount() const override { return m_columns; }
    qint64 RowCount() const override { return m_rows; }
    void SetRowCount(qint64 count) override { m_rows = count; }
    void SetCell(int column, qint64 row, const QString &text) override
    {
        // The column and row counts must be raised before a cell inside them is set, just as for a
        // grid that stores its cells; anything outside them throws.
        if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
            throw std::out_of_range("Index out of bound");
        // Row 0 is passed over as the header row, so a column title never enters the compared
        // values. Texts of later columns are accepted and forgotten.
        if (column == 0 && row > 0 && onValue)
            onValue(text);
    }
    void SetColumnWidth(int, int) override {}

private:
    int m_columns = 0;
    qint64 m_rows = 0;
};
} // namespace

// ---- options ---------------------------------------------------------------

QList<TDBDiffPrimaryObjects> TDifferentiator::DefaultPrimaryObjects(TDBPlugin *plugin)
{
    // Builds one entry of the option tree with the object and all its options switched on, so a
    // new comparison checks everything that is offered.
    auto object = [](const QString &name, QStringList options) {
        TDBDiffPrimaryObjects o;
        o.isSelected = true;
        o.objName = name;
        for (const QString &option : options) {
            TDBDiffDetailOption d;
            d.isSelected = true;
            d.optionName = option;
            o.detailOptions << d;
        }
        return o;
    };
    // The comparison methods ask for these options by the same literal text. A wording changed
    // here but not there would no longer be found, and IsOptionSelected would answer false for it.
    QStringList tables = {QStringLiteral("Field names"), QStringLiteral("Field data types"),
                          QStringLiteral("Nullability"), QStringLiteral("Default Value"), QStringLiteral("Indexes"),
                          QStringLiteral("Foreign key relationships")};
    // When the plug-in is null or has no triggers the option is missing from the list, which makes
    // IsOptionSelected false and CompareTriggers return NotCompared.
    if (plugin && plugin->SupportsTriggers())
        tables << QStringLiteral("Triggers");
    QStringList views = {QStringLiteral("Field names")};
    if (plugin && plugin->SupportsViews())
        views << QStringLiteral("Compare DDL script") << QStringLiteral("Show DDL if doesn't match");
    QStringList procs = {QStringLiteral("Parameters"), QStringLiteral("Parameter type")};
    if (plugin && plugin->SupportsStoredProcedures())
        procs << QStringLiteral("Procedure script") << QStringLiteral("Show DDL if doesn't match");
    // The extensions have no detail options; CompareExtensions asks about the object itself with
    // an empty option name.
    return {object(kTables, tables), object(kViews, views), object(kProcs, procs), object(kExtensions, {})};
}

// The first object of that name decides. If it is switched off, all its options count as off
// whatever their own flags say; a blank option name asks about the object alone. An unknown object
// or option gives false.
bool TDifferentiator::IsOptionSelected(const QString &objName, const QString &optionName) const
{
    for (const TDBDiffPrimaryObjects &o : m_primary) {
        if (o.objName != objName)
            continue;
        if (!o.isSelected)
            return false;
        if (optionName.trimmed().isEmpty())
            return true;
        for (const TDBDiffDetailOption &d : o.detailOptions) {
            if (d.optionName == optionName)
                return d.isSelected;
        }
        return false;
    }
    return false;
}

// ---- engine ----------------------------------------------------------------

TDifferentiator::TDifferentiator()
    : m_tablesA(std::make_unique<TDBTableCollection>()), m_tablesB(std::make_unique<TDBTableCollection>()),
      m_viewsA(std::make_unique<TDBTableCollection>()), m_viewsB(std::make_unique<TDBTableCollection>()),
      m_procsA(std::make_unique<TDBProcCollection>()), m_procsB(std::make_unique<TDBProcCollection>())
{
}

TDifferentiator::~TDifferentiator()
{
    // The catalog objects refer to the connections: they go first.
    m_tablesA.reset();
    m_tablesB.reset();
    m_viewsA.reset();
    m_viewsB.reset();
    m_procsA.reset();
    m_procsB.reset();
}

// The parameters come in A/B pairs, while TTemplateSides holds all of side A and then all of side
// B, so the list below reorders them. All eight are strings: a mix-up would compile without a
// warning.
bool TDifferentiator::Connect(const QString &dsnA, const QString &dsnB, const QString &uidA, const QString &uidB,
                              const QString &pwdA, const QString &pwdB, const QString &pluginA,
                              const QString &pluginB, QString *error)
{
    return ConnectSides({dsnA, uidA, pwdA, pluginA, dsnB, uidB, pwdB, pluginB}, error);
}

// The catalog objects refer to the connections that OpenSides replaces, so they are dropped first.
// The plug-ins are set before OpenSides because it may exchange one that does not fit its
// database. When opening fails, the lists are already empty and the plug-ins already changed.
bool TDifferentiator::ConnectSides(const TTemplateSides &sides, QString *error)
{
    m_tablesA->DeleteAll();
    m_tablesB->DeleteAll();
    m_viewsA->DeleteAll();
    m_viewsB->DeleteAll();
    m_procsA->DeleteAll();
    m_procsB->DeleteAll();
    TDBPluginCollection *plugins = GetPluginCollection();
    // An empty alias, or no plug-in collection at all, leaves the side without a plug-in; the
    // comparisons below allow for null.
    SetPluginA(plugins && !sides.pluginA.isEmpty() ? plugins->FindByAlias(sides.pluginA) : nullptr);
    SetPluginB(plugins && !sides.pluginB.isEmpty() ? plugins->FindByAlias(sides.pluginB) : nullptr);
    return OpenSides(sides, error);
}

// Polled inside the comparison loops. A stop is logged but does not set m_failed, so the caller's
// NotCompared is not taken for a catalog error. Each call after a stop request logs the line
// again.
bool TDifferentiator::CheckStop()
{
    if (!StopRequested())
        return false;
    Log(QStringLiteral("Terminating DB Diff routine as per user's request"));
    return true;
}

// The one place that records a catalog error: it must be called right after the failed call, while
// the connection still holds its messages. The driver's text follows the reason, as in "The tables
// of X could not be listed: <driver text>"; without one the reason stands alone.
void TDifferentiator::CatalogFailure(const QString &what, TDirectDB *db)
{
    QString reason = what;
    const QString driver = db ? db->GetErrorListText(true).trimmed() : QString();
    if (!driver.isEmpty())
        reason += QStringLiteral(": ") + driver;
    // Callers return NotCompared after this, which also means "switched off" or "stopped"; the
    // flag is what marks the run as failed.
    m_failed = true;
    Fail(reason);
}

// With caseSensitive off "Orders" and "ORDERS" share the key "orders"; with it on they are two
// names. Both sides of a comparison must pass through here.
QString TDifferentiator::NameKey(const QString &name) const
{
    // Unicode lower case, the same whatever the locale.
    return caseSensitive ? name : name.toLower();
}

// With matchSchema the owner is part of the key, so equal names in different schemas do not pair.
// Without it, tables of one name under two owners of the same side get the same key.
QString TDifferentiator::TableKey(const TDBTable *table) const
{
    return NameKey(matchSchema ? table->GetQualifiedName() : table->GetName());
}

// Owner "dbo" and name "Load" give "dbo.load" with matchSchema on and caseSensitive off, and
// "load" with both off.
QString TDifferentiator::ProcKey(const TDBProcs *proc) const
{
    return NameKey(matchSchema ? proc->Owner + QLatin1Char('.') + proc->Name : proc->Name);
}

// Turns the percentage within a step (0 to 5) into one for the whole run. The weights add up to
// 100: step 3 at 50 percent gives 5+5+5 for the finished steps plus 50*40/100, so 35. The sink
// receives number and text in one string, "35:text".
void TDifferentiator::ReportProgress(int step, int percent, const QString &text)
{
    static const int weights[6] = {5, 5, 5, 40, 20, 25};
    int value = 0;
    for (int i = 0; i < step && i < 6; ++i)
        value += weights[i];
    value += percent * weights[qBound(0, step, 5)] / 100;
    // A report of both ways is two passes of half the bar each: the 35 above becomes 17 in the
    // first pass (whole-number division) and 67 in the second.
    if (bothDb) {
        value /= 2;
        if (m_secondPivot)
            value += 50;
    }
    ReportDetail(QString::number(value) + QLatin1Char(':') + text);
}

// Replaces both table lists; a blank schema means every owner. Side A is listed first, and if that
// fails side B is not asked and its list stays empty. After false the lists must not be compared,
// since what is missing in them would look like a difference.
bool TDifferentiator::FetchTables()
{
    m_tablesA->DeleteAll();
    m_tablesB->DeleteAll();
    TDirectDB *a = ConnectionA();
    TDirectDB *b = ConnectionB();
    if (!a->getListOfTables3(0, QString(), m_tablesA.get(), schemaA.trimmed(), QString())) {
        CatalogFailure(QStringLiteral("The tables of ") + nickNameA + QStringLiteral(" could not be listed"), a);
        return false;
    }
    if (!b->getListOfTables3(0, QString(), m_tablesB.get(), schemaB.trimmed(), QString())) {
        CatalogFailure(QStringLiteral("The tables of ") + nickNameB + QStringLiteral(" could not be listed"), b);
        return false;
    }
    return true;
}

// The same catalog call as for tables, with 1 in place of 0 to ask for views. They go into lists
// of their own, so a view is not paired with a table of the same name.
bool TDifferentiator::FetchViews()
{
    m_viewsA->DeleteAll();
    m_viewsB->DeleteAll();
    TDirectDB *a = ConnectionA();
    TDirectDB *b = ConnectionB();
    if (!a->getListOfTables3(1, QString(), m_viewsA.get(), schemaA.trimmed(), QString())) {
        CatalogFailure(QStringLiteral("The views of ") + nickNameA + QStringLiteral(" could not be listed"), a);
        return false;
    }
    if (!b->getListOfTables3(1, QString(), m_viewsB.get(), schemaB.trimmed(), QString())) {
        CatalogFailure(QStringLiteral("The views of ") + nickNameB + QStringLiteral(" could not be listed"), b);
        return false;
    }
    return true;
}

bool TDifferentiator::FetchProcedures()
{
    m_procsA->DeleteAll();
    m_procsB->DeleteAll();
    if (!ConnectionA()->getListOfProcs(m_procsA.get(), schemaA.trimmed())) {
        CatalogFailure(QStringLiteral("The stored procedures of ") + nickNameA
                           + QStringLiteral(" could not be listed"),
                       ConnectionA());
        return false;
    }
    if (!ConnectionB()->getListOfProcs(m_procsB.get(), schemaB.trimmed())) {
        CatalogFailure(QStringLiteral("The stored procedures of ") + nickNameB
                           + QStringLiteral(" could not be listed"),
                       ConnectionB());
        return false;
    }
    // Every owner asked for: the system schemas are left out, as the tables
    // of every owner are listed without the system tables.
    if (schemaA.trimmed().isEmpty())
        m_procsA->RemoveSystemProcedures(PluginA());
    // Each side goes by its own filter: with schemaA set and schemaB blank, just B's list is cut
    // down. A schema named by the user is left as listed, even if it is a system one.
    if (schemaB.trimmed().isEmpty())
        m_procsB->RemoveSystemProcedures(PluginB());
    return true;
}

// Adds to the text already there, so the order of the comparison calls is the order of the tables
// in the report. Cells and caption are written as given and must be escaped by the caller.
void TDifferentiator::AppendGrid(QString &reportText, const TReportGrid &grid, const QString &caption) const
{
    QStringList lines;
    lines << QStringLiteral("<p>");
    WriteHtmlTable(lines, grid, QStringLiteral("summary"), QStringLiteral("width=\"95%\""), caption);
    lines << QStringLiteral("</p>");
    reportText += lines.join(QStringLiteral("\r\n"));
}

// ---- comparisons of one pair -------------------------------------------------

int TDifferentiator::CompareTableFields(TDBTable *a, TDBTable *b)
{
    // Compares the columns of a pair, with type, length, nullability, default and foreign keys,
    // and leaves one row per column of A. NoMatch means at least one cell of one row is a
    // mismatch.
    if (!IsOptionSelected(kTables, QString()))
        return NotCompared;
    TDirectDB *dbA = ConnectionA();
    TDirectDB *dbB = ConnectionB();
    const QString name = a->GetQualifiedName();
    // Columns are read once and kept in the holder, so a later call skips the query. Success is
    // taken to mean that the list exists: the loops below use it without a null test.
    if (!a->holder->fields && !dbA->FillColumnInformation(a->holder)) {
        CatalogFailure(QStringLiteral("The columns of ") + name + QStringLiteral(" in ") + nickNameA
                           + QStringLiteral(" could not be read"),
                       dbA);
        return NotCompared;
    }
    if (!b->holder->fields && !dbB->FillColumnInformation(b->holder)) {
        CatalogFailure(QStringLiteral("The columns of ") + b->GetQualifiedName() + QStringLiteral(" in ") + nickNameB
                           + QStringLiteral(" could not be read"),
                       dbB);
        return NotCompared;
    }
    // Keys are read while the holder is marked Incomplete. Each side's own plug-in settings decide
    // which relationships are fetched.
    if (a->holder->Incomplete
        && !dbA->FillKeyInformation(a->holder, ParameterOn(PluginA(), "FetchParentRelationship"),
                                    ParameterOn(PluginA(), "FetchDependentRelationship"))) {
        CatalogFailure(QStringLiteral("The keys of ") + name + QStringLiteral(" in ") + nickNameA
                           + QStringLiteral(" could not be read"),
                       dbA);
        return NotCompared;
    }
    if (b->holder->Incomplete
        && !dbB->FillKeyInformation(b->holder, ParameterOn(PluginB(), "FetchParentRelationship"),
                                    ParameterOn(PluginB(), "FetchDependentRelationship"))) {
        CatalogFailure(QStringLiteral("The keys of ") + b->GetQualifiedName() + QStringLiteral(" in ") + nickNameB
                           + QStringLiteral(" could not be read"),
                       dbB);
        return NotCompared;
    }
    ReportStatus(QStringLiteral("Comparing schema for ") + name);
    Log(QStringLiteral("Comparing table schema for ") + name);

    // An option that is off shows its cells as skipped, which does not count as a difference. A
    // column missing on B is still a mismatch with "Field names" off.
    const bool names = IsOptionSelected(kTables, QStringLiteral("Field names"));
    const bool types = IsOptionSelected(kTables, QStringLiteral("Field data types"));
    const bool nulls = IsOptionSelected(kTables, QStringLiteral("Nullability"));
    const bool defaults = IsOptionSelected(kTables, QStringLiteral("Default Value"));
    const bool keys = IsOptionSelected(kTables, QStringLiteral("Foreign key relationships"));
    auto cell = [&](bool equal) { return equal ? m_match : m_mismatch; };
    // A null key list is read as an empty one. The references point into the holders or at noKeys,
    // so nothing is copied and noKeys must outlive them.
    const QList<TFKField *> noKeys;
    const QList<TFKField *> &fkA = a->holder->fkFields ? *a->holder->fkFields : noKeys;
    const QList<TFKField *> &fkB = b->holder->fkFields ? *b->holder->fkFields : noKeys;
    auto fkPart = [&](const QString &text) { return caseSensitive ? text : text.toLower(); };

    TReportGrid grid;
    grid << QStringList{QStringLiteral("Field Name"), QStringLiteral("Exists"), QStringLiteral("Data type"),
                        QStringLiteral("Length"), QStringLiteral("Nullability"), QStringLiteral("Default"),
                        QStringLiteral("Foreign key")};
    int result = Match;
    for (const TDBFields *fa : *a->holder->fields) {
        if (CheckStop())
            return NotCompared;
        QStringList row(7);
        row[0] = QStringLiteral("<strong>") + HtmlText(fa->Name) + QStringLiteral("</strong>");
        bool found = false;
        // The search does not end at the first hit. If B has both "id" and "ID" and case is
        // ignored, the later of the two fills the cells.
        for (const TDBFields *fb : *b->holder->fields) {
            if (NameKey(fb->Name) != NameKey(fa->Name))
                continue;
            found = true;
            row[1] = names ? m_match : m_skipped;
            row[2] = types ? cell(fa->SQLType == fb->SQLType) : m_skipped;
            // The length has no option of its own and follows "Field data types".
            row[3] = types ? cell(fa->fSize == fb->fSize) : m_skipped;
            row[4] = nulls ? cell(fa->nullable == fb->nullable) : m_skipped;
            row[5] = defaults ? cell(DefaultText(fa->defaultValue) == DefaultText(fb->defaultValue)) : m_skipped;
            if (!keys) {
                row[6] = m_skipped;
            } else if (fkA.isEmpty()) {
                // No keys on A means not applicable, even where B has one; that difference appears
                // when the sides are exchanged.
                row[6] = m_na;
            } else {
                QString fkCell = m_na;
                // Every key A has on this column needs an equal one on B, pointing to the same
                // table and field. The first without a partner ends the loop, so a later key that
                // does match cannot overwrite the mismatch.
                for (const TFKField *ka : fkA) {
                    // Compared exactly, without NameKey, because key and column come from the same
                    // database and spell the name alike.
                    if (ka->fkFieldName != fa->Name)
                        continue;
                    bool equal = false;
                    for (const TFKField *kb : fkB) {
                        if (kb->fkFieldName != fb->Name)
                            continue;
                        // Without matchSchema both owners are left empty and therefore equal, so
                        // keys to "a.Customers" and "b.Customers" agree.
                        const QString ownerA = matchSchema ? fkPart(ka->tableOwner) : QString();
                        const QString ownerB = matchSchema ? fkPart(kb->tableOwner) : QString();
                        if (ownerA == ownerB && fkPart(ka->tableName) == fkPart(kb->tableName)
                            && fkPart(ka->fieldName) == fkPart(kb->fieldName)) {
                            equal = true;
                            break;
                        }
                    }
                    fkCell = equal ? m_match : m_mismatch;
                    if (!equal)
                        break;
                }
                row[6] = fkCell;
            }
        }
        if (!found) {
            row[1] = m_mismatch;
            for (int c = 2; c < 7; ++c)
                row[c] = m_na;
        }
        // Looks for a cell that is exactly the mismatch text. The name cell cannot be taken for it
        // by accident, as it is wrapped in its own tags; skipped and not applicable cells do not
        // count.
        if (row.contains(m_mismatch))
            result = NoMatch;
        grid << row;
    }
    AppendGrid(a->diffReport, grid, QStringLiteral("Field comparison"));
    return result;
}

int TDifferentiator::CompareIndexes(TDBTable *a, TDBTable *b)
{
    if (!IsOptionSelected(kTables, QStringLiteral("Indexes")))
        return NotCompared;
    // Each side leaves out the indexes its own plug-in names by prefix, so the two sides may hide
    // different ones. Without a plug-in the prefix is empty.
    const QString hideA = PluginA() ? PluginA()->GetParameter(QStringLiteral("HideIndexStartingWith")) : QString();
    const QString hideB = PluginB() ? PluginB()->GetParameter(QStringLiteral("HideIndexStartingWith")) : QString();
    if (!a->holder->indexes && !ConnectionA()->FillIndexInformation(a->holder, hideA)) {
        CatalogFailure(QStringLiteral("The indexes of ") + a->GetQualifiedName() + QStringLiteral(" in ") + nickNameA
                           + QStringLiteral(" could not be read"),
                       ConnectionA());
        return NotCompared;
    }
    if (!b->holder->indexes && !ConnectionB()->FillIndexInformation(b->holder, hideB)) {
        CatalogFailure(QStringLiteral("The indexes of ") + b->GetQualifiedName() + QStringLiteral(" in ") + nickNameB
                           + QStringLiteral(" could not be read"),
                       ConnectionB());
        return NotCompared;
    }
    // Nothing to look up on B, so no table is written and the pair counts as not compared, even if
    // B has indexes.
    if (!a->holder->indexes || a->holder->indexes->isEmpty())
        return NotCompared;
    const QString name = a->GetQualifiedName();
    Log(QStringLiteral("Comparing indexes for ") + name);
    ReportStatus(QStringLiteral("Comparing indexes for ") + name);
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Index Name"), QStringLiteral("Columns Match"), QStringLiteral("Uniqueness"),
                        QStringLiteral("Name Match")};
    int result = Match;
    const QList<TDBIndex *> none;
    const QList<TDBIndex *> &indexesB = b->holder->indexes ? *b->holder->indexes : none;
    for (const TDBIndex *ia : *a->holder->indexes) {
        if (CheckStop())
            return NotCompared;
        // Starts as "no index on these columns": if no candidate turns up, the row goes out like
        // this.
        QStringList row{HtmlText(ia->Name), m_mismatch, m_na, m_na};
        bool candidate = false, equal = false, uniquenessDiffered = false;
        for (const TDBIndex *ib : indexesB) {
            // Indexes pair by their column list, not by name, so a renamed index is still found.
            // The list is compared as one text, which makes the column order matter; case is
            // ignored whatever caseSensitive says.
            if (ib->ColNames.toLower() != ia->ColNames.toLower())
                continue;
            candidate = true;
            const bool sameUnique = ia->Unique == ib->Unique;
            const bool sameName = ia->Name.toLower() == ib->Name.toLower();
            // Several indexes of B may cover the same columns. Each one overwrites the cells, and
            // the search ends at the first that agrees in both uniqueness and name; without such a
            // one the last candidate is shown.
            row[1] = m_match;
            row[2] = sameUnique ? m_match : m_mismatch;
            row[3] = sameName ? m_match : m_mismatch;
            uniquenessDiffered = uniquenessDiffered || !sameUnique;
            if (sameUnique && sameName) {
                equal = true;
                break;
            }
        }
        // A different name alone leaves the result at Match: IX_1 and IX_2, both unique on the
        // same columns, show a name mismatch and no more. If a candidate differed in uniqueness
        // and none agreed in full, the result is NoMatch, even when another candidate differed
        // just in name.
        if (!candidate || (!equal && uniquenessDiffered))
            result = NoMatch;
        grid << row;
    }
    AppendGrid(a->diffReport, grid, QStringLiteral("Indexes Comparison"));
    return result;
}

int TDifferentiator::CompareTriggers(TDBTable *a, TDBTable *b)
{
    // Trigger texts are compared literally, so both sides need a plug-in for the same database
    // name. Otherwise nothing is written to the report.
    if (!PluginA() || !PluginB() || !IsOptionSelected(kTables, QStringLiteral("Triggers"))
        || PluginA()->GetDBName() != PluginB()->GetDBName())
        return NotCompared;
    const QString name = a->GetQualifiedName();
    Log(QStringLiteral("Comparing triggers for ") + name);
    ReportStatus(QStringLiteral("Comparing triggers for ") + name);
    if (!a->LoadTriggers(PluginA(), false)) {
        CatalogFailure(QStringLiteral("The triggers of ") + name + QStringLiteral(" in ") + nickNameA
                           + QStringLiteral(" could not be read"),
                       ConnectionA());
        return NotCompared;
    }
    if (!b->LoadTriggers(PluginB(), false)) {
        CatalogFailure(QStringLiteral("The triggers of ") + b->GetQualifiedName() + QStringLiteral(" in ")
                           + nickNameB + QStringLiteral(" could not be read"),
                       ConnectionB());
        return NotCompared;
    }
    // With no triggers on A there is nothing to miss on B, so the pair counts as Match and a
    // sentence takes the place of the table.
    if (!a->holder->triggers || a->holder->triggers->isEmpty()) {
        a->diffReport += QStringLiteral(
            "<p><em><u>Trigger comparision </u></em><br>There are no triggers on this table");
        return Match;
    }
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Trigger Name"), QStringLiteral("Trigger Type"),
                        QStringLiteral("Trigger Exists"), QStringLiteral("DDL Matches")};
    int result = Match;
    const QList<TTrigger *> none;
    const QList<TTrigger *> &triggersB = b->holder->triggers ? *b->holder->triggers : none;
    for (const TTrigger *ta : *a->holder->triggers) {
        if (CheckStop())
            return NotCompared;
        QStringList row{HtmlText(ta->Name), HtmlText(ta->typeLetter), m_mismatch, m_na};
        // The first trigger of B with the same name and type, both exact.
        const TTrigger *tb = nullptr;
        for (const TTrigger *t : triggersB) {
            if (t->Name == ta->Name && t->typeLetter == ta->typeLetter) {
                tb = t;
                break;
            }
        }
        if (tb) {
            row[2] = m_match;
            // Outer blanks and line ends are ignored; inside the text every character counts,
            // letter case included. A differing text is shown in this cell but leaves the result
            // alone: a trigger that is missing on B makes it NoMatch.
            row[3] = ta->text.trimmed() == tb->text.trimmed() ? m_match : m_mismatch;
        } else {
            result = NoMatch;
        }
        grid << row;
    }
    AppendGrid(a->diffReport, grid, QStringLiteral("Trigger comparison"));
    return result;
}

int TDifferentiator::CompareViewFields(TDBTable *a, TDBTable *b)
{
    // Views are compared by column name alone; types, keys and indexes are not looked at. The
    // columns are read on demand and kept, as for tables.
    if (!IsOptionSelected(kViews, QString()))
        return NotCompared;
    if (!a->holder->fields && !ConnectionA()->FillColumnInformation(a->holder)) {
        CatalogFailure(QStringLiteral("The columns of ") + a->GetQualifiedName() + QStringLiteral(" in ") + nickNameA
                           + QStringLiteral(" could not be read"),
                       ConnectionA());
        return NotCompared;
    }
    if (!b->holder->fields && !ConnectionB()->FillColumnInformation(b->holder)) {
        CatalogFailure(QStringLiteral("The columns of ") + b->GetQualifiedName() + QStringLiteral(" in ") + nickNameB
                           + QStringLiteral(" could not be read"),
                       ConnectionB());
        return NotCompared;
    }
    ReportStatus(QStringLiteral("Comparing schema for ") + a->GetQualifiedName());
    const bool names = IsOptionSelected(kViews, QStringLiteral("Field names"));
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Field Name"), QStringLiteral("Exists")};
    int result = Match;
    for (const TDBFields *fa : *a->holder->fields) {
        if (CheckStop())
            return NotCompared;
        bool found = false;
        for (const TDBFields *fb : *b->holder->fields)
            found = found || NameKey(fb->Name) == NameKey(fa->Name);
        // The result does not depend on the "Field names" option, which just decides whether a
        // found column is shown as match or as skipped.
        if (!found)
            result = NoMatch;
        grid << QStringList{QStringLiteral("<strong>") + HtmlText(fa->Name) + QStringLiteral("</strong>"),
                            found ? (names ? m_match : m_skipped) : m_mismatch};
    }
    AppendGrid(a->diffReport, grid, QStringLiteral("Field comparison"));
    return result;
}

int TDifferentiator::CompareProcedureParameters(TDBProcs *a, TDBProcs *b)
{
    if (!IsOptionSelected(kProcs, QString()))
        return NotCompared;
    // Unlike table columns, the parameters are asked for on every call, without a test for details
    // already there.
    if (!ConnectionA()->FillProcedureDetail(a)) {
        CatalogFailure(QStringLiteral("The parameters of ") + a->Name + QStringLiteral(" in ") + nickNameA
                           + QStringLiteral(" could not be read"),
                       ConnectionA());
        return NotCompared;
    }
    if (!ConnectionB()->FillProcedureDetail(b)) {
        CatalogFailure(QStringLiteral("The parameters of ") + b->Name + QStringLiteral(" in ") + nickNameB
                           + QStringLiteral(" could not be read"),
                       ConnectionB());
        return NotCompared;
    }
    ReportStatus(QStringLiteral("Comparing schema for ") + a->Name);
    const bool names = IsOptionSelected(kProcs, QStringLiteral("Parameters"));
    const bool kinds = IsOptionSelected(kProcs, QStringLiteral("Parameter type"));
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Parameter Name"), QStringLiteral("Exists"), QStringLiteral("Parameter Type")};
    int result = Match;
    // A procedure without a parameter list is treated as having none: if that is A, the table
    // holds just its header row and the result is Match.
    const QList<TDBProcFields *> none;
    const QList<TDBProcFields *> &fieldsA = a->fields ? *a->fields : none;
    const QList<TDBProcFields *> &fieldsB = b->fields ? *b->fields : none;
    for (const TDBProcFields *pa : fieldsA) {
        if (CheckStop())
            return NotCompared;
        QStringList row{QStringLiteral("<strong>") + HtmlText(pa->Name) + QStringLiteral("</strong>"), m_mismatch,
                        m_na};
        bool found = false;
        for (const TDBProcFields *pb : fieldsB) {
            if (NameKey(pb->Name) != NameKey(pa->Name))
                continue;
            found = true;
            row[1] = names ? m_match : m_skipped;
            // A differing type shows in its cell and does not change the result; a parameter
            // missing on B does.
            row[2] = kinds ? (pa->ColType == pb->ColType ? m_match : m_mismatch) : m_skipped;
        }
        if (!found)
            result = NoMatch;
        grid << row;
    }
    AppendGrid(a->diffReport, grid, QStringLiteral("Field comparison"));
    return result;
}

// Returns false after a catalog failure and true otherwise, also when the comparison is skipped or
// stopped. The heading goes out first, so a skipped section still says why it is empty.
bool TDifferentiator::CompareExtensions(QStringList &lines)
{
    lines << QStringLiteral("<br><h2>Database specific extensions</h2>");
    if (!IsOptionSelected(kExtensions, QString())) {
        lines << QStringLiteral("Comparision skipped on user request");
        return true;
    }
    if (!PluginA() || !PluginB()) {
        lines << QStringLiteral("Comparision skipped as no plugin is available");
        return true;
    }
    if (PluginA()->GetAlias() != PluginB()->GetAlias()) {
        lines << QStringLiteral("Comparision skipped as the two databases are of different type");
        return true;
    }
    // Both sides may share one plug-in object: each side's nodes are built
    // on that side's connection and taken from the plug-in at once.
    auto build = [](TDBPlugin *plugin, TDirectDB *db) {
        // Nodes left in the plug-in by earlier work are cleared first, so the list taken below
        // holds what this connection produced.
        plugin->ClearExtendedNodes();
        plugin->processExtensions(db, QStringLiteral("%"), QString());
        QList<TExtendedNode *> nodes = plugin->TakeExtendedNodes();
        // The vector takes over the raw pointers handed out by the plug-in, so the nodes are freed
        // on every way out of CompareExtensions.
        return std::vector<std::unique_ptr<TExtendedNode>>(nodes.begin(), nodes.end());
    };
    auto nodesA = build(PluginA(), ConnectionA());
    auto nodesB = build(PluginB(), ConnectionB());
    for (auto &node : nodesA) {
        if (CheckStop())
            return true;
        // A's node alone decides whether an extension takes part; the flag on B's node is not
        // consulted.
        if (node->useInDBDiff)
            CompareExtension(lines, node.get(), nodesB);
        // CompareExtension returns nothing, so its failure arrives through this flag. A flag still
        // set from before would end the loop after the first node.
        if (m_failed)
            return false;
    }
    WriteGoToTop(lines);
    return true;
}

void TDifferentiator::CompareExtension(QStringList &lines, TExtendedNode *nodeA,
                                       const std::vector<std::unique_ptr<TExtendedNode>> &nodesB)
{
    // B runs its own node of that name (bound to its own connection); the
    // same text when it has none.
    QString sqlB = nodeA->sql;
    for (const auto &node : nodesB) {
        if (node->name == nodeA->name) {
            sqlB = node->sql;
            break;
        }
    }
    // B is read whole before A starts, so each value of A can be judged as it arrives and A's
    // result need not be held a second time. Duplicates on B collapse into one.
    QSet<QString> valuesB;
    TFirstColumnSink sinkB;
    sinkB.onValue = [&](const QString &v) { valuesB.insert(v); };
    bool complete = true;
    // A list of B that was cut short must not be used: values beyond the cut would be reported as
    // missing although they exist.
    if (ConnectionB()->RunQueryIntoGrid(sqlB, &sinkB, kExtensionMaxRows, kExtensionMaxValue, &complete) < 0
        || !complete) {
        CatalogFailure(QStringLiteral("The extension ") + nodeA->name + QStringLiteral(" of ") + nickNameB
                           + QStringLiteral(" could not be read"),
                       ConnectionB());
        return;
    }
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Name"), QStringLiteral("Exists")};
    TFirstColumnSink sinkA;
    sinkA.onValue = [&](const QString &v) {
        // Values are compared exactly, so caseSensitive has no effect here. A mismatch shows in
        // the table alone; no result is returned for it. The set holds raw texts and escaping
        // happens just for the cell.
        grid << QStringList{HtmlText(v), valuesB.contains(v) ? m_match : m_mismatch};
    };
    if (ConnectionA()->RunQueryIntoGrid(nodeA->sql, &sinkA, kExtensionMaxRows, kExtensionMaxValue, &complete) < 0
        || !complete) {
        CatalogFailure(QStringLiteral("The extension ") + nodeA->name + QStringLiteral(" of ") + nickNameA
                           + QStringLiteral(" could not be read"),
                       ConnectionA());
        return;
    }
    // The page is touched after both queries have succeeded, so a failure leaves no half-written
    // table in it.
    lines << QStringLiteral("<br>");
    WriteHtmlTable(lines, grid, QStringLiteral("summary"), QStringLiteral("width=\"95%\""),
                   QStringLiteral("Comparision of ") + HtmlText(nodeA->name));
    WriteGoToTop(lines);
}
