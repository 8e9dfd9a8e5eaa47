// Statements run outside an ordinary Execute: Check Syntax (prepare and
// describe only), Explain through the plug-in's plan queries, and the run of
// the catalog text; and the drops of a named query and a catalog table on the
// editor.
#include "query/ui/frmwork.h"
#include "results/ui/resultpages.h"
#include "query/ui/querypages.h"
#include "query/localvars.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/ui/namedquerypanel.h"
#include "browser/tabledrag.h"
#include "catalog/dbplugin.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>

#include <Qsci/qsciscintilla.h>

namespace {
// Takes named-query entries and catalog tables dropped on the editor;
// everything else goes on to the editor's and the window's own handling.
class EditorDropFilter : public QObject
{
public:
    explicit EditorDropFilter(TfrmWork *window)
        : QObject(window)
        , m_window(window)
    {
    }

protected:
    // Returning true ends the event here; returning false leaves it to the editor, so plain text
    // drops keep working. A drop is handled in two stages: the drag is accepted while it moves,
    // then the text is inserted where it is released.
    bool eventFilter(QObject *, QEvent *e) override
    {
        // A drag enter event is also a drag move event in Qt, so one cast serves both. Both have
        // to be accepted, or Qt would not deliver the drop that follows.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto *d = static_cast<QDragMoveEvent *>(e);
            if (!Taken(d->mimeData()))
                return false;
            d->acceptProposedAction();
            return true;
        }
        if (e->type() == QEvent::Drop) {
            auto *d = static_cast<QDropEvent *>(e);
            if (!Taken(d->mimeData()))
                return false;
            d->acceptProposedAction();
            QsciScintilla *editor = m_window->txtQuery;
            // The filter sits on the editor's viewport, so the event's point is already in the
            // coordinates Scintilla expects. The answer is a byte position, not a character index.
            const long at = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMPOINT,
                                                  static_cast<unsigned long>(d->position().toPoint().x()),
                                                  static_cast<long>(d->position().toPoint().y()));
            int line = 0;
            int index = 0;
            // Byte and character counts differ once the text holds non-ASCII characters, so the
            // position is converted before the cursor is set. Moving the cursor also drops a
            // selection, which makes the named-query call land at the drop point instead of
            // replacing selected text.
            editor->lineIndexFromPosition(int(at), &line, &index);
            editor->setCursorPosition(line, index);
            if (d->mimeData()->hasFormat(QString::fromLatin1(kNamedQueryMimeType))) {
                m_window->InsertNamedQueryCall(
                    QString::fromUtf8(d->mimeData()->data(QString::fromLatin1(kNamedQueryMimeType))));
            } else {
                InsertTableName(editor, int(at), d->mimeData()->text());
            }
            return true;
        }
        return false;
    }

private:
    // A table drag needs text as well as its own format, because that text is the name to insert.
    // A named-query entry is recognised by its format alone.
    static bool Taken(const QMimeData *mime)
    {
        return mime->hasFormat(QString::fromLatin1(kNamedQueryMimeType))
               || (mime->hasFormat(TableDragMimeType()) && !mime->text().isEmpty());
    }
    // The table's quoted name at the drop point, apart from the words around it.
    static void InsertTableName(QsciScintilla *editor, int at, const QString &name)
    {
        // The byte at a position: ASCII as it is, a byte of a longer UTF-8
        // character stands for a letter; nothing outside the text.
        const auto charAt = [editor](int position) {
            // A drop at the very start asks for position -1 and one at the very end asks for the
            // text's length; both give a null character, meaning no neighbour on that side.
            if (position < 0 || position >= editor->length())
                return QChar();
            // The mask undoes a sign extension: a byte 0xC3 that comes back as -61 becomes 195,
            // which is not below 0x80 and so counts as a letter.
            const int byte =
                int(editor->SendScintilla(QsciScintilla::SCI_GETCHARAT, static_cast<unsigned long>(position))) & 0xff;
            return byte < 0x80 ? QChar(char16_t(byte)) : QChar(u'x');
        };
        const QString text = TableDropText(name, charAt(at - 1), charAt(at));
        editor->beginUndoAction();
        // An empty selection at the drop point turns the replacement below into a plain insertion.
        // The undo action around it makes the drop one step for Undo.
        editor->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(at), static_cast<long>(at));
        editor->replaceSelectedText(text);
        editor->endUndoAction();
        editor->setFocus();
    }

    // Also the filter's parent, so the pointer stays valid for as long as the filter lives.
    TfrmWork *m_window;
};

QString yesNo(bool on) { return on ? QStringLiteral("YES") : QStringLiteral("NO"); }
} // namespace

// Call this once the query pages, their pop-up menu, the Explain actions and the editor exist: all
// of them are used here without a check.
void TfrmWork::SetUpStatementChecks()
{
    CheckSyntax1 = new QAction(QStringLiteral("Check Syntax"), m_queryPages->ppmQuery);
    CheckSyntax1->setObjectName(QStringLiteral("CheckSyntax1"));
    m_queryPages->ppmQuery->insertAction(m_queryPages->Explain1, CheckSyntax1);
    connect(CheckSyntax1, &QAction::triggered, this, &TfrmWork::CheckSyntax);

    // The Execute drop-down's Explain follows the plug-in as the menu opens.
    for (QObject *owner : ppmExplain2->associatedObjects()) {
        // An action can be attached to objects other than menus; just the menus have the signal
        // that tells when they open.
        if (auto *menu = qobject_cast<QMenu *>(owner))
            connect(menu, &QMenu::aboutToShow, this,
                    [this] { ppmExplain2->setEnabled(plugin && plugin->SupportsExplain()); });
    }

    // The window owns the filter. It goes on the viewport because a scroll area receives its drag
    // and drop events there.
    auto *drops = new EditorDropFilter(this);
    txtQuery->viewport()->installEventFilter(drops);
}

// ---- check syntax ----------------------------------------------------------------------------

void TfrmWork::CheckSyntax()
{
    if (!connection || !connected || IsRunning())
        return;
    const QString text = EditorText();
    // The cursor is closed before the prepare and again on each way out below, so the check leaves
    // no open cursor behind.
    connection->CloseCursor();
    if (!connection->Prepare(text)) {
        connection->CloseCursor();
        return;
    }
    QList<TDBFields *> fields;
    if (!connection->DescribeResultColumns(&fields) || fields.isEmpty()) {
        // The field records belong to this method, and a failed describe may have added some
        // before it gave up.
        qDeleteAll(fields);
        // The error text is read before the cursor is closed, while the statement is still as the
        // failed call left it.
        const QString errors = connection->GetErrorListText(true);
        connection->CloseCursor();
        ShowError(QStringLiteral("Could not get the result columns. ") + errors);
        return;
    }
    if (!resultsInQueryTab)
        pgcMain->setCurrentWidget(tbResult);
    activeTextResult->clear();
    // The text output shows the lines whichever display mode the grids use.
    activeResultPages->setVisible(false);
    activeTextResult->setVisible(true);
    const QString dashes(48, QLatin1Char('-'));
    QStringList lines;
    for (int i = 0; i < fields.size(); ++i) {
        const TDBFields *f = fields.at(i);
        // Just these two type numbers are reported as BLOB; a field of type 12, for example,
        // prints NO.
        const bool blob = f->SQLType == -1 || f->SQLType == -4;
        // Nine lines go out per field, counting the dashes and the blank line, so two fields give
        // 18 lines and the total makes 19.
        lines << QStringLiteral("Field Number:    ") + QString::number(i + 1)
              << QStringLiteral("Field Name:      ") + f->Name
              << QStringLiteral("Type Name:       ") + f->TypeName
              << QStringLiteral("Field Size:      ") + QString::number(f->fSize)
              << QStringLiteral("SQL Type Number: ") + QString::number(f->SQLType)
              << QStringLiteral("Auto Increment:  ") + yesNo(f->autoInc)
              << QStringLiteral("Is it BLOB:      ") + yesNo(blob) << dashes << QString();
    }
    lines << QStringLiteral("Total number of fields:  ") + QString::number(fields.size());
    for (const QString &line : lines)
        activeTextResult->appendPlainText(line);
    qDeleteAll(fields);
    connection->CloseCursor();
}

// ---- explain ---------------------------------------------------------------------------------

void TfrmWork::ExplainQuery()
{
    if (!plugin) {
        ShowError(QStringLiteral("Tabrix Plugin is not available to run this feature. You can only run SQL EXPLAIN on "
                                 "databases for which a plugin is available"));
        return;
    }
    if (!plugin->SupportsExplain()) {
        ShowError(QStringLiteral("SQL EXPLAIN is not supported for this database"));
        return;
    }
    if (!connection || !connected || IsRunning())
        return;
    EnsureExplainTables();
    const QString text = EditorText();
    // The plan takes up to three steps: delete old rows, insert the new plan, select it. An empty
    // delete or insert query skips its step, a failed insert ends the method, and an empty select
    // leaves nothing to show.
    const QString deletePlan = plugin->GetExplainDeleteQuery(text);
    if (!deletePlan.isEmpty()) {
        connection->ExecDirect(deletePlan);
        // The statement is closed after each direct execution, so the next step starts with a free
        // one.
        connection->CloseStatement();
    }
    const QString insertPlan = plugin->GetExplainInsertQuery(text);
    if (!insertPlan.isEmpty()) {
        const bool ok = connection->ExecDirect(insertPlan);
        connection->CloseStatement();
        if (!ok)
            return;
    }
    // The plug-in may set this to ask for a display mode: 1 and 2 become the override, and other
    // values leave the override as it was.
    int kind = 0;
    const QString selectPlan = plugin->GetExplainSelectQuery(text, &kind);
    if (selectPlan.isEmpty())
        return;
    // These settings are window fields, so they must be in place before RunQueries starts the run
    // they are meant for.
    showRowCounts = false;
    noHistoryRun = true;
    if (kind == 1)
        displayOverride = 1;
    else if (kind == 2)
        displayOverride = 2;
    RunQueries(selectPlan);
}

// Once the tables are known to be ready the flag answers at once and no probe is sent. Without a
// plug-in or a connection the flag is returned as it stands.
bool TfrmWork::EnsureExplainTables()
{
    if (!plugin || explainTablesReady || !connection)
        return explainTablesReady;
    QStringList tables;
    plugin->GetExplainPrerequisiteTables(&tables);
    for (const QString &name : tables) {
        // The condition is false for each row, so the statement succeeds if the table can be read,
        // without fetching data.
        if (connection->ExecuteToLog(QStringLiteral("select * from ") + name + QStringLiteral(" where 1 = 0"))) {
            explainTablesReady = true;
            continue;
        }
        if (AskYesNo(QStringLiteral("One or more tables are required on the back-end database for EXPLAIN feature to "
                                    "work. Tabrix can create these tables for you. You will need CREATE TABLE "
                                    "permission on the database. Would you like to continue?"))) {
            // One answer covers the whole list, since the plug-in's DDL is run as a whole; the
            // loop therefore ends whether the user agrees or not.
            if (CreateExplainTables())
                explainTablesReady = true;
            break;
        }
    }
    return explainTablesReady;
}

// Runs the plug-in's DDL one statement at a time and stops at the first failure, naming the
// statement. Statements that ran before it are not undone here.
bool TfrmWork::CreateExplainTables()
{
    QString ddl = plugin ? plugin->GetExplainPrerequisiteDDL() : QString();
    if (ddl.isEmpty())
        return false;
    // Variables are replaced before the text is cut, so the cutter splits the final text.
    ddl = TLocalVariables::GetInstance()->Replace(connection.get(), plugin, ddl);
    TStatementCutter cutter(ddl, true, true, false);
    QString statement;
    while (cutter.NextNonBlank(&statement)) {
        const bool ok = connection->ExecDirect(statement);
        connection->CloseStatement();
        if (!ok) {
            ShowError(QStringLiteral("Unable to create necessary table for EXPLAIN. Query is: \r\n\r\n") + statement);
            return false;
        }
    }
    return true;
}

// ---- named-query drops -----------------------------------------------------------------------

void TfrmWork::InsertNamedQueryCall(const QString &entry)
{
    // The last five characters of the entry are left out of the call, so an entry of five or fewer
    // has no name to insert.
    if (entry.size() <= 5)
        return;
    // With an entry of 12 characters such as abcdefg.1234, the first seven remain and the call
    // names abcdefg. The spaces keep it apart from neighbouring words. A selection is replaced;
    // without one the call goes in at the cursor.
    txtQuery->replaceSelectedText(QStringLiteral(" qzsFunc_RunNQ(\"") + entry.left(entry.size() - 5)
                                  + QStringLiteral("\") "));
}
