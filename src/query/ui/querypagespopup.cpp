// The query editor's pop-up and the commands of the pages that work on the
// editor's text: rich copies, Format SQL, Convert to Code, Save Named Query
// and the editor's find.
#include "query/ui/querypages.h"
#include "query/querywindowservices.h"
#include "query/namedquery.h"
#include "query/runstatements.h"
#include "query/ui/frmnamedquery.h"
#include "query/ui/richcopy.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmfindrep.h"
#include "app/ui/iquerywindow.h"
#include "results/ui/resultdisplay.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>

#include <Qsci/qsciscintilla.h>

#include <algorithm>

// ---- the pop-up menu ----------------------------------------------------------------------

void TQueryPages::BuildQueryPopup()
{
    ppmQuery = new QMenu(m_host->Window());
    ppmQuery->setObjectName(QStringLiteral("ppmQuery"));
    // The object name lets other code find an entry by name, independent of its caption.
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
    // This action and ConverttoCode1 are created in BuildEditorAssistMenu, which therefore has to
    // run before this method.
    ppmQuery->addAction(ppmFormatSQL);
    QMenu *extended = ppmQuery->addMenu(QStringLiteral("Extended Copy"));
    extended->setObjectName(QStringLiteral("ExtendedCopy1"));
    extended->addAction(ConverttoCode1);
    RichText1 = item(extended, "RichText1", QStringLiteral("Rich Text"));
    HTML1 = item(extended, "HTML1", QStringLiteral("HTML"));
    ppmQuery->addSeparator();
    ShowTableTip1 = item(ppmQuery, "ShowTableTip1", QStringLiteral("Show Table Tip"));
    ShowHistory1 = item(ppmQuery, "ShowHistory1", QStringLiteral("Show History"));
    Explain1 = item(ppmQuery, "Explain1", QStringLiteral("Explain"));
    ppmQuery->addSeparator();
    pmCommit = item(ppmQuery, "pmCommit", QStringLiteral("Commit Transaction"));
    pmRollback = item(ppmQuery, "pmRollback", QStringLiteral("Rollback Transaction"));
    ppmQuery->addSeparator();
    GenerateInsertScripts1 = item(ppmQuery, "GenerateInsertScripts1", QStringLiteral("Generate Insert Scripts"));
    PublishToHTML1 = item(ppmQuery, "PublishToHTML1", QStringLiteral("Publish To HTML"));
    SaveNamedQuery1 = item(ppmQuery, "SaveNamedQuery1", QStringLiteral("Save Named Query"));

    // The window runs the entries of its own commands (Run, Show Table Tip,
    // Show History, Explain, Commit, Rollback, the tools).
    connect(Cut1, &QAction::triggered, txtQuery, &QsciScintilla::cut);
    connect(Copy1, &QAction::triggered, txtQuery, &QsciScintilla::copy);
    connect(Paste1, &QAction::triggered, txtQuery, &QsciScintilla::paste);
    connect(RichText1, &QAction::triggered, this, &TQueryPages::RichText1Click);
    connect(HTML1, &QAction::triggered, this, &TQueryPages::HTML1Click);
    connect(SaveNamedQuery1, &QAction::triggered, this, &TQueryPages::SaveAsNamedQuery);

    // With this policy Qt emits customContextMenuRequested instead of letting the editor open its
    // own menu.
    txtQuery->setContextMenuPolicy(Qt::CustomContextMenu);
    // The states are refreshed just before each opening. The position arrives in the editor's
    // coordinates, while popup needs screen coordinates.
    connect(txtQuery, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        ppmQueryPopup();
        ppmQuery->popup(txtQuery->mapToGlobal(at));
    });
}

// Cut and the copies need a selection. The window sets its own entries through EditorPopupOpening,
// and the two assistance entries follow whether their service is installed at this moment, so a
// service installed later is picked up at the next opening.
void TQueryPages::ppmQueryPopup()
{
    const bool selected = EditorHasSelection(txtQuery);
    Cut1->setEnabled(selected);
    Copy1->setEnabled(selected);
    RichText1->setEnabled(selected);
    HTML1->setEnabled(selected);
    // Hidden before the window is called, so that the window has the last word on this entry.
    ShowHistory1->setVisible(false);
    m_host->EditorPopupOpening();
    ppmFormatSQL->setEnabled(bool(QueryWindowServices().formatSql));
    ConverttoCode1->setEnabled(bool(QueryWindowServices().convertToCode));
}

// ---- rich copies ---------------------------------------------------------------------------

void TQueryPages::RichText1Click()
{
    // With no data to copy the clipboard keeps what it had. Otherwise the clipboard takes
    // ownership of the object, so it must not be deleted here.
    if (QMimeData *mime = SelectionAsRichMime(txtQuery))
        QApplication::clipboard()->setMimeData(mime);
}

void TQueryPages::HTML1Click()
{
    // Returning early keeps an empty selection from wiping the clipboard.
    if (!EditorHasSelection(txtQuery))
        return;
    QApplication::clipboard()->setText(SelectionAsHtml(txtQuery));
}

// ---- editor assistance ---------------------------------------------------------------------

void TQueryPages::BuildEditorAssistMenu()
{
    // Only creates and connects the two actions; BuildQueryPopup places them in the menu. The
    // window is their parent, so it deletes them.
    ppmFormatSQL = new QAction(QStringLiteral("Format SQL"), m_host->Window());
    ppmFormatSQL->setObjectName(QStringLiteral("ppmFormatSQL"));
    ConverttoCode1 = new QAction(QStringLiteral("Convert to Code"), m_host->Window());
    ConverttoCode1->setObjectName(QStringLiteral("ConverttoCode1"));
    connect(ppmFormatSQL, &QAction::triggered, this, &TQueryPages::ppmFormatSQLClick);
    connect(ConverttoCode1, &QAction::triggered, this, &TQueryPages::ConverttoCode1Click);
    // Both sit in the editor's pop-up (ppmQuery).
}

void TQueryPages::ppmFormatSQLClick()
{
    const auto &format = QueryWindowServices().formatSql;
    // Tested again here because the entry's enabled state is refreshed only when the pop-up opens.
    if (!format) {
        ShowInfo(FeatureNotAvailableText());
        return;
    }
    // Decides three things: which text is formatted, whether everything is selected before the
    // replacement, and whether the caret goes to the start afterwards.
    const bool whole = !EditorHasSelection(txtQuery);
    const QString text = whole ? txtQuery->text() : txtQuery->selectedText();
    // The formatter is given the editor's line end, so the new lines match the rest of the text.
    const QString formatted = format(text, EditorLineEnd());
    // Groups the removal and the insertion, so one undo brings the old text back.
    txtQuery->beginUndoAction();
    // replaceSelectedText works on the selection alone. Without selecting everything first, the
    // formatted text would be inserted at the caret beside the old text.
    if (whole)
        txtQuery->selectAll(true);
    txtQuery->replaceSelectedText(formatted);
    txtQuery->endUndoAction();
    if (whole)
        txtQuery->setCursorPosition(0, 0);
}

void TQueryPages::ConverttoCode1Click()
{
    if (!QueryWindowServices().convertToCode) {
        ShowInfo(FeatureNotAvailableText());
        return;
    }
    const QString selected = txtQuery->selectedText();
    // selectedText is empty when nothing is selected, which stands for the whole text here.
    // Trimming turns "  SELECT 1\n" into "SELECT 1".
    m_host->ConvertToCode((selected.isEmpty() ? txtQuery->text() : selected).trimmed());
}

QString TQueryPages::EditorText() const
{
    return EditorSelectionOrText(txtQuery);
}

// ---- named queries -------------------------------------------------------------------------

void TQueryPages::SaveAsNamedQuery()
{
    TNamedQueryHolder holder;
    // The name offered comes from a directive in the whole script, even when only a selection is
    // going to be saved.
    holder.name = TResultDisplay::GetScriptDirective(QStringLiteral("qz_NamedQuery"), txtQuery->text()).trimmed();
    TfrmNamedQuery dialog(m_host->Window());
    // Asks again after each invalid name; cancelling the dialog is the only way out without a
    // valid one.
    for (;;) {
        if (!dialog.Execute(holder))
            return;
        if (TNamedQueryManager::IsValidName(holder.name))
            break;
        ShowError(QStringLiteral("Please give the named query a name without \\ / > < * ? : | \" and \"..\"."));
    }
    const QString text = EditorText();
    // Text of nothing but blanks and line breaks is refused as well.
    if (text.trimmed().isEmpty()) {
        ShowError(QStringLiteral("Cannot save an empty script for named query."));
        return;
    }
    const TRunStatements statements = CollectRunStatements(text, TSplitSettings::FromStartupValues());
    // This message only informs: with three statements it is shown once, and the method goes on to
    // save the first.
    if (statements.statements.size() > 1)
        ShowError(QStringLiteral("Named queries can be based on just one SQL statement. Only the first query will "
                                 "be saved"));
    // If the split yields no statement although the text is not blank, the trimmed text is saved
    // as it stands, which also avoids reading the first item of an empty list.
    const QString first = statements.statements.isEmpty() ? text.trimmed() : statements.statements.first();
    // A failed save returns before the host is told, so the main window's list is refreshed only
    // after a real change.
    if (!TNamedQueryManager::Save(holder.name, first, m_host->Connection())) {
        ShowError(QStringLiteral("Unable to save the named query ") + holder.name);
        return;
    }
    m_host->NamedQueriesChanged();
}

// ---- find ----------------------------------------------------------------------------------

void TQueryPages::FindInEditor(bool again)
{
    // Created at the first use and kept for later calls, so Search Again finds the text and
    // direction entered before. Its parent is the top-level window around the query window.
    if (!frmFindRep)
        frmFindRep = new TfrmFindRep(m_host->Window()->window());
    if (!again) {
        frmFindRep->ShowForEditor(txtQuery, false);
        return;
    }
    // Each miss asks once; Yes moves the caret to the far end and searches again, No stops. For a
    // text that occurs nowhere the question therefore returns after every Yes.
    while (!frmFindRep->FindNext(txtQuery)) {
        if (!AskYesNo(QStringLiteral("No more occurrences of '") + frmFindRep->cmbFind->currentText()
                      + QStringLiteral("' were found. Would you like to search the entire document again?")))
            return;
        const bool forward = !frmFindRep->rdbBack->isChecked();
        // Scintilla counts this length in bytes, not characters, and the position passed below is
        // in the same unit.
        const int length = int(txtQuery->SendScintilla(QsciScintilla::SCI_GETLENGTH));
        // A forward search restarts at 0, a backward one near the end: a length of 100 gives 98,
        // while a length of 1 gives 0 and not -1.
        const long at = forward ? 0 : std::max(0, length - 2);
        // Also drops the selection, so the next search starts from this one position.
        txtQuery->SendScintilla(QsciScintilla::SCI_SETEMPTYSELECTION, at);
    }
}
