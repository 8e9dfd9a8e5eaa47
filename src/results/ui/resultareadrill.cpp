// The result area's drill-down: from a result grid cell to the rows of the
// parent or a child table, shown in a new result tab (in the Catalog tab's
// drill-down window while that tab shows), and the steps the catalog grid's
// drill-down shares.
#include "results/ui/resultarea.h"
#include "results/ui/resultpages.h"

#include "app/msgbox.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmuserhints.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "dbaccess/preparedquery.h"
#include "results/resultcells.h"
#include "results/resultgridobject.h"
#include "results/singletable.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QMenu>

#include <algorithm>

// A table passed as known is used as it stands. Without one, the statement is looked up only when
// it is a single-table select. The guard comes first, so an empty catalog list, drill-down
// switched off, or a missing, closed or busy connection gives null before a table is searched or
// its details are loaded.
TDBTable *TResultArea::DrillDownTable(const QString &statement, TDBTable *known)
{
    if (m_host->CatalogTables()->Count() == 0 || !TabrixConfiguration::Instance()->GetDrillDownEnabled() || !m_host->Connection()
        || !m_host->Connection()->connected || m_host->Connection()->IsBusy())
        return nullptr;
    TDBTable *table = known;
    if (!table && IsSingleTableSelect(statement))
        table = FindQueryTable(statement);
    if (table)
        table->LoadDetails(m_host->Plugin(), false);
    return table;
}

// ---------------------------------------------------------------------------
// Drill-down

void TResultArea::DrillDown(TVirtualStringGrid *grid, int column, int row, int target)
{
    if (!grid)
        return;
    // The NULL flag travels beside the cell's text, so DrillDownTo can refuse a NULL without
    // judging by what the text says.
    DrillDownTo(grid->GridModel()->HeaderObject(column), grid->GetCell(column, row),
                grid->GridModel()->IsNull(column, row), target);
}

// A missing or closed connection gives null without a message, while a busy one tells the user
// first. A run under way in the host counts as busy even when the connection itself does not say
// so.
TDirectDB *TResultArea::DrillConnection() const
{
    TDirectDB *db = m_host->Connection();
    if (!db || !db->connected)
        return nullptr;
    if (db->IsBusy() || m_host->IsRunning()) {
        ShowError(TDirectDB::BusyText());
        return nullptr;
    }
    return db;
}

bool TResultArea::DrillDownTo(const TResultGridObject *object, const QString &value, bool isNull, int target)
{
    TDirectDB *db = DrillConnection();
    if (!db)
        return false;
    // NULL leads nowhere: no row equals it.
    if (!object || isNull)
        return false;
    // The query is built twice: this form is run with the value bound to it, the form with the
    // value in it is for showing. An empty query returns before the busy cursor is set, so the
    // cursor is not left busy.
    const QString query = object->BuildDrillDownQuery(target, db);
    if (query.isEmpty())
        return false;
    SetBusyCursor(true);
    const bool shown =
        ShowDrillDownResult(query, value, object->columnSqlType, object->BuildDrillDownQuery(target, value, db));
    SetBusyCursor(false);
    return shown;
}

// Targets are numbered -1 for the parent table and 0 upwards for the child tables. A single target
// runs at once, and a menu appears only when there is a choice.
void TResultArea::OfferDrillDown(const TResultGridObject &object, const QPoint &globalPos,
                              const std::function<void(int target)> &run)
{
    const int targets = object.GetDrillDownTargetCount();
    if (targets == 0)
        return;
    if (targets == 1) {
        run(object.HasParentKey() ? -1 : 0);
        return;
    }
    // The menu is kept under the window by its object name and refilled, so repeated drill-downs
    // do not pile up menus.
    auto *menu = m_host->Window()->findChild<QMenu *>(QStringLiteral("ppmDrillDown"));
    if (!menu) {
        menu = new QMenu(m_host->Window());
        menu->setObjectName(QStringLiteral("ppmDrillDown"));
    }
    menu->clear();
    const auto addEntry = [&](const QString &caption, int tag) {
        QAction *action = menu->addAction(caption);
        action->setProperty("Tag", tag);
        // popup() returns before the user picks an entry, so run and tag are captured by value; a
        // reference to them would be dead by then.
        connect(action, &QAction::triggered, this, [run, tag] { run(tag); });
    };
    if (object.HasParentKey())
        addEntry(object.GetParentTable(), -1);
    for (int n = 0; n < object.GetChildCount(); ++n)
        addEntry(object.GetChildTable(n), n);
    menu->popup(globalPos);
}

bool TResultArea::ShowDrillDownResult(const QString &query, const QString &value, int sqlType, const QString &shownQuery)
{
    TDirectDB *db = DrillConnection();
    if (!db)
        return false;
    const TSelectShape shape = AnalyseSelect(shownQuery);
    const QString title =
        QStringLiteral("Displaying associated records from ") + shape.fromClause + QStringLiteral(" table");
    // Browsing in the Catalog tab: the rows go into the floating window.
    if (m_host->CatalogTabShown())
        return m_host->ShowCatalogDrillDown(query, value, sqlType, title);
    TNewlyAddedResultControls controls;
    TVirtualStringGrid *grid = nullptr;
    try {
        // Without a tab there is nowhere to put rows, so this failure ends the method. A later
        // failure is reported too, but its tab stays and false is returned at the end.
        grid = m_host->Display()->AddResultTab(QString(), controls);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    bool ok = false;
    int rows = 0;
    try {
        TPreparedQuery prepared(db);
        // A browse count of 0 or less falls back to 100 rows.
        const int limit = GlobalBrowseCount > 0 ? GlobalBrowseCount : 100;
        const qint64 written = prepared.RunBoundIntoGrid(
            query, value, qint16(sqlType), grid, limit, FormValueLimit, [](const QString &name, int type, SQLULEN size) {
                // The size is capped while it is still an SQLULEN and only then narrowed to int.
                return MakeHeaderCell(name, type, int(std::min<SQLULEN>(size, MaxHeaderDisplaySize)));
            });
        // A negative result means the statement failed; 0 is a success without rows.
        ok = written >= 0;
        if (!ok) {
            ShowError(prepared.GetLastError());
        } else {
            rows = int(written);
            // Cell (0, 0) keeps the statement with its value. ShowFormRecord reads it back to
            // decide whether the form's fields can be edited.
            grid->SetCell(0, 0, MakeStatementCell(shownQuery));
            // Row 0 is the header, so 5 records need 6 rows. With no records the grid still gets
            // 2: the header and one empty row.
            grid->SetRowCount(std::max(rows + 1, 2));
        }
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        ok = false;
    }
    grid->show();
    FitColumnWidths(grid);
    if (IsSingleTableSelect(shownQuery)) {
        QWidget *sheet = grid->parentWidget();
        sheet->setProperty("ImageIndex", 26);
        if (!TabrixConfiguration::Instance()->GetHideResultsTip())
            m_host->ResultPages()->setTabToolTip(m_host->ResultPages()->indexOf(sheet),
                                             QStringLiteral("Result set is editable. Double click a row to modify data"));
    }
    PrepareResultGrid(grid);
    m_host->ResultPages()->setCurrentWidget(grid->parentWidget());
    if (frmUserHints) {
        frmUserHints->SetHintText(title + QStringLiteral("\r\n\r\nQuery:\r\n") + shownQuery);
        frmUserHints->HighlightWord(shape.fromClause, false, false, Qt::red, 0);
        frmUserHints->HighlightWord(QStringLiteral("Query:"), true, true, Qt::blue, 0);
        const QPoint at = grid->mapToGlobal(QPoint(0, 0));
        // The hint sits 160 pixels above the grid's top edge in the integrated layout and 160
        // below it otherwise.
        frmUserHints->move(at.x() + 50, m_host->IsIntegratedLayout() ? at.y() - 160 : at.y() + 160);
        frmUserHints->ShowFor(3500);
    }
    grid->setFocus();
    return ok;
}
