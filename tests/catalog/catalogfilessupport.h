/*
 * Two test fixtures build the same three tables, one set in a fresh SQLite database and one in
 * schema alpha of a fresh PostgreSQL database. SetUp runs the DDL, opens a connection and then
 * lists the tables into m_tables, where a test finds one with Table(). The listing has to come
 * last, because it records what the database holds at that moment. Members are destroyed in
 * reverse order, so the collection goes before the connection and the connection before the
 * database.
 */
#pragma once
// The tables that the DDL, binary and XML tests of the catalog model share:
// a parent with a two-column key, a child with a composite relationship, an
// amount numeric(10, 2) and a unique index on its note, and "my table".
#include "catalogsupport.h"

#include <memory>

class SqliteCatalogFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Exec returns an error text, so an empty string means success. A failed ASSERT ends
        // SetUp, and the test body is then not run.
        for (const char *sql : {
                 "create table parent (a integer not null, b varchar(10) not null, name varchar(40) default 'x', "
                 "primary key (a, b))",
                 "create table child (id integer primary key autoincrement, pa integer, pb varchar(10), note text, "
                 "amount numeric(10, 2), foreign key (pa, pb) references parent (a, b))",
                 "create unique index uq_note on child (note)",
                 "create table \"my table\" (k integer primary key, \"my col\" varchar(20), "
                 "ref integer references child (id))",
                 "create index ix_desc on \"my table\" (ref desc, \"my col\")",
             })
            ASSERT_EQ(m_lite.Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), m_lite.Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        ASSERT_TRUE(m_db->getListOfTables3(4, QString(), &m_tables, QString(), QString()));
    }
    // Gives null when no listed table has this name, so a test asserts on the result before using
    // it.
    TDBTable *Table(const char *name) { return m_tables.FindByQualifiedName(QLatin1String(name)); }

    TestSettingsFile m_settings;
    FreshSqliteDb m_lite;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
};

class PostgresCatalogFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This comes before any database object exists, and m_pg is a pointer so that nothing is
        // created until the check has passed.
        TABRIX_REQUIRE_POSTGRES();
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
        // The order matters: PostgreSQL refuses a foreign key to a missing table, so parent comes
        // before child and child before "my table".
        for (const char *sql : {
                 "create schema alpha",
                 "create table alpha.parent (a integer not null, b varchar(10) not null, name varchar(40) default 'x', "
                 "primary key (a, b))",
                 "create table alpha.child (id serial primary key, pa integer, pb varchar(10), note text, "
                 "amount numeric(10, 2), foreign key (pa, pb) references alpha.parent (a, b))",
                 "create unique index uq_note on alpha.child (note)",
                 "create table alpha.\"my table\" (k integer primary key, \"my col\" varchar(20), "
                 "ref integer references alpha.child (id))",
                 "create index ix_desc on alpha.\"my table\" (ref desc, \"my col\")",
                 "create function alpha.add_one(x integer) returns integer as 'select x + 1' language sql",
             })
            ASSERT_EQ(m_pg->Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")),
                                           QString(), m_pg->Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        ASSERT_TRUE(m_db->getListOfTables3(4, QString(), &m_tables, QStringLiteral("alpha"), QString()));
    }
    // The name includes the schema here, as in "alpha.child".
    TDBTable *Table(const char *name) { return m_tables.FindByQualifiedName(QLatin1String(name)); }

    TestSettingsFile m_settings;
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
};
