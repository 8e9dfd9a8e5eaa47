// The reader of stand-alone reports: what it restores from a report, and
// that cut or damaged reports give a message naming the place, never a crash.
#include "app/startupsettings.h"
#include "reportkit.h"
#include "viewer/exeheader.h"
#include "viewer/reportgrids.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Writes small reports behind a stub file, reads them back and checks the restored grids, the
// header values and the error texts. A fixture builds the report from grids in memory, a read
// helper gathers the results into one struct, and the tests compare that struct with the source
// grids or with an expected message. For damage tests the good report is walked once to find the
// offset of its fields, then fresh copies are cut or overwritten at those offsets. The offsets
// hold only for the stub the report was written with, so the stub size must match the stub folder
// in use. The last test needs no report: it checks viewer helpers on in-memory grids and plain
// strings.
struct ReadOutcome {
    bool headerRead = false;
    TExeHeader header;
    // Counts the grids read completely; the grid on which reading stopped is in neither this
    // number nor the two lists below.
    int gridsRead = 0;
    QString error;
    std::vector<std::unique_ptr<TVirtualGridModel>> grids;
    QStringList captions;
};

// Drives one reader through a report in the order the format demands: the header first, then one
// grid block for each grid the header counted, all from the same reader because each block follows
// the last. It stops at the first failure and keeps what came before, so damage in grid 2 returns
// gridsRead 1 together with the error text. The grids are owned by the result and stay readable
// after the reader is gone.
ReadOutcome ReadReport(const QString &path)
{
    ReadOutcome out;
    TExeGen reader;
    out.headerRead = reader.ReadReportHeader(path, out.header);
    if (!out.headerRead) {
        out.error = reader.GetErrorText();
        return out;
    }
    for (int n = 0; n < out.header.gridCount; ++n) {
        auto grid = std::make_unique<TVirtualGridModel>();
        QString caption;
        if (!reader.ReadGridBlock(grid.get(), caption)) {
            out.error = reader.GetErrorText();
            return out;
        }
        ++out.gridsRead;
        out.captions << caption;
        out.grids.push_back(std::move(grid));
    }
    return out;
}

// Where the fields of a written report lie.
struct FieldPlaces {
    // Same offset as the first entry of headerFields, kept apart for the cases that overwrite the
    // grid count.
    qint64 header = 0;                 // grid count
    std::vector<qint64> headerFields;  // grid count .. include query
    // Offsets from the start of the report. Each points at the four-byte number that opens its
    // field, except indexBytes, which points at the first index record, and end, which lies just
    // behind the grid.
    struct Grid {
        qint64 caption, flags, query, columns, rows, dataSize, indexSize, indexBytes, end;
    };
    std::vector<Grid> grids;
};

// Walks an undamaged report field by field and notes each offset before stepping over the field.
// The calls must mirror the order in which the fields were written: one missing or swapped step
// shifts every later offset. The grid count is taken from the report itself, so a report with a
// damaged count can't be located.
FieldPlaces Locate(const QByteArray &report, qint64 stubSize)
{
    FieldPlaces places;
    reportkit::FieldCursor f(report, stubSize);
    // The first field behind the stub is the boundary; it is stepped over so that the next offset
    // is the grid count.
    f.Bytes();
    places.header = f.At();
    places.headerFields.push_back(f.At());
    const int count = f.Int();
    // Six length-prefixed fields follow the count and two plain numbers follow those, which makes
    // nine header offsets; the title is entry 1.
    for (int i = 0; i < 6; ++i) {
        places.headerFields.push_back(f.At());
        f.Bytes();
    }
    places.headerFields.push_back(f.At());
    f.Int();
    places.headerFields.push_back(f.At());
    f.Int();
    for (int g = 0; g < count; ++g) {
        FieldPlaces::Grid grid{};
        grid.caption = f.At();
        f.Bytes();
        grid.flags = f.At();
        f.Bytes();
        grid.query = f.At();
        f.Bytes();
        grid.columns = f.At();
        f.Int();
        grid.rows = f.At();
        f.Int();
        grid.dataSize = f.At();
        f.Bytes();
        grid.indexSize = f.At();
        // Skips the four-byte length in front of the index, so that record n starts at indexBytes
        // + 8 * n.
        grid.indexBytes = f.At() + 4;
        f.Bytes();
        grid.end = f.At();
        places.grids.push_back(grid);
    }
    return places;
}

// Gives each test its own stub folder and the means to write reports on it.
class ReportReader : public ::testing::Test
{
protected:
    void SetUp() override { GlobalParamChar = QStringLiteral("::"); }

    // Writes a report of the given grids; returns its path.
    QString Write(const std::vector<TVirtualGridModel *> &grids, const QString &connection = QString(),
                  int fontSize = 9)
    {
        const QString target = testenv::NewFolder(QStringLiteral("report")) + QStringLiteral("/report");
        TExeGen writer;
        int n = 0;
        // Captions are numbered from 1 in the order given: "Grid 1", "Grid 2". The grids stay
        // owned by the caller and must live until the report is written.
        for (TVirtualGridModel *grid : grids)
            writer.AddGrid(grid, QStringLiteral("Grid %1").arg(++n));
        EXPECT_TRUE(writer.WriteExecutable(connection, QStringLiteral("Two grids"), {QStringLiteral("remark")}, target,
                                           QStringLiteral("Courier New"), fontSize, true))
            << writer.GetErrorText().toStdString();
        return target;
    }

    // A report of two grids: 3 data columns by 5 rows, and 1 column by 2 rows.
    QString WriteTwoGrids()
    {
        first = reportkit::MakeGrid({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price")}, 5,
                                    QStringLiteral("select id, name, price from t"),
                                    [](int c, int r) { return QStringLiteral("c%1r%2").arg(c).arg(r); });
        second = reportkit::MakeGrid({QStringLiteral("n")}, 2, QStringLiteral("select n from u"),
                                     [](int, int r) { return QString::number(r * 10); });
        return Write({first.get(), second.get()});
    }

    // These three members depend on their order: the guard and the size both use the folder, and
    // members are initialised in the order they are declared.
    QString stubFolder = reportkit::MakeStubFolder();
    reportkit::StubFolderGuard stubGuard{stubFolder};
    // Where the report data begins in a file written on the fixture's stub. It isn't updated when
    // a test switches to another stub folder.
    qint64 stubSize = QFileInfo(stubFolder + QStringLiteral("/Vellomar.dat")).size();
    // Kept as members so that a test can still compare the restored cells with the source grids
    // after the report is written.
    std::unique_ptr<TVirtualGridModel> first;
    std::unique_ptr<TVirtualGridModel> second;
};

// Applies a change to a copy in a new folder and returns the copy's path. The original report
// stays as it was, so one good report serves every case.
QString Damaged(const QString &copyOf, const std::function<void(QByteArray &)> &change)
{
    QByteArray bytes = reportkit::ReadAll(copyOf);
    change(bytes);
    const QString path = testenv::NewFolder(QStringLiteral("damaged")) + QStringLiteral("/report");
    reportkit::WriteAll(path, bytes);
    return path;
}

// Overwrites four bytes in place, low byte first, as the report stores its numbers. There is no
// range check: the caller must pass an offset with at least four bytes left.
void PutInt(QByteArray &bytes, qint64 at, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + at);
}

} // namespace

// What a report restores: header, captions, every cell, the statement as
// typed and the hidden columns; the store takes further writes behind the
// copied data.
TEST_F(ReportReader, RestoresWhatWasSaved)
{
    const QString path = WriteTwoGrids();
    ReadOutcome out = ReadReport(path);
    ASSERT_TRUE(out.headerRead) << out.error.toStdString();
    EXPECT_EQ(out.header.gridCount, 2);
    EXPECT_EQ(out.header.title, QStringLiteral("Two grids"));
    // The remarks come back as one text in which the line ends with CR LF, also when there is just
    // one.
    EXPECT_EQ(out.header.remarks, QStringLiteral("remark\r\n"));
    EXPECT_EQ(out.header.fontName, QStringLiteral("Courier New"));
    EXPECT_EQ(out.header.fontSize, 9);
    EXPECT_TRUE(out.header.includeQuery);
    EXPECT_TRUE(out.header.connectionString.isEmpty());
    ASSERT_EQ(out.gridsRead, 2) << out.error.toStdString();
    EXPECT_EQ(out.captions, (QStringList{QStringLiteral("Grid 1"), QStringLiteral("Grid 2")}));
    TVirtualGridModel *grid = out.grids[0].get();
    // Row 0 holds the headers and column 0 comes before the data, so 5 rows of 3 columns are
    // restored as 6 by 4.
    ASSERT_EQ(grid->RowCount(), 6);
    ASSERT_EQ(grid->ColumnCount(), 4);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(grid->GetCell(c, r), first->GetCell(c, r)) << c << "," << r;
    // Row 2 of the second grid was filled with r * 10, which is 20.
    EXPECT_EQ(out.grids[1]->GetCell(1, 2), QStringLiteral("20"));

    // Rewriting one cell keeps the rest of its row and the corner statement;
    // the new text goes behind the copied bytes.
    const qint64 before = QFileInfo(grid->GetDataFileName()).size();
    reportgrids::CleanHeaderCells(grid);
    grid->SetCell(2, 3, QStringLiteral("changed"));
    EXPECT_EQ(grid->GetCell(1, 0), QStringLiteral("id"));
    EXPECT_EQ(reportgrids::CornerStatement(grid), QStringLiteral("select id, name, price from t"));
    EXPECT_EQ(grid->GetCell(2, 3), QStringLiteral("changed"));
    EXPECT_EQ(grid->GetCell(1, 3), QStringLiteral("c1r3"));
    EXPECT_EQ(grid->GetCell(3, 3), QStringLiteral("c3r3"));
    EXPECT_GT(QFileInfo(grid->GetDataFileName()).size(), before);
}

// The layout's edge cases, one table: a boundary across a 4096-byte block
// edge, hidden columns, an empty grid count, a font size out of range.
TEST_F(ReportReader, EdgeCases)
{
    struct Case {
        const char *name;
        // Length of the stub, which decides where the boundary starts.
        qint64 stubSize;
        std::function<void(TVirtualGridModel &)> prepare;
        int fontSize;
        std::function<void(const ReadOutcome &)> check;
    };
    // In the first case the boundary starts 100 bytes before a block edge counted from ScanStart.
    // It is longer than 100 bytes, so a search that looked at each block alone would miss it.
    const std::vector<Case> cases = {
        {"boundary across a block edge", reportlayout::ScanStart + 4096 - 100, {}, 9,
         [](const ReadOutcome &out) { EXPECT_EQ(out.gridsRead, 1) << out.error.toStdString(); }},
        {"NYNYNN hides 1 and 3", reportlayout::ScanStart + 10,
         [](TVirtualGridModel &grid) {
             grid.HideColumn(1);
             // Hiding renumbers the visible columns. With store column 1 gone, the visible ones
             // are 0, 2, 3 and 4, so index 2 now means store column 3.
             grid.HideColumn(2); // store column 3
             ASSERT_EQ(grid.GetHiddenColumnFlags(), QStringLiteral("NYNYNN"));
         },
         9,
         [](const ReadOutcome &out) {
             ASSERT_EQ(out.gridsRead, 1) << out.error.toStdString();
             TVirtualGridModel *grid = out.grids[0].get();
             EXPECT_EQ(grid->GetHiddenColumnFlags(), QStringLiteral("NYNYNN"));
             // Store columns 0, 2 and 4 remain, so visible column 1 shows c2 and visible column 2
             // shows c4. The hidden cells are still stored, as column 3 shows once all columns are
             // back.
             EXPECT_EQ(grid->ColumnCount(), 3);
             EXPECT_EQ(grid->GetCell(1, 1), QStringLiteral("c2r1"));
             EXPECT_EQ(grid->GetCell(2, 1), QStringLiteral("c4r1"));
             grid->ShowAllColumns();
             EXPECT_EQ(grid->GetCell(3, 1), QStringLiteral("c3r1"));
         }},
        {"font size 0 reads 10", reportlayout::ScanStart + 10, {}, 0,
         [](const ReadOutcome &out) {
             // Writing with such a size succeeds; it is the header read back that holds 10 in its
             // place.
             EXPECT_EQ(out.header.fontSize, 10);
             EXPECT_EQ(out.gridsRead, 1);
         }},
        {"font size 101 reads 10", reportlayout::ScanStart + 10, {}, 101,
         [](const ReadOutcome &out) { EXPECT_EQ(out.header.fontSize, 10); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new stub for each case, set before the report is written. The fixture's stubSize no
        // longer applies here, so this test works without field offsets.
        TExeGen::SetStubFolder(reportkit::MakeStubFolder(c.stubSize));
        auto grid = reportkit::MakeGrid({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, 2,
                                        QStringLiteral("select * from t"),
                                        [](int col, int r) { return QStringLiteral("c%1r%2").arg(col).arg(r); });
        if (c.prepare)
            c.prepare(*grid);
        const QString path = Write({grid.get()}, QString(), c.fontSize);
        c.check(ReadReport(path));
    }
    // No grid at all: the header alone.
    const QString empty = Write({});
    const ReadOutcome out = ReadReport(empty);
    EXPECT_TRUE(out.headerRead);
    EXPECT_EQ(out.header.gridCount, 0);
}

// Cuts and damage in every field of a two-grid report: a text that names the
// damage, the grids before it kept.
TEST_F(ReportReader, DamageIsNamed)
{
    const QString path = WriteTwoGrids();
    const QByteArray bytes = reportkit::ReadAll(path);
    const FieldPlaces at = Locate(bytes, stubSize);
    ASSERT_EQ(at.grids.size(), 2u);

    struct Case {
        std::string name;
        std::function<void(QByteArray &)> change;
        int headerRead; // 1 read, 0 refused, -1 either (a cut near the start may fail the grid count)
        // Grids expected whole before the damage stops the reading.
        int gridsRead;
        // Only the start of the message is compared, so offsets and details behind it may vary.
        const char *error;
    };
    // The changes run later, in the loop at the end. Loop variables are therefore captured by
    // value, while the offsets may be captured by reference because they live as long as the
    // cases.
    std::vector<Case> cases;
    // A cut inside each header field.
    for (size_t i = 0; i < at.headerFields.size(); ++i)
        cases.push_back({"cut in header field " + std::to_string(i),
                         [i, &at](QByteArray &b) { b.truncate(at.headerFields[i] + 2); }, 0, 0,
                         "Report data is damaged: header, "});
    // A cut inside each field of either grid.
    for (int g = 0; g < 2; ++g) {
        const FieldPlaces::Grid &grid = at.grids[size_t(g)];
        // Each cut keeps two more bytes than the offset given, which leaves half of a four-byte
        // number. The two offsets with an addition cut inside the content: dataSize + 6 leaves
        // four bytes of data behind the size, and indexBytes + 3 leaves five bytes of the first
        // eight-byte record.
        for (qint64 field : {grid.caption, grid.flags, grid.query, grid.columns, grid.rows, grid.dataSize,
                             grid.dataSize + 6, grid.indexSize, grid.indexBytes + 3})
            cases.push_back({"cut in grid " + std::to_string(g + 1) + " at " + std::to_string(field - grid.caption),
                             [field](QByteArray &b) { b.truncate(field + 2); }, g == 0 ? -1 : 1, g,
                             g == 0 ? "Report data is damaged: " : "Report data is damaged: grid 2, "});
    }
    const FieldPlaces::Grid &g1 = at.grids[0];
    const FieldPlaces::Grid &g2 = at.grids[1];
    cases.push_back({"title length -1", [&](QByteArray &b) { PutInt(b, at.headerFields[1], -1); }, 0, 0,
                     "Report data is damaged: header, title at offset"});
    cases.push_back({"caption length 2^31-1", [&](QByteArray &b) { PutInt(b, g2.caption, 0x7fffffff); }, 1, 1,
                     "Report data is damaged: grid 2, caption at offset"});
    cases.push_back({"column count 0", [&](QByteArray &b) { PutInt(b, g1.columns, 0); }, 1, 0,
                     "Report data is damaged: grid 1, column count"});
    cases.push_back({"column count huge", [&](QByteArray &b) { PutInt(b, g1.columns, 0x7fffffff); }, 1, 0,
                     "Report data is damaged: grid 1, column count"});
    // The stored count is 4 and becomes 3, while the flags still have the length for 4. The
    // message names the flags, since the mismatch shows up there.
    cases.push_back({"flags of the wrong length", [&](QByteArray &b) { PutInt(b, g1.columns, 3); }, 1, 0,
                     "Report data is damaged: grid 1, hidden-column flags"});
    cases.push_back({"rows past the index", [&](QByteArray &b) { PutInt(b, g2.rows, 100); }, 1, 1,
                     "Report data is damaged: grid 2, row count"});
    // The count includes the header row, so even a grid without data has at least 1.
    cases.push_back({"rows 0", [&](QByteArray &b) { PutInt(b, g2.rows, 0); }, 1, 1,
                     "Report data is damaged: grid 2, row count"});
    cases.push_back({"a record past the data",
                     [&](QByteArray &b) {
                         // An index record is an offset followed by a length, four bytes each.
                         // Record 5 is set to start at dataSize - 2 with length 4, so it ends two
                         // bytes behind the data.
                         const qint32 dataSize = qFromLittleEndian<qint32>(b.constData() + g1.dataSize);
                         PutInt(b, g1.indexBytes + 8 * 5, dataSize - 2);
                         PutInt(b, g1.indexBytes + 8 * 5 + 4, 4);
                     },
                     1, 0, "Report data is damaged: grid 1, index file record"});
    cases.push_back({"an odd record length", [&](QByteArray &b) { PutInt(b, g1.indexBytes + 4, 3); }, 1, 0,
                     "Report data is damaged: grid 1, index file record"});
    cases.push_back({"data size past the file", [&](QByteArray &b) { PutInt(b, g2.dataSize, 1 << 30); }, 1, 1,
                     "Report data is damaged: grid 2, data file size"});
    cases.push_back({"data size -1", [&](QByteArray &b) { PutInt(b, g2.dataSize, -1); }, 1, 1,
                     "Report data is damaged: grid 2, data file size"});
    // Refused in the header already, before any grid block is tried.
    cases.push_back({"1,000,000 grids", [&](QByteArray &b) { PutInt(b, at.header, 1000000); }, 0, 0,
                     "Report data is damaged: header, grid count"});
    cases.push_back({"negative grid count", [&](QByteArray &b) { PutInt(b, at.header, -5); }, 0, 0,
                     "Report data is damaged: header, grid count"});
    cases.push_back({"empty file", [](QByteArray &b) { b.clear(); }, 0, 0,
                     "Could not find data boundary in the input file."});
    cases.push_back({"stub alone", [&](QByteArray &b) { b.truncate(stubSize); }, 0, 0,
                     "Could not find data boundary in the input file."});
    // The boundary has started but isn't complete, which counts the same as no boundary at all.
    cases.push_back({"boundary cut short", [&](QByteArray &b) { b.truncate(stubSize + 100); }, 0, 0,
                     "Could not find data boundary in the input file."});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOutcome out = ReadReport(Damaged(path, c.change));
        // With -1 both results are accepted and only the grid count and the message are checked.
        if (c.headerRead >= 0) {
            EXPECT_EQ(out.headerRead, c.headerRead == 1) << out.error.toStdString();
        }
        EXPECT_EQ(out.gridsRead, c.gridsRead) << out.error.toStdString();
        EXPECT_TRUE(out.error.startsWith(QString::fromLatin1(c.error))) << out.error.toStdString();
        // The grids read before the damage are whole.
        if (c.gridsRead >= 1 && !out.grids.empty()) {
            // The last cell of the first grid, so its data must have been restored to the end.
            EXPECT_EQ(out.grids[0]->GetCell(3, 5), QStringLiteral("c3r5"));
        }
    }
}

// Random single-byte changes behind the stub: every read ends, with grids or
// with a message, never with a crash.
TEST_F(ReportReader, ByteFlipsNeverCrash)
{
    const QString path = WriteTwoGrids();
    const QByteArray bytes = reportkit::ReadAll(path);
    // The fixed seed gives the same flips in every run, so a failure can be repeated.
    QRandomGenerator random(4711);
    for (int i = 0; i < 300; ++i) {
        // The upper bound is exclusive: offsets run from the first byte behind the stub to the
        // last byte of the file.
        const qint64 at = stubSize + random.bounded(int(bytes.size() - stubSize));
        const char value = char(random.bounded(256));
        const ReadOutcome out = ReadReport(Damaged(path, [at, value](QByteArray &b) { b[at] = value; }));
        // A flip may be harmless, for instance inside a cell's text, so a message is required only
        // when something is missing. The count compared is the one read from the changed file.
        if (!out.headerRead || out.gridsRead < out.header.gridCount) {
            EXPECT_FALSE(out.error.isEmpty()) << "byte " << at;
        }
        // Reading the cells matters too: a changed index or text may pass the reader and first be
        // used here.
        for (const auto &grid : out.grids)
            for (int r = 0; r < grid->RowCount(); ++r)
                for (int c = 0; c < grid->ColumnCount(); ++c)
                    grid->GetCell(c, r); // readable, whatever it holds
    }
}

// The viewer's own helpers: numeric columns, the Debug text, the switches.
TEST(ReportGrids, NumericColumnsAndSwitches)
{
    struct Column {
        const char *name;
        QStringList cells;
        bool numeric;
    };
    // Blanks and 0 don't speak against a numeric column, but they don't make one either: at least
    // one other number is needed, and one word is enough to refuse.
    const std::vector<Column> columns = {
        {"numbers, a blank and 0", {QStringLiteral("10"), QStringLiteral("9"), QString(), QStringLiteral("0")}, true},
        {"a number and a word", {QStringLiteral("10"), QStringLiteral("abc")}, false},
        {"blanks and 0 only", {QStringLiteral("  "), QStringLiteral("0")}, false},
        {"the old sentinel is a number", {QStringLiteral("-87654321"), QStringLiteral("5")}, true},
        {"decimals", {QStringLiteral("1.5"), QStringLiteral("-2.25")}, true},
    };
    for (const Column &c : columns) {
        SCOPED_TRACE(c.name);
        auto grid = reportkit::MakeGrid({QStringLiteral("x")}, int(c.cells.size()), QString(),
                                        [&c](int, int r) { return c.cells.at(r - 1); });
        EXPECT_EQ(reportgrids::IsNumericColumn(grid.get(), 1), c.numeric);
    }

    // The mask has one star per character of the password. Braces are not counted and a semicolon
    // inside them doesn't end the value, so {a;b} gives three stars. Braces around other values,
    // such as the driver, stay.
    struct Masked {
        const char *given;
        const char *shown;
    };
    for (const Masked &m : std::vector<Masked>{
             {"DSN=x;UID=u;PWD={a;b};Password=c", "DSN=x;UID=u;PWD=***;Password=*"},
             {"DRIVER={SQLite3};Database=/tmp/a b.db", "DRIVER={SQLite3};Database=/tmp/a b.db"},
             {"", ""},
         })
        EXPECT_EQ(reportgrids::MaskedConnectionString(QString::fromLatin1(m.given)), QString::fromLatin1(m.shown));

    // Switches are matched with their exact case and the leading dash.
    EXPECT_TRUE(reportgrids::HasDebugSwitch({QStringLiteral("report"), QStringLiteral("-g")}));
    EXPECT_FALSE(reportgrids::HasDebugSwitch({QStringLiteral("report"), QStringLiteral("-G")}));
    EXPECT_FALSE(reportgrids::HasDebugSwitch({QStringLiteral("report"), QStringLiteral("/g")}));
    EXPECT_TRUE(reportgrids::IsDevMode({QStringLiteral("-dev")}));
    EXPECT_FALSE(reportgrids::IsDevMode({QStringLiteral("-Dev")}));
}
