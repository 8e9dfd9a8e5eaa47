// The result area's printing and export: "Print results" on the result grid
// pop-up, the grid print command any grid uses, and the export of the
// active result grid.
#include "results/ui/resultarea.h"

#include "app/msgbox.h"
#include "results/resultcells.h"
#include "results/ui/frmgridsaver.h"
#include "results/ui/gridprintjob.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QAction>
#include <QMenu>

namespace {
// Shows only the column names in a grid's header cells while it lives, and
// puts the full texts back when it goes (also when the tool failed).
class THeaderNamesOnly
{
public:
    explicit THeaderNamesOnly(TVirtualStringGrid *grid)
        : m_grid(grid)
    {
        if (!m_grid || m_grid->GridRowCount() < 1)
            return;
        for (int c = 1; c < m_grid->GridColumnCount(); ++c) {
            const QString cell = m_grid->GetCell(c, 0);
            m_kept << cell;
            m_grid->SetCell(c, 0, ColumnNameOfHeaderCell(cell));
        }
    }
    ~THeaderNamesOnly()
    {
        if (!m_grid)
            return;
        for (int c = 1; c <= m_kept.size() && c < m_grid->GridColumnCount(); ++c)
            m_grid->SetCell(c, 0, m_kept.at(c - 1));
    }
    THeaderNamesOnly(const THeaderNamesOnly &) = delete;
    THeaderNamesOnly &operator=(const THeaderNamesOnly &) = delete;

private:
    TVirtualStringGrid *m_grid;
    QStringList m_kept;
};

} // namespace

void TResultArea::AddPrintCommands()
{
    QMenu *menu = m_host->Display()->ResultGridMenu();
    QAction *print = menu->addAction(QStringLiteral("Print results"), this, [this] { mnuPrintGridClick(); });
    print->setObjectName(QStringLiteral("mnuPrintGrid"));
}

void TResultArea::PrintGrid(IGridCellSource &grid, const QString &sqlText, bool askPrinter)
{
    GridPrinting::PrintGrid(m_host->Window(), grid, sqlText, askPrinter, m_host->Printer());
}

void TResultArea::ExportResultGrid()
{
    auto *grid = qobject_cast<TVirtualStringGrid *>(m_host->Display()->GetActiveResultGrid());
    if (!grid)
        return; // no result grid is shown
    // The column types are taken before the header cells show plain names:
    // a workbook needs them for its numbers and dates.
    const QList<int> types = grid->ColumnSqlTypes();
    THeaderNamesOnly names(grid);
    ShowErrorOnException([&] {
        TfrmGridSaver saver(m_host->Window()->window());
        saver.columnTypes = types;
        saver.openFolder = openFileHook;
        saver.Execute(grid);
    });
}

void TResultArea::PrintResultGrid(bool showDialog)
{
    auto *grid = qobject_cast<TVirtualStringGrid *>(m_host->Display()->GetActiveResultGrid());
    if (!grid)
        return;
    QString title;
    QString statementCell;
    if (grid->GridRowCount() > 0 && grid->GridColumnCount() > 0) {
        statementCell = grid->GetCell(0, 0);
        title = statementCell.trimmed();
    }
    {
        THeaderNamesOnly names(grid);
        if (!statementCell.isNull())
            grid->SetCell(0, 0, QStringLiteral("Rec. #"));
        ShowErrorOnException([&] {
            TVirtualGridCellSource source(grid);
            PrintGrid(source, title, showDialog);
        });
    }
    if (!statementCell.isNull())
        grid->SetCell(0, 0, statementCell);
}

