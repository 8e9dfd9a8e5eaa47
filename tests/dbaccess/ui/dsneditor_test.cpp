/*
 * Tests the store behind the ODBC data sources and the two windows on top of it, against the ini
 * files that $ODBCINI and $ODBCSYSINI name. The store tests call TOdbcDsnStore directly and
 * compare its answers with the raw text of those files. The window tests work the widgets, then
 * look at the same file, at the login dialog's list and at a real connection. An entry dialog runs
 * inside the click that opens it, so the code that fills it is handed to WhenVisible before that
 * click.
 */
#include "dbaccess/ui/dsneditor.h"
#include "dbaccess/dsnstore.h"
#include "dbaccess/ui/frmlogin.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/settingsstore.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"
#include "ui/uiwait.h"

#include <QAction>
#include <QComboBox>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <unistd.h>

using uitest::WhenVisible;

namespace {
// Reads from disk at each call, so a test sees what was really written and not what the store
// holds in memory. A file that cannot be opened gives the same empty string as an empty one.
QString userIniText()
{
    QFile f(qEnvironmentVariable("ODBCINI"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// In process 4711 the first call with "StoreDsn" gives "StoreDsn4711_1". The process id keeps test
// programs running side by side apart, the counter keeps calls within one program apart. Stems
// have to be short, as ValidateName takes 32 characters at most.
QString uniqueName(const char *stem)
{
    static int n = 0;
    return QStringLiteral("%1%2_%3").arg(QString::fromLatin1(stem)).arg(getpid()).arg(++n);
}

// Matches the name column exactly and returns null when no row has it. Callers look the row up
// again after a change instead of keeping the pointer, so they do not depend on the tree keeping
// its items.
QTreeWidgetItem *findItem(TfrmDsnEditor &editor, const QString &name)
{
    for (int i = 0; i < editor.lstDataSources->topLevelItemCount(); ++i) {
        if (editor.lstDataSources->topLevelItem(i)->text(0) == name)
            return editor.lstDataSources->topLevelItem(i);
    }
    return nullptr;
}
} // namespace

TEST(DsnStore, NamesAndKeywordLines)
{
    // The last two rows pin the length limit: "x" and 31 digits make 32 characters and pass, "x"
    // and 32 digits make 33 and fail. A space within a name is fine, one in front is not.
    const struct { const char *name; bool ok; } names[] = {
        {"Sales", true}, {"Tabrix Sample", true}, {"", false}, {"  ", false}, {" lead", false}, {"a[b", false},
        {"a=b", false}, {"a;b", false}, {"ODBC", false}, {"default", false}, {"x1234567890123456789012345678901", true},
        {"x12345678901234567890123456789012", false},
    };
    for (const auto &c : names)
        EXPECT_EQ(TOdbcDsnStore::ValidateName(QString::fromLatin1(c.name)).isEmpty(), c.ok) << c.name;

    DsnKeywords keywords;
    QString error;
    // One text covers the parsing rules: spaces around "=" go but those inside the value stay,
    // blank lines and lines starting with "#" or ";" are skipped, and "\r\n" ends a line like
    // "\n". The first "=" splits, so "Url=a=b" has the value "a=b", and "Empty=" stays as a
    // keyword without a value.
    ASSERT_TRUE(TOdbcDsnStore::ParseKeywordLines("Database = /tmp/a b.db\n\n# note\n; other\nStepAPI=1\r\nEmpty=\n"
                                                 "Url=a=b",
                                                 &keywords, &error))
        << error.toStdString();
    const DsnKeywords want = {{"Database", "/tmp/a b.db"}, {"StepAPI", "1"}, {"Empty", ""}, {"Url", "a=b"}};
    EXPECT_EQ(keywords, want);
    // The way back keeps the order of the keywords and puts no line break after the last one.
    // Comments and blank lines are not restored.
    EXPECT_EQ(TOdbcDsnStore::KeywordLines(want), "Database=/tmp/a b.db\nStepAPI=1\nEmpty=\nUrl=a=b");

    // Driver and description are refused as keywords because TDsnEntry has fields of its own for
    // them. The last text shows that "A" and "a" count as the same keyword, given twice.
    const char *bad[] = {"no equals sign", "=value", "Driver=SQLite3", "description=x", "[x]=1", "A=1\na=2"};
    for (const char *text : bad) {
        // Without this a message left by the text before would satisfy the check that this one was
        // explained.
        error.clear();
        EXPECT_FALSE(TOdbcDsnStore::ParseKeywordLines(QString::fromLatin1(text), &keywords, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

// Takes one entry through its whole life in the user file. The second argument of Write decides
// what happens: empty adds, the entry's own name changes in place, and another name renames.
TEST(DsnStore, WriteReadRenameAndRemove)
{
    const QString name = uniqueName("StoreDsn");
    TDsnEntry entry;
    entry.name = name;
    entry.driver = "SQLite3";
    entry.description = "Orders of the north";
    entry.keywords = {{"Database", "/tmp/north.db"}, {"StepAPI", "1"}, {"Timeout", "5000"}};
    QString error;
    ASSERT_TRUE(TOdbcDsnStore::Write(entry, QString(), DsnScope::User, &error)) << error.toStdString();
    EXPECT_TRUE(TOdbcDsnStore::DataSourceNames(DsnScope::User).contains(name));
    // A list entry is the name, the separator "|-|" and the driver, which is the form the login
    // dialog takes apart again.
    EXPECT_TRUE(TOdbcDsnStore::DataSourceListEntries().contains(name + "|-|SQLite3"));

    TDsnEntry read;
    ASSERT_TRUE(TOdbcDsnStore::Read(DsnScope::User, name, &read, &error));
    EXPECT_EQ(read.driver, "SQLite3");
    EXPECT_EQ(read.description, "Orders of the north");
    EXPECT_EQ(read.keywords, entry.keywords);

    // A second data source of the same name is refused.
    EXPECT_FALSE(TOdbcDsnStore::Write(entry, QString(), DsnScope::User, &error));
    // The wording is checked too, so a refusal for another reason, such as a file that cannot be
    // written, does not pass for this one.
    EXPECT_TRUE(error.contains("exists already"));

    // Changing in place drops the keywords that were taken out.
    entry.keywords = {{"Database", "/tmp/south.db"}};
    ASSERT_TRUE(TOdbcDsnStore::Write(entry, name, DsnScope::User, &error)) << error.toStdString();
    ASSERT_TRUE(TOdbcDsnStore::Read(DsnScope::User, name, &read, &error));
    // `read` still held the three keywords of the first Read, so this also shows that Read
    // replaces them and does not add to them.
    EXPECT_EQ(read.keywords, entry.keywords);

    // Renaming writes the new one and removes the old one.
    const QString renamed = uniqueName("StoreRenamed");
    entry.name = renamed;
    ASSERT_TRUE(TOdbcDsnStore::Write(entry, name, DsnScope::User, &error)) << error.toStdString();
    EXPECT_FALSE(TOdbcDsnStore::DataSourceNames(DsnScope::User).contains(name));
    EXPECT_TRUE(TOdbcDsnStore::DataSourceNames(DsnScope::User).contains(renamed));

    // An invalid entry leaves the file as it was.
    const QString before = userIniText();
    // Both bad entries start as a copy of the good one, so a single thing is wrong each time:
    // first the name, then the missing driver.
    TDsnEntry invalid = entry;
    invalid.name = "bad[name";
    EXPECT_FALSE(TOdbcDsnStore::Write(invalid, renamed, DsnScope::User, &error));
    invalid = entry;
    invalid.driver.clear();
    EXPECT_FALSE(TOdbcDsnStore::Write(invalid, renamed, DsnScope::User, &error));
    // `renamed` was given as the old name, so a Write that took out the old section before
    // checking the new entry would be caught here.
    EXPECT_EQ(userIniText(), before);

    ASSERT_TRUE(TOdbcDsnStore::Remove(DsnScope::User, renamed, &error));
    EXPECT_FALSE(userIniText().contains(renamed));
    // A name that is gone is reported as a failure, by Remove as well as by Read.
    EXPECT_FALSE(TOdbcDsnStore::Remove(DsnScope::User, renamed, &error));
    EXPECT_FALSE(TOdbcDsnStore::Read(DsnScope::User, renamed, &read, &error));
}

TEST(DsnStore, SystemDataSourcesLiveInTheSystemFile)
{
    // The installer keeps the system file's folder for the whole process: this
    // is the test tree's own ($ODBCSYSINI), never the machine's.
    const QString sysFile = qEnvironmentVariable("ODBCSYSINI") + "/odbc.ini";
    // With the variable empty, sysFile would be "/odbc.ini" in the root folder, so the test stops
    // before it writes anything.
    ASSERT_FALSE(qEnvironmentVariable("ODBCSYSINI").isEmpty());
    auto sysText = [&] {
        QFile f(sysFile);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };

    const QString name = uniqueName("SysDsn");
    TDsnEntry entry;
    entry.name = name;
    entry.scope = DsnScope::System;
    entry.driver = "PostgreSQL Unicode";
    entry.keywords = {{"Servername", "db.example"}};
    QString error;
    // entry.scope names the file to write to, the last scope argument the file where the old entry
    // stands. For a new entry both say System; they differ for the move further down.
    ASSERT_TRUE(TOdbcDsnStore::Write(entry, QString(), DsnScope::System, &error)) << error.toStdString();
    EXPECT_TRUE(sysText().contains("[" + name + "]"));
    EXPECT_FALSE(userIniText().contains(name));
    EXPECT_TRUE(TOdbcDsnStore::DataSourceNames(DsnScope::System).contains(name));
    EXPECT_FALSE(TOdbcDsnStore::DataSourceNames(DsnScope::User).contains(name));
    EXPECT_TRUE(TOdbcDsnStore::DataSourceListEntries().contains(name + "|-|PostgreSQL Unicode"));

    // Moving it to the user file: written there first, then taken out here.
    entry.scope = DsnScope::User;
    ASSERT_TRUE(TOdbcDsnStore::Write(entry, name, DsnScope::System, &error)) << error.toStdString();
    EXPECT_FALSE(sysText().contains("[" + name + "]"));
    EXPECT_TRUE(userIniText().contains("[" + name + "]"));
    EXPECT_TRUE(TOdbcDsnStore::Remove(DsnScope::User, name, &error));
}

// Follows one data source through the editor: refused, corrected, used for a connection, changed
// and removed. `changes` counts the editor's signal and has to grow by one for each change that
// was stored.
TEST(DsnEditor, AddConnectEditAndRemoveThroughTheWindow)
{
    BoxRecorder boxes;
    const QString name = uniqueName("EditorDsn");
    const QString db = testenv::NewFolder(QStringLiteral("editordb")) + QStringLiteral("/editor.db");
    TfrmDsnEditor editor;
    int changes = 0;
    QObject::connect(&editor, &TfrmDsnEditor::DataSourcesChanged, [&] { ++changes; });
    EXPECT_EQ(editor.windowTitle(), "ODBC Data Sources");
    EXPECT_FALSE(editor.btnEdit->isEnabled());

    // A bad keyword line is refused with a message; the entry stays as typed.
    int shown = 0;
    WhenVisible(QStringLiteral("frmDsnEntry"), [&](QWidget *w) {
        ++shown;
        auto *entry = static_cast<TfrmDsnEntry *>(w);
        EXPECT_NE(entry->cmbDriver->findText("SQLite3"), -1);
        EXPECT_NE(entry->cmbDriver->findText("PostgreSQL Unicode"), -1);
        entry->txtName->setText(name);
        entry->cmbDriver->setCurrentText("SQLite3");
        entry->txtDescription->setText("Editor test");
        // The missing "=" is what makes the store refuse the text.
        entry->txtKeywords->setPlainText("Database " + db);
        entry->btnOk->click();
        EXPECT_TRUE(entry->isVisible());
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests()[0].kind, BoxKind::Error);
        entry->txtKeywords->setPlainText("Database=" + db + "\nStepAPI=1");
        entry->btnOk->click();
    });
    editor.btnAdd->click();
    EXPECT_EQ(shown, 1);
    // OK was clicked twice but stored once, so the refused attempt must not have sent the signal.
    EXPECT_EQ(changes, 1);
    ASSERT_NE(findItem(editor, name), nullptr);
    EXPECT_EQ(findItem(editor, name)->text(1), "User");
    EXPECT_EQ(findItem(editor, name)->text(2), "SQLite3");
    EXPECT_TRUE(userIniText().contains("[" + name + "]"));

    // The login dialog's list has it, and a connection through it works.
    EXPECT_TRUE(LoginDataSourceList().contains(name + "|-|SQLite3"));
    {
        // The block ends this connection before the next check opens its own, so the table is
        // looked for in the database file and not in an open session.
        TDirectDB connection(nullptr, QStringLiteral("tester"), QString(), name, true, false);
        ASSERT_TRUE(connection.connected);
        EXPECT_TRUE(connection.ExecDirect("create table editor_check(a integer)"));
    }
    // "0" is the count of an empty table; a missing table would give an error instead. The query
    // names just the data source, so the path has to come from the stored entry.
    EXPECT_EQ(odbctest::QueryScalar("DSN=" + name + ";", "select count(*) from editor_check"), "0");

    // Editing shows the stored keywords and writes the change.
    editor.lstDataSources->setCurrentItem(findItem(editor, name));
    EXPECT_TRUE(editor.btnEdit->isEnabled());
    WhenVisible(QStringLiteral("frmDsnEntry"), [&](QWidget *w) {
        auto *entry = static_cast<TfrmDsnEntry *>(w);
        EXPECT_EQ(entry->txtName->text(), name);
        EXPECT_EQ(entry->txtDescription->text(), "Editor test");
        // The keywords come back in the order typed, without driver and description, which are
        // shown in their own fields.
        EXPECT_EQ(entry->txtKeywords->toPlainText(), "Database=" + db + "\nStepAPI=1");
        entry->txtKeywords->setPlainText("Database=" + db);
        entry->btnOk->click();
    });
    editor.btnEdit->click();
    EXPECT_EQ(changes, 2);
    // This looks at the whole user file, so a test that leaves an entry with StepAPI behind makes
    // it fail.
    EXPECT_FALSE(userIniText().contains("StepAPI"));

    // Removing asks first; No keeps it, Yes removes it from the file.
    editor.lstDataSources->setCurrentItem(findItem(editor, name));
    // The number is the position of the button: 1 answers No, 0 answers Yes. It is queued before
    // the click because the box is answered while the click is still running.
    boxes.QueueAnswer(1);
    editor.btnRemove->click();
    EXPECT_TRUE(userIniText().contains("[" + name + "]"));
    EXPECT_EQ(boxes.Requests().last().kind, BoxKind::Confirmation);
    editor.lstDataSources->setCurrentItem(findItem(editor, name));
    boxes.QueueAnswer(0);
    editor.btnRemove->click();
    EXPECT_FALSE(userIniText().contains(name));
    EXPECT_EQ(findItem(editor, name), nullptr);
    EXPECT_FALSE(LoginDataSourceList().contains(name + "|-|SQLite3"));
}

TEST(DsnEntryDialog, KeywordHintFollowsTheChosenDriver)
{
    // By driver name or library, for the drivers Debian packages; the
    // PostgreSQL hint names its keywords, never a database file.
    const struct { const char *driver, *library, *expected; } cases[] = {
        {"SQLite3", "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "Database=/path/to/file.db"},
        {"PostgreSQL Unicode", "psqlodbcw.so", "Servername=localhost\nPort=5432\nDatabase=mydb\nUsername=myuser"},
        {"My Server", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so", "Servername="},
        {"MariaDB Unicode", "libmaodbc.so", "Server=localhost\nPort=3306"},
        {"FreeTDS", "libtdsodbc.so", "TDS_Version="},
        {"/opt/lib/libsqlite3odbc.so", "", "Database="},
        {"Other", "libother.so", "Keyword=value"},
        {"", "", "Keyword=value"},
    };
    // The expected text need only be a part of the hint. "My Server" says nothing about its kind,
    // so its library decides; a driver given as a path is recognised without a library; whatever
    // matches nothing gets the general "Keyword=value".
    for (const auto &c : cases)
        EXPECT_TRUE(TOdbcDsnStore::KeywordHint(c.driver, c.library).contains(QString::fromLatin1(c.expected)))
            << c.driver << ": " << TOdbcDsnStore::KeywordHint(c.driver, c.library).toStdString();

    // The entry dialog shows the hint of the driver chosen, and follows a change.
    TfrmDsnEntry entry;
    // Both names have to be in the list, or the choices below would not select them and the hints
    // would belong to another driver.
    ASSERT_GE(entry.cmbDriver->findText("SQLite3"), 0);
    ASSERT_GE(entry.cmbDriver->findText("PostgreSQL Unicode"), 0);
    EXPECT_FALSE(TOdbcDsnStore::DriverLibrary("PostgreSQL Unicode").isEmpty());
    entry.cmbDriver->setCurrentText("PostgreSQL Unicode");
    // The hint is the field's placeholder, not its text, so it cannot be saved as keywords by
    // mistake.
    EXPECT_TRUE(entry.txtKeywords->placeholderText().startsWith("Servername=")) << entry.txtKeywords->placeholderText().toStdString();
    EXPECT_FALSE(entry.txtKeywords->placeholderText().contains("file.db"));
    entry.cmbDriver->setCurrentText("SQLite3");
    EXPECT_EQ(entry.txtKeywords->placeholderText(), "Database=/path/to/file.db");
    TDsnEntry pg;
    pg.name = "Pg";
    pg.driver = "PostgreSQL Unicode";
    // The box stands on SQLite3 at this point, so loading a PostgreSQL entry has to move the hint
    // as well, not just a choice made by hand.
    entry.SetEntry(pg);
    EXPECT_TRUE(entry.txtKeywords->placeholderText().startsWith("Servername="));
}

// The main menu's "Open ODBC Manager ..." opens the editor, not modal.
TEST(DsnEditor, MainMenuEntryOpensTheEditor)
{
    const QString programDir = testenv::NewFolder(QStringLiteral("dsnmenubin"));
    qputenv("XDG_DATA_HOME", testenv::NewFolder(QStringLiteral("dsnmenushare")).toUtf8());
    SetProgramPathOverride(programDir + QStringLiteral("/tabrix"));
    // Sets the menu hook that the entry calls, so it has to come before the trigger; the hook is
    // emptied again at the end.
    InstallDataSourceWindows();
    {
        TMainForm form(QStringList{"tabrix"});
        // Stopped so that the main window's timed work does not run in the middle of the test.
        if (auto *timer = form.findChild<QTimer *>(QStringLiteral("tmrMain")))
            timer->stop();
        QAction *entry = form.findChild<QAction *>(QStringLiteral("OpenODBCManager1"));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        // The trigger returns while the editor is still open, as it is not modal, so the window
        // can be looked up directly without WhenVisible.
        QWidget *editor = uitest::FindVisibleWindow("frmDsnEditor");
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->isModal());
        editor->close();
    }
    // The hook, the stores and the program path belong to the process and would reach into later
    // tests. They are reset after the block, when the form that uses them is gone.
    MainMenuHooks().dataSourceEditor = {};
    CloseDebugLog();
    CloseSettingsStore();
    SetProgramPathOverride(QString());
}
