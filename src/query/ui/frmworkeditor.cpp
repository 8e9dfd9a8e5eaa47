// The query editor's commands: its pop-up menu, comment blocks, undo and
// select all by tab, find and search again, and the rich copies.
#include "query/ui/frmwork.h"
#include "browser/ui/cataloggrid.h"
#include "query/querywindowservices.h"
#include "query/namedquery.h"
#include "query/runstatements.h"
#include "query/ui/frmnamedquery.h"
#include "query/ui/richcopy.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/imainframe.h"
#include "app/windowmessage.h"
#include "app/ui/frmfindrep.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "results/ui/frmgridsearch.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "browser/ui/catalogtab.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>

#include <Qsci/qsciscintilla.h>

// ---- the pop-up menu ----------------------------------------------------------------------

void TfrmWork::BuildQueryPopup()
{
    ppmQuery = new QMenu(this);
    ppmQuery->setObjectName(QStringLiteral("ppmQuery"));
    auto item = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    Run1 = item(ppmQuery, "Run1", QStringLiteral("Run Query"));
    ppmQuery->addSeparator();
    Cut1 = item(ppmQuery, "Cut1", QStringLiteral("Cut"));
    Copy1 = item(ppmQuery, "Copy1", QStringLiteral("Copy"));
    Paste1 = item(ppmQuery, "Paste1", QStringLiteral("Paste"));
    ppmQuery->addSeparator();
    ppmQuery->addAction(ppmFormatSQL);
    QMenu *extended = ppmQuery->addMenu(QStringLiteral("Extended Copy"));
    extended->setObjectName(QStringLiteral("ExtendedCopy1"));
    extended->addAction(ConverttoCode1);
    RichText1 = item(extended, "RichText1", QStringLiteral("Rich Text"));
    HTML1 = item(extended, "HTML1", QStringLiteral("HTML"));
    ppmQuery->addSeparator();
    ShowTableTip1 = item(ppmQuery, "ShowTableTip1", QStringLiteral("Show Table Tip"));
    connect(ShowTableTip1, &QAction::triggered, this, &TfrmWork::ShowTableTip);
    ShowHistory1 = item(ppmQuery, "ShowHistory1", QStringLiteral("Show History"));
    Explain1 = item(ppmQuery, "Explain1", QStringLiteral("Explain"));
    ppmQuery->addSeparator();
    pmCommit = item(ppmQuery, "pmCommit", QStringLiteral("Commit Transaction"));
    pmRollback = item(ppmQuery, "pmRollback", QStringLiteral("Rollback Transaction"));
    ppmQuery->addSeparator();
    GenerateInsertScripts1 = item(ppmQuery, "GenerateInsertScripts1", QStringLiteral("Generate Insert Scripts"));
    PublishToHTML1 = item(ppmQuery, "PublishToHTML1", QStringLiteral("Publish To HTML"));
    SaveNamedQuery1 = item(ppmQuery, "SaveNamedQuery1", QStringLiteral("Save Named Query"));

    connect(Run1, &QAction::triggered, this, &TfrmWork::btnRunQueryClick);
    connect(Cut1, &QAction::triggered, txtQuery, &QsciScintilla::cut);
    connect(Copy1, &QAction::triggered, txtQuery, &QsciScintilla::copy);
    connect(Paste1, &QAction::triggered, txtQuery, &QsciScintilla::paste);
    connect(RichText1, &QAction::triggered, this, &TfrmWork::RichText1Click);
    connect(HTML1, &QAction::triggered, this, &TfrmWork::HTML1Click);
    connect(ShowHistory1, &QAction::triggered, this, &TfrmWork::ShowCommandHistory);
    connect(Explain1, &QAction::triggered, this, [this] { ExplainQuery(); });
    connect(pmCommit, &QAction::triggered, this, &TfrmWork::pmCommitClick);
    connect(pmRollback, &QAction::triggered, this, &TfrmWork::pmRollbackClick);
    connect(GenerateInsertScripts1, &QAction::triggered, this, &TfrmWork::ShowInsertScriptExport);
    connect(PublishToHTML1, &QAction::triggered, this, &TfrmWork::ShowHTMLPublisher);
    connect(SaveNamedQuery1, &QAction::triggered, this, &TfrmWork::SaveAsNamedQuery);

    txtQuery->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtQuery, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        ppmQueryPopup();
        ppmQuery->popup(txtQuery->mapToGlobal(at));
    });
    SetUpStatementChecks();
}

void TfrmWork::ppmQueryPopup()
{
    const bool selected = txtQuery->hasSelectedText();
    Cut1->setEnabled(selected);
    Copy1->setEnabled(selected);
    RichText1->setEnabled(selected);
    HTML1->setEnabled(selected);
    ShowHistory1->setVisible(false);
    const bool manualCommit = connection && connection->connected && !connection->options.autoCommit;
    pmCommit->setEnabled(manualCommit);
    pmRollback->setEnabled(manualCommit);
    Explain1->setEnabled(plugin && plugin->SupportsExplain());
    CheckSyntax1->setVisible(GlobalDebugMode);
    ppmFormatSQL->setEnabled(bool(QueryWindowServices().formatSql));
    ConverttoCode1->setEnabled(bool(QueryWindowServices().convertToCode));
}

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
        txtHistory->selectAll(true);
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
        if (!again) {
            frmFindRep->ShowForEditor(txtQuery, false);
            return;
        }
        while (!frmFindRep->FindNext(txtQuery)) {
            if (!AskYesNo(QStringLiteral("No more occurrences of '") + frmFindRep->cmbFind->currentText()
                          + QStringLiteral("' were found. Would you like to search the entire document again?")))
                return;
            const bool forward = !frmFindRep->rdbBack->isChecked();
            const int length = int(txtQuery->SendScintilla(QsciScintilla::SCI_GETLENGTH));
            const long at = forward ? 0 : std::max(0, length - 2);
            txtQuery->SendScintilla(QsciScintilla::SCI_SETEMPTYSELECTION, at);
        }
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
            SearchResultGrid();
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

// ---- rich copies ---------------------------------------------------------------------------

void TfrmWork::RichText1Click()
{
    if (QMimeData *mime = SelectionAsRichMime(txtQuery))
        QApplication::clipboard()->setMimeData(mime);
}

void TfrmWork::HTML1Click()
{
    if (!txtQuery->hasSelectedText())
        return;
    QApplication::clipboard()->setText(SelectionAsHtml(txtQuery));
}

// ---- named queries -------------------------------------------------------------------------

void TfrmWork::SaveAsNamedQuery()
{
    TNamedQueryHolder holder;
    holder.name = TResultDisplay::GetScriptDirective(QStringLiteral("qz_NamedQuery"), txtQuery->text()).trimmed();
    TfrmNamedQuery dialog(this);
    for (;;) {
        if (!dialog.Execute(holder))
            return;
        if (TNamedQueryManager::IsValidName(holder.name))
            break;
        ShowError(QStringLiteral("Please give the named query a name without \\ / > < * ? : | \" and \"..\"."));
    }
    const QString text = EditorText();
    if (text.trimmed().isEmpty()) {
        ShowError(QStringLiteral("Cannot save an empty script for named query."));
        return;
    }
    const TRunStatements statements = CollectRunStatements(text, TSplitSettings::FromStartupValues());
    if (statements.statements.size() > 1)
        ShowError(QStringLiteral("Named queries can be based on just one SQL statement. Only the first query will "
                                 "be saved"));
    const QString first = statements.statements.isEmpty() ? text.trimmed() : statements.statements.first();
    if (!TNamedQueryManager::Save(holder.name, first, connection.get())) {
        ShowError(QStringLiteral("Unable to save the named query ") + holder.name);
        return;
    }
    if (mainForm)
        SendWindowMessage(mainForm->FrameWidget(), 3048);
}
