// The text import wizard driven through its pages: the format guessed from
// the sample, a CSV into a new table (types proposed, template saved), a CSV
// into an existing table with failed lines and the error log offered, the
// fixed-width layout, templates read back, Stop.
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/ui/frmsql.h"
#include "boxes.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "query/querytools.h"
#include "snapshot.h"
#include "testenv.h"
#include "transfer/textfilereader.h"
#include "transfer/textimport.h"
#include "transfer/ui/frmtextimportwizard.h"
#include "transfer/ui/transfertools.h"
#include "uiwait.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {
// The bytes are written without text translation, so CR LF and LF reach the reader just as a test
// spells them. A failed open or a short write gives an empty path. The local QFile closes on
// return, so the content is on disk before a wizard opens the path.
QString WriteCsv(const QByteArray &bytes, const QString &name = QStringLiteral("people.csv"))
{
    const QString path = testenv::NewFolder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The last line gets its newline too, so Lines(2, "1;a;b") is two complete lines and no unfinished
// third one.
QByteArray Lines(int n, const char *line)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += QByteArray(line) + "\n";
    return out;
}

// A cell without an item reads as an empty string, so a missing cell fails the comparison instead
// of dereferencing null.
QString Cell(QTableWidget *grid, int row, int column)
{
    QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Puts just a name into the collection. The column layout of the real table is not described here.
void AddTable(TDBTableCollection &tables, TDirectDB *db, const QString &name)
{
    auto *holder = new TDBTableHolder;
    holder->Name = name;
    tables.Add(new TDBTable(db, holder, true));
}

// A SQLite "people" table, made by `create`, in the catalog and chosen as
// the target of a request for `content`; the wizard on it goes to the last
// page with the names in the first line.
struct PeopleImport {
    // The members are destroyed in reverse order, and that order matters: the wizard goes before
    // the request it writes back to, and the request and tables go before the connection they
    // point at. Keep the declarations in this order.
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    TTextImporter request;
    std::unique_ptr<TfrmTextImportWizard> wizard;

    // False means either that `create` returned an error text, in which case db and wizard are
    // still null, or that the connection did not open. Callers assert the result before they touch
    // the wizard.
    bool Open(const char *create, const QByteArray &content)
    {
        if (lite.Exec(QLatin1String(create)) != QString())
            return false;
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        AddTable(tables, db.get(), QStringLiteral("people"));
        request.connection = db.get();
        request.catalogTables = &tables;
        request.targetTableName = QStringLiteral("people");
        request.sourceFileName = WriteCsv(content);
        // Built last, because the constructor already reads the request: it takes the sample from
        // sourceFileName and guesses the format from it.
        wizard = std::make_unique<TfrmTextImportWizard>(nullptr, request);
        return db->connected;
    }
    // The clicks go through the type page, the delimiter page and the target page. An existing
    // table has no CREATE TABLE page, so three Next clicks are enough. The check box is toggled by
    // a click, so this works once, on a wizard whose box is still clear.
    void ToLastPage()
    {
        wizard->btnNext->click();
        wizard->chkFirstRowFieldName->click();
        wizard->btnNext->click();
        wizard->btnNext->click();
    }
};
} // namespace

// Each case builds a wizard and reads its controls without a click, so the guess has to be made in
// the constructor. The second half changes the number of skipped lines and expects the guess to
// follow at once.
TEST(TextImportWizard, TheFormatIsGuessedFromTheSample)
{
    // The fixed-width case has a comma in one line of three, which is not more than half, so no
    // delimiter is accepted. In the case with quoted line breaks, counting physical lines would
    // give pieces such as "more" that hold no comma.
    const struct {
        QByteArray content;
        bool delimited;
        const char *delimiter;
        const char *qualifier;
    } cases[] = {
        // Fewer lines than a full sample: more than half of them decide.
        {Lines(12, "1,a,b"), true, ",", ""},
        {Lines(2, "1;a;b"), true, ";", ""},
        {"a b c\nd e f\ng, h\n", false, "", ""},
        // A quoted line break goes on in the same record, as the import reads it.
        {"id,note\r\n1,\"two\r\nlines\"\r\n2,\"three\nmore\nlines\"\n", true, ",", "\""},
        {Lines(13, "1,a,b"), true, ",", ""},
        {Lines(13, "1,a\tb"), true, ",", ""},        // comma before tab
        {Lines(13, "1\t'x,y'\tz"), true, "\t", "'"}, // quoted commas do not count
        {Lines(13, "1|\"a\"|b"), true, "|", "\""},
    };
    for (const auto &c : cases) {
        // The trace shows the first 12 bytes, which is two lines of "1,a,b". The 12-line and
        // 13-line comma cases therefore look the same in a failure message.
        SCOPED_TRACE(c.content.left(12).toStdString());
        TTextImporter request;
        request.sourceFileName = WriteCsv(c.content);
        TfrmTextImportWizard wizard(nullptr, request);
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbChoseType);
        EXPECT_EQ(wizard.rdbDelimited->isChecked(), c.delimited);
        EXPECT_EQ(wizard.cmbTextQualifier->currentText(), QLatin1String(c.qualifier));
        // Delimiter() is compared for delimited samples only; the fixed case has no expected value
        // for it.
        if (c.delimited) {
            EXPECT_EQ(wizard.Delimiter(), QLatin1String(c.delimiter));
        }
        EXPECT_TRUE(wizard.lblSuggestedType->text().contains(c.delimited ? QLatin1String("'Delimited'")
                                                                         : QLatin1String("'Fixed'")));
    }
    // Skipping lines reads the sample again and guesses again.
    TTextImporter request;
    // With the whole sample, one line of three has a comma and the guess is fixed width. With two
    // lines skipped only "1,a" is left, so one line of one has it and the guess turns to
    // delimited.
    request.sourceFileName = WriteCsv("p q\np q\n1,a\n");
    TfrmTextImportWizard wizard(nullptr, request);
    EXPECT_TRUE(wizard.rdbFixedWidth->isChecked());
    wizard.txtLinesToSkip->setText(QStringLiteral("2"));
    EXPECT_EQ(wizard.Sample().size(), 1);
    EXPECT_TRUE(wizard.rdbDelimited->isChecked());
}

// Quoted line breaks: the preview and the proposed columns take the records
// as the import does, and the import keeps each CR LF inside quotes.
TEST(TextImportWizard, QuotedLineBreaksInThePreviewTheTypesAndTheRows)
{
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TTextImporter request;
    request.connection = &db;
    // The content opens with a UTF-8 byte order mark, which must not end up in the first column
    // name. The \xBF escape ends at the "i" of "id" because that is no hex digit; a name starting
    // with a to f would be swallowed by the escape. After the header come four physical lines but
    // three records.
    request.sourceFileName = WriteCsv("\xEF\xBB\xBFid,name,amount,note\r\n1,Al,10.5,plain\r\n"
                                      "3,Carol,30.25,\"two\r\nlines\"\r\n4,Dan,1,last\r\n",
                                      QStringLiteral("notes.csv"));
    TfrmTextImportWizard wizard(nullptr, request);
    ASSERT_TRUE(wizard.rdbDelimited->isChecked());
    ASSERT_EQ(wizard.cmbTextQualifier->currentText(), QStringLiteral("\""));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSelectDelimiter);
    wizard.chkFirstRowFieldName->click();
    EXPECT_EQ(wizard.grdSample->columnCount(), 4);
    // Three rows: the header is taken as names, and the two physical lines of id 3 count as one
    // record.
    ASSERT_EQ(wizard.grdSample->rowCount(), 3);
    EXPECT_EQ(Cell(wizard.grdSample, 1, 3), QStringLiteral("two\r\nlines"));
    EXPECT_EQ(Cell(wizard.grdSample, 2, 0), QStringLiteral("4"));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
    // The request names no target table, so the wizard proposes a new one and the next page is the
    // CREATE TABLE statement.
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbCreateTableStatement);
    // The table is named after notes.csv. The amounts are 10.5, 30.25 and 1, and the whole number
    // among them does not keep the column from being double.
    EXPECT_EQ(wizard.txtSQLScript->text(), QStringLiteral("CREATE TABLE notes (\n\tid integer,\n\tname varchar(255),\n"
                                                          "\tamount double,\n\tnote varchar(255)\n)"));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbExportTemplate);
    // Created just before Finish, so the count below covers the boxes of the run and not those of
    // the page changes.
    BoxRecorder boxes;
    wizard.btnFinish->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Successfully imported 3 record(s) in ")))
        << boxes.Requests().at(0).text.toStdString();
    // Compared as hex so that the line break is checked byte by byte: 74776F is "two", 0D0A is CR
    // LF and 6C696E6573 is "lines". A plain LF would show up as a missing 0D.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select hex(note) from notes where id = 3"),
              QStringLiteral("74776F0D0A6C696E6573"));
}

// Follows one wizard from the guess to the finished import, then repeats the import from the
// template it saved. The second run appends to the table the first one made, so the row counts
// prove that both ran.
TEST(TextImportWizard, ACsvIntoANewTableWithTheProposedTypesAndASavedTemplate)
{
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    QByteArray content = "n,x,d,s\n";
    // Row 1 is "1,1.5,2024-01-11,text 1" and row 14 is "14,14.5,2024-01-24,text 14". The days run
    // from 11 to 24, so each date is valid and has two digits without padding.
    for (int i = 1; i <= 14; ++i)
        content += QByteArray::number(i) + "," + QByteArray::number(i) + ".5,2024-01-" +
                   QByteArray::number(10 + i) + ",text " + QByteArray::number(i) + "\n";
    TTextImporter request;
    request.connection = &db;
    request.sourceFileName = WriteCsv(content, QStringLiteral("report.csv"));
    TfrmTextImportWizard wizard(nullptr, request);
    ASSERT_TRUE(wizard.rdbDelimited->isChecked());
    EXPECT_FALSE(wizard.btnBack->isEnabled());
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSelectDelimiter);
    wizard.chkFirstRowFieldName->click();
    EXPECT_EQ(wizard.grdSample->columnCount(), 4);
    EXPECT_EQ(wizard.grdSample->horizontalHeaderItem(2)->text(), QStringLiteral("d"));
    // Row 0 is the first data line, since the header line has moved into the column headings.
    EXPECT_EQ(Cell(wizard.grdSample, 0, 3), QStringLiteral("text 1"));
    EXPECT_TRUE(SaveWidgetPng(&wizard, testenv::NewFolder() + QStringLiteral("/delimiter-page.png")));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
    EXPECT_TRUE(wizard.rdbNewTable->isChecked());
    EXPECT_EQ(wizard.txtNewTableName->text(), QStringLiteral("report"));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbCreateTableStatement);
    // The editor must also be reachable by its object name, not just through the member.
    ASSERT_EQ(wizard.findChild<QsciScintilla *>(QStringLiteral("txtSQLScript")), wizard.txtSQLScript);
    EXPECT_NE(wizard.txtSQLScript->lexer(), nullptr) << "an SQL editor set up as the others are";
    // The values in d are dates without a time, and the proposed type for them is timestamp.
    EXPECT_EQ(wizard.txtSQLScript->text(), QStringLiteral("CREATE TABLE report (\n\tn integer,\n\tx double,\n"
                                                                 "\td timestamp,\n\ts varchar(255)\n)"));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbExportTemplate);
    EXPECT_TRUE(wizard.btnFinish->isEnabled());
    EXPECT_FALSE(wizard.btnNext->isEnabled());
    const QString templateBase = testenv::NewFolder() + QStringLiteral("/report");
    // The name is given without an extension; the wizard adds ".qte", as the check after the run
    // shows.
    wizard.txtExportTemplateFileName->setText(templateBase);
    BoxRecorder boxes;
    wizard.btnFinish->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Successfully imported 14 record(s) in ")))
        << boxes.Requests().at(0).text.toStdString();
    EXPECT_EQ(wizard.result(), int(QDialog::Accepted));
    // The wizard reports back through the caller's own request object, so the request has to
    // outlive the wizard.
    EXPECT_TRUE(request.accepted);
    EXPECT_TRUE(QFileInfo::exists(templateBase + QStringLiteral(".qte")));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from report"), QStringLiteral("14"));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select s from report where n = 14"),
              QStringLiteral("text 14"));
    // The saved template runs the same import again on its own connection.
    TTextImporter again;
    // No connection is passed in, and the request has none afterwards either: a connection opened
    // for the run is not left in it.
    EXPECT_EQ(ImportWithTemplate(again, nullptr, templateBase + QStringLiteral(".qte")), 14);
    EXPECT_EQ(again.targetTableName, QStringLiteral("report"));
    EXPECT_EQ(again.connection, nullptr);
    // 14 rows from the wizard and 14 from the template, so the second run added to the table and
    // did not replace it.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from report"), QStringLiteral("28"));
}

// Thirteen good lines and a bad last one go into a table chosen beforehand. The pages are clicked
// one by one here, not with ToLastPage, because the target page is checked on the way.
TEST(TextImportWizard, ACsvIntoTheChosenTableOffersTheErrorLog)
{
    QByteArray content = "id,name,born\n";
    // i % 9 + 1 stays between 1 and 9, so the digit after "2024-01-0" always makes a valid day: i
    // = 8 gives 09 and i = 9 gives 01.
    for (int i = 1; i <= 13; ++i)
        content += QByteArray::number(i) + ",\"Name " + QByteArray::number(i) + "\",2024-01-0" +
                   QByteArray::number(i % 9 + 1) + "\n";
    content += "x,bad,2024-01-01\n";
    PeopleImport p;
    ASSERT_TRUE(p.Open("create table people (id integer, name varchar(10), born date)", content));
    TTextImporter &request = p.request;
    FreshSqliteDb &lite = p.lite;
    TDirectDB &db = *p.db;
    TfrmTextImportWizard &wizard = *p.wizard;
    wizard.btnNext->click();
    wizard.chkFirstRowFieldName->click();
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
    EXPECT_TRUE(wizard.rdbExistingTable->isChecked());
    EXPECT_EQ(wizard.cmbExistingTables->currentText(), QStringLiteral("people"));
    // An existing table needs no CREATE TABLE statement, so Next goes straight to the last page.
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbExportTemplate);
    BoxRecorder boxes;
    boxes.QueueAnswer(0); // Yes: the error log is shown
    QString shown;
    // Starts with the mode that is not expected, so the check below also fails if the log window
    // never appears.
    QPlainTextEdit::LineWrapMode wrap = QPlainTextEdit::NoWrap;
    // Set up before Finish, because the log is shown during that click. The callback copies what
    // it needs while the window exists and then accepts it, so that the click can return.
    uitest::WhenVisible(QStringLiteral("frmErrorLog"), [&](QWidget *w) {
        shown = w->windowTitle() + QLatin1Char('|') + static_cast<TfrmSQL *>(w)->txtMain->toPlainText();
        wrap = static_cast<TfrmSQL *>(w)->txtMain->lineWrapMode();
        static_cast<QDialog *>(w)->accept();
    });
    wizard.btnFinish->click();
    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Requests().at(0).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Imported 13 record(s) in "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(". Data was imported with some errors. Would you like to see the export log?")))
        << text.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Error Log|"))) << shown.toStdString();
    EXPECT_EQ(wrap, QPlainTextEdit::WidgetWidth); // long error lines are wrapped, not cut off
    EXPECT_TRUE(shown.contains(QStringLiteral("Line 15, column 1"))) << shown.toStdString();
    EXPECT_EQ(request.fieldCount, 3);
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select name from people where id = 11"),
              QStringLiteral("Name 11"));

    // A connection a run holds refuses a second run.
    TfrmTextImportWizard second(nullptr, request);
    second.btnNext->click();
    second.btnNext->click();
    second.btnNext->click();
    // Taken only after the pages are done, so the refusal comes from Finish. It is released at the
    // end of the test, before the connection it points at is destroyed.
    TConnectionBusyHold hold(&db);
    BoxRecorder refused;
    second.btnFinish->click();
    ASSERT_EQ(refused.Count(), 1);
    EXPECT_EQ(refused.Requests().at(0).text, TDirectDB::BusyText());
    // Zero is the result of a dialog that was not accepted: the refused run has not closed the
    // wizard as a success.
    EXPECT_EQ(second.result(), 0);
}

// Lays out three fields by their start positions, saves the layout without importing, then loads
// it into a second wizard and imports with it. In the grid, column 1 is the field name, column 2
// the start and column 3 the length worked out from the starts.
TEST(TextImportWizard, FixedWidthLayoutsAndTheirTemplates)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("create table fixed (code varchar(4), city varchar(10), n integer)"), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    // Each line is 4 + 10 + 4 = 18 characters, with the city padded by spaces. No delimiter occurs
    // in it, so the guess is fixed width.
    const QByteArray content = "AB12Paris     0042\nCD34Rome      0007\nEF56Oslo      1234\n";
    TTextImporter request;
    request.connection = &db;
    request.targetTableName = QStringLiteral("fixed");
    request.sourceFileName = WriteCsv(content, QStringLiteral("fixed.txt"));
    TfrmTextImportWizard wizard(nullptr, request);
    ASSERT_TRUE(wizard.rdbFixedWidth->isChecked());
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbFixedFields);
    ASSERT_EQ(wizard.grdFixedLength->rowCount(), 1);
    // The single first field covers the whole line of 18 characters.
    EXPECT_EQ(Cell(wizard.grdFixedLength, 0, 3), QStringLiteral("18"));
    wizard.btnAddField->click();
    wizard.btnAddField->click();
    wizard.btnAddField->click();
    ASSERT_EQ(wizard.grdFixedLength->rowCount(), 4);
    // Three added fields bring the last start to 31, which lies beyond the 18-character line; new
    // fields are not fitted to the sample.
    EXPECT_EQ(Cell(wizard.grdFixedLength, 3, 2), QStringLiteral("31"));
    // "-" removes the chosen field.
    wizard.grdFixedLength->setCurrentCell(3, 1);
    wizard.btnRemoveField->click();
    ASSERT_EQ(wizard.grdFixedLength->rowCount(), 3);
    // Starts 1 and 1: the length is an error and Next is refused.
    wizard.grdFixedLength->item(1, 2)->setText(QStringLiteral("1"));
    EXPECT_EQ(Cell(wizard.grdFixedLength, 0, 3), QStringLiteral("Error"));
    {
        BoxRecorder boxes;
        wizard.btnNext->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests().at(0).text, QStringLiteral("Please fix the field length errors before proceeding."));
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbFixedFields);
    }
    // Starts of 1, 5 and 15 give the lengths 5 - 1 = 4 and 15 - 5 = 10. The last field has no
    // successor and runs to the end of the line: 18 - 15 + 1 = 4.
    wizard.grdFixedLength->item(1, 2)->setText(QStringLiteral("5"));
    wizard.grdFixedLength->item(2, 2)->setText(QStringLiteral("15"));
    EXPECT_EQ(Cell(wizard.grdFixedLength, 0, 3), QStringLiteral("4"));
    EXPECT_EQ(Cell(wizard.grdFixedLength, 1, 3), QStringLiteral("10"));
    EXPECT_EQ(Cell(wizard.grdFixedLength, 2, 3), QStringLiteral("4"));
    // The padding is part of the field: "Rome" and six spaces make up the 10 characters.
    EXPECT_EQ(Cell(wizard.grdSample, 1, 1), QStringLiteral("Rome      "));
    wizard.btnNext->click();
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbExportTemplate);
    const QString qte = testenv::NewFolder() + QStringLiteral("/fixed.qte");
    wizard.txtExportTemplateFileName->setText(qte);
    // With this set, Finish writes the template and imports nothing, so there is no report box
    // either.
    wizard.chkSaveOnly->setChecked(true);
    BoxRecorder boxes;
    wizard.btnFinish->click();
    EXPECT_EQ(boxes.Count(), 0);
    // Start and length pairs in field order: 1 and 4, 5 and 10, 15 and 4.
    EXPECT_EQ(request.fieldStartPos, QStringLiteral("1,4,5,10,15,4"));

    // The template comes back with its last length; the run takes it.
    TTextImporter fromTemplate;
    // Only the connection is set here. The source file, the target table and the layout have to
    // come from the template.
    fromTemplate.connection = &db;
    TfrmTextImportWizard reread(nullptr, fromTemplate);
    reread.btnExistingTemplate->click();
    reread.txtExistingTemplate->setText(qte);
    // Next on the template page loads the template, and the wizard then goes on with the format
    // page.
    reread.btnNext->click();
    ASSERT_EQ(reread.pgcMain->currentWidget(), reread.tbChoseType);
    EXPECT_TRUE(reread.rdbFixedWidth->isChecked());
    reread.btnNext->click();
    ASSERT_EQ(reread.grdFixedLength->rowCount(), 3);
    EXPECT_EQ(Cell(reread.grdFixedLength, 2, 3), QStringLiteral("4"));
    EXPECT_EQ(Cell(reread.grdFixedLength, 1, 1), QStringLiteral("Field2"));
    reread.btnNext->click();
    reread.btnNext->click();
    // Takes the report box of the import; what it says is not checked here.
    BoxRecorder done;
    reread.btnFinish->click();
    // 42 + 7 + 1234 = 1283. Had the save-only Finish imported the rows too, the sum would be twice
    // that.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select sum(n) from fixed"), QStringLiteral("1283"));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select city from fixed where code = 'CD34'"),
              QStringLiteral("Rome      "));
}

// A line past the limit ends the run: once it has ended the window shows
// what arrived, not the progress it had reached.
TEST(TextImportWizard, ALineTooLongEndsTheRunAndTheStatusShowsTheEnd)
{
    QByteArray content = "id,name,born\n";
    for (int i = 1; i <= 30; ++i)
        content += QByteArray::number(i) + "," + QByteArray(1000, 'n') + ",2024-01-01\n";
    // The line of x characters is over the reader's limit by its 10 extra bytes alone. Line "32,c"
    // after it is well formed, and the final count of 30 shows that it is not reached.
    content += "31," + QByteArray(TTextFileReader::MaxLineBytes + 10, 'x') + ",2024-01-02\n32,c,2024-01-03\n";
    PeopleImport p;
    ASSERT_TRUE(p.Open("create table people (id integer, name text, born date)", content));
    TfrmTextImportWizard &wizard = *p.wizard;
    // The window has to be really shown: isVisible() is false for a child of a hidden window, so
    // the checks on the progress bar would pass without proving anything.
    wizard.show();
    p.ToLastPage();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbExportTemplate);
    // What the window shows while the report is up, and after it.
    QStringList asked;
    QString statusAtBox;
    // Starts as true, the opposite of what is expected, so a responder that never runs cannot pass
    // the check.
    bool barAtBox = true;
    // The responder runs at the moment the box would be up, which makes it possible to read the
    // status as the user would see it behind the box.
    SetBoxResponder([&](const BoxRequest &r) {
        asked << r.text;
        statusAtBox = wizard.lblStatus->text();
        barAtBox = wizard.pgbStatus->isVisible();
        return 1; // No: the error log is not shown
    });
    wizard.btnFinish->click();
    // Lets pending events run first, so a late progress update would be seen by the second pair of
    // checks.
    QApplication::processEvents();
    // The responder holds references to locals of this test, so it is removed before an assertion
    // can leave the function.
    SetBoxResponder({});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.at(0).startsWith(QStringLiteral("Imported 30 record(s) in "))) << asked.at(0).toStdString();
    EXPECT_EQ(statusAtBox, QStringLiteral("30 record(s) imported"));
    EXPECT_FALSE(barAtBox);
    EXPECT_EQ(wizard.lblStatus->text(), QStringLiteral("30 record(s) imported"));
    EXPECT_FALSE(wizard.pgbStatus->isVisible());
    EXPECT_EQ(odbctest::QueryScalar(p.lite.ConnectionString(), "select count(*) from people"), QStringLiteral("30"));
}

// The same button starts and stops the run. The Stop click is made by a timer from inside the
// first click, which works because the run handles events while it imports.
TEST(TextImportWizard, StopEndsTheRunAndTheBoxSaysSo)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("create table people (id integer, name varchar(10), born date)"), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    QByteArray content = "id,name,born\n";
    // Large enough that the run is still going when the timer sees the first progress text; a
    // short file could finish before Stop is clicked.
    const int total = 300000;
    for (int i = 1; i <= total; ++i)
        content += QByteArray::number(i) + ",n,2024-01-01\n";
    TTextImporter request;
    request.connection = &db;
    request.sourceFileName = WriteCsv(content);
    request.targetTableName = QStringLiteral("people");
    TfrmTextImportWizard wizard(nullptr, request);
    wizard.btnNext->click();
    wizard.chkFirstRowFieldName->click();
    wizard.btnNext->click();
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbExportTemplate);
    // Stop is clicked once the window has shown rows arriving.
    QTimer poll;
    bool clicked = false;
    // Both conditions are needed: the caption shows that a click now means Stop, and the status
    // shows that rows have arrived. The flag keeps a later tick from clicking again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!clicked && wizard.btnFinish->text() == QLatin1String("&Stop")
            && wizard.lblStatus->text().startsWith(QLatin1String("Records imported so far: "))) {
            clicked = true;
            wizard.btnFinish->click();
        }
    });
    poll.start(5);
    BoxRecorder boxes;
    // Returns only when the run has ended, so the timer's click happens within this call.
    wizard.btnFinish->click();
    poll.stop();
    ASSERT_TRUE(clicked);
    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Requests().at(0).text;
    EXPECT_TRUE(text.contains(QLatin1String("The import was stopped."))) << text.toStdString();
    const qint64 rows = wizard.RowsImported();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, total);
    // The rows imported before the stop stay in the table, and RowsImported() agrees with what was
    // stored.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from people"), QString::number(rows));
}

// Saves a template for each delimiter and loads it into a new wizard. The three single characters
// have buttons of their own, and a longer text such as "||" falls to the "other" button.
TEST(TextImportWizard, ADelimiterATemplateBringsShowsByItsButton)
{
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    // The data has none of the delimiters in it, so the sample cannot be what selects the right
    // button.
    const QString data = WriteCsv("a\n");
    const struct {
        QString delimiter;
        const char *button;
    } cases[] = {{"\t", "rdbTab"}, {" ", "rdbSpace"}, {",", "rdbComma"}, {"||", "rdbOther"}};
    for (const auto &c : cases) {
        TTextImporter saved;
        saved.connection = &db;
        saved.sourceFileName = data;
        saved.isDelimited = true;
        saved.delimiter = c.delimiter;
        const QString qte = testenv::NewFolder() + QStringLiteral("/d.qte");
        ASSERT_TRUE(WriteTemplate(saved, qte));
        // The request stays empty, so the delimiter shown can come only from the template.
        TTextImporter request;
        TfrmTextImportWizard wizard(nullptr, request);
        wizard.btnExistingTemplate->click();
        wizard.txtExistingTemplate->setText(qte);
        wizard.btnNext->click();
        EXPECT_TRUE(wizard.findChild<QRadioButton *>(QLatin1String(c.button))->isChecked()) << c.button;
        // The text must come back unchanged as well, which for "||" means both characters behind
        // the "other" button.
        EXPECT_EQ(wizard.Delimiter(), c.delimiter);
    }
}

TEST(TextImportWizard, InstallingItFillsTheToolEntry)
{
    // The entry is cleared first, so that finding it filled proves that InstallTextImport() did
    // it.
    QueryToolServices().textImportWizard = nullptr;
    InstallTextImport();
    EXPECT_TRUE(bool(QueryToolServices().textImportWizard));
    // The services object is shared beyond this test, so the entry is emptied again for the tests
    // that follow.
    QueryToolServices().textImportWizard = nullptr;
}
