#include "assist/insightlists.h"

#include <gtest/gtest.h>

namespace {
const int T = TInsightLists::kTables;
const int F = TInsightLists::kFields;
const int D = TInsightLists::kData;

TInsightLists tables()
{
    TInsightLists l;
    l.AddTable("dbo.orders", 1);
    l.AddTable("dbo.customers", 0);
    l.AddTable("sys.objects", 3);
    l.AddTable("dbo.order_lines", 0);
    l.AddTable("archive.old_orders", 0);
    return l;
}
} // namespace

TEST(InsightLists, TablesSortAndCarryTheirKind)
{
    TInsightLists l = tables();
    EXPECT_EQ(l.Shown(T), (QStringList{"archive.old_ordersT", "dbo.customersT", "dbo.order_linesT", "dbo.ordersV",
                                       "sys.objectsS"}));
    EXPECT_EQ(l.Backing(T).first(), "dbo.ordersV"); // backing keeps the order of adding
    EXPECT_EQ(TInsightLists::TableName("dbo.ordersV"), "dbo.orders");
    l.Select(T, 3, false);
    EXPECT_EQ(l.TakePickText(), "dbo.orders");
    // No current entry: nothing to write.
    TInsightLists empty;
    EXPECT_TRUE(empty.TakePickText().isNull());
}

TEST(InsightLists, NarrowingSelectsTheFirstNameThatStartsWithTheText)
{
    TInsightLists l = tables();
    l.FilterAndSelect("ord", true);
    // Narrowed to the entries holding "ord"; the first whose name part starts with it.
    EXPECT_EQ(l.Shown(T), (QStringList{"archive.old_ordersT", "dbo.order_linesT", "dbo.ordersV"}));
    EXPECT_EQ(l.Selected(T), QList<int>{1});
    // With a dot the whole entry is compared.
    l.FilterAndSelect("dbo.ord", true);
    EXPECT_EQ(l.Shown(T), (QStringList{"dbo.order_linesT", "dbo.ordersV"}));
    EXPECT_EQ(l.Selected(T), QList<int>{0});
    // Without owner names whole entries: "ord" starts none of them.
    l.FilterAndSelect("ord", false);
    EXPECT_TRUE(l.Selected(T).isEmpty());
    l.FilterAndSelect("", true);
    EXPECT_EQ(l.Shown(T).size(), 5);
    EXPECT_TRUE(l.Selected(T).isEmpty());
    l.FilterAndSelect("xyz", true);
    EXPECT_TRUE(l.Shown(T).isEmpty());
    l.MoveSelection(false); // an empty list: nothing
    l.RestoreList();
    EXPECT_EQ(l.Shown(T).size(), 5);
}

TEST(InsightLists, UpAndDownStopAtTheEnds)
{
    TInsightLists l = tables();
    l.MoveSelection(false);
    EXPECT_EQ(l.Selected(T), QList<int>{0});
    l.MoveSelection(true);
    EXPECT_EQ(l.Selected(T), QList<int>{0});
    for (int i = 0; i < 10; ++i)
        l.MoveSelection(false);
    EXPECT_EQ(l.Selected(T), QList<int>{4});
    l.MoveSelection(true);
    l.MoveSelection(true);
    l.MoveSelection(true);
    EXPECT_EQ(l.Selected(T), QList<int>{1});
    l.MoveSelection(true); // from the second: the first
    EXPECT_EQ(l.Selected(T), QList<int>{0});
    EXPECT_EQ(l.Current(T), 0);
}

TEST(InsightLists, AliasesFollowTheFromClause)
{
    TInsightLists l;
    l.SetAssignAliases(true);
    struct Case {
        const char *from, *table, *alias;
    };
    const Case cases[] = {
        {"", "customers", "c"},
        {"customers c, orders o,", "credits", "c1"},
        {"customers c, orders o,", "items", "i"},
        {"customers c, credits c1, x as c2,", "cars", "c3"},
        {"customers c,", "Customers", "c1"},
    };
    for (const Case &c : cases) {
        l.SetFromClause(c.from);
        EXPECT_EQ(l.MakeAlias(c.table), c.alias) << c.from;
    }
    QString full = "c";
    for (int i = 1; i <= 20; ++i)
        full += QStringLiteral(", t c%1").arg(i);
    l.SetFromClause(full);
    EXPECT_EQ(l.MakeAlias("cats"), "cats");

    // The first table gets none; later ones get theirs (owner left out).
    l.SetFromClause("");
    EXPECT_EQ(l.TableInsertText("dbo.customersT"), "dbo.customers");
    l.SetFromClause("customers c, orders o,");
    EXPECT_EQ(l.TableInsertText("dbo.creditsT"), "dbo.credits c1");
    l.SetAssignAliases(false);
    EXPECT_EQ(l.TableInsertText("dbo.creditsT"), "dbo.credits");
}

TEST(InsightLists, FieldPicksAndAllColumns)
{
    TInsightLists l;
    l.ShowPage(F);
    l.AddField("id", "c", "customers");
    l.AddField("name", "o", "orders");
    EXPECT_EQ(l.Shown(F), (QStringList{"-- All Columns --", "id|c", "name|o"}));
    EXPECT_EQ(l.GetFieldCountOnPage(), 3);
    l.Select(F, 1, false);
    l.Select(F, 2, true);
    EXPECT_EQ(l.TakePickText(), "c.id, o.name");

    // One table text: names without prefix; All Columns writes every entry.
    l.ClearFields();
    l.AddField("id", "dbo.customers", "dbo.customers");
    l.AddField("name", "dbo.customers", "dbo.customers");
    l.Select(F, 0, false);
    EXPECT_EQ(l.TakePickText(), "id, name");
    // Once narrowed, All Columns writes only what is selected.
    l.FilterAndSelect("na", true);
    EXPECT_EQ(l.Shown(F), (QStringList{"name|dbo.customers"}));
    l.RestoreList();
    l.FilterAndSelect("", true);
    ASSERT_EQ(l.Shown(F).size(), 3);
    l.FilterAndSelect("i", true); // "id" and "-- All Columns --" stay... only "id|..." holds "i"
    EXPECT_EQ(l.Selected(F), QList<int>{0});
    EXPECT_EQ(l.TakePickText(), "id");
    EXPECT_EQ(l.GetFieldCountOnPage(), 1);
    l.ShowPage(T);
    EXPECT_EQ(l.GetFieldCountOnPage(), -1);
    // A dot in the typed text compares the part after it.
    l.ShowPage(F);
    l.RestoreList();
    l.FilterAndSelect("c.na", true);
    EXPECT_TRUE(l.Shown(F).isEmpty()); // no entry holds "c.na"
}

TEST(InsightLists, JoinSuggestionLeavesAndComesBack)
{
    TInsightLists l;
    l.ShowPage(F);
    l.AddField(QStringLiteral("-- JOIN --> c.id = o.customer_id"), "", "");
    l.AddField("id", "c", "customers");
    l.AddField("id", "o", "orders");
    ASSERT_EQ(l.Shown(F).at(1), "-- JOIN --> c.id = o.customer_id|");
    l.Select(F, 1, false);
    EXPECT_EQ(l.TakePickText(), "c.id = o.customer_id");
    EXPECT_FALSE(l.Shown(F).contains("-- JOIN --> c.id = o.customer_id|"));
    EXPECT_EQ(l.Backing(F).size(), 4);
    l.RestoreList();
    EXPECT_TRUE(l.Shown(F).contains("-- JOIN --> c.id = o.customer_id|"));
    // The join made every column count as of another table: prefixes stay.
    l.Select(F, 2, false);
    EXPECT_EQ(l.TakePickText(), "c.id");
}

TEST(InsightLists, ValuesKeepOrderAndTheirLiteralWhole)
{
    TInsightLists l;
    l.ShowPage(D);
    l.AddDataValue("t", "c", "zeta", "'", "'");
    l.AddDataValue("t", "c", "O'Brien", "'", "'");
    l.AddDataValue("t", "c", "alpha", "'", "'");
    EXPECT_EQ(l.Shown(D), (QStringList{"zeta", "O'Brien", "alpha"}));
    l.Select(D, 1, false);
    EXPECT_EQ(l.TakePickText(), "'O''Brien'");
    l.ClearData();
    l.AddDataValue("t", "n", "42", "", "");
    l.Select(D, 0, false);
    EXPECT_EQ(l.TakePickText(), "42");
}

TEST(InsightLists, LeavingAPageAsksForTheNextOne)
{
    TInsightLists l = tables();
    EXPECT_EQ(l.TableForFieldsRequest(), "");
    l.Select(T, 1, false);
    EXPECT_EQ(l.TableForFieldsRequest(), "dbo.customers");
    l.AddField("name", "dbo.customers", "dbo.customers");
    EXPECT_EQ(l.DataLookupRequest(), ""); // no current field
    l.Select(F, 1, false);
    EXPECT_EQ(l.DataLookupRequest(), "dbo.customers|name");
    l.Select(F, 0, false); // "-- All Columns --" has no bar
    EXPECT_EQ(l.DataLookupRequest(), "");
}
