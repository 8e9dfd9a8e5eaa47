// "Character Formats" over the data folder's "sFormat.dat" (its two columns
// 46 % of the grid each, loading into the grid, "&Ok" saving, "&Cancel"
// writing nothing, a failed write kept from the old file) and "List of
// fields" returning the selected column.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "filesizelimit.h"
#include "uiwait.h"
#include "app/datafolder.h"
#include "design/charformats.h"
#include "design/ui/frmcharformat.h"
#include "design/ui/frmpickfields.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Drives two modal dialogs through their real controls and checks what they load, save and return.
// The tests for the first dialog share one file on disk: a test seeds or reads it directly, while
// Run opens a fresh dialog that loads it, edits the grid and presses a button. The picker tests
// instead create a table on a live connection and compare the listed and returned columns, once
// per driver. In both halves the actions are registered before the blocking call, since that call
// returns only once the dialog has closed.
class CharFormatWindow : public ::testing::Test
{
protected:
    // Removed before as well as after, so a leftover file cannot fill the grid of a test that
    // expects it empty.
    void SetUp() override { QFile::remove(File()); }
    void TearDown() override { QFile::remove(File()); }
    // The dialog is given no path, so this must stay the same file it opens by itself.
    static QString File() { return GetDataFolder() + QStringLiteral("sFormat.dat"); }
    static void WriteFormats(int count)
    {
        QList<TCharFormat> formats;
        for (int i = 0; i < count; ++i)
            formats << TCharFormat{QStringLiteral("F%1").arg(i), QStringLiteral("#%1").arg(i)};
        QString error;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(WriteCharFormats(File(), formats, &error));
    }
    static QByteArray Bytes()
    {
        QFile f(File());
        // The marker keeps a missing file distinct from an empty one, which reads as an empty
        // array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Runs Execute; `act` works on the shown grid, then `button` closes it.
    static bool Run(const std::function<void(QTableWidget *)> &act, const char *button)
    {
        TfrmCharFormat dialog;
        uitest::WhenVisible(QStringLiteral("frmCharFormat"), [&](QWidget *w) {
            act(uitest::Child<QTableWidget>(w, "grdMain"));
            QTest::mouseClick(uitest::Child<QPushButton>(w, button), Qt::LeftButton);
            // Without this, Execute would never return after a refused save; rejecting makes Run
            // return false.
            if (w->isVisible()) // a refused "&Ok" leaves it open
                static_cast<QDialog *>(w)->reject();
        });
        return dialog.Execute();
    }
};

TEST_F(CharFormatWindow, LoadsLeavingThreeEmptyRowsBelowTheLastFormat)
{
    // Rows are the header, the stored formats and three empty rows, but at least 100: 96 + 1 + 3 =
    // 100, and 100 + 1 + 3 = 104.
    struct Case {
        int stored;
        int rows; // with the header row
    } cases[] = {{0, 100}, {96, 100}, {100, 104}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFormats(c.stored);
        // Stays -1 if the callback never runs, so the check below fails.
        int rows = -1;
        QString last, below;
        Run(
            [&](QTableWidget *grid) {
                // Each column takes 46 % of the grid's width.
                EXPECT_GT(grid->width(), 200);
                // Whole-number arithmetic, multiplied first: a width of 333 gives 15318 / 100 =
                // 153.
                EXPECT_EQ(grid->columnWidth(0), grid->width() * 46 / 100);
                EXPECT_EQ(grid->columnWidth(1), grid->width() * 46 / 100);
                rows = grid->rowCount() + 1;
                // With nothing stored, the row index would be -1 and item() would return null.
                if (c.stored > 0) {
                    last = grid->item(c.stored - 1, 0)->text();
                    below = grid->item(c.stored, 0) ? grid->item(c.stored, 0)->text() : QString();
                }
            },
            "btnCancel");
        EXPECT_EQ(rows, c.rows);
        if (c.stored > 0) {
            EXPECT_EQ(last, QStringLiteral("F%1").arg(c.stored - 1));
            EXPECT_EQ(below, QString());
        }
    }
}

TEST_F(CharFormatWindow, OkSavesCancelWritesNothing)
{
    // Blanks round-trip: the description read back trimmed, the format whole.
    EXPECT_TRUE(Run(
        [](QTableWidget *grid) {
            grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("  Badge")));
            grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral(" B-### ")));
            // A description without a format is dropped on saving, hence the single line expected
            // below.
            grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("no format")));
        },
        "btnOk"));
    const QStringList lines = ReadCharFormatLines(File());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), CharFormatLine(QStringLiteral("  Badge"), QStringLiteral(" B-### ")));
    EXPECT_EQ(SplitCharFormatLine(lines.first()).description, QStringLiteral("Badge"));
    EXPECT_EQ(SplitCharFormatLine(lines.first()).format, QStringLiteral(" B-### "));

    const QByteArray before = Bytes();
    EXPECT_FALSE(Run([](QTableWidget *grid) { grid->item(0, 1)->setText(QStringLiteral("changed")); }, "btnCancel"));
    EXPECT_EQ(Bytes(), before);

    // Every row cleared and "&Ok": no formats are left.
    EXPECT_TRUE(Run([](QTableWidget *grid) { grid->item(0, 0)->setText(QString()); }, "btnOk"));
    // Only the description was blanked, so a row lacking either cell is not saved. The file itself
    // remains, with no content.
    EXPECT_EQ(Bytes(), QByteArray());
}

TEST_F(CharFormatWindow, AFailedWriteShowsABoxAndKeepsTheOldFile)
{
    WriteFormats(3);
    const QByteArray before = Bytes();
    BoxRecorder boxes;
    // Set after the old file is written, so it affects only the dialog's save, whose 300-character
    // format exceeds 64.
    FileSizeLimit limit(64);
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(Run([](QTableWidget *grid) { grid->item(0, 1)->setText(QString(300, QLatin1Char('#'))); },
                     "btnOk"));
    ASSERT_EQ(boxes.Count(), 1) << Bytes().size();
    EXPECT_TRUE(boxes.Requests().first().text.startsWith(QStringLiteral("Could not write ")));
    EXPECT_EQ(Bytes(), before);
}

class PickFieldsWindow : public DriverTest
{
};

TEST_P(PickFieldsWindow, CloseReturnsTheSelectedColumnOrNothing)
{
    ASSERT_EQ(Exec(QStringLiteral("create table picked (first_col integer, second_col varchar(5))")), QString());
    std::unique_ptr<TDirectDB> db = Open();
    // Row 1 must return the second column; -1 leaves the list without a selection and must return
    // an empty string.
    for (int row : {1, -1}) {
        SCOPED_TRACE(row);
        TfrmPickFields picker;
        QStringList listed;
        uitest::WhenVisible(QStringLiteral("frmPickFields"), [&](QWidget *w) {
            auto *list = uitest::Child<QListWidget>(w, "lstMain");
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            if (row >= 0)
                list->setCurrentRow(row);
            QTest::mouseClick(uitest::Child<QPushButton>(w, "btnClose"), Qt::LeftButton);
        });
        const QString picked = picker.PickField(db.get(), QStringLiteral("picked"));
        EXPECT_EQ(listed, QStringList({QStringLiteral("first_col"), QStringLiteral("second_col")}));
        EXPECT_EQ(picked, row >= 0 ? QStringLiteral("second_col") : QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, PickFieldsWindow, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

} // namespace
