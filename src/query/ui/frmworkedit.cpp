// Clipboard routing, text commands and printing of the query window.
#include "query/ui/frmwork.h"

#include "app/msgbox.h"
#include "app/safefile.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmfindrep.h"
#include "query/querytools.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "browser/ui/catalogtab.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>

#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace {
// The shared Find/Replace window when it is shown and active: its focused
// control takes the clipboard command.
bool routedToFindReplace(const char *method)
{
    // False tells the caller that the command is still its own to handle, which is also the answer
    // before the Find/Replace window has ever been created.
    if (!frmFindRep || !frmFindRep->isVisible() || !frmFindRep->isActiveWindow())
        return false;
    // The method is called by name, so any kind of control that has such a slot will do. The
    // result is not checked: even if no control has the focus, the command counts as handled and
    // does not reach the query window behind.
    if (QWidget *focus = frmFindRep->focusWidget())
        QMetaObject::invokeMethod(focus, method);
    return true;
}

// The selected cells of a grid: cells tab-separated, rows on lines.
QString selectedCellsText(QAbstractItemView *view)
{
    // A view without a model has no selection model, hence the test before asking for the
    // selection.
    QModelIndexList cells = view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty() && view->currentIndex().isValid())
        cells << view->currentIndex();
    // Qt returns selected cells in no fixed order, so they are sorted by row and then by column
    // before the text is built.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    int row = -1;
    for (const QModelIndex &cell : cells) {
        // Row -1 means no cell has been written yet, so no separator comes first. Cells (2,1),
        // (2,3) and (4,1) holding a, b and c give a, tab, b, newline, c: skipped columns and rows
        // leave no gap.
        if (row != -1)
            text += cell.row() != row ? QStringLiteral("\n") : QStringLiteral("\t");
        row = cell.row();
        text += cell.data(Qt::DisplayRole).toString();
    }
    return text;
}
} // namespace

// Climbs from the focused widget through its parents and lets the first control of a known kind do
// the copying. If none is found before the window itself is reached, the clipboard stays as it
// was.
void TfrmWork::CopyFocusedToClipboard()
{
    if (routedToFindReplace("copy"))
        return;
    QWidget *focus = QApplication::focusWidget();
    // Focus in another window, even in a dialog opened from this one, does not count as inside.
    if (!focus || !isAncestorOf(focus))
        return;
    // A control inside a scroll area gets the focus through its viewport.
    while (focus && focus != this) {
        // The history grid is recognised by name before the class tests below, because it copies
        // the full text of the history editor instead of its own cells.
        if (focus->objectName() == QLatin1String("grdHistory")) {
            if (auto *history = findChild<QsciScintilla *>(QStringLiteral("txtHistory"))) {
                // The editor copies only what is selected, so everything is selected first; moving
                // the caret to the start afterwards removes that selection.
                history->selectAll(true);
                history->copy();
                history->setCursorPosition(0, 0);
            }
            return;
        }
        if (auto *editor = qobject_cast<QsciScintilla *>(focus)) {
            editor->copy();
            return;
        }
        if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
            plain->copy();
            return;
        }
        if (auto *rich = qobject_cast<QTextEdit *>(focus)) {
            rich->copy();
            return;
        }
        if (auto *line = qobject_cast<QLineEdit *>(focus)) {
            line->copy();
            return;
        }
        if (auto *tree = qobject_cast<QTreeView *>(focus)) {
            QApplication::clipboard()->setText(tree->currentIndex().data(Qt::DisplayRole).toString());
            return;
        }
        if (auto *grid = qobject_cast<QTableView *>(focus)) {
            QApplication::clipboard()->setText(selectedCellsText(grid));
            return;
        }
        if (auto *list = qobject_cast<QListView *>(focus)) {
            const QModelIndex item = list->currentIndex();
            if (item.isValid()) {
                QString text = item.data(Qt::DisplayRole).toString();
                // The current item's text comes first and the row's columns from 1 on follow, so a
                // row of three columns gives three texts separated by tabs. Without a current item
                // the climb goes on to the parent.
                for (int c = 1; c < list->model()->columnCount(item.parent()); ++c)
                    text += QLatin1Char('\t') + item.sibling(item.row(), c).data(Qt::DisplayRole).toString();
                QApplication::clipboard()->setText(text);
                return;
            }
        }
        focus = focus->parentWidget();
    }
}

namespace {
enum class TextTarget { None, Result, Editor, Catalog };
} // namespace

// Cut and paste go by the page shown, not by the focused widget as copying does. Inline results
// must be tested before the plain Query tab check, or a command meant for them would change the
// editor. Results accept text only in display mode 1, the mode that PrintCurrentView also prints
// as text.
static TextTarget pasteTarget(const TfrmWork *w)
{
    QWidget *tab = w->pgcMain->currentWidget();
    if (tab == w->tbResult || (w->focusInInlineResults && tab == w->tbQuery))
        return w->GetResultDisplayMode() == 1 ? TextTarget::Result : TextTarget::None;
    if (tab == w->tbQuery)
        return TextTarget::Editor;
    if (tab == w->tbCatalog && w->CatalogTab()->txtCatalog->isVisible())
        return TextTarget::Catalog;
    return TextTarget::None;
}

void TfrmWork::PasteIntoFocused()
{
    if (routedToFindReplace("paste"))
        return;
    switch (pasteTarget(this)) {
    case TextTarget::Result:
        // Relies on activeTextResult being set whenever the display mode is 1; it is not checked
        // here.
        activeTextResult->paste();
        break;
    case TextTarget::Editor:
        txtQuery->paste();
        break;
    case TextTarget::Catalog:
        CatalogTab()->txtCatalog->paste();
        break;
    case TextTarget::None:
        break;
    }
}

void TfrmWork::CutFromFocused()
{
    if (routedToFindReplace("cut"))
        return;
    switch (pasteTarget(this)) {
    case TextTarget::Result:
        activeTextResult->cut();
        break;
    case TextTarget::Editor:
        txtQuery->cut();
        break;
    case TextTarget::Catalog:
        CatalogTab()->txtCatalog->cut();
        break;
    case TextTarget::None:
        break;
    }
}

void TfrmWork::ShowReplaceDialog()
{
    if (pgcMain->currentWidget() != tbQuery) {
        ShowInfo(QStringLiteral("You can only replace text in SQL Query"));
        return;
    }
    // One Find/Replace window is created on first use and then reused, and it is the same one the
    // clipboard commands check first.
    if (!frmFindRep)
        frmFindRep = new TfrmFindRep(window());
    frmFindRep->cmbFind->setCurrentText(QString());
    frmFindRep->ShowForEditor(txtQuery, true);
}

namespace {
// Changes the case of the selected text and selects the result again, so a further case command
// can follow directly.
void replaceSelectionCase(QsciScintilla *editor, bool upper)
{
    if (!EditorHasSelection(editor))
        return;
    const QString text = editor->selectedText();
    const QLocale locale = QLocale::system();
    int fromLine, fromIndex, toLine, toIndex;
    // The start must be read before the replacement, which drops the selection. It stays valid
    // afterwards because only text behind it changes.
    editor->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    editor->replaceSelectedText(upper ? locale.toUpper(text) : locale.toLower(text));
    // The replacement leaves the caret behind the new text, which gives the true end. The old end
    // could be wrong, since changing case can change the length: ß becomes SS in upper case.
    const int end = int(editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    const int start = int(editor->positionFromLineIndex(fromLine, fromIndex));
    editor->SendScintilla(QsciScintilla::SCI_SETSEL, start, end);
}
} // namespace

void TfrmWork::UpperCaseSelection()
{
    replaceSelectionCase(txtQuery, true);
}

void TfrmWork::LowerCaseSelection()
{
    replaceSelectionCase(txtQuery, false);
}

void TfrmWork::IndentBlock(bool undent)
{
    if (pgcMain->currentWidget() == tbResult || focusInInlineResults)
        return;
    int fromLine, fromIndex, toLine, toIndex;
    txtQuery->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    // Without a selection QScintilla reports -1 for the positions, so only the caret's line is
    // indented.
    if (fromLine < 0) {
        txtQuery->getCursorPosition(&fromLine, &fromIndex);
        toLine = fromLine;
    } else if (toIndex == 0 && toLine > fromLine) {
        --toLine; // a selection ending at a line's start leaves that line alone
    }
    // Grouping the line changes lets a single undo take back the whole block.
    txtQuery->beginUndoAction();
    for (int line = fromLine; line <= toLine; ++line) {
        if (undent)
            txtQuery->unindent(line);
        else
            txtQuery->indent(line);
    }
    txtQuery->endUndoAction();
}

// Returns the text of the caret's line without its line end and, if asked, the caret's index in
// it. The column is zeroed first, so the early returns leave it defined.
QString TfrmWork::GetCaretLine(int *column) const
{
    const long pos = txtQuery->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    if (column)
        *column = 0;
    if (pos <= 0)
        return QString();
    int line = 0;
    int index = 0;
    txtQuery->lineIndexFromPosition(int(pos), &line, &index);
    if (line < 0)
        return QString();
    QString text = txtQuery->text(line);
    // The editor returns the line with its line end, and the loop removes both characters of a CR
    // LF pair.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (column)
        *column = index;
    return text;
}

// ---- printing ------------------------------------------------------------------------------------------

void TfrmWork::PrintCurrentView(QPrinter &printer)
{
    // Focused inline results are printed as text in mode 1 and as a grid in mode 0; in other modes
    // control falls through and the editor is printed.
    if (focusInInlineResults && resultsInQueryTab) {
        const int mode = GetResultDisplayMode();
        if (mode == 1) {
            PrintTextResult(printer, QStringLiteral("Query Result"));
            return;
        }
        if (mode == 0) {
            ResultArea()->PrintResultGrid(false);
            return;
        }
    }
    // Printing editor text takes QScintilla's own printer class, so the settings of the given
    // printer are carried over one by one. The output file name is passed separately, since
    // PrintToTarget sets it for a PDF.
    QsciPrinter editorPrinter;
    editorPrinter.setOutputFormat(printer.outputFormat());
    if (printer.outputFormat() == QPrinter::NativeFormat)
        editorPrinter.setPrinterName(printer.printerName());
    editorPrinter.setPageLayout(printer.pageLayout());
    editorPrinter.setCopyCount(printer.copyCount());
    editorPrinter.setDocName(windowTitle());
    editorPrinter.setWrapMode(QsciScintilla::WrapWord);
    PrintToTarget(editorPrinter, printer.outputFileName(), [&] { return editorPrinter.printRange(txtQuery) != 0; });
}

// Runs the given print step and returns whether it succeeded. For a PDF the printer is pointed at
// a temporary file meanwhile, so the step must print to this same printer.
bool TfrmWork::PrintToTarget(QPrinter &printer, const QString &pdfName, const std::function<bool()> &print)
{
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return print();
    // A PDF is written beside the file named and put in its place when whole.
    TSafeFile pdf(pdfName);
    QString reason;
    if (!pdf.Create(&reason)) {
        ShowError(QStringLiteral("Printing to ") + pdfName + QStringLiteral(" failed: ") + reason);
        return false;
    }
    printer.setOutputFileName(pdf.TempPath());
    // The printer's state is checked as well because a print step may be unable to report failure;
    // the one in PrintTextResult returns true in every case.
    const bool printed = print() && printer.printerState() != QPrinter::Error;
    // Restored whether or not printing worked, so the caller's printer does not keep the temporary
    // name.
    printer.setOutputFileName(pdfName);
    if (!printed)
        reason = QStringLiteral("the printer could not finish the document");
    // Commit is skipped after a failed print, so an incomplete document does not replace the named
    // file; if Commit itself fails, it supplies the reason.
    if (!printed || !pdf.Commit(&reason)) {
        ShowError(QStringLiteral("Printing to ") + pdfName + QStringLiteral(" failed: ") + reason + QStringLiteral("\n")
                  + FileKeptText(pdfName));
        return false;
    }
    return true;
}

void TfrmWork::PrintTextResult(QPrinter &printer, const QString &title)
{
    // Prints from a temporary document holding the plain text in the result view's font, which
    // leaves the view itself untouched.
    QTextDocument document;
    document.setPlainText(activeTextResult->toPlainText());
    document.setDefaultFont(activeTextResult->font());
    printer.setDocName(title);
    PrintToTarget(printer, printer.outputFileName(), [&] {
        document.print(&printer);
        return true;
    });
}
