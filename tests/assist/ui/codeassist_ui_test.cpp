// The editor assistance in a real query window and main window: Format SQL,
// Convert to Code, Apply Code Template with its pick list, the code-template
// windows and their menu entries.
#include "query/ui/querywindow_support.h"

#include "assist/codetemplates.h"
#include "assist/sqlformatter.h"
#include "assist/ui/codeassist.h"
#include "assist/ui/frmcodetemplate.h"
#include "assist/ui/frmcodetemplateeditor.h"
#include "assist/ui/frmsql2code.h"
#include "assist/ui/frmtemplatevariables.h"
#include "uiwait.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace querytest;

namespace {
// A fixed moment makes date templates predictable: with it "today" expands to '2008-05-17' and
// "yester" to '2008-05-16', whatever day the tests run.
const QDateTime kMay17(QDate(2008, 5, 17), QTime(10, 11, 12));

// Holds the template clock at one moment for the length of a scope. The destructor passes an empty
// function instead of putting back an earlier clock, so two of these must not be nested.
class FixedClock
{
public:
    // The time is captured by value, so the stored function stays valid after the constructor's
    // argument is gone.
    explicit FixedClock(const QDateTime &now) { SetTemplateClock([now] { return now; }); }
    ~FixedClock() { SetTemplateClock({}); }
};

// The path ends in a slash, so callers append a file name directly. No slash is put before
// "CodeTemplates/" either, which relies on the data folder's path ending in one.
QString templateFolder()
{
    return GetDataFolder() + QStringLiteral("CodeTemplates/");
}
} // namespace

// A query window on SQLite with the editor assistance installed on an owner
// window of its own.
class CodeAssistWindowTest : public QueryWindowTest
{
protected:
    // The template folder goes before InstallCodeAssist runs, so templates that an earlier test
    // saved or removed cannot upset the counts of 8 checked below. The assistance is installed
    // before the base class sets up, and only after that is the window used.
    void SetUp() override
    {
        QDir(templateFolder()).removeRecursively();
        owner = new QWidget;
        InstallCodeAssist(owner);
        QueryWindowTest::SetUp();
        window->resize(800, 600);
        window->show();
    }
    // Undoes SetUp in reverse: the base class cleans up first, while the owner of the assistance
    // still exists, and the owner goes last.
    void TearDown() override
    {
        QueryWindowTest::TearDown();
        delete owner.data();
    }
    QsciScintilla *editor() const { return window->txtQuery; }

    // A QPointer turns null if the widget is deleted elsewhere, which makes the delete in TearDown
    // harmless in that case.
    QPointer<QWidget> owner;
};

// Without a selection the command formats the whole text, wherever the caret stands, and leaves
// the caret at the start. In both halves a single undo must bring back the exact text from before.
TEST_F(CodeAssistWindowTest, FormatSqlOnTheWholeTextAndOnASelection)
{
    // The formatter's own output has CRLF line ends, so the editor needs the Windows mode for its
    // text to equal that output.
    editor()->setEolMode(QsciScintilla::EolWindows);
    const QString text = QStringLiteral("select a, b from t where x = 1 and y = 2");
    editor()->setText(text);
    editor()->setCursorPosition(0, 10);
    window->QueryPages()->ppmFormatSQL->trigger();
    // The first check ties the editor's text to the formatter's result; the second pins the
    // literal layout, so a change in the formatter shows up here as well.
    EXPECT_EQ(editor()->text(), TSqlFormatter().Format(text));
    EXPECT_EQ(editor()->text(), QStringLiteral("SELECT a,\r\n    b\r\nFROM t\r\nWHERE x = 1\r\n    AND y = 2\r\n"));
    int line = -1, index = -1;
    editor()->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(index, 0);
    editor()->undo();
    EXPECT_EQ(editor()->text(), text);

    // A selection is replaced; the rest stays; line ends follow the editor.
    editor()->setEolMode(QsciScintilla::EolUnix);
    editor()->setText(QStringLiteral("select 1;\nselect 'a, b', c from t\n-- end"));
    // Columns 0 to 23 cover the whole of "select 'a, b', c from t" but not its line end.
    editor()->setSelection(1, 0, 1, 23);
    window->QueryPages()->ppmFormatSQL->trigger();
    // The formatted part ends with a line break of its own and the unselected one follows it,
    // hence the blank line before "-- end". The comma inside the quotes starts no new line.
    EXPECT_EQ(editor()->text().toStdString(), "select 1;\nSELECT 'a, b',\n    c\nFROM t\n\n-- end");
    editor()->undo();
    EXPECT_EQ(editor()->text(), QStringLiteral("select 1;\nselect 'a, b', c from t\n-- end"));
}

TEST_F(CodeAssistWindowTest, EditorPopupOffersTheCommands)
{
    // Emitting the signal asks for the popup without a real right click, so the test does not
    // depend on mouse handling.
    emit editor()->customContextMenuRequested(QPoint(5, 5));
    QMenu *popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The popup is recognised by the Format SQL action it holds, since other menus may be
            // top-level widgets too.
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible() && m->actions().contains(window->QueryPages()->ppmFormatSQL))
                popup = m;
        }
        return popup != nullptr;
    }, 5000));
    EXPECT_TRUE(window->QueryPages()->ppmFormatSQL->isEnabled());
    QMenu *extended = popup->findChild<QMenu *>(QStringLiteral("ExtendedCopy1"));
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->title(), QStringLiteral("Extended Copy"));
    EXPECT_TRUE(extended->actions().contains(window->QueryPages()->ConverttoCode1));
    EXPECT_TRUE(window->QueryPages()->ConverttoCode1->isEnabled());
    // Closed by hand, so that no open popup is left for the next test.
    popup->close();
}

TEST_F(CodeAssistWindowTest, ConvertToCodeShowsTheWizardAndCopies)
{
    // The marker decides what counts as a parameter: with "::" set, "::id" leaves the quoted SQL
    // and becomes the bare variable id in the generated code.
    GlobalParamChar = QStringLiteral("::");
    // The blank line, the indent and the trailing blanks around the statement are there to be
    // trimmed: none of them shows up in the expected code.
    editor()->setText(QStringLiteral("\n  select * from t\r\nwhere id = ::id  \n"));
    QStringList seen;
    QString copied;
    // Registered before the trigger, because the results are checked as soon as the trigger
    // returns. The handler only collects texts, one for the initial state, one after the language
    // change and one after the variable is renamed.
    uitest::WhenVisible(QStringLiteral("frmSql2Code"), [&](QWidget *w) {
        auto *wizard = static_cast<TfrmSql2Code *>(w);
        seen << wizard->txtCode->toPlainText();
        wizard->cmbLanguage->setCurrentIndex(1);
        seen << wizard->txtCode->toPlainText();
        wizard->edtVariable->setText(QStringLiteral("q"));
        seen << wizard->txtCode->toPlainText();
        wizard->btnCopy->click();
        copied = QApplication::clipboard()->text();
        wizard->btnClose->click();
    });
    window->QueryPages()->ConverttoCode1->trigger();
    // Stops the test if the wizard never appeared; otherwise the at() calls below would read past
    // the end of an empty list.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(0), QStringLiteral("Dim sqlstr as String\n\nsqlstr = \"select * from t\" & Chr(13) & Chr(10)\n"
                                         "sqlstr = sqlstr & \"where id = \" & id & Chr(13) & Chr(10)"));
    EXPECT_EQ(seen.at(1), QStringLiteral("StringBuilder sqlstr = new StringBuilder(42);\n\n"
                                         "sqlstr.Append(\"select * from t\").Append(\"\\r\\n\");\n"
                                         "sqlstr.Append(\"where id = \").Append(id);"));
    EXPECT_EQ(seen.at(2), QStringLiteral("StringBuilder q = new StringBuilder(42);\n\n"
                                         "q.Append(\"select * from t\").Append(\"\\r\\n\");\n"
                                         "q.Append(\"where id = \").Append(id);"));
    // The copy must carry the code as last regenerated, with the new language and the new variable
    // name.
    EXPECT_EQ(copied, seen.at(2));
}

// Follows both outcomes of the command: a word that names a template is replaced by its expansion,
// while an unknown word stays and the pick list opens. A pick then inserts at the caret and
// replaces nothing.
TEST_F(CodeAssistWindowTest, ApplyCodeTemplateExpandsTheWordOrOpensThePickList)
{
    FixedClock clock(kMay17);
    ASSERT_TRUE(frmCodeTemplate);
    EXPECT_EQ(frmCodeTemplate->Templates().Count(), 8);
    EXPECT_TRUE(QFileInfo::exists(templateFolder() + QStringLiteral("yester.template")));

    editor()->setText(QStringLiteral("select * from t where d = today"));
    // Column 31 is the end of the text, right behind "today"; the word before the caret is the one
    // looked up.
    editor()->setCursorPosition(0, 31);
    window->ApplyCodeTemplate();
    EXPECT_EQ(editor()->text(), QStringLiteral("select * from t where d = '2008-05-17'"));
    editor()->undo();
    EXPECT_EQ(editor()->text(), QStringLiteral("select * from t where d = today"));

    // "Today" names no template: the pick list of templates opens under the caret.
    editor()->setText(QStringLiteral("where d = Today"));
    editor()->setCursorPosition(0, 15);
    window->ApplyCodeTemplate();
    // The lookup minds upper and lower case, so "Today" does not match "today" and the text must
    // not change while the list is open.
    EXPECT_EQ(editor()->text(), QStringLiteral("where d = Today"));
    ASSERT_TRUE(frmTemplateList);
    ASSERT_TRUE(WaitUntil([] { return frmTemplateList->isVisible(); }, 5000));
    EXPECT_EQ(frmTemplateList->RowCount(), 8);
    EXPECT_EQ(frmTemplateList->CellText(5, 0), QStringLiteral("today"));
    // This is the top left corner of the editor's view, not the caret itself, so the check below
    // only asks that the list opens lower than the top edge.
    const QPoint caret = editor()->viewport()->mapToGlobal(QPoint(0, 0));
    EXPECT_GT(frmTemplateList->pos().y(), caret.y());

    // A click on row 5 closes the list and inserts template 5 at the caret
    // through the posted message.
    MessageRecorder recorder(window);
    const QRect cell = frmTemplateList->grdMain->visualItemRect(frmTemplateList->grdMain->item(5, 0));
    QTest::mouseClick(frmTemplateList->grdMain->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(frmTemplateList->isVisible());
    // The list is hidden at once but the text arrives later through message 3046, so the test has
    // to wait before it reads the editor.
    ASSERT_TRUE(WaitUntil([&] { return recorder.messages.contains(3046); }, 5000));
    // The caret stood at column 15, behind "Today", so the expansion is joined to the word without
    // a blank.
    EXPECT_EQ(editor()->text(), QStringLiteral("where d = Today'2008-05-17'"));
}

TEST_F(CodeAssistWindowTest, AClickInTheEditorClosesThePickList)
{
    editor()->setText(QStringLiteral("nothing"));
    editor()->setCursorPosition(0, 7);
    window->ApplyCodeTemplate();
    // The pointer is tested before its use because the list may not exist yet when waiting begins.
    ASSERT_TRUE(WaitUntil([] { return frmTemplateList && frmTemplateList->isVisible(); }, 5000));
    MessageRecorder recorder(window);
    QTest::mouseClick(editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(WaitUntil([] { return !frmTemplateList->isVisible(); }, 5000));
    // Gives a posted message the chance to arrive; without this the check for its absence could
    // pass merely because it came too early.
    QApplication::processEvents();
    EXPECT_FALSE(recorder.messages.contains(3046));
    EXPECT_EQ(editor()->text(), QStringLiteral("nothing"));
}

// Runs New, Edit and Remove in sequence on one template window. The steps build on each other: the
// box count grows from 1 to 3 before Remove, and the templates stay at 8 until Remove takes one
// away.
TEST_F(CodeAssistWindowTest, TemplateWindowNewEditRemove)
{
    TfrmCodeTemplate *templates = frmCodeTemplate;
    ASSERT_TRUE(templates);
    EXPECT_EQ(templates->grdTemplates->rowCount(), 8);
    EXPECT_EQ(templates->grdTemplates->horizontalHeaderItem(0)->text(), QStringLiteral("Template Shortcut"));
    // The application-wide pick list holds the nine variables and an empty row.
    ASSERT_TRUE(frmTemplateVariables);
    // Nine variables plus the empty row give 10, so the last index is 9.
    EXPECT_EQ(frmTemplateVariables->RowCount(), 10);
    EXPECT_EQ(frmTemplateVariables->CellText(7, 0), QStringLiteral("$UID"));
    EXPECT_EQ(frmTemplateVariables->CellText(9, 0), QString());

    // New with an existing shortcut: asked, then that entry and file replaced.
    uitest::WhenVisible(QStringLiteral("frmCodeTemplateEditor"), [](QWidget *w) {
        auto *ed = static_cast<TfrmCodeTemplateEditor *>(w);
        EXPECT_FALSE(ed->edtShortcut->isReadOnly());
        // Refused characters are ignored as typed and as pasted.
        QTest::keyClicks(ed->edtShortcut, QStringLiteral("to \\/><*?:|\"day"));
        // Refused characters are dropped one by one while typing, so the letters around them join
        // up to "today", which is the name of an existing template.
        EXPECT_EQ(ed->edtShortcut->text(), QStringLiteral("today"));
        QApplication::clipboard()->setText(QStringLiteral("x y"));
        ed->edtShortcut->paste();
        QApplication::clipboard()->setText(QStringLiteral("a\tb"));
        ed->edtShortcut->paste();
        // A paste with a refused character is dropped as a whole. Were it filtered like typing, "x
        // y" would have left "todayxy".
        EXPECT_EQ(ed->edtShortcut->text(), QStringLiteral("today"));
        ed->edtDescription->setText(QStringLiteral("Mine"));
        ed->txtCode->setText(QStringLiteral("current_date"));
        ed->btnSave->click();
    });
    // The answer is queued first because the question comes up inside btnNewClick. Answer 0
    // accepts the replacement.
    boxes.QueueAnswer(0);
    templates->btnNewClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.contains(QStringLiteral("today")));
    // Still 8: the entry of the same name was overwritten, not joined by a second one.
    EXPECT_EQ(templates->Templates().Count(), 8);
    EXPECT_EQ(templates->ExpandTemplate(QStringLiteral("today"), nullptr), QStringLiteral("current_date"));
    // Reads the file back from disk, which shows that the change was stored and not just kept in
    // memory.
    EXPECT_EQ(TCodeTemplateList::ReadTemplateFile(templateFolder(), QStringLiteral("today.template"))->code,
              QStringLiteral("current_date"));
    EXPECT_EQ(templates->grdTemplates->item(templates->grdTemplates->currentRow(), 0)->text(), QStringLiteral("today"));

    // Edit: the shortcut cannot change; Insert Variable puts a picked name in.
    templates->grdTemplates->setCurrentCell(0, 0);
    uitest::WhenVisible(QStringLiteral("frmCodeTemplateEditor"), [](QWidget *w) {
        auto *ed = static_cast<TfrmCodeTemplateEditor *>(w);
        EXPECT_TRUE(ed->edtShortcut->isReadOnly());
        EXPECT_EQ(ed->edtShortcut->text(), QStringLiteral("bom"));
        ed->txtCode->setText(QStringLiteral("x = "));
        ed->txtCode->setCursorPosition(0, 4);
        // The click on Insert Variable returns only after a variable was picked, so the pick has
        // to be scheduled beforehand. The timer fires in the event loop that runs during that
        // click and chooses row 4, $NOW.
        QTimer::singleShot(0, [] {
            QTest::mouseClick(frmTemplateVariables->grdMain->viewport(), Qt::LeftButton, {},
                              frmTemplateVariables->grdMain->visualItemRect(frmTemplateVariables->grdMain->item(4, 0))
                                  .center());
        });
        ed->btnInsertVariable->click();
        // The caret stood at column 4, behind "x = ", and the variable goes in there.
        EXPECT_EQ(ed->txtCode->text(), QStringLiteral("x = $NOW"));
        ed->btnSave->click();
    });
    templates->btnEditClick();
    // The saved code must reach both the template list and the preview of the row being edited.
    EXPECT_EQ(templates->Templates().Templates().at(0).code, QStringLiteral("x = $NOW"));
    EXPECT_EQ(templates->txtPreview->text(), QStringLiteral("x = $NOW"));

    // An empty shortcut cannot be saved.
    uitest::WhenVisible(QStringLiteral("frmCodeTemplateEditor"), [this](QWidget *w) {
        auto *ed = static_cast<TfrmCodeTemplateEditor *>(w);
        // Saving without a shortcut raises a box, the second of this test, and keeps the editor
        // open so that the input is not lost.
        ed->btnSave->click();
        EXPECT_TRUE(ed->isVisible());
        EXPECT_EQ(boxes.Count(), 2);
        // Dots pass the filter while typing, yet a shortcut of ".." is refused at saving, where it
        // would have to serve as a file name.
        QTest::keyClicks(ed->edtShortcut, QStringLiteral(".."));
        ed->btnSave->click();
        EXPECT_TRUE(ed->isVisible());
        ed->btnCancel->click();
    });
    templates->btnNewClick();
    EXPECT_EQ(boxes.Count(), 3);
    EXPECT_EQ(templates->Templates().Count(), 8);

    // Remove asks, then deletes the file.
    const int row = templates->Templates().IndexOf(QStringLiteral("eoy"));
    // The index in the template list is used as a grid row, which holds only while both keep the
    // same order.
    templates->grdTemplates->setCurrentCell(row, 0);
    boxes.QueueAnswer(0);
    templates->btnRemoveClick();
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("This will permanently delete the selected template. Are you sure?"));
    EXPECT_FALSE(QFileInfo::exists(templateFolder() + QStringLiteral("eoy.template")));
    EXPECT_EQ(templates->grdTemplates->rowCount(), 7);
}

// A folder that already bears the template's file name makes the write fail. SaveTemplate must
// then return false, name the full path in one box and leave list and grid at 8 entries.
TEST_F(CodeAssistWindowTest, FailedWriteIsShownWithThePath)
{
    TfrmCodeTemplate *templates = frmCodeTemplate;
    // mkdir creates one level only, so the template folder must already exist from SetUp.
    ASSERT_TRUE(QDir(templateFolder()).mkdir(QStringLiteral("blocked.template")));
    EXPECT_FALSE(templates->SaveTemplate({QStringLiteral("blocked"), QString(), QStringLiteral("x")}, true));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.contains(templateFolder() + QStringLiteral("blocked.template")))
        << boxes.Requests().at(0).text.toStdString();
    EXPECT_EQ(templates->Templates().Count(), 8);
    EXPECT_EQ(templates->grdTemplates->rowCount(), 8);
}

// The menu entries in a main window with a query window.
class CodeAssistMenuTest : public ::testing::Test
{
protected:
    // The order matters: paths and the template folder are settled first, then the query window is
    // installed, and only then is the main form built with its connection argument.
    void SetUp() override
    {
        SetProgramPathOverride(testenv::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tabrix"));
        SetXdgMimeProgram(QString());
        QDir(templateFolder()).removeRecursively();
        InstallQueryWindow();
        form = new TMainForm(QStringList{"tabrix", "-c" + db.ConnectionString()});
        // Stopped so that no periodic work of the form interferes while the test is driving it.
        for (QTimer *t : form->findChildren<QTimer *>())
            t->stop();
        InstallCodeAssist(form);
        form->resize(1000, 700);
        form->show();
        menu = TMainMenu::Of(form);
        ASSERT_TRUE(menu);
    }
    // Query texts are marked as unmodified first, so that deleting the form has no edited text to
    // ask about. The settings store is closed before the program path override is lifted.
    void TearDown() override
    {
        if (form) {
            for (TfrmWork *w : form->findChildren<TfrmWork *>())
                w->txtQuery->setModified(false);
            delete form.data();
        }
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }

    // These members are destroyed after TearDown has run, so the form is gone before its database
    // and the box recorder are.
    BoxRecorder boxes;
    FreshSqliteDb db;
    StartupValuesGuard values;
    QPointer<TMainForm> form;
    // Borrowed from the form, so it must not be deleted here or used after the form is gone.
    TMainMenu *menu = nullptr;
};

TEST_F(CodeAssistMenuTest, MenuEntriesAreAvailableAndWork)
{
    EXPECT_FALSE(UnavailableMenuEntries().contains(QStringLiteral("CodeTemplate1")));
    EXPECT_FALSE(UnavailableMenuEntries().contains(QStringLiteral("ApplyCodeTemplate")));
    QAction *codeTemplate = form->findChild<QAction *>(QStringLiteral("CodeTemplate1"));
    QAction *apply = form->findChild<QAction *>(QStringLiteral("ApplyCodeTemplate"));
    ASSERT_TRUE(codeTemplate && apply);
    EXPECT_TRUE(codeTemplate->isEnabled());
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(apply->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));

    // Set only by the handler: if the window never opens, the flag stays false and the test fails
    // instead of passing unnoticed.
    bool shown = false;
    uitest::WhenVisible(QStringLiteral("frmCodeTemplate"), [&](QWidget *w) {
        shown = true;
        static_cast<TfrmCodeTemplate *>(w)->btnClose->click();
    });
    codeTemplate->trigger();
    EXPECT_TRUE(shown);

    menu->FileNew();
    auto *w = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
    ASSERT_TRUE(w);
    FixedClock clock(kMay17);
    w->txtQuery->setText(QStringLiteral("select yester"));
    // Column 13 is the end of "select yester", which puts the caret behind the word to expand.
    w->txtQuery->setCursorPosition(0, 13);
    apply->trigger();
    // The day before the fixed clock's date.
    EXPECT_EQ(w->txtQuery->text(), QStringLiteral("select '2008-05-16'"));
}
