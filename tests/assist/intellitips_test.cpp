/*
 * Checks the pop-up help for typed SQL in two layers. Key tracking, the clause search and the
 * pause rule run on bare TIntelliTips objects, while IntelliTipsDb works on a small catalog in
 * SQLite and PostgreSQL. There, Tip types the text before the "|" into a fresh TIntelliTips,
 * PrepareTipContext fills the pages of the shared TInsightLists, and the test reads a page or
 * takes an entry's text through Pick. Value lookups run on the fixture's own connection, which
 * must not be busy, and follow limits held in the TabrixConfiguration singleton.
 */
#include "assist/datalookuprun.h"
#include "assist/insightlists.h"
#include "assist/intellitips.h"

#include "app/tabrixconfig.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/dbtestsupport.h"
#include "query/connectionkey.h"
#include "results/datalookup.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
const int T = TInsightLists::kTables;
const int F = TInsightLists::kFields;
const int D = TInsightLists::kData;

// The text without its marker, and the position where the marker stood.
struct Marked {
    QString text;
    int caret;
};
// Turns "select |" into the text "select " with caret 7. Without a bar the index would be -1, so
// each text passed in has to hold one. Only the first bar is removed.
Marked at(const QString &marked)
{
    Marked m{marked, int(marked.indexOf(QLatin1Char('|')))};
    m.text.remove(m.caret, 1);
    return m;
}
} // namespace

TEST(IntelliTipsTyping, TracksTheLastTypedOperator)
{
    struct Case {
        QString keys;
        const char *op;
        int blanks;
    };
    // The backspace character, which takes back one step of the tracking instead of adding a key.
    const QChar bs(8);
    // After "<= " the first backspace removes the blank and the second the "=", leaving "<" with
    // no blanks. "<=" and ">=" are joined, but "<>" leaves ">" and "==" leaves "=". "li" is kept
    // as a possible start of "like" until the "p" of "lip" rules it out. Tabs and line breaks
    // count as blanks.
    const Case cases[] = {
        {"<= ", "<=", 1},  {QString("<= ") + bs + bs, "<", 0}, {"<>", ">", 0},        {"x like", "like", 0},
        {"LIKE ", "like", 1}, {"a in\t\n", "in", 2},           {"lip", "", 0},        {"=", "=", 0},
        {">=", ">=", 0},   {"==", "=", 0},                    {"b", "", 0},          {"li", "li", 0},
    };
    for (const Case &c : cases) {
        TIntelliTips tips;
        for (QChar ch : c.keys)
            tips.TrackTypedKey(ch);
        EXPECT_EQ(tips.LastTypedOperator(), c.op) << c.keys.toStdString();
        EXPECT_EQ(tips.BlanksAfterOperator(), c.blanks) << c.keys.toStdString();
    }
    TIntelliTips tips;
    for (QChar ch : QStringLiteral("select c.na"))
        tips.TrackTypedKey(ch);
    EXPECT_EQ(tips.TypedWord(), "c.na");
    tips.TrackTypedKey(' ');
    EXPECT_EQ(tips.TypedWord(), "c.na"); // kept until a new word starts
    // A letter outside ASCII has to start a new word too, and it replaces the one kept above.
    tips.TrackTypedKey(QChar(0x00F6));
    EXPECT_EQ(tips.TypedWord(), QString(QChar(0x00F6)));
    tips.ResetTyping();
    EXPECT_EQ(tips.TypedWord(), "");
    // Blanks around the operator and its case are ignored. The half-typed "li", which the tracking
    // keeps, is not yet a comparison.
    EXPECT_TRUE(TIntelliTips::IsComparisonOperator(" LIKE "));
    EXPECT_TRUE(TIntelliTips::IsComparisonOperator("<>"));
    EXPECT_FALSE(TIntelliTips::IsComparisonOperator(""));
    EXPECT_FALSE(TIntelliTips::IsComparisonOperator("li"));
}

TEST(IntelliTipsTyping, FindsTheClauseKeywordBeforeTheCaret)
{
    struct Case {
        const char *text;
        const char *keyword;
        int count;
    };
    // The count is the number of words passed going back from the caret, the keyword included. In
    // "update t set a = 1, |" these are "1", "a" and "set", so 3. The keyword has to be a whole
    // word, so "xselect" does not match but still counts as one.
    const Case cases[] = {
        {"select |", "select", 1},   {"select * from |", "from", 1},     {"select a from t order by |", "order", 2},
        {"where x = |", "where", 2}, {"xselect|", "", 1},              {"nothing here |", "", 2},
        {"|", "", 0},                {"update t set a = 1, |", "set", 3},
    };
    for (const Case &c : cases) {
        const Marked m = at(c.text);
        // Starts at a value no count can have, so a result of 0 for empty text shows that the call
        // wrote it.
        int n = -1;
        EXPECT_EQ(TIntelliTips::FindClauseKeywordBefore(m.text, m.caret, 1024, &n), c.keyword) << c.text;
        EXPECT_EQ(n, c.count) << c.text;
    }
    // Beyond the limit nothing is found.
    const QString far = "select " + QString(2000, QLatin1Char(' '));
    // The keyword lies 2000 blanks before the caret, beyond the 1024 characters searched. The
    // count pointer may be null.
    EXPECT_EQ(TIntelliTips::FindClauseKeywordBefore(far, int(far.size()), 1024, nullptr), "");
}

TEST(IntelliTipsTyping, AutomaticTipAfterAPause)
{
    // Fields not set here keep their defaults. The call of blocked without a change, further down,
    // shows that those defaults let a tip through.
    TIntelliTips::TAutoTipState st;
    st.connected = true;
    st.tableCount = 3;
    st.delayMs = 700;
    struct Case {
        const char *typed;
        bool tip;
    };
    // A tip comes right after a clause keyword, an operator or "and", but not once another word
    // follows, as in "where a ". A word ending in a dot gives one in the WHERE clause, but "select
    // c." has no tables to take columns from.
    const Case cases[] = {
        {"select ", true},         {"select * ", false},           {"select * from ", true},
        {"select * from t where ", true}, {"select a from t order by ", true}, {"select * from t where a ", false},
        {"select * from t where a = ", true}, {"select * from t where c.", true}, {"select c.", false},
        {"select * from t where a = 1 and ", true}, {"select a, ", false},
    };
    for (const Case &c : cases) {
        TIntelliTips tips;
        const QString text = QString::fromUtf8(c.typed);
        for (QChar ch : text)
            tips.TrackTypedKey(ch);
        // Fixes the last key at 1000 ms. With a delay of 700 ms, 1600 is still too early and 1701
        // is just past it.
        tips.NoteKeyTime(1000);
        int shown = 0;
        st.nowMs = 1600; // not yet past the delay
        EXPECT_FALSE(tips.CheckAutoIntelliTip(st, text, int(text.size()), [&] { ++shown; })) << c.typed;
        st.nowMs = 1701;
        // The callback is how the tip gets shown, so the counter checks that it runs exactly when
        // true is returned.
        EXPECT_EQ(tips.CheckAutoIntelliTip(st, text, int(text.size()), [&] { ++shown; }), c.tip) << c.typed;
        EXPECT_EQ(shown, c.tip ? 1 : 0) << c.typed;
        // No second tip until a new word is typed.
        if (c.tip) {
            EXPECT_FALSE(tips.CheckAutoIntelliTip(st, text, int(text.size()), [&] { ++shown; })) << c.typed;
        }
    }
    // Each condition that holds a tip back.
    auto blocked = [&](auto change) {
        TIntelliTips tips;
        for (QChar ch : QStringLiteral("select "))
            tips.TrackTypedKey(ch);
        TIntelliTips::TAutoTipState s = st;
        s.nowMs = 5000;
        change(s, tips);
        return !tips.CheckAutoIntelliTip(s, "select ", 7, [] {});
    };
    EXPECT_TRUE(blocked([](auto &s, auto &) { s.connected = false; }));
    EXPECT_TRUE(blocked([](auto &s, auto &) { s.autoTips = false; }));
    EXPECT_TRUE(blocked([](auto &s, auto &) { s.popupVisible = true; }));
    EXPECT_TRUE(blocked([](auto &s, auto &) { s.hasSelection = true; }));
    EXPECT_TRUE(blocked([](auto &s, auto &) { s.queryTabShown = false; }));
    EXPECT_TRUE(blocked([](auto &s, auto &) { s.tableCount = 0; }));
    EXPECT_TRUE(blocked([](auto &, TIntelliTips &t) { t.SetCatalogRefreshRunning(true); }));
    // The counterpart of the checks above: with nothing changed the tip does come, so each of them
    // was held back by its own condition.
    EXPECT_FALSE(blocked([](auto &, auto &) {}));
    // A monotonic clock: the pause is never negative, a big gap still tips.
    EXPECT_FALSE(blocked([](auto &s, auto &) { s.nowMs = 86'400'000LL * 3; }));
}

TEST(IntelliTipsTyping, SelectListColumns)
{
    // The flag decides whether expressions are kept: with false count(*) is left out, with true it
    // is returned as written. Aliases are dropped either way, so "b as x" gives "b".
    EXPECT_EQ(TIntelliTips::GetSelectListColumns("a, b as x, count(*) as n", false, '"'), (QStringList{"a", "b"}));
    EXPECT_EQ(TIntelliTips::GetSelectListColumns("a, b as x, count(*) as n", true, '"'),
              (QStringList{"a", "b", "count(*)"}));
    // A function call and a sum name no single column, so both are left out. "x" loses its quotes
    // and the alias that follows without AS.
    EXPECT_EQ(TIntelliTips::GetSelectListColumns("Max(a), a + b + c, \"x\" y", false, '"'),
              (QStringList{"x"}));
}

// The catalog of the example: customers, orders referring to them
// and a view (and sales.orders on PostgreSQL).
class IntelliTipsDb : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A skip or a failed ASSERT in the base class only returns from its own SetUp. Without
        // this check the code below would go on without a usable database.
        if (IsSkipped() || HasFailure())
            return;
        // The order counts: orders refers to customers, the view reads orders, and the rows of
        // orders need their customers. "given name" is there because it needs quotes, and notes
        // because its 200 characters exceed the lookup limit set below.
        const QString ddl[] = {
            "create table customers (id integer primary key, name varchar(80), notes varchar(200), "
            "\"given name\" varchar(20))",
            "create table orders (id integer primary key, customer_id integer references customers(id))",
            "create view v_orders as select * from orders",
            "insert into customers values (1, 'zeta', 'n', 'a'), (2, 'O''Brien', 'n', 'b'), (3, 'alpha', 'n', 'c')",
            "insert into orders values (10, 1), (11, 2)",
        };
        // Exec returns the error text, so an empty string means success.
        for (const QString &sql : ddl)
            ASSERT_EQ(Exec(sql), "") << sql.toStdString();
        // A second table called orders in another schema, so the PostgreSQL runs show that names
        // are told apart by their owner.
        if (IsPostgres()) {
            ASSERT_EQ(Exec("create schema sales"), "");
            ASSERT_EQ(Exec("create table sales.orders (id integer primary key, region varchar(10))"), "");
        }
        db = Open();
        ASSERT_TRUE(db->connected);
        ASSERT_TRUE(db->getListOfTables3(4, QString(), &tableList, QString(), QString()));
        // The sources hold plain pointers to the table list and the connection, so both have to
        // stay alive as long as a tip can be prepared.
        sources.tables = &tableList;
        sources.db = db.get();
        // The configuration is one object for the whole process, so the lookup settings are set
        // again before each test. With a limit of 100, name (80) can be looked up and notes (200)
        // cannot. The record count of -1 puts no limit on the size of a table.
        TabrixConfiguration *config = TabrixConfiguration::Instance();
        config->SetDataLookupEnabled(1);
        config->SetMaxCharSizeForDataLookup(100);
        config->SetMaxRecordsForDataLookup(100);
        config->SetMaxRecordCountForDataLookup(-1);
        config->SetIgnoreSysTables(true);
        lists.SetConnection(db.get());
    }
    void TearDown() override
    {
        // The lists must let go of the connection before it is destroyed. This also runs after a
        // skipped SetUp, when db is still null.
        lists.SetConnection(nullptr);
        tableList.DeleteAll();
        db.reset();
        DriverTest::TearDown();
    }
    // Prepares the tip at the "|" of `marked` after typing it (operator and
    // typed word as typing leaves them).
    bool Tip(const QString &marked, bool forced, const QString &typedWord = QString())
    {
        const Marked m = at(marked);
        // A new object, so the operator and word of an earlier call cannot leak in. The lists are
        // kept and have to be refilled by PrepareTipContext.
        tips = TIntelliTips();
        for (QChar ch : m.text.left(m.caret))
            tips.TrackTypedKey(ch);
        // The blank ends the word typed so far and lets typedWord start a new one. That word
        // reaches only the tracking and is not part of the text handed over below.
        if (!typedWord.isEmpty()) {
            tips.TrackTypedKey(' ');
            for (QChar ch : typedWord)
                tips.TrackTypedKey(ch);
        }
        // The result tells whether there is something to show. The contents themselves are left in
        // lists.
        return tips.PrepareTipContext(m.text, m.caret, forced, lists, sources, {});
    }
    // PostgreSQL lists its tables with their schema, SQLite without one.
    QString Table(const char *name) const { return IsPostgres() ? QStringLiteral("public.") + name : name; }
    // Selects one entry by its full text, including the kind letter of a table or the "|" and
    // alias of a column, and returns what would be written into the query.
    QString Pick(int page, const QString &entry)
    {
        lists.ShowPage(page);
        const int i = int(lists.Shown(page).indexOf(entry));
        EXPECT_GE(i, 0) << entry.toStdString();
        // With false the entry replaces an earlier selection instead of being added to it.
        lists.Select(page, i, false);
        return lists.TakePickText();
    }

    TestSettingsFile settings;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tableList;
    TTipsSources sources;
    TIntelliTips tips;
    TInsightLists lists;
};

TEST_P(IntelliTipsDb, TablesPageAfterFromWithAliases)
{
    EXPECT_TRUE(Tip("select * from |", true));
    EXPECT_EQ(lists.GetActivePageKind(), T);
    // The last letter is the kind: T for a table, V for a view.
    EXPECT_TRUE(lists.Shown(T).contains(Table("customers") + "T"));
    EXPECT_TRUE(lists.Shown(T).contains(Table("v_orders") + "V"));
    EXPECT_EQ(lists.Shown(T).contains("sales.ordersT"), IsPostgres());
    EXPECT_FALSE(tips.TablesListStale());
    // The first table of a FROM clause gets no alias.
    EXPECT_EQ(Pick(T, Table("customers") + "T"), Table("customers"));
    // The FROM clause so far gives the next table an alias.
    EXPECT_TRUE(Tip("select * from customers c, |", true));
    EXPECT_EQ(Pick(T, Table("orders") + "T"), Table("orders") + " o");
    // Not a SELECT's FROM: no alias.
    EXPECT_TRUE(Tip("delete from |", true));
    EXPECT_EQ(Pick(T, Table("orders") + "T"), Table("orders"));
    EXPECT_TRUE(Tip("insert into |", true));
    EXPECT_EQ(lists.GetActivePageKind(), T);
    // INSERT INTO shows the tables page as well, but has no FROM clause to draw aliases from.
    EXPECT_EQ(lists.FromClause(), "");
}

TEST_P(IntelliTipsDb, ColumnsWithAliasesAndJoinSuggestion)
{
    // A suggestion belongs to no single table, so nothing follows its bar. The condition starts
    // with the table named first in FROM, here customers.
    const QString join = "-- JOIN --> c.id = o.customer_id|";
    EXPECT_TRUE(Tip("select | from customers c, orders o", true));
    EXPECT_EQ(lists.GetActivePageKind(), F);
    const QStringList &shown = lists.Shown(F);
    EXPECT_TRUE(shown.contains(join));
    EXPECT_TRUE(shown.contains("name|c"));
    EXPECT_TRUE(shown.contains("customer_id|o"));
    EXPECT_TRUE(shown.contains("given name|c"));
    EXPECT_EQ(Pick(F, "name|c"), "c.name");
    // The blank in the name forces quotes around the column, while the alias stays outside them.
    EXPECT_EQ(Pick(F, "given name|c"), "c.\"given name\"");
    EXPECT_EQ(Pick(F, join), "c.id = o.customer_id");

    // Written into the WHERE clause already: not offered again.
    EXPECT_TRUE(Tip("select * from customers c, orders o where c.id = o.customer_id and |", true));
    EXPECT_FALSE(lists.Shown(F).contains(join));
    EXPECT_TRUE(lists.Shown(F).contains("id|o"));
    // "o." typed: only orders.
    EXPECT_TRUE(Tip("select * from customers c, orders o where |", false, "o."));
    QStringList tables;
    for (const QString &e : lists.Backing(F))
        tables << e.section('|', 1);
    tables.removeAll(QString("-- All Columns --")); // no bar: the whole entry
    // A join suggestion has nothing after its bar, so it leaves an empty string here. What remains
    // is one "o" for each of the two columns of orders.
    tables.removeAll(QString());
    EXPECT_EQ(tables, (QStringList{"o", "o"}));
}

TEST_P(IntelliTipsDb, UpdateSetGroupByAndOrderBy)
{
    EXPECT_TRUE(Tip("update orders set |", true));
    EXPECT_EQ(lists.GetActivePageKind(), F);
    // UPDATE names a single table without an alias, so nothing follows the bar and the column is
    // written without a prefix.
    EXPECT_TRUE(lists.Shown(F).contains("customer_id|"));
    EXPECT_EQ(Pick(F, "customer_id|"), "customer_id");

    EXPECT_TRUE(Tip("select name, count(*) from customers group by |", true));
    // GROUP BY offers the plain columns of the select list and leaves count(*) out. ORDER BY,
    // checked next, may sort by it and so lists it too.
    EXPECT_EQ(lists.Backing(F), (QStringList{"-- All Columns --", "name|"}));
    EXPECT_TRUE(Tip("select name, count(*) from customers order by |", true));
    EXPECT_EQ(lists.Backing(F), (QStringList{"-- All Columns --", "name|", "count(*)|"}));
}

// What the pop-up lists at the caret of ANSI joins, as it does for comma
// lists: the columns of the alias typed before the caret, or of every joined
// table, with the join condition the keys suggest unless it is written.
TEST_P(IntelliTipsDb, JoinedTablesAtTheCaret)
{
    const QStringList customersC = {"id|c", "name|c", "notes|c", "given name|c"};
    const QStringList ordersO = {"id|o", "customer_id|o"};
    // Here orders comes first in FROM, so the same key is written the other way round than in the
    // test with customers first.
    const QString join = "-- JOIN --> o.customer_id = c.id|";
    struct Case {
        const char *marked;
        int page;
        QStringList expected; // the Fields page's entries, without "-- All Columns --"
    };
    // The suggestion stays as long as the keys' own condition is missing: "on 1 = 1" and "using
    // (id)" do not count as having written it. An alias typed before the caret narrows the columns
    // to its table, but not the suggestion. After a bare JOIN the tables page comes up instead.
    const Case cases[] = {
        {"select c.| from orders o join customers c on o.customer_id = c.id", F, customersC},
        {"select o.| from orders o inner join customers c on o.customer_id = c.id", F, ordersO},
        {"select c.| from orders o left outer join customers as c on o.customer_id = c.id", F, customersC},
        {"select c.| from orders o left outer join customers as c on 1 = 1", F, QStringList{join} + customersC},
        {"select | from orders o join customers c on o.customer_id = c.id", F, ordersO + customersC},
        {"select * from orders o join customers c on |", F, QStringList{join} + ordersO + customersC},
        {"select * from orders o join customers c on c.|", F, QStringList{join} + customersC},
        {"select * from orders o join customers c on o.customer_id = c.id where |", F, ordersO + customersC},
        {"select * from orders o join customers c on o.customer_id = c.id where c.|", F, customersC},
        {"select * from customers inner join orders on customers.id = orders.customer_id where |", F,
         {"id|customers", "name|customers", "notes|customers", "given name|customers", "id|orders",
          "customer_id|orders"}},
        {"select * from orders o join customers c using (id) where |", F, QStringList{join} + ordersO + customersC},
        {"select * from orders o join |", T, {}},
        {"select * from orders o join customers c on o.customer_id = c.id join |", T, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marked);
        EXPECT_TRUE(Tip(c.marked, true));
        EXPECT_EQ(lists.GetActivePageKind(), c.page);
        if (c.page != F)
            continue;
        // Reads the backing list, since the shown one may be narrowed by the typed word, such as
        // "c.".
        QStringList entries = lists.Backing(F);
        entries.removeAll("-- All Columns --");
        EXPECT_EQ(entries, c.expected);
    }
    // The aliases of joined tables are in use for the next table's alias.
    EXPECT_TRUE(Tip("select * from customers c join |", true));
    // The alias "c" is already taken by the first customers, so the next gets "c1".
    EXPECT_EQ(Pick(T, Table("customers") + "T"), Table("customers") + " c1");
    EXPECT_TRUE(Tip("select * from orders o join customers c on o.customer_id = c.id join |", true));
    EXPECT_EQ(Pick(T, Table("customers") + "T"), Table("customers") + " c1");
    // The suggested join condition is written as picked.
    EXPECT_TRUE(Tip("select * from orders o join customers c on |", true));
    EXPECT_EQ(Pick(F, join), "o.customer_id = c.id");
    // After ON the list holds what may follow ON: no "-- All Columns --",
    // which would write a column list after the condition.
    for (const char *marked : {"select c.name, o.id from customers c join orders o on |",
                               "select * from orders o join customers c on c.|"}) {
        SCOPED_TRACE(marked);
        EXPECT_TRUE(Tip(marked, true));
        EXPECT_FALSE(lists.Backing(F).contains("-- All Columns --"));
        // Makes sure the list is not just empty, which would satisfy the check before it as well.
        EXPECT_FALSE(lists.Backing(F).filter("-- JOIN --> ").isEmpty());
    }
    // Elsewhere "-- All Columns --" writes the columns only, never a join
    // suggestion beside them.
    EXPECT_TRUE(Tip("select | from orders o left outer join customers as c on 1 = 1", true));
    // Has to be in the list first, or finding no "=" in the picked text would prove nothing.
    ASSERT_TRUE(lists.Backing(F).contains(join));
    const QString all = Pick(F, "-- All Columns --");
    EXPECT_FALSE(all.contains('=')) << all.toStdString();
    // Two columns of orders and four of customers make six parts.
    EXPECT_EQ(all.split(", ").size(), ordersO.size() + customersC.size()) << all.toStdString();
}

TEST_P(IntelliTipsDb, QuotesNamesThatNeedItOrAllWhenForced)
{
    // Filled by hand, with no owner or alias, so only the quoting rule of the connection is at
    // work here.
    lists.AddField("given name", "", "t");
    lists.AddField("name", "", "t");
    EXPECT_EQ(lists.FieldInsertText("given name|"), "\"given name\"");
    EXPECT_EQ(lists.FieldInsertText("name|"), "name");
    EXPECT_EQ(lists.TableInsertText(Table("customers") + "T"), Table("customers"));
    lists.SetForceQuoted(true);
    // With quoting forced even a plain name gets quotes, and in a qualified name the schema and
    // the table are quoted separately.
    EXPECT_EQ(lists.FieldInsertText("name|"), "\"name\"");
    EXPECT_EQ(lists.TableInsertText(Table("customers") + "T"),
              IsPostgres() ? QString("\"public\".\"customers\"") : QString("\"customers\""));
}

TEST_P(IntelliTipsDb, ValuesOfTheComparedColumn)
{
    DebugLogCapture log;
    EXPECT_TRUE(Tip("select * from customers where name = |", false));
    EXPECT_EQ(lists.GetActivePageKind(), D);
    // The rows were inserted as zeta, O'Brien, alpha, so this is the order of the lookup query and
    // not that of the table.
    EXPECT_EQ(lists.Shown(D), (QStringList{"O'Brien", "alpha", "zeta"}));
    EXPECT_EQ(Pick(D, "O'Brien"), "'O''Brien'");
    // Preparing the tip has used up the operator, so the same "=" does not start another lookup.
    // Pick works on the lists alone and does not touch it.
    EXPECT_EQ(tips.LastTypedOperator(), "");
    // Numbers bare; the alias names the table.
    EXPECT_TRUE(Tip("select * from customers c, orders o where o.customer_id = |", false));
    EXPECT_EQ(lists.Shown(D), (QStringList{"1", "2"}));
    EXPECT_EQ(Pick(D, "2"), "2");
    // At most MaxRecordsForDataLookup values, in query order.
    TabrixConfiguration::Instance()->SetMaxRecordsForDataLookup(2);
    EXPECT_TRUE(Tip("select * from customers where name like |", false));
    // The limit cuts the ordered list, so zeta, the last of the three values, is the one that
    // drops out.
    EXPECT_EQ(lists.Shown(D), (QStringList{"O'Brien", "alpha"}));
    TabrixConfiguration::Instance()->SetMaxRecordsForDataLookup(100);
    // Too long a character column: no lookup.
    EXPECT_FALSE(Tip("select * from customers where notes = |", false));
    // The values of the earlier lookup must be gone, not just left unshown, when no new ones
    // arrive.
    EXPECT_TRUE(lists.Shown(D).isEmpty());
    // Unknown column or table.
    EXPECT_FALSE(Tip("select * from customers where nothere = |", false));
    EXPECT_FALSE(Tip("select * from nothere where name = |", false));
    // Forced (Ctrl+Space) after the operator looks at the end of the text.
    EXPECT_TRUE(Tip("select * from customers where id >= |", true));
    EXPECT_EQ(lists.Shown(D), (QStringList{"1", "2", "3"}));
    // Lookups switched off: Fields page on Ctrl+Space, nothing otherwise.
    TabrixConfiguration::Instance()->SetDataLookupEnabled(0);
    EXPECT_FALSE(Tip("select * from customers where name = |", false));
    EXPECT_TRUE(Tip("select * from customers where name = |", true));
    EXPECT_EQ(lists.GetActivePageKind(), F);
    TabrixConfiguration::Instance()->SetDataLookupEnabled(1);
    // A table with more rows than MaxRecordCountForDataLookup: one log line.
    TabrixConfiguration::Instance()->SetMaxRecordCountForDataLookup(1);
    // The two rows of orders exceed the limit of 1, so the values are not fetched.
    EXPECT_FALSE(Tip("select * from orders where customer_id = |", false));
    EXPECT_EQ(log.Text().count("Won't display data lookup"), 1);
    EXPECT_TRUE(log.Text().contains("Total records in " + Table("orders") + " is 2, which is more than MaxRecordCount (1"));
    TabrixConfiguration::Instance()->SetMaxRecordCountForDataLookup(-1);
}

TEST_P(IntelliTipsDb, StoredDefinitionsDecideTheQuery)
{
    DebugLogCapture log;
    TDataLookupHolder h;
    // A definition is found by connection, table and column together, so all three have to match
    // what the tip works out from the query. The table name therefore carries its schema on
    // PostgreSQL.
    h.SetDataSource(ConnectionKey(db.get()));
    h.SetTableName(Table("customers"));
    h.SetColumnName("name");
    // Switches the lookup off for this column alone, although lookups are enabled in the
    // configuration. The query set next would show "never" if it ran all the same.
    h.SetEnabledState(0);
    h.SetLookupQuery("select 'never'");
    ASSERT_TRUE(h.Save());
    EXPECT_FALSE(Tip("select * from customers where name = |", false));
    EXPECT_TRUE(lists.Shown(D).isEmpty());
    // On, with its own query and fetch count.
    h.SetEnabledState(1);
    h.SetFetchCount(1);
    h.SetLookupQuery("select name from customers order by id desc");
    ASSERT_TRUE(h.Save());
    EXPECT_TRUE(Tip("select * from customers where name = |", false));
    // The highest id comes first and the fetch count is 1, so only the customer with id 3 is
    // listed.
    EXPECT_EQ(lists.Shown(D), QStringList{"alpha"});
    // A query without rows: nothing, and the query in the debug log.
    h.SetLookupQuery("select name from customers where 1 = 0");
    // Raised again so that the empty result comes from the query and not from the limit.
    h.SetFetchCount(100);
    ASSERT_TRUE(h.Save());
    EXPECT_FALSE(Tip("select * from customers where name = |", false));
    EXPECT_TRUE(log.Text().contains("Total number of records returned for Data Lookup query is 0. The query is "
                                    "select name from customers where 1 = 0"));
    // A failing query: nothing.
    h.SetLookupQuery("select nothing from nowhere");
    ASSERT_TRUE(h.Save());
    // The error ends in a plain false, the same answer as for a column without values.
    EXPECT_FALSE(Tip("select * from customers where name = |", false));
}

TEST_P(IntelliTipsDb, LookupLeavesTheMainStatementAndRunsAgain)
{
    // The row limit belongs to the lookup's own statement.
    TDataLookupRun run;
    ASSERT_TRUE(run.Start(db.get(), "select id from customers order by id", 1));
    // The connection counts as busy from the moment Start returns, before the result is collected.
    // Wait gives it back.
    EXPECT_TRUE(db->IsBusy());
    const TDataLookupResult r = run.Wait();
    EXPECT_FALSE(db->IsBusy());
    EXPECT_EQ(r.values, QStringList{"1"});
    // Without a limit of its own this statement has to return all three rows. It would stop after
    // one if the lookup's limit had stayed on the connection.
    ASSERT_TRUE(db->ExecDirect("select id from customers"));
    int rows = 0;
    while (db->Fetch())
        ++rows;
    db->CloseStatement();
    EXPECT_EQ(rows, 3);
    // Busy: nothing starts.
    {
        // Marks the connection busy until the end of the block. Start has to refuse and not wait
        // for it to become free.
        TConnectionBusyHold hold(db.get());
        EXPECT_FALSE(run.Start(db.get(), "select 1", 5));
    }
}

TEST_P(IntelliTipsDb, CancelStopsASlowLookup)
{
    // SQLite computes the count inside its first step, where only the
    // connection's interrupt reaches it.
    const char *slow = IsPostgres() ? "select pg_sleep(20)"
                                    : "WITH RECURSIVE cnt(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM cnt "
                                      "WHERE x < 500000000) SELECT COUNT(*) FROM cnt";
    TDataLookupRun run;
    ASSERT_TRUE(run.Start(db.get(), slow, 5));
    // Gives the query time to get going, so that Cancel has to interrupt it and not merely prevent
    // its start.
    QThread::msleep(200);
    QElapsedTimer clock;
    clock.start();
    // Returns only when the run is over: right after it, neither the run nor the connection may
    // still be in use.
    run.Cancel();
    EXPECT_LT(clock.elapsed(), 10000); // hang guard: the query runs far longer
    EXPECT_FALSE(run.IsActive());
    EXPECT_FALSE(db->IsBusy());
    // Uses a connection of its own to show that the database still answers. The statement after it
    // checks that the interrupted connection can be used again.
    EXPECT_EQ(odbctest::QueryScalar(ConnectionString(), "select 7"), "7");
    ASSERT_TRUE(db->ExecDirect("select 8"));
    EXPECT_TRUE(db->Fetch());
    EXPECT_EQ(db->GetDataAsWideText(1, 10, QString()), "8");
    db->CloseStatement();
}

// Runs each IntelliTipsDb test once per driver, with DriverName supplying the part of the test
// name that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Drivers, IntelliTipsDb, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);
