/*
 * Takes row edits from a list of old and new column values to the changed database, on SQLite and
 * PostgreSQL. TRowEditModel is filled from such a list and yields a literal SQL text, compared
 * here as a string, and a statement that RunRowStatement executes over the connection. The fixture
 * creates the tables first and then loads their catalog data, because the models need the fields
 * and key columns found there. Results are read back by connection string rather than through the
 * connection under test. Building delete statements, expanding file calls and turning filter
 * criteria into a where clause are checked beside this path, and a last test outside the fixture
 * pins the line breaks of long lists.
 */
#include "results/browsefilter.h"
#include "results/filecalls.h"
#include "results/rowedit.h"

#include "boxes.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The %1 takes the binary column type, which differs between the two databases. The key has two
// columns, and their names hold a blank or capitals, so SQL that forgets to quote them fails or
// finds another name.
const char *kMyTable = "create table \"my table\" (\"id a\" integer, \"Line No\" integer, name varchar(40), note text, "
                       "born date, pic %1, primary key (\"id a\", \"Line No\"))";

// A connection and the catalog data of one table, on SQLite or PostgreSQL.
struct Db {
    // Open sets either lite or pg, and the other methods choose by testing lite. Both are declared
    // before db, so db is destroyed first, while the object for its database still exists.
    std::unique_ptr<FreshSqliteDb> lite;
    std::unique_ptr<FreshPostgresDb> pg;
    std::unique_ptr<TDirectDB> db;
    // Stays empty on SQLite. Table() passes it on as the owner of the table to open.
    QString owner;

    // Callers take an empty return as success and anything else as the error text.
    QString Exec(const QString &sql) const { return lite ? lite->Exec(sql) : pg->Exec(sql); }
    QString Scalar(const QString &sql) const
    {
        return odbctest::QueryScalar(lite ? lite->ConnectionString() : pg->ConnectionString(), sql);
    }
    // Returns false when PostgreSQL is not available or the connection fails. In the first case db
    // is still null, so nothing else here may be used.
    bool Open(bool postgres)
    {
        if (postgres) {
            pg = std::make_unique<FreshPostgresDb>();
            if (!pg->Ok())
                return false;
            owner = QStringLiteral("public");
        } else {
            lite = std::make_unique<FreshSqliteDb>();
        }
        const QString cs = lite ? lite->ConnectionString() : pg->ConnectionString();
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), cs, true, false);
        return db->connected;
    }
    // The table is built on a raw pointer to the connection, so it needs a successful Open before
    // it and must not outlive this Db.
    std::unique_ptr<TDBTable> Table(const QString &name) const
    {
        auto table = std::make_unique<TDBTable>(db.get());
        table->Open(nullptr, owner, name, true);
        return table;
    }
};

// The parameter picks the database: true is PostgreSQL, false is SQLite. Each test body therefore
// runs once per database, on tables freshly made by SetUp.
class RowEdit : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam()) {
            TABRIX_REQUIRE_POSTGRES();
        }
        ASSERT_TRUE(d.Open(GetParam()));
        ASSERT_EQ(d.Exec(QString::fromLatin1(kMyTable).arg(GetParam() ? "bytea" : "blob")), "");
        ASSERT_EQ(d.Exec(QStringLiteral("insert into \"my table\" values (1, 1, 'Ann', 'n1', '2001-02-03', NULL)")),
                  "");
        // The doubled quote is SQL escaping: the stored name is O'Brien, and tests must give that
        // form as the old value.
        ASSERT_EQ(d.Exec(QStringLiteral("insert into \"my table\" values (1, 2, 'O''Brien', 'n2', NULL, NULL)")), "");
        ASSERT_EQ(d.Exec(QStringLiteral("create table \"no key\" (a integer, b varchar(10))")), "");
        ASSERT_EQ(d.Exec(QStringLiteral("insert into \"no key\" values (1, 'x')")), "");
        // The same row goes in twice on purpose. Without a key nothing tells the two apart, which
        // the refusal test uses to get a condition matching two rows.
        ASSERT_EQ(d.Exec(QStringLiteral("insert into \"no key\" values (1, 'x')")), "");
        ASSERT_EQ(d.Exec(QStringLiteral("insert into \"no key\" values (2, NULL)")), "");
        // Loaded after the create statement, since the catalog data must describe the finished
        // table. The checks on 6 fields and 2 key columns guard the fixed positions used by Row()
        // and by the tests.
        table = d.Table(QStringLiteral("my table"));
        ASSERT_TRUE(table->holder->fields && table->holder->fields->size() == 6);
        ASSERT_TRUE(table->holder->pkFields && table->holder->pkFields->size() == 2);
    }

    // The update of one row of "my table" with the given new values.
    QList<TUpdateColumn> Row(int id, int line, const QString &name, const QString &note, const QString &born,
                             bool bornNull)
    {
        // Positions follow the column order of the table: 0 and 1 are the key, 2 is name, 3 note,
        // 4 born and 5 pic. Tests index the list by these numbers.
        QList<TUpdateColumn> list(6);
        const QStringList names{"id a", "Line No", "name", "note", "born", "pic"};
        const QStringList values{QString::number(id), QString::number(line), name, note, born, QString()};
        for (int i = 0; i < 6; ++i) {
            list[i].name = names.at(i);
            // Just the old value is filled in. A column counts as changed once a test gives it a
            // newValue; the others stay out of the SET list.
            list[i].oldValue = values.at(i);
        }
        // NULL is carried by this flag and not by the empty string in oldValue. The pic column is
        // NULL in both rows, so its flag is fixed.
        list[4].oldIsNull = bornNull;
        list[5].oldIsNull = true;
        return list;
    }

    // Drops the outcome text, which matters just to the manual commit test; that one calls
    // RunRowStatement itself.
    bool Run(const TRowStatement &st, QString *error)
    {
        QString outcome;
        return RunRowStatement(d.db.get(), st, &outcome, error);
    }

    // Declared before table, so the table is destroyed first, while the connection it was built on
    // is still open.
    Db d;
    std::unique_ptr<TDBTable> table;
    BoxRecorder boxes;
};

TEST_P(RowEdit, UpdateReachesExactlyTheRowAndTheKeyIsFoundByItsOldValue)
{
    auto list = Row(1, 2, "O'Brien", "n2", QString(), true);
    list[2].newValue = QStringLiteral("Bryan");
    // The new key value 7 belongs in SET, while WHERE must still say 2, the value the row has in
    // the database. Using 7 in both places would match no row.
    list[1].newValue = QStringLiteral("7"); // the key itself changes
    TRowEditModel model(TRowEditModel::Update, d.db.get(), table.get());
    ASSERT_TRUE(model.FillRows(&list));
    const QString literal = model.LiteralSql();
    EXPECT_TRUE(literal.contains(QStringLiteral("WHERE \"id a\" = 1 and \"Line No\" = 2"))) << literal.toStdString();
    // The assignments follow the order of the columns, not the order in which the test set them:
    // name was given its value first, yet \"Line No\" comes first.
    EXPECT_TRUE(literal.contains(QStringLiteral("\"Line No\" = 7, name = 'Bryan'"))) << literal.toStdString();
    // Kept in a variable because it is run a second time below, after the first run has changed
    // the key from 2 to 7.
    const TRowStatement st = model.BuildStatement();
    QString error;
    ASSERT_TRUE(Run(st, &error)) << error.toStdString();
    EXPECT_EQ(d.Scalar("select name from \"my table\" where \"id a\" = 1 and \"Line No\" = 7"), "Bryan");
    EXPECT_EQ(d.Scalar("select name from \"my table\" where \"Line No\" = 1"), "Ann");
    EXPECT_EQ(d.Scalar("select count(*) from \"my table\""), "2");
    // The same statement again finds no row: the old key is gone.
    EXPECT_FALSE(Run(st, &error));
    EXPECT_EQ(error, NoRowMatchesText());
}

TEST_P(RowEdit, LiteralsQuoteTextNullMarkerDatesAndStoredCalls)
{
    auto list = Row(1, 1, "Ann", "n1", "2001-02-03", false);
    list[2].newValue = QStringLiteral("O'Brien");
    // The NULL marker is case sensitive. In lower case it is ordinary text, so it appears in
    // quotes and is stored as it stands.
    list[3].newValue = QStringLiteral("$$null");
    list[4].newValue = QStringLiteral("2020-12-31");
    TRowEditModel model(TRowEditModel::Update, d.db.get(), table.get());
    ASSERT_TRUE(model.FillRows(&list));
    const QString literal = model.LiteralSql();
    EXPECT_TRUE(literal.contains(QStringLiteral("name = 'O''Brien'"))) << literal.toStdString();
    EXPECT_TRUE(literal.contains(QStringLiteral("note = '$$null'"))) << literal.toStdString();
    // Dates are written as the ODBC escape {d '...'}, which the driver translates for its
    // database.
    EXPECT_TRUE(literal.contains(QStringLiteral("born = {d '2020-12-31'}"))) << literal.toStdString();
    QString error;
    ASSERT_TRUE(Run(model.BuildStatement(), &error)) << error.toStdString();
    EXPECT_EQ(d.Scalar("select name from \"my table\" where \"Line No\" = 1"), "O'Brien");
    EXPECT_EQ(d.Scalar("select note from \"my table\" where \"Line No\" = 1"), "$$null");
    // Compares the ten characters of yyyy-mm-dd and ignores whatever a driver may return after
    // them.
    EXPECT_EQ(d.Scalar("select born from \"my table\" where \"Line No\" = 1").left(10), "2020-12-31");

    // Upper-case marker stores NULL; a key holding a quote finds its row.
    auto again = Row(1, 2, "O'Brien", "n2", QString(), true);
    again[3].newValue = QStringLiteral("$$NULL");
    TRowEditModel second(TRowEditModel::Update, d.db.get(), table.get());
    ASSERT_TRUE(second.FillRows(&again));
    ASSERT_TRUE(Run(second.BuildStatement(), &error)) << error.toStdString();
    // The count is 1 because row 1 still holds the text $$null from the first update; if that had
    // become NULL, the count would be 2.
    EXPECT_EQ(d.Scalar("select count(*) from \"my table\" where note is null"), "1");
}

TEST_P(RowEdit, StoredCallIsWrittenAsTextAndNeverReadsTheFile)
{
    const QString file = testenv::NewFolder(QStringLiteral("secret")) + QStringLiteral("/secret.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SECRET");
    f.close();
    const QString call = QStringLiteral("qzsFunc_ReadFromTextFile(\"%1\")").arg(file);
    // Copied from the database: plain data.
    TRowEditModel model(TRowEditModel::Update, d.db.get(), table.get());
    auto list = Row(1, 1, "Ann", call, "2001-02-03", false);
    ASSERT_TRUE(model.FillRows(&list));
    // Written straight into the model, past FillRows, so that the verbatim flag can be set with
    // it. Index 3 is the note column.
    model.rows[3].value = call;
    // kRowChanged brings the column into the SET list, and kRowVerbatim has the value taken as
    // plain text. Without the second flag the call would be carried out, as the typed case below
    // shows.
    model.rows[3].flags |= kRowChanged | kRowVerbatim;
    EXPECT_TRUE(model.LiteralSql().contains(QStringLiteral("note = 'qzsFunc_ReadFromTextFile")));
    QString error;
    ASSERT_TRUE(Run(model.BuildStatement(), &error)) << error.toStdString();
    EXPECT_EQ(d.Scalar("select note from \"my table\" where \"Line No\" = 1"), call);

    // Typed in the exact call form, the file is read.
    TRowEditModel typed(TRowEditModel::Update, d.db.get(), table.get());
    auto row2 = Row(1, 2, "O'Brien", "n2", QString(), true);
    // The same text arrives as an ordinary newValue with no verbatim flag, so building and running
    // the statement replaces it with the content of the file.
    row2[3].newValue = call;
    ASSERT_TRUE(typed.FillRows(&row2));
    ASSERT_TRUE(Run(typed.BuildStatement(), &error)) << error.toStdString();
    // SQLite keeps long data sent by the driver as bytes.
    const QString read = d.Scalar("select note from \"my table\" where \"Line No\" = 2");
    // The second form is the word SECRET as hexadecimal bytes, from 53 for S to 54 for T, so
    // either way the file content was stored and not the call.
    EXPECT_TRUE(read == "SECRET" || read.contains("534543524554")) << read.toStdString();

    // A call inside quoted text of the user's statement is data too.
    TFileCallParser parser;
    QString out;
    // The template holds the call twice, once in quotes and once bare. Only the bare one becomes a
    // parameter marker, so the count is 1 and the quoted one stays in the text unchanged.
    EXPECT_TRUE(parser.Expand(QStringLiteral("update t set a = '%1', b = %1").arg(call), &out));
    EXPECT_EQ(parser.GetCount(), 1);
    EXPECT_EQ(out, QStringLiteral("update t set a = '%1', b = ?").arg(call));
    // Expand fails as a whole when the file is missing, and the error names both the function and
    // the path.
    EXPECT_FALSE(parser.Expand(QStringLiteral("x = qzsFunc_ReadFromBinaryFile(\"/no/such/file\")"), &out));
    EXPECT_EQ(parser.GetErrorText(),
              "Unable to run qzsFunc_ReadFromBinaryFile. File /no/such/file does not exist");
    EXPECT_FALSE(parser.Expand(QStringLiteral("x = qzsFunc_ReadFromTextFile(\"a\", \"b\")"), &out));
    EXPECT_EQ(parser.GetErrorText(), "qzsFunc_ReadFromTextFile expects only one parameter.");
}

TEST_P(RowEdit, RefusalsLeaveEveryRowUnchanged)
{
    QString error;
    // A row deleted behind the editor.
    auto list = Row(1, 1, "Ann", "n1", "2001-02-03", false);
    list[2].newValue = QStringLiteral("Zed");
    TRowEditModel model(TRowEditModel::Update, d.db.get(), table.get());
    ASSERT_TRUE(model.FillRows(&list));
    // The delete comes after FillRows, so the model still holds the old values of a row that no
    // longer exists.
    ASSERT_EQ(d.Exec(QStringLiteral("delete from \"my table\" where \"Line No\" = 1")), "");
    EXPECT_FALSE(Run(model.BuildStatement(), &error));
    EXPECT_EQ(error, NoRowMatchesText());

    // A result without every key column.
    QList<TUpdateColumn> partial(1);
    // The list has neither key column, so no WHERE could single out the row. FillRows refuses it
    // and gives the reason in its second argument.
    partial[0].name = QStringLiteral("name");
    partial[0].oldValue = QStringLiteral("O'Brien");
    partial[0].newValue = QStringLiteral("Zed");
    TRowEditModel noKey(TRowEditModel::Update, d.db.get(), table.get());
    QString fillError;
    EXPECT_FALSE(noKey.FillRows(&partial, &fillError));
    EXPECT_EQ(fillError, "No primary key defined on the table. You cannot update a table if a Primary key is not "
                         "defined");
    // A model that failed to fill can still be asked for a statement. What it returns carries a
    // refusal text, which a caller can test before running it.
    TRowStatement refused = noKey.BuildStatement();
    EXPECT_FALSE(refused.refusal.isEmpty());

    // The connection held by a run.
    auto list2 = Row(1, 2, "O'Brien", "n2", QString(), true);
    list2[2].newValue = QStringLiteral("Zed");
    TRowEditModel busy(TRowEditModel::Update, d.db.get(), table.get());
    ASSERT_TRUE(busy.FillRows(&list2));
    {
        // The inner braces limit the hold: it ends with the block, so the connection is free again
        // for the statements further down.
        TConnectionBusyHold hold(d.db.get());
        EXPECT_FALSE(Run(busy.BuildStatement(), &error));
        EXPECT_EQ(error, TDirectDB::BusyText());
    }
    EXPECT_EQ(d.Scalar("select name from \"my table\" where \"Line No\" = 2"), "O'Brien");

    // All-columns key over duplicate rows: two match, nothing changes; the
    // other row (with a NULL) is found through IS NULL.
    auto noKeyTable = d.Table(QStringLiteral("no key"));
    // The list holds raw pointers, so its entries are deleted before it is cleared. If the catalog
    // gave no list at all, an empty one is put in its place.
    if (noKeyTable->holder->pkFields)
        qDeleteAll(*noKeyTable->holder->pkFields), noKeyTable->holder->pkFields->clear();
    else
        noKeyTable->holder->pkFields = new QList<TPKField *>;
    for (int i = 0; i < 2; ++i) {
        auto *pk = new TPKField;
        pk->fieldName = noKeyTable->holder->fields->at(i)->Name;
        // Position of the key column among the table's fields, from 0. Here both columns, a and b,
        // become the key.
        pk->fieldNumInTable = i;
        noKeyTable->holder->pkFields->append(pk);
    }
    QList<TUpdateColumn> dup(2);
    dup[0].name = "a";
    dup[0].oldValue = "1";
    dup[1].name = "b";
    dup[1].oldValue = "x";
    // The condition built from the old values is a = 1 and b = 'x', which fits both identical
    // rows.
    dup[1].newValue = "y";
    TRowEditModel twice(TRowEditModel::Update, d.db.get(), noKeyTable.get());
    ASSERT_TRUE(twice.FillRows(&dup));
    EXPECT_FALSE(Run(twice.BuildStatement(), &error));
    EXPECT_EQ(error, RowsMatchText(2));
    // Still 2 after the refusal: neither of the duplicates was left with the value y.
    EXPECT_EQ(d.Scalar("select count(*) from \"no key\" where b = 'x'"), "2");
    QList<TUpdateColumn> other(2);
    other[0].name = "a";
    other[0].oldValue = "2";
    other[1].name = "b";
    // A comparison with NULL is never true in SQL, so this old value needs b IS NULL in the
    // condition; an equals sign would find no row.
    other[1].oldIsNull = true;
    other[1].newValue = "z";
    TRowEditModel single(TRowEditModel::Update, d.db.get(), noKeyTable.get());
    ASSERT_TRUE(single.FillRows(&other));
    EXPECT_TRUE(single.LiteralSql().contains(QStringLiteral("b IS NULL")));
    ASSERT_TRUE(Run(single.BuildStatement(), &error)) << error.toStdString();
    EXPECT_EQ(d.Scalar("select b from \"no key\" where a = 2"), "z");
}

TEST_P(RowEdit, ManualCommitShowsTheCountAndRollbackUndoesTheChange)
{
    // The mode of the connection and the option below are changed together, so that both say the
    // change is not committed by itself.
    ASSERT_TRUE(d.db->DisableAutoCommit());
    d.db->options.autoCommit = false;
    auto list = Row(1, 1, "Ann", "n1", "2001-02-03", false);
    list[2].newValue = QStringLiteral("Temp");
    TRowEditModel model(TRowEditModel::Update, d.db.get(), table.get());
    ASSERT_TRUE(model.FillRows(&list));
    QString outcome, error;
    ASSERT_TRUE(RunRowStatement(d.db.get(), model.BuildStatement(), &outcome, &error)) << error.toStdString();
    EXPECT_TRUE(outcome.contains(QStringLiteral("1 row(s) changed"))) << outcome.toStdString();
    // The argument false ends the transaction by rolling it back, so the name Temp is gone and Ann
    // is read again.
    ASSERT_TRUE(d.db->EndTransaction(false));
    EXPECT_EQ(d.Scalar("select name from \"my table\" where \"Line No\" = 1"), "Ann");
}

TEST_P(RowEdit, InsertAndDeleteStatements)
{
    TRowEditModel insert(TRowEditModel::Insert, d.db.get(), table.get());
    // An insert has no old row, so it is filled from a null list; the model still gets a row for
    // every table column used below.
    ASSERT_TRUE(insert.FillRows(nullptr));
    // Five values for six columns, in table order. The pic row is not flagged as changed and so is
    // left out of the INSERT.
    const QStringList values{"2", "1", "New", "$$NULL", "1999-09-09"};
    for (int i = 0; i < values.size(); ++i) {
        insert.rows[i].value = values.at(i);
        insert.rows[i].flags |= kRowChanged;
    }
    QString error;
    ASSERT_TRUE(Run(insert.BuildStatement(), &error)) << error.toStdString();
    EXPECT_EQ(d.Scalar("select name from \"my table\" where \"id a\" = 2"), "New");
    EXPECT_EQ(d.Scalar("select count(*) from \"my table\" where \"id a\" = 2 and note is null"), "1");

    // Two key conditions, each its own column and value.
    const QList<TKeyValue> key{{"id a", "2", false, false}, {"Line No", "1", false, false}};
    const TRowStatement del = BuildDeleteStatement(d.db.get(), table.get(), key);
    EXPECT_TRUE(del.displaySql.contains(QStringLiteral("\"id a\" = 2 and\n\t\"Line No\" = 1")))
        << del.displaySql.toStdString();
    ASSERT_TRUE(Run(del, &error)) << error.toStdString();
    // Two rows from SetUp, plus one inserted, minus one deleted: the delete took nothing but its
    // own row.
    EXPECT_EQ(d.Scalar("select count(*) from \"my table\""), "2");
}

TEST_P(RowEdit, TextKeyHoldingAQuoteIsFoundUpdatedAndDeleted)
{
    ASSERT_EQ(d.Exec("create table qk (k varchar(10) primary key, v varchar(10))"), "");
    // The second row is a control: it must survive both the update and the delete of the row whose
    // key holds a quote.
    ASSERT_EQ(d.Exec("insert into qk values ('O''Key', 'one'), ('Other', 'two')"), "");
    auto qk = d.Table("qk");
    QList<TUpdateColumn> list(2);
    list[0].name = "k";
    // Old values are given as stored, with a single quote. The doubling belongs to the literal
    // text, so escaping here would look for a different key.
    list[0].oldValue = "O'Key";
    list[1].name = "v";
    list[1].oldValue = "one";
    list[1].newValue = "uno";
    TRowEditModel model(TRowEditModel::Update, d.db.get(), qk.get());
    ASSERT_TRUE(model.FillRows(&list));
    // Checking the end of the text also shows that the key is the sole condition and that v, which
    // is not part of the key, is not compared.
    EXPECT_TRUE(model.LiteralSql().endsWith("WHERE k = 'O''Key'")) << model.LiteralSql().toStdString();
    QString error;
    ASSERT_TRUE(Run(model.BuildStatement(), &error)) << error.toStdString();
    EXPECT_EQ(d.Scalar("select v from qk where k = 'O''Key'"), "uno");
    EXPECT_EQ(d.Scalar("select v from qk where k = 'Other'"), "two");
    const TRowStatement del = BuildDeleteStatement(d.db.get(), qk.get(), {{"k", "O'Key", false, false}});
    EXPECT_TRUE(del.displaySql.contains("k = 'O''Key'")) << del.displaySql.toStdString();
    ASSERT_TRUE(Run(del, &error)) << error.toStdString();
    EXPECT_EQ(d.Scalar("select count(*) from qk"), "1");
}

TEST_P(RowEdit, FilterClausesFromCriteria)
{
    const TDBTableHolder *h = table->holder;
    int count = 0;
    bool missing = false;
    // Every call shares count and missing, so a check on them refers to the calls made just before
    // it.
    auto clause = [&](const QList<TFilterCriterion> &list) {
        return BuildFilterWhereClause(d.db.get(), h, list, &count, &missing);
    };
    EXPECT_EQ(clause({{"name", "Starts with", {"O"}}}), "where (name like 'O%')");
    // The empty first value is skipped, leaving one LIKE for name. Values within a criterion are
    // joined by or and criteria by and, with brackets around each group so that the or does not
    // reach into its neighbour.
    EXPECT_EQ(clause({{"name", "Contains", {"", "O'B"}}, {"Line No", "Equals", {"1", "2"}}}),
              "where (name like '%O''B%')\n\tand (\"Line No\" = 1 or \"Line No\" = 2)");
    // Counts criteria and not conditions: the clause above has three comparisons in two groups.
    EXPECT_EQ(count, 2);
    // An empty field name ends the criteria; a criterion without values adds nothing.
    EXPECT_EQ(clause({{"name", "Ends with", {"n"}}, {" ", "Equals", {"1"}}, {"note", "Equals", {"n1"}}}),
              "where (name like '%n')");
    EXPECT_EQ(count, 1);
    // A value of blanks counts as no value, and with no criterion left the result is empty,
    // without a lone where.
    EXPECT_EQ(clause({{"name", "Equals", {" "}}}), "");
    EXPECT_EQ(clause({{"name", "Equals", {}}, {"note", "Equals", {"n2"}}}), "where (note = 'n2')");
    EXPECT_FALSE(missing);
    // A field the table does not have is still written into the clause, but missing reports it to
    // the caller.
    EXPECT_EQ(clause({{"nope", "Equals", {"1"}}}), "where (nope = 1)");
    EXPECT_TRUE(missing);
    EXPECT_EQ(FilterOperatorsFor(1), (QStringList{"Starts with", "Ends with", "Contains"}));
    EXPECT_EQ(FilterOperatorsFor(7).size(), 8);
    EXPECT_TRUE(FilterOperatorsFor(0).isEmpty());
    // Appended to a browse, it returns the expected rows.
    EXPECT_EQ(d.Scalar("select count(*) from \"my table\" " + clause({{"name", "Starts with", {"O"}}})), "1");
}

INSTANTIATE_TEST_SUITE_P(Drivers, RowEdit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Used as the last part of the test name, so a failure shows which
                             // database it came from.
                             return info.param ? std::string("Postgres") : std::string("Sqlite");
                         });

TEST(RowEditGolden, ListsBreakAfterTheFifthInsertItemAndTheFourthAndNinthAssignment)
{
    FreshSqliteDb lite;
    // Ten plain columns after the key are enough to pass both break points of an update list,
    // after the fourth and after the ninth item.
    ASSERT_EQ(lite.Exec("create table w (id integer primary key, c1 text, c2 text, c3 text, c4 text, c5 text, c6 "
                        "text, c7 text, c8 text, c9 text, c10 text)"),
              "");
    TDirectDB db(nullptr, "-1", "-1", lite.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);
    TDBTable table(&db);
    table.Open(nullptr, QString(), "w", true);
    BoxRecorder boxes;
    TRowEditModel insert(TRowEditModel::Insert, &db, &table);
    ASSERT_TRUE(insert.FillRows(nullptr));
    // Starts at 1, so the id row is never flagged and is absent from the INSERT.
    for (int i = 1; i <= 7; ++i) {
        insert.rows[i].value = QStringLiteral("v%1").arg(i);
        insert.rows[i].flags |= kRowChanged;
    }
    // The column list and the value list break at the same place, after the fifth item, so c6 and
    // 'v6' both open a second line.
    EXPECT_EQ(insert.LiteralSql(), "INSERT INTO w(c1, c2, c3, c4, c5, \n\tc6, c7) \nVALUES ('v1', 'v2', 'v3', "
                                   "'v4', 'v5', \n\t'v6', 'v7') ");
    // The driver's translation keeps the text, its final blank included.
    EXPECT_EQ(insert.DisplaySql(), insert.LiteralSql());
    QList<TUpdateColumn> list(11);
    for (int i = 0; i <= 10; ++i) {
        list[i].name = i == 0 ? QStringLiteral("id") : QStringLiteral("c%1").arg(i);
        list[i].oldValue = QStringLiteral("o");
        if (i > 0)
            list[i].newValue = QStringLiteral("n%1").arg(i);
    }
    // Replaces the filler from the loop with a number, since id is an integer key and appears
    // unquoted as id = 5. It has no new value and so stays out of SET.
    list[0].oldValue = "5";
    TRowEditModel update(TRowEditModel::Update, &db, &table);
    ASSERT_TRUE(update.FillRows(&list));
    // The first line holds four assignments and later ones five: c1 to c4, then c5 to c9, then c10
    // alone.
    EXPECT_EQ(update.LiteralSql(), "UPDATE w\nSET c1 = 'n1', c2 = 'n2', c3 = 'n3', c4 = 'n4', \n\tc5 = 'n5', "
                                   "c6 = 'n6', c7 = 'n7', c8 = 'n8', c9 = 'n9', \n\tc10 = 'n10' \nWHERE id = 5");
}

} // namespace
