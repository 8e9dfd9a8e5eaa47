// The rules proposed for the columns of a table on SQLite and PostgreSQL, as
// one table of cases over column kinds and indexes: every column random data,
// never NULL, token number "1", size limit precision + scale - 1, decimals
// where the type has them; a column unique on its own (of any type) a
// formatted sequence, a character one a numeric key; a unique index over two
// columns nothing; an auto-increment column auto-numbered wherever it stands;
// a foreign key read from its parent (in a schema whose name holds a dot on
// PostgreSQL), keeping its unique flag.
#include "dbaccess/dbtestsupport.h"
#include "dbaccess/directdb.h"
#include "design/gendata.h"
#include "design/tdproposal.h"

#include <gtest/gtest.h>

namespace {

class TestDataProposal : public DriverTest
{
};

TEST_P(TestDataProposal, ColumnKindsAndIndexes)
{
    const bool pg = IsPostgres();
    const QString parent = pg ? QStringLiteral("\"s.x\".parent") : QStringLiteral("parent");
    if (pg) {
        ASSERT_EQ(Exec(QStringLiteral("create schema \"s.x\"")), QString());
    }
    ASSERT_EQ(Exec(QStringLiteral("create table %1 (id integer primary key, name varchar(20))").arg(parent)), QString());
    ASSERT_EQ(Exec(QStringLiteral("create table \"my table\" (id %1, code varchar(12), a integer, b integer, "
                                  "parent_id integer references %2 (id), note text, born date, ratio float, "
                                  "weight real, price numeric(10,2), qty integer not null, flag %3, seq %4)")
                       .arg(pg ? QStringLiteral("serial primary key") : QStringLiteral("integer primary key"), parent,
                            pg ? QStringLiteral("boolean") : QStringLiteral("bit"),
                            pg ? QStringLiteral("serial") : QStringLiteral("integer"))),
              QString());
    for (const char *column : {"code", "parent_id", "born", "ratio", "weight"}) {
        ASSERT_EQ(Exec(QStringLiteral("create unique index my_%1 on \"my table\" (%1)").arg(QLatin1String(column))),
                  QString());
    }
    ASSERT_EQ(Exec(QStringLiteral("create unique index my_ab on \"my table\" (a, b)")), QString());

    std::unique_ptr<TDirectDB> db = Open();
    QString error;
    const QList<TTDFieldInfo> rules = ProposeTestDataRules(db.get(), QString(), QStringLiteral("my table"), &error);
    ASSERT_EQ(error, QString());
    struct Case {
        const char *name;
        int kind;
        bool unique;
        bool autoNumber;
        bool decimals;
        bool foreignKey;
    } cases[] = {
        // name         kind                 unique autoNo decimals fk
        {"id", kDataKindFormatted, true, pg, false, false},
        {"code", kDataKindFormatted, true, false, false, false},
        {"a", kDataKindRandom, false, false, false, false},
        {"b", kDataKindRandom, false, false, false, false},
        {"parent_id", kDataKindTable, true, false, false, true},
        {"note", kDataKindRandom, false, false, false, false},
        {"born", kDataKindFormatted, true, false, false, false},
        {"ratio", kDataKindFormatted, true, false, true, false},
        {"weight", kDataKindFormatted, true, false, true, false},
        {"price", kDataKindRandom, false, false, true, false},
        {"qty", kDataKindRandom, false, false, false, false},
        {"flag", kDataKindRandom, false, false, false, false},
        {"seq", pg ? kDataKindFormatted : kDataKindRandom, false, pg, false, false},
    };
    ASSERT_EQ(rules.size(), int(std::size(cases)));
    for (int i = 0; i < rules.size(); ++i) {
        const Case &c = cases[i];
        const TTDFieldInfo &r = rules.at(i);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.fieldName, QLatin1String(c.name));
        EXPECT_EQ(r.dataKind, c.kind);
        EXPECT_EQ(r.unique, c.unique);
        EXPECT_EQ(r.autoNumber, c.autoNumber);
        EXPECT_EQ(r.allowDecimals, c.decimals);
        EXPECT_EQ(r.foreignKey, c.foreignKey);
        // What every column starts with.
        EXPECT_EQ(r.nullPercent, 0);
        EXPECT_EQ(r.tokenNumber, QStringLiteral("1"));
        EXPECT_EQ(r.sizeLimit, r.precision + r.scale - 1);
    }
    const TTDFieldInfo &code = rules.at(1);
    EXPECT_EQ(code.seqStart, QStringLiteral("1"));
    EXPECT_TRUE(code.numericKey);
    const TTDFieldInfo &parentId = rules.at(4);
    EXPECT_EQ(parentId.inputOwner, pg ? QStringLiteral("s.x") : QString());
    EXPECT_EQ(parentId.inputTable, QStringLiteral("parent"));
    EXPECT_EQ(parentId.inputField, QStringLiteral("id"));
    // numeric(10,2) as PostgreSQL's driver reports it (SQLite's gives no scale).
    if (pg) {
        const TTDFieldInfo &price = rules.at(9);
        EXPECT_EQ(price.precision, 10);
        EXPECT_EQ(price.scale, 2);
        EXPECT_EQ(price.sizeLimit, 11);
    }

    // An auto-increment column inside a key of two columns is the database's.
    if (pg) {
        ASSERT_EQ(Exec(QStringLiteral("create table pair (n serial, k integer, primary key (n, k))")), QString());
        const QList<TTDFieldInfo> pair = ProposeTestDataRules(db.get(), QString(), QStringLiteral("pair"), &error);
        ASSERT_EQ(pair.size(), 2);
        EXPECT_TRUE(pair.at(0).autoNumber);
        EXPECT_EQ(pair.at(0).dataKind, kDataKindFormatted);
        EXPECT_FALSE(pair.at(1).autoNumber);
        EXPECT_EQ(pair.at(1).dataKind, kDataKindRandom);
    }

    // A run names the owner and the table part by part.
    EXPECT_EQ(TestDataTableText(db.get(), QStringLiteral("s.x"), QStringLiteral("my table")),
              QStringLiteral("\"s.x\".\"my table\""));
    EXPECT_EQ(TestDataTableText(db.get(), QString(), QStringLiteral("my table")), QStringLiteral("my table"));

    // A table that is not there: no rules and the reason.
    EXPECT_TRUE(ProposeTestDataRules(db.get(), QString(), QStringLiteral("no such"), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("The columns of the table no such could not be read"));
}

// What is proposed runs as it stands: unique dates and floating-point numbers
// go in as sequences, an auto-increment column is left to the database.
TEST_P(TestDataProposal, TheProposedRulesFillATable)
{
    ASSERT_EQ(Exec(QStringLiteral("create table plain (s %1, d date, r real, f float, n numeric(10,2), "
                                  "t varchar(10), note varchar(30))")
                       .arg(IsPostgres() ? QStringLiteral("serial") : QStringLiteral("integer"))),
              QString());
    for (const char *column : {"d", "r", "f", "t"}) {
        ASSERT_EQ(Exec(QStringLiteral("create unique index plain_%1 on plain (%1)").arg(QLatin1String(column))),
                  QString());
    }
    std::unique_ptr<TDirectDB> db = Open();
    QString error;
    QList<TTDFieldInfo> rules = ProposeTestDataRules(db.get(), QString(), QStringLiteral("plain"), &error);
    ASSERT_EQ(rules.size(), 7);
    TDGOptions options;
    options.tableName = QStringLiteral("plain");
    options.numberOfRecords = QStringLiteral("3000");
    options.useTransaction = true;
    QStringList errors;
    TGenDataEvent end;
    TGenData engine(
        [&](const TGenDataEvent &e) {
            if (e.code == 5)
                errors << e.text;
            if (e.code == 3)
                end = e;
        },
        &rules, &options, Dsn(), User(), QString(), QString());
    engine.generateData();
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(end.outcome, TGenDataEvent::kCompleted);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from plain")), QStringLiteral("3000"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(distinct d) from plain")), QStringLiteral("3000"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from plain where note is null")), QStringLiteral("0"));
    if (IsPostgres()) {
        EXPECT_EQ(Scalar(QStringLiteral("select max(s) from plain")), QStringLiteral("3000"));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TestDataProposal, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

} // namespace
