/*
 * Builds the query that shows a table's rows and runs it into a grid. Browse calls BuildQuery,
 * which takes the column list from SelectList, adds the quoted table name, then the filter's WHERE
 * text, and last the plug-in's limit clause. The state that outlives a call is
 * table->browseColumns: null means no list was chosen yet, and any other value is reused as it
 * stands. CloseColumn rewrites that list, which changes the next browse and not the grid already
 * shown. A refusal before the query runs goes to an error box, while a failing query is reported
 * inside the grid.
 */
#include "browser/tablebrowser.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "browser/statementgen.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "dbaccess/gridsink.h"

TBrowseSettings TBrowseSettings::Current()
{
    TBrowseSettings s;
    s.browseCount = GlobalBrowseCount;
    // Without a configuration object the BLOB setting keeps its default, false.
    if (TabrixConfiguration *config = TabrixConfiguration::Instance())
        s.fetchBlobsWhileBrowsing = config->GetFetchBlobsWhileBrowsing();
    return s;
}

TTableBrowser::TTableBrowser(TDirectDB *db, TDBPlugin *plugin) : m_db(db), m_plugin(plugin) {}

QString TTableBrowser::HintText(const QString &leftOut)
{
    return QStringLiteral("IMPORTANT:\r\n\r\nTabrix did not fetch data for BLOB/CLOB columns    \r\nto speed up the "
                          "results. Following column(s) were skipped:\r\n")
           + leftOut
           + QStringLiteral("\r\n\r\nIf you wish to fetch these columns, click Edit->Option    \r\non the main menu and "
                            "change this setting.");
}

bool TTableBrowser::SelectList(TDBTable *table, const TBrowseSettings &settings, QString *list, QString *leftOut,
                               QString *error)
{
    // Emptied before the early returns, so a reused list reports no columns as left out.
    leftOut->clear();
    // A list once chosen stays, even the empty one the header close mark
    // leaves after the last column (its query then fails and shows the error
    // display); only a list never chosen (null) is worked out.
    if (!table->browseColumns.isNull()) {
        *list = table->browseColumns;
        return true;
    }
    // The "*" is stored as well. Turning the setting off later does not change this table's list
    // while browseColumns holds it.
    if (settings.fetchBlobsWhileBrowsing) {
        table->browseColumns = QStringLiteral("*");
        *list = table->browseColumns;
        return true;
    }
    if (!table->holder->fields)
        table->LoadDetails(nullptr, false);
    // The key names are gathered before the loop, since each long column is checked against them.
    QStringList taken, left, keys;
    if (table->holder->pkFields)
        for (const TPKField *key : *table->holder->pkFields)
            keys << key->fieldName;
    if (table->holder->fields) {
        for (const TDBFields *field : *table->holder->fields) {
            // Long binary, and long text of a driver that gives its size: a
            // driver that sizes no text at all (SQLite's) reports every text
            // column as long. A key column is always fetched, or no row could
            // be edited.
            const bool isLong = field->SQLType == -4 || (field->SQLType == -1 && field->fSize > 0);
            // A column of type -1 with size 0 is fetched, and one with size 65535 is left out
            // unless it belongs to the key. Names are compared without regard to case, so a
            // different spelling in the key list still protects the column.
            if (isLong && !keys.contains(field->Name, Qt::CaseInsensitive)) {
                left << field->Name;
                continue;
            }
            QString quoted;
            // Leaving here keeps browseColumns null, so the next browse works the list out afresh.
            if (!QuoteNamePart(m_db, field->Name, false, &quoted, error))
                return false;
            taken << quoted;
        }
    }
    // A table whose columns cannot be read is browsed whole.
    table->browseColumns = taken.isEmpty() && left.isEmpty() ? QStringLiteral("*") : taken.join(QStringLiteral(", "));
    *list = table->browseColumns;
    *leftOut = left.join(QStringLiteral(", "));
    return true;
}

bool TTableBrowser::BuildQuery(TDBTable *table, TBrowseFilterSource *filter, const TBrowseSettings &settings,
                               QString *query, bool *filtered, QString *leftOut, QString *error)
{
    *filtered = false;
    leftOut->clear();
    // Asked first because SelectList may have to load the table's details through the same
    // connection.
    if (m_db && m_db->RefuseWhenBusy()) {
        *error = TDirectDB::BusyText();
        return false;
    }
    QString list, name;
    if (!SelectList(table, settings, &list, leftOut, error))
        return false;
    if (!QuoteTableName(m_db, table->GetOwner(), table->GetName(), false, &name, error))
        return false;
    *query = QStringLiteral("select ") + list + QStringLiteral(" from ") + name;
    // The test uses a trimmed, lower-case copy, so "  WHERE x = 1" is accepted, and the text is
    // then added in its own spelling. Text without the keyword is only logged: the browse goes on
    // unfiltered and *filtered stays false.
    if (filter) {
        const QString where = filter->GetWhereClause(table->GetName());
        if (where.trimmed().toLower().startsWith(QLatin1String("where"))) {
            *query += QLatin1Char(' ') + where;
            *filtered = true;
        } else {
            DebugLog(QStringLiteral("The WHERE clause did not start with 'where', therefore, will not be added"));
        }
    } else {
        DebugLog(QStringLiteral("The filter form is not initialized. No filtering will occur."));
    }
    // Comes after the filter, because a clause such as LIMIT has to follow WHERE. With a browse
    // count of 100, "LIMIT $$$" adds " LIMIT 100". A parameter without "$$$" has no place for the
    // count and is ignored.
    if (m_plugin) {
        const QString limit = m_plugin->GetParameter(QStringLiteral("BrowseLimitQuery"));
        if (limit.contains(QLatin1String("$$$")))
            *query += QLatin1Char(' ')
                      + ReplaceFirstW(limit, QStringLiteral("$$$"), QString::number(settings.browseCount));
    }
    return true;
}

TBrowseOutcome TTableBrowser::Browse(TDBTable *table, TBrowseFilterSource *filter, const TBrowseSettings &settings,
                                     TGridSink *grid)
{
    TBrowseOutcome outcome;
    if (!table) {
        BoxRequest box;
        box.kind = BoxKind::Plain;
        box.text = NoTableMessage();
        box.buttons = {QStringLiteral("OK")};
        ShowBox(box);
        return outcome;
    }
    QString error;
    // A refusal returns before the grid is touched, so its earlier content stays.
    if (!BuildQuery(table, filter, settings, &outcome.query, &outcome.filtered, &outcome.leftOut, &error)) {
        outcome.query.clear();
        ShowError(error);
        return outcome;
    }
    grid->ClearData();
    grid->SetColumnCount(3);
    grid->SetRowCount(5);
    DebugLog(QStringLiteral("SQL query for data browsing: ") + outcome.query);
    // The count is handed over here too, so a limit is passed on even when the plug-in supplied no
    // clause.
    outcome.rows = m_db->RunQueryIntoGrid(outcome.query, grid, settings.browseCount, 16777216);
    // Only a negative result means failure; 0 is a query that ran and found no rows.
    outcome.ran = outcome.rows >= 0;
    if (!outcome.ran) {
        // The grid is cleared again and shrunk to two columns and three rows. The heading, the
        // message and the driver's error text go below each other in column 1.
        grid->ClearData();
        grid->SetColumnCount(2);
        grid->SetRowCount(3);
        grid->SetCell(1, 0, QStringLiteral("Error Message"));
        grid->SetCell(1, 1, QStringLiteral("Browse data generated in an error."));
        grid->SetCell(1, 2, m_db->GetErrorListText(false));
        // The skipped columns do not matter for an error display, so none are reported with it.
        outcome.leftOut.clear();
    }
    return outcome;
}

bool TTableBrowser::InCloseMark(const QRect &cell, const QPoint &p)
{
    // x() + width() lies one past the last pixel, unlike QRect::right(). For a cell at x 100, y 20
    // and 80 wide, it is 180, and the mark covers x 168 to 175 and y 24 to 32.
    const int right = cell.x() + cell.width();
    return p.x() > right - 13 && p.x() < right - 4 && p.y() > cell.y() + 3 && p.y() < cell.y() + 13;
}

bool TTableBrowser::CloseColumn(TDBTable *table, const QStringList &captions, int clickedColumn, QString *error)
{
    // The new list is collected apart from the table, so a caption that cannot be quoted leaves
    // the old list in force.
    QStringList kept;
    // Column 0 is not offered as a table column. With ID, NAME and CITY in columns 1 to 3, a click
    // on 2 keeps ID and CITY; this also turns a stored "*" into named columns.
    for (int c = 1; c < captions.size(); ++c) {
        if (c == clickedColumn || captions.at(c).isEmpty())
            continue;
        QString quoted;
        if (!QuoteNamePart(m_db, captions.at(c), false, &quoted, error))
            return false;
        kept << quoted;
    }
    // Not null even when empty: the last column closed stays closed.
    table->browseColumns = kept.isEmpty() ? QStringLiteral("") : kept.join(QStringLiteral(", "));
    return true;
}
