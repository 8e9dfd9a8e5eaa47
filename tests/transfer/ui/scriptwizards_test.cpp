// The web publishing wizard, the data scripting wizard and the export of
// many tables to INSERT scripts, driven through their controls on the
// offscreen platform against the SQLite3 driver and the PostgreSQL test server.
#include "transfer/ui/frmexporttoscriptdlg.h"
#include "transfer/ui/frmexport.h"
#include "transfer/ui/frmhtml.h"
#include "transfer/ui/frmmultiinsert.h"
#include "transfer/ui/scripttools.h"

#include "app/settingsstore.h"
#include "app/ui/wizardkeys.h"
#include "boxes.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "query/querytools.h"
#include "settingsfixture.h"
#include "testenv.h"
#include "ui/snapshot.h"
#include "ui/userkeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <memory>

namespace {
// The marker makes a file that cannot be opened differ from an empty one, which gives an empty
// array.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces existing content. The QFile closes when the function returns, so the bytes are written
// out before the caller opens the path again.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Connects with an empty password. The constructor returns no result, so the callers check
// connected before they use the object.
std::unique_ptr<TDirectDB> Connect(const QString &dsn, const QString &user)
{
    return std::make_unique<TDirectDB>(nullptr, user, QString(), dsn, true, false);
}

// The PostgreSQL login can be set from the environment; without the variable it is "postgres".
QString PgUser() { return qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")); }
} // namespace

// Gives each test a SQLite table of seven rows, a connection to it and a folder of its own. With
// three records per page, the seven rows make three pages: 1 to 3, 4 to 6, and 7 alone.
class WebWizard : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        // The override hides the base version, so it has to be called by hand, and first. A fatal
        // failure anywhere in SetUp keeps gtest from running the test body.
        SettingsFileTest::SetUp();
        ASSERT_EQ(m_lite.Exec(QStringLiteral("create table t (id integer, name varchar(20))")), QString());
        // arg() replaces both places marked %1, so i = 3 inserts (3, 'n3').
        for (int i = 1; i <= 7; ++i)
            ASSERT_EQ(m_lite.Exec(QStringLiteral("insert into t values (%1, 'n%1')").arg(i)), QString());
        m_db = Connect(m_lite.Dsn(), QStringLiteral("tester"));
        ASSERT_TRUE(m_db->connected);
        m_folder = testenv::NewFolder(QStringLiteral("web"));
        // Changes the working directory of the whole process, so files the wizard writes under
        // relative names land in this test's folder.
        QDir::setCurrent(m_folder);
    }

    // Walks a new template through every page with the given choices.
    void WalkNew(TfrmHTML &w, QPushButton *saveChoice, const QString &templateName)
    {
        // Expects a wizard already prepared and still on its opening page, and leaves it on the
        // summary without finishing; the caller decides when to call Finish. A failed ASSERT in
        // here ends this helper, not the test that called it.
        w.btnNewTemplate->setChecked(true);
        w.Next();
        ASSERT_EQ(w.pgcMain->currentWidget(), w.tbTemplate);
        w.txtRecPerPage->setText(QStringLiteral("3"));
        w.Next();
        ASSERT_EQ(w.pgcMain->currentWidget(), w.tbTableProp);
        w.txtTargetLoc->setText(m_folder + QStringLiteral("/out"));
        QDir().mkpath(m_folder + QStringLiteral("/out"));
        w.Next();
        // The images page comes up just when linking images is ticked; otherwise the wizard goes
        // straight to the target location. The walk checks which of the two it got and steps over
        // the images page.
        ASSERT_EQ(w.pgcMain->currentWidget(), w.chkLinkImages->isChecked() ? w.tbImages : w.tbTargetLoc);
        if (w.pgcMain->currentWidget() == w.tbImages)
            w.Next();
        // The prefix of the page files: the first page becomes web_p1.htm.
        w.txtFName->setText(QStringLiteral("web_"));
        w.Next();
        ASSERT_EQ(w.pgcMain->currentWidget(), w.tbSaveTemplate);
        // saveChoice is one of the wizard's own radio buttons, so one walk serves both "run and
        // save" and "save only".
        saveChoice->setChecked(true);
        w.txtSaveTemplate->setText(templateName);
        w.Next();
        ASSERT_EQ(w.pgcMain->currentWidget(), w.tbSummary);
        // The summary is the last page, so Finish takes over from Next.
        EXPECT_TRUE(w.btnFinish->isEnabled());
        EXPECT_FALSE(w.btnNext->isEnabled());
    }

    // Members are destroyed in reverse order: the connection m_db goes before m_lite, the database
    // it is connected to.
    BoxRecorder m_boxes;
    FreshSqliteDb m_lite;
    std::unique_ptr<TDirectDB> m_db;
    QString m_folder;
};

// The export and web publishing wizards driven by keys where the focus is:
// after a click on "New", Enter goes to the next page; once a name was typed,
// Esc and the close button ask before the wizard closes.
TEST_F(WebWizard, EnterGoesOnInTheExportAndWebWizardsAndEscAsks)
{
    // The two wizards are prepared by different calls, so each case brings a function that builds
    // its own. The caller takes ownership of the returned dialog.
    struct Case {
        const char *name;
        std::function<QDialog *()> make;
    };
    const Case cases[] = {
        {"export",
         [&] {
             auto *w = new TfrmExport;
             EXPECT_TRUE(w->Setup(QStringLiteral("select id, name from t order by id"), m_db.get()));
             return w;
         }},
        {"web publishing",
         [&] {
             auto *w = new TfrmHTML;
             w->Prepare(QStringLiteral("select id, name from t order by id"), m_db.get());
             return w;
         }},
    };
    // Installed ahead of both wizards, since the Enter and Esc handling checked below belongs to
    // these keys.
    InstallWizardKeys();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The test owns the dialog, so it still exists after the close button was pressed and
        // isVisible() can be asked.
        std::unique_ptr<QDialog> w(c.make());
        uitest::ShowActive(w.get());
        // The controls are looked up by object name because the loop knows both wizards just as
        // QDialog. Renaming pgcMain or btnNewTemplate in either form breaks this test.
        auto *pages = w->findChild<QStackedWidget *>(QStringLiteral("pgcMain"));
        ASSERT_NE(pages, nullptr);
        auto *newTemplate = w->findChild<QAbstractButton *>(QStringLiteral("btnNewTemplate"));
        ASSERT_NE(newTemplate, nullptr);
        // "Existing" and back to "New", clicked as a user picks them.
        if (auto *existing = w->findChild<QAbstractButton *>(QStringLiteral("btnExistingTemplate")))
            uitest::Click(existing);
        // A wizard without an "Existing" button may still have "New" checked from the start.
        // Clicking it again is left out, as that could uncheck a toggling button.
        if (!newTemplate->isChecked())
            uitest::Click(newTemplate);
        ASSERT_TRUE(newTemplate->isChecked());
        ASSERT_EQ(pages->currentIndex(), 0);
        // Sent to whichever control has the focus, here the choice just clicked. The page index
        // going from 0 to 1 shows that the choice did not swallow Enter.
        uitest::Key(Qt::Key_Return);
        EXPECT_EQ(pages->currentIndex(), 1);
        // Something entered on the page: a name typed, or a choice clicked.
        bool typed = false;
        // Uses the first text box a user could really type in; hidden, disabled and read-only ones
        // are passed over, and typed stops the loop from filling a second.
        for (QLineEdit *edit : pages->currentWidget()->findChildren<QLineEdit *>())
            if (!typed && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
                uitest::Click(edit);
                uitest::Type(QStringLiteral("7"));
                typed = true;
            }
        // The fallback for a page without a usable text box: clicking a checkable button counts as
        // input too.
        if (!typed)
            for (QAbstractButton *b : pages->currentWidget()->findChildren<QAbstractButton *>())
                if (!typed && b->isVisible() && b->isEnabled() && b->isCheckable()) {
                    uitest::Click(b);
                    typed = true;
                }
        ASSERT_TRUE(typed);
        // Counts are compared with this starting value because the recorder keeps the boxes of the
        // earlier case.
        const int asked = m_boxes.Count();
        // Answers are queued before the key, since the box is answered while the key is being
        // handled. Answer 1 keeps the wizard open, answer 0 lets it close.
        m_boxes.QueueAnswer(1);
        uitest::Key(Qt::Key_Escape);
        EXPECT_EQ(m_boxes.Count(), asked + 1);
        EXPECT_TRUE(w->isVisible());
        m_boxes.QueueAnswer(0);
        uitest::PressCloseButton(w.get());
        EXPECT_EQ(m_boxes.Count(), asked + 2);
        EXPECT_FALSE(w->isVisible());
    }
}

// Follows one template from the walk through publishing to the next wizard, which must offer the
// saved file again.
TEST_F(WebWizard, RunAndSaveWritesTheTemplateAndThePages)
{
    TfrmHTML w;
    w.Prepare(QStringLiteral("select id, name from t order by id"), m_db.get());
    w.show();
    // The name is given without an extension; the wizard adds .het, as the file checked below
    // shows.
    WalkNew(w, w.btnRunAndSave, m_folder + QStringLiteral("/web1"));
    EXPECT_TRUE(w.txtSummary->toPlainText().contains(QStringLiteral("Will display 3 records per page.")));
    EXPECT_TRUE(SaveWidgetPng(&w, testenv::TempRoot() + QStringLiteral("/web-wizard-summary.png")));
    w.Finish();
    EXPECT_EQ(w.LastFailure(), QString());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const QString het = m_folder + QStringLiteral("/web1.het");
    EXPECT_TRUE(QFile::exists(het));
    EXPECT_EQ(ReadSetting(QStringLiteral("LastHET"), QString()), het);
    // The default include files were made where the boxes pointed.
    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("/DHeader.inc")));
    // Seven rows at three per page: rows 1 to 3 in p1, 4 to 6 in p2, and row 7 in the last page,
    // which is named pLast instead of p3. The whole list is compared, so a surplus page would fail
    // as well.
    EXPECT_EQ(QDir(m_folder + QStringLiteral("/out")).entryList(QDir::Files),
              QStringList({"web_p1.htm", "web_p2.htm", "web_pLast.htm"}));
    // Asserted first, because last() may not be called on an empty list.
    ASSERT_GE(m_boxes.Count(), 1);
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("The query result is successfully published"));

    // Read from disk by a new object, so this checks what was saved and not what the wizard still
    // holds.
    THTMLFmt saved(het);
    ASSERT_TRUE(saved.readFromFile());
    EXPECT_EQ(saved.rowsPerPage, 3);
    EXPECT_EQ(saved.sqlText, QStringLiteral("select id, name from t order by id"));
    EXPECT_EQ(saved.password, QString()); // the login does not keep it

    // The saved name is the next default of "Existing".
    TfrmHTML again;
    again.Prepare(QString(), m_db.get());
    EXPECT_EQ(again.txtTemplateFileName->text(), het);
}

TEST_F(WebWizard, ChoicesShapeTheTemplate)
{
    struct Case {
        const char *name;
        bool alternate;
        bool images;
    } cases[] = {{"one markup for all rows and columns", false, false}, {"images then cleared", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmHTML w;
        w.Prepare(QStringLiteral("select id from t"), m_db.get());
        w.show();
        // The odd row markup is typed in both cases and must reach the template just when the box
        // for alternating properties is ticked.
        w.chkAltProp->setChecked(c.alternate);
        w.txtOddRows->setText(QStringLiteral("<tr class=odd>::DATA</tr>"));
        w.txtMoveNext->setText(QStringLiteral("images/next.png"));
        // An image name was entered above, but with linking off it must not get into the template;
        // nextPageImage is expected empty below.
        w.chkLinkImages->setChecked(c.images);
        WalkNew(w, w.btnSaveOnly, m_folder + QStringLiteral("/shape.het"));
        const THTMLFmt t = w.Template();
        // Without alternation the odd rows take the even markup although other text was typed for
        // them; with it they take the typed text. The columns were left alone and stay equal in
        // both cases.
        EXPECT_EQ(t.oddRowTemplate, c.alternate ? QStringLiteral("<tr class=odd>::DATA</tr>") : t.evenRowTemplate);
        EXPECT_EQ(t.oddColumnTemplate, t.evenColumnTemplate);
        EXPECT_EQ(t.nextPageImage, QString());
        // "Save Only" writes the template and publishes nothing.
        w.Finish();
        EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("/shape.het")));
        // With the prefix web_, publishing writes its last page under this name, so its absence
        // shows that no pages were made.
        EXPECT_FALSE(QDir(m_folder + QStringLiteral("/out")).exists(QStringLiteral("web_pLast.htm")));
    }
    // Markup without the placeholder is refused and keeps the page.
    TfrmHTML w;
    w.Prepare(QStringLiteral("select id from t"), m_db.get());
    w.btnNewTemplate->setChecked(true);
    // The first Next leaves the opening page and the second the template page, which brings up the
    // table properties.
    w.Next();
    w.Next();
    w.txtEvenCols->setText(QStringLiteral("<td>nothing</td>"));
    w.Next();
    EXPECT_EQ(w.pgcMain->currentWidget(), w.tbTableProp);
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("You must have a ::DATA variable in columns property."));
    // The page names the tags as text; as rich text they would vanish.
    const auto *note = w.tbTableProp->findChild<QLabel *>(QStringLiteral("lblTagsNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Specify the properties that will appear in the <TH>, <TR> and <TD> tags. "));
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    // A QLabel starts with Qt::AutoText and guesses the format from its text, so a label that
    // shows tags needs PlainText set. Checking all labels below tabProps also catches ones added
    // later.
    for (const QLabel *label : w.tabProps->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// The wizard is opened on the SQLite connection with a statement of its own, while the template
// names a PostgreSQL source. The text "from postgres" can reach the page just when the template's
// statement and connection win.
TEST_F(WebWizard, ExistingTemplateRunsItsOwnStatementAndConnection)
{
    // Stands first because everything below needs the server.
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok());
    ASSERT_EQ(pg.Exec(QStringLiteral("create table pgt (v text); insert into pgt values ('from postgres')")), QString());
    THTMLFmt t;
    t.evenRowTemplate = t.oddRowTemplate = QStringLiteral("<tr>::DATA</tr>");
    t.evenColumnTemplate = t.oddColumnTemplate = QStringLiteral("<td>::DATA</td>");
    t.targetFolder = m_folder;
    t.userId = PgUser();
    t.dataSource = pg.Dsn();
    t.rowsPerPage = 10;
    t.sqlText = QStringLiteral("select v from pgt");
    t.SetTemplateFileName(m_folder + QStringLiteral("/pg.het"));
    // The file is written without the wizard, so the test depends on the file format and not on
    // the pages for new templates.
    ASSERT_TRUE(t.writeToFile());

    TfrmHTML w;
    w.Prepare(QStringLiteral("select id from t"), m_db.get());
    w.btnExistingTemplate->setChecked(true);
    w.txtTemplateFileName->setText(m_folder + QStringLiteral("/missing.het"));
    // A missing file is refused on the opening page and the user can correct the name there.
    w.Next();
    EXPECT_EQ(w.pgcMain->currentWidget(), w.tbOpening);
    EXPECT_TRUE(m_boxes.Requests().last().text.endsWith(QStringLiteral("does not exist")));
    w.txtTemplateFileName->setText(t.fileName);
    w.Next();
    // An existing template skips the pages for markup, location and saving: Next goes from the
    // opening page straight to the summary, and Back returns the same way.
    ASSERT_EQ(w.pgcMain->currentWidget(), w.tbSummary);
    EXPECT_EQ(w.SqlText(), QStringLiteral("select v from pgt"));
    w.Back();
    EXPECT_EQ(w.pgcMain->currentWidget(), w.tbOpening);
    w.Next();
    w.Finish();
    EXPECT_EQ(w.LastFailure(), QString());
    // The single row fits in a page of ten, so the first page is also the last one and is named
    // pLast. The template sets no prefix, hence the bare file name.
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(m_folder + QStringLiteral("/pLast.htm")))
                    .contains(QStringLiteral("<td>from postgres</td>")));

    // A failed run shows its reason and keeps the wizard open.
    t.sqlText = QStringLiteral("select * from no_such_table");
    // Overwrites the same template file with a statement that cannot run. A new wizard loads it,
    // so nothing of the successful run can hide the failure.
    ASSERT_TRUE(t.writeToFile());
    TfrmHTML failing;
    failing.Prepare(QString(), m_db.get());
    failing.show();
    failing.btnExistingTemplate->setChecked(true);
    failing.txtTemplateFileName->setText(t.fileName);
    failing.Next();
    failing.Finish();
    EXPECT_TRUE(failing.LastFailure().startsWith(QStringLiteral("The query could not be run")));
    EXPECT_TRUE(failing.isVisible());
    EXPECT_TRUE(m_boxes.Requests().last().text.startsWith(QStringLiteral("The query result could not be published")));
}

// Supplies a two-row table whose values are awkward to script: a carriage return without a line
// feed, and a quote.
class ScriptWizard : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        ASSERT_EQ(m_lite.Exec(QStringLiteral("create table t (id integer, v text)")), QString());
        // char(13) puts a lone carriage return inside the first value. In the second the doubled
        // quote is SQL escaping, so the stored text is O'Brien with one quote.
        ASSERT_EQ(m_lite.Exec(QStringLiteral("insert into t values (1, 'lone' || char(13) || 'cr'), (2, 'O''Brien')")),
                  QString());
        m_db = Connect(m_lite.Dsn(), QStringLiteral("tester"));
        ASSERT_TRUE(m_db->connected);
        m_folder = testenv::NewFolder(QStringLiteral("scripting"));
    }
    BoxRecorder m_boxes;
    FreshSqliteDb m_lite;
    std::unique_ptr<TDirectDB> m_db;
    QString m_folder;
};

// Takes the wizard once through its whole course: a refused page, the options, the run, and the
// two ways to get the script out.
TEST_F(ScriptWizard, FinishCopyAndSave)
{
    TfrmExportToScriptDlg w;
    w.Prepare(m_db.get(), QStringLiteral("select * from t order by id"), QString());
    w.show();
    w.Next();
    ASSERT_EQ(w.pgcMain->currentWidget(), w.tbOptions);
    w.Next(); // no table name
    EXPECT_EQ(w.pgcMain->currentWidget(), w.tbOptions);
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("Please provide the target table name"));
    w.txtTableName->setText(QStringLiteral("copy"));
    // With this choice the carriage return in the first row is expected in the script unchanged.
    w.rdbNLAsIs->setChecked(true);
    w.chkSaveTemplate->setChecked(true);
    w.txtTemplateFileName2->setText(m_folder + QStringLiteral("/opts.sct"));
    w.Next();
    ASSERT_EQ(w.pgcMain->currentWidget(), w.tbResults);
    // The options are saved when their page is left, before Finish has run anything.
    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("/opts.sct")));
    w.Finish();
    EXPECT_TRUE(w.LastResult().ok) << w.LastResult().error.toStdString();
    const QString text = w.txtResults->text();
    // The inner \r stays alone while the script's own lines end in \r\n. Code that normalised line
    // ends on the way to the text box would break this comparison.
    EXPECT_TRUE(text.contains(QStringLiteral("VALUES (1, 'lone\rcr')\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("VALUES (2, 'O''Brien')\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("-- Total records processed: 2\r\n")));
    // One button has two roles: it stops a run in progress and copies the script once the run is
    // over, so the click below fills the clipboard.
    EXPECT_EQ(w.btnStop->text(), QStringLiteral("Copy"));
    EXPECT_TRUE(w.btnSave->isEnabled());
    EXPECT_TRUE(SaveWidgetPng(&w, testenv::TempRoot() + QStringLiteral("/script-wizard-results.png")));
    w.btnStop->click();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    const QString file = m_folder + QStringLiteral("/out.sql");
    ASSERT_TRUE(w.SaveTo(file));
    // Compared as raw bytes, so the file must be UTF-8 with the same line ends as the text box.
    EXPECT_EQ(ReadBytes(file), text.toUtf8());
}

// Enter goes on to the next page (or finishes) unless a control takes it;
// Esc closes a wizard at once only while nothing was entered, and asks
// first once something was.
TEST_F(ScriptWizard, EnterGoesOnAndEscAsksOnceSomethingWasEntered)
{
    InstallWizardKeys();
    {
        // The block gives the untouched wizard a life of its own; it is gone before the second one
        // is shown.
        TfrmExportToScriptDlg w;
        w.Prepare(m_db.get(), QStringLiteral("select * from t order by id"), QString());
        w.show();
        // Makes the wizard the active window, so that focus and keys behave as they would for a
        // user.
        QApplication::setActiveWindow(&w);
        const int asked = m_boxes.Count();
        // Nothing was entered, so Esc closes the wizard and the number of boxes stays the same.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(m_boxes.Count(), asked);
    }
    TfrmExportToScriptDlg w;
    w.Prepare(m_db.get(), QStringLiteral("select * from t order by id"), QString());
    w.show();
    QApplication::setActiveWindow(&w);
    QTest::keyClick(&w, Qt::Key_Return);
    ASSERT_EQ(w.pgcMain->currentWidget(), w.tbOptions);
    w.txtTableName->setFocus();
    // Typed key by key instead of calling setText, so the name arrives as user input.
    QTest::keyClicks(w.txtTableName, QStringLiteral("copy"));
    const int asked = m_boxes.Count();
    m_boxes.QueueAnswer(1); // No: the wizard stays with what was typed
    QTest::keyClick(w.txtTableName, Qt::Key_Escape);
    // Fatal, because the next line reads the last box and must see the one this Esc raised.
    ASSERT_EQ(m_boxes.Count(), asked + 1);
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("Close the wizard? What you have entered will be lost."));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.txtTableName->text(), QStringLiteral("copy"));
    // Enter in the name goes on: the script is made.
    QTest::keyClick(w.txtTableName, Qt::Key_Return);
    ASSERT_EQ(w.pgcMain->currentWidget(), w.tbResults);
    // Even on the results page the typed name still counts as something to lose, so Esc asks
    // again; this time the answer lets the wizard close.
    m_boxes.QueueAnswer(0);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ScriptWizard, TemplatesAndStop)
{
    const QString bad = m_folder + QStringLiteral("/bad.sct");
    // The length has to be given because the data contains zero bytes: without it the array would
    // end at the first of them. Four bytes and the three letters make 7.
    WriteBytes(bad, QByteArray("\x05\x00\x00\x00sel", 7));
    struct Case {
        QString file;
        QString box;
    } cases[] = {
        {m_folder + QStringLiteral("/none.sct"),
         QStringLiteral("Template file name not found. Please select a different file name or create a new template")},
        {bad, QStringLiteral("Unable to load template from ") + bad},
    };
    for (const Case &c : cases) {
        TfrmExportToScriptDlg w;
        w.Prepare(m_db.get(), QStringLiteral("select 1"), QString());
        w.btnExistingTemplate->setChecked(true);
        w.txtTemplateFileName->setText(c.file);
        w.Next();
        EXPECT_EQ(w.pgcMain->currentWidget(), w.tbPickTemplate);
        // Compares the start of the text, so the message may go on with a reason after the file
        // name.
        EXPECT_TRUE(m_boxes.Requests().last().text.startsWith(c.box)) << m_boxes.Requests().last().text.toStdString();
    }

    // A loaded template replaces the caller's statement and table; a stop
    // ends the script with the total so far.
    ASSERT_EQ(m_lite.Exec(QStringLiteral("create table big (id integer)")), QString());
    // The recursive query counts from 1 to 300000, enough rows for the run to be still going when
    // the timer presses Stop.
    ASSERT_EQ(m_lite.Exec(QStringLiteral("insert into big with recursive n(i) as (select 1 union all select i + 1 from "
                                         "n where i < 300000) select i from n")),
              QString());
    // Makes sure the table is full. With fewer rows stored, the check that r.rows is below 300000
    // would pass without any stop.
    ASSERT_EQ(odbctest::QueryScalar(m_lite.ConnectionString(), QStringLiteral("select count(*) from big")),
              QStringLiteral("300000"));
    TExportToScript saved;
    saved.SetSourceSql(QStringLiteral("select id from big"));
    saved.SetTargetTable(QStringLiteral("big_copy"));
    ASSERT_TRUE(saved.SaveTemplate(m_folder + QStringLiteral("/big.sct")));
    TfrmExportToScriptDlg w;
    // Both arguments are decoys: the table name and the statement must be replaced by those from
    // big.sct, as the checks on txtTableName and GetSourceSql show.
    w.Prepare(m_db.get(), QStringLiteral("select 1"), QStringLiteral("ignored"));
    w.show();
    w.btnExistingTemplate->setChecked(true);
    w.txtTemplateFileName->setText(m_folder + QStringLiteral("/big.sct"));
    w.Next();
    EXPECT_EQ(w.txtTableName->text(), QStringLiteral("big_copy"));
    w.Next();
    // Finish does not return until the run is over, so the click must come from inside it. The
    // wizard handles events while it works, and the timer fires there.
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Waits for the status of a running export, so the click falls between records and not
        // before the run has begun.
        if (w.lblStatus->text().startsWith(QStringLiteral("Processing record number"))) {
            w.btnStop->click();
            // Further clicks must not follow: after the run the same button means Copy.
            stopper.stop();
        }
    });
    stopper.start();
    w.Finish();
    const TScriptResult r = w.LastResult();
    EXPECT_TRUE(r.stopped) << r.error.toStdString() << w.txtResults->text().left(500).toStdString();
    EXPECT_GT(r.rows, 0);
    EXPECT_LT(r.rows, 300000);
    // The total in the script must match the number of rows reported, also for a run that was cut
    // short.
    EXPECT_TRUE(w.txtResults->text().endsWith(QStringLiteral("-- Total records processed: %1\r\n").arg(r.rows)));
    EXPECT_EQ(w.Generator().GetSourceSql(), QStringLiteral("select id from big"));
}

// Sets up a PostgreSQL database and a table collection that covers the awkward cases: names with
// spaces and dots, a large table, a view, and a table that does not exist.
class ManyTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        // Created here and not as a plain member, because a member would be constructed before the
        // check for the server above.
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok());
        // The four small tables hold 3, 2, 1 and 1 rows, the 7 records expected later. The names
        // "a.b" and "a b" are chosen to collide once they become file names.
        ASSERT_EQ(m_pg->Exec(QStringLiteral(
                      "create schema sales; create table sales.orders (id int, note text); "
                      "insert into sales.orders select i, 'o' || i from generate_series(1, 3) i; "
                      "create table \"ORDER ITEMS\" (id int); insert into \"ORDER ITEMS\" values (1), (2); "
                      "create table \"a.b\" (x int); insert into \"a.b\" values (7); "
                      "create table \"a b\" (y text); insert into \"a b\" values ('it''s'); "
                      "create table big (id int); insert into big select generate_series(1, 400000); "
                      "create view v as select 1 as one")),
                  QString());
        m_db = Connect(m_pg->Dsn(), PgUser());
        ASSERT_TRUE(m_db->connected);
        // Builds a collection entry by hand, without asking the database. That is how "gone",
        // which was not created, can be listed and later fail; the view v is entered with type 1
        // instead of 0.
        auto add = [&](const char *owner, const char *name, qint8 type) {
            auto *h = new TDBTableHolder;
            h->Owner = QLatin1String(owner);
            h->Name = QLatin1String(name);
            h->Type = type;
            m_tables.Add(new TDBTable(m_db.get(), h, true));
        };
        add("sales", "orders", 0);
        add("public", "ORDER ITEMS", 0);
        add("public", "a.b", 0);
        add("public", "a b", 0);
        add("public", "big", 0);
        add("public", "v", 1);
        add("public", "gone", 0);
        // Two levels that do not exist yet, so the export has to create the path itself.
        m_folder = testenv::NewFolder(QStringLiteral("many")) + QStringLiteral("/deep/exportScripts");
    }

    // Sets each item either way, so ticks from the previous run are cleared. A name that is not in
    // the list is passed over without a failure.
    void Tick(TfrmMultiInsert &w, const QStringList &names)
    {
        for (int i = 0; i < w.lstTables->count(); ++i)
            w.lstTables->item(i)->setCheckState(names.contains(w.lstTables->item(i)->text()) ? Qt::Checked
                                                                                           : Qt::Unchecked);
    }

    // Reverse destruction matters here: the collection holds tables that were given the
    // connection, and the connection needs the database, so they go in the order m_tables, m_db,
    // m_pg.
    BoxRecorder m_boxes;
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
    QString m_folder;
};

TEST_F(ManyTables, FilesProgressFailuresAndStop)
{
    TfrmMultiInsert w;
    w.Prepare(&m_tables, m_db.get());
    w.show();
    QStringList listed;
    for (int i = 0; i < w.lstTables->count(); ++i)
        listed << w.lstTables->item(i)->text();
    // The entries keep the order of the collection, on which the progress and the file numbering
    // below depend. The view is left out, and the missing table is listed like any other.
    EXPECT_EQ(listed, QStringList({"sales.orders", "public.ORDER ITEMS", "public.a.b", "public.a b", "public.big",
                                   "public.gone"}));
    w.txtOutputDirectory->setText(m_folder);

    w.btnStart->click(); // nothing ticked
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("No tables are selected. Please select at least one table"));
    // The refusal comes before any output, so not even the folder is made.
    EXPECT_FALSE(QDir(m_folder).exists());

    Tick(w, {"sales.orders", "public.ORDER ITEMS", "public.a.b", "public.a b"});
    w.chkCreateTable->setChecked(true);
    w.btnStart->click();
    // Each finished table adds its share: four tables give 25 per step.
    EXPECT_EQ(w.ProgressSteps(), QList<int>({25, 50, 75, 100}));
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("Successfully exported 7 record(s) in 4 table(s)"));
    QStringList files = QDir(m_folder).entryList(QDir::Files);
    files.sort();
    // Spaces and dots become underscores, so "a.b" and "a b" both lead to public_a_b. The first
    // keeps the name and the second gets _2, which keeps it from overwriting the other.
    EXPECT_EQ(files, QStringList({"public_ORDER_ITEMS.sql", "public_a_b.sql", "public_a_b_2.sql", "sales_orders.sql"}));
    const QString orders = QString::fromUtf8(ReadBytes(m_folder + QStringLiteral("/sales_orders.sql")));
    EXPECT_TRUE(orders.contains(QStringLiteral("-- Statement to create the target table\r\ncreate table \"sales\".\"orders\" (")));
    EXPECT_TRUE(orders.contains(QStringLiteral("INSERT INTO \"sales\".\"orders\"(\"id\", \"note\")\r\nVALUES (3, 'o3')")));
    // The value it's exists just in "a b", so this proves which of the two colliding tables went
    // into the _2 file.
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(m_folder + QStringLiteral("/public_a_b_2.sql")))
                    .contains(QStringLiteral("VALUES ('it''s')")));

    // Three tables: the bar moves by whole thirds.
    Tick(w, {"sales.orders", "public.ORDER ITEMS", "public.a.b"});
    w.chkCreateTable->setChecked(false);
    w.btnStart->click();
    // Whole numbers, rounded down: 100 / 3 gives 33, 200 / 3 gives 66, and the last step reaches
    // 100. The list starts afresh with each run. The records are 3 + 2 + 1 = 6.
    EXPECT_EQ(w.ProgressSteps(), QList<int>({33, 66, 100}));
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("Successfully exported 6 record(s) in 3 table(s)"));
    // The file from the first run had the create statement; its absence shows that the file was
    // replaced and not appended to.
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(m_folder + QStringLiteral("/sales_orders.sql")))
                     .contains(QStringLiteral("create table")));

    // A failing table is named; the others are written.
    Tick(w, {"sales.orders", "public.gone"});
    w.chkCreateTable->setChecked(false);
    w.btnStart->click();
    // The failed table still takes its step, so the bar reaches 100.
    EXPECT_EQ(w.ProgressSteps(), QList<int>({50, 100}));
    EXPECT_EQ(m_boxes.Requests().last().kind, BoxKind::Error);
    EXPECT_TRUE(m_boxes.Requests().last().text.contains(QStringLiteral("These tables could not be exported: public.gone")));

    // Stop while the second of three tables is written.
    Tick(w, {"public.a b", "public.big", "public.gone"});
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Both labels are checked, so the click falls while rows of public.big are being written.
        // The first table would be too early for the progress expected below.
        if (w.lblStatus2->text().contains(QStringLiteral("public.big"))
            && w.lblStatus->text().startsWith(QStringLiteral("Processing record number"))) {
            // The start button doubles as the stop button during a run. The timer ends right after
            // the click, because another click on the idle button would start a new export.
            w.btnStart->click();
            stopper.stop();
        }
    });
    // The failing table's file of the run before holds the failure comment.
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(m_folder + QStringLiteral("/public_gone.sql")))
                    .contains(QStringLiteral("-- Unable to fetch results.")));
    // The earlier file has to go, so that its absence after the stop proves that the third table
    // was not begun.
    QFile::remove(m_folder + QStringLiteral("/public_gone.sql"));
    stopper.start();
    w.btnStart->click();
    EXPECT_EQ(m_boxes.Requests().last().text, QStringLiteral("Export terminated on user's request"));
    // The stopped table still counts as a step, giving 66, and there is no third step.
    EXPECT_EQ(w.ProgressSteps(), QList<int>({33, 66}));
    const QString big = QString::fromUtf8(ReadBytes(m_folder + QStringLiteral("/public_big.sql")));
    // The interrupted file keeps what was written and closes with a total, but the row 400000, the
    // last one generated, is not in it.
    EXPECT_TRUE(big.contains(QStringLiteral("-- Total records processed: ")));
    EXPECT_FALSE(big.contains(QStringLiteral("VALUES (400000)"))) << big.right(200).toStdString();
    EXPECT_FALSE(QFile::exists(m_folder + QStringLiteral("/public_gone.sql")));
    EXPECT_EQ(w.btnStart->text(), QStringLiteral("Start Processing"));
}

TEST(ScriptTools, TheQueryWindowEntriesAreInstalled)
{
    // Kept as a copy, not a reference, so the assignment at the end can put back whatever was
    // installed before this test.
    TQueryToolServices saved = QueryToolServices();
    QueryToolServices() = TQueryToolServices();
    InstallHtmlAndScriptTools();
    // The services were cleared just above, so an entry that is set here can come from nothing but
    // the install call.
    EXPECT_TRUE(bool(QueryToolServices().htmlPublisher));
    EXPECT_TRUE(bool(QueryToolServices().dataScriptingWizard));
    EXPECT_TRUE(bool(QueryToolServices().multiInsert));
    QueryToolServices() = saved;
}
