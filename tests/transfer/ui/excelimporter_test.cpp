// The Excel import wizard driven through its pages: a worksheet into a new
// table (names in row 0 and row 3), a sheet named like a table choosing it,
// its refusals; and the menu entries and catalog pop-up that open the import
// wizards in the real program.
#include "query/ui/querywindow_support.h"

#include "app/msgmanager.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "app/ui/mainmenu.h"
#include "app/ui/frmsql.h"
#include "query/querytools.h"
#include "snapshot.h"
#include "testenv.h"
#include "transfer/ui/frmexcelimporter.h"
#include "transfer/ui/frmtextimportwizard.h"
#include "transfer/ui/transfertools.h"
#include "uiwait.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <xlsxwriter.h>

using namespace querytest;

namespace {
// Sheet "Prices": names in row 1 (id, item, price, sold), 12 rows; sheet
// "people": a title, names in row 3 (id, name, born), rows 4 to 6, the last
// with a text id; sheet "Raw": no names, 3 rows.
QString WriteBook()
{
    // The test names the sheets in this order, and the order matters: "Prices" is the first sheet,
    // so the wizard selects it at first, and WriteDamagedBook looks for it as sheet1.xml.
    const QString path = testenv::NewFolder() + QStringLiteral("/book.xlsx");
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    // A workbook keeps a date as a day number, and only the cell's number format marks it as a
    // date. Without this format the first sold cell would be the plain number 45292 and not
    // 2024-01-01, and no timestamp column could be derived from it.
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_worksheet *prices = workbook_add_worksheet(book, "Prices");
    const char *names[] = {"id", "item", "price", "sold"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(prices, 0, lxw_col_t(c), names[c], nullptr);
    // Row 0 holds the names, so the loop variable is the zero-based row, the id and the day of the
    // month at once: r = 12 gives id 12, "item 12", 12.25 and 2024-01-12. The tests count on these
    // values.
    for (int r = 1; r <= 12; ++r) {
        worksheet_write_number(prices, lxw_row_t(r), 0, r, nullptr);
        worksheet_write_string(prices, lxw_row_t(r), 1, QByteArray("item ").append(QByteArray::number(r)).constData(),
                               nullptr);
        worksheet_write_number(prices, lxw_row_t(r), 2, r + 0.25, nullptr);
        lxw_datetime d{2024, 1, r, 0, 0, 0};
        worksheet_write_datetime(prices, lxw_row_t(r), 3, &d, date);
    }
    lxw_worksheet *people = workbook_add_worksheet(book, "people");
    // The rows here are counted from 0, while the wizard counts from 1. The title is in its row 1,
    // row 2 stays empty, and the names written at index 2 are in its row 3.
    worksheet_write_string(people, 0, 0, "People", nullptr);
    worksheet_write_string(people, 2, 0, "id", nullptr);
    worksheet_write_string(people, 2, 1, "name", nullptr);
    worksheet_write_string(people, 2, 2, "born", nullptr);
    // Indexes 3 to 5 are the worksheet's rows 4 to 6. The day of born follows the index, so the
    // three dates run from 1990-05-03 to 1990-05-05.
    for (int r = 3; r <= 5; ++r) {
        // The last row gets a text where the others have a number, so that one row cannot go into
        // an integer id column and the two before it can.
        if (r == 5)
            worksheet_write_string(people, lxw_row_t(r), 0, "x", nullptr);
        else
            worksheet_write_number(people, lxw_row_t(r), 0, r, nullptr);
        worksheet_write_string(people, lxw_row_t(r), 1, "someone", nullptr);
        lxw_datetime d{1990, 5, r, 0, 0, 0};
        worksheet_write_datetime(people, lxw_row_t(r), 2, &d, date);
    }
    lxw_worksheet *raw = workbook_add_worksheet(book, "Raw");
    // The data begins at the very first row, with ids 1 to 3, so reading row 1 as names would lose
    // a record.
    for (int r = 0; r < 3; ++r) {
        worksheet_write_number(raw, lxw_row_t(r), 0, r + 1, nullptr);
        worksheet_write_string(raw, lxw_row_t(r), 1, "raw", nullptr);
    }
    // libxlsxwriter writes the file here and frees the book with its sheets and formats, so none
    // of the pointers above may be used after this call, and the path cannot be read as a workbook
    // before it.
    workbook_close(book);
    return path;
}

// WriteBook's workbook with a byte of the "Prices" sheet's compressed data
// changed halfway: a valid zip whose sheet cannot be read to its end.
QString WriteDamagedBook()
{
    const QString good = WriteBook();
    QFile in(good);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = in.readAll();
    // A zip archive names each entry twice, in the local header before its data and in the
    // directory at the end. The first match from the front is therefore the local header's, which
    // is the one that leads to the data.
    const qsizetype name = bytes.indexOf("xl/worksheets/sheet1.xml");
    // The fixed part of a local header is 30 bytes and the name follows it directly. If the name
    // was not found, indexOf gave -1, and the test for less than 30 stops before a negative
    // position is used.
    const qsizetype header = name - 30;
    if (name < 30 || bytes.mid(header, 4) != QByteArray("PK\x03\x04"))
        return QString();
    // Zip numbers are stored low byte first. The cast to uchar keeps a byte above 127 from turning
    // negative, so the bytes 0x18 0x00 give 24.
    const auto u16 = [&](qsizetype at) { return qsizetype(uchar(bytes[at])) | qsizetype(uchar(bytes[at + 1])) << 8; };
    // The header holds the length of the name at offset 26 and that of the extra field at 28, and
    // the data follows both. The name searched for is 24 bytes long, so without an extra field the
    // data starts 24 bytes after it.
    const qsizetype data = name + u16(header + 26) + u16(header + 28);
    // The next "PK" mark serves as the end of the data. Should these two letters turn up by chance
    // within the compressed bytes, the range is only shorter and its middle is still inside the
    // sheet's data.
    const qsizetype end = bytes.indexOf("PK", data + 1);
    if (end <= data)
        return QString();
    // An XOR with a value other than zero is sure to change the byte, and the length stays the
    // same, so the headers and the directory still fit and the workbook opens. The damage shows
    // only when the sheet is read.
    bytes[data + (end - data) / 2] = char(bytes[data + (end - data) / 2] ^ 0x5A);
    const QString path = testenv::NewFolder() + QStringLiteral("/damaged.xlsx");
    QFile out(path);
    // A failed open or a short write gives an empty path, as do the failures above, so the caller
    // has a single thing to check.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? path : QString();
}

// A cell without an item reads as empty text, so a missing cell shows up as a failed comparison
// and not as a null pointer in the test.
QString Cell(QTableWidget *grid, int row, int column)
{
    QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Members are destroyed in reverse order, and the order here relies on that: request, which holds
// a plain pointer to the connection, and tables go before db, and the database goes last. A wizard
// declared after the fixture in a test is gone before all of them.
struct TExcelFixture {
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    TTextImporter request;
    // To be called before a wizard is built on request, since it fills in the connection. It
    // returns whether the login succeeded, which the tests assert before they go on.
    bool Connect()
    {
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        request.connection = db.get();
        return db->connected;
    }
};
} // namespace

// Goes through the four pages in order, checks what each one derived from the sheet, and then
// reads the table back from the database. Names in row 1 are what the wizard assumes by itself, as
// this test sets no names row.
TEST(ExcelImporter, AWorksheetIntoANewTableWithTheNamesOfItsFirstRow)
{
    TExcelFixture f;
    ASSERT_TRUE(f.Connect());
    // The wizard works on f.request itself and not on a copy: the target columns and the row
    // numbers it worked out are read back from there further down.
    f.request.sourceFileName = WriteBook();
    TfrmExcelImporter wizard(nullptr, f.request);
    EXPECT_EQ(wizard.txtFileName->text(), f.request.sourceFileName);
    EXPECT_FALSE(wizard.btnBack->isEnabled());
    EXPECT_FALSE(wizard.btnFinish->isEnabled());
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbImportOptions);
    EXPECT_EQ(wizard.cmbWorksheets->count(), 3);
    EXPECT_EQ(wizard.cmbWorksheets->currentText(), QStringLiteral("Prices"));
    // The preview has one column more than the sheet, for the row number on the left. Sheet column
    // c is therefore grid column c + 1, grid row 0 shows the names, and grid row 9 is the ninth
    // record.
    EXPECT_EQ(wizard.grdSample->columnCount(), 5);
    EXPECT_EQ(Cell(wizard.grdSample, 0, 1), QStringLiteral("id"));
    EXPECT_EQ(Cell(wizard.grdSample, 1, 4), QStringLiteral("2024-01-01"));
    EXPECT_EQ(Cell(wizard.grdSample, 9, 0), QStringLiteral("9"));
    EXPECT_EQ(wizard.txtNewTableName->text(), QStringLiteral("Prices"));
    // Back closes the workbook; forward again lists the sheets once.
    wizard.btnBack->click();
    EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSelectWorkbook);
    wizard.btnNext->click();
    // The count would be 6 if the second visit added the sheets to the list of the first.
    EXPECT_EQ(wizard.cmbWorksheets->count(), 3);
    // The name is changed to lower case to see the typed name, not the sheet's, in the statement.
    // The queries below may still say Prices because SQLite compares table names without regard to
    // case.
    wizard.txtNewTableName->setText(QStringLiteral("prices"));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
    EXPECT_TRUE(wizard.rdbNewTable->isChecked());
    // The statement is shown in an SQL editor set up as the others are.
    ASSERT_EQ(wizard.findChild<QsciScintilla *>(QStringLiteral("txtSQLScript")), wizard.txtSQLScript);
    EXPECT_NE(wizard.txtSQLScript->lexer(), nullptr);
    const QString sql = wizard.txtSQLScript->text();
    // The types come from the cells: whole numbers make an integer column, texts varchar(255),
    // prices such as 1.25 double, and cells with a date format timestamp.
    EXPECT_TRUE(sql.startsWith(QStringLiteral("CREATE TABLE prices (\n\tid integer,\n\titem varchar(255),\n")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("\tprice double,\n"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("\tsold timestamp\n)"))) << sql.toStdString();
    ASSERT_EQ(f.request.targetColumns->size(), 4u);
    EXPECT_TRUE(SaveWidgetPng(&wizard, testenv::NewFolder() + QStringLiteral("/excel-target.png")));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbFinish);
    EXPECT_TRUE(wizard.btnFinish->isEnabled());
    EXPECT_FALSE(wizard.btnNext->isEnabled());
    // Created just before Finish, so the count of 1 covers the boxes of the import run and nothing
    // that came earlier.
    BoxRecorder boxes;
    wizard.btnFinish->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Successfully imported 12 record(s) in ")))
        << boxes.Requests().at(0).text.toStdString();
    EXPECT_EQ(wizard.result(), int(QDialog::Accepted));
    // Both values follow from the row of the names: for row n, linesToSkip is n - 1 and
    // firstRowToImport is n + 1. Row 1 gives 0 and 2 here, and row 0 gives -1 and 1 in the next
    // test.
    EXPECT_EQ(f.request.linesToSkip, 0);
    EXPECT_EQ(f.request.firstRowToImport, 2);
    EXPECT_EQ(odbctest::QueryScalar(f.lite.ConnectionString(), "select count(*) from Prices"), QStringLiteral("12"));
    EXPECT_EQ(odbctest::QueryScalar(f.lite.ConnectionString(), "select item from Prices where id = 12"),
              QStringLiteral("item 12"));
    // The ids 1 to 12 add up to 78 and twelve times 0.25 adds 3, so a lost fraction or a lost row
    // changes the sum.
    EXPECT_EQ(odbctest::QueryScalar(f.lite.ConnectionString(), "select sum(price) from Prices"), QStringLiteral("81.0"));
}

// Row 0 means that the sheet has no names. The columns are then numbered, and the first row of the
// sheet is already a record, so all 3 rows must arrive.
TEST(ExcelImporter, NamesInRowZeroGiveFieldColumnsAndStartAtRowOne)
{
    TExcelFixture f;
    ASSERT_TRUE(f.Connect());
    f.request.sourceFileName = WriteBook();
    TfrmExcelImporter wizard(nullptr, f.request);
    wizard.btnNext->click();
    wizard.cmbWorksheets->setCurrentText(QStringLiteral("Raw"));
    wizard.txtColumnsNamesRow->setText(QStringLiteral("0"));
    // QLineEdit sends textEdited only for what a user types, not for setText. The test sends it by
    // hand so that the preview is built again with the new row number.
    emit wizard.txtColumnsNamesRow->textEdited(QStringLiteral("0"));
    EXPECT_EQ(Cell(wizard.grdSample, 0, 1), QStringLiteral("Field1"));
    EXPECT_EQ(Cell(wizard.grdSample, 1, 1), QStringLiteral("1"));
    EXPECT_EQ(Cell(wizard.grdSample, 3, 2), QStringLiteral("raw"));
    wizard.btnNext->click();
    // The preview shows the made-up names as Field1 and Field2, and the statement for the new
    // table has them in capitals.
    EXPECT_TRUE(wizard.txtSQLScript->text().contains(QStringLiteral("\tFIELD1 integer,\n\tFIELD2 varchar(255)")))
        << wizard.txtSQLScript->text().toStdString();
    wizard.btnNext->click();
    BoxRecorder boxes;
    wizard.btnFinish->click();
    EXPECT_EQ(f.request.linesToSkip, -1);
    EXPECT_EQ(f.request.firstRowToImport, 1);
    EXPECT_EQ(odbctest::QueryScalar(f.lite.ConnectionString(), "select count(*) from Raw"), QStringLiteral("3"));
}

// The table people exists with an integer id, and the sheet has a text in that column in its last
// row. So the run ends with two rows in the table, one error in the log, and the offer to show it.
TEST(ExcelImporter, ASheetNamedLikeATableChoosesItAndErrorsAreOffered)
{
    TExcelFixture f;
    ASSERT_EQ(f.lite.Exec("create table people (id integer, name varchar(20), born date)"), QString());
    ASSERT_TRUE(f.Connect());
    auto *holder = new TDBTableHolder;
    holder->Name = QStringLiteral("people");
    f.tables.Add(new TDBTable(f.db.get(), holder, true));
    // Set before the wizard is built, so that its request already has the catalog tables when the
    // wizard first reads it.
    f.request.catalogTables = &f.tables;
    f.request.sourceFileName = WriteBook();
    TfrmExcelImporter wizard(nullptr, f.request);
    wizard.btnNext->click();
    wizard.cmbWorksheets->setCurrentText(QStringLiteral("people"));
    wizard.txtColumnsNamesRow->setText(QStringLiteral("3"));
    emit wizard.txtColumnsNamesRow->textEdited(QStringLiteral("3"));
    // The second name of row 3 is in grid column 2 because the row number takes column 0. Seeing
    // it in grid row 0 shows that the title and the empty row were passed over.
    EXPECT_EQ(Cell(wizard.grdSample, 0, 2), QStringLiteral("name"));
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
    EXPECT_TRUE(wizard.rdbExistingTable->isChecked());
    EXPECT_EQ(wizard.cmbExistingTables->currentText(), QStringLiteral("people"));
    wizard.btnNext->click();
    BoxRecorder boxes;
    // The box opens and is answered while click() is still running, so the answer has to be queued
    // beforehand, and the callback for the log window has to be registered by then too.
    boxes.QueueAnswer(0); // Yes: show the log
    uitest::WhenVisible(QStringLiteral("frmErrorLog"), [](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Error Log"));
        EXPECT_TRUE(static_cast<TfrmSQL *>(w)->txtMain->toPlainText().contains(QStringLiteral("Line 6, column 1")));
        static_cast<QDialog *>(w)->accept();
    });
    wizard.btnFinish->click();
    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Requests().at(0).text;
    // Rows 4 and 5 arrive and only row 6 is refused: one bad record does not undo the good ones.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Imported 2 record(s) in "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Data was imported with some errors. Would you like to see the export log?")));
    EXPECT_EQ(f.request.firstRowToImport, 4);
    // The earliest date is that of the first data row, whose zero-based index 3 gave the day. It
    // comes back without a time, although the cells were written as date and time.
    EXPECT_EQ(odbctest::QueryScalar(f.lite.ConnectionString(), "select min(born) from people"),
              QStringLiteral("1990-05-03"));
}

// The new table is made once: Back and Next go past it, Cancel says that it
// stays, and the next wizard lists it among the existing tables.
TEST(ExcelImporter, TheNewTableIsMadeOnceStaysOnCancelAndIsListedNextTime)
{
    TExcelFixture f;
    ASSERT_TRUE(f.Connect());
    f.request.sourceFileName = WriteBook();
    {
        TfrmExcelImporter wizard(nullptr, f.request);
        wizard.show();
        BoxRecorder boxes;
        wizard.btnNext->click();
        wizard.btnNext->click();
        ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
        ASSERT_TRUE(wizard.rdbNewTable->isChecked());
        EXPECT_FALSE(wizard.cmbExistingTables->findText(QStringLiteral("Prices")) >= 0);
        // This Next makes the table, before the import itself: after the cancel below, the table
        // is there with no rows in it.
        wizard.btnNext->click();
        ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbFinish);
        wizard.btnBack->click();
        ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
        wizard.btnNext->click();
        ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbFinish);
        // A second CREATE TABLE for the same name would be refused by SQLite and end in a box, so
        // no box at all shows that the second Next did not try it.
        EXPECT_EQ(boxes.Count(), 0) << boxes.Requests().value(0).text.toStdString();
        wizard.btnCancel->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests().at(0).text,
                  QStringLiteral("The table Prices, which this wizard created, stays in the database."));
        EXPECT_EQ(odbctest::QueryScalar(f.lite.ConnectionString(), "select count(*) from Prices"), QStringLiteral("0"));
    }
    // The catalog the window holds knows nothing of it; the list does.
    TfrmExcelImporter wizard(nullptr, f.request);
    // The second wizard gets the same request and opens the same workbook, so the sheet is again
    // "Prices". This time a table of that name exists, and the wizard must pick it in place of
    // offering a new one.
    wizard.btnNext->click();
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
    EXPECT_GE(wizard.cmbExistingTables->findText(QStringLiteral("Prices")), 0);
    EXPECT_TRUE(wizard.rdbExistingTable->isChecked());
    EXPECT_EQ(wizard.cmbExistingTables->currentText(), QStringLiteral("Prices"));
}

// A sheet that cannot be read to its end is said on the options page, and
// Next goes no further, so no table is made for it.
TEST(ExcelImporter, ADamagedSheetIsSaidOnTheOptionsPage)
{
    TExcelFixture f;
    ASSERT_TRUE(f.Connect());
    f.request.sourceFileName = WriteDamagedBook();
    // An empty path means that the damage could not be done. The wizard would then refuse the
    // missing file name on its first page, for a reason that has nothing to do with this test.
    ASSERT_FALSE(f.request.sourceFileName.isEmpty());
    TfrmExcelImporter wizard(nullptr, f.request);
    BoxRecorder boxes;
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbImportOptions);
    ASSERT_EQ(boxes.Count(), 1);
    const QString said = boxes.Requests().at(0).text;
    EXPECT_TRUE(said.startsWith(QStringLiteral("Unable to read cell data: "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\"Prices\""))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("The worksheet cannot be imported whole; choose another worksheet or "
                                             "repair the workbook.")));
    // The refusal has to hold on every try: Next checks the sheet again, repeats the same text as
    // box number 2, and stays on the page.
    wizard.btnNext->click();
    EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbImportOptions);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests().at(1).text, said);
    // Another sheet of the workbook reads whole and goes on.
    wizard.cmbWorksheets->setCurrentText(QStringLiteral("Raw"));
    wizard.txtColumnsNamesRow->setText(QStringLiteral("0"));
    wizard.btnNext->click();
    EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbTargetTable);
    // Still 2, so the healthy sheet went through without a message left over from the damaged one.
    EXPECT_EQ(boxes.Count(), 2);
}

TEST(ExcelImporter, RefusalsKeepThePage)
{
    TExcelFixture f;
    ASSERT_TRUE(f.Connect());
    // The file has the right ending but plain text inside, so the wizard must look into it and
    // cannot go by the name.
    const QString text = testenv::NewFolder() + QStringLiteral("/plain.xlsx");
    {
        // The inner block closes the file, which writes out the buffered text before the wizard
        // opens it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,name\n");
    }
    TfrmExcelImporter wizard(nullptr, f.request);
    const struct {
        QString file;
        QString message;
    } cases[] = {{QString(), QStringLiteral("Please choose an MS Excel file to import")},
                 {QStringLiteral("/nonexistent/a.xlsx"), QStringLiteral("/nonexistent/a.xlsx is not found")},
                 {text, QStringLiteral("Unable to Excel file. The file ") + text + QStringLiteral(" is not an .xlsx workbook.")}};
    // One wizard takes all three bad names in turn, so each refusal must leave it fit for the next
    // try. The recorder is new in each round and counts from zero.
    for (const auto &c : cases) {
        BoxRecorder boxes;
        wizard.txtFileName->setText(c.file);
        wizard.btnNext->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(c.message)) << boxes.Requests().at(0).text.toStdString();
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSelectWorkbook);
    }
    wizard.txtFileName->setText(WriteBook());
    wizard.btnNext->click();
    ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbImportOptions);
    // One value that is no number and one below the range. 0 is not among them because it stands
    // for a sheet without names.
    for (const char *bad : {"x", "-1"}) {
        BoxRecorder boxes;
        wizard.txtColumnsNamesRow->setText(QLatin1String(bad));
        wizard.btnNext->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Row number where columns appear")));
    }
    // A valid names row is put back first, so the refusals that follow can come only from the
    // number of rows.
    wizard.txtColumnsNamesRow->setText(QStringLiteral("1"));
    for (const char *bad : {"all", "-2"}) {
        BoxRecorder boxes;
        wizard.txtNumRows->setText(QLatin1String(bad));
        wizard.btnNext->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Number of rows to import must be")));
    }
    EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbImportOptions);
}

namespace {
// Adds the two import tools and a table to the main window tests. The name has a space in it, so a
// target name that was cut or lost at the space would not match.
class ImportToolReach : public MainFormWindowTest
{
protected:
    void Prepare() override
    {
        InstallTextImport();
        InstallExcelImport();
        ASSERT_EQ(db.Exec("create table \"my table\"(id integer primary key, name text)"), QString());
    }
};

// Handed to Opened, which applies it to the window it finds, to read the target table from the
// wizard's request. The cast is unchecked, so it may be used only together with the object name of
// the text wizard.
QString TextTarget(QWidget *w)
{
    return static_cast<TfrmTextImportWizard *>(w)->Request().targetTableName;
}
// The counterpart for the Excel wizard, bound in the same way to the name frmExcelImporter.
QString ExcelTarget(QWidget *w)
{
    return static_cast<TfrmExcelImporter *>(w)->Request().targetTableName;
}
} // namespace

TEST_F(ImportToolReach, MenuEntriesAndThePopUpOpenTheWizardsOnTheSelectedTable)
{
    window->pgcMain->setCurrentWidget(window->tbCatalog);
    // The tree is filled some time after the tab is shown, so the test waits, for 30 seconds at
    // most, until the table's node is there. Selecting it earlier would pass a null node.
    ASSERT_TRUE(WaitUntil([&] { return TableNode(window, QStringLiteral("my table")) != nullptr; }, 30000));
    // The selection must come before the three actions, because the wizards take their target
    // table from it.
    SelectNode(window, TableNode(window, QStringLiteral("my table")));
    QAction *text = form->menuBar()->findChild<QAction *>(QStringLiteral("ImportFromTextFile1"));
    QAction *excel = form->menuBar()->findChild<QAction *>(QStringLiteral("ImportFromMSExcel1"));
    EXPECT_TRUE(Opened(text, "frmTextImportWizard", TextTarget).contains(QStringLiteral("my table")));
    EXPECT_TRUE(Opened(excel, "frmExcelImporter", ExcelTarget).contains(QStringLiteral("my table")));
    QAction *popup = window->CatalogTab()->CatalogAction(QStringLiteral("ppmImportText"));
    EXPECT_TRUE(Opened(popup, "frmTextImportWizard", TextTarget).contains(QStringLiteral("my table")));
}
