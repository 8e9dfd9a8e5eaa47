// The rules proposed for the columns of a table on SQLite and PostgreSQL:
// keys as sequences, a unique character column as a numeric key, columns of
// a unique index over two columns as random data, a foreign key read from
// its parent (in a schema whose name holds a dot on PostgreSQL).
#include "dbaccess/dbtestsupport.h"
#include "dbaccess/directdb.h"
#include "design/tdproposal.h"

#include <gtest/gtest.h>

namespace {

class TestDataProposal : public DriverTest
{
};

TEST_P(TestDataProposal, KeysSequencesAndParents)
{
    const QString parent = IsPostgres() ? QStringLiteral("\"s.x\".parent") : QStringLiteral("parent");
    if (IsPostgres()) {
        ASSERT_EQ(Exec(QStringLiteral("create schema \"s.x\"")), QString());
    }
    ASSERT_EQ(Exec(QStringLiteral("create table %1 (id integer primary key, name varchar(20))").arg(parent)), QString());
    ASSERT_EQ(Exec(QStringLiteral("create table \"my table\" (id %1, code varchar(12), a integer, b integer, "
                                  "parent_id integer references %2 (id), note text, born date, flag %3)")
                       .arg(IsPostgres() ? QStringLiteral("serial primary key") : QStringLiteral("integer primary key"),
                            parent, IsPostgres() ? QStringLiteral("boolean") : QStringLiteral("bit"))),
              QString());
    ASSERT_EQ(Exec(QStringLiteral("create unique index my_code on \"my table\" (code)")), QString());
    ASSERT_EQ(Exec(QStringLiteral("create unique index my_ab on \"my table\" (a, b)")), QString());

    std::unique_ptr<TDirectDB> db = Open();
    QString error;
    const QList<TTDFieldInfo> rules = ProposeTestDataRules(db.get(), QString(), QStringLiteral("my table"), &error);
    ASSERT_EQ(error, QString());
    ASSERT_EQ(rules.size(), 8);
    struct Case {
        int column;
        const char *name;
        int kind;
        bool unique;
    } cases[] = {
        {0, "id", kDataKindFormatted, true}, {1, "code", kDataKindFormatted, true}, {2, "a", kDataKindRandom, false},
        {3, "b", kDataKindRandom, false},    {4, "parent_id", kDataKindTable, false}, {5, "note", kDataKindRandom, false},
        {6, "born", kDataKindRandom, false}, {7, "flag", kDataKindRandom, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TTDFieldInfo &r = rules.at(c.column);
        EXPECT_EQ(r.fieldName, QLatin1String(c.name));
        EXPECT_EQ(r.dataKind, c.kind);
        EXPECT_EQ(r.unique, c.unique);
    }
    EXPECT_EQ(rules.at(1).seqStart, QStringLiteral("1"));
    EXPECT_TRUE(rules.at(1).numericKey);
    EXPECT_TRUE(rules.at(4).foreignKey);
    EXPECT_EQ(rules.at(4).inputOwner, IsPostgres() ? QStringLiteral("s.x") : QString());
    EXPECT_EQ(rules.at(4).inputTable, QStringLiteral("parent"));
    EXPECT_EQ(rules.at(4).inputField, QStringLiteral("id"));
    if (IsPostgres()) {
        EXPECT_TRUE(rules.at(0).autoNumber);
    }

    // A run names the owner and the table part by part.
    EXPECT_EQ(TestDataTableText(db.get(), QStringLiteral("s.x"), QStringLiteral("my table")),
              QStringLiteral("\"s.x\".\"my table\""));
    EXPECT_EQ(TestDataTableText(db.get(), QString(), QStringLiteral("my table")), QStringLiteral("my table"));

    // A table that is not there: no rules and the reason.
    EXPECT_TRUE(ProposeTestDataRules(db.get(), QString(), QStringLiteral("no such"), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("The columns of the table no such could not be read"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, TestDataProposal, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

} // namespace
