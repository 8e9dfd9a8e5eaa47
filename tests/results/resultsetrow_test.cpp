// The row holder of plug-in extension results.
#include "results/resultsetrow.h"

#include "boxes.h"

#include <gtest/gtest.h>

TEST(ResultSetRow, ValuesByColumnAndTheRangeCheck)
{
    BoxRecorder boxes;
    // A new row starts with one null string per column, so Values() already has both entries
    // before anything is set.
    TResultSetRow row(2);
    EXPECT_EQ(row.ColumnCount(), 2);
    EXPECT_EQ(row.Values(), QStringList({QString(), QString()}));
    EXPECT_EQ(row.GetExtendedNode(), nullptr);
    row.SetValue(0, QStringLiteral("Ünïcödé ✓"));
    row.SetValue(1, QStringLiteral("::DATA::001"));
    EXPECT_EQ(row.GetValue(0), QStringLiteral("Ünïcödé ✓"));
    EXPECT_EQ(row.GetValue(1), QStringLiteral("::DATA::001"));
    // The four valid calls on columns 0 and 1 raised no box, so the count of 4 further down comes
    // from the out-of-range calls alone.
    EXPECT_EQ(boxes.Count(), 0);

    // A column equal to the count, or below 0: a box each, nothing read or stored.
    EXPECT_EQ(row.GetValue(2), QString());
    row.SetValue(2, QStringLiteral("lost"));
    row.SetValue(-1, QStringLiteral("lost"));
    EXPECT_EQ(row.GetValue(-1), QString());
    ASSERT_EQ(boxes.Count(), 4);
    for (const BoxRequest &box : boxes.Requests())
        EXPECT_EQ(box.text, TResultSetRow::OutOfRangeMessage());
    EXPECT_EQ(row.Values(), QStringList({QStringLiteral("Ünïcödé ✓"), QStringLiteral("::DATA::001")}));

    // With no columns even index 0 equals the count, so this read is out of range and adds a fifth
    // box to the four above.
    TResultSetRow empty(0);
    EXPECT_EQ(empty.GetValue(0), QString());
    EXPECT_EQ(boxes.Count(), 5);
}
