// Reading workbooks (.xlsx and .xls) and importing worksheets: workbooks written by
// libxlsxwriter and one put together by hand (cells without references, rich
// and escaped texts, the 1904 date system), damaged files, and worksheet
// runs into SQLite and PostgreSQL tables.
#include "results/gridexport.h"
#include "transfer/excelole.h"
#include "transfer/textimport.h"
#include "transfer/zipreader.h"

#include "app/msgmanager.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "messagelogcapture.h"
#include "hostilefiles.h"
#include "testenv.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zlib.h>

namespace {
// Joins the name to a folder from testenv::NewFolder, which lets the loops below use one file name
// for case after case.
QString NewPath(const QString &name)
{
    return testenv::NewFolder() + QLatin1Char('/') + name;
}

// `request` set for a worksheet run: `fields` columns of `sheet` in `file`
// into `table` over `db`, past `skip` rows, from row `first`.
void AskForSheet(TTextImporter &request, TDirectDB *db, const QString &file, const QString &sheet, int fields,
                 int skip, int first, const QString &table)
{
    request.connection = db;
    // Serves as a name here, not as the source of the cells: those come from the TExcelOLE handed
    // to ImportWorksheet, and some callers pass a bare "book.xlsx" without its folder.
    request.sourceFileName = file;
    // A worksheet run carries the sheet's name in the text qualifier, the field that names the
    // quoting character when delimited text is imported.
    request.textQualifier = sheet;
    request.isDelimited = true;
    request.fieldCount = fields;
    // The row of names is this value plus one: 2 with first row 4 puts the names in row 3, 0 with
    // first row 2 puts them in row 1, and -1 with first row 1 is for a sheet whose data begins at
    // once.
    request.linesToSkip = skip;
    request.firstRowToImport = first;
    request.targetTableName = table;
}

// A zip archive of stored members, written as any zip tool does.
bool WriteZip(const QString &path, const std::vector<std::pair<QString, QByteArray>> &members)
{
    std::vector<hostile::ZipMember> zip;
    for (const auto &[name, data] : members)
        zip.push_back({name, data});
    const QByteArray out = hostile::Zip(zip);
    QFile f(path);
    // Comparing the count written with the size turns a short write into false, and a file that
    // could not be opened is never written to.
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// Replaces what the path held before. The QFile closes when the function returns, so a reader can
// open the path straight afterwards.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers that
// patch the bytes check a size or a found position first.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook as a program writes it: a title over two rows, the names in
// row 3, data from row 4 with empty rows between, one row after a gap of 15
// empty rows; numbers, dates, a boolean, a formula, shared strings (or
// inline strings with `constantMemory`). A second sheet "Other".
QString WriteWorkbook(bool constantMemory)
{
    const QString path = NewPath(constantMemory ? QStringLiteral("inline.xlsx") : QStringLiteral("book.xlsx"));
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes rows out as it goes and puts texts inline
    // instead of into the shared-string table. Rows must then be written from top to bottom, so
    // keep the writes below in row order.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "my table");
    workbook_add_worksheet(book, "Other");
    // Three ways to mark a date: a custom day-first format, a built-in one that is known by its
    // index alone, and one with a time. The reader is expected to give ISO text for each, so 5
    // January 2024 comes back as 2024-01-05 and not as 05/01/2024.
    lxw_format *isoDate = workbook_add_format(book);
    format_set_num_format(isoDate, "dd/mm/yyyy");
    lxw_format *builtinDate = workbook_add_format(book);
    format_set_num_format_index(builtinDate, 14);
    lxw_format *stamp = workbook_add_format(book);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    // libxlsxwriter counts rows and columns from 0 while TExcelOLE counts them from 1: the names
    // written to row 2 here are read back from row 3.
    worksheet_write_string(sheet, 0, 0, "Sales of the year", nullptr);
    const char *names[] = {"id a", "Line No", "name", "amount", "born", "note"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 2, lxw_col_t(c), names[c], nullptr);
    // row 4
    worksheet_write_number(sheet, 3, 0, 1, nullptr);
    worksheet_write_number(sheet, 3, 1, 1, nullptr);
    // Letters outside ASCII show that the UTF-8 text survives both the reading and the import.
    worksheet_write_string(sheet, 3, 2, "Grüße 数据", nullptr);
    worksheet_write_number(sheet, 3, 3, 1234.5, nullptr);
    lxw_datetime d1{2024, 1, 5, 0, 0, 0};
    worksheet_write_datetime(sheet, 3, 4, &d1, isoDate);
    worksheet_write_boolean(sheet, 3, 5, 1, nullptr);
    // row 5: a formula, a built-in date format, 0.1 + 0.2
    worksheet_write_number(sheet, 4, 0, 1, nullptr);
    worksheet_write_number(sheet, 4, 1, 2, nullptr);
    // Twelve characters for a column that takes ten: the import test expects "abcdefghij" in the
    // table and a logged message for row 5, column 3.
    worksheet_write_string(sheet, 4, 2, "abcdefghijkl", nullptr);
    // The result 3 is stored beside the formula, and that stored value is what the reader returns.
    worksheet_write_formula_num(sheet, 4, 3, "=1+2", nullptr, 3);
    lxw_datetime d2{2024, 2, 29, 0, 0, 0};
    worksheet_write_datetime(sheet, 4, 4, &d2, builtinDate);
    // As a double this sum is 0.30000000000000004; the reading test expects the plain "0.3".
    worksheet_write_number(sheet, 4, 5, 0.1 + 0.2, nullptr);
    // rows 6, 7 empty; row 8: a text amount (fails), a time of day
    worksheet_write_number(sheet, 7, 0, 1, nullptr);
    worksheet_write_number(sheet, 7, 1, 3, nullptr);
    // Column 3 of this row is left out and reads as an empty text. The "abc" reads without
    // trouble, but it cannot go into the numeric amount column, so the import leaves out the row
    // and logs it.
    worksheet_write_string(sheet, 7, 3, "abc", nullptr);
    lxw_datetime d3{2024, 3, 1, 13, 45, 30};
    worksheet_write_datetime(sheet, 7, 4, &d3, stamp);
    // row 9: an empty amount, a large and a small number
    worksheet_write_number(sheet, 8, 0, 1, nullptr);
    worksheet_write_number(sheet, 8, 1, 4, nullptr);
    worksheet_write_string(sheet, 8, 2, "x", nullptr);
    // Columns 4 and 5 stay unwritten, which makes this the one imported row with both amount and
    // born NULL. The number has more digits than a double keeps and is expected with 15 of them,
    // as 1.23456789012346e+17.
    worksheet_write_number(sheet, 8, 5, 123456789012345678.0, nullptr);
    // rows 10 to 24 empty; row 25
    worksheet_write_number(sheet, 24, 0, 1, nullptr);
    worksheet_write_number(sheet, 24, 1, 5, nullptr);
    worksheet_write_string(sheet, 24, 2, "late", nullptr);
    worksheet_write_number(sheet, 24, 3, -0.25, nullptr);
    // Closing writes the file and frees the workbook with its sheets and formats, so none of those
    // pointers may be used afterwards and the path is of no use before this call.
    workbook_close(book);
    return path;
}

// A workbook made by hand: no cell references in row 2, a rich text with a
// phonetic reading, "_x000D_" escapes, an inline rich string, the 1904 date
// system with a custom date format, an error cell and a formula text.
QString WriteHandWorkbook(const QByteArray &sheetXml = QByteArray())
{
    // A given sheetXml replaces the worksheet part alone; the workbook, the strings, the styles
    // and the 1904 date system stay as below. The tests therefore address such a sheet as "Hand"
    // too.
    const QString path = NewPath(QStringLiteral("hand.xlsx"));
    const QByteArray rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    // A sheet's name leads to its part through r:id and the relationships, not through sheetId or
    // a file name. "Chart" points to a chart sheet, so GetWorksheetNames must count one worksheet
    // and not two.
    const QByteArray workbook =
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<workbookPr date1904="1"/><sheets><sheet name="Hand" sheetId="1" r:id="rId7"/><sheet name="Chart" sheetId="2" r:id="rId8"/></sheets></workbook>)";
    // The targets come in two forms: "worksheets/s1.xml" is relative to the folder of the workbook
    // part, and "/xl/strings.xml" starts at the root of the archive. Neither part has its
    // customary name, so a reader that looks for fixed names finds neither.
    const QByteArray workbookRels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/s1.xml"/>)"
        R"(<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/c1.xml"/>)"
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/strings.xml"/>)"
        R"(<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
    // The runs of the second item join into "bold and plain", and its phonetic reading (rPh) stays
    // out. In the third, _x000D_ and _x000A_ become a carriage return and a line feed, while
    // _x005F_ is an escaped underscore: the text ends in a literal "_x0041_" and not in "A".
    const QByteArray strings =
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>plain</t></si>)"
        R"(<si><r><rPr><b/></rPr><t>bold </t></r><r><t xml:space="preserve">and plain</t></r><rPh sb="0" eb="1"><t>ホ</t></rPh></si>)"
        R"(<si><t>line_x000D__x000A_two _x005F_x0041_</t></si></sst>)";
    // A cell's s attribute counts the cellXfs entries from 0. Style 1 is a date; style 2 is a
    // number whose quoted "day " must not pass for date letters; style 3 is a built-in time of
    // day. The xf in cellStyleXfs must not be counted, or each of these would move by one.
    const QByteArray styles =
        R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="[$-409]d\-mmm\-yy;@"/><numFmt numFmtId="165" formatCode="&quot;day &quot;0.00"/></numFmts>)"
        R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
        R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="20"/></cellXfs></styleSheet>)";
    // The built-in sheet leaves the references out of its second row, so row and columns follow
    // from their order. It then jumps to row 4 and begins there at B4, which leaves row 3 and cell
    // A4 to be read as empty.
    const QByteArray sheet = sheetXml.isEmpty()
                                 ? QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                                              R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)"
                                              R"(<row><c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c><c s="1"><v>0</v></c><c s="1"><v>45000.5</v></c><c s="2"><v>7</v></c></row>)"
                                              R"(<row r="4"><c r="B4" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="C4" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="D4" s="3"><v>0.75</v></c><c r="E4" t="b"><v>0</v></c></row>)"
                                              R"(</sheetData></worksheet>)")
                                 : sheetXml;
    // An archive that could not be written gives an empty path, and the callers notice it when
    // OpenWorkbook fails.
    return WriteZip(path, {{QStringLiteral("_rels/.rels"), rels},
                           {QStringLiteral("xl/workbook.xml"), workbook},
                           {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                           {QStringLiteral("xl/strings.xml"), strings},
                           {QStringLiteral("xl/styles.xml"), styles},
                           {QStringLiteral("xl/worksheets/s1.xml"), sheet}})
               ? path
               : QString();
}

// Reads `count` cells from column 1 on and drops ReadRow's result, so a row that could not be read
// looks like an empty one; tests that care pass the `failed` flag themselves.
QStringList Row(TExcelOLE &excel, const QString &sheet, int row, int count)
{
    QStringList values;
    excel.ReadRow(sheet, values, row, count);
    return values;
}

} // namespace

TEST(ExcelWorkbook, ProgramWrittenWorkbooksReadTheSameWithSharedOrInlineStrings)
{
    // Both workbooks go through the same expectations, since where the texts are stored must not
    // show in what is read.
    for (bool constantMemory : {false, true}) {
        SCOPED_TRACE(constantMemory ? "inline strings" : "shared strings");
        TExcelOLE excel;
        ASSERT_TRUE(excel.OpenWorkbook(false, WriteWorkbook(constantMemory))) << excel.GetLastError().toStdString();
        EXPECT_TRUE(excel.IsValid());
        QStringList names;
        EXPECT_EQ(excel.GetWorksheetNames(&names), 2);
        EXPECT_EQ(names, (QStringList{QStringLiteral("my table"), QStringLiteral("Other")}));
        const QString s = QStringLiteral("my table");
        // A row is filled up to the number of cells asked for: one title and two columns give the
        // title and an empty text.
        EXPECT_EQ(Row(excel, s, 1, 2), (QStringList{QStringLiteral("Sales of the year"), QString()}));
        EXPECT_EQ(Row(excel, s, 3, 6), (QStringList{"id a", "Line No", "name", "amount", "born", "note"}));
        EXPECT_EQ(Row(excel, s, 4, 6), (QStringList{"1", "1", "Grüße 数据", "1234.5", "2024-01-05", "TRUE"}));
        EXPECT_EQ(Row(excel, s, 5, 6), (QStringList{"1", "2", "abcdefghijkl", "3", "2024-02-29", "0.3"}));
        EXPECT_EQ(Row(excel, s, 8, 5), (QStringList{"1", "3", "", "abc", "2024-03-01 13:45:30"}));
        EXPECT_EQ(Row(excel, s, 9, 6), (QStringList{"1", "4", "x", "", "", "1.23456789012346e+17"}));
        // Going back reads the sheet again from its start.
        EXPECT_EQ(excel.GetCell(s, 3, 3), QStringLiteral("name"));
        QStringList empty;
        // A row without cells returns false, yet the list still comes back with six empty texts,
        // so callers can index it either way.
        EXPECT_FALSE(excel.ReadRow(s, empty, 6, 6));
        EXPECT_EQ(empty, QStringList(6, QString()));
        EXPECT_EQ(excel.GetCell(s, 25, 3), QStringLiteral("late"));
        EXPECT_EQ(excel.GetCell(s, 25, 4), QStringLiteral("-0.25"));
        // Row 25 holds the last cells written, so it is not past the end and row 26 is.
        EXPECT_FALSE(excel.IsPastLastRow(s, 25));
        EXPECT_TRUE(excel.IsPastLastRow(s, 26));
        // The last argument is the number of empty cells met before the counting stops; the row
        // has six names side by side.
        EXPECT_EQ(excel.CountFilledCells(s, 3, 4), 6);
        // A sheet the workbook lacks: the empty text and the reason.
        EXPECT_EQ(excel.GetCell(QStringLiteral("Missing"), 1, 1), QString());
        // Asking for a missing sheet does not invalidate the open workbook: the close that follows
        // still returns true, and only then does IsValid turn false.
        EXPECT_TRUE(excel.GetLastError().startsWith(QStringLiteral("Unable to read cell data: ")))
            << excel.GetLastError().toStdString();
        EXPECT_TRUE(excel.CloseWorkbook(QStringLiteral("book")));
        EXPECT_FALSE(excel.IsValid());
    }
}

TEST(ExcelWorkbook, AHandMadeWorkbookWithoutReferencesRichTextsAnd1904Dates)
{
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, WriteHandWorkbook())) << excel.GetLastError().toStdString();
    QStringList names;
    EXPECT_EQ(excel.GetWorksheetNames(&names), 1); // a chart sheet is no worksheet
    EXPECT_EQ(names, QStringList{QStringLiteral("Hand")});
    EXPECT_TRUE(excel.Date1904());
    const QString s = QStringLiteral("hand"); // names match in any case
    EXPECT_EQ(Row(excel, s, 1, 3), (QStringList{"plain", "bold and plain", "line\r\ntwo _x0041_"}));
    // With the 1904 system serial 0 is 1 January 1904, and 45000.5 is noon on 16 March 2027, 1462
    // days later than the same serial in the 1900 system. The last cell has the quoted "day "
    // format and stays the number 7.
    EXPECT_EQ(Row(excel, s, 2, 4), (QStringList{"inline", "1904-01-01", "2027-03-16 12:00:00", "7"}));
    EXPECT_EQ(Row(excel, s, 3, 2), (QStringList{"", ""}));
    // A4 is absent, an error cell reads as its text, and the formula in C4 gives its stored "ab".
    // Three quarters of a day under a time format is 18:00:00, and boolean 0 is FALSE.
    EXPECT_EQ(Row(excel, s, 4, 5), (QStringList{"", "#DIV/0!", "ab", "18:00:00", "FALSE"}));
    EXPECT_TRUE(excel.IsPastLastRow(s, 5));
    // CheckWorksheet reads the sheet through and returns an empty text when it finds nothing
    // wrong.
    EXPECT_EQ(excel.CheckWorksheet(s), QString());
}

TEST(ExcelWorkbook, CountFilledCellsStopsAtTheEmptyLimit)
{
    const QByteArray sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="E1"><v>5</v></c><c r="H1"><v>8</v></c></row>)"
        R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c><c r="D2"><v>4</v></c></row></sheetData></worksheet>)";
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, WriteHandWorkbook(sheet))) << excel.GetLastError().toStdString();
    // Empty cells add up across the row and need not be neighbours. Row 1 fills A, B, E and H: C,
    // D, F and G are the four empty ones, so the count stops at 3 before it gets to H.
    EXPECT_EQ(excel.CountFilledCells(QStringLiteral("Hand"), 1, 4), 3);
    EXPECT_EQ(excel.CountFilledCells(QStringLiteral("Hand"), 2, 4), 3);
    // With a limit of 1 the empty C2 ends the count at once, so D2 is not added to A2 and B2.
    EXPECT_EQ(excel.CountFilledCells(QStringLiteral("Hand"), 2, 1), 2);
}

TEST(ExcelWorkbook, FilesThatAreNoReadableWorkbookSayWhy)
{
    struct TCase {
        const char *what;
        QString path;
        bool opens; // the fault shows only when the sheet is read
        const char *expected;
    };
    const QString text = NewPath(QStringLiteral("renamed.xlsx"));
    ASSERT_TRUE(WriteBytes(text, "id,name\n1,a\n"));
    const QString good = WriteWorkbook(false);
    QByteArray bytes = ReadBytes(good);
    const QString cut = NewPath(QStringLiteral("cut.xlsx"));
    // A zip archive keeps its directory at the end, so the first half of a good workbook is no
    // longer recognised as an archive at all.
    ASSERT_TRUE(WriteBytes(cut, bytes.left(bytes.size() / 2)));
    const QString xls = NewPath(QStringLiteral("old.xls"));
    // Eight leading bytes and 504 zeros make 512 bytes. The beginning is enough for the reader to
    // treat the file as an old workbook, which shows in the message: it speaks of Excel 97-2003
    // and not of a zip archive.
    ASSERT_TRUE(WriteBytes(xls, QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0')));
    const QString cutXls = NewPath(QStringLiteral("cut.xls"));
    ASSERT_TRUE(WriteBytes(cutXls, ReadBytes(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/transfer/golden/sheets.xls"))
                                       .left(2048)));
    // The second row closes its cell before its value. The archive and the first row are in order,
    // so opening succeeds and the damage appears when the sheet is read.
    const QString broken = WriteHandWorkbook(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c><v>2</c></row></sheetData></worksheet>)");
    // A damaged member: the archive's check sum no longer matches.
    QByteArray flipped = ReadBytes(WriteHandWorkbook());
    // The members are stored without compression, so the sheet's text can be found in the raw
    // archive.
    const qsizetype at = flipped.indexOf("inlineStr");
    ASSERT_GT(at, 0);
    // One letter is exchanged for another, so the sizes and offsets still fit and the check sum is
    // what no longer agrees.
    flipped[at] = 'j';
    const QString damaged = NewPath(QStringLiteral("damaged.xlsx"));
    ASSERT_TRUE(WriteBytes(damaged, flipped));
    const std::vector<TCase> cases{
        {"text file", text, false, "is not an .xlsx workbook. It is not a zip archive"},
        {"cut zip", cut, false, "is not an .xlsx workbook. It is not a zip archive"},
        {"damaged .xls", xls, false, "is not a readable Excel 97-2003 workbook"},
        {"cut .xls", cutXls, false, "is not a readable Excel 97-2003 workbook"},
        {"missing", NewPath(QStringLiteral("none.xlsx")), false, "could not be opened"},
        {"broken XML", broken, true, "Unable to read cell data: The worksheet \"Hand\" is damaged:"},
        {"check sum", damaged, true, "check sum does not match"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TExcelOLE excel;
        EXPECT_EQ(excel.OpenWorkbook(false, c.path), c.opens) << excel.GetLastError().toStdString();
        if (c.opens) {
            QStringList values;
            bool failed = false;
            // Row 3 lies behind the broken second row, so the reader has to pass the damage to get
            // there.
            excel.ReadRow(QStringLiteral("Hand"), values, 3, 2, &failed);
            EXPECT_TRUE(failed);
            // Reading the sheet through finds it from the first row on.
            TExcelOLE again;
            // A fresh reader, so that CheckWorksheet meets the damage by itself and does not
            // repeat what the failed ReadRow left behind.
            ASSERT_TRUE(again.OpenWorkbook(false, c.path));
            EXPECT_TRUE(again.CheckWorksheet(QStringLiteral("Hand")).contains(QLatin1String(c.expected)));
        } else {
            EXPECT_FALSE(excel.IsValid());
        }
        EXPECT_TRUE(excel.GetLastError().contains(QLatin1String(c.expected))) << excel.GetLastError().toStdString();
    }
}

// The checked-in Excel 97-2003 workbook (golden/make_xls.py writes it):
// the same texts as an .xlsx gives (numbers, shared texts, 1904 dates), the
// end of the data, and a run from its fourth row into a table.
TEST(ExcelWorkbook, AnXlsWorkbookReadsAndImports)
{
    const QString path = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/transfer/golden/sheets.xls");
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
    EXPECT_TRUE(excel.Date1904());
    QStringList names;
    EXPECT_EQ(excel.GetWorksheetNames(&names), 3);
    EXPECT_EQ(names, QStringList({QStringLiteral("Data"), QStringLiteral("Other"), QStringLiteral("Kinds")}));
    const auto row = [&](const char *sheet, int r) {
        QStringList values;
        // Starts as true, so the check below also shows that ReadRow clears the flag when a row
        // reads well.
        bool failed = true;
        excel.ReadRow(QString::fromLatin1(sheet), values, r, 5, &failed);
        EXPECT_FALSE(failed) << r;
        return values.join(QLatin1Char('|'));
    };
    EXPECT_EQ(row("Data", 1), QStringLiteral("Title||||"));
    EXPECT_EQ(row("Data", 2), QStringLiteral("||||"));
    EXPECT_EQ(row("Data", 3), QStringLiteral("id|amount|name|born|seen"));
    // The same date comes with and without a time: a serial on a whole day gives the date alone,
    // one with a fraction also gives the hour.
    EXPECT_EQ(row("Data", 4), QStringLiteral("1|1.5|Grüße 数据|2024-01-05|2024-01-05 12:00:00"));
    EXPECT_EQ(row("Data", 5), QStringLiteral("2|-0.1|plain|2024-01-06|"));
    EXPECT_EQ(row("Data", 6), QStringLiteral("3|123456789012.5|||"));
    EXPECT_EQ(row("Data", 8), QStringLiteral("8|8.25|||"));
    EXPECT_FALSE(excel.IsPastLastRow(QStringLiteral("Data"), 8));
    EXPECT_TRUE(excel.IsPastLastRow(QStringLiteral("Data"), 9));
    EXPECT_EQ(excel.GetCell(QStringLiteral("Other"), 1, 1), QString(3000, QLatin1Char('x')));
    // The text of 3000 letters was read from another sheet in between; coming back must find the
    // first sheet's row again.
    EXPECT_EQ(excel.GetCell(QStringLiteral("Data"), 4, 3), QStringLiteral("Grüße 数据")) << "back to the first sheet";
    EXPECT_EQ(excel.CountFilledCells(QStringLiteral("Data"), 3, 3), 5);

    FreshSqliteDb lite;
    // The columns stand in the order of the sheet's cells, since the import puts cell 1 into
    // column 1 and so on.
    ASSERT_EQ(lite.Exec("create table x (id integer, amount double precision, name varchar(20), born date, "
                        "seen timestamp)"),
              QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    MessageLog log;
    TTextImporter request;
    // Five columns, names in row 3, data from row 4 on.
    AskForSheet(request, &db, path, QStringLiteral("Data"), 5, 2, 4, QStringLiteral("x"));
    // Rows 4, 5, 6 and 8 arrive. Row 7 has nothing to import and is passed over without an error,
    // as the ids 1, 2, 3 and 8 show.
    EXPECT_EQ(ImportWorksheet(request, excel), 4) << log.Text().toStdString();
    EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select group_concat(id, ',') from x"),
              QStringLiteral("1,2,3,8"));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select seen from x where id = 1"),
              QStringLiteral("2024-01-05 12:00:00"));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select born from x where id = 2"),
              QStringLiteral("2024-01-06"));
    excel.CloseWorkbook(QStringLiteral("sheets.xls"));
}

// Booleans, error cells and formula results read as the .xlsx path gives
// them.
TEST(ExcelWorkbook, XlsBooleansErrorsAndFormulaResults)
{
    const QString path = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/transfer/golden/sheets.xls");
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
    const QString sheet = QStringLiteral("Kinds");
    const struct {
        int row;
        // Cells that are absent leave their place empty between the bars, so a text always has
        // five bars for its six columns.
        const char *cells; // columns 1 to 6 joined by "|"
    } rows[] = {
        {1, "TRUE|FALSE|#DIV/0!|||"},                         // boolean and error cells
        {2, "2.5|Grüße 数据|TRUE|FALSE||#DIV/0!"},            // cached formula results
        {3, "Grüße yyyyyyyyyyyyyyyyyyyy|2024-01-05||||"},     // text in a CONTINUE; a date
    };
    for (const auto &r : rows) {
        QStringList values;
        bool failed = true;
        excel.ReadRow(sheet, values, r.row, 6, &failed);
        EXPECT_FALSE(failed) << r.row;
        EXPECT_EQ(values.join(QLatin1Char('|')), QString::fromUtf8(r.cells)) << r.row;
    }
    EXPECT_FALSE(excel.IsPastLastRow(sheet, 3));
    EXPECT_TRUE(excel.IsPastLastRow(sheet, 4));
    // The other sheets read as before.
    EXPECT_EQ(excel.GetCell(QStringLiteral("Data"), 4, 2), QStringLiteral("1.5"));

    // Into a table: the booleans and texts as they read.
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("create table k (a varchar(10), b varchar(30), c varchar(10), d varchar(10), "
                        "e varchar(10), f varchar(10))"),
              QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    MessageLog log;
    TTextImporter request;
    // The sheet has no row of names: -1 says so, and row 1 is already data.
    AskForSheet(request, &db, path, sheet, 6, -1, 1, QStringLiteral("k"));
    EXPECT_EQ(ImportWorksheet(request, excel), 3) << log.Text().toStdString();
    // group_concat leaves NULL out. Row 3 has nothing in column 3, so two texts without a trailing
    // comma show that its empty cell arrived as NULL and not as an empty text.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select group_concat(c, ',') from k"),
              QStringLiteral("#DIV/0!,TRUE"));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select b from k where a = '2.5'"),
              QStringLiteral("Grüße 数据"));
    excel.CloseWorkbook(QStringLiteral("sheets.xls"));

    // A workbook small enough to be kept in the compound file's mini stream.
    TExcelOLE small;
    ASSERT_TRUE(small.OpenWorkbook(false, QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/transfer/golden/small.xls")))
        << small.GetLastError().toStdString();
    // Three cells are asked for in each row, so the single number in row 2 is followed by two
    // empty ones.
    for (const auto &[row, cells] : {std::pair{1, "7|TRUE|hi"}, std::pair{2, "3.25||"}}) {
        QStringList values;
        small.ReadRow(QStringLiteral("Small"), values, row, 3);
        EXPECT_EQ(values.join(QLatin1Char('|')), QString::fromUtf8(cells)) << row;
    }
}

// Chains of sectors that go round: a DIFAT sector that links to itself
// (listing the FAT's sector again and again), a directory whose chain comes
// back to itself, and a workbook stream whose chain closes a circle before
// the stream is whole.
TEST(ExcelWorkbook, XlsSectorChainsStopAtASectorSeenBefore)
{
    const QByteArray golden = ReadBytes(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/transfer/golden/sheets.xls"));
    // A header of 512 bytes and sixteen sectors of 512. The offsets patched below hold for exactly
    // this layout, so a golden file of another size has to stop the test here.
    ASSERT_EQ(golden.size(), 512 + 16 * 512);
    // The table of chains fills the first sector after the header, four bytes a sector, each
    // naming the sector that follows. Entry 5 is therefore at byte 512 + 20.
    const auto fatEntry = [](QByteArray &file, quint32 sector, quint32 next) { hostile::SetLe32(file, 512 + 4 * sector, next); };

    // The golden file has sectors 0 to 15, so the first one appended is sector 16. The megabyte of
    // zeros behind it makes the file much larger than its content.
    QByteArray difat = golden + QByteArray(512 + (1 << 20), '\0');
    hostile::SelfLinkedDifat(difat, 16); // the sector appended

    QByteArray directory = golden;
    // Sector 1 now follows itself. What the directory needs is in the sector already read, so the
    // workbook still opens once the repeat ends the chain.
    fatEntry(directory, 1, 1);

    QByteArray stream = golden;
    // The chain goes from sector 5 back to 3, and the sectors after 5 are lost to the stream.
    // Stopping at the repeat leaves it shorter than its declared size, so this file has to be
    // refused.
    fatEntry(stream, 5, 3);

    const struct {
        const char *what;
        QByteArray bytes;
        bool reads;
    } cases[] = {
        {"self-linked DIFAT sector", difat, true},
        {"directory chain on itself", directory, true},
        {"workbook chain round", stream, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = NewPath(QStringLiteral("round.xls"));
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        TExcelOLE excel;
        // Whether the file opens depends on what was gathered before the repeat; in each case the
        // call has to return instead of going round.
        ASSERT_EQ(excel.OpenWorkbook(false, path), c.reads) << excel.GetLastError().toStdString();
        if (c.reads)
            EXPECT_EQ(excel.GetCell(QStringLiteral("Data"), 4, 3), QStringLiteral("Grüße 数据"));
        else
            EXPECT_TRUE(excel.GetLastError().contains(QLatin1String("is not a readable Excel 97-2003 workbook (its "
                                                                    "workbook stream is cut short)")))
                << excel.GetLastError().toStdString();
    }
}

// Records that promise more than they hold: counts past their record, a
// shared-string index and a sheet beyond the stream, a sheet that declares
// more rows than a sheet has; and the texts of the other record kinds: a
// shared string that goes on in a CONTINUE record in two-byte characters,
// RK and MULRK numbers, a LABEL.
TEST(ExcelWorkbook, XlsRecordsAreReadWithinTheirBounds)
{
    using hostile::Cell;
    using hostile::Record;
    // Two bytes, low byte first, as a value of its own, so the records below can be put together
    // with +.
    const auto le16 = [](quint16 v) {
        QByteArray b;
        hostile::PutLe16(b, v);
        return b;
    };
    const auto le32 = [](quint32 v) {
        QByteArray b;
        hostile::PutLe32(b, v);
        return b;
    };
    // The SST claims 2^31 strings; the second goes on in a CONTINUE record
    // that switches to two-byte characters.
    const QByteArray sst = Record(0x00FC, le32(0x80000000u) + le32(3) + hostile::Text(QStringLiteral("one"))
                                              + le16(7) + char(0) + "Gr")
                           + Record(0x003C, QByteArray(1, char(1)) + QByteArray("\xfc\0\xdf\0e\0 \0x\0", 10)
                                                + le16(5) + char(0) + "whole");
    // Its eight bytes are copied as they lie in memory, which matches the file's low-byte-first
    // order on a little-endian machine.
    const double number = 1234.5;
    // The sheet's dimensions: first row 0, and an end row far beyond what an .xls sheet can have.
    // The reader must cut it to the 65536 rows of the format.
    QByteArray cells = Record(0x0200, le32(0) + le32(0xFFFFFFFFu) + le16(0) + le16(5) + le16(0));
    // Rows and columns in a record count from 0, and the last value is an index into the shared
    // strings: this is cell A1 with "one".
    cells += Record(0x00FD, Cell(0, 0, le32(0)));
    cells += Record(0x00FD, Cell(0, 1, le32(1)));
    cells += Record(0x00FD, Cell(0, 2, le32(2)));
    // Index 99 is beyond the three strings read. The cell stays empty and the row does not count
    // as failed.
    cells += Record(0x00FD, Cell(0, 3, le32(99)));                                       // no such string
    // An RK number keeps two flags in its lowest bits: 2 marks an integer in the upper 30 bits,
    // and 1 asks for a division by 100.
    cells += Record(0x027E, Cell(1, 0, le32(quint32(-5) << 2 | 2)));                       // RK integer -5
    // Both flags set: the integer 12345 divided by 100 gives 123.45.
    cells += Record(0x027E, Cell(1, 1, le32(quint32(12345) << 2 | 3)));                    // RK 123.45
    // One record for several cells: row index 1, first column 2, then a format and an RK number
    // for each cell, and the last column 3. It fills C2 with 7 and D2 with 8.
    cells += Record(0x00BD, le16(1) + le16(2) + le16(0) + le32(7 << 2 | 2) + le16(0) + le32(8 << 2 | 2) + le16(3));
    cells += Record(0x0203, Cell(2, 0, QByteArray(reinterpret_cast<const char *>(&number), 8)));
    // It claims 60000 characters where five bytes follow; the text ends with its record and reads
    // "short".
    cells += Record(0x0204, Cell(2, 1, le16(60000) + char(0) + "short"));                // count past the record
    // Column index 300 lies past 255, the last an .xls sheet has.
    cells += Record(0x0204, Cell(2, 300, hostile::Text(QStringLiteral("column 301"))));  // past the last column
    // It names a row and a first column and nothing else, so the number of cells worked out from
    // its length must not go below zero.
    cells += Record(0x00BD, le16(3) + le16(0));                                            // a MULRK of nothing
    const QString path = NewPath(QStringLiteral("records.xls"));
    ASSERT_TRUE(WriteBytes(path, hostile::CompoundFile(hostile::WorkbookStream(QStringLiteral("S"), cells, sst))));
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
    const auto row = [&](int r) {
        QStringList values;
        bool failed = true;
        excel.ReadRow(QStringLiteral("S"), values, r, 5, &failed);
        EXPECT_FALSE(failed) << r;
        return values.join(QLatin1Char('|'));
    };
    EXPECT_EQ(row(1), QStringLiteral("one|Grüße x|whole||"));
    EXPECT_EQ(row(2), QStringLiteral("-5|123.45|7|8|"));
    EXPECT_EQ(row(3), QStringLiteral("1234.5|short|||"));
    // The declared end makes row 65536 count as part of the sheet although the last cells are in
    // row 3; row 65537 cannot exist in this format.
    EXPECT_FALSE(excel.IsPastLastRow(QStringLiteral("S"), 65536)) << "the sheet declares every row";
    EXPECT_TRUE(excel.IsPastLastRow(QStringLiteral("S"), 65537));

    // Whole workbooks refused: a sheet beyond the stream reads as damaged; a
    // password, an older format and globals without their end say so.
    QByteArray far = hostile::WorkbookStream(QStringLiteral("Far"), cells);
    // The opening record takes 20 bytes and the header of the sheet's record four more, so byte 24
    // starts the sheet's position in the stream. The new value points almost 2 GB in, far behind
    // its end.
    hostile::SetLe32(far, 16 + 4 + 4, 0x7FFFFFF0);
    const QString farPath = NewPath(QStringLiteral("far.xls"));
    ASSERT_TRUE(WriteBytes(farPath, hostile::CompoundFile(far)));
    TExcelOLE farBook;
    // Opening succeeds because the position matters only once a row of that sheet is read.
    ASSERT_TRUE(farBook.OpenWorkbook(false, farPath)) << farBook.GetLastError().toStdString();
    QStringList values;
    bool failed = false;
    farBook.ReadRow(QStringLiteral("Far"), values, 1, 2, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(farBook.GetLastError().contains(QLatin1String("The worksheet \"Far\" is damaged")))
        << farBook.GetLastError().toStdString();

    QByteArray unended = hostile::WorkbookStream(QStringLiteral("U"), QByteArray());
    // The sheet's record is 13 bytes long because the name is the single letter "U"; a longer name
    // would need a longer cut.
    unended.truncate(20 + 13); // the BOF and the sheet's record; no EOF
    const struct {
        const char *what;
        QByteArray stream;
        const char *says;
    } refused[] = {
        {"password", hostile::WorkbookStream(QStringLiteral("P"), cells, QByteArray(), Record(0x002F, le16(0))),
         "is protected by a password"},
        {"Excel 95", hostile::WorkbookStream(QStringLiteral("Old"), cells, QByteArray(), QByteArray(), 0x0500),
         "saved in a format older than Excel 97"},
        {"globals cut", unended, "its workbook globals are cut short"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        const QString file = NewPath(QStringLiteral("refused.xls"));
        ASSERT_TRUE(WriteBytes(file, hostile::CompoundFile(r.stream)));
        TExcelOLE book;
        EXPECT_FALSE(book.OpenWorkbook(false, file));
        EXPECT_TRUE(book.GetLastError().contains(QLatin1String(r.says))) << book.GetLastError().toStdString();
    }
}

// Workbooks that unpack to far more than they hold or nest deeper than the
// format does are refused at the limit, which the message names.
TEST(ExcelWorkbook, XlsxBombsAndDeepOrWideSheetsAreRefusedAtTheirLimit)
{
    const QByteArray head = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    const QByteArray tail = "</sheetData></worksheet>";
    const QByteArray good = head + R"(<row r="1"><c r="A1" t="inlineStr"><is><t>fine</t></is></c></row>)" + tail;
    const auto sst = [](int items) {
        QByteArray x = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
        // Each item is 13 bytes, so 400,000 of them make about 5 MB of text that compresses
        // extremely well.
        for (int i = 0; i < items; ++i)
            x += "<si><t/></si>";
        return x + "</sst>";
    };
    QByteArray deep = head + R"(<row r="1"><c r="A1" t="inlineStr"><is>)";
    for (int i = 0; i < 200000; ++i)
        deep += "<r>";
    deep += "<t>x</t>";
    // The runs are closed again one by one, so the XML is well formed and its depth is the one
    // thing that can be refused.
    for (int i = 0; i < 200000; ++i)
        deep += "</r>";
    deep += "</is></c></row>" + tail;
    QByteArray wide = head + R"(<row r="1">)";
    // The cells carry no references and take their columns from their order, so number 16385 is
    // the first that no longer fits.
    for (int i = 0; i < 20000; ++i)
        wide += "<c><v>1</v></c>";
    wide += "</row>" + tail;

    using Members = std::vector<hostile::ZipMember>;
    auto bomb = hostile::WorkbookMembers(good, sst(400000), true);           // 5 MB of strings, packed tightly
    auto understated = hostile::WorkbookMembers(good, sst(1000), true);      // unpacks past what it declares
    // The last member must be the shared strings for this to work. A thousand items unpack to over
    // 13,000 bytes, so the reader passes the declared 100 and has to stop there.
    understated.back().declaredSize = 100;
    auto huge = hostile::WorkbookMembers(good, sst(1), false);               // declares 300 MB of strings
    // 300 MB is more than the 268435456 bytes (256 MB) the message names.
    huge.back().declaredSize = 300 << 20;
    // The claimed packed size is chosen for the ratio: 300 MB from 4 MB is 75 to 1, under the
    // limit of 100, so the limit on the size itself has to refuse the file.
    huge.back().declaredPacked = 4 << 20;
    const struct {
        const char *what;
        Members members;
        // Shared strings are read while the workbook opens, so their cases fail there; the two
        // sheet cases open and fail when the first row is read.
        bool opens;
        const char *says;
    } cases[] = {
        {"shared strings bomb", bomb, false, "more than 100 times its packed size"},
        {"more than declared", understated, false, "unpacks to more than the 100 bytes it declares"},
        {"300 MB of shared strings", huge, false, "at most 268435456 bytes of them are read"},
        {"inline string 200,000 deep", hostile::WorkbookMembers(deep), true, "nested more than 64 levels deep"},
        {"a row of 20,000 cells", hostile::WorkbookMembers(wide), true, "row 1 holds more than 16384 cells"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = NewPath(QStringLiteral("bomb.xlsx"));
        ASSERT_TRUE(WriteBytes(path, hostile::Zip(c.members)));
        TExcelOLE excel;
        ASSERT_EQ(excel.OpenWorkbook(false, path), c.opens) << excel.GetLastError().toStdString();
        if (c.opens) {
            QStringList values;
            bool failed = false;
            excel.ReadRow(QStringLiteral("Hand"), values, 1, 2, &failed);
            EXPECT_TRUE(failed);
        }
        EXPECT_TRUE(excel.GetLastError().contains(QLatin1String(c.says))) << excel.GetLastError().toStdString();
    }
    // The same workbook without the bombs reads.
    const QString path = NewPath(QStringLiteral("fine.xlsx"));
    // Three empty shared strings, packed as in the first case, show that compression as such is no
    // reason to refuse a workbook.
    ASSERT_TRUE(WriteBytes(path, hostile::Zip(hostile::WorkbookMembers(good, sst(3), true))));
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
    EXPECT_EQ(excel.GetCell(QStringLiteral("Hand"), 1, 1), QStringLiteral("fine"));
}

// A number format tens of thousands of characters long, used by every
// number cell (.xls) or by every cell style (.xlsx), is read once: the whole
// sheet reads in moments, its cells dates.
TEST(ExcelWorkbook, ALongNumberFormatIsLearntOnce)
{
    // The first case has 2,500 rows of 256 columns, 640,000 cells; working the format out anew for
    // each of them would take far too long.
    const struct {
        const char *what, *file, *sheet;
        QByteArray bytes;
        int lastRow, lastColumn;
    } cases[] = {
        {".xls, 2,500 rows of MULRK cells", "format.xls", "Dates", hostile::LongFormatXls(65001, 2500), 2500, 256},
        {".xlsx, 200,000 cell styles", "format.xlsx", "Hand", hostile::Zip(hostile::LongFormatXlsx(200000, 200000)), 1,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = NewPath(QLatin1String(c.file));
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        TExcelOLE excel;
        ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
        const QString sheet = QLatin1String(c.sheet);
        // The check goes through the whole sheet and is the step where a format read again and
        // again would cost its time.
        EXPECT_EQ(excel.CheckWorksheet(sheet), QString());
        // The last cell, then the first: going back to row 1 must give the same date.
        EXPECT_EQ(excel.GetCell(sheet, c.lastRow, c.lastColumn), QStringLiteral("2023-03-15"));
        EXPECT_EQ(excel.GetCell(sheet, 1, 1), QStringLiteral("2023-03-15"));
    }
}

// Row numbers: one past the last row a worksheet has is refused with the
// row it names, however large (2147483647 is the largest an int holds); the
// rows between two far apart are passed over, in the check and the import.
TEST(ExcelWorkbook, RowsPastTheLastAreRefusedAndGapsPassedOver)
{
    const auto sheet = [](const char *rows) {
        return QByteArray(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)")
               + rows + "</sheetData></worksheet>";
    };
    // An unnumbered row takes the number after the one before it, so the row behind 1048576
    // becomes 1048577 and is refused although the file never names that number.
    const struct {
        const char *what;
        QByteArray xml;
        const char *says; // nullptr: the sheet reads whole
    } cases[] = {
        {"2147483647", sheet(R"(<row r="1"><c><v>1</v></c></row><row r="2147483647"><c><v>2</v></c></row>)"),
         "row 2147483647 lies past row 1048576, the last a worksheet has"},
        {"100,000,000", sheet(R"(<row r="1"><c><v>1</v></c></row><row r="100000000"><c><v>2</v></c></row>)"),
         "row 100000000 lies past row 1048576"},
        {"the last row, then one unnumbered",
         sheet(R"(<row r="1048576"><c><v>1</v></c></row><row><c><v>2</v></c></row>)"),
         "row 1048577 lies past row 1048576"},
        {"1 and 1048576", sheet(R"(<row r="1"><c><v>1</v></c></row><row r="1048576"><c><v>2</v></c></row>)"),
         nullptr},
    };
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("create table far (n integer)"), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = NewPath(QStringLiteral("far.xlsx"));
        ASSERT_TRUE(WriteBytes(path, hostile::Zip(hostile::WorkbookMembers(c.xml))));
        TExcelOLE excel;
        ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
        // Check and import run on the same reader, one after the other, so the import has to start
        // again from the top and must report the same reason.
        const QString damage = excel.CheckWorksheet(QStringLiteral("Hand"));
        MessageLog log;
        TTextImporter request;
        AskForSheet(request, &db, path, QStringLiteral("Hand"), 1, -1, 1, QStringLiteral("far"));
        // The cases share one table; without this the sum and the count would include rows that an
        // earlier case brought in before it failed.
        ASSERT_EQ(lite.Exec("delete from far"), QString());
        const qint64 rows = ImportWorksheet(request, excel);
        if (c.says) {
            EXPECT_TRUE(damage.contains(QLatin1String(c.says))) << damage.toStdString();
            EXPECT_TRUE(request.lastError.contains(QLatin1String(c.says))) << request.lastError.toStdString();
        } else {
            EXPECT_EQ(damage, QString());
            EXPECT_EQ(rows, 2) << log.Text().toStdString();
            // NextRow gives the next row that holds something, from the asked one on. This is how
            // a loop gets from row 2 to the last row without visiting the million between.
            EXPECT_EQ(excel.NextRow(QStringLiteral("Hand"), 2), 1048576);
            // 0 says that nothing follows, which cannot be mistaken for a row since rows count
            // from 1.
            EXPECT_EQ(excel.NextRow(QStringLiteral("Hand"), 1048577), 0);
            EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select sum(n) from far"), QStringLiteral("3"));
        }
    }
}

// What a member unpacks to is bounded by what the inflater really took in,
// not by the packed size its directory entry claims; the shared strings by
// their number as well as their bytes.
TEST(ExcelWorkbook, ZipMembersAreBoundedByWhatTheyReallyHold)
{
    // 8 MB of a sheet packed a thousand to one, its directory claiming fifty.
    const QByteArray head = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                            R"(<row r="1"><c r="A1" t="inlineStr"><is><t>fine</t></is></c></row>)";
    QByteArray xml = head + QByteArray(8 << 20, ' ') + "</sheetData></worksheet>";
    auto forged = hostile::WorkbookMembers(xml, QByteArray(), true);
    // The directory claims a fiftieth of the size, a ratio within the limit of 100. The 8 MB of
    // blanks really pack far tighter, so counting the bytes actually taken in is what reveals it.
    // Index 3 must be the worksheet's member.
    forged[3].declaredPacked = xml.size() / 50;
    xml.clear();
    const QString path = NewPath(QStringLiteral("forged.xlsx"));
    ASSERT_TRUE(WriteBytes(path, hostile::Zip(forged)));
    forged.clear();
    {
        TExcelOLE excel;
        ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
        // The cell stands in front of the blanks, so it reads before the limit is reached.
        EXPECT_EQ(excel.GetCell(QStringLiteral("Hand"), 1, 1), QStringLiteral("fine"));
        // Reading the sheet through has to pass the blanks, and there the ratio counts.
        const QString damage = excel.CheckWorksheet(QStringLiteral("Hand"));
        EXPECT_TRUE(damage.contains(QLatin1String("unpacks to more than 100 times its packed size")))
            << damage.toStdString();
    }

    // One shared string more than the most, each an empty item, stored.
    const QByteArray sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                           + QByteArray("<si/>").repeated(TExcelOLE::kMaxSharedStrings + 1) + "</sst>";
    const QString many = NewPath(QStringLiteral("many.xlsx"));
    ASSERT_TRUE(WriteBytes(many, hostile::Zip(hostile::WorkbookMembers(head + "</sheetData></worksheet>", sst))));
    TExcelOLE excel;
    // The strings are counted while the workbook opens, so one text too many already refuses it,
    // although the sheet uses none of them.
    EXPECT_FALSE(excel.OpenWorkbook(false, many));
    EXPECT_TRUE(excel.GetLastError().contains(
        QStringLiteral("its shared strings hold more than %1 texts").arg(TExcelOLE::kMaxSharedStrings)))
        << excel.GetLastError().toStdString();
}

// A shared-string table is read whole, a two-byte character split by a
// CONTINUE record too, or the workbook is refused with where and why; a
// sheet whose records stop before its end is said to be cut.
TEST(ExcelWorkbook, XlsStringTablesAndSheetsAreReadWholeOrRefused)
{
    using hostile::Cell;
    using hostile::Record;
    const auto le16 = [](quint16 v) {
        QByteArray b;
        hostile::PutLe16(b, v);
        return b;
    };
    const auto le32 = [](quint32 v) {
        QByteArray b;
        hostile::PutLe32(b, v);
        return b;
    };
    // Three cells in row 1 that point to strings 0, 1 and 2, so a table read wrongly shows in the
    // row.
    const QByteArray cells = Record(0x00FD, Cell(0, 0, le32(0))) + Record(0x00FD, Cell(0, 1, le32(1)))
                             + Record(0x00FD, Cell(0, 2, le32(2)));
    // The declared number is written twice, as the table's count of uses and its count of
    // different strings. `continued` becomes a CONTINUE record and is left out when empty.
    const auto table = [&](quint32 declared, const QByteArray &first, const QByteArray &continued = QByteArray()) {
        QByteArray t = Record(0x00FC, le32(declared) + le32(declared) + first);
        if (!continued.isEmpty())
            t += Record(0x003C, continued);
        return t;
    };
    const QByteArray one = hostile::Text(QStringLiteral("one"));
    // "üße" in two-byte characters: the record ends after the low byte of "ß".
    const QByteArray split = table(3, one + le16(3) + char(1) + QByteArray("\xfc\0\xdf", 3),
                                   QByteArray(1, char(1)) + QByteArray("\0e\0", 3) + hostile::Text(QStringLiteral("end")));
    // The second string declares 50 characters but has three, and the record after it is far too
    // short to supply the other 47.
    const QByteArray cutShort = table(3, one + le16(50) + char(0) + "cut", hostile::Text(QStringLiteral("end")));
    // Three complete strings under a declared five: nothing is cut within a string, the table
    // simply ends too early.
    const QByteArray fewer = table(5, one + hostile::Text(QStringLiteral("two")) + hostile::Text(QStringLiteral("three")));
    QByteArray unended = hostile::WorkbookStream(QStringLiteral("S"), cells, split);
    // The end record is a four-byte header without content, so taking four bytes off removes it
    // and leaves the cells whole.
    unended.chop(4); // the sheet's end record
    const struct {
        const char *what;
        QByteArray stream;
        const char *says; // nullptr: the workbook opens
    } cases[] = {
        {"a character split", hostile::WorkbookStream(QStringLiteral("S"), cells, split), nullptr},
        {"a string cut short", hostile::WorkbookStream(QStringLiteral("S"), cells, cutShort),
         "shared string 2 of 3, in the SST record at byte "},
        {"fewer than declared", hostile::WorkbookStream(QStringLiteral("S"), cells, fewer),
         "its shared-string table holds 3 of the 5 strings it declares"},
        {"a sheet without its end", unended, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = NewPath(QStringLiteral("strings.xls"));
        ASSERT_TRUE(WriteBytes(path, hostile::CompoundFile(c.stream)));
        TExcelOLE excel;
        ASSERT_EQ(excel.OpenWorkbook(false, path), c.says == nullptr) << excel.GetLastError().toStdString();
        if (c.says) {
            EXPECT_TRUE(excel.GetLastError().contains(QLatin1String(c.says))) << excel.GetLastError().toStdString();
            continue;
        }
        const QString damage = excel.CheckWorksheet(QStringLiteral("S"));
        // The first case is recognised by its address, so it must stay first in the array and the
        // loop must keep taking its items by reference.
        if (&c == &cases[0]) {
            EXPECT_EQ(damage, QString());
            EXPECT_EQ(Row(excel, QStringLiteral("S"), 1, 3).join(QLatin1Char('|')), QStringLiteral("one|üße|end"));
        } else {
            // The workbook opens and its strings are whole, so the missing end can only be
            // reported when the sheet itself is checked.
            EXPECT_TRUE(damage.contains(QLatin1String("The worksheet \"S\" is cut short")))
                << damage.toStdString();
        }
    }
}

TEST(ExcelWorkbook, SerialNumbersAsDates)
{
    struct TCase {
        double serial;
        bool date1904, timeOnly;
        const char *text;
    };
    // In the 1900 system serial 60 is a 29 February 1900 that never was, so 59 and 61 are
    // neighbouring days. 45296.999999 lies less than a tenth of a second before midnight and
    // rounds to the next day. Serials below or beyond the calendar give an empty text.
    for (const TCase &c : std::vector<TCase>{{1, false, false, "1900-01-01"},
                                             {59, false, false, "1900-02-28"},
                                             {61, false, false, "1900-03-01"},
                                             {45296, false, false, "2024-01-05"},
                                             {45296.999999, false, false, "2024-01-06"},
                                             {0.5, false, true, "12:00:00"},
                                             {0, true, false, "1904-01-01"},
                                             {-1, false, false, ""},
                                             {3e6, false, false, ""}}) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(ExcelSerialToText(c.serial, c.date1904, c.timeOnly), QLatin1String(c.text));
    }
}

namespace {
// The blanks and capitals make quoting necessary, and the two key columns keep the rows apart
// because "id a" is 1 throughout. varchar(10) is narrower than one of the names in the workbook.
const char *kMyTable = "create table \"my table\" (\"id a\" integer, \"Line No\" integer, name varchar(10), "
                       "amount numeric(10,2), born date, note text, primary key (\"id a\", \"Line No\"))";

// The run that both databases share. `query` gives the single value of a select as text, and for a
// delete the error text, empty when it worked. A failed ASSERT leaves this helper but not the test
// that called it.
void CheckWorksheetRun(TDirectDB *db, const std::function<QString(const QString &)> &query)
{
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, WriteWorkbook(false)));
    MessageLog log;
    TTextImporter request;
    // Names in row 3.
    AskForSheet(request, db, QStringLiteral("book.xlsx"), QStringLiteral("my table"), 6, 2, 4,
                QStringLiteral("my table"));
    std::vector<std::pair<int, qint64>> progress;
    const qint64 rows = ImportWorksheet(request, excel, [&](int code, qint64 n) { progress.emplace_back(code, n); });
    // Five rows hold data: 4, 5, 8, 9 and 25. Row 8 is left out because of its "abc", so four
    // arrive.
    EXPECT_EQ(rows, 4) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QLatin1String("Line 8, column 4: \"abc\""))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QLatin1String("Line 5, column 3"))) << log.Text().toStdString();
    // One message for the amount that is no number and one for the name cut to ten characters.
    EXPECT_EQ(log.Errors(), 2);
    ASSERT_FALSE(progress.empty());
    // Progress opens with code -1 and no rows and ends with code 0 and the final count; a caller
    // can rely on these two to start and finish its display.
    EXPECT_EQ(progress.front(), std::make_pair(-1, qint64(0)));
    EXPECT_EQ(progress.back(), std::make_pair(0, qint64(4)));
    EXPECT_EQ(query("select count(*) from \"my table\""), QStringLiteral("4"));
    EXPECT_EQ(query("select name from \"my table\" where \"Line No\" = 1"), QStringLiteral("Grüße 数据"));
    EXPECT_EQ(query("select name from \"my table\" where \"Line No\" = 2"), QStringLiteral("abcdefghij"));
    EXPECT_EQ(query("select born from \"my table\" where \"Line No\" = 2"), QStringLiteral("2024-02-29"));
    EXPECT_EQ(query("select note from \"my table\" where \"Line No\" = 1"), QStringLiteral("TRUE"));
    // Row 9 alone has neither value; row 25 lacks the date but has an amount.
    EXPECT_EQ(query("select count(*) from \"my table\" where amount is null and born is null"), QStringLiteral("1"));
    EXPECT_EQ(query("select name from \"my table\" where \"Line No\" = 5"), QStringLiteral("late"));

    // A positive row count limits the rows taken; names in row 0 start at row 1.
    ASSERT_EQ(query("delete from \"my table\""), QString());
    // The same request and reader serve again although the sheet was read to its end. A limit of 2
    // takes rows 4 and 5, so the highest "Line No" is 2.
    request.rowsToImport = 2;
    EXPECT_EQ(ImportWorksheet(request, excel), 2);
    EXPECT_EQ(query("select max(\"Line No\") from \"my table\""), QStringLiteral("2"));
}
} // namespace

TEST(WorksheetImport, RowsFromTheFourthToTheLastIntoSqlite)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    CheckWorksheetRun(&db, [&](const QString &sql) {
        // A delete has no value to fetch, so it goes through Exec, whose empty result means
        // success; the selects go through QueryScalar.
        return sql.startsWith(QLatin1String("delete")) ? lite.Exec(sql)
                                                       : odbctest::QueryScalar(lite.ConnectionString(), sql);
    });
}

TEST(WorksheetImport, RowsFromTheFourthToTheLastIntoPostgres)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The same create statement runs on both databases, so it has to keep to types that SQLite and
    // PostgreSQL both accept.
    ASSERT_EQ(pg.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);
    CheckWorksheetRun(&db, [&](const QString &sql) {
        return sql.startsWith(QLatin1String("delete")) ? pg.Exec(sql)
                                                       : odbctest::QueryScalar(pg.ConnectionString(), sql);
    });
}

TEST(WorksheetImport, ASheetTheWorkbookLacksOrTooManyFieldsAreRefused)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, WriteWorkbook(false)));
    MessageLog log;
    TTextImporter request;
    request.connection = &db;
    request.textQualifier = QStringLiteral("Missing");
    request.fieldCount = 6;
    request.targetTableName = QStringLiteral("my table");
    // A refused run returns -1, which differs from a run that found no rows, and leaves its reason
    // in lastError.
    EXPECT_EQ(ImportWorksheet(request, excel), -1);
    EXPECT_TRUE(request.lastError.contains(QLatin1String("no worksheet named \"Missing\"")));
    request.textQualifier = QStringLiteral("my table");
    // The table has six columns, so a seventh field has nowhere to go.
    request.fieldCount = 7;
    EXPECT_EQ(ImportWorksheet(request, excel), -1);
    EXPECT_TRUE(request.lastError.startsWith(QLatin1String("7 fields cannot go into the table")));
    // Both refusals come before the first insert, so the table is still empty.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"my table\""), QStringLiteral("0"));
}

// The grid's workbook export read back by the worksheet reader: a text cut
// to the 32,767 characters a cell holds, the empty text as the text cell
// the export writes for it (not a formula without a value), NULL as no cell.
TEST(ExcelWorkbook, TheGridsWorkbookReadsBackCutTextsAndEmptyTexts)
{
    // Row 0 holds the column names. The text "NULL" in the last cell is what a grid shows; the
    // callback passed to WriteXlsxFile marks that cell as NULL, so the word must not reach the
    // workbook.
    const QList<QStringList> rows = {{"Row #", "big", "e"}, {"1", QString(40000, 'x'), ""}, {"2", "short", "NULL"}};
    const QString path = NewPath(QStringLiteral("grid.xlsx"));
    QString error;
    QList<QPoint> cut;
    ASSERT_TRUE(WriteXlsxFile(
        path, [&](int c, int r) { return rows.at(r).at(c); }, 3, 3, &error, [](int c, int r) { return c == 2 && r == 2; },
        {}, {}, &cut))
        << error.toStdString();
    // Points hold the column first and then the row, both from 0, with row 0 for the names: (1, 1)
    // is "big" in the first data row, which the message calls row 1.
    EXPECT_EQ(cut, QList<QPoint>{QPoint(1, 1)});
    EXPECT_EQ(XlsxCutCellsText(cut, [&](int c) { return rows.at(0).at(c); }),
              QStringLiteral("1 value was longer than a workbook cell holds and was cut to 32,767 characters: "
                             "(row 1, column big)"));
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, path)) << excel.GetLastError().toStdString();
    QStringList names;
    excel.GetWorksheetNames(&names);
    // The next checks take the first name, which an empty list does not have.
    ASSERT_EQ(names.size(), 1);
    // The grid's row 1 is the sheet's row 2 because the names take the first one. Of the 40,000
    // characters 32,767 are left.
    EXPECT_EQ(Row(excel, names.first(), 2, 3), (QStringList{"1", QString(32767, 'x'), ""}));
    // NULL and the empty text both read as "", so these rows cannot tell them apart.
    EXPECT_EQ(Row(excel, names.first(), 3, 3), (QStringList{"2", "short", ""}));
    // The empty text is a stored value: no formula without one.
    EXPECT_EQ(excel.FormulaCellsWithoutValue(names.first()), QList<QPoint>());
}

// Formulas whose value the workbook does not hold (a program that writes
// without computing) are counted and named when imported; a formula with a
// stored value, the empty text included, is not.
TEST(WorksheetImport, FormulasWithoutAStoredValueAreNamed)
{
    // Row 2 has a formula with no value element, and beside it a text formula with an empty one,
    // which counts as a stored empty text. Row 3 has a text formula with no value element. In row
    // 4 the value element is empty but the cell is a number, so it counts as not stored.
    const QByteArray sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c><c r="C1" t="inlineStr"><is><t>c</t></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><f>A2*2</f></c><c r="C2" t="str"><f>""</f><v></v></c></row>)"
        R"(<row r="3"><c r="A3"><v>2</v></c><c r="B3"><f>A3*2</f><v>4</v></c><c r="C3" t="str"><f>"x"</f></c></row>)"
        R"(<row r="4"><c r="A4"><v>3</v></c><c r="B4"><f>A4*2</f><v></v></c><c r="C4" t="inlineStr"><is><t>y</t></is></c></row>)"
        R"(</sheetData></worksheet>)";
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("create table f (a integer, b integer, c varchar(5))"), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TExcelOLE excel;
    ASSERT_TRUE(excel.OpenWorkbook(false, WriteHandWorkbook(sheet))) << excel.GetLastError().toStdString();
    MessageLog log;
    TTextImporter request;
    // Three fields, names in row 1, data from row 2 on.
    AskForSheet(request, &db, QStringLiteral("hand.xlsx"), QStringLiteral("Hand"), 3, 0, 2, QStringLiteral("f"));
    EXPECT_EQ(ImportWorksheet(request, excel), 3) << log.Text().toStdString();
    // Points hold the column first while the logged text names the row first: QPoint(2, 4) is
    // "(row 4, column 2)".
    EXPECT_EQ(excel.FormulaCellsWithoutValue(QStringLiteral("Hand")),
              (QList<QPoint>{QPoint(2, 2), QPoint(3, 3), QPoint(2, 4)}));
    EXPECT_TRUE(log.Text().contains(QLatin1String(
        "3 cell(s) of the worksheet hold a formula without a stored value (the workbook was saved by a program that "
        "did not compute it) and were imported as NULL: (row 2, column 2), (row 3, column 3), (row 4, column 2)")))
        << log.Text().toStdString();
    // The three cells share a single message, however many there are.
    EXPECT_EQ(log.Errors(), 1);
    // Rows 2 and 4 have no stored result in column 2; row 3 has its 4.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from f where b is null"),
              QStringLiteral("2"));
}
