// Statements the query builder makes from a real catalog run on SQLite and
// PostgreSQL as the editor shows them (translated by the driver) and return
// the expected rows.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "catalog/dbtablecollection.h"
#include "design/querybuilder.h"
#include "startupguard.h"

#include <algorithm>
#include <ostream>

// Runs generated SELECT statements against real tables and compares the rows that come back. SetUp
// creates customers and orders, reads the table list into a collection and hands it, with the same
// connection, to a query builder. A test then adds boxes, ticks columns and fills grid cells;
// Run() generates the text, executes it and returns sorted rows. Grid cells and ticks persist from
// one step of a test to the next, so a step has to clear what it no longer wants.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The builder holds raw pointers to db and tables. Both are declared before it, so they are
// destroyed after it; keep that order.
class BuilderDbTest : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A failed ASSERT or a skip inside the base SetUp only returns from that function, so it
        // has to be checked here before the database is touched.
        if (HasFatalFailure() || IsSkipped())
            return;
        const QString dateType = QStringLiteral("date");
        // Order matters: orders references customers, so the parent table and its rows come first.
        // Customer 4 (FR) gets no order, which tells inner from left joins, and customer 1 (UK)
        // gets two, which tells grouped from plain rows.
        for (const QString &sql :
             {QStringLiteral("create table customers (id integer primary key, country varchar(20), \"sign up\" %1)")
                  .arg(dateType),
              QStringLiteral("create table orders (id integer primary key, customer_id integer references customers (id), "
                             "freight numeric(10,2))"),
              QStringLiteral("insert into customers values (1, 'UK', '2020-01-05')"),
              QStringLiteral("insert into customers values (2, 'USA', '2021-03-01')"),
              QStringLiteral("insert into customers values (3, 'O''Brien', '2022-06-01')"),
              QStringLiteral("insert into customers values (4, 'FR', '2023-01-01')"),
              QStringLiteral("insert into orders values (10, 1, 5.5)"), QStringLiteral("insert into orders values (11, 1, 4.5)"),
              QStringLiteral("insert into orders values (12, 2, 7)"), QStringLiteral("insert into orders values (13, 3, 1.25)")})
            ASSERT_EQ(Exec(sql), QString()) << sql.toStdString();
        if (IsPostgres()) {
            // The schema name holds a dot and the table name a quote, a dot and a space. Inside a
            // quoted identifier the quote is written twice, so the real name is we"ird.na me.
            for (const char *sql : {"create schema \"s.x\"",
                                    "create table \"s.x\".\"we\"\"ird.na me\" (id integer primary key, \"order id\" integer, "
                                    "\"Note\" varchar(10))",
                                    "insert into \"s.x\".\"we\"\"ird.na me\" values (1, 12, 'O''Brien')",
                                    "insert into \"s.x\".\"we\"\"ird.na me\" values (2, 10, 'plain')"})
                ASSERT_EQ(Exec(QString::fromUtf8(sql)), QString()) << sql;
        }
        db = Open();
        ASSERT_TRUE(db->connected);
        // Read after the statements above, so that the new tables are in the list the builder
        // works from.
        ASSERT_TRUE(db->getListOfTables3(4, QString(), &tables, QString(), QString()));
        builder = std::make_unique<TQueryBuilder>(db.get());
        builder->SetTables(&tables);
    }

    // PostgreSQL puts tables created without a schema into "public"; on SQLite the boxes are added
    // with an empty owner.
    QString Owner() const { return IsPostgres() ? QStringLiteral("public") : QString(); }

    // The rows of the statement as the editor shows it, one "a|b" text each, sorted.
    QStringList Run(QString *shown = nullptr)
    {
        const QString text = builder->GenerateText(true);
        // Stored before execution, so a failing statement can still be printed by the caller.
        if (shown)
            *shown = text;
        QStringList rows;
        // An error comes back as a single row, so the caller's comparison fails and prints the
        // driver's message together with the statement.
        if (!db->ExecDirect(text))
            return {QStringLiteral("ERROR: ") + db->GetErrorListText(true) + QStringLiteral(" in ") + text};
        const int columns = db->GetResultColumnCount();
        while (db->Fetch()) {
            QStringList cells;
            // Result columns count from 1. The last argument stands in for SQL null, as in
            // "FR|NULL".
            for (int c = 1; c <= columns; ++c)
                cells << db->GetDataAsWideText(c, -1, QStringLiteral("NULL"));
            rows << cells.join(QLatin1Char('|'));
        }
        db->CloseCursor();
        // The statements carry no ORDER BY, so the server may return rows in any order; sorting
        // makes them comparable.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Customers and orders boxes, joined by the catalog's foreign key.
    void CustomersAndOrders()
    {
        // Adding the second box is what creates the relation: no AddRelation call is made here,
        // yet one relation is expected below.
        customers = builder->AddTable(Owner(), QStringLiteral("customers"));
        orders = builder->AddTable(Owner(), QStringLiteral("orders"));
        ASSERT_EQ(customers->Columns, QStringList({QStringLiteral("id"), QStringLiteral("country"), QStringLiteral("sign up")}));
        ASSERT_EQ(orders->Columns, QStringList({QStringLiteral("id"), QStringLiteral("customer_id"), QStringLiteral("freight")}));
        // Must be an ASSERT, because first() on an empty list is undefined.
        ASSERT_EQ(builder->Relations().size(), 1);
        const TRelation *key = builder->Relations().first();
        // The referenced table is the left side, so a left join on this relation keeps customers
        // without orders.
        EXPECT_EQ(key->LeftTable, customers);
        EXPECT_EQ(key->RightTable, orders);
        EXPECT_EQ(key->LeftField, QStringLiteral("id"));
        EXPECT_EQ(key->RightField, QStringLiteral("customer_id"));
    }
    // SetChecked takes a position, so the name must be one of the box's columns; indexOf gives -1
    // for any other.
    void Tick(TQueryTableBox *box, const char *column) { box->SetChecked(int(box->Columns.indexOf(QLatin1String(column))), true); }
    // A criterion whose operator is chosen after its field, as the window does it.
    void Criterion(int column, const QString &field, const QString &op, const QString &value)
    {
        // The field goes in first, since the operators offered depend on the type of the field in
        // that column.
        builder->Criteria.SetCell(column, 0, field);
        EXPECT_TRUE(builder->FillOperatorList(column).contains(op)) << field.toStdString();
        builder->Criteria.SetCell(column, 1, op);
        builder->Criteria.SetCell(column, 2, value);
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    std::unique_ptr<TQueryBuilder> builder;
    TQueryTableBox *customers = nullptr;
    TQueryTableBox *orders = nullptr;
};

} // namespace

TEST_P(BuilderDbTest, JoinsCriteriaAndAggregatesRun)
{
    GlobalEnableSQL92 = true;
    CustomersAndOrders();
    Tick(customers, "country");
    Tick(orders, "id");
    // A date criterion, typed as an ISO date.
    Criterion(1, QStringLiteral("customers.sign up"), QStringLiteral("Greater than"), QStringLiteral("2021-01-01"));
    QString shown;
    // UK (2020-01-05) fails the date test. FR (2023-01-01) passes it but has no order, so the
    // inner join drops it.
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("O'Brien|13"), QStringLiteral("USA|12")})) << shown.toStdString();

    // A value holding the quote.
    Criterion(2, QStringLiteral("customers.country"), QStringLiteral("Equals"), QStringLiteral("O'Brien"));
    // Criteria columns are joined with "and", so the date condition in column 1 still applies
    // beside this one.
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("O'Brien|13")})) << shown.toStdString();
    Criterion(2, QStringLiteral("customers.country"), QStringLiteral("Contains"), QStringLiteral("'Bri"));
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("O'Brien|13")})) << shown.toStdString();

    // A field changed after its operator: the new field's type is used.
    builder->Criteria.SetCell(2, 0, QString());
    builder->Criteria.SetCell(2, 1, QString());
    builder->Criteria.SetCell(2, 2, QString());
    // Filling the operator list here leaves column 1 with the type of country. The next three
    // calls change the cells only, so the builder must notice that the type belongs to another
    // field.
    Criterion(1, QStringLiteral("customers.country"), QStringLiteral("Equals"), QStringLiteral("UK"));
    builder->Criteria.SetCell(1, 0, QStringLiteral("customers.sign up"));
    builder->Criteria.SetCell(1, 1, QStringLiteral("Less than"));
    builder->Criteria.SetCell(1, 2, QStringLiteral("2021-01-01"));
    // Only UK's date lies before 2021-01-01, and UK has orders 10 and 11.
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("UK|10"), QStringLiteral("UK|11")})) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("2021-01-01"))) << shown.toStdString();
    // Building the statement has replaced the stored type with one read for the new field.
    EXPECT_EQ(builder->CriteriaType(1)->Field, QStringLiteral("customers.sign up"));

    // Aggregates with a ticked field group by it.
    builder->Criteria.SetCell(1, 0, QString());
    builder->Criteria.SetCell(1, 1, QString());
    builder->Criteria.SetCell(1, 2, QString());
    // Position 0 is orders.id. Left ticked, it would become a group key and each count would be 1.
    orders->SetChecked(0, false);
    builder->Aggregates.SetCell(1, 0, QStringLiteral("orders.id"));
    builder->Aggregates.SetCell(1, 1, QStringLiteral("COUNT"));
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("O'Brien|1"), QStringLiteral("UK|2"), QStringLiteral("USA|1")}))
        << shown.toStdString();

    // The group-by grid without aggregates.
    builder->Aggregates.SetCell(1, 0, QString());
    builder->Aggregates.SetCell(1, 1, QString());
    builder->GroupBy.SetCell(1, 0, QStringLiteral("customers.country"));
    // The join yields UK twice, for orders 10 and 11; grouping leaves it once.
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("O'Brien"), QStringLiteral("UK"), QStringLiteral("USA")}))
        << shown.toStdString();

    // The same statements without joins.
    GlobalEnableSQL92 = false;
    // The relation now stands in WHERE as an equality, so FR is still left out.
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("O'Brien"), QStringLiteral("UK"), QStringLiteral("USA")}))
        << shown.toStdString();
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_P(BuilderDbTest, LeftJoinWhereTheDriverHasIt)
{
    GlobalEnableSQL92 = true;
    CustomersAndOrders();
    if (!db->SupportsLeftOuterJoin())
        GTEST_SKIP() << "the driver reports no left outer join";
    Tick(customers, "country");
    Tick(orders, "id");
    // 2 is the left outer join, with customers on the left.
    builder->Relations().first()->JoinType = 2;
    QString shown;
    // FR has no order and appears with a null id; the other four rows are those of the inner join.
    EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("FR|NULL"), QStringLiteral("O'Brien|13"), QStringLiteral("UK|10"),
                                        QStringLiteral("UK|11"), QStringLiteral("USA|12")}))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("LEFT OUTER JOIN")) || shown.contains(QStringLiteral("left outer join"),
                                                                                   Qt::CaseInsensitive))
        << shown.toStdString();
}

TEST_P(BuilderDbTest, LoneBoxesAndOddNamesRun)
{
    GlobalEnableSQL92 = true;
    CustomersAndOrders();
    TQueryTableBox *third = nullptr;
    if (IsPostgres()) {
        // Owner "s.x", name we"ird.na me: read and written apart.
        third = builder->AddTable(QStringLiteral("s.x"), QStringLiteral("we\"ird.na me"));
        // Only the dot is replaced in the alias; the quote and the space stay.
        EXPECT_EQ(third->Alias, QStringLiteral("we\"ird_na me"));
        ASSERT_EQ(third->Columns, QStringList({QStringLiteral("id"), QStringLiteral("order id"), QStringLiteral("Note")}));
    } else {
        third = builder->AddTable(QString(), QStringLiteral("customers"));
        // A second box of the same table gets a number, so the two can be told apart in one
        // statement.
        EXPECT_EQ(third->Alias, QStringLiteral("customers1"));
    }
    Tick(orders, "id");
    Tick(third, "id");
    // A box without relations joins the FROM after ", ".
    QString shown;
    QStringList rows = Run(&shown);
    // The joined customers and orders give 4 rows. Without a relation the third box multiplies
    // them: 4 x 2 = 8 with the odd table, 4 x 4 = 16 with the second customers.
    EXPECT_EQ(rows.size(), IsPostgres() ? 8 : 16) << shown.toStdString() << rows.join(QLatin1Char('\n')).toStdString();

    // A later join on a field whose name needs quotes.
    if (IsPostgres()) {
        builder->AddRelation(QPoint(), QPoint(), QStringLiteral("id"), QStringLiteral("order id"), orders, third);
        Tick(third, "Note");
        Criterion(1, third->Alias + QStringLiteral(".Note"), QStringLiteral("Equals"), QStringLiteral("O'Brien"));
        // The relation matches orders 12 and 10; the Note criterion keeps only the row with id 1,
        // which points at order 12.
        EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("12|1|O'Brien")})) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("\"s.x\".\"we\"\"ird.na me\""))) << shown.toStdString();
    } else {
        builder->AddRelation(QPoint(), QPoint(), QStringLiteral("customer_id"), QStringLiteral("id"), orders, third);
        // The new relation ends the cross product: 16 rows shrink to one per order, beside its
        // customer's id.
        EXPECT_EQ(Run(&shown), QStringList({QStringLiteral("10|1"), QStringLiteral("11|1"), QStringLiteral("12|2"),
                                            QStringLiteral("13|3")}))
            << shown.toStdString();
    }
}

// Runs the whole fixture once per driver, with DriverName supplying the readable part of the test
// names.
INSTANTIATE_TEST_SUITE_P(Drivers, BuilderDbTest, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);
