// The query builder's model: aliases, relations, the three grids and the
// SELECT statement made from them, without a window and without a server.
#include "boxes.h"
#include "design/querybuilder.h"
#include "dbaccess/directdb.h"
#include "startupguard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Checks the exact SELECT text the builder makes, using boxes, columns and criteria types supplied
// by hand on a database object that is never connected. A test adds boxes with Box(), links them
// with Relate(), fills the grids, and reads the result through Lines(). The lines come in a fixed
// order: select, from, an optional where, and a last Group By line that may be empty. So index 2
// is the WHERE line only when there is one. GlobalEnableSQL92 decides whether relations are
// written as joins in FROM or as equalities in WHERE, and has to be set before the text is built.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// With no server to ask, the quote character and the schema flag are set by hand; the expected
// texts, such as dbo.Customers and "order", rest on them.
std::unique_ptr<TDirectDB> Unconnected(const QString &quote)
{
    auto db = std::make_unique<TDirectDB>(nullptr, true);
    db->identifierQuote = quote;
    db->hasSchemaTerm = true;
    return db;
}

// The prefix and suffix go around a value, so x becomes 'x'. SQL_SEARCHABLE admits both the
// comparison and the like operators.
TSQLTypeInfo Character()
{
    TSQLTypeInfo type;
    type.typeName = QStringLiteral("varchar");
    type.sqlType = SQL_VARCHAR;
    type.literalPrefix = QStringLiteral("'");
    type.literalSuffix = QStringLiteral("'");
    type.searchable = SQL_SEARCHABLE;
    return type;
}

// Has the same quotes as the character type, but a value that reads as a date is written as {d
// '2001-01-01'}; other text falls back to the quoted form.
TSQLTypeInfo Date()
{
    TSQLTypeInfo type;
    type.typeName = QStringLiteral("date");
    type.sqlType = SQL_TYPE_DATE;
    type.literalPrefix = QStringLiteral("'");
    type.literalSuffix = QStringLiteral("'");
    type.searchable = SQL_SEARCHABLE;
    return type;
}

// No prefix or suffix, so a value is written bare, as in T.n > 1. SQL_PRED_BASIC leaves out the
// like operators.
TSQLTypeInfo Numeric()
{
    TSQLTypeInfo type;
    type.typeName = QStringLiteral("integer");
    type.sqlType = SQL_INTEGER;
    type.searchable = SQL_PRED_BASIC;
    return type;
}

// A builder whose boxes carry the columns a catalog would list.
class BuilderTest : public ::testing::Test
{
public:
    // db is declared before builder, so it exists when db.get() is called here.
    BuilderTest() : db(Unconnected(QStringLiteral("\""))), builder(std::make_unique<TQueryBuilder>(db.get())) {}
    // Starts from an empty model on the same db. Box and relation pointers taken earlier belong to
    // the old builder and must not be used afterwards.
    void Reset() { builder = std::make_unique<TQueryBuilder>(db.get()); }

    TQueryTableBox *Box(const QString &owner, const QString &name, const QStringList &columns)
    {
        TQueryTableBox *box = builder->AddTable(owner, name);
        // Without a connection there is no catalog to list columns, so they are filled in here.
        // Checked must be as long as Columns, because both are indexed by the same position.
        box->Columns = columns;
        box->Checked = QList<bool>(columns.size(), false);
        return box;
    }
    // The column must be in the box's list; indexOf gives -1 otherwise.
    static void Tick(TQueryTableBox *box, const QString &column) { box->SetChecked(int(box->Columns.indexOf(column)), true); }
    // joinType is 1 for inner, 2 for left outer and 3 for right outer.
    TRelation *Relate(TQueryTableBox *left, const QString &leftField, TQueryTableBox *right, const QString &rightField,
                      int joinType = 1)
    {
        TRelation *r = builder->AddRelation(QPoint(), QPoint(), leftField, rightField, left, right);
        r->JoinType = joinType;
        return r;
    }
    void Criterion(int column, const QString &field, const QString &op, const QStringList &values,
                   const TSQLTypeInfo &type)
    {
        builder->Criteria.SetCell(column, 0, field);
        builder->Criteria.SetCell(column, 1, op);
        // Row 0 holds the field and row 1 the operator, so values start at row 2. Two values need
        // 4 rows, and the grid is grown before the cells are set.
        while (builder->Criteria.RowCount() < values.size() + 2)
            builder->AddCriteriaRow();
        for (int i = 0; i < values.size(); ++i)
            builder->Criteria.SetCell(column, 2 + i, values.at(i));
        // The type is stored together with the field it was read for. The builder uses it only
        // while that field is still in the column.
        builder->SetCriteriaType(column, field, type);
    }
    QStringList Lines()
    {
        QStringList lines;
        // BuildSqlText returns false when there is nothing to select, so a test calling this needs
        // a ticked column or an aggregate first.
        EXPECT_TRUE(builder->BuildSqlText(&lines));
        return lines;
    }

    StartupValuesGuard values;
    // The builder keeps a raw pointer to db, so db is declared first and outlives it.
    std::unique_ptr<TDirectDB> db;
    std::unique_ptr<TQueryBuilder> builder;
};

// The customers and orders example: one key relation, two ticked fields,
// a date criterion, a character criterion with two values, one group-by row.
class WorkedExample : public BuilderTest
{
protected:
    void SetUp() override
    {
        customers = Box(QStringLiteral("dbo"), QStringLiteral("Customers"),
                        {QStringLiteral("CustomerID"), QStringLiteral("CompanyName"), QStringLiteral("Country")});
        orders = Box(QStringLiteral("dbo"), QStringLiteral("Orders"),
                     {QStringLiteral("OrderID"), QStringLiteral("CustomerID"), QStringLiteral("OrderDate")});
        relation = Relate(customers, QStringLiteral("CustomerID"), orders, QStringLiteral("CustomerID"));
        Tick(customers, QStringLiteral("CompanyName"));
        Tick(orders, QStringLiteral("OrderDate"));
        // Grid columns count from 1 here because column 0 holds the row titles.
        Criterion(1, QStringLiteral("Orders.OrderDate"), QStringLiteral("Greater than"), {QStringLiteral("2001-01-01")},
                  Date());
        // Two values in one column are alternatives, joined with "or" inside one pair of
        // parentheses.
        Criterion(2, QStringLiteral("Customers.Country"), QStringLiteral("Equals"),
                  {QStringLiteral("UK"), QStringLiteral("USA")}, Character());
        // No aggregate is set, so this grid supplies the Group By line.
        builder->GroupBy.SetCell(1, 0, QStringLiteral("Customers.CompanyName"));
    }
    TQueryTableBox *customers = nullptr;
    TQueryTableBox *orders = nullptr;
    TRelation *relation = nullptr;
};

} // namespace

// The same model is written three ways by changing only JoinType and GlobalEnableSQL92, so a
// difference in the text comes from those two alone.
TEST_F(WorkedExample, JoinLeftJoinAndPlainFormsGiveTheirExactLines)
{
    const QString select = QStringLiteral("select Customers.CompanyName, Orders.OrderDate");
    // Kept apart from the word "where", because in the plain form the relation comes first and the
    // criteria follow it after "and".
    const QString criteria = QStringLiteral("(Orders.OrderDate > {d '2001-01-01'})\n\tand (Customers.Country = 'UK' or "
                                            "Customers.Country = 'USA')");
    const QString groupBy = QStringLiteral("Group By Customers.CompanyName");

    GlobalEnableSQL92 = true;
    EXPECT_EQ(Lines(), QStringList({select,
                                    QStringLiteral("from (dbo.Customers Customers INNER JOIN dbo.Orders Orders ON "
                                                   "Customers.CustomerID = Orders.CustomerID) "),
                                    QStringLiteral("where ") + criteria, groupBy}));
    // GenerateText puts CR LF after every line, the last included. The line break inside the
    // criteria stays a bare LF with a tab.
    EXPECT_EQ(builder->GenerateText(true),
              select + "\r\nfrom (dbo.Customers Customers INNER JOIN dbo.Orders Orders ON Customers.CustomerID = "
                       "Orders.CustomerID) \r\nwhere " + criteria + "\r\n" + groupBy + "\r\n");

    relation->JoinType = 2;
    // An outer join is wrapped in the ODBC escape {oj ... }, which takes the place of the
    // parentheses around an inner join. Only the FROM line is compared here.
    EXPECT_EQ(Lines().value(1), QStringLiteral("from {oj dbo.Customers Customers LEFT OUTER JOIN dbo.Orders Orders ON "
                                               "Customers.CustomerID = Orders.CustomerID }"));

    GlobalEnableSQL92 = false;
    // FROM becomes a comma list of the boxes and the relation turns into the first WHERE
    // condition, ahead of the criteria.
    EXPECT_EQ(Lines(), QStringList({select, QStringLiteral("from dbo.Customers Customers, dbo.Orders Orders"),
                                    QStringLiteral("where Customers.CustomerID = Orders.CustomerID\n\tand ") + criteria,
                                    groupBy}));
}

// One builder is used throughout, so each step starts with the ticks and cells the previous one
// left.
TEST_F(BuilderTest, SelectAggregateAndGroupByLines)
{
    GlobalEnableSQL92 = true;
    TQueryTableBox *orders = Box(QString(), QStringLiteral("Orders"), {QStringLiteral("id"), QStringLiteral("Freight"),
                                                                       QStringLiteral("ship")});
    // Nothing ticked and no aggregate: no statement at all.
    QStringList none{QStringLiteral("old")};
    // The list starts with "old" to show that it is emptied, and not merely left alone, when there
    // is no statement.
    EXPECT_FALSE(builder->BuildSqlText(&none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(builder->GenerateText(false), QString());

    // Column 3 is used with 1 and 2 left empty, to show that gaps are skipped when the select list
    // is made.
    builder->Aggregates.SetCell(3, 0, QStringLiteral("Orders.Freight"));
    builder->Aggregates.SetCell(3, 1, QStringLiteral("AVG"));
    builder->Aggregates.SetCell(5, 1, QStringLiteral("SUM")); // no field: no item
    // The empty last entry is the Group By line: a lone aggregate has nothing to group by.
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("select AVG(Orders.Freight)"), QStringLiteral("from Orders Orders"),
                                    QString()}));
    // The entries stay in the columns they were typed in.
    EXPECT_EQ(builder->Aggregates.Cell(3, 0), QStringLiteral("Orders.Freight"));
    // If building had moved the entries together, AVG would now be in column 1.
    EXPECT_TRUE(builder->Aggregates.IsEmptyColumn(1));

    // With ticked fields the GROUP BY line is the select list; the group-by grid is not read.
    Tick(orders, QStringLiteral("ship"));
    // Ticked in the order ship, id, but the select list follows the box's column order and gives
    // id, ship.
    Tick(orders, QStringLiteral("id"));
    builder->GroupBy.SetCell(1, 0, QStringLiteral("Orders.Freight"));
    // Grouping by exactly the ticked fields keeps the statement valid, since the other item is an
    // aggregate. Orders.Freight from the group-by grid must not appear in the last line.
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("select Orders.id, Orders.ship, AVG(Orders.Freight)"),
                                    QStringLiteral("from Orders Orders"),
                                    QStringLiteral("Group By Orders.id, Orders.ship")}));

    // Without aggregates the group-by grid counts; rows a, empty, b give a and b once each.
    builder->Aggregates.SetCell(3, 0, QString());
    // With the function gone as well, the aggregate grid is empty and the group-by grid is read
    // again.
    builder->Aggregates.SetCell(3, 1, QString());
    builder->GroupBy.SetCell(1, 0, QStringLiteral("Orders.id"));
    // Two blanks count as an empty row, not as a field name.
    builder->GroupBy.SetCell(1, 1, QStringLiteral("  "));
    builder->GroupBy.SetCell(1, 2, QStringLiteral("Orders.ship"));
    EXPECT_EQ(Lines().last(), QStringLiteral("Group By Orders.id, Orders.ship"));
    // Unlike the aggregate columns, group-by rows are moved together: Orders.ship has gone up from
    // row 2 to row 1, and row 2 is empty.
    EXPECT_EQ(builder->GroupBy.Cell(1, 1), QStringLiteral("Orders.ship"));
    EXPECT_TRUE(builder->GroupBy.Cell(1, 2).isEmpty());
}

// Each case starts from three unrelated boxes A, B and C, changes them through its build function,
// and compares the FROM line and, where expected, the WHERE line.
TEST_F(BuilderTest, RelationsInFromAndWhere)
{
    struct Case {
        const char *what;
        bool sql92;
        // The lambdas capture nothing, so the fixture and the three boxes are passed in.
        std::function<void(BuilderTest &, TQueryTableBox *, TQueryTableBox *, TQueryTableBox *)> build;
        const char *from;
        const char *where; // nullptr: no WHERE line
    } cases[] = {
        {"two relations between the same tables are merged", true,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             t.Relate(a, "id", b, "a_id");
             t.Relate(a, "code", b, "a_code");
             // An open box without a relation would still be listed in FROM, so cases about two
             // tables close the third.
             t.builder->CloseBox(c);
         },
         "from (A A INNER JOIN B B ON A.id = B.a_id AND A.code = B.a_code) ", nullptr},
        {"both in WHERE without joins", false,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             t.Relate(a, "id", b, "a_id");
             // Without joins nothing is merged: the two relations become two conditions, in the
             // order they were added.
             t.Relate(a, "code", b, "a_code");
             t.builder->CloseBox(c);
         },
         "from A A, B B", "where A.id = B.a_id\n\tand A.code = B.a_code"},
        {"a deleted relation is written nowhere", true,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             // The flag leaves the relation in the builder's list; it is the text that must skip
             // it, so only the code relation is left in the ON clause.
             t.Relate(a, "id", b, "a_id")->Deleted = true;
             t.Relate(a, "code", b, "a_code");
             t.builder->CloseBox(c);
         },
         "from (A A INNER JOIN B B ON A.code = B.a_code) ", nullptr},
        {"a deleted relation is not in WHERE either", false,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             t.Relate(a, "id", b, "a_id")->Deleted = true;
             t.builder->CloseBox(c);
         },
         "from A A, B B", nullptr},
        {"closing one of two related boxes leaves the plain list", true,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             t.Relate(a, "id", b, "a_id");
             // Closing B also ends its relation with A. What is left is a plain table, without the
             // parentheses of a join.
             t.builder->CloseBox(b);
             t.builder->CloseBox(c);
         },
         "from A A", nullptr},
        {"A-B then B-C", true,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             t.Relate(a, "id", b, "a_id");
             // Every further inner join wraps what came before, so two joins open with two
             // parentheses. The second starts on a new line with CR LF and a tab.
             t.Relate(b, "id", c, "b_id");
         },
         "from ((A A INNER JOIN B B ON A.id = B.a_id) \r\n\t INNER JOIN C C ON B.id = C.b_id) ", nullptr},
        {"a left then an inner join", true,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             t.Relate(a, "id", b, "a_id", 2);
             // The outer join puts the whole chain into one {oj ... }, and the inner join after it
             // is added without parentheses.
             t.Relate(b, "id", c, "b_id");
         },
         "from {oj A A LEFT OUTER JOIN B B ON A.id = B.a_id\r\n\t INNER JOIN C C ON B.id = C.b_id }", nullptr},
        {"a right join", true,
         [](BuilderTest &t, auto *a, auto *b, auto *c) {
             t.Relate(a, "id", b, "a_id", 3);
             t.builder->CloseBox(c);
         },
         "from {oj A A RIGHT OUTER JOIN B B ON A.id = B.a_id }", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BuilderTest &t = *this;
        // Has to come before the boxes are made, since it discards the builder that would own
        // them.
        Reset();
        GlobalEnableSQL92 = c.sql92;
        const QStringList columns{QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("a_id"),
                                  QStringLiteral("a_code"), QStringLiteral("b_id")};
        auto *a = Box(QString(), QStringLiteral("A"), columns);
        auto *b = Box(QString(), QStringLiteral("B"), columns);
        auto *cc = Box(QString(), QStringLiteral("C"), columns);
        // One ticked column is enough for a statement; without it Lines() would fail before the
        // FROM line is compared.
        Tick(a, QStringLiteral("id"));
        c.build(t, a, b, cc);
        const QStringList lines = Lines();
        EXPECT_EQ(lines.value(1), QString::fromUtf8(c.from));
        if (c.where) {
            // The count shows whether WHERE is there: select, from, where and an empty Group By
            // make 4, without WHERE it is 3.
            ASSERT_EQ(lines.size(), 4);
            EXPECT_EQ(lines.value(2), QString::fromUtf8(c.where));
        } else {
            EXPECT_EQ(lines.size(), 3);
        }
    }
}

// One criterion is varied over operators, values and types; a second part then checks how several
// grid columns combine.
TEST_F(BuilderTest, CriteriaConditions)
{
    GlobalEnableSQL92 = true;
    Box(QString(), QStringLiteral("T"), {QStringLiteral("name"), QStringLiteral("n")});
    // An unknown operator name is written as "=". Blank values are skipped wherever they stand, so
    // no stray "or" or open parenthesis remains.
    struct Case {
        const char *op;
        QStringList values;
        TSQLTypeInfo type;
        const char *where;
    } cases[] = {
        {"Contains", {QStringLiteral("abc")}, Character(), "where (T.name like '%abc%')"},
        {"Starts with", {QStringLiteral("abc")}, Character(), "where (T.name like 'abc%')"},
        {"Ends with", {QStringLiteral("abc")}, Character(), "where (T.name like '%abc')"},
        {"Less than or equals", {QStringLiteral("5")}, Numeric(), "where (T.name <= 5)"},
        {"Between", {QStringLiteral("x")}, Character(), "where (T.name between 'x')"},
        {"no such operator", {QStringLiteral("x")}, Character(), "where (T.name = 'x')"},
        // Row 2 empty, row 3 set: the parenthesis opens on the condition.
        {"Equals", {QString(), QStringLiteral("b")}, Character(), "where (T.name = 'b')"},
        {"Equals", {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}, Character(),
         "where (T.name = 'a' or T.name = 'b')"},
        // A field and an operator but no value: no condition, no WHERE line.
        {"Equals", {}, Character(), ""},
        // The value is written untrimmed.
        {"Equals", {QStringLiteral(" a ")}, Character(), "where (T.name = ' a ')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.values.join(QLatin1Char('|')).toStdString());
        Reset();
        Tick(Box(QString(), QStringLiteral("T"), {QStringLiteral("name")}), QStringLiteral("name"));
        Criterion(1, QStringLiteral("T.name"), QString::fromUtf8(c.op), c.values, c.type);
        // With no condition there is no WHERE line and index 2 is the empty Group By line, which
        // is why that case expects an empty text.
        EXPECT_EQ(Lines().value(2), QString::fromUtf8(c.where));
    }

    // A second criterion joins with TAB "and"; a column without a field, one
    // without an operator and one without a value are skipped, and every
    // entry stays in the column it was typed in.
    Reset();
    Tick(Box(QString(), QStringLiteral("T"), {QStringLiteral("name"), QStringLiteral("n")}), QStringLiteral("n"));
    Criterion(2, QStringLiteral("T.name"), QStringLiteral("Equals"), {QStringLiteral("a")}, Character());
    // A value alone, without field or operator, is no criterion, but the user's text must survive
    // the build.
    builder->Criteria.SetCell(3, 2, QStringLiteral("orphan value"));
    Criterion(4, QStringLiteral("T.n"), QStringLiteral("Greater than"), {QStringLiteral("1")}, Numeric());
    Criterion(5, QStringLiteral("T.n"), QString(), {QStringLiteral("2")}, Numeric());
    Criterion(6, QStringLiteral("T.name"), QStringLiteral("Equals"), {}, Character());
    // Of the columns filled, only 2 and 4 have field, operator and value, so only they are
    // written, in column order.
    EXPECT_EQ(Lines().value(2), QStringLiteral("where (T.name = 'a')\n\tand (T.n > 1)"));
    // Building reads the criteria grid in place; column 1 would be filled if it moved entries to
    // the left.
    EXPECT_TRUE(builder->Criteria.IsEmptyColumn(1));
    EXPECT_EQ(builder->Criteria.Cell(2, 0), QStringLiteral("T.name"));
    EXPECT_EQ(builder->Criteria.Cell(3, 2), QStringLiteral("orphan value"));
    EXPECT_EQ(builder->Criteria.Cell(5, 2), QStringLiteral("2"));
}

// Checks which operators a type permits, and what FillOperatorList stores and reports when the
// type cannot be read.
TEST_F(BuilderTest, OperatorListsFollowSearchable)
{
    const QStringList basic{QStringLiteral("Equals"), QStringLiteral("Less than"), QStringLiteral("Less than or equals"),
                            QStringLiteral("Greater than"), QStringLiteral("Greater than or equals")};
    const QStringList character{QStringLiteral("Starts with"), QStringLiteral("Ends with"), QStringLiteral("Contains")};
    struct Case {
        // Two bits decide: 1 adds the like operators and 2 the comparisons, with the comparisons
        // listed first. 3 has both, and 7 gives the same list because its extra bit adds nothing.
        int searchable;
        QStringList operators;
    } cases[] = {{0, {}}, {1, character}, {2, basic}, {3, basic + character}, {7, basic + character}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.searchable);
        EXPECT_EQ(TQueryBuilder::OperatorsForSearchable(c.searchable), c.operators);
    }
    EXPECT_EQ(TQueryBuilder::FunctionNames(),
              QStringList({QStringLiteral("AVG"), QStringLiteral("COUNT"), QStringLiteral("MAX"), QStringLiteral("MIN"),
                           QStringLiteral("SUM")}));

    // A column whose type cannot be read offers everything and keeps a
    // character type; an alias of no box is reported.
    BoxRecorder boxes;
    Box(QString(), QStringLiteral("T"), {QStringLiteral("name")});
    // There is no connection here, so the type lookup for this column cannot succeed.
    builder->Criteria.SetCell(1, 0, QStringLiteral("T.name"));
    EXPECT_EQ(builder->FillOperatorList(1), basic + character);
    ASSERT_TRUE(builder->CriteriaType(1).has_value());
    // FillOperatorList has stored a type as a side effect. Its searchable value 3 matches the full
    // list just returned.
    EXPECT_EQ(builder->CriteriaType(1)->Info.searchable, 3);
    EXPECT_EQ(builder->CriteriaType(1)->Field, QStringLiteral("T.name"));
    // A failed type lookup is silent; only a field whose alias matches no box raises a message.
    EXPECT_EQ(boxes.Count(), 0);
    builder->Criteria.SetCell(2, 0, QStringLiteral("Nobody.name"));
    builder->FillOperatorList(2);
    // ASSERT, because last() needs at least one recorded request.
    ASSERT_EQ(boxes.Count(), 1);
    // The message names only the part after the alias, so "Nobody" does not appear in it.
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Field: name is not found in any table."));
}

TEST_F(BuilderTest, SearchableNoneSaysSoInAPlainBox)
{
    // The type of a column the WHERE clause cannot hold; stored as it is read.
    BoxRecorder boxes;
    Box(QString(), QStringLiteral("T"), {QStringLiteral("blob")});
    builder->Criteria.SetCell(1, 0, QStringLiteral("T.blob"));
    // Starts from the character type, so searchable is the only difference from a column that may
    // be used in WHERE.
    TSQLTypeInfo none = Character();
    none.searchable = SQL_PRED_NONE;
    builder->SetCriteriaType(1, QStringLiteral("T.blob"), none);
    // The stored type keeps its searchable value, and SQL_PRED_NONE yields no operator at all.
    EXPECT_TRUE(TQueryBuilder::OperatorsForSearchable(builder->CriteriaType(1)->Info.searchable).isEmpty());
}

// The steps run on one builder and build on each other: an alias depends on the boxes added before
// it.
TEST_F(BuilderTest, AliasesCountEveryBoxOfTheName)
{
    // The number counts earlier boxes with the same table name, whatever their owner: sales.Orders
    // comes after two others and gets Orders2. A dot in the name becomes "_", so a.b gives a_b and
    // then a_b1.
    struct Step {
        const char *owner;
        const char *name;
        const char *alias;
    } steps[] = {
        {"dbo", "Orders", "Orders"},   {"dbo", "Orders", "Orders1"}, {"sales", "Orders", "Orders2"},
        {"", "Customers", "Customers"}, {"s.x", "a.b", "a_b"},        {"", "a.b", "a_b1"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        TQueryTableBox *box = builder->AddTable(QString::fromUtf8(s.owner), QString::fromUtf8(s.name));
        EXPECT_EQ(box->Alias, QString::fromUtf8(s.alias));
        // Grid entries have the form alias.field, so a dot within the alias would blur where the
        // field begins.
        EXPECT_FALSE(box->Alias.contains(QLatin1Char('.')));
    }
    // A closed box still counts.
    builder->CloseBox(builder->TableBoxes().at(3));
    // Position 3 is the Customers box. Were closed boxes not counted, this would give the plain
    // name Customers again.
    EXPECT_EQ(builder->MakeAlias(QStringLiteral("Customers")), QStringLiteral("Customers1"));
    // sales.Orders after dbo.Orders as Orders1.
    Reset();
    builder->AddTable(QStringLiteral("dbo"), QStringLiteral("Orders"));
    EXPECT_EQ(builder->AddTable(QStringLiteral("sales"), QStringLiteral("Orders"))->Alias, QStringLiteral("Orders1"));
    EXPECT_EQ(builder->FindTableBox(QStringLiteral("sales"), QStringLiteral("Orders"), true), nullptr);
    // Here the owner and name come as one dotted text. The box expected is the second one added,
    // not the dbo box of the same name.
    EXPECT_EQ(builder->FindTableBox(QStringLiteral("sales.Orders"), false), builder->TableBoxes().at(1));
}

// Faults of earlier builds, each with the statement that now runs.
TEST_F(BuilderTest, ValuesAndNamesCannotBreakTheStatement)
{
    GlobalEnableSQL92 = true;
    // The suffix inside a value is doubled, for every operator.
    for (const char *op : {"Equals", "Contains", "Starts with", "Ends with", "Greater than"}) {
        SCOPED_TRACE(op);
        Reset();
        Tick(Box(QString(), QStringLiteral("T"), {QStringLiteral("name")}), QStringLiteral("name"));
        Criterion(1, QStringLiteral("T.name"), QString::fromUtf8(op), {QStringLiteral("O'Brien")}, Character());
        const QString where = Lines().value(2);
        EXPECT_TRUE(where.contains(QStringLiteral("O''Brien"))) << where.toStdString();
        // Two quotes enclose the literal and two stand for the one in the name. With Contains the
        // value is '%O''Brien%', still four.
        EXPECT_EQ(where.count(QLatin1Char('\'')), 4);
    }
    // A date column with a text that is no date gets a quoted literal.
    Reset();
    Tick(Box(QString(), QStringLiteral("T"), {QStringLiteral("d")}), QStringLiteral("d"));
    Criterion(1, QStringLiteral("T.d"), QStringLiteral("Equals"), {QStringLiteral("O'Brien")}, Date());
    // The {d '...'} form is kept for real dates; this text takes the type's quotes, with the inner
    // one doubled.
    EXPECT_EQ(Lines().value(2), QStringLiteral("where (T.d = 'O''Brien')"));

    // An empty type slot, or one read for another field, no longer drops
    // the WHERE line: the type is looked up, else taken as character.
    Reset();
    Tick(Box(QString(), QStringLiteral("T"), {QStringLiteral("name"), QStringLiteral("n")}), QStringLiteral("n"));
    // The cells are set directly, without SetCriteriaType, so column 1 has no stored type.
    builder->Criteria.SetCell(1, 0, QStringLiteral("T.name"));
    builder->Criteria.SetCell(1, 1, QStringLiteral("Equals"));
    builder->Criteria.SetCell(1, 2, QStringLiteral("x"));
    EXPECT_EQ(Lines().value(2), QStringLiteral("where (T.name = 'x')"));
    // This type belongs to T.n while the cell holds T.name. Had it been used, x would be written
    // without quotes.
    builder->SetCriteriaType(1, QStringLiteral("T.n"), Numeric());
    EXPECT_EQ(Lines().value(2), QStringLiteral("where (T.name = 'x')"));

    // Names that need quotes are quoted in the select list, FROM, ON, later
    // joins and WHERE; a dotted table name gives an alias without a dot.
    Reset();
    auto *a = Box(QStringLiteral("s.x"), QStringLiteral("a.b"), {QStringLiteral("order id"), QStringLiteral("k")});
    // The name has plain letters only but is an SQL keyword, so it needs quotes, both as a table
    // name and as an alias.
    auto *b = Box(QString(), QStringLiteral("order"), {QStringLiteral("order id"), QStringLiteral("k")});
    auto *c = Box(QString(), QStringLiteral("we\"ird"), {QStringLiteral("order id")});
    Tick(a, QStringLiteral("order id"));
    Relate(a, QStringLiteral("order id"), b, QStringLiteral("order id"));
    Relate(b, QStringLiteral("k"), c, QStringLiteral("order id"));
    // The grid holds the name unquoted. Quoting happens while the text is built, and only for the
    // part that needs it: a_b stays bare and "order id" does not.
    Criterion(1, QStringLiteral("a_b.order id"), QStringLiteral("Equals"), {QStringLiteral("1")}, Numeric());
    // Owner and table are quoted separately, "s.x"."a.b", because one pair of quotes around both
    // would make a single name. The quote inside we"ird is doubled, and plain names such as k stay
    // bare.
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("select a_b.\"order id\""),
                                    QStringLiteral("from ((\"s.x\".\"a.b\" a_b INNER JOIN \"order\" \"order\" ON "
                                                   "a_b.\"order id\" = \"order\".\"order id\") \r\n\t INNER JOIN "
                                                   "\"we\"\"ird\" \"we\"\"ird\" ON \"order\".k = \"we\"\"ird\".\"order id\") "),
                                    QStringLiteral("where (a_b.\"order id\" = 1)"), QString()}));
    GlobalEnableSQL92 = false;
    // The relations come first, in the order they were added, and the criterion last; names are
    // quoted just as in the join form.
    EXPECT_EQ(Lines().value(2), QStringLiteral("where a_b.\"order id\" = \"order\".\"order id\"\n\tand \"order\".k = "
                                               "\"we\"\"ird\".\"order id\"\n\tand (a_b.\"order id\" = 1)"));
}

TEST_F(BuilderTest, EveryOpenBoxIsInTheJoinFrom)
{
    GlobalEnableSQL92 = true;
    const QStringList columns{QStringLiteral("id"), QStringLiteral("p")};
    auto *a = Box(QString(), QStringLiteral("A"), columns);
    auto *b = Box(QString(), QStringLiteral("B"), columns);
    auto *c = Box(QString(), QStringLiteral("C"), columns);
    auto *d = Box(QString(), QStringLiteral("D"), columns);
    // E never gets a relation, so it must show up on its own in FROM.
    Box(QString(), QStringLiteral("E"), columns);
    Tick(a, QStringLiteral("id"));
    Relate(a, QStringLiteral("id"), b, QStringLiteral("p"));
    Relate(c, QStringLiteral("id"), d, QStringLiteral("p"), 2);
    // Related boxes form groups: A with B, C with D, and E alone. The groups are separated by
    // commas, and {oj ... } encloses only the one with the outer join.
    EXPECT_EQ(Lines().value(1), QStringLiteral("from (A A INNER JOIN B B ON A.id = B.p) , {oj C C LEFT OUTER JOIN D D "
                                               "ON C.id = D.p }, E E"));
    // A relation that links the two groups later makes one chain; one that
    // closes a circle adds its condition to the join that brought its later box.
    Relate(d, QStringLiteral("id"), b, QStringLiteral("id"));
    Relate(a, QStringLiteral("p"), c, QStringLiteral("p"));
    // D is now reached through B, and C through D, so four boxes share one chain. The A-C relation
    // links two boxes already in it; its condition goes to the join of C, the later of the two, as
    // "AND A.p = C.p".
    EXPECT_EQ(Lines().value(1),
              QStringLiteral("from {oj ((A A INNER JOIN B B ON A.id = B.p) \r\n\t INNER JOIN D D ON D.id = B.id) \r\n\t "
                             "LEFT OUTER JOIN C C ON C.id = D.p AND A.p = C.p }, E E"));
}

// Guards against a limit on the number of relations: 250 between the same two boxes must all end
// up in one ON clause.
TEST_F(BuilderTest, ManyRelationsAreAllWritten)
{
    GlobalEnableSQL92 = true;
    const QStringList columns{QStringLiteral("id"), QStringLiteral("p")};
    auto *a = Box(QString(), QStringLiteral("A"), columns);
    auto *b = Box(QString(), QStringLiteral("B"), columns);
    Tick(a, QStringLiteral("id"));
    for (int i = 0; i < 250; ++i) {
        a->Columns << QStringLiteral("c%1").arg(i);
        b->Columns << QStringLiteral("c%1").arg(i);
        Relate(a, QStringLiteral("c%1").arg(i), b, QStringLiteral("c%1").arg(i));
    }
    const QString from = Lines().value(1);
    // 250 conditions need 249 separators.
    EXPECT_EQ(from.count(QStringLiteral(" AND ")), 249);
    // c249 is the last field, so its condition stands directly before the closing parenthesis.
    EXPECT_TRUE(from.contains(QStringLiteral("A.c249 = B.c249) "))) << from.right(80).toStdString();
    // Ids count up from 1 within a builder, so the last of 250 relations has 250.
    EXPECT_EQ(builder->Relations().last()->Id, 250);
}

TEST_F(BuilderTest, ClosingABoxTakesItsGridEntriesAlong)
{
    GlobalEnableSQL92 = true;
    auto *orders = Box(QString(), QStringLiteral("orders"), {QStringLiteral("id"), QStringLiteral("total")});
    // The alias and several fields contain spaces. Entries such as "order items.unit price" can be
    // matched to this box only by splitting at the dot, not at a blank.
    auto *items = Box(QString(), QStringLiteral("order items"), {QStringLiteral("order id"), QStringLiteral("qty"),
                                                                  QStringLiteral("unit price")});
    Tick(orders, QStringLiteral("id"));
    Relate(orders, QStringLiteral("id"), items, QStringLiteral("order id"));
    Criterion(1, QStringLiteral("order items.qty"), QStringLiteral("Greater than or equals"), {QStringLiteral("2")},
              Numeric());
    // Belongs to the box that stays open, so it has to survive the closing.
    Criterion(2, QStringLiteral("orders.total"), QStringLiteral("Greater than"), {QStringLiteral("9")}, Numeric());
    builder->Aggregates.SetCell(1, 0, QStringLiteral("order items.unit price"));
    builder->Aggregates.SetCell(1, 1, QStringLiteral("SUM"));
    builder->GroupBy.SetCell(1, 0, QStringLiteral("order items.qty"));
    builder->GroupBy.SetCell(1, 1, QStringLiteral("orders.id"));
    // Shows that the entries took effect beforehand; otherwise their absence afterwards would
    // prove nothing.
    ASSERT_TRUE(Lines().join(QLatin1Char(' ')).contains(QStringLiteral("SUM(\"order items\".\"unit price\")")));

    builder->CloseBox(items);
    // The join, the qty criterion and the SUM have gone with the box. With no aggregate left, the
    // group-by grid is read again and yields orders.id.
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("select orders.id"), QStringLiteral("from orders orders"),
                                    QStringLiteral("where (orders.total > 9)"), QStringLiteral("Group By orders.id")}));
    EXPECT_TRUE(builder->Criteria.IsEmptyColumn(1));
    // The stored type is dropped together with the cells, so a field typed into column 1 later
    // does not meet an old one.
    EXPECT_FALSE(builder->CriteriaType(1).has_value());
    EXPECT_TRUE(builder->Aggregates.IsEmptyColumn(1));
    // The qty entry in row 0 was removed and orders.id moved up from row 1.
    EXPECT_EQ(builder->GroupBy.Cell(1, 0), QStringLiteral("orders.id"));
}

// Criteria in columns 2 and 4 move to 1 and 2. Cells and stored types are kept separately, so both
// have to move in step.
TEST_F(BuilderTest, CompactingMovesTypeSlotsWithTheirColumns)
{
    Box(QString(), QStringLiteral("T"), {QStringLiteral("a"), QStringLiteral("b")});
    Criterion(2, QStringLiteral("T.a"), QStringLiteral("Equals"), {QStringLiteral("1")}, Numeric());
    Criterion(4, QStringLiteral("T.b"), QStringLiteral("Equals"), {QStringLiteral("x")}, Character());
    builder->CompactColumns(&builder->Criteria, true);
    EXPECT_EQ(builder->Criteria.Cell(1, 0), QStringLiteral("T.a"));
    EXPECT_EQ(builder->Criteria.Cell(2, 0), QStringLiteral("T.b"));
    EXPECT_TRUE(builder->Criteria.IsEmptyColumn(3));
    // The two types differ on purpose: had the slots stayed behind or been swapped, these two
    // checks would fail.
    EXPECT_EQ(builder->CriteriaType(1)->Info.sqlType, SQL_INTEGER);
    EXPECT_EQ(builder->CriteriaType(2)->Info.sqlType, SQL_VARCHAR);
    // The old slot is emptied as well, not just copied.
    EXPECT_FALSE(builder->CriteriaType(4).has_value());
    // Column 0 holds the row titles and takes no part in the move.
    EXPECT_EQ(builder->Criteria.Cell(0, 0), QStringLiteral("Field Name"));
    builder->AddCriteriaRow();
    // A new row gets its title at once; "OR" fits because further values in a column are
    // alternatives.
    EXPECT_EQ(builder->Criteria.Cell(0, builder->Criteria.RowCount() - 1), QStringLiteral("          OR"));
}
