// The export wizard driven through its controls (offscreen): the opening
// checks, a text-file export with a run that keeps no template, saved
// templates, new and existing tables of SQLite and PostgreSQL, the mapping
// page, driver limits, a dropped table, runs that fail or are stopped, and
// the recently used templates. Boxes are answered by the recorder.
#include "transfer/ui/frmexport.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "settingsfixture.h"
#include "snapshot.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {

// Comparing object names and not pointers makes a failed check print the page the wizard is really
// on.
QString PageName(const TfrmExport &w)
{
    return w.pgcMain->currentWidget()->objectName();
}

// Every box text asked so far, joined.
QString BoxTexts(const BoxRecorder &boxes)
{
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    return texts.join(QStringLiteral(" | "));
}

// Without any box this gives an empty text, so a missing box fails the comparison and last() is
// not called on an empty list.
QString LastBox(const BoxRecorder &boxes)
{
    return boxes.Requests().isEmpty() ? QString() : boxes.Requests().last().text;
}

// Reads through a connection string and not through the wizard's own connection, so a test sees
// what really reached the database.
QString Scalar(const QString &cs, const QString &sql)
{
    return odbctest::QueryScalar(cs, sql);
}

// A SQLite source with "my table" (composite key, text, blob) and a
// connection of the program's own class to it.
class ExportWizardTest : public SettingsFileTest
{
protected:
    // The three rows are chosen for their edge cases: k1 repeats, so only both keys together are
    // unique; one blob holds a zero byte and one is NULL; one text has letters outside ASCII.
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        ASSERT_EQ(src.Exec("create table \"my table\" (k1 integer, k2 varchar(10), t text, b blob, "
                           "primary key (k1, k2))"),
                  QString());
        ASSERT_EQ(src.Exec("insert into \"my table\" values (1, 'a', 'one', X'00FF10'), (1, 'b', 'two', NULL), "
                           "(2, 'a', 'Grüße', X'414243')"),
                  QString());
        db = std::make_unique<TDirectDB>(nullptr, QString(), QString(), src.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
        folder = testenv::NewFolder(QStringLiteral("export"));
    }
    void TearDown() override
    {
        // The login prompt is static and would outlast the test, so it is cleared here. A later
        // test would otherwise log in to a database that is gone.
        TDirectDB::SetLoginPrompt({});
        // Closes the connection while the SQLite database behind it still exists.
        db.reset();
        SettingsFileTest::TearDown();
    }
    // Answers the login prompt with `dsn`.
    void LoginAs(const QString &dsn)
    {
        // dsn is captured by value because the prompt is called long after LoginAs has returned.
        // Returning true accepts the login, so no dialog waits for an answer.
        TDirectDB::SetLoginPrompt([dsn](QObject *, QString *dataSource, QString *user, QString *, TConnOptions *) {
            *dataSource = dsn;
            user->clear();
            return true;
        });
    }
    // Next from the opening page with "New" down.
    void ToOptions(TfrmExport &w)
    {
        w.btnNextClick();
        // An ASSERT in a helper leaves only the helper and not the test. After a failure here the
        // test goes on, so the first failure in the output is the one to read.
        ASSERT_EQ(PageName(w), QStringLiteral("tbSelectOption"));
    }
    // From the save page on: the summary, then Finish.
    void SaveAndFinish(TfrmExport &w, QToolButton *how, const QString &templateFile = QString())
    {
        ASSERT_EQ(PageName(w), QStringLiteral("tbSaveTmp"));
        // A click is sent only if the button is not down yet, since clicking a button that is
        // already down could release it.
        if (!how->isChecked())
            how->click();
        w.txtSaveTemplate->setText(templateFile);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbSummary")) << BoxTexts(boxes).toStdString();
        // Finish returns when the run is over, so the callers can check result() and the data
        // right away. Events are still handled during the run, which lets the timers of the stop
        // tests act in the middle of it.
        w.btnFinishClick();
    }

    // From the mapping page of a new table `name`: Back to the table list,
    // which holds the new table alone, Back to the options and Next again:
    // the table made is picked, not made again, and nothing is asked.
    void BackAndNextPastTheNewTable(TfrmExport &w, const QString &name)
    {
        // The recorder belongs to the fixture and keeps the boxes of the whole test, so silence is
        // shown by comparing with the count at the start.
        const int before = boxes.Count();
        w.btnBackClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable"));
        ASSERT_EQ(w.lstTables->count(), 1);
        EXPECT_EQ(w.lstTables->currentItem()->text(), name);
        w.btnBackClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbSelectOption"));
        // The option for a new table is still chosen. Since the table has been made, Next leads to
        // the list with that table and no longer to the page with the create statement.
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable")) << BoxTexts(boxes).toStdString();
        ASSERT_EQ(w.lstTables->count(), 1);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
        EXPECT_EQ(boxes.Count(), before) << BoxTexts(boxes).toStdString();
    }

    BoxRecorder boxes;
    // Declared before db, so the database outlives the connection also where TearDown has not
    // released it.
    FreshSqliteDb src;
    std::unique_ptr<TDirectDB> db;
    QString folder;
};

} // namespace

TEST_F(ExportWizardTest, NewTemplateChecksTheQueryFirst)
{
    // In each case answer is the button that the question gets, 0 for Yes and 1 for No, and box is
    // the beginning of the expected text. An empty box means that the wizard must say nothing.
    const struct {
        const char *what;
        const char *query;
        int answer; // -1: no question
        bool newDown;
        const char *box;
    } cases[] = {
        {"empty query", "   ", -1, false, "Before creating a new template, you must have a SELECT"},
        {"a query with 'with', No", "with x as (select 1) select * from x", 1, false,
         "You should only export data based on a result from a SELECT query."},
        {"a query with 'with', Yes", "with x as (select 1) select * from x", 0, true,
         "You should only export data based on a result from a SELECT query."},
        {"blanks and SELECT", "  SELECT 1", -1, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QString::fromUtf8(c.query), db.get()));
        const int before = boxes.Count();
        if (c.answer >= 0)
            boxes.QueueAnswer(c.answer);
        // "New" is down when the wizard opens, so the test first goes to "Existing". Only then is
        // the click on "New" a change that makes the wizard check the query.
        w.btnExistingTemplate->click();
        EXPECT_FALSE(w.btnNewTemplate->isChecked());
        // The wizard is never shown here, so isVisible() would be false for every control.
        // isVisibleTo asks whether the control would show if the wizard did.
        EXPECT_TRUE(w.cmbTemplate->isVisibleTo(&w));
        w.btnNewTemplate->click();
        EXPECT_EQ(w.btnNewTemplate->isChecked(), c.newDown);
        EXPECT_FALSE(w.cmbTemplate->isVisibleTo(&w));
        if (*c.box) {
            ASSERT_EQ(boxes.Count(), before + 1);
            EXPECT_TRUE(LastBox(boxes).startsWith(QString::fromUtf8(c.box))) << LastBox(boxes).toStdString();
        } else {
            EXPECT_EQ(boxes.Count(), before);
        }
    }
}

TEST_F(ExportWizardTest, TextFileRunOnlyKeepsNoTemplateAndSaveOnlyWritesAPrivateOne)
{
    // A file of the user's own under the name the run-only template once had.
    const QString cwd = testenv::NewFolder(QStringLiteral("cwd"));
    const QString oldCwd = QDir::currentPath();
    // The current folder is moved to a fresh one, where a template written under a bare file name
    // would end up. The folder's content is compared later.
    ASSERT_TRUE(QDir::setCurrent(cwd));
    {
        QFile own(cwd + QStringLiteral("/fmtTemp.qet"));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("mine");
    }
    // A temporary folder of this test's own: other test processes share /tmp.
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    // hadTmp is kept beside the value because qgetenv gives an empty result both for an empty and
    // for an unset variable, and the two are put back differently.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString tmp = testenv::NewFolder(QStringLiteral("tmp"));
    qputenv("TMPDIR", tmp.toLocal8Bit());
    // Proves that the new TMPDIR is in effect. Otherwise the check for an empty temporary folder
    // would look at a folder that the run never used.
    ASSERT_EQ(QDir::tempPath(), QDir(tmp).absolutePath());
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("out")));

    TfrmExport w;
    // The order by makes the order of the rows certain, since the whole file is compared as one
    // text.
    ASSERT_TRUE(w.Setup(QStringLiteral("select k1, k2, t from \"my table\" order by k1, k2"), db.get()));
    ToOptions(w);
    EXPECT_TRUE(w.rdbTextFile->isChecked());
    w.btnNextClick();
    ASSERT_EQ(PageName(w), QStringLiteral("tbTextFile"));
    EXPECT_EQ(w.cmbFieldSeparator->currentText(), QStringLiteral("{TAB}"));
    EXPECT_EQ(w.txtEnclosure->text(), QStringLiteral("\""));
    w.txtFileLocation->setText(folder + QStringLiteral("/out"));
    w.txtFileName->setText(QStringLiteral("a.txt"));
    // The default enclosure is a double quote. Clearing it is why the values in the expected text
    // stand bare.
    w.txtEnclosure->clear();
    w.chkIncludeFieldTitles->setChecked(true);
    w.btnNextClick();
    SaveAndFinish(w, w.btnRunOnly);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted) << BoxTexts(boxes).toStdString();
    EXPECT_TRUE(LastBox(boxes).startsWith(QStringLiteral("Successfully exported 3"))) << BoxTexts(boxes).toStdString();
    QFile out(folder + QStringLiteral("/out/a.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Title line first, tabs between the values, CR LF after each line including the last, and the
    // text in UTF-8.
    EXPECT_EQ(QString::fromUtf8(out.readAll()),
              QStringLiteral("k1\tk2\tt\r\n1\ta\tone\r\n1\tb\ttwo\r\n2\ta\tGrüße\r\n"));
    // The user's file is untouched and the run left nothing behind.
    QFile own(cwd + QStringLiteral("/fmtTemp.qet"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("mine"));
    EXPECT_EQ(QDir(cwd).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"fmtTemp.qet"});
    // Run Only may use a template file while it works, but it must be gone at the end: neither the
    // temporary folder nor the current one may hold anything new.
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Put back before the second wizard starts, which therefore uses the usual temporary folder
    // again.
    if (hadTmp)
        qputenv("TMPDIR", oldTmp);
    else
        qunsetenv("TMPDIR");

    // Save Only: the name gains ".qet", the file is the owner's alone.
    TfrmExport s;
    ASSERT_TRUE(s.Setup(QStringLiteral("select k1 from \"my table\""), db.get()));
    ToOptions(s);
    s.btnNextClick();
    s.txtFileName->setText(QStringLiteral("b.txt"));
    s.btnNextClick();
    SaveAndFinish(s, s.btnSaveOnly, folder + QStringLiteral("/export1.txt"));
    // The ending is added to the whole name, so "export1.txt" becomes "export1.txt.qet" and its
    // own ending is not replaced.
    const QString saved = folder + QStringLiteral("/export1.txt.qet");
    ASSERT_TRUE(QFileInfo::exists(saved));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask joins all the rights of group and others, and none of them may be set. A template
    // can hold connection details, so others must not read it.
    EXPECT_EQ(QFileInfo(saved).permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(saved).permissions() & QFileDevice::ReadOwner);
    EXPECT_EQ(LastBox(boxes), QStringLiteral("Template file successfully saved."));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/out/b.txt")));
    // Built with type '0', so the '1' found after ReadFromFile can have come only from the saved
    // file.
    TExpFmt fmt(saved, '0');
    ASSERT_TRUE(fmt.ReadFromFile());
    EXPECT_EQ(fmt.exportType, '1');
    EXPECT_EQ(fmt.GetSourceSQL(), QStringLiteral("select k1 from \"my table\""));
    QDir::setCurrent(oldCwd);
}

TEST_F(ExportWizardTest, NewPostgresTableRenamedMappedAndSaved)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // Set before the wizard needs it: the options for another database log in through this prompt,
    // which answers with the PostgreSQL database.
    LoginAs(pg.Dsn());
    TfrmExport w;
    ASSERT_TRUE(w.Setup(QStringLiteral("select * from \"my table\""), db.get()));
    w.show();
    ToOptions(w);
    w.rdbNewOther->setChecked(true);
    EXPECT_TRUE(w.txtTableName->isVisibleTo(&w));
    w.txtTableName->setText(QStringLiteral("my table"));
    w.btnNextClick();
    ASSERT_EQ(PageName(w), QStringLiteral("tbInsertQuery")) << BoxTexts(boxes).toStdString();
    const QString create = w.txtInsertQuery->text();
    // The statement is written for the target's types and not the source's: the SQLite integer
    // becomes int4 and the blob bytea, while varchar keeps its length of 10.
    EXPECT_TRUE(create.startsWith(QStringLiteral("create table \"my table\" (\r\n"))) << create.toStdString();
    EXPECT_TRUE(create.contains(QStringLiteral("\"k1\" int4"))) << create.toStdString();
    EXPECT_TRUE(create.contains(QStringLiteral("\"k2\" varchar(10)"))) << create.toStdString();
    EXPECT_TRUE(create.contains(QStringLiteral("\"b\" bytea"))) << create.toStdString();

    // The first line now names "other": asked, Yes takes it.
    w.txtInsertQuery->setText(QString(create).replace(QStringLiteral("create table \"my table\" ("),
                                                      QStringLiteral("create table other (")));
    boxes.QueueAnswer(0);
    w.btnNextClick();
    ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
    EXPECT_EQ(LastBox(boxes), QStringLiteral("You have changed the table name to other. Would you like to continue "
                                             "with this change?"));
    // The table is made by this Next, before any rows are exported, and under the changed name.
    EXPECT_EQ(Scalar(pg.ConnectionString(), "select count(*) from other"), QStringLiteral("0"));
    EXPECT_EQ(w.lstTables->count(), 1);
    // The text is taken from the list because PostgreSQL tables may be listed with their schema in
    // front, as in public.dst, so the bare name might not match.
    BackAndNextPastTheNewTable(w, w.lstTables->item(0)->text());

    // Up and Down move target columns; a double click strikes row 2 (t) out.
    const TExportMapping &m = w.Mapping();
    // m refers to the wizard's own mapping, so it shows each of the following moves without being
    // fetched again.
    ASSERT_EQ(m.RowCount(), 4);
    // Column 0 holds the fields of the query, column 1 the target columns and column 2 the Y or N.
    // Moves work only from column 1.
    w.grdMap->setCurrentCell(0, 1);
    w.btnDownClick();
    EXPECT_EQ(w.grdMap->currentRow(), 1);
    EXPECT_EQ(m.Target().at(1).Name, QStringLiteral("k1"));
    // Takes back the move before it: k1 went from row 0 to row 1 and returns, and the current row
    // follows it both times. The rest of the test therefore runs on the original order.
    w.btnUpClick();
    EXPECT_EQ(w.grdMap->currentRow(), 0);
    EXPECT_EQ(m.Target().at(0).Name, QStringLiteral("k1"));
    w.grdMap->setCurrentCell(1, 0);
    w.btnUpClick();
    EXPECT_EQ(LastBox(boxes), QStringLiteral("You can only move the fields in the target column"));
    w.grdMap->setCurrentCell(2, 1);
    w.grdMapDblClick();
    EXPECT_TRUE(m.StruckOut(2));
    EXPECT_EQ(w.grdMap->item(2, 2)->text(), QStringLiteral("N"));
    SaveWidgetPng(&w, testenv::TempRoot() + QStringLiteral("/tbMapCols.png"));

    w.btnNextClick();
    const QString file = folder + QStringLiteral("/t5.qet");
    SaveAndFinish(w, w.btnRunAndSave, file);
    EXPECT_EQ(w.result(), QDialog::Accepted) << BoxTexts(boxes).toStdString();
    // The struck-out t is missing from the column list and has no placeholder either, so three
    // values are bound for a query of four columns.
    EXPECT_EQ(w.InsertStatement(), QStringLiteral("insert into other (\"k1\", \"k2\", \"b\") values(?, ?, ?)"));
    TExpFmt fmt(file, '0');
    ASSERT_TRUE(fmt.ReadFromFile());
    ASSERT_TRUE(fmt.targetFields.has_value());
    // The template still lists all four fields, with transfer 0 for the struck-out one, so the
    // positions keep matching the columns of the query.
    ASSERT_EQ(fmt.targetFields->size(), 4);
    EXPECT_EQ(fmt.targetFields->at(2).fieldName, QStringLiteral("t"));
    EXPECT_EQ(fmt.targetFields->at(2).transfer, 0);
    EXPECT_EQ(fmt.targetFields->at(3).transfer, 1);
    EXPECT_EQ(fmt.GetOutputTable(), QStringLiteral("other"));
    // Joins the table into one text, with '-' for NULL. t is '-' in every row because it was
    // struck out, while b is '-' only in the second row, where the source has NULL. The hex form
    // 00ff10 shows that the zero byte survived.
    EXPECT_EQ(Scalar(pg.ConnectionString(),
                     "select string_agg(k1 || ':' || k2 || ':' || coalesce(t, '-') || ':' || "
                     "coalesce(encode(b, 'hex'), '-'), ',' order by k1, k2) from other"),
              QStringLiteral("1:a:-:00ff10,1:b:-:-,2:a:-:414243"));
}

TEST_F(ExportWizardTest, ExistingAndNewTablesOfTheSameDatabase)
{
    // The name is we"ird; a quote within a quoted SQL name is written twice. It has the same
    // columns as the source, so the mapping needs no changes.
    ASSERT_EQ(src.Exec("create table \"we\"\"ird\" (k1 integer, k2 varchar(10), t text, b blob)"), QString());
    // Option 3: a new table in the same SQLite file.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select * from \"my table\""), db.get()));
        ToOptions(w);
        w.rdbNewCurrent->setChecked(true);
        w.txtTableName->setText(QStringLiteral("copy one"));
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbInsertQuery")) << BoxTexts(boxes).toStdString();
        // Accepting the unchanged statement makes the table, with no question, because the name is
        // still the one that was typed.
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
        BackAndNextPastTheNewTable(w, QStringLiteral("copy one"));
        w.btnNextClick();
        SaveAndFinish(w, w.btnRunOnly);
        EXPECT_EQ(w.result(), QDialog::Accepted) << BoxTexts(boxes).toStdString();
        EXPECT_EQ(Scalar(src.ConnectionString(), "select count(*) from \"copy one\""), QStringLiteral("3"));
    }
    // Cancel after the table was made says that it stays.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select * from \"my table\""), db.get()));
        // Shown so that isVisible() turning false after Cancel means something; in a wizard that
        // was never shown it would be false from the start.
        w.show();
        ToOptions(w);
        w.rdbNewCurrent->setChecked(true);
        w.txtTableName->setText(QStringLiteral("copy two"));
        w.btnNextClick();
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
        w.btnCancel->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(LastBox(boxes), QStringLiteral("The table copy two, which this wizard created, stays in the database."));
        // The count of 0 proves two things: the table is really there, as the box says, and no row
        // was exported into it.
        EXPECT_EQ(Scalar(src.ConnectionString(), "select count(*) from \"copy two\""), QStringLiteral("0"));
    }
    // Option 2: the existing table whose name holds a quote.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select * from \"my table\""), db.get()));
        ToOptions(w);
        w.rdbExistingCurrent->setChecked(true);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable"));
        QStringList shown;
        for (int i = 0; i < w.lstTables->count(); ++i)
            shown << w.lstTables->item(i)->text();
        QStringList sorted = shown;
        sorted.sort();
        // The list must already come in the order that QStringList::sort gives, whatever order the
        // database reported.
        EXPECT_EQ(shown, sorted);
        const auto found = w.lstTables->findItems(QStringLiteral("we\"ird"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << shown.join(',').toStdString();
        // The list starts without a choice, and Next must then ask for one and stay on the page.
        // The next line chooses a table and the same Next goes through.
        w.btnNextClick();
        EXPECT_EQ(LastBox(boxes), QStringLiteral("Please select a target table."));
        w.lstTables->setCurrentItem(found.first());
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
        w.btnNextClick();
        SaveAndFinish(w, w.btnRunOnly);
        // The statement has to double the quote again; with a single one the name would end after
        // "we".
        EXPECT_TRUE(w.InsertStatement().startsWith(QStringLiteral("insert into \"we\"\"ird\" (")))
            << w.InsertStatement().toStdString();
        EXPECT_EQ(Scalar(src.ConnectionString(), "select count(*) from \"we\"\"ird\""), QStringLiteral("3"));
    }
}

TEST_F(ExportWizardTest, ExistingPostgresTablesWithDotsAndSwitchedDatabases)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The name a.b contains the very dot that separates schema and table, so splitting it would
    // give a table b in a schema a. The row with k1 = 9 lets the test tell added rows from the old
    // one.
    ASSERT_EQ(pg.Exec("create schema s1; create table s1.\"my table\" (k1 int, k2 varchar(10), t text, b bytea); "
                      "create table \"a.b\" (k1 int, k2 varchar(10), t text, b bytea); "
                      "insert into \"a.b\" values (9, 'z', 'zz', null)"),
              QString());
    TDirectDB pgdb(nullptr, QString(), QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(pgdb.connected);
    // The expected counts include what was there before: s1."my table" starts empty and ends with
    // 3 rows, and "a.b" starts with 1 and ends with 4.
    const struct {
        const char *owner;
        const char *name;
        const char *insertStart;
        const char *count;
    } cases[] = {
        {"s1", "my table", "insert into s1.\"my table\" (", "3"},
        {"public", "a.b", "insert into \"public\".\"a.b\" (", "4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmExport w;
        // The first part finds no row at the start of either case, since the only k1 is 9, but it
        // gives the columns their types. The three constant rows are what gets exported.
        ASSERT_TRUE(w.Setup(QStringLiteral("select k1, k2, t, b from \"a.b\" where k1 < 9 union all "
                                           "select 1, 'a', 'one', null union all select 2, 'b', 'two', null "
                                           "union all select 3, 'c', 'three', null"),
                            &pgdb));
        ToOptions(w);
        w.rdbExistingCurrent->setChecked(true);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable")) << BoxTexts(boxes).toStdString();
        QListWidgetItem *pick = nullptr;
        for (int i = 0; i < w.lstTables->count(); ++i) {
            QListWidgetItem *item = w.lstTables->item(i);
            // The owner and the name are compared separately through their roles, because the
            // shown text alone does not say which dot separates them.
            if (item->data(TfrmExport::OwnerRole).toString() == QLatin1String(c.owner)
                && item->data(TfrmExport::NameRole).toString() == QLatin1String(c.name))
                pick = item;
        }
        ASSERT_NE(pick, nullptr);
        w.lstTables->setCurrentItem(pick);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
        w.btnNextClick();
        SaveAndFinish(w, w.btnRunAndSave, folder + QStringLiteral("/pg.qet"));
        EXPECT_TRUE(w.InsertStatement().startsWith(QLatin1String(c.insertStart))) << w.InsertStatement().toStdString();
        EXPECT_EQ(w.result(), QDialog::Accepted) << BoxTexts(boxes).toStdString();
        EXPECT_EQ(Scalar(pg.ConnectionString(),
                         QStringLiteral("select count(*) from ") + (QLatin1String(c.owner) == QLatin1String("s1")
                                                                        ? QStringLiteral("s1.\"my table\"")
                                                                        : QStringLiteral("\"a.b\""))),
                  QLatin1String(c.count));
    }

    // Both connections recorded another database than the one they are in:
    // the template names the source's and switches the target's.
    {
        TfrmExport w;
        // Gives the connection a recorded name that differs from the database it is in, which is
        // the condition for a switch in the template. The second connection gets the same further
        // down, once the wizard has opened it.
        pgdb.databaseName = QStringLiteral("recorded");
        ASSERT_TRUE(w.Setup(QStringLiteral("select k1, k2, t, b from \"a.b\""), &pgdb));
        ToOptions(w);
        w.rdbExistingCurrent->setChecked(true);
        w.btnNextClick();
        ASSERT_NE(w.SecondConnection(), nullptr);
        w.SecondConnection()->databaseName = QStringLiteral("recorded");
        const auto found = w.lstTables->findItems(QStringLiteral("s1.my table"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w.lstTables->setCurrentItem(found.first());
        w.btnNextClick();
        w.btnNextClick();
        SaveAndFinish(w, w.btnSaveOnly, folder + QStringLiteral("/switch.qet"));
        TExpFmt fmt(folder + QStringLiteral("/switch.qet"), '0');
        ASSERT_TRUE(fmt.ReadFromFile());
        QFile golden(QStringLiteral(TABRIX_TEST_SOURCE_DIR) + QStringLiteral("/tests/transfer/golden/wizard_switch.txt"));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        // The golden file has a mark where the database name belongs, because the database is
        // created for the test and its name is known only now.
        const QString expected = QString::fromUtf8(golden.readAll()).replace(QStringLiteral("@DB@"), pg.Database());
        // Puts the table, the owner and the target SQL into one text with plain line feeds, so a
        // single comparison covers them all and the template's CR LF does not matter.
        const QString got = QStringLiteral("table: ") + fmt.GetOutputTable() + QStringLiteral("\nowner: ")
                            + fmt.GetConnectionInfo().outputOwner + QStringLiteral("\ntarget:\n")
                            + fmt.GetTargetSQL().replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QLatin1Char('\n');
        EXPECT_EQ(got, expected);
        // The real name is put back on the connection, which the block does not own.
        pgdb.databaseName = pg.Database();
    }
}

TEST_F(ExportWizardTest, LongColumnsFirstAreRefusedOnEveryNextWithoutAnyColumnReads)
{
    // Makes the driver look as if SQLGetData could not read any column in any order. A long column
    // must then come after the others, and the query below has t, a long text, in front of k1.
    db->withheldGetDataExtensions = SQL_GD_ANY_COLUMN;
    TfrmExport w;
    ASSERT_TRUE(w.Setup(QStringLiteral("select t, k1 from \"my table\""), db.get()));
    ToOptions(w);
    w.rdbNewCurrent->setChecked(true);
    w.txtTableName->setText(QStringLiteral("x"));
    // Done twice because a refusal must not count as a check already passed: the second Next has
    // to refuse the query again, with a box of its own.
    for (int i = 0; i < 2; ++i) {
        const int before = boxes.Count();
        w.btnNextClick();
        EXPECT_EQ(PageName(w), QStringLiteral("tbSelectOption"));
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_TRUE(LastBox(boxes).startsWith(QStringLiteral("ODBC requires that all the fields that has a LONG")));
    }
    // A driver that reads any column takes the same query, once the
    // window's connection is no longer busy.
    db->withheldGetDataExtensions = 0;
    {
        // Keeps the connection marked as busy until the end of the block. Next must then say so
        // and stay; once the hold is gone, the same wizard goes on to the create statement.
        TConnectionBusyHold busy(db.get());
        w.btnNextClick();
        EXPECT_EQ(PageName(w), QStringLiteral("tbSelectOption"));
        EXPECT_EQ(LastBox(boxes), TDirectDB::BusyText());
    }
    w.btnNextClick();
    EXPECT_EQ(PageName(w), QStringLiteral("tbInsertQuery")) << BoxTexts(boxes).toStdString();
}

// Option 4 into tables with more and with fewer columns than the query.
TEST_F(ExportWizardTest, ExistingTablesWithMoreOrFewerColumnsThanTheQuery)
{
    FreshSqliteDb other;
    ASSERT_EQ(other.Exec("create table wide (k1 integer, k2 varchar(10), t text, b blob, extra integer)"), QString());
    ASSERT_EQ(other.Exec("create table narrow (k1 integer, k2 varchar(10))"), QString());
    // The prompt leads option 4 to the second database, so tables of the source must not appear in
    // its list.
    LoginAs(other.Dsn());
    // Leads a wizard up to the mapping page of the given table. An ASSERT inside leaves only the
    // lambda, so the first failure reported is the one that counts.
    auto toMapping = [&](TfrmExport &w, const QString &table) {
        ToOptions(w);
        w.rdbExistingOther->setChecked(true);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable")) << BoxTexts(boxes).toStdString();
        const auto found = w.lstTables->findItems(table, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w.lstTables->setCurrentItem(found.first());
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
    };
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select k1, k2, t from \"my table\""), db.get()));
        toMapping(w, QStringLiteral("wide"));
        // The query has three columns and the table five. Rows 3 and 4, with b and extra, have
        // nothing to take a value from and start as N.
        EXPECT_EQ(w.grdMap->item(3, 2)->text(), QStringLiteral("N"));
        EXPECT_EQ(w.grdMap->item(4, 2)->text(), QStringLiteral("N"));
        EXPECT_EQ(w.grdMap->item(2, 2)->text(), QStringLiteral("Y"));
        // "extra" moves up twice onto the row of t: that row is transferred, t's column is not.
        w.grdMap->setCurrentCell(4, 1);
        // Each Up swaps extra with the row above: from row 4 to 3, then to 2, which pushes t down
        // to row 3. The Y belongs to the row and its query column, so extra becomes Y and t is
        // left without a source.
        w.btnUpClick();
        w.btnUpClick();
        EXPECT_EQ(w.grdMap->currentRow(), 2);
        EXPECT_TRUE(w.grdMap->item(2, 1)->text().startsWith(QStringLiteral("extra - ")));
        EXPECT_EQ(w.grdMap->item(2, 2)->text(), QStringLiteral("Y"));
        w.btnNextClick();
        SaveAndFinish(w, w.btnRunOnly);
        // Names the target columns in mapped order, so the third value, the query's t, goes into
        // extra. SQLite keeps a text even in an integer column, which is why the words can be read
        // back from there.
        EXPECT_EQ(w.InsertStatement(), QStringLiteral("insert into wide (\"k1\", \"k2\", \"extra\") values(?, ?, ?)"));
        EXPECT_EQ(w.result(), QDialog::Accepted) << BoxTexts(boxes).toStdString();
        // The third result column went into "extra"; t stayed empty.
        EXPECT_EQ(Scalar(other.ConnectionString(), "select group_concat(extra, ',') from (select extra from wide where t is null order by k1, k2)"),
                  QStringLiteral("one,two,Grüße"));
        EXPECT_EQ(Scalar(other.ConnectionString(), "select count(*) from wide"), QStringLiteral("3"));
    }
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select k1, k2, t from \"my table\""), db.get()));
        toMapping(w, QStringLiteral("narrow"));
        // Now the query is the wider side: its third column has no target, so both the target cell
        // and the Y or N cell stay empty.
        EXPECT_EQ(w.grdMap->item(2, 1)->text(), QString());
        EXPECT_EQ(w.grdMap->item(2, 2)->text(), QString());
        w.grdMap->setCurrentCell(2, 1);
        w.grdMapDblClick();
        EXPECT_EQ(w.grdMap->item(2, 2)->text(), QString()); // no target column: cannot be marked
        w.btnNextClick();
        const QString file = folder + QStringLiteral("/narrow.qet");
        SaveAndFinish(w, w.btnRunAndSave, file);
        TExpFmt fmt(file, '0');
        ASSERT_TRUE(fmt.ReadFromFile());
        ASSERT_TRUE(fmt.targetFields.has_value());
        ASSERT_EQ(fmt.targetFields->size(), 3);
        // The row without a target is saved too, with an empty name and transfer 0, so the
        // template has three entries for the three columns of the query.
        EXPECT_EQ(fmt.targetFields->at(2).fieldName, QString());
        EXPECT_EQ(fmt.targetFields->at(2).transfer, 0);
        EXPECT_EQ(Scalar(other.ConnectionString(), "select count(*) from narrow"), QStringLiteral("3"));
    }
    // Options 2 and 4 one after the other: each lists its own database's tables.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select k1 from \"my table\""), db.get()));
        ToOptions(w);
        // The third step goes back to the first option, which shows that the list is read again
        // for the chosen database and not kept from the last visit.
        const struct {
            QRadioButton *option;
            const char *listed;
            const char *absent;
        } steps[] = {{w.rdbExistingCurrent, "my table", "wide"}, {w.rdbExistingOther, "wide", "my table"},
                     {w.rdbExistingCurrent, "my table", "narrow"}};
        for (const auto &step : steps) {
            step.option->setChecked(true);
            w.btnNextClick();
            ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable")) << BoxTexts(boxes).toStdString();
            EXPECT_EQ(w.lstTables->findItems(QLatin1String(step.listed), Qt::MatchExactly).size(), 1) << step.listed;
            EXPECT_TRUE(w.lstTables->findItems(QLatin1String(step.absent), Qt::MatchExactly).isEmpty()) << step.absent;
            // Returns to the options, where the next step chooses another database with the same
            // wizard.
            w.btnBackClick();
        }
    }
}

TEST_F(ExportWizardTest, ADroppedTableStartsOnTheOptionsWithTheOtherDatabase)
{
    FreshSqliteDb other;
    ASSERT_EQ(other.Exec("create table \"my table\" (k1 integer, k2 varchar(10), t text, b blob)"), QString());
    TDirectDB target(nullptr, QString(), QString(), other.Dsn(), true, false);
    ASSERT_TRUE(target.connected);
    // The same drop with and without a table of that name at the target, as told by the last
    // argument of Setup. It decides only which option is chosen first, 4 for the existing table or
    // 5 for a new one.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "the target has the table" : "a new table");
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select * from \"my table\""), db.get(), &target,
                            {QStringLiteral("main"), QStringLiteral("my table")}, exists));
        EXPECT_EQ(PageName(w), QStringLiteral("tbSelectOption"));
        EXPECT_EQ(w.ExportOption(), exists ? 4 : 5);
        // With a target given, the text file and the two options for the source's own database are
        // switched off, while a new table in the other database can still be chosen.
        EXPECT_FALSE(w.rdbTextFile->isEnabled());
        EXPECT_FALSE(w.rdbExistingCurrent->isEnabled());
        EXPECT_FALSE(w.rdbNewCurrent->isEnabled());
        EXPECT_TRUE(w.rdbNewOther->isEnabled());
        // No owners in SQLite: the name alone, quoted as it needs.
        EXPECT_EQ(w.txtTableName->text(), QStringLiteral("\"my table\""));
        if (exists) {
            w.btnNextClick();
            ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable")) << BoxTexts(boxes).toStdString();
            // The dropped table is already chosen in the list, so Next works at once; without a
            // drop it would ask for a table first.
            ASSERT_NE(w.lstTables->currentItem(), nullptr);
            EXPECT_EQ(w.lstTables->currentItem()->data(TfrmExport::NameRole).toString(), QStringLiteral("my table"));
            w.btnNextClick();
            ASSERT_EQ(PageName(w), QStringLiteral("tbMapCols")) << BoxTexts(boxes).toStdString();
            w.btnNextClick();
            SaveAndFinish(w, w.btnRunOnly);
            EXPECT_EQ(Scalar(other.ConnectionString(), "select count(*) from \"my table\""), QStringLiteral("3"));
        }
    }
}

// Rows into PostgreSQL: a run the user stops, a run that ends at the error
// limit, and a close during a run. Each failed run keeps the wizard open
// with one box that says how many rows arrived.
TEST_F(ExportWizardTest, StoppedAndFailedRunsSayHowManyRowsArrived)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(src.Exec("create table big (id integer primary key, v varchar(20))"), QString());
    // A recursive query fills in 300000 rows within one statement. The number has to be large
    // enough for the timer to catch the run before it ends.
    ASSERT_EQ(src.Exec("insert into big with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                       "select i, 'value ' || i from n"),
              QString());
    ASSERT_EQ(Scalar(src.ConnectionString(), "select count(*) from big"), QStringLiteral("300000"));
    ASSERT_EQ(pg.Exec("create table dst (id int primary key, v varchar(20))"), QString());
    LoginAs(pg.Dsn());

    // Chooses dst in the other database and runs the export. It returns only after the run has
    // ended or been stopped, so anything meant to happen during the run must be set up before the
    // call.
    auto runInto = [&](TfrmExport &w) {
        ToOptions(w);
        w.rdbExistingOther->setChecked(true);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable")) << BoxTexts(boxes).toStdString();
        const auto found = w.lstTables->findItems(QStringLiteral("public.dst"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w.lstTables->setCurrentItem(found.first());
        w.btnNextClick();
        w.btnNextClick();
        SaveAndFinish(w, w.btnRunOnly);
    };
    const QRegularExpression countText(QStringLiteral("\\n(\\d+) rows were written to public\\.dst before the export ended\\."));

    // Stop once progress shows.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from big order by id"), db.get()));
        w.show();
        QTimer poll;
        QString progressSeen;
        // Fires from the events handled during the run. It waits for a progress text and not just
        // for Running(), so the stop comes when rows have already been reported.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (w.Running() && !w.lblProgress2->text().isEmpty()) {
                progressSeen = w.lblProgress2->text();
                EXPECT_EQ(w.btnCancel->text(), QStringLiteral("&Stop"));
                w.btnCancel->click();
                poll.stop();
            }
        });
        poll.start(5);
        runInto(w);
        EXPECT_TRUE(progressSeen.startsWith(QStringLiteral("Records exported so far: "))) << progressSeen.toStdString();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.btnFinish->isEnabled());
        EXPECT_EQ(w.btnCancel->text(), QStringLiteral("&Close"));
        // A stop is no error: it says so, with the rows that arrived.
        const QString box = LastBox(boxes);
        // Anchored at both ends, so the box must hold this sentence and nothing else. The group
        // catches the number for the comparison with the table.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^The export was stopped by the user\\. (\\d+) rows were written to "
                                              "public\\.dst before it stopped\\.$"))
                .match(box);
        ASSERT_TRUE(m.hasMatch()) << box.toStdString();
        const QString arrived = Scalar(pg.ConnectionString(), "select count(*) from dst");
        // The number in the box has to be what the database really holds, not what had been read
        // from the source by then.
        EXPECT_EQ(m.captured(1), arrived);
        EXPECT_LT(arrived.toLongLong(), 300000);
    }

    // The error limit: rows that are already there break the unique key.
    {
        // The run sends the ids 1 to 100 and finds id 50 taken, which breaks the primary key once.
        // With a limit of 0 errors that one is enough to end the run.
        ASSERT_EQ(pg.Exec("delete from dst; insert into dst values (50, 'there')"), QString());
        const int oldLimit = GlobalMaxErrorsInExport;
        GlobalMaxErrorsInExport = 0;
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from big where id <= 100 order by id"), db.get()));
        w.show();
        const int before = boxes.Count();
        runInto(w);
        // The limit is global, so it is put back right after the run and before any assertion that
        // could leave the test early.
        GlobalMaxErrorsInExport = oldLimit;
        EXPECT_EQ(boxes.Count(), before + 1) << BoxTexts(boxes).toStdString();
        const QRegularExpressionMatch m = countText.match(LastBox(boxes));
        ASSERT_TRUE(m.hasMatch()) << LastBox(boxes).toStdString();
        // The table has one row more than the box says, the one inserted beforehand, which the
        // export must not count as its own.
        EXPECT_EQ(m.captured(1).toLongLong() + 1,
                  Scalar(pg.ConnectionString(), "select count(*) from dst").toLongLong());
        EXPECT_TRUE(w.isVisible());
    }

    // Closing during a run asks, stops and closes.
    {
        ASSERT_EQ(pg.Exec("delete from dst"), QString());
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from big order by id"), db.get()));
        w.show();
        QTimer poll;
        bool asked = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (w.Running() && !w.lblProgress2->text().isEmpty()) {
                // The timer is stopped before close(), because closing asks and waits for the run,
                // and a further tick in that time could close the wizard a second time.
                poll.stop();
                boxes.QueueAnswer(0);
                const int before = boxes.Count();
                w.close();
                // Tells whether closing asked at all. The queued answer alone would not show it.
                asked = boxes.Count() > before;
            }
        });
        poll.start(5);
        runInto(w);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
}

// A close during a run whose stop cannot take effect within the wait (the
// first row waits two seconds in a trigger): the wizard says the export
// still runs and stays open; the run then ends as stopped, and says so.
TEST_F(ExportWizardTest, AStopLongerThanTheWaitSaysTheExportStillRuns)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(src.Exec("create table few (id integer primary key, v varchar(20))"), QString());
    ASSERT_EQ(src.Exec("insert into few with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                       "select i, 'value ' || i from n"),
              QString());
    ASSERT_EQ(pg.Exec("create table dst (id int primary key, v varchar(20))"), QString());
    // The trigger sleeps for two seconds on id 1 only. The export sorts by id, so its first insert
    // hangs on the server, where a request to stop cannot take hold until the statement is
    // answered.
    ASSERT_EQ(pg.Exec("create function slow() returns trigger language plpgsql as "
                      "$$ begin if new.id = 1 then perform pg_sleep(2); end if; return new; end $$"),
              QString());
    ASSERT_EQ(pg.Exec("create trigger dst_slow before insert on dst for each row execute function slow()"), QString());
    LoginAs(pg.Dsn());

    TfrmExport w;
    ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from few order by id"), db.get()));
    // The wait of 300 ms is far below the two seconds of the trigger, so it is sure to run out
    // while the statement still hangs.
    w.stopWaitMs = 300;
    w.show();
    QTimer poll;
    // Doubles as a flag and a position: -1 until the timer has closed the wizard, afterwards the
    // number of boxes there were before, which is the index of the first new one.
    int mark = -1;
    bool openAfterClose = false, runningAfterClose = false;
    // Asks the server whether an insert is active and returns while there is none. The asking
    // query begins with "select", so the pattern 'insert%' does not find the query itself.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (mark >= 0 || !w.Running())
            return;
        // Wait until the insert sits in the trigger.
        if (Scalar(pg.ConnectionString(), "select count(*) from pg_stat_activity where state = 'active' and "
                                          "query ilike 'insert%'")
            == QStringLiteral("0"))
            return;
        poll.stop();
        mark = boxes.Count();
        boxes.QueueAnswer(0); // yes, stop it
        w.close();
        // Both states are noted right after close() returns. By the end of the test the run is
        // over and they could no longer be told.
        openAfterClose = w.isVisible();
        runningAfterClose = w.Running();
    });
    poll.start(20);
    ToOptions(w);
    w.rdbExistingOther->setChecked(true);
    w.btnNextClick();
    ASSERT_EQ(PageName(w), QStringLiteral("tbPickTable")) << BoxTexts(boxes).toStdString();
    const auto found = w.lstTables->findItems(QStringLiteral("public.dst"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    w.lstTables->setCurrentItem(found.first());
    w.btnNextClick();
    w.btnNextClick();
    SaveAndFinish(w, w.btnRunOnly);
    // Still -1 if the timer never saw the insert; the checks below would then look at boxes of
    // something else.
    ASSERT_GE(mark, 0);
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(runningAfterClose);
    // Exactly three boxes in this order: the question, the notice that the wait ran out, and the
    // result once the statement was answered and the run had stopped.
    const QList<BoxRequest> asked = boxes.Requests().mid(mark);
    ASSERT_EQ(asked.size(), 3) << BoxTexts(boxes).toStdString();
    EXPECT_EQ(asked.at(0).text, QStringLiteral("The export is still running. Stop it?"));
    EXPECT_EQ(asked.at(1).text, QStringLiteral("The export still runs: it was asked to stop and ends once the database "
                                               "has answered its current statement. The window stays open until it "
                                               "has stopped."));
    EXPECT_TRUE(asked.at(2).text.startsWith(QStringLiteral("The export was stopped by the user. ")))
        << asked.at(2).text.toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.Running());
    EXPECT_LT(Scalar(pg.ConnectionString(), "select count(*) from dst").toInt(), 20000);
}

TEST_F(ExportWizardTest, ExistingTemplatesAreRememberedTenAtMost)
{
    // Eleven saved templates, then each run in turn from "Existing".
    QStringList files;
    // One template more than the list of recent ones can hold, each with its own output file, so
    // that no run has to ask about replacing the file of another.
    for (int i = 0; i < 11; ++i) {
        const QString file = folder + QStringLiteral("/t%1.qet").arg(i);
        TExpFmt fmt(file, '1');
        fmt.SetTextExport(QString(), QString(), src.Dsn(), folder + QStringLiteral("/o%1.txt").arg(i),
                          QStringLiteral(","), QString(), false, false, QStringLiteral("select k1 from \"my table\""), 0);
        ASSERT_TRUE(fmt.Save());
        files << file;
    }
    for (const QString &file : files) {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select 1"), db.get()));
        w.btnExistingTemplate->click();
        w.cmbTemplate->setCurrentText(file);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbSummary")) << BoxTexts(boxes).toStdString();
        // The wizard was given "select 1", but the summary shows the query from the template: with
        // "Existing" the template decides what is exported.
        EXPECT_TRUE(w.txtSummary->toPlainText().endsWith(QStringLiteral("select k1 from \"my table\"")));
        w.btnFinishClick();
        EXPECT_EQ(w.result(), QDialog::Accepted) << BoxTexts(boxes).toStdString();
    }
    // The first ten templates keep their places in the order they were run. The eleventh, t10,
    // pushes none of them out and is found only as the last one used.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ReadSetting(QStringLiteral("MRFormat%1").arg(i), QString()), files.at(i));
    EXPECT_EQ(ReadSetting(QStringLiteral("LastFormat"), QString()), files.at(10));
    TfrmExport shown;
    ASSERT_TRUE(shown.Setup(QStringLiteral("select 1"), db.get()));
    EXPECT_EQ(shown.cmbTemplate->count(), 10);

    // A file that is no template and a template cut in half: the heading
    // lines and the reason, then a box that says the template cannot be read
    // and why; nothing runs.
    const QString garbage = folder + QStringLiteral("/garbage.qet");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no template at all");
    }
    const QString cut = folder + QStringLiteral("/cut.qet");
    ASSERT_TRUE(QFile::copy(files.at(0), cut));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Half of a valid template begins correctly and breaks off inside, so it fails for another
        // reason than a file that was never a template.
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const struct {
        QString file;
        QString reason;
    } unreadable[] = {{garbage, QStringLiteral("the file ends before the template does")},
                      {cut, QStringLiteral("it is not complete, well-formed XML (")}};
    for (const auto &c : unreadable) {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select 1"), db.get()));
        w.show();
        w.btnExistingTemplate->click();
        w.cmbTemplate->setCurrentText(c.file);
        // An unreadable template does not hold the wizard back here. The summary opens with its
        // headings and gives the reason, and only Finish refuses.
        w.btnNextClick();
        const QString summary = w.txtSummary->toPlainText();
        EXPECT_TRUE(summary.startsWith(
            QStringLiteral("------------Summary Information------------\nExport based on pre-existing template.\n\n"
                           "Select query:\n-------------")))
            << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("The template cannot be read: ") + c.reason)) << summary.toStdString();
        const int before = boxes.Count();
        w.btnFinishClick();
        ASSERT_EQ(boxes.Count(), before + 1) << BoxTexts(boxes).toStdString();
        EXPECT_TRUE(LastBox(boxes).startsWith(QStringLiteral("The export template ") + c.file
                                              + QStringLiteral(" cannot be read: ") + c.reason))
            << BoxTexts(boxes).toStdString();
        EXPECT_TRUE(LastBox(boxes).endsWith(QStringLiteral("Nothing was exported.")));
        EXPECT_EQ(boxes.Requests().last().kind, BoxKind::Error);
        EXPECT_TRUE(w.isVisible());
    }
}

// A text file over one the user has: asked first (No runs nothing), a stop
// leaves the old file as it was and says so, a completed run replaces it; a
// workbook's name is refused before anything is written.
TEST_F(ExportWizardTest, ATextFileOverAnExistingOneIsAskedKeptOnStopAndReplacedWhenDone)
{
    ASSERT_EQ(src.Exec("create table big (id integer primary key, v varchar(20))"), QString());
    ASSERT_EQ(src.Exec("insert into big with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                       "select i, 'value ' || i from n"),
              QString());
    const QString path = folder + QStringLiteral("/keep.txt");
    {
        QFile own(path);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("mine\r\n");
    }
    // A missing file reads as "<missing>", so a deleted file can be told from an emptied one.
    const auto readKeep = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const auto toSave = [&](TfrmExport &w, const QString &name) {
        ToOptions(w);
        w.btnNextClick();
        ASSERT_EQ(PageName(w), QStringLiteral("tbTextFile"));
        w.txtFileLocation->setText(folder);
        w.txtFileName->setText(name);
        w.btnNextClick();
    };
    const QString question = path + QStringLiteral(" already exists.\nDo you want to replace it?");

    // No: nothing runs, the wizard stays.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from big where id <= 5 order by id"), db.get()));
        toSave(w, QStringLiteral("keep.txt"));
        // 1 answers No. It is queued before Finish because the question comes up inside that call.
        boxes.QueueAnswer(1);
        SaveAndFinish(w, w.btnRunOnly);
        EXPECT_EQ(LastBox(boxes), question);
        EXPECT_EQ(readKeep(), QByteArray("mine\r\n"));
        EXPECT_EQ(PageName(w), QStringLiteral("tbSummary"));
    }
    // Yes, then Stop once progress shows: the old file as it was, and the box says so.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from big order by id"), db.get()));
        w.show();
        toSave(w, QStringLiteral("keep.txt"));
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (w.Running() && !w.lblProgress2->text().isEmpty()) {
                w.btnCancel->click();
                poll.stop();
            }
        });
        poll.start(5);
        boxes.QueueAnswer(0);
        const int before = boxes.Count();
        SaveAndFinish(w, w.btnRunOnly);
        // Two boxes from this run: the question about replacing the file and the message about the
        // stop.
        ASSERT_EQ(boxes.Count(), before + 2) << BoxTexts(boxes).toStdString();
        EXPECT_EQ(boxes.Requests().at(before).text, question);
        // The path is escaped because its dots would otherwise match any character in the
        // expression.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^The export was stopped by the user after \\d+ rows; ")
                                       + QRegularExpression::escape(path) + QStringLiteral(" was left as it was\\.$"))
                        .match(LastBox(boxes))
                        .hasMatch())
            << LastBox(boxes).toStdString();
        // The stop came after rows had been reported, and the old text is still whole, so the rows
        // must not go into the old file before the run is complete.
        EXPECT_EQ(readKeep(), QByteArray("mine\r\n"));
    }
    // Yes, and the run completes: the new rows in its place, nothing left beside it.
    {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from big where id <= 3 order by id"), db.get()));
        toSave(w, QStringLiteral("keep.txt"));
        boxes.QueueAnswer(0);
        SaveAndFinish(w, w.btnRunOnly);
        EXPECT_EQ(w.result(), QDialog::Accepted) << BoxTexts(boxes).toStdString();
        // With the defaults there is no title line, the values are in double quotes and a tab
        // separates them. Nothing of the old text is left.
        EXPECT_EQ(readKeep(), QByteArray("\"1\"\t\"value 1\"\r\n\"2\"\t\"value 2\"\r\n\"3\"\t\"value 3\"\r\n"));
        // Hidden files are listed too, so a helper file left behind under a dotted name would also
        // be found.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
    }
    // A workbook's name: refused on the way to the summary, nothing written.
    for (const QString &name : {QStringLiteral("out.xlsx"), QStringLiteral("OUT.XLS")}) {
        TfrmExport w;
        ASSERT_TRUE(w.Setup(QStringLiteral("select id from big where id <= 3"), db.get()));
        toSave(w, name);
        // The steps of SaveAndFinish are written out here because that helper insists on reaching
        // the summary, which must not happen with these names. The two names differ in ending and
        // case, so both .xlsx and .XLS are covered.
        ASSERT_EQ(PageName(w), QStringLiteral("tbSaveTmp"));
        if (!w.btnRunOnly->isChecked())
            w.btnRunOnly->click();
        w.btnNextClick();
        EXPECT_EQ(PageName(w), QStringLiteral("tbSaveTmp"));
        EXPECT_TRUE(LastBox(boxes).contains(QStringLiteral("writes a text file")) && LastBox(boxes).contains(name))
            << LastBox(boxes).toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name));
    }
}

// A fixed-width file with values wider than their column: every row is in
// the file, and the box says so, with how many values were cut and where
// they are named; the progress shows the rows written.
TEST_F(ExportWizardTest, AFixedWidthFileWithCutValuesSaysEveryRowWasWritten)
{
    ASSERT_EQ(src.Exec("create table narrow (id integer, v varchar(3))"), QString());
    // The column is three characters wide. 'abc' just fits and 'x' is shorter, while 'abcdef' and
    // 'toolong' are too long, which makes the 2 values that the box reports.
    ASSERT_EQ(src.Exec("insert into narrow values (1, 'abc'), (2, 'abcdef'), (3, 'x'), (4, 'toolong')"), QString());
    TfrmExport w;
    ASSERT_TRUE(w.Setup(QStringLiteral("select id, v from narrow order by id"), db.get()));
    w.show();
    ToOptions(w);
    w.btnNextClick();
    w.txtFileLocation->setText(folder);
    w.txtFileName->setText(QStringLiteral("fixed.txt"));
    w.chkFixedLength->setChecked(true);
    w.btnNextClick();
    SaveAndFinish(w, w.btnRunOnly);
    const QString log = QDir(GetDataFolder()).filePath(QStringLiteral("ExportLog.err"));
    EXPECT_EQ(LastBox(boxes), QStringLiteral("4 rows were written to ") + folder
                                  + QStringLiteral("/fixed.txt, but 2 value(s) did not fit the fixed-width layout and "
                                                   "were cut or hold a line break. Each is named with its row and "
                                                   "column in ")
                                  + log + QLatin1Char('.'));
    EXPECT_EQ(w.lblProgress2->text(), QStringLiteral("Records exported: 4"));
    QFile out(folder + QStringLiteral("/fixed.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // One line end for each of the four rows: the cut values shorten their rows' text but do not
    // drop the rows.
    EXPECT_EQ(out.readAll().count("\r\n"), 4);
}
