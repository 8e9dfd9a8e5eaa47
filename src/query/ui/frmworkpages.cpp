// The query window's result tabs of the pages, saving by the tab shown, and
// the drops on the editor (the query pages open them).
#include "query/ui/frmwork.h"
#include "query/ui/querypages.h"
#include "results/ui/gridcellpainter.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "query/scriptfile.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <Qsci/qsciscintilla.h>

// ---- result tabs ----------------------------------------------------------------------------------

QWidget *TfrmWork::FindResultTab(int resultNumber) const
{
    for (int i = 0; i < activeResultPages->count(); ++i) {
        QWidget *tab = activeResultPages->widget(i);
        if (tab->property("Tag").isValid() && tab->property("Tag").toInt() == resultNumber)
            return tab;
    }
    return nullptr;
}

int TfrmWork::GetResultTabCount() const
{
    return activeResultPages->count() - 1;
}

void TfrmWork::AttachResultGridHandlers()
{
    if (GetResultDisplayMode() != 0)
        return;
    for (TVirtualStringGrid *grid : m_resultDisplay->ResultGrids())
        PrepareResultGrid(grid);
}

void TfrmWork::PrepareResultGrid(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    // The painter comes with the grid; the tools (row editing, header
    // buttons, drill-down) read header objects from the catalog, so they
    // come once the run has freed the connection.
    TGridCellPainter::Apply(grid);
    if (grid->property("prepared").toBool() || IsRunning() || grid->GridColumnCount() < 1
        || grid->GridRowCount() < 1 || grid->GetCell(0, 0).trimmed().isEmpty())
        return;
    grid->setProperty("prepared", true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    PrepareGridTools(grid);
}

void TfrmWork::SaveActiveTab(const QString &fileName)
{
    QWidget *tab = pgcMain->currentWidget();
    if (tab == tbResult || (resultsInQueryTab && focusInInlineResults && tab == tbQuery)) {
        if (GetResultDisplayMode() != 0) {
            const QString target = fileName.isEmpty() ? m_queryPages->RunFileDialog(dlgSaveResult) : fileName;
            if (!target.isEmpty()) {
                QString error;
                if (!TScriptFile::Write(target, activeTextResult->toPlainText(), TScriptEncoding::Utf8, &error))
                    ShowError(error);
            }
        } else {
            ExportResultGrid();
        }
    } else if (tab == tbQuery) {
        if (!fileName.isEmpty())
            m_queryPages->scriptFileName = fileName;
        if (!m_queryPages->SaveScript())
            return;
    } else if (tab == tbCatalog) {
        SaveCatalogCache();
    }
    UpdateCaption(QString());
}

void TfrmWork::SaveToFile1Click()
{
    const QString chosen = m_queryPages->RunFileDialog(m_queryPages->dlgSaveFile);
    if (chosen.isEmpty())
        return;
    QString error;
    if (!TScriptFile::Write(chosen, txtCatalog->text(), TScriptEncoding::Utf8, &error))
        ShowError(error);
}

// ---- drops on the editor -------------------------------------------------------------------------

bool TfrmWork::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == txtQuery->viewport() || watched == txtQuery)
        return m_queryPages && m_queryPages->EditorDropEvent(e);
    return LayoutEventFilter(watched, e);
}
