// The query window's editor commands by tab: comment blocks, undo and select
// all, find and search again (the editor's pop-up belongs to the query pages).
#include "query/ui/frmwork.h"
#include "results/ui/resultpages.h"
#include "query/ui/historytab.h"
#include "query/ui/querypages.h"
#include "browser/ui/cataloggrid.h"
#include "query/querywindowservices.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/imainframe.h"
#include "app/windowmessage.h"
#include "app/ui/frmfindrep.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "results/ui/frmgridsearch.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "browser/ui/catalogtab.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>

#include <Qsci/qsciscintilla.h>

// ---- comment blocks ------------------------------------------------------------------------

namespace {
// The editor lines from the selection's start to the position just after it
// (a selection ending at a line's start takes that line too); the caret's
// line without a selection.
void selectedLineRange(QsciScintilla *editor, int *first, int *last)
{
    const long start = editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART);
    const long end = editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);
    *first = int(editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start));
    *last = int(editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, end));
}

void insertAtLineStart(QsciScintilla *editor, int line, const QString &text)
{
    editor->insertAt(text, line, 0);
}

void removeAtLineStart(QsciScintilla *editor, int line, int count)
{
    editor->setSelection(line, 0, line, count);
    editor->removeSelectedText();
}
} // namespace

void TfrmWork::CommentSelectedLines()
{
    if (pgcMain->currentWidget() != tbQuery)
        return;
    int first = 0;
    int last = 0;
    selectedLineRange(txtQuery, &first, &last);
    txtQuery->beginUndoAction();
    for (int line = first; line <= last; ++line)
        insertAtLineStart(txtQuery, line, QStringLiteral("-- "));
    txtQuery->endUndoAction();
}

void TfrmWork::UncommentSelectedLines()
{
    if (pgcMain->currentWidget() != tbQuery)
        return;
    int first = 0;
    int last = 0;
    selectedLineRange(txtQuery, &first, &last);
    txtQuery->beginUndoAction();
    for (int line = first; line <= last; ++line) {
        const QString text = txtQuery->text(line);
        if (text.startsWith(QLatin1String("-- ")))
            removeAtLineStart(txtQuery, line, 3);
        else if (text.startsWith(QLatin1String("--")))
            removeAtLineStart(txtQuery, line, 2);
    }
    txtQuery->endUndoAction();
}

// ---- undo and select all -------------------------------------------------------------------

void TfrmWork::Undo()
{
    if (pgcMain->currentWidget() == tbQuery)
        txtQuery->undo();
    else if (GetResultDisplayMode() == 1 && activeTextResult)
        activeTextResult->undo();
}

void TfrmWork::SelectAllInActiveTab()
{
    QWidget *tab = pgcMain->currentWidget();
    if (tab == tbResult || (focusInInlineResults && tab == tbQuery)) {
        if (GetResultDisplayMode() != 0) {
            activeTextResult->selectAll();
            return;
        }
        // The data cells of the shown result grid (the model leaves out the
        // row numbers and the title row).
        QWidget *page = activeResultPages ? activeResultPages->currentWidget() : nullptr;
        if (auto *grid = page ? page->findChild<TVirtualStringGrid *>() : nullptr)
            grid->selectAll();
        return;
    }
    if (tab == tbQuery) {
        txtQuery->selectAll(true);
    } else if (tab == tbCatalog) {
        if (QTableView *view = CatalogTab()->grdCatalog; view && view->isVisible())
            view->selectAll();
        else if (CatalogTab()->txtCatalog && CatalogTab()->txtCatalog->isVisible())
            CatalogTab()->txtCatalog->selectAll(true);
    } else if (tab == tbHistory) {
        m_historyTab->txtHistory->selectAll(true);
    }
}

// ---- find ----------------------------------------------------------------------------------

void TfrmWork::FindInActiveTab(bool again)
{
    QWidget *tab = pgcMain->currentWidget();
    const bool resultSide = tab == tbResult || (focusInInlineResults && tab == tbQuery);
    if (!frmFindRep)
        frmFindRep = new TfrmFindRep(window());
    if (!resultSide && tab == tbQuery) {
        m_queryPages->FindInEditor(again);
        return;
    }
    if (!resultSide && tab == tbCatalog) {
        if (!again)
            ShowDatabaseSearch();
        return;
    }
    if (resultSide && GetResultDisplayMode() == 0) {
        // The result grid's own search window: Find opens it on the active
        // grid, Search Again goes on with what it holds.
        if (!again)
            ResultArea()->SearchResultGrid();
        else if (!TfrmGridSearch::Instance()->cmbSearch->currentText().isEmpty())
            TfrmGridSearch::Instance()->btnFindClick();
        return;
    }
    if (!again) {
        // The text output's search: the find window's text, from the end of
        // the current selection.
        frmFindRep->setWindowTitle(QStringLiteral("Find"));
        frmFindRep->show();
        return;
    }
    FindInTextOutput(frmFindRep->cmbFind->currentText());
}

bool TfrmWork::FindInTextOutput(const QString &text)
{
    if (pgcMain->currentWidget() == tbQuery && !focusInInlineResults) {
        ShowInfo(QStringLiteral("Program should never come here. If you see this message, please report to the "
                                "developer"));
        return false;
    }
    if (!activeTextResult || text.isEmpty())
        return false;
    const QTextCursor current = activeTextResult->textCursor();
    const int from = current.hasSelection() ? current.selectionEnd() : 0;
    const QTextCursor match = activeTextResult->document()->find(text, from);
    if (match.isNull())
        return false;
    activateWindow();
    if (frmFindRep)
        frmFindRep->hide();
    activeTextResult->setTextCursor(match);
    activeTextResult->ensureCursorVisible();
    return true;
}
