// The "Query Parameter" dialog, driven through its controls on the offscreen
// platform with the type list of a real SQLite connection.
#include "query/ui/frmparam.h"

#include "ui/uiwait.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Each test hands the dialog a script with "::" markers and the type list of a live SQLite
// connection, acts on the controls from a callback, then checks the rewritten script, the marker
// count and the message boxes raised. The dialog belongs to the fixture, so values entered in one
// run are still there for the next run of the same test. GoogleTest builds a new fixture per test,
// so they don't leak into other tests.
class ParamDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
    }

    // The index of the first data-type entry whose visible text begins with `start`.
    int EntryIndex(const QString &start) const
    {
        // The match is a case-sensitive prefix and the first hit wins, so a short start such as
        // "Num" is enough to find a numeric entry.
        for (int i = 0; i < dialog.cmbDataType->count(); ++i)
            if (dialog.cmbDataType->itemText(i).startsWith(start))
                return i;
        // A combo box without a selection also reports -1, so a test should first check that the
        // entry exists before comparing it with currentIndex().
        return -1;
    }

    // Runs the dialog on `script`, with `drive` acting on it once shown.
    bool Execute(QString *script, int *count, std::function<void(TfrmParam *)> drive)
    {
        // The callback has to be registered before the call below, which returns only after the
        // callback has pressed OK or Cancel.
        if (drive)
            uitest::WhenVisible(QStringLiteral("frmParam"),
                                [drive](QWidget *w) { drive(static_cast<TfrmParam *>(w)); });
        return dialog.Execute(script, count, db->TypeInfoList(), QStringLiteral("::"));
    }

    BoxRecorder boxes;
    FreshSqliteDb lite;
    // Members are destroyed in reverse order, so the dialog goes first, then this connection, and
    // only then the database it was opened on.
    std::unique_ptr<TDirectDB> db;
    TfrmParam dialog;
};
} // namespace

TEST_F(ParamDialogTest, NoMarkerNoDialog)
{
    QString script = QStringLiteral("select 1 -- ::inside a comment\n/* ::x */");
    // Starting from -1 shows that the 0 expected below was really written by Execute.
    int count = -1;
    EXPECT_TRUE(dialog.Execute(&script, &count, db->TypeInfoList(), QStringLiteral("::")));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(script, QStringLiteral("select 1 -- ::inside a comment\n/* ::x */"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Query Parameter"));
}

TEST_F(ParamDialogTest, EachMarkerFilledWithItsOwnValueThenRemembered)
{
    ASSERT_FALSE(ParamDataTypeEntries(db->TypeInfoList()).isEmpty()) << "the driver lists no types";
    // One name is the start of the other: replacing the text "::a" blindly would also hit "::ab"
    // and leave "12b". The marker in the trailing comment must be neither listed nor counted.
    QString script = QStringLiteral("select * from t where a = ::a and b = ::ab -- ::c");
    int count = 0;
    QStringList listed;
    const bool ok = Execute(&script, &count, [&](TfrmParam *d) {
        for (int i = 0; i < d->lstMain->count(); ++i)
            listed << d->lstMain->item(i)->text();
        EXPECT_GE(EntryIndex(QStringLiteral("Numeric")), 0);
        EXPECT_GE(EntryIndex(QStringLiteral("Character")), 0);
        EXPECT_GE(EntryIndex(QStringLiteral("Date time")), 0);
        // Typing a number into an untyped parameter offers the numeric family.
        EXPECT_EQ(d->lstMain->currentRow(), 0);
        QTest::keyClicks(d->txtPValue, QStringLiteral("12"));
        EXPECT_EQ(d->cmbDataType->currentIndex(), EntryIndex(QStringLiteral("Num")));
        QTest::keyClick(d->txtPValue, Qt::Key_Return); // on to the next parameter
        EXPECT_EQ(d->lstMain->currentRow(), 1);
        EXPECT_EQ(d->txtPValue->text(), QString());
        QTest::keyClicks(d->txtPValue, QStringLiteral("O'Brien"));
        EXPECT_EQ(d->cmbDataType->currentIndex(), EntryIndex(QStringLiteral("Char")));
        QTest::keyClick(d->txtPValue, Qt::Key_Return); // the last: focus to OK, nothing closes
        EXPECT_TRUE(d->isVisible());
        d->btnOk->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
    // The numeric value goes in bare, while the character value is quoted and its apostrophe
    // doubled: O'Brien becomes 'O''Brien'.
    EXPECT_EQ(script, QStringLiteral("select * from t where a = 12 and b = 'O''Brien' -- ::c"));
    EXPECT_EQ(boxes.Count(), 0);

    // A later script with a known name offers its value and data type again.
    script = QStringLiteral("select ::ab, ::d");
    QString offered;
    // EntryIndex never returns -2, so the comparison below fails if the callback did not run.
    int offeredType = -2;
    ASSERT_TRUE(Execute(&script, &count, [&](TfrmParam *d) {
        // Sorted at the last OK: ab before a, and new names after.
        EXPECT_EQ(d->lstMain->item(0)->text(), QStringLiteral("ab"));
        offered = d->txtPValue->text();
        offeredType = d->cmbDataType->currentIndex();
        d->lstMain->setCurrentRow(1);
        EXPECT_EQ(d->txtPValue->text(), QString());
        d->txtPValue->setText(QStringLiteral("5"));
        d->cmbDataType->setCurrentIndex(EntryIndex(QStringLiteral("Num")));
        d->btnOk->click();
    }));
    EXPECT_EQ(offered, QStringLiteral("O'Brien"));
    EXPECT_EQ(offeredType, EntryIndex(QStringLiteral("Char")));
    EXPECT_EQ(script, QStringLiteral("select 'O''Brien', 5"));
}

TEST_F(ParamDialogTest, CancelLeavesTheTextButKeepsWhatWasTyped)
{
    const QString original = QStringLiteral("delete from t where id = ::id");
    QString script = original;
    int count = 0;
    EXPECT_FALSE(Execute(&script, &count, [](TfrmParam *d) {
        QTest::keyClicks(d->txtPValue, QStringLiteral("77"));
        d->btnCancel->click();
    }));
    EXPECT_EQ(script, original);
    // The marker is counted even though the dialog was cancelled.
    EXPECT_EQ(count, 1);
    ASSERT_NE(dialog.Parameters().Params().size(), 0);
    EXPECT_EQ(dialog.Parameters().Params().at(0).value, QStringLiteral("77"));
}

TEST_F(ParamDialogTest, RefusedOrUnansweredValuesKeepTheDialogOpen)
{
    const QString original = QStringLiteral("delete from t where id = ::id");
    QString script = original;
    int count = 0;
    // Queued ahead of time because the question comes up in the middle of the OK click inside the
    // callback.
    boxes.QueueAnswer(1); // No to the question about the missing data type
    bool stayedOpen = false;
    bool refusedStayedOpen = false;
    EXPECT_TRUE(Execute(&script, &count, [&](TfrmParam *d) {
        d->txtPValue->setText(QStringLiteral("1 or 1=1"));
        // Cleared after the text is set, since entering a value can itself select a data type.
        d->cmbDataType->setCurrentIndex(-1);
        d->btnOk->click(); // no data type: asked, No
        // Recorded here and checked after Execute, when the dialog has closed and its visibility
        // no longer tells anything.
        stayedOpen = d->isVisible();
        d->cmbDataType->setCurrentIndex(EntryIndex(QStringLiteral("Num")));
        d->btnOk->click(); // not a number: refused
        refusedStayedOpen = d->isVisible();
        d->txtPValue->setText(QStringLiteral("3"));
        d->btnOk->click();
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(refusedStayedOpen);
    EXPECT_EQ(script, QStringLiteral("delete from t where id = 3"));
    const QList<BoxRequest> asked = boxes.Requests();
    // One box for the missing type and one for the bad number; the final OK with 3 adds none. The
    // size must hold before at(0) and at(1) are read.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0).kind, BoxKind::Confirmation);
    EXPECT_EQ(asked.at(0).text,
              QStringLiteral("You did not specify the data type for parameter: 'id'. Do you wish to continue?"));
    EXPECT_EQ(asked.at(1).kind, BoxKind::Error);
    EXPECT_TRUE(asked.at(1).text.contains(QStringLiteral("is not a number")));
}
