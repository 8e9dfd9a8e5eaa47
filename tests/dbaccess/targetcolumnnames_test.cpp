// The column names of a new table: kept as they are (a name that begins
// another, a dot, a double quote, a blank, capitals), changed only where the
// target cannot take them, and then named in the notice.
#include "dbaccess/targetcolumnnames.h"

#include <gtest/gtest.h>

TEST(TargetColumnNames, NamesAreKeptUnlessTheTargetRefusesThem)
{
    const QStringList awkward{QStringLiteral("ts"), QStringLiteral("t"), QStringLiteral("Mixed Case"),
                              QStringLiteral("a.b"), QStringLiteral("a\"b"), QStringLiteral(" lead")};
    // Cut to 8 characters, both long names and CUSTOMER_X become CUSTOMER, which the third column
    // already holds whole. The last character then gives way to a digit, here the column's
    // position from zero: CUSTOME0, CUSTOME1, CUSTOME3.
    const QStringList cut{QStringLiteral("CUSTOMER_NAME_FIRST"), QStringLiteral("CUSTOMER_NAME_LAST"),
                          QStringLiteral("CUSTOMER"), QStringLiteral("CUSTOMER_X")};
    // The rules give the case rule, whether names are quoted, and the length limit, where 0 means
    // none. The case rule matters only for unquoted names.
    struct Case {
        const char *what;
        QStringList names;
        TTargetColumnRules rules;
        QStringList expected;
        int changes;
    } cases[] = {
        {"quoted names stay whatever the case rule", awkward, {2, true, 0}, awkward, 0},
        {"a limit the names fit changes nothing", awkward, {1, true, 63}, awkward, 0},
        {"unquoted names take the target's case", {QStringLiteral("OrderID"), QStringLiteral("ts")}, {1, false, 0},
         {QStringLiteral("ORDERID"), QStringLiteral("TS")}, 2},
        {"a cut name that is taken is numbered, a whole one never", cut, {0, true, 8},
         {QStringLiteral("CUSTOME0"), QStringLiteral("CUSTOME1"), QStringLiteral("CUSTOMER"), QStringLiteral("CUSTOME3")},
         3},
        {"a cut name that is free stays cut", {QStringLiteral("abcdefghij"), QStringLiteral("abc")}, {0, true, 8},
         {QStringLiteral("abcdefgh"), QStringLiteral("abc")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so the count covers that case's changes alone.
        QStringList changes;
        EXPECT_EQ(TargetColumnNames(c.names, c.rules, &changes), c.expected);
        EXPECT_EQ(changes.size(), c.changes) << changes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(TargetColumnNamesNotice(changes, c.rules.maxLength).isEmpty(), c.changes == 0);
    }
    // The loop checks only how many changes there are and whether a notice exists; this checks
    // that it pairs the old name with the new one.
    QStringList changes;
    TargetColumnNames(cut, {0, true, 8}, &changes);
    EXPECT_TRUE(TargetColumnNamesNotice(changes, 8).contains(QStringLiteral("\"CUSTOMER_NAME_LAST\" -> \"CUSTOME1\"")))
        << TargetColumnNamesNotice(changes, 8).toStdString();
}
