// The query window's result tabs of the pages, saving by the tab shown, and
// the drops on the editor (the query pages open them).
#include "query/ui/frmwork.h"
#include "results/ui/resultpages.h"
#include "query/ui/querypages.h"
#include "results/ui/resultarea.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "query/scriptfile.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "browser/ui/catalogtab.h"

#include <QFileDialog>
#include <QPlainTextEdit>

#include <Qsci/qsciscintilla.h>

// ---- result tabs ----------------------------------------------------------------------------------

QWidget *TfrmWork::FindResultTab(int resultNumber) const
{
    for (int i = 0; i < activeResultPages->count(); ++i) {
        QWidget *tab = activeResultPages->widget(i);
        // The isValid test matters for number 0: a missing property converts to 0, so an untagged
        // tab would otherwise match it.
        if (tab->property("Tag").isValid() && tab->property("Tag").toInt() == resultNumber)
            return tab;
    }
    return nullptr;
}

int TfrmWork::GetResultTabCount() const
{
    // One tab is not counted as a result, so with no tabs at all this gives -1.
    return activeResultPages->count() - 1;
}

void TfrmWork::AttachResultGridHandlers()
{
    // Only display mode 0 has grids to prepare.
    if (GetResultDisplayMode() != 0)
        return;
    for (TVirtualStringGrid *grid : m_resultDisplay->ResultGrids())
        m_resultArea->PrepareResultGrid(grid);
}

// Saves what the current tab shows. Inline results count only while they have the focus; otherwise
// the query tab saves its script.
void TfrmWork::SaveActiveTab(const QString &fileName)
{
    QWidget *tab = pgcMain->currentWidget();
    if (tab == tbResult || (resultsInQueryTab && focusInInlineResults && tab == tbQuery)) {
        if (GetResultDisplayMode() != 0) {
            const QString target = fileName.isEmpty() ? m_queryPages->RunFileDialog(dlgSaveResult) : fileName;
            // An empty name here means that the dialog gave none, so nothing is written.
            if (!target.isEmpty()) {
                QString error;
                if (!TScriptFile::Write(target, activeTextResult->toPlainText(), TScriptEncoding::Utf8, &error))
                    ShowError(error);
            }
        } else {
            ResultArea()->ExportResultGrid();
        }
    } else if (tab == tbQuery) {
        // SaveScript takes no name, so a given one has to be stored first.
        if (!fileName.isEmpty())
            m_queryPages->scriptFileName = fileName;
        // When the script was not saved, the caption is left as it is.
        if (!m_queryPages->SaveScript())
            return;
    } else if (tab == tbCatalog) {
        CatalogTab()->SaveCatalogCache();
    }
    UpdateCaption(QString());
}

// ---- drops on the editor -------------------------------------------------------------------------

bool TfrmWork::eventFilter(QObject *watched, QEvent *e)
{
    // Events of the editor and its viewport go to the query pages. While there are no pages the
    // result is false, and the editor handles the event as usual. Events of other objects go on to
    // the status bar's filter.
    if (watched == txtQuery->viewport() || watched == txtQuery)
        return m_queryPages && m_queryPages->EditorDropEvent(e);
    return LayoutEventFilter(watched, e);
}
