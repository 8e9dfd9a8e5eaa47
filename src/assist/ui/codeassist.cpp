/*
 * Connects the editor assistance to the query windows by filling in the hook functions they call.
 * Applying a template takes the word before the caret: if it expands, the code replaces it;
 * otherwise the list of templates opens below the caret, and the pick returns as a window message
 * that inserts the chosen code. The functions share global window pointers and return early while
 * one they need is null, so InstallCodeAssist comes first.
 */
#include "assist/ui/codeassist.h"
#include "assist/caretword.h"
#include "assist/sqlformatter.h"
#include "assist/ui/frmcodetemplate.h"
#include "assist/ui/frmsql2code.h"
#include "assist/ui/frmtemplatevariables.h"
#include "assist/ui/insightcontroller.h"

#include "app/startupsettings.h"
#include "app/ui/mainmenu.h"
#include "query/querywindowservices.h"
#include "query/ui/frmwork.h"
#include "query/ui/querypages.h"

#include <QEvent>
#include <QTableWidget>
#include <Qsci/qsciscintilla.h>

namespace {

// Template code with its line breaks in the editor's own.
QString inEditorLineEnds(const QString &code, const QString &eol)
{
    QString text = code;
    // The pair goes first: were lone CRs replaced before it, "a\r\nb" would become "a\n\nb" and
    // gain an empty line. With everything on "\n", one further replacement gives the editor's line
    // end.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (eol != QLatin1String("\n"))
        text.replace(QLatin1Char('\n'), eol);
    return text;
}

// Closes the template pick list when the editor it was opened from is clicked.
class PickListCloser : public QObject
{
public:
    explicit PickListCloser(QObject *parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("PickListCloser"));
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress && frmTemplateList && frmTemplateList->isVisible())
            frmTemplateList->hide();
        // The click is only watched, so it still reaches the editor and moves the caret there.
        return false;
    }
};

} // namespace

void ShowTemplateVariables(QObject *notify, int kind, int x, int y)
{
    if (!frmTemplateList || !frmCodeTemplate)
        return;
    // Rebuilt at each showing, so templates saved or removed since the last time are taken into
    // account.
    frmTemplateList->ClearList();
    const QList<TCodeTemplateHolder> &templates = frmCodeTemplate->Templates().Templates();
    frmTemplateList->SetRowCount(int(templates.size()));
    for (int i = 0; i < templates.size(); ++i)
        frmTemplateList->SetRow(i, templates.at(i).shortcut, templates.at(i).description);
    frmTemplateList->ShowAt(notify, kind, x, y);
}

void ApplyCodeTemplateIn(TfrmWork *window)
{
    if (!window || !frmCodeTemplate)
        return;
    QsciScintilla *editor = window->txtQuery;
    const int caret = int(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const int line = int(editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret));
    const int lineStart = int(editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    // The word's characters are ASCII: as many bytes as characters.
    const QString before = editor->text(lineStart, caret);
    // The caret is passed as a character index, the length of the text before it. Scintilla
    // positions count bytes, so caret - lineStart would be too large after non-ASCII text on the
    // line.
    const QString word = GetWordBeforeCaret(before, int(before.size()));
    const QString code = frmCodeTemplate->ExpandTemplate(word, window->GetConnection());
    if (!code.isEmpty()) {
        editor->beginUndoAction();
        // With the caret at 20 and the word "sel", positions 17 to 20 are selected, and the
        // replacement below overwrites exactly the typed word.
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, caret - int(word.size()), caret);
        editor->replaceSelectedText(inEditorLineEnds(code, window->QueryPages()->EditorLineEnd()));
        editor->endUndoAction();
        return;
    }
    const int x = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, caret));
    const int y = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, caret));
    const QPoint at = editor->viewport()->mapToGlobal(QPoint(x, y));
    if (!editor->viewport()->findChild<PickListCloser *>(QString(), Qt::FindDirectChildrenOnly))
        editor->viewport()->installEventFilter(new PickListCloser(editor->viewport()));
    // The y found above is the top of the caret's line, so the list opens 20 pixels below that.
    // Kind 2 is what the message handler in InstallCodeAssist checks for before it inserts a pick.
    ShowTemplateVariables(window, 2, at.x(), at.y() + 20);
}

void InsertPickedTemplate(TfrmWork *window, int row)
{
    if (!window || !frmTemplateList || !frmCodeTemplate)
        return;
    // The template is looked up again by its shortcut in column 0, so the row number need not
    // match an index in the template list.
    const QString shortcut = frmTemplateList->CellText(row, 0);
    const QString code = frmCodeTemplate->ExpandTemplate(shortcut, window->GetConnection());
    if (code.isEmpty())
        return;
    window->txtQuery->replaceSelectedText(inEditorLineEnds(code, window->QueryPages()->EditorLineEnd()));
}

void InstallCodeAssist(QWidget *mainWindow)
{
    // This list has to exist before the code-template window, whose constructor fills it with the
    // variables; created afterwards, it would stay empty.
    if (!frmTemplateVariables)
        frmTemplateVariables = new TfrmTemplateVariables(mainWindow);
    if (!frmCodeTemplate)
        frmCodeTemplate = new TfrmCodeTemplate(mainWindow);
    if (!frmTemplateList) {
        frmTemplateList = new TfrmTemplateVariables(mainWindow);
        frmTemplateList->setObjectName(QStringLiteral("frmTemplateList"));
    }

    TQueryWindowServices &services = QueryWindowServices();
    services.formatSql = [](const QString &text, const QString &eol) { return TSqlFormatter().Format(text, eol); };
    services.convertToCode = [](TfrmWork *window, const QString &text) {
        TfrmSql2Code wizard(window);
        wizard.Execute(text, GlobalParamChar);
    };
    services.applyCodeTemplate = [](TfrmWork *window) { ApplyCodeTemplateIn(window); };
    // A template picked from the pick list; every other message goes on to
    // the handler installed before.
    auto previous = services.windowMessage;
    // The earlier handler is captured as a copy, because this assignment overwrites the stored
    // one. Reading it through `services` at call time would make the handler call itself without
    // end.
    services.windowMessage = [previous](TfrmWork *window, int message, qintptr wParam, qintptr lParam) -> qintptr {
        if (message == 3046 && wParam == 2) {
            InsertPickedTemplate(window, int(lParam));
            return 0;
        }
        return previous ? previous(window, message, wParam, lParam) : 0;
    };
    MainMenuHooks().codeTemplateWindow = [](QWidget *) {
        if (frmCodeTemplate) {
            // Refilled before each showing with the row kept; a current row of -1 is raised to 0
            // by FillGrid.
            frmCodeTemplate->FillGrid(frmCodeTemplate->grdTemplates->currentRow());
            frmCodeTemplate->exec();
        }
    };
    // The catalog tips of every query window created from now on.
    InstallInsight();
    ApplyUnavailableMenuEntries(mainWindow);
}
