/*
 * Turns what a statement left behind into text and flags: a row count into a history kind and
 * note, driver records into error lines, a duration and a page caption into display text, and a
 * list of records into a verdict on the connection. The functions work on plain values, so no
 * connection is needed.
 */
#include "query/outcometext.h"

#include <gtest/gtest.h>

TEST(OutcomeText, RowCounts)
{
    const TRowCountOutcome three = RowCountOutcome(3, 0);
    EXPECT_EQ(three.kind, HistoryRowCount);
    EXPECT_EQ(three.rows, 3);
    EXPECT_EQ(three.message, QStringLiteral("3 Row(s) affected "));
    EXPECT_EQ(RowCountOutcome(0, 1).message, QStringLiteral("0 Row(s) affected "));

    const TRowCountOutcome none = RowCountOutcome(-1, 0);
    EXPECT_EQ(none.kind, HistoryNoCount);
    EXPECT_EQ(none.rows, -1);
    EXPECT_EQ(none.message, QStringLiteral("This command did not return data, and it did not return any rows"));
    // Success with information: no note.
    EXPECT_TRUE(RowCountOutcome(-2, 1).message.isEmpty());
    EXPECT_EQ(RowCountOutcome(-2, 1).kind, HistoryNoCount);

    // A definition statement that the driver gives a count of 0 changed no rows.
    EXPECT_EQ(RowCountOutcome(0, 0, QStringLiteral("-- new\n  create table t(a int)")).kind, HistoryNoCount);
    // The comment before the word is skipped, and the driver's 0 becomes -1, the value for no
    // count.
    EXPECT_EQ(RowCountOutcome(0, 0, QStringLiteral("/* x */Drop table t")).rows, -1);
    // For a delete, 0 is a real answer and stays a count.
    EXPECT_EQ(RowCountOutcome(0, 0, QStringLiteral("delete from t")).kind, HistoryRowCount);
    // A count above 0 is kept even for a definition statement, since this one can fill the table.
    EXPECT_EQ(RowCountOutcome(2, 0, QStringLiteral("create table t as select 1")).kind, HistoryRowCount);
    // The whole first word must match, and only the first: "created" and a later "creates" do not
    // count.
    EXPECT_FALSE(IsDefinitionStatement(QStringLiteral("created")));
    EXPECT_FALSE(IsDefinitionStatement(QStringLiteral("update creates set a = 1")));
    EXPECT_TRUE(IsDefinitionStatement(QStringLiteral("ALTER TABLE t ADD b int")));
}

TEST(OutcomeText, DiagnosticLines)
{
    OdbcErrorRecord r{QStringLiteral("42S02"), QStringLiteral("[unixODBC][SQLite]no such table: missing "), 1, false};
    // The bracketed driver prefixes are cut, but the message's trailing space stays, hence two
    // spaces before "(State".
    EXPECT_EQ(DiagnosticLine(r), QStringLiteral("Error: no such table: missing  (State:42S02, Native Code: 1)"));
    r.nativeError = -1;
    EXPECT_EQ(DiagnosticLine(r), QStringLiteral("Error: no such table: missing  (State:42S02, Native Code: -1)"));
    r.nativeError = 1205;
    EXPECT_TRUE(DiagnosticLine(r).endsWith(QStringLiteral("Native Code: 1205)")));

    // An information line has its end trimmed and carries neither state nor code.
    EXPECT_EQ(InfoMessageLine({QStringLiteral("0000"), QStringLiteral("[drv]changed database  "), 0, false}),
              QStringLiteral("changed database"));

    // Each of three things skips a record by itself: the state S1010, the record's own flag, or
    // the second argument. The last line has none of them.
    EXPECT_TRUE(SkipDiagnostic({QStringLiteral("S1010"), QStringLiteral("x"), 0, false}, false));
    EXPECT_TRUE(SkipDiagnostic({QStringLiteral("42S02"), QStringLiteral("x"), 0, true}, false));
    EXPECT_TRUE(SkipDiagnostic({QStringLiteral("42S02"), QStringLiteral("x"), 0, false}, true));
    EXPECT_FALSE(SkipDiagnostic({QStringLiteral("42S02"), QStringLiteral("x"), 0, false}, false));
}

TEST(OutcomeText, ExecutionTimeAndPageCaption)
{
    // This is 3723045 ms. Nothing is padded, so ".45" means 45 ms, not 450.
    EXPECT_EQ(ExecutionTimeText(((1 * 60 + 2) * 60 + 3) * 1000 + 45), QStringLiteral("Execution time: 1:2:3.45"));
    EXPECT_EQ(ExecutionTimeText(0), QStringLiteral("Execution time: 0:0:0.0"));
    // Hours do not wrap into days.
    EXPECT_EQ(ExecutionTimeText(25 * 3600000LL), QStringLiteral("Execution time: 25:0:0.0"));

    EXPECT_EQ(RunPageCaption(3, QStringLiteral("select 1")), QStringLiteral("#3 select 1..."));
    // CR and LF each become a space, which brings the 18 characters of the first line to 20, where
    // the caption is cut.
    EXPECT_EQ(RunPageCaption(1, QStringLiteral("select a, b from t\r\nwhere a = 1 and b = 2")),
              QStringLiteral("#1 select a, b from t  ..."));
}

TEST(OutcomeText, LostConnection)
{
    // The whole list is searched: 08S01 counts though another record comes first.
    EXPECT_TRUE(IsConnectionLost({{QStringLiteral("HY000"), {}, 0, false}, {QStringLiteral("08S01"), {}, 0, false}}));
    // 08001 means that no connection was made, so there was none to lose.
    EXPECT_FALSE(IsConnectionLost({{QStringLiteral("08001"), {}, 0, false}}));
    EXPECT_FALSE(IsConnectionLost({}));
}
