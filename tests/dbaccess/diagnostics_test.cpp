// Diagnostics of a connection: the error lines, pages of message boxes, the
// error list, notifications of the owner and the warnings' rules.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "app/startupsettings.h"

#include <QCoreApplication>

namespace {
// States run from 42001 to 42005 and each message is 511 times one letter, b to f, so a test can
// tell which record landed on which page.
QList<OdbcErrorRecord> FiveLongRecords()
{
    QList<OdbcErrorRecord> records;
    for (int i = 1; i <= 5; ++i)
        records.append({QStringLiteral("4200%1").arg(i), QString(511, QChar(u'a' + i)), 1, false});
    return records;
}

// A connection to nothing: diagnostics work without a link.
std::unique_ptr<TDirectDB> Unconnected(bool quiet, QObject *owner = nullptr)
{
    BoxRecorder boxes; // the refused connection may report
    return std::make_unique<TDirectDB>(owner, QStringLiteral("u"), QString(), QStringLiteral("NoSuchDsnAnywhere"),
                                       quiet, false);
}
} // namespace

// GoogleTest instantiates parameters per suite, so the driver tests need a fixture name of their
// own. The plain Diagnostics tests need no link and run once.
class DiagnosticsDb : public DriverTest
{
};

// The native code is the server's own number as its manuals list it: in decimal.
TEST(Diagnostics, ErrorLineShowsTheNativeCodeInDecimal)
{
    EXPECT_EQ(odbcdiag::NativeCodeText(1205), QStringLiteral("1205"));
    EXPECT_EQ(odbcdiag::NativeCodeText(0), QStringLiteral("0"));
    EXPECT_EQ(odbcdiag::NativeCodeText(-1), QStringLiteral("-1"));
    // The length checked below is 16 for "SQL Error State:", 5 for the state, 21 up to the native
    // code, 1 for the code, 14 up to the message and 511 for the message: 568.
    EXPECT_EQ(odbcdiag::ErrorLine({QStringLiteral("40001"), QStringLiteral("[x]deadlock"), 1205, false}),
              QStringLiteral("SQL Error State:40001, Native Error Code: 1205, ODBC Error: [x]deadlock"));
    // A 511-character message with native code 1 makes a line of 568 characters.
    EXPECT_EQ(odbcdiag::ErrorLine(FiveLongRecords().first()).size(), 568);
}

TEST(Diagnostics, PagesCloseBeforeTheyReach2048Characters)
{
    QStringList lines;
    for (const OdbcErrorRecord &r : FiveLongRecords())
        lines << odbcdiag::ErrorLine(r);
    // Three lines of 568 with two newlines make 1706 characters; a fourth would make 2275, so it
    // opens the second page, which ends at 1137.
    const QStringList pages = odbcdiag::SplitIntoPages(lines);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], lines.mid(0, 3).join(QLatin1Char('\n')));
    EXPECT_EQ(pages[1], lines.mid(3).join(QLatin1Char('\n')));
    for (const QString &page : pages)
        EXPECT_LE(page.size(), 2047);

    // Exactly at the limit: a page of 2047 characters is kept, one more closes it.
    EXPECT_EQ(odbcdiag::SplitIntoPages({QString(1000, 'a'), QString(1046, 'b')}).size(), 1);
    // 1000 characters, one newline and 1047 make 2048, one over the limit. The newline counts
    // towards the page.
    EXPECT_EQ(odbcdiag::SplitIntoPages({QString(1000, 'a'), QString(1047, 'b')}).size(), 2);
    // No lines give no page at all, not one empty page; a caller that shows a box per page then
    // shows none.
    EXPECT_TRUE(odbcdiag::SplitIntoPages({}).isEmpty());
}

TEST(Diagnostics, FiveLongRecordsGiveTwoBoxesAndOneListOfFive)
{
    MessageRecorder owner;
    auto db = Unconnected(false, &owner);
    // The failed connection may already have sent messages to the owner. They are dropped so that
    // the counts below belong to PublishErrors alone.
    owner.Messages.clear();
    BoxRecorder boxes;
    const QString text = db->PublishErrors(FiveLongRecords(), 0, true);

    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("ODBC Error"));
    EXPECT_EQ(boxes.Requests()[0].text.count(QLatin1Char('\n')), 2); // records 1 to 3
    EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("SQL Error State:42001,")));
    EXPECT_TRUE(boxes.Requests()[1].text.startsWith(QStringLiteral("SQL Error State:42004,")));
    // The text of all records is returned; the pages only split the boxes.
    EXPECT_EQ(text, boxes.Requests()[0].text + QLatin1Char('\n') + boxes.Requests()[1].text);
    EXPECT_EQ(text.count(QStringLiteral("SQL Error State:")), 5);
    const QList<OdbcErrorRecord> list = db->GetErrorList();
    ASSERT_EQ(list.size(), 5);
    for (const OdbcErrorRecord &r : list)
        EXPECT_TRUE(r.shown);
    // The last state and native code come from the last record of the list, not from the first.
    EXPECT_EQ(db->LastSqlState(), QStringLiteral("42005"));
    EXPECT_EQ(db->LastNativeError(), 1);
    // The owner is told once per call, however many records or boxes there were: here five records
    // and two boxes give one message.
    EXPECT_EQ(owner.Count(3024), 1);
}

TEST(Diagnostics, QuietConnectionShowsOnlyWhenForced)
{
    MessageRecorder owner;
    auto db = Unconnected(true, &owner);
    owner.Messages.clear();
    {
        // Each block has its own recorder, so the box counts start again at zero, while the
        // owner's messages add up over both blocks.
        BoxRecorder boxes;
        const QString text = db->PublishErrors(FiveLongRecords(), 0, true);
        EXPECT_EQ(boxes.Count(), 0);
        EXPECT_TRUE(text.startsWith(QStringLiteral("SQL Error State:42001,")));
        // Four newlines join five lines: the returned text is complete although no box was shown,
        // and the records stay marked as not shown.
        EXPECT_EQ(text.count(QLatin1Char('\n')), 4);
        for (const OdbcErrorRecord &r : db->GetErrorList())
            EXPECT_FALSE(r.shown);
        EXPECT_EQ(owner.Count(3024), 1);
    }
    {
        BoxRecorder boxes;
        db->PublishErrors(FiveLongRecords().mid(0, 1), 2, false);
        EXPECT_EQ(boxes.Count(), 1); // mode 2 shows the box even on a quiet connection
        EXPECT_TRUE(db->GetErrorList().first().shown);
        EXPECT_EQ(owner.Count(3024), 1); // notify off
    }
}

TEST(Diagnostics, NoRecordsGiveNoBoxButStillNotify)
{
    MessageRecorder owner;
    auto db = Unconnected(false, &owner);
    owner.Messages.clear();
    BoxRecorder boxes;
    // With a null handle there is nothing to read the diagnostics from, so text, list and boxes
    // stay empty. The owner is still notified, because the notification depends on the call and
    // not on the records.
    EXPECT_EQ(db->ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, SQL_NULL_HANDLE, 0, true), QString());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(db->GetErrorList().isEmpty());
    EXPECT_EQ(owner.Count(3024), 1);
}

TEST(Diagnostics, ErrorListTextJoinsMessagesAndCanStripTags)
{
    auto db = Unconnected(true);
    db->PublishErrors({{QStringLiteral("42S02"), QStringLiteral("[unixODBC][Driver]no such table"), 7, false},
                       {QStringLiteral("01000"), QStringLiteral("second"), 0, false}},
                      0, false);
    // The list text holds the messages only, without state or native code, and joins them with
    // "\r\n", unlike the "\n" of the text PublishErrors returns.
    EXPECT_EQ(db->GetErrorListText(false), QStringLiteral("[unixODBC][Driver]no such table\r\nsecond"));
    // Both leading bracketed tags go, not just the first; a message without tags is left as it is.
    EXPECT_EQ(db->GetErrorListText(true), QStringLiteral("no such table\r\nsecond"));
}

TEST_P(DiagnosticsDb, DriverErrorsReachTheListTheBoxAndTheOwner)
{
    MessageRecorder owner;
    BoxRecorder boxes;
    auto db = Open(false, &owner);
    ASSERT_TRUE(db->connected);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_FALSE(db->ExecDirect(QStringLiteral("select * from no_such_table_here")));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("ODBC Error"));
    EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("SQL Error State:")));
    // Drivers differ in how many records they return for one failure, so the checks look at the
    // first and last record instead of a fixed count.
    const QList<OdbcErrorRecord> list = db->GetErrorList();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().sqlState.size(), 5);
    EXPECT_TRUE(list.first().message.contains(QStringLiteral("no_such_table_here")));
    EXPECT_TRUE(list.first().shown);
    EXPECT_EQ(db->LastSqlState(), list.last().sqlState);
    // Messages sent while connecting were not cleared here, so only a lower bound can be checked.
    EXPECT_GE(owner.Count(3024), 1);
}

// The server's error numbers reach the box as the server gives them: MariaDB's
// 1064 (syntax) and 1146 (no such table), never 428 or 47A.
TEST_P(DiagnosticsDb, NativeCodesReachTheBoxInDecimal)
{
    BoxRecorder boxes;
    auto db = Open(false);
    ASSERT_TRUE(db->connected);
    for (const QString &sql : {QStringLiteral("selec 1 frm nowhere"), QStringLiteral("select * from no_such_table_here")}) {
        // One recorder serves both statements, so each failure is measured as one box more than
        // before.
        const int before = boxes.Count();
        EXPECT_FALSE(db->ExecDirect(sql));
        ASSERT_EQ(boxes.Count(), before + 1);
        const QList<OdbcErrorRecord> list = db->GetErrorList();
        ASSERT_FALSE(list.isEmpty());
        const QString text = boxes.Requests().last().text;
        // The comma after the number makes the match exact at its end: a code of 106 would not be
        // found in a text showing 1064.
        EXPECT_TRUE(text.contains(QStringLiteral("Native Error Code: %1,").arg(list.first().nativeError)))
            << text.toStdString();
        if (IsMariaDb()) {
            // The blank after "selec" matters: "select * ..." has a "t" there, so only the
            // misspelt statement is expected to give 1064.
            const int expected = sql.startsWith(QLatin1String("selec ")) ? 1064 : 1146;
            EXPECT_EQ(list.first().nativeError, expected);
            EXPECT_TRUE(text.contains(QStringLiteral("Native Error Code: %1,").arg(expected))) << text.toStdString();
        }
    }
}

TEST_P(DiagnosticsDb, WarningsSwitchedOffLeaveThePreviousErrorsInPlace)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    db->PublishErrors({{QStringLiteral("42000"), QStringLiteral("earlier failure"), 3, false}}, 0, false);
    // The switch is shared by the whole process. It is set for this one call and put back before
    // the checks, because a failing ASSERT leaves the test at once.
    const bool before = GlobalShowWarnings;
    GlobalShowWarnings = false;
    // With warnings off the call must return before it touches the list; otherwise it would
    // replace the earlier failure that the caller may still want to read.
    EXPECT_EQ(db->ReportWarnings(SQL_SUCCESS_WITH_INFO, SQL_HANDLE_STMT, db->StatementHandle(), 0), QString());
    GlobalShowWarnings = before;
    ASSERT_EQ(db->GetErrorList().size(), 1);
    EXPECT_EQ(db->GetErrorList().first().message, QStringLiteral("earlier failure"));
}

TEST_P(DiagnosticsDb, WarningsWithoutRecordsEmptyTheListAndTellNoOne)
{
    MessageRecorder owner;
    auto db = Open(true, &owner);
    ASSERT_TRUE(db->connected);
    db->PublishErrors({{QStringLiteral("42000"), QStringLiteral("earlier failure"), 3, false}}, 0, false);
    owner.Messages.clear();
    const bool before = GlobalShowWarnings;
    GlobalShowWarnings = true;
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("select 1")));
    // The statement succeeded without diagnostics, but the return code passed in claims there is
    // information. This reaches the case of zero records: the old list is emptied and message 3034
    // is not sent. The statement is closed only afterwards, since its handle is read here.
    EXPECT_EQ(db->ReportWarnings(SQL_SUCCESS_WITH_INFO, SQL_HANDLE_STMT, db->StatementHandle(), 0), QString());
    GlobalShowWarnings = before;
    db->CloseStatement();
    EXPECT_TRUE(db->GetErrorList().isEmpty());
    EXPECT_EQ(owner.Count(3034), 0);
}

// Each TEST_P above runs once per driver, under names such as
// Drivers/DiagnosticsDb.NativeCodesReachTheBoxInDecimal/Sqlite.
INSTANTIATE_TEST_SUITE_P(Drivers, DiagnosticsDb, AllTestDrivers(), DriverName);
