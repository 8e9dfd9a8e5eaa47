// The test-data wizard on its own window over SQLite and PostgreSQL: the
// proposed rules on the Format page, a double click leaving a column out, the
// Format page's checks, the Pre-Defined Formats, the page flow with an
// existing template, the number of records checked when the options are
// left, the summary, runs (in a transaction, zero rows, Cancel, closing
// during a run) and the three Final-page choices.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "snapshot.h"
#include "uiwait.h"
#include "app/datafolder.h"
#include "app/datetimeutil.h"
#include "dbaccess/directdb.h"
#include "design/ui/frmtestdata.h"
#include "design/ui/batchtestdatawindow.h"
#include "design/gendata.h"
#include "app/batchtasks.h"
#include "app/cmdline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QGuiApplication>
#include <QCursor>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Fixture run once per database driver. SetUp builds a small schema and opens the wizard on "my
// table"; the tests then drive it from outside by clicking buttons and reading widgets found by
// object name, and compare what the window says with the rules, the message boxes and the rows in
// the database. Renaming a widget in the window breaks the lookups here.
class TestDataWindow : public DriverTest
{
protected:
    // The order matters: the schema first, then the connection, then the window, because the
    // window works out its proposed rules from the table's columns, keys and indexes when it is
    // built. Anything a test adds for the window to propose needs a second window built
    // afterwards.
    void SetUp() override
    {
        DriverTest::SetUp();
        // A skip or a failed assertion in the base class returns from the base function alone, so
        // the state has to be asked here. Without this line the statements below would run against
        // a database that was not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The schema name holds a dot on purpose: "s.x".parent must be kept as owner and table,
        // and code that splits the name at the first dot would look for a wrong table.
        const QString parent = IsPostgres() ? QStringLiteral("\"s.x\".parent") : QStringLiteral("parent");
        if (IsPostgres()) {
            ASSERT_EQ(Exec(QStringLiteral("create schema \"s.x\"")), QString());
        }
        ASSERT_EQ(Exec(QStringLiteral("create table %1 (id integer primary key, name varchar(20))").arg(parent)),
                  QString());
        ASSERT_EQ(Exec(QStringLiteral("insert into %1 (id, name) values (1, 'one'), (2, 'two'), (3, 'three')")
                           .arg(parent)),
                  QString());
        // The tests address columns by position: 0 id, 1 code, 2 a, 3 b, 4 parent_id, 5 note, 6
        // born, 7 flag. These numbers go to SelectField, DoubleClick and Rules().at(), so a column
        // put in between shifts them; append new ones at the end and adjust the expected count of
        // 8 and the summary text.
        ASSERT_EQ(Exec(QStringLiteral("create table \"my table\" (id %1, code varchar(12), a integer, b integer, "
                                      "parent_id integer references %2 (id), note text, born date, flag %3)")
                           .arg(IsPostgres() ? QStringLiteral("serial primary key")
                                             : QStringLiteral("integer primary key"),
                                parent, IsPostgres() ? QStringLiteral("boolean") : QStringLiteral("bit"))),
                  QString());
        // A unique index over one column makes the wizard propose a key format for code. It also
        // refuses a second row with the same code, which the test of a failing run uses to stop at
        // row 1.
        ASSERT_EQ(Exec(QStringLiteral("create unique index my_code on \"my table\" (code)")), QString());
        // The pair has to be unique, not a or b alone, so neither column gets a key format and
        // both stay random. A run must therefore not draw the same (a, b) twice, or the insert
        // fails.
        ASSERT_EQ(Exec(QStringLiteral("create unique index my_ab on \"my table\" (a, b)")), QString());
        // The user's own formats are read from this file. It is removed before the window is
        // built, so a file left behind by an earlier run cannot add entries to the list of
        // Pre-Defined Formats.
        QFile::remove(GetDataFolder() + QStringLiteral("sFormat.dat"));
        m_db = Open();
        ASSERT_TRUE(m_db);
        // The window gets a plain pointer and the fixture keeps the connection, so m_db has to
        // live longer than m_window.
        m_window = std::make_unique<TfrmTestData>(nullptr, m_db.get(), QString(), QStringLiteral("my table"));
        m_window->show();
    }
    void TearDown() override
    {
        // The window goes before the base class tears the database down, as it still holds the
        // pointer to the connection.
        m_window.reset();
        QFile::remove(GetDataFolder() + QStringLiteral("sFormat.dat"));
        DriverTest::TearDown();
    }

    // Finds a child of the fixture's own window by type and object name. Tests that open a second
    // wizard call uitest::Child with that window instead, since this helper would go on looking in
    // the first one.
    template <class T> T *W(const char *name) { return uitest::Child<T>(m_window.get(), name); }
    void Click(const char *name) { QTest::mouseClick(W<QPushButton>(name), Qt::LeftButton); }
    // Builds the name of a status panel, so Panel(0) reads "stbPanel0". The temporary byte array
    // lives until the end of the whole expression, which keeps the pointer handed to W valid
    // during the lookup.
    QString Panel(int i) { return W<QLabel>(QStringLiteral("stbPanel%1").arg(i).toLatin1())->text(); }
    int Page() { return W<QStackedWidget>("pgcMain")->currentIndex(); }
    QString Detail() { return W<QStackedWidget>("pgcDetail")->currentWidget()->objectName(); }
    QListWidget *List() { return W<QListWidget>("lstMain"); }
    // Boxes since the mark.
    // A double click on a line of the field list, as a person makes it.
    void DoubleClick(int row)
    {
        // visualItemRect answers in the coordinates of the viewport, so the clicks below are sent
        // to the viewport and not to the list itself; otherwise a frame around the list would
        // shift the point.
        const QPoint at = List()->visualItemRect(List()->item(row)).center();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(QApplication::doubleClickInterval() + 50); // the next pair is no triple click
    }
    // The pattern in the tests is to take mark = m_boxes.Count(), act, and then ask for the boxes
    // from there on. With two boxes before the click and three after it, mid(2) holds just the new
    // one.
    QList<BoxRequest> BoxesFrom(int mark) { return m_boxes.Requests().mid(mark); }
    // Setting the row is a request that the window may turn down: while the shown field holds a
    // value it refuses, the selection goes back. The check makes such a refusal visible here. A
    // failed ASSERT leaves this helper but not the test that called it.
    void SelectField(int row)
    {
        List()->setCurrentRow(row);
        ASSERT_EQ(m_window->CurrentField(), row);
    }
    // From the first page: the Format page, then the options with the count
    // and the transaction box, then the Final page with a choice.
    void ToFinalPage(const QString &records, bool transaction, const char *choice = "rdbRunOnly")
    {
        // Walks back first, so a test can call this again after a run or from a page in the
        // middle. Back is disabled while a run is going on, so WaitForTheRun has to come before a
        // second call.
        while (Page() > TfrmTestData::kFirstPage)
            Click("btnBack");
        Click("btnNext");
        ASSERT_EQ(Page(), TfrmTestData::kFormatPage);
        Click("btnNext");
        ASSERT_EQ(Page(), TfrmTestData::kOptionPage);
        // The text is set without a check, and the Next click below is what validates it. A count
        // such as "-1" would leave the wizard on the options page and fail the next assertion.
        W<QLineEdit>("txtNumRecs")->setText(records);
        W<QCheckBox>("chkTransaction")->setChecked(transaction);
        Click("btnNext");
        ASSERT_EQ(Page(), TfrmTestData::kFinalPage);
        W<QRadioButton>(choice)->setChecked(true);
    }
    // Turns the event loop while it waits, so the window can handle the progress and the end of
    // the run. The Close button is waited for separately, because the tests read the final status
    // text and it is enabled again when the window has finished its own closing work.
    void WaitForTheRun()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(W<QPushButton>("btnClose")->isEnabled(), 5000);
    }
    // Counts in the database itself, so a test can hold the number the status text claims against
    // what the table really has.
    qint64 Rows() { return Scalar(QStringLiteral("select count(*) from \"my table\"")).toLongLong(); }
    // The list comes sorted by name, QDir's default, so two calls can be compared directly to see
    // whether a run left a file in the data folder.
    QStringList DataFiles() { return QDir(GetDataFolder()).entryList(QDir::Files); }

    // Every box is answered (default button unless a test queues answers).
    BoxRecorder m_boxes;
    // Declared before m_window: members are destroyed in reverse order, so the window goes before
    // its connection even where TearDown did not reset it.
    std::unique_ptr<TDirectDB> m_db;
    std::unique_ptr<TfrmTestData> m_window;
};

// Goes through the proposals in column order. What is expected follows from the schema in SetUp: a
// primary key, a unique index over one column, one over two, a foreign key and a bit or boolean
// column each lead to a different choice on the Format page.
TEST_P(TestDataWindow, ProposesARulePerColumnAndStrikesOutADoubleClickedColumn)
{
    EXPECT_EQ(W<QLabel>("lblTitle")->text(), QStringLiteral("Test data generation for table: my table"));
    EXPECT_FALSE(List()->isVisible());
    Click("btnNext");
    ASSERT_EQ(Page(), TfrmTestData::kFormatPage);
    ASSERT_TRUE(List()->isVisible());
    ASSERT_EQ(List()->count(), 8);
    EXPECT_EQ(List()->item(0)->text(), QStringLiteral("id"));
    EXPECT_TRUE(List()->item(0)->font().bold());
    EXPECT_TRUE(List()->item(0)->font().underline());

    // id: the key page; auto-numbered where the database fills it.
    EXPECT_TRUE(W<QRadioButton>("btnFormatted")->isChecked());
    EXPECT_EQ(Detail(), QStringLiteral("tbPKInt"));
    EXPECT_EQ(W<QCheckBox>("chkAutoNumber")->isChecked(), IsPostgres());
    EXPECT_TRUE(Panel(0).startsWith(QStringLiteral("Data type: ")));
    // code: a numeric character key from "1".
    SelectField(1);
    EXPECT_EQ(Detail(), QStringLiteral("tbPKChar"));
    EXPECT_TRUE(W<QRadioButton>("rdbPKCharNumeric")->isChecked());
    EXPECT_EQ(W<QLineEdit>("txtPKCharSeed")->text(), QStringLiteral("1"));
    // a and b: a unique index over both proposes nothing.
    for (int row : {2, 3}) {
        SelectField(row);
        EXPECT_TRUE(W<QRadioButton>("btnRandom")->isChecked());
        EXPECT_EQ(Detail(), QStringLiteral("tbRandom"));
    }
    // parent_id: read from the parent (with its owner on PostgreSQL).
    SelectField(4);
    EXPECT_TRUE(W<QRadioButton>("btnAnotherTable")->isChecked());
    // The label is put together as table(column), with the schema in front on PostgreSQL. The dot
    // inside the schema's name stays as it is, hence "s.x.parent(id)".
    EXPECT_EQ(W<QLabel>("lblAnotherTable")->text(),
              IsPostgres() ? QStringLiteral("s.x.parent(id)") : QStringLiteral("parent(id)"));
    EXPECT_TRUE(W<QRadioButton>("btnTextFile")->isEnabled());
    // The bit column: another table but no text file (PostgreSQL's driver
    // gives its boolean as characters).
    SelectField(7);
    if (!IsPostgres()) {
        EXPECT_FALSE(W<QRadioButton>("btnTextFile")->isEnabled());
    }
    EXPECT_TRUE(W<QRadioButton>("btnAnotherTable")->isEnabled());

    const QString folder = testenv::NewFolder(QStringLiteral("png"));
    // The pictures are written for a person to look at. What is checked is that they could be
    // saved, not what they show.
    EXPECT_TRUE(SaveWidgetPng(List(), folder + QStringLiteral("/lstMain.png")));
    EXPECT_TRUE(SaveWidgetPng(W<QWidget>("tbFormatPage"), folder + QStringLiteral("/format.png")));

    // A double click strikes the column out and disables its data format.
    SelectField(2);
    DoubleClick(2);
    EXPECT_TRUE(m_window->Rules().at(2).ignored);
    EXPECT_TRUE(List()->item(2)->font().strikeOut());
    EXPECT_FALSE(W<QWidget>("grpDataFormat")->isEnabled());
    // The same gesture toggles: the first double click set ignored and struck the line out, the
    // second takes both back and frees the data format again.
    DoubleClick(2);
    EXPECT_FALSE(m_window->Rules().at(2).ignored);
    EXPECT_TRUE(W<QWidget>("grpDataFormat")->isEnabled());
}

// Each case puts one field into a state, presses Next and expects either one box with the focus on
// the input at fault, or the move to the options. The cases build on each other: a refused field
// cannot be left, so a refused case is followed by one on the same field, or by the repair of the
// percentage at the end of the loop.
TEST_P(TestDataWindow, TheFormatPageRefusesWhatItCannotUse)
{
    Click("btnNext");
    ASSERT_EQ(Page(), TfrmTestData::kFormatPage);
    // Nothing is written to this new folder, so the path is well formed and its folder exists,
    // while the file does not. That singles out the check for the file.
    const QString missing = testenv::NewFolder(QStringLiteral("none")) + QStringLiteral("/none.sdf");
    const QString sample = testenv::NewFolder(QStringLiteral("sdf")) + QStringLiteral("/names.sdf");
    {
        // The inner block closes the file at its end, so its content is on disk before the wizard
        // looks at it.
        QFile f(sample);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one,two\r\n");
    }
    // b (3) is an integer column, note (5) a character column, born (6) a date column.
    struct Case {
        const char *what;
        int field;
        const char *kind;
        std::function<void()> type;
        QString box;     // the box's start, empty: taken
        const char *focus;
    } cases[] = {
        {"blank data format", 5, "btnFormatted",
         [&] {
             // A format made of blanks counts as none. The starting value is cleared too, so that
             // it cannot be what gets refused.
             W<QLineEdit>("txtStringFormat")->setText(QStringLiteral("  "));
             W<QLineEdit>("txtStartingValue")->clear();
         },
         QStringLiteral("No format defined for note"), "txtStringFormat"},
        {"E1 under E###", 5, "btnFormatted",
         [&] {
             // E### asks for an E and three places. E1 fills just one of them and is refused; E001
             // in the next case fills all three and is taken.
             W<QLineEdit>("txtStringFormat")->setText(QStringLiteral("E###"));
             W<QCheckBox>("chkStringMustBeUnique")->setChecked(true);
             W<QLineEdit>("txtStartingValue")->setText(QStringLiteral("E1"));
         },
         QStringLiteral("Starting value does not match the format string"), "txtStartingValue"},
        {"E001 under E###", 5, "btnFormatted",
         [&] {
             W<QLineEdit>("txtStringFormat")->setText(QStringLiteral("E###"));
             W<QLineEdit>("txtStartingValue")->setText(QStringLiteral("E001"));
         },
         QString(), nullptr},
        {"From is no date", 6, "btnFormatted", [&] { W<QLineEdit>("txtDateStart")->setText(QStringLiteral("soon")); },
         QStringLiteral("'soon' is not a valid date"), "txtDateStart"},
        {"a typed date", 6, "btnFormatted",
         [&] {
             W<QLineEdit>("txtDateStart")->setText(QStringLiteral("02/03/2001"));
             W<QLineEdit>("txtDateEnd")->setText(QStringLiteral("12/31/2001 11:30:00 pm"));
         },
         QString(), nullptr},
        {"file name blank", 3, "btnTextFile", [&] { W<QLineEdit>("txtTextFileName")->clear(); },
         QStringLiteral("Please specify the name of the input file"), "txtTextFileName"},
        {"file missing", 3, "btnTextFile", [&] { W<QLineEdit>("txtTextFileName")->setText(missing); },
         QStringLiteral("File ") + missing + QStringLiteral(" does not exist"), "txtTextFileName"},
        {"token blank", 3, "btnTextFile",
         [&] {
             // The file has to exist here: with a name that cannot be opened the box would be
             // about the file, and the check of the token number would not be reached.
             W<QLineEdit>("txtTextFileName")->setText(sample);
             W<QLineEdit>("txtFileTokenNum")->clear();
         },
         QStringLiteral("Please specify the token number"), "txtFileTokenNum"},
        {"percentage x", 3, "btnRandom", [&] { W<QLineEdit>("txtPercentNull")->setText(QStringLiteral("x")); },
         QStringLiteral("'x' is not a valid integer value; You entered an invalid value for Percentage of NULL Data"),
         "txtPercentNull"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SelectField(c.field);
        // A real mouse click and not setChecked, so that whatever the window does on a click, such
        // as switching the detail page, happens as it does for a user.
        QTest::mouseClick(W<QRadioButton>(c.kind), Qt::LeftButton);
        // Gives the percentage a valid value before the case types its own input, so a refusal
        // comes from that input. The percentage case overwrites it again in type().
        W<QLineEdit>("txtPercentNull")->setText(QStringLiteral("10"));
        c.type();
        const int mark = m_boxes.Count();
        Click("btnNext");
        const QList<BoxRequest> boxes = BoxesFrom(mark);
        // An empty box text stands for input that is taken: no message, and the wizard has moved
        // on. Back returns to the Format page, where the next case starts.
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(Page(), TfrmTestData::kOptionPage);
            Click("btnBack");
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first().text.startsWith(c.box)) << boxes.first().text.toStdString();
        EXPECT_EQ(Page(), TfrmTestData::kFormatPage);
        // The focus must be on the input the message is about, so that the user can correct it at
        // once.
        EXPECT_EQ(m_window->focusWidget(), W<QWidget>(c.focus));
        // The selection stays on the field that was refused.
        List()->setCurrentRow(0);
        EXPECT_EQ(m_window->CurrentField(), c.field);
        // Repairs the percentage after the case that typed "x". The field could not be left
        // otherwise, and the SelectField(4) after the loop would fail.
        W<QLineEdit>("txtPercentNull")->setText(QStringLiteral("10"));
    }
    // Taken values are in the rule.
    EXPECT_EQ(m_window->Rules().at(6).start, QStringLiteral("2001,2,3,0,0,0,0,"));
    EXPECT_EQ(m_window->Rules().at(6).end, QStringLiteral("2001,12,31,23,30,0,0,"));

    // The field picker without a table.
    SelectField(4);
    W<QLineEdit>("txtTableName")->clear();
    const int mark = m_boxes.Count();
    Click("btnPickField");
    ASSERT_EQ(BoxesFrom(mark).size(), 1);
    EXPECT_EQ(BoxesFrom(mark).first().text, QStringLiteral("Please select a table before selecting a field"));
    EXPECT_EQ(m_window->focusWidget(), W<QWidget>("txtTableName"));

    // Back and Next keep what was typed for the shown field.
    SelectField(3);
    QTest::mouseClick(W<QRadioButton>("btnRandom"), Qt::LeftButton);
    W<QLineEdit>("txtPercentNull")->setText(QStringLiteral("77"));
    Click("btnBack");
    Click("btnNext");
    EXPECT_EQ(W<QLineEdit>("txtPercentNull")->text(), QStringLiteral("77"));
    // Going forward is what puts the shown field's input to the test and into its rule. The text
    // was compared above; the rule is read after this click to see the number 77 arrive there.
    Click("btnNext");
    EXPECT_EQ(m_window->Rules().at(3).nullPercent, 77);
}

TEST_P(TestDataWindow, PreDefinedFormatsFillOrFreeTheDataFormat)
{
    {
        QFile f(GetDataFolder() + QStringLiteral("sFormat.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name is padded to a fixed width: 8 letters and 70 blanks make 78 characters, then
        // come the comma and the format. The list must show "Employee" without the padding and
        // without the format.
        f.write("Employee" + QByteArray(70, ' ') + ",E###\r\n");
    }
    // A list filled again (the "..." editor) reads the file.
    m_window.reset();
    // The window from SetUp was built when the file did not exist. A new one is needed to see the
    // list with the added entry.
    m_window = std::make_unique<TfrmTestData>(nullptr, m_db.get(), QString(), QStringLiteral("my table"));
    m_window->show();
    Click("btnNext");
    SelectField(5);
    QTest::mouseClick(W<QRadioButton>("btnFormatted"), Qt::LeftButton);
    ASSERT_EQ(Detail(), QStringLiteral("tbStringFormat"));
    QComboBox *formats = W<QComboBox>("cmbPredefined");
    QLineEdit *format = W<QLineEdit>("txtStringFormat");
    // The list shows the names only.
    QStringList names;
    for (int i = 0; i < formats->count(); ++i)
        names << formats->itemText(i);
    // "<<Custom>>" and the three built-in names come first and the file's entry follows, which
    // gives it index 4. The indexes used below rely on this order.
    EXPECT_EQ(names, QStringList({QStringLiteral("<<Custom>>"), QStringLiteral("Social Security Number"),
                                  QStringLiteral("US Telephone Number"), QStringLiteral("DUNS Number"),
                                  QStringLiteral("Employee")}));
    // An unknown (empty) format selects "<<Custom>>".
    EXPECT_EQ(formats->currentIndex(), 0);
    EXPECT_TRUE(format->isEnabled());

    formats->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which QComboBox keeps for a choice made by the
    // user. The test emits it by hand; without it the format field would not change.
    emit formats->activated(2);
    EXPECT_EQ(format->text(), QStringLiteral("(###) ###-####"));
    // A chosen format locks the edit field, so the text and the selected name cannot drift apart.
    // Going back to "<<Custom>>" empties the field and frees it.
    EXPECT_FALSE(format->isEnabled());
    formats->setCurrentIndex(0);
    emit formats->activated(0);
    EXPECT_EQ(format->text(), QString());
    EXPECT_TRUE(format->isEnabled());
    formats->setCurrentIndex(4);
    emit formats->activated(4);
    EXPECT_EQ(format->text(), QStringLiteral("E###"));

    // A rule's format selects its entry when the rule is shown again.
    W<QLineEdit>("txtStartingValue")->setText(QStringLiteral("E001"));
    SelectField(6);
    SelectField(5);
    EXPECT_EQ(formats->currentIndex(), 4);
    EXPECT_FALSE(format->isEnabled());
}

TEST_P(TestDataWindow, TheNumberOfRecordsIsCheckedWhenTheOptionsAreLeft)
{
    EXPECT_FALSE(W<QPushButton>("btnBack")->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btnGenerate")->isEnabled());
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page(), TfrmTestData::kOptionPage);
    QLineEdit *records = W<QLineEdit>("txtNumRecs");
    // Four ways to be wrong: no number, below zero, a fraction and nothing at all. Each must give
    // a single box and leave the wizard on the options, with Generate still disabled.
    for (const char *bad : {"x", "-1", "1.5", ""}) {
        SCOPED_TRACE(bad);
        const int mark = m_boxes.Count();
        records->setText(QLatin1String(bad));
        Click("btnNext");
        EXPECT_EQ(Page(), TfrmTestData::kOptionPage);
        ASSERT_EQ(BoxesFrom(mark).size(), 1);
        EXPECT_EQ(BoxesFrom(mark).first().text,
                  QStringLiteral("The number of records must be a whole number of 0 or more"));
        EXPECT_FALSE(W<QPushButton>("btnGenerate")->isEnabled());
    }
    // Zero is the lowest count that is accepted; a run with it is tested separately and inserts
    // nothing.
    records->setText(QStringLiteral("0"));
    Click("btnNext");
    EXPECT_EQ(Page(), TfrmTestData::kFinalPage);
    EXPECT_TRUE(W<QPushButton>("btnGenerate")->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btnNext")->isEnabled());
    Click("btnBack");
    // Generate belongs to the Final page and is taken away again on the way back, so a run cannot
    // start with options that are being edited.
    EXPECT_FALSE(W<QPushButton>("btnGenerate")->isEnabled());
    EXPECT_EQ(records->text(), QStringLiteral("0"));
}

TEST_P(TestDataWindow, TheSummaryListsEveryRule)
{
    Click("btnNext");
    SelectField(2);
    // Leaves column a out, so the summary has a line for an ignored column beside formatted,
    // random and table input.
    DoubleClick(2);
    ToFinalPage(QStringLiteral("12"), false);
    // One text serves both drivers. The parent appears without its schema here, unlike in the
    // label on the Format page, where PostgreSQL shows s.x.parent(id).
    const QString expected = QStringLiteral("========= Summary of test data options =========\n"
                                            "Table name: my table\n"
                                            "Total fields: 8\n"
                                            "------------------\n"
                                            "\n"
                                            "id  -->Formatted data\n"
                                            "code  -->Formatted data\n"
                                            "a  --> Ignored\n"
                                            "b  -->Random data\n"
                                            "parent_id  -->Input from parent(id)\n"
                                            "note  -->Random data\n"
                                            "born  -->Random data\n"
                                            "flag  -->Random data\n"
                                            "------------------------------------------------\n"
                                            "Total records to generate: 12");
    EXPECT_EQ(W<QPlainTextEdit>("txtSummary")->toPlainText().toStdString(), expected.toStdString());
}

TEST_P(TestDataWindow, RunsInATransactionAndCountsWhatTheTableKept)
{
    const QStringList before = DataFiles();
    ToFinalPage(QStringLiteral("1000"), true);
    // A fixed seed makes the random values the same in every run. A repeated pair of a and b would
    // break the unique index my_ab and fail a test that has nothing to do with it.
    m_window->Engine()->SetSeed(1); // random pairs of a and b that never meet twice
    int lastPercent = -1;
    bool moved = false;
    QTimer watch;
    // Samples the progress bar each time the event loop comes round. The first sample only
    // replaces the -1, so the jump from "no sample yet" to a first value does not count as
    // movement.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int p = W<QProgressBar>("pgbStatus")->value();
        if (lastPercent >= 0 && p != lastPercent)
            moved = true;
        lastPercent = p;
    });
    watch.start(0);
    Click("btnGenerate");
    // Checked right after the click and before the wait: the run has started, and the buttons that
    // could disturb it must already be off.
    EXPECT_FALSE(W<QPushButton>("btnBack")->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btnGenerate")->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btnClose")->isEnabled());
    WaitForTheRun();
    watch.stop();
    // This transaction is committed without a question, as the automatic commit is left on. So no
    // box is expected at all, and one that did appear is reported with its text.
    for (const BoxRequest &box : m_boxes.Requests())
        ADD_FAILURE() << "box: " << box.text.toStdString();
    EXPECT_EQ(Rows(), 1000);
    // A fast run may end between two samples and show no movement. A bar that stands at 100 is
    // accepted in that case.
    EXPECT_TRUE(moved || W<QProgressBar>("pgbStatus")->value() == 100);
    EXPECT_TRUE(Panel(0).startsWith(QStringLiteral("Finished inserting 1000 records  in: "))) << Panel(0).toStdString();
    EXPECT_EQ(DataFiles(), before); // "Run Only" writes nothing
    EXPECT_TRUE(W<QPlainTextEdit>("txtSummary")->isVisible());
    EXPECT_FALSE(W<QPushButton>("btnCancel")->isVisible());

    // No records: finished at once, nothing new.
    ToFinalPage(QStringLiteral("0"), false);
    Click("btnGenerate");
    WaitForTheRun();
    EXPECT_EQ(Rows(), 1000);
    EXPECT_TRUE(Panel(0).startsWith(QStringLiteral("Finished inserting 0 records  in: "))) << Panel(0).toStdString();
}

// A stop inside a transaction asks whether to roll back and says nothing
// else: no error box. The final word stands whole at the window's size.
TEST_P(TestDataWindow, CancelStopsALongRunAndTheCountIsWhatTheTableHolds)
{
    ToFinalPage(QStringLiteral("300000"), true);
    // The window's own loop keeps turning during the run.
    QElapsedTimer tick;
    // Holds the longest time between two rounds of the event loop. restart() returns the time
    // since the last round and begins a new measurement; the first round has nothing to measure
    // and only starts the clock.
    qint64 longestGap = 0;
    QTimer zero;
    QObject::connect(&zero, &QTimer::timeout, [&] {
        if (tick.isValid())
            longestGap = qMax(longestGap, tick.restart());
        else
            tick.start();
    });
    zero.start(0);
    Click("btnGenerate");
    // Waits until the status reports inserted rows. The stop then falls in the middle of the work,
    // which is what lets the test expect more than 0 and fewer than 300000 rows.
    QTRY_VERIFY_WITH_TIMEOUT(Panel(0).startsWith(QStringLiteral("Inserted")), 60000);
    ASSERT_TRUE(W<QPushButton>("btnCancel")->isVisible());
    QElapsedTimer stopping;
    stopping.start();
    const int mark = m_boxes.Count();
    // Queued before the click, because the question may open as soon as the stop takes effect and
    // the recorder needs its answer by then. Answer 1 is No, so the rows are committed.
    m_boxes.QueueAnswer(1); // no rollback: the rows stay
    Click("btnCancel");
    WaitForTheRun();
    ASSERT_EQ(BoxesFrom(mark).size(), 1);
    EXPECT_EQ(BoxesFrom(mark).first().kind, BoxKind::Confirmation);
    EXPECT_EQ(BoxesFrom(mark).first().text,
              QStringLiteral("Data generation was stopped on your request. Would you like to ROLLBACK. If you say no, "
                             "the transaction will be COMMITTED"));
    zero.stop();
    EXPECT_LT(stopping.elapsed(), 10000); // hang guard
    EXPECT_LT(longestGap, 5000);          // hang guard: the loop never stood still
    const qint64 rows = Rows();
    EXPECT_LT(rows, 300000);
    // The stop is told as such, with what the table kept.
    EXPECT_GT(rows, 0);
    // The row count goes into both places, as arg() replaces each occurrence of %1. The status
    // must therefore name the same number as inserted and as kept, and that number must be the one
    // counted in the table.
    const QRegularExpression stopped(
        QStringLiteral("^Stopped on your request after inserting %1 records  in: \\d+:\\d+:\\d+\\.\\d+ sec\\. "
                       "The transaction was committed: the table kept %1 records\\.$")
            .arg(rows));
    EXPECT_TRUE(stopped.match(Panel(0)).hasMatch()) << Panel(0).toStdString();
    // Every word of it is on the screen.
    QApplication::processEvents();
    const QLabel *panel = W<QLabel>("stbPanel0");
    const QRect room = panel->contentsRect();
    // Lays the text out with word wrap in the width the label has and returns the space it takes.
    // A greater height means lines cut off at the bottom; a greater width means a single word too
    // long for the line.
    const QRect needed = panel->fontMetrics().boundingRect(room, Qt::TextWordWrap, panel->text());
    EXPECT_LE(needed.height(), room.height()) << Panel(0).toStdString();
    EXPECT_LE(needed.width(), room.width());
    EXPECT_TRUE(W<QPushButton>("btnGenerate")->isEnabled());
    EXPECT_TRUE(W<QPushButton>("btnBack")->isEnabled());
}

// The time of a status text "... in: h:m:s.ms sec. ..." in milliseconds; -1 none.
qint64 StatusMs(const QString &status)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(" in: (\\d+):(\\d+):(\\d+)\\.(\\d+) sec\\.")).match(status);
    if (!m.hasMatch())
        return -1;
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) * 1000
           + m.captured(4).toLongLong();
}

// A run whose first row fails says so; a commit declined rolls the rows
// back and says what the table kept, with the run's time without the time
// the question was open.
TEST_P(TestDataWindow, AFailedRunAndADeclinedCommitSayWhatTheTableKept)
{
    // The first key the run makes for code is "2".
    ASSERT_EQ(Exec(QStringLiteral("insert into \"my table\" (id, code) values (1000, '2')")), QString());
    ToFinalPage(QStringLiteral("50"), false);
    int mark = m_boxes.Count();
    Click("btnGenerate");
    WaitForTheRun();
    // The one row is the planted one. The status below still says that the table kept 0 records,
    // since it speaks of the run's own rows and not of those that were there before.
    EXPECT_EQ(Rows(), 1);
    ASSERT_GE(BoxesFrom(mark).size(), 1);
    EXPECT_TRUE(BoxesFrom(mark).first().text.startsWith(QStringLiteral("Row 1 could not be inserted")))
        << BoxesFrom(mark).first().text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Failed after inserting 0 records  in: .* sec\\. "
                                                  "The table kept 0 records\\.$"))
                    .match(Panel(0))
                    .hasMatch())
        << Panel(0).toStdString();
    // Without the planted row the second run gets past its first key, and the Rows() check after
    // the rollback concerns that run alone.
    ASSERT_EQ(Exec(QStringLiteral("delete from \"my table\"")), QString());

    // In a transaction without automatic commit: the question stays open
    // for 1.5 s and is answered No.
    ToFinalPage(QStringLiteral("10"), true);
    // ToFinalPage does not touch the automatic commit, so the test goes back one page to switch it
    // off. With it off, the end of the run asks whether to commit.
    Click("btnBack");
    W<QCheckBox>("chkAutoCommit")->setChecked(false);
    Click("btnNext");
    ASSERT_EQ(Page(), TfrmTestData::kFinalPage);
    QStringList asked;
    // Stands in for a user who thinks for a while: it notes the question, holds it open and
    // answers 1, which is No. It refers to the local list, so it is taken out again before the
    // test ends.
    SetBoxResponder([&](const BoxRequest &box) {
        asked << box.text;
        QThread::msleep(1500);
        return 1;
    });
    Click("btnGenerate");
    WaitForTheRun();
    SetBoxResponder({});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(QStringLiteral("Would you like to COMMIT")));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Finished inserting 10 records  in: .* sec\\. "
                                                  "The transaction was rolled back: the table kept 0 records\\.$"))
                    .match(Panel(0))
                    .hasMatch())
        << Panel(0).toStdString();
    // The question alone took 1500 ms, so a time below that shows it was left out of the
    // measurement. A status that does not match the pattern gives -1, which the first check
    // catches.
    const qint64 ms = StatusMs(Panel(0));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1500) << Panel(0).toStdString();
}

// Once the first step was taken, a template chosen on the first page is only
// checked: the rules and options as edited stay.
TEST_P(TestDataWindow, ATemplateChosenAfterTheFirstStepIsOnlyChecked)
{
    // A copy of the window's rules, changed without touching the window. The 55 percent and the 25
    // records are marks: if either turned up in the wizard later, the template would have been
    // loaded and not just checked.
    QList<TTDFieldInfo> theirs = m_window->Rules();
    for (TTDFieldInfo &r : theirs)
        r.nullPercent = 55;
    TDGOptions options;
    options.tableName = QStringLiteral("my table");
    options.numberOfRecords = QStringLiteral("25");
    const QString folder = testenv::NewFolder(QStringLiteral("templates"));
    const QString file = folder + QStringLiteral("/mine.tdt");
    {
        // The writer works on pointers to the local rules and options, which have to outlive it.
        // It gets no event handler, as it saves and does not run.
        TGenData writer({}, &theirs, &options, Dsn(), User(), QString(), QString());
        ASSERT_GT(writer.WriteTemplate(file), 0);
    }
    Click("btnNext");
    ASSERT_EQ(Page(), TfrmTestData::kFormatPage);
    SelectField(3);
    W<QLineEdit>("txtPercentNull")->setText(QStringLiteral("77"));
    // Moving to another field stores the 77 in the rule of column 3 before the wizard goes back to
    // the first page.
    SelectField(2);
    Click("btnBack");
    W<QRadioButton>("rdbExisting")->setChecked(true);
    W<QLineEdit>("txtTemplateFileName")->setText(file);
    const int mark = m_boxes.Count();
    Click("btnNext");
    EXPECT_EQ(BoxesFrom(mark).size(), 0);
    ASSERT_EQ(Page(), TfrmTestData::kFormatPage);
    // Three values tell the edited state from the template's: 77 as typed, 0 as proposed for id,
    // and 1000 records on the options page below. The template would have given 55, 55 and 25.
    EXPECT_EQ(m_window->Rules().at(3).nullPercent, 77);
    EXPECT_EQ(m_window->Rules().at(0).nullPercent, 0);
    Click("btnNext");
    EXPECT_EQ(W<QLineEdit>("txtNumRecs")->text(), QStringLiteral("1000"));

    // Still checked: a file that is not there stops the move.
    Click("btnBack");
    Click("btnBack");
    W<QLineEdit>("txtTemplateFileName")->setText(folder + QStringLiteral("/none.tdt"));
    Click("btnNext");
    EXPECT_EQ(Page(), TfrmTestData::kFirstPage);
    // The mark is still the one from before the first Next. No box has come since then, so exactly
    // one in total means that the file that is not there caused it.
    ASSERT_EQ(BoxesFrom(mark).size(), 1);
    EXPECT_TRUE(BoxesFrom(mark).first().text.startsWith(QStringLiteral("File ")));
}

// A template whose third rule holds a damaged data kind is refused when the
// first page is left: one box names the rule, the wizard stays where it was
// and nothing can be generated.
TEST_P(TestDataWindow, ATemplateWithAnUnknownDataKindIsRefused)
{
    QList<TTDFieldInfo> theirs = m_window->Rules();
    TDGOptions options;
    options.tableName = QStringLiteral("my table");
    const QString folder = testenv::NewFolder(QStringLiteral("templates"));
    // Writes a template whose third rule has the given kind and returns the bytes of the file. Two
    // calls differ in nothing but that value, which is how the test finds where it is stored
    // without knowing the layout of the file.
    auto write = [&](int kind) {
        theirs[2].dataKind = qint8(kind);
        const QString file = folder + QStringLiteral("/k%1.tdt").arg(kind);
        TGenData writer({}, &theirs, &options, Dsn(), User(), QString(), QString());
        EXPECT_GT(writer.WriteTemplate(file), 0);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    QByteArray damaged = write(1);
    const QByteArray other = write(2);
    qsizetype at = -1;
    // Compares the two files byte by byte and keeps the last position that differs. As one value
    // was changed, this is the byte of the data kind; -1 would mean no difference was found.
    for (qsizetype i = 0; i < damaged.size() && i < other.size(); ++i)
        if (damaged.at(i) != other.at(i))
            at = i;
    ASSERT_GT(at, 0);
    // 7 lies outside the kinds 0 to 4. The rest of the file stays as it was written, so the
    // refusal can only be about this byte.
    damaged[at] = 7;
    const QString file = folder + QStringLiteral("/damaged.tdt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(damaged);
    // Closed by hand because the object lives on to the end of the test, and the wizard must find
    // the whole content on disk.
    out.close();

    W<QRadioButton>("rdbExisting")->setChecked(true);
    W<QLineEdit>("txtTemplateFileName")->setText(file);
    const int mark = m_boxes.Count();
    Click("btnNext");
    EXPECT_EQ(Page(), TfrmTestData::kFirstPage);
    ASSERT_EQ(BoxesFrom(mark).size(), 1);
    // The message counts rules from 1, so index 2 is rule 3, but gives the position in the file
    // from 0, the same number the search above found.
    EXPECT_TRUE(BoxesFrom(mark).first().text.endsWith(
        QStringLiteral("Rule 3: the data kind 7 of the column a (at byte %1) is none of the kinds 0 to 4.").arg(at)))
        << BoxesFrom(mark).first().text.toStdString();
    EXPECT_FALSE(W<QPushButton>("btnGenerate")->isEnabled());
    // The refusal must come before anything is taken over: column a still has the random kind it
    // was proposed with.
    EXPECT_EQ(m_window->Rules().at(2).dataKind, kDataKindRandom);
    EXPECT_EQ(Rows(), 0);
}

// The set-up reads the catalog under the busy cursor, which is gone once the
// window stands; decimals are offered and proposed where the type has them,
// and a text file needs no token number typed.
TEST_P(TestDataWindow, TheSetUpAndTheProposalsAsTheFormatPageShowsThem)
{
    ASSERT_EQ(Exec(QStringLiteral("create table priced (price numeric(10,2), qty integer, label varchar(20))")),
              QString());
    // Starts as a shape that the check below does not accept, so a set-up without a busy cursor
    // cannot pass by chance.
    Qt::CursorShape during = Qt::BlankCursor;
    bool seen = false;
    // Queued before the window is built, this fires as soon as the event loop turns. Since seen is
    // checked right after the constructor, it also proves that the constructor keeps the loop
    // turning while it reads the catalog.
    QTimer::singleShot(0, [&] {
        seen = true;
        if (const QCursor *c = QGuiApplication::overrideCursor())
            during = c->shape();
    });
    TfrmTestData priced(nullptr, m_db.get(), QString(), QStringLiteral("priced"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    priced.show();
    // W and Click look in the fixture's window, so this second wizard gets helpers of its own.
    auto child = [&](const char *name) { return uitest::Child<QWidget>(&priced, name); };
    auto click = [&](const char *name) { QTest::mouseClick(child(name), Qt::LeftButton); };
    auto list = uitest::Child<QListWidget>(&priced, "lstMain");
    auto decimals = uitest::Child<QCheckBox>(&priced, "chkIntAllowDecimals");
    click("btnNext");
    // price is numeric(10,2) and has decimals to offer; qty is an integer and has none. The check
    // box must be enabled and ticked for the first, and disabled and clear for the second.
    struct {
        int field;
        bool offered;
    } cases[] = {{0, true}, {1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        list->setCurrentRow(c.field);
        ASSERT_EQ(priced.CurrentField(), c.field);
        EXPECT_EQ(uitest::Child<QLineEdit>(&priced, "txtPercentNull")->text(), QStringLiteral("0"));
        click("btnFormatted");
        EXPECT_EQ(uitest::Child<QStackedWidget>(&priced, "pgcDetail")->currentWidget()->objectName(),
                  QStringLiteral("tbIntFormat"));
        EXPECT_EQ(decimals->isEnabled(), c.offered);
        EXPECT_EQ(decimals->isChecked(), c.offered);
    }
    const QString sample = testenv::NewFolder(QStringLiteral("sdf")) + QStringLiteral("/labels.sdf");
    {
        QFile f(sample);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one|two\n");
    }
    list->setCurrentRow(2);
    click("btnTextFile");
    // The token number is filled in with 1 beforehand, so a file name is the only thing left to
    // type before Next is accepted.
    EXPECT_EQ(uitest::Child<QLineEdit>(&priced, "txtFileTokenNum")->text(), QStringLiteral("1"));
    uitest::Child<QLineEdit>(&priced, "txtTextFileName")->setText(sample);
    const int mark = m_boxes.Count();
    click("btnNext");
    EXPECT_EQ(BoxesFrom(mark).size(), 0);
    EXPECT_EQ(uitest::Child<QStackedWidget>(&priced, "pgcMain")->currentIndex(), TfrmTestData::kOptionPage);
    EXPECT_EQ(priced.Rules().at(2).tokenNumber, QStringLiteral("1"));
    EXPECT_TRUE(priced.Rules().at(0).allowDecimals);
}

TEST_P(TestDataWindow, ClosingDuringARunAsksThenStopsAndCloses)
{
    // Without a transaction the rows can be counted while the run is still going on, and the wait
    // below depends on that to know that the run is under way.
    ToFinalPage(QStringLiteral("300000"), false);
    Click("btnGenerate");
    QTRY_VERIFY_WITH_TIMEOUT(Rows() > 0, 60000);
    int mark = m_boxes.Count();
    m_boxes.QueueAnswer(1); // No: the run goes on
    m_window->close();
    // The question opens and is answered inside close(), so the result can be checked at once: No
    // turns the closing down, and both the window and the run stay.
    EXPECT_EQ(BoxesFrom(mark).size(), 1);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->IsRunning());
    mark = m_boxes.Count();
    m_boxes.QueueAnswer(0); // Yes: stop and close
    m_window->close();
    EXPECT_EQ(BoxesFrom(mark).size(), 1);
    // Yes does not close the window on the spot. It asks the run to stop and the window goes when
    // that has happened, so the test waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 60000);
    EXPECT_FALSE(m_window->IsRunning());
}

TEST_P(TestDataWindow, SaveOnlyRunAndSaveAndAnExistingTemplate)
{
    const QString folder = testenv::NewFolder(QStringLiteral("templates"));
    const QString file = folder + QStringLiteral("/my.tdt");
    ToFinalPage(QStringLiteral("25"), false, "rdbSaveOnly");
    EXPECT_TRUE(W<QLineEdit>("txtSaveTemplate")->isVisible());
    // Typed without an extension. The file is looked for as my.tdt below, so the window has to add
    // .tdt itself.
    W<QLineEdit>("txtSaveTemplate")->setText(folder + QStringLiteral("/my"));
    int mark = m_boxes.Count();
    Click("btnGenerate");
    ASSERT_EQ(BoxesFrom(mark).size(), 1);
    EXPECT_EQ(BoxesFrom(mark).first().text,
              QStringLiteral("Template file successfully saved. You may run the data transfer at a later time."));
    EXPECT_FALSE(m_window->IsRunning());
    // Only its owner may read it: the password is inside.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type. What remains must be read and
    // write for the owner and nothing for the group or others.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Rows(), 0);

    // The template runs on its own, with this connection's data inside.
    {
        // The engine is used without a window here: the template supplies the connection, the
        // rules and the options. generateData returns when the rows are in, so they can be counted
        // directly after it.
        TGenData engine([](const TGenDataEvent &) {});
        ASSERT_GT(engine.ReadTemplate(file, true), 0);
        EXPECT_EQ(engine.DataSource(), Dsn());
        engine.generateData();
        EXPECT_EQ(Rows(), 25);
    }

    // A folder that is not there: the engine's box, no run.
    W<QLineEdit>("txtSaveTemplate")->setText(folder + QStringLiteral("/none/x.tdt"));
    mark = m_boxes.Count();
    Click("btnGenerate");
    ASSERT_EQ(BoxesFrom(mark).size(), 1);
    EXPECT_TRUE(BoxesFrom(mark).first().text.startsWith(QStringLiteral("Could not create file: ")));

    // Run && Save: the file and the rows (the keys start again at 1).
    ASSERT_EQ(Exec(QStringLiteral("delete from \"my table\"")), QString());
    const QString both = folder + QStringLiteral("/both.tdt");
    // The wizard is still on the Final page after the failed save, so the choice can be changed
    // there without going through the pages again.
    W<QRadioButton>("rdbRunSave")->setChecked(true);
    W<QLineEdit>("txtSaveTemplate")->setText(both);
    Click("btnGenerate");
    WaitForTheRun();
    EXPECT_TRUE(QFile::exists(both));
    EXPECT_EQ(Rows(), 25);

    // Another table's template on a second wizard: No stays, Yes takes its
    // rules and options and fills this connection's table.
    ASSERT_EQ(Exec(QStringLiteral("create table other (id integer, code varchar(12), a integer, b integer, "
                                  "parent_id integer, note text, born date, flag integer)")),
              QString());
    TfrmTestData second(nullptr, m_db.get(), QString(), QStringLiteral("other"));
    second.show();
    uitest::Child<QRadioButton>(&second, "rdbExisting")->setChecked(true);
    EXPECT_TRUE(uitest::Child<QLineEdit>(&second, "txtTemplateFileName")->isVisible());
    auto *page = uitest::Child<QStackedWidget>(&second, "pgcMain");
    auto *next = uitest::Child<QPushButton>(&second, "btnNext");
    // One attempt per entry to leave the first page. An answer of -1 queues nothing, and an empty
    // box text means that a box must appear but its wording is not compared. The first three
    // attempts stay on the page; "Yes" moves on and has to be last.
    struct {
        const char *what;
        QString file;
        int answer;
        QString box; // start of the (first) box
        int page;
    } steps[] = {
        {"missing", folder + QStringLiteral("/none.tdt"), -1, QStringLiteral("File "), TfrmTestData::kFirstPage},
        {"garbage", QString(), -1, QString(), TfrmTestData::kFirstPage},
        {"No", both, 1, QStringLiteral("The template file you selected is for the table my table, and the selected "
                                       "table is other. Would you like to change the table name?"),
         TfrmTestData::kFirstPage},
        {"Yes", both, 0, QStringLiteral("The template file you selected is for the table my table"),
         TfrmTestData::kFormatPage},
    };
    const QString garbage = folder + QStringLiteral("/garbage.tdt");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no template at all");
    }
    // The index is tied to the order of the table above: entry 1 is the one with the garbage file.
    steps[1].file = garbage;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        uitest::Child<QLineEdit>(&second, "txtTemplateFileName")->setText(s.file);
        mark = m_boxes.Count();
        if (s.answer >= 0)
            m_boxes.QueueAnswer(s.answer);
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_EQ(BoxesFrom(mark).size(), 1);
        if (!s.box.isEmpty()) {
            EXPECT_TRUE(BoxesFrom(mark).first().text.startsWith(s.box)) << BoxesFrom(mark).first().text.toStdString();
        }
        EXPECT_EQ(page->currentIndex(), s.page);
    }
    // Yes mixes two sources: the number of records comes from the template, while the table and
    // the connection stay those of this wizard.
    EXPECT_EQ(second.Options().numberOfRecords, QStringLiteral("25"));
    EXPECT_EQ(second.Options().tableName, QStringLiteral("other"));
    EXPECT_EQ(second.Engine()->DataSource(), Dsn());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(uitest::Child<QLineEdit>(&second, "txtNumRecs")->text(), QStringLiteral("25"));
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(page->currentIndex(), TfrmTestData::kFinalPage);
    QTest::mouseClick(uitest::Child<QPushButton>(&second, "btnGenerate"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!second.IsRunning(), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(uitest::Child<QPushButton>(&second, "btnClose")->isEnabled(), 5000);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from other")).toLongLong(), 25);
    // The first table keeps the 25 rows of its own run, which shows that the second run did not
    // write to the table named in the template.
    EXPECT_EQ(Rows(), 25);
}

// The table and field pickers opened from the "Read from another table" page:
// the picked table keeps its owner and name apart, the picked column fills the
// field, and the rule reads from them when the page is left.
// A unique DATE and a unique timestamp that are never clicked: the run
// starts both at today's date, as the key-date page shows, and the saved
// template holds that start. A DATE column is offered no time of day.
TEST_P(TestDataWindow, UniqueDatesRunAndSaveWhatTheKeyDatePageShows)
{
    const bool pg = IsPostgres();
    ASSERT_EQ(Exec(QStringLiteral("create table keyed (n integer, d date unique, ts timestamp unique)")), QString());
    // The fixture's window is replaced, so that W, Click and ToFinalPage work on the table created
    // just now.
    m_window = std::make_unique<TfrmTestData>(nullptr, m_db.get(), QString(), QStringLiteral("keyed"));
    m_window->show();
    const QString folder = testenv::NewFolder(QStringLiteral("templates"));
    const QString file = folder + QStringLiteral("/keyed.tdt");
    // Goes straight through the pages without selecting a date column. The start dates must
    // therefore come from the proposals and not from the page having been shown.
    ToFinalPage(QStringLiteral("1000"), true, "rdbRunSave");
    W<QLineEdit>("txtSaveTemplate")->setText(file);
    Click("btnGenerate");
    WaitForTheRun();
    for (const BoxRequest &box : m_boxes.Requests())
        ADD_FAILURE() << "box: " << box.text.toStdString();
    const QDate today = QDate::currentDate();
    const QString day = today.toString(Qt::ISODate);
    EXPECT_EQ(Scalar(QStringLiteral("select count(distinct d) from keyed")), QStringLiteral("1000"));
    // (SQLite's driver writes a day bound as a timestamp with its midnight.)
    EXPECT_EQ(Scalar(QStringLiteral("select min(d) from keyed")).left(10), day);
    // One day per record: the first row has today and the thousandth today plus 999 days.
    EXPECT_EQ(Scalar(QStringLiteral("select max(d) from keyed")).left(10), today.addDays(999).toString(Qt::ISODate));
    // 50 timestamps a day from today's midnight on.
    EXPECT_TRUE(Scalar(QStringLiteral("select min(ts) from keyed")).startsWith(day + QStringLiteral(" 00:00:00")));
    // 1000 records at 50 a day fill 20 days. SQLite takes the day out of a timestamp with date(),
    // as it has no date type to cast to.
    EXPECT_EQ(Scalar(pg ? QStringLiteral("select count(distinct cast(ts as date)) from keyed")
                        : QStringLiteral("select count(distinct date(ts)) from keyed")),
              QStringLiteral("20"));

    TGenData reader([](const TGenDataEvent &) {});
    ASSERT_GT(reader.ReadTemplate(file, true), 0);
    const QList<TTDFieldInfo> &saved = *reader.Rules();
    ASSERT_EQ(saved.size(), 3);
    // The rule holds the start twice: as the text the page shows, month first, and as the comma
    // list the engine counts from, set to midnight.
    EXPECT_EQ(saved.at(1).start, today.toString(QStringLiteral("MM/dd/yyyy")));
    EXPECT_EQ(saved.at(1).seqStart, DateTimeToCommaList(QDateTime(today, QTime(0, 0))));
    EXPECT_FALSE(saved.at(1).includeTime);
    EXPECT_EQ(saved.at(2).seqStart, DateTimeToCommaList(QDateTime(today, QTime(0, 0))));
    EXPECT_TRUE(saved.at(2).includeTime);
    EXPECT_EQ(saved.at(2).recordsPerDay, QStringLiteral("50"));

    // The page shows just that: the DATE column without the time options.
    Click("btnBack");
    Click("btnBack");
    ASSERT_EQ(Page(), TfrmTestData::kFormatPage);
    SelectField(1);
    EXPECT_EQ(Detail(), QStringLiteral("tbPKDate"));
    EXPECT_EQ(W<QLineEdit>("txtPKDateSeed")->text(), today.toString(QStringLiteral("MM/dd/yyyy")));
    EXPECT_FALSE(W<QCheckBox>("chkPKDateIncTime")->isVisible());
    EXPECT_FALSE(W<QLineEdit>("txtPKDateNumRecPerDay")->isVisible());
    SelectField(2);
    EXPECT_EQ(Detail(), QStringLiteral("tbPKDate"));
    EXPECT_TRUE(W<QCheckBox>("chkPKDateIncTime")->isVisible());
    EXPECT_TRUE(W<QCheckBox>("chkPKDateIncTime")->isChecked());
    EXPECT_EQ(W<QLineEdit>("txtPKDateNumRecPerDay")->text(), QStringLiteral("50"));
}

TEST_P(TestDataWindow, ThePickersFillTheSourceOfAnotherTable)
{
    ASSERT_EQ(Exec(QStringLiteral("create table source (k integer, label varchar(9))")), QString());
    ASSERT_EQ(Exec(QStringLiteral("insert into source values (1, 'x')")), QString());
    Click("btnNext");
    ASSERT_EQ(Page(), TfrmTestData::kFormatPage);
    SelectField(4);
    ASSERT_EQ(Detail(), QStringLiteral("tbAnotherTable"));
    QStringList tables;
    // Set up before the click, because the picker has to be answered while it is open and the
    // result is checked as soon as Click returns.
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        auto *list = uitest::Child<QListWidget>(w, "lstMain");
        for (int i = 0; i < list->count(); ++i) {
            // The names are collected for the failure message. The comparison looks at the end of
            // the line, so an owner in front of the table's name does not matter.
            tables << list->item(i)->text();
            if (list->item(i)->text().endsWith(QStringLiteral("source")))
                list->setCurrentRow(i);
        }
        QTest::mouseClick(uitest::Child<QPushButton>(w, "btnClose"), Qt::LeftButton);
    });
    Click("btnPickTable");
    EXPECT_TRUE(W<QLineEdit>("txtTableName")->text().endsWith(QStringLiteral("source")))
        << tables.join(QLatin1Char(',')).toStdString();
    uitest::WhenVisible(QStringLiteral("frmPickFields"), [&](QWidget *w) {
        // Row 1 is the second column of source, label. Picking the first one would not tell a real
        // choice from a default.
        uitest::Child<QListWidget>(w, "lstMain")->setCurrentRow(1);
        QTest::mouseClick(uitest::Child<QPushButton>(w, "btnClose"), Qt::LeftButton);
    });
    Click("btnPickField");
    EXPECT_EQ(W<QLineEdit>("txtFieldName")->text(), QStringLiteral("label"));
    EXPECT_EQ(W<QLabel>("lblAnotherTable")->text(), W<QLineEdit>("txtTableName")->text() + QStringLiteral("(label)"));

    // Closing the field picker without a choice keeps the field.
    uitest::WhenVisible(QStringLiteral("frmPickFields"), [&](QWidget *w) {
        // Row -1 means no current line, so Close returns without a choice and the field picked
        // before must still be there.
        uitest::Child<QListWidget>(w, "lstMain")->setCurrentRow(-1);
        QTest::mouseClick(uitest::Child<QPushButton>(w, "btnClose"), Qt::LeftButton);
    });
    Click("btnPickField");
    EXPECT_EQ(W<QLineEdit>("txtFieldName")->text(), QStringLiteral("label"));

    Click("btnNext");
    ASSERT_EQ(Page(), TfrmTestData::kOptionPage);
    const TTDFieldInfo &rule = m_window->Rules()[4];
    // The rule holds the bare table name, even where the text field shows an owner in front of it.
    EXPECT_EQ(rule.inputTable, QStringLiteral("source"));
    EXPECT_EQ(rule.inputField, QStringLiteral("label"));
    for (const BoxRequest &box : m_boxes.Requests())
        ADD_FAILURE() << "box: " << box.text.toStdString();
}

// "-t" in a run with windows: the rows go in on a worker while a normal
// window shows the table, the progress and the count; the run ends with the
// wizard's last word in that window, which stays until it is closed, and a
// failure still counts as one.
TEST_P(TestDataWindow, TheCommandLineSwitchEndsWithTheLastWordInANormalWindow)
{
    ASSERT_EQ(Exec(QStringLiteral("create table nums (n integer)")), QString());
    TTDFieldInfo n;
    n.fieldName = QStringLiteral("n");
    n.dataKind = 2;
    n.unique = true;
    n.nullPercent = 0;
    QList<TTDFieldInfo> rules{n};
    TDGOptions options;
    const QString folder = testenv::NewFolder(QStringLiteral("templates"));
    // Writes a template for the given table and count and returns its path. It is called while the
    // case table below is filled, so the three files exist before the first run.
    auto write = [&](const QString &name, const QString &table, const QString &records) {
        options.tableName = table;
        options.numberOfRecords = records;
        const QString file = folder + QLatin1Char('/') + name;
        TGenData writer({}, &rules, &options, Dsn(), User(), QString(), QString());
        EXPECT_GT(writer.WriteTemplate(file), 0);
        return file;
    };
    // Registers the window as the handler for test data in batch runs. The last line of the test
    // takes it out again, so that later tests in the same process do not get it.
    InstallBatchTestDataWindow();
    struct Case {
        const char *what;
        QString file;
        bool cancel;
        QString last; // the last word, as a pattern
        QString errors;
        int failures;
    } cases[] = {
        {"all rows", write(QStringLiteral("nums.tdt"), QStringLiteral("nums"), QStringLiteral("600")), false,
         QStringLiteral("^Finished inserting 600 records  in: \\d+:\\d+:\\d+\\.\\d+ sec\\.$"), QString(), 0},
        {"no table", write(QStringLiteral("gone.tdt"), QStringLiteral("gone"), QStringLiteral("10")), false,
         QStringLiteral("^Failed after inserting 0 records  in: .* The table kept 0 records\\.$"),
         QStringLiteral("The table gone does not exist or has no columns"), 1},
        {"cancelled", write(QStringLiteral("many.tdt"), QStringLiteral("nums"), QStringLiteral("300000")), true,
         QStringLiteral("^Stopped on your request after inserting \\d+ records  in: .* The table kept \\d+ records\\.$"),
         QStringLiteral("Operation interrupted on user's request"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the table for each case, so the count afterwards belongs to that run and the
        // unique numbers cannot meet those of the case before.
        ASSERT_EQ(Exec(QStringLiteral("delete from nums")), QString());
        QString title, last, errors;
        bool normal = false;
        bool cancelled = false;
        QTimer watch;
        // RunBatchTasks does not return until the window is closed, so the test looks at the
        // window from a timer. It notes the kind and title while the run goes on and, in the
        // cancel case, presses Cancel once, after the first rows were reported.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget *w = uitest::FindVisibleWindow(QStringLiteral("frmTestDataRun"));
            if (!w)
                return;
            normal = w->isWindow() && !(w->windowFlags() & Qt::FramelessWindowHint) && w->isModal();
            title = uitest::Child<QLabel>(w, "lblTitle")->text();
            if (c.cancel && !cancelled && uitest::Child<QLabel>(w, "lblStatus")->text().startsWith("Inserted")) {
                cancelled = true;
                QTest::mouseClick(uitest::Child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
            }
        });
        watch.start(0);
        // Reads the last word and closes the window, but not before Close is visible, which marks
        // the end of the run. Without that condition it would read a progress text. It has to be
        // in place before the run starts, or nothing would close the window.
        uitest::WhenVisible(
            QStringLiteral("frmTestDataRun"),
            [&](QWidget *w) {
                last = uitest::Child<QLabel>(w, "lblStatus")->text();
                errors = uitest::Child<QLabel>(w, "lblErrors")->text();
                QTest::mouseClick(uitest::Child<QPushButton>(w, "btnClose"), Qt::LeftButton);
            },
            [](QWidget *w) { return uitest::Child<QPushButton>(w, "btnClose")->isVisible(); });
        TCommandLineOptions command;
        command.TestDataTemplate = c.file;
        const TBatchOutcome outcome = RunBatchTasks(command);
        watch.stop();
        EXPECT_EQ(outcome.Failures, c.failures) << outcome.FailureTexts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(normal);
        // The title comes from the template's table, even where that table does not exist in the
        // database.
        EXPECT_EQ(title, QStringLiteral("Test data generation for table: ") + QString(c.what == QLatin1String("no table")
                                                                                         ? "gone"
                                                                                         : "nums"));
        EXPECT_TRUE(QRegularExpression(c.last).match(last).hasMatch()) << last.toStdString();
        EXPECT_TRUE(errors.startsWith(c.errors)) << errors.toStdString();
        EXPECT_EQ(uitest::FindVisibleWindow(QStringLiteral("frmTestDataRun")), nullptr);
        if (c.failures == 0) {
            EXPECT_EQ(Scalar(QStringLiteral("select count(*) from nums")), QStringLiteral("600"));
        }
        if (c.cancel) {
            EXPECT_TRUE(cancelled);
            const QString kept = Scalar(QStringLiteral("select count(*) from nums"));
            // The number in the last word must be the one the table holds, so a stopped run may
            // not report rows that were never stored.
            EXPECT_TRUE(last.endsWith(QStringLiteral("The table kept ") + kept + QStringLiteral(" records.")))
                << last.toStdString() << " / " << kept.toStdString();
            EXPECT_LT(kept.toLongLong(), 300000);
        }
    }
    SetBatchHook(&TBatchHooks::TestData, {});
}

// Runs each test above once on SQLite and once on PostgreSQL. Where the base class skips a driver,
// SetUp leaves early and the test body does not run.
INSTANTIATE_TEST_SUITE_P(Drivers, TestDataWindow, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

} // namespace
