// Loading a table's details from the database: keys, relationships, columns
// and indexes, on SQLite and PostgreSQL, through the listing and the lookup.
#include "catalogsupport.h"
#include "app/tabrixconfig.h"

namespace {
// The statements run in array order, one per Exec, so each index comes after its table. Between
// them they cover a two-column key with a foreign key on it, a name and a column that need
// quoting, an index whose column order differs from the table's, and a table with no primary key
// but a unique index over two of its three columns.
const char *const kSqliteSchema[] = {
    "create table parent (a integer not null, b varchar(10) not null, name varchar(40) default 'x', "
    "primary key (a, b))",
    "create table child (id integer primary key autoincrement, pa integer, pb varchar(10), note text, "
    "foreign key (pa, pb) references parent (a, b))",
    "create table \"my table\" (k integer primary key, \"my col\" varchar(20), ref integer references child (id))",
    "create index ix_desc on \"my table\" (ref desc, \"my col\")",
    "create table uq (x integer, y integer, z integer)",
    "create unique index uq_xy on uq (x, y)",
};
} // namespace

// Gives each test its own database, connection and table listing, so a test may drop tables or
// withhold driver functions without touching the next one.
class SqliteDetails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Streaming the statement into the assertion names the one that failed. A fatal failure
        // here leaves SetUp, and GoogleTest then skips the test body.
        for (const char *sql : kSqliteSchema)
            ASSERT_EQ(m_lite.Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), m_lite.Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        // This listing fills names only as far as the tests rely on it; keys, columns and indexes
        // come from the LoadDetails calls in the tests.
        ASSERT_TRUE(m_db->getListOfTables3(4, QString(), &m_tables, QString(), QString()));
        ASSERT_EQ(m_tables.Count(), 5); // with sqlite_sequence, made by autoincrement
    }
    // Takes the plain name without quotes, even for "my table". The pointer refers to an entry of
    // m_tables, so it must not be used after the collection is gone.
    TDBTable *Table(const char *name) { return m_tables.FindByQualifiedName(QLatin1String(name)); }

    // Members are destroyed in reverse order: the tables go first, then the connection, then the
    // database it is connected to. Keep this order when adding members.
    TestSettingsFile m_settings;
    FreshSqliteDb m_lite;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
};

TEST_F(SqliteDetails, KeysRelationshipsColumnsAndIndexes)
{
    TDBTable *parent = Table("parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->LoadDetails(nullptr, false));
    // The holder pointer is kept to the end of the test and read again after the second load, so
    // the test also relies on LoadDetails keeping the same holder.
    const TDBTableHolder *p = parent->GetHolder();
    EXPECT_EQ(p->PrimaryKeys, QStringLiteral("a, b"));
    ASSERT_NE(p->pkFields, nullptr);
    ASSERT_EQ(p->pkFields->size(), 2);
    // Key sequence numbers count from 1 while the list counts from 0, so entry 0 carries sequence
    // 1.
    EXPECT_EQ(p->pkFields->at(0)->sequence, 1);
    EXPECT_EQ(p->pkFields->at(1)->sequence, 2);
    // A two-column relationship yields one entry per column, in key order: a is referenced by
    // child.pa and b by child.pb. The line form below pairs both sides with "::" and ends every
    // line, the last included, with a carriage return and line feed.
    EXPECT_EQ(p->DependentTables, QStringLiteral("child.pa, child.pb"));
    EXPECT_EQ(p->DependentTableLines, QStringLiteral("a = child::pa\r\nb = child::pb\r\n"));
    EXPECT_FALSE(p->Incomplete);
    EXPECT_EQ(FieldNames(p), QStringLiteral("a, b, name"));
    // Removing the single quotes (0x27) lets the check accept the default both as x and as 'x'.
    EXPECT_EQ(QString(FieldNamed(p, QStringLiteral("name"))->defaultValue).remove(QLatin1Char(0x27)), QStringLiteral("x"));
    EXPECT_FALSE(FieldNamed(p, QStringLiteral("a"))->nullable);
    EXPECT_TRUE(FieldNamed(p, QStringLiteral("name"))->nullable);

    TDBTable *child = Table("child");
    ASSERT_TRUE(child->LoadDetails(nullptr, false));
    const TDBTableHolder *c = child->GetHolder();
    EXPECT_EQ(c->ForeignKeys, QStringLiteral("pa (parent.a), pb (parent.b)"));
    EXPECT_TRUE(FieldNamed(c, QStringLiteral("id"))->autoInc);
    EXPECT_TRUE(FieldNamed(c, QStringLiteral("note"))->isLongData);
    EXPECT_EQ(child->HasAutoIncrementColumn(), 1);
    // The lookup for one column joins table and column with "::", unlike the "parent.b" form in
    // the ForeignKeys text. GetDependentColumns below answers the same question from the parent's
    // side.
    EXPECT_EQ(child->GetForeignKeyTarget(QStringLiteral("pb")), QStringLiteral("parent::b"));
    EXPECT_EQ(parent->GetDependentColumns(QStringLiteral("a")), QStringLiteral("child::pa"));

    // A name with a blank is described through the quoted query.
    DebugLogCapture debug;
    TDBTable *mine = Table("my table");
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->LoadDetails(nullptr, false));
    EXPECT_EQ(FieldNames(mine->GetHolder()), QStringLiteral("k, my col, ref"));
    EXPECT_FALSE(debug.Text().contains(QStringLiteral("Could not fetch column information")));
    EXPECT_EQ(FieldNamed(mine->GetHolder(), QStringLiteral("k"))->CType != 0, true); // described, not catalog-only
    const TDBIndex *ix = IndexNamed(mine->GetHolder(), QStringLiteral("ix_desc"));
    ASSERT_NE(ix, nullptr);
    // Columns are listed in index order, not table order: ref comes after "my col" in the table
    // but leads the index.
    EXPECT_EQ(ix->ColNames, QStringLiteral("ref, my col"));
    EXPECT_FALSE(ix->Unique);

    // No key: the unique index stands in once the indexes are there.
    TDBTable *uq = Table("uq");
    ASSERT_TRUE(uq->LoadDetails(nullptr, false));
    EXPECT_EQ(uq->GetHolder()->PrimaryKeys, QStringLiteral("x, y"));
    ASSERT_NE(uq->GetHolder()->pkFields, nullptr);
    ASSERT_EQ(uq->GetHolder()->pkFields->size(), 2);
    EXPECT_EQ(uq->GetHolder()->pkFields->at(0)->pkName, QStringLiteral("uq_xy"));
    uq->MarkPrimaryKeyIndexes();
    EXPECT_EQ(IndexNamed(uq->GetHolder(), QStringLiteral("uq_xy"))->IsPk, 1);

    // Tables dropped: a second load asks nothing and changes nothing.
    for (const char *t : {"\"my table\"", "child", "parent", "uq"})
        ASSERT_EQ(m_lite.Exec(QStringLiteral("drop table ") + QLatin1String(t)), QString());
    // The table no longer exists, so success and unchanged values can only come from what the
    // holder already has.
    EXPECT_TRUE(parent->LoadDetails(nullptr, false));
    EXPECT_EQ(p->PrimaryKeys, QStringLiteral("a, b"));
    // Three fields, not six: the repeated load must not append to the lists.
    EXPECT_EQ(p->fields->size(), 3);
    EXPECT_EQ(uq->GetHolder()->pkFields->size(), 2);
}

TEST_F(SqliteDetails, UniqueIndexStandsInOnlyWithTheSetting)
{
    // The setting belongs to the shared configuration instance and matters while the details load.
    // It is switched back right after the load, since the tests that expect x, y as the key need
    // it on; the checks below only read the finished holder.
    TabrixConfiguration::Instance()->SetTreatUniqueIndexAsPK(false);
    TDBTable *uq = Table("uq");
    ASSERT_TRUE(uq->LoadDetails(nullptr, false));
    TabrixConfiguration::Instance()->SetTreatUniqueIndexAsPK(true);
    EXPECT_EQ(uq->GetHolder()->PrimaryKeys, QString());
    // Both a list that was never made and an empty one count as having no key.
    EXPECT_TRUE(!uq->GetHolder()->pkFields || uq->GetHolder()->pkFields->isEmpty());
}

TEST_F(SqliteDetails, WithheldFunctionsGiveTheMarker)
{
    // The entries are ODBC function identifiers. Listing one makes the connection treat that
    // catalog function as unsupported, which lets a driver that has it exercise the fallback.
    m_db->withheldFunctions = {SQL_API_SQLPRIMARYKEYS, SQL_API_SQLFOREIGNKEYS};
    TDBTable *parent = Table("parent");
    ASSERT_TRUE(parent->LoadDetails(nullptr, false));
    // Withholding the one foreign key function marks both directions, the keys this table holds
    // and the tables that depend on it.
    EXPECT_EQ(parent->GetHolder()->ForeignKeys, NotSupportedText());
    EXPECT_EQ(parent->GetHolder()->DependentTables, NotSupportedText());
    // The marker gives way to the first unique index (here the key's own).
    EXPECT_EQ(parent->GetHolder()->PrimaryKeys, QStringLiteral("a, b"));
    TDBTable *child = Table("child");
    // With index statistics withheld as well, no unique index can be found to replace the marker,
    // so child keeps it where parent did not. The parent is already loaded and is not affected.
    m_db->withheldFunctions << SQL_API_SQLSTATISTICS;
    ASSERT_TRUE(child->LoadDetails(nullptr, false));
    EXPECT_EQ(child->GetHolder()->PrimaryKeys, NotSupportedText());
    // The index list is still created, only empty, so callers can tell it from one that was not
    // loaded.
    ASSERT_NE(child->GetHolder()->indexes, nullptr);
    EXPECT_TRUE(child->GetHolder()->indexes->isEmpty());
}

TEST_F(SqliteDetails, CompleteHolderAndRefusedWhileBusy)
{
    TDBTable *parent = Table("parent");
    {
        // The hold lasts for this block only; leaving the block frees the connection, which the
        // load after it depends on.
        const TConnectionBusyHold hold(m_db.get());
        DebugLogCapture debug;
        EXPECT_FALSE(parent->LoadDetails(nullptr, false));
        EXPECT_TRUE(debug.Text().contains(QStringLiteral("The connection is busy running a query")));
        // A refused load must leave the holder untouched: no field list and Incomplete still set.
        // Otherwise the later load would take the holder for finished and skip the work.
        EXPECT_EQ(parent->GetHolder()->fields, nullptr);
        EXPECT_TRUE(parent->GetHolder()->Incomplete);
    }
    EXPECT_TRUE(parent->LoadDetails(nullptr, false));
    // A complete holder allocates nothing and asks nothing.
    EXPECT_TRUE(m_db->FillKeyInformation(parent->GetHolder(), true, true));
    // Still two entries after the direct call, so the key columns were not added a second time.
    EXPECT_EQ(parent->GetHolder()->pkFields->size(), 2);
    // Cleared lists load again; the keys do not (Incomplete stays clear).
    parent->ClearHolderLists();
    // Clearing drops the key list to null as well, not just the columns and indexes.
    EXPECT_EQ(parent->GetHolder()->pkFields, nullptr);
    ASSERT_TRUE(parent->LoadDetails(nullptr, false));
    EXPECT_EQ(parent->GetHolder()->fields->size(), 3);
    EXPECT_EQ(parent->GetHolder()->pkFields, nullptr);
}

TEST_F(SqliteDetails, DescribeCurrentResult)
{
    QList<TDBFields *> fields;
    ASSERT_TRUE(m_db->ExecDirect(QStringLiteral("select 1 as a, 'x' as b")));
    // The result set of the preceding ExecDirect must still be open here. The new entries belong
    // to the caller, who deletes them below.
    EXPECT_TRUE(m_db->DescribeCurrentResult(&fields));
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0]->Name, QStringLiteral("a"));
    EXPECT_EQ(fields[1]->Name, QStringLiteral("b"));
    // Positions count from 1, so the second column, at list index 1, has position 2.
    EXPECT_EQ(fields[1]->oridinalPos, 2);
    m_db->CloseStatement();
    qDeleteAll(fields);
    fields.clear();

    DebugLogCapture debug;
    ASSERT_TRUE(m_db->ExecDirect(QStringLiteral("insert into uq values (1, 2, 3)")));
    // An insert produces no result columns, so the call fails, leaves the list empty and writes
    // the reason to the debug log.
    EXPECT_FALSE(m_db->DescribeCurrentResult(&fields));
    EXPECT_TRUE(fields.isEmpty());
    EXPECT_TRUE(debug.Text().contains(QStringLiteral("The query did not return any data. You cannot export this query. ")));
    m_db->CloseStatement();
    // With the statement closed there is nothing to describe, and the call returns false even
    // without a list to fill.
    EXPECT_FALSE(m_db->DescribeCurrentResult(nullptr));
}

TEST_F(SqliteDetails, OpenFindsTablesAndViews)
{
    // The view is made after SetUp took its listing, so Open has to find it in the database
    // itself.
    ASSERT_EQ(m_lite.Exec(QStringLiteral("create view v_uq as select x from uq")), QString());
    TDBTable view(m_db.get());
    EXPECT_FALSE(view.IsFound());
    // Before anything is opened the answer is -1, unknown, as opposed to the 1 that child gives in
    // the first test.
    EXPECT_EQ(view.HasAutoIncrementColumn(), -1);
    // With true as the last argument the columns are there at once, with no separate LoadDetails
    // call.
    view.Open(nullptr, QString(), QStringLiteral("v_uq"), true);
    EXPECT_TRUE(view.IsFound());
    EXPECT_EQ(view.GetHolder()->Type, 1); // the row's own kind, never the filter code 4
    EXPECT_EQ(FieldNames(view.GetHolder()), QStringLiteral("x"));
    TDBTable table(m_db.get());
    table.OpenByQualifiedName(nullptr, QStringLiteral("uq"), false);
    EXPECT_TRUE(table.IsFound());
    EXPECT_EQ(table.GetHolder()->Type, 0);
    EXPECT_TRUE(table.ExistsInDatabase());
    TDBTable missing(m_db.get());
    missing.Open(nullptr, QString(), QStringLiteral("nothing_here"), false);
    EXPECT_FALSE(missing.IsFound());
}

// ---- PostgreSQL ---------------------------------------------------------------

class PostgresDetails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        // Held by pointer so that the database is made here, after the PostgreSQL requirement
        // above, and not when the fixture is constructed.
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
        // Two schemas hold a table called parent, so a name alone is ambiguous. The names a_b and
        // aXb differ only where a "_" read as a one-character wildcard would match, and their
        // columns differ so that a mix-up shows.
        for (const char *sql : {
                 "create schema alpha", "create schema beta",
                 "create table alpha.parent (a integer not null, b varchar(10) not null, name varchar(40) default 'x', "
                 "primary key (a, b))",
                 "create table beta.parent (id integer primary key)",
                 "create table alpha.child (id serial primary key, pa integer, pb varchar(10), note text, "
                 "foreign key (pa, pb) references alpha.parent (a, b))",
                 "create table alpha.\"my table\" (k integer primary key, \"my col\" varchar(20), "
                 "ref integer references alpha.child (id))",
                 "create index ix_desc on alpha.\"my table\" (ref desc, \"my col\")",
                 "create table alpha.uq (x integer, y integer, z integer)",
                 "create unique index uq_xy on alpha.uq (x, y)",
                 "create table alpha.a_b (only_ab integer)",
                 "create table alpha.\"aXb\" (only_axb integer, second integer)",
             })
            ASSERT_EQ(m_pg->Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")),
                                           QString(), m_pg->Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        ASSERT_TRUE(m_db->getListOfTables3(4, QString(), &m_tables, QStringLiteral("alpha"), QString()));
        // The second listing adds to the same collection; tables of both schemas can then be found
        // by their qualified names.
        ASSERT_TRUE(m_db->getListOfTables3(4, QString(), &m_tables, QStringLiteral("beta"), QString()));
    }
    TDBTable *Table(const char *name) { return m_tables.FindByQualifiedName(QLatin1String(name)); }

    TestSettingsFile m_settings;
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
};

TEST_F(PostgresDetails, KeysIndexesAndLookAlikeNames)
{
    TDBTable *parent = Table("alpha.parent");
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(parent->LoadDetails(nullptr, false));
    EXPECT_EQ(parent->GetHolder()->PrimaryKeys, QStringLiteral("a, b"));
    // PostgreSQL names an unnamed primary key after its table, with "_pkey" added.
    EXPECT_EQ(parent->GetHolder()->pkFields->at(0)->pkName, QStringLiteral("parent_pkey"));
    // Here the dependent table carries its owner, alpha.child, where SQLite gives plain child.
    EXPECT_EQ(parent->GetHolder()->DependentTableLines,
              QStringLiteral("a = alpha.child::pa\r\nb = alpha.child::pb\r\n"));
    EXPECT_FALSE(FieldNamed(parent->GetHolder(), QStringLiteral("a"))->nullable);

    TDBTable *mine = Table("alpha.my table");
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->LoadDetails(nullptr, false));
    EXPECT_EQ(FieldNames(mine->GetHolder()), QStringLiteral("k, my col, ref"));
    const TDBIndex *ix = IndexNamed(mine->GetHolder(), QStringLiteral("ix_desc"));
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->ColNames, QStringLiteral("ref, my col"));
    // The leading column ref is descending and "my col" ascending; the index's single flag reports
    // descending.
    EXPECT_FALSE(ix->Ascending);

    // "_" is no wildcard: each table loads its own columns.
    TDBTable *ab = Table("alpha.a_b");
    TDBTable *axb = Table("alpha.aXb");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(axb, nullptr);
    m_db->options.autoCommit = true;
    ASSERT_TRUE(ab->LoadDetails(nullptr, false));
    ASSERT_TRUE(axb->LoadDetails(nullptr, false));
    // Were "_" taken as a wildcard, a_b would also collect the two columns of aXb and show three.
    EXPECT_EQ(FieldNames(ab->GetHolder()), QStringLiteral("only_ab"));
    EXPECT_EQ(FieldNames(axb->GetHolder()), QStringLiteral("only_axb, second"));
    QList<TDBFields *> columns;
    // The same holds when columns are asked for directly by a dotted name: one column, not three.
    // The caller frees the entries.
    ASSERT_TRUE(m_db->getColumnInfo(QStringLiteral("alpha.a_b"), &columns));
    EXPECT_EQ(columns.size(), 1);
    qDeleteAll(columns);
    TDBTable opened(m_db.get());
    opened.Open(nullptr, QStringLiteral("alpha"), QStringLiteral("a_b"), false);
    EXPECT_TRUE(opened.IsFound());
    EXPECT_EQ(opened.GetName(), QStringLiteral("a_b"));

    // Quoted, owner-qualified editor words in any letter case.
    TDBTable *found = m_tables.FindForEditorWord(QStringLiteral("\"BETA\".\"PARENT\""), true, QStringLiteral("\""));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetOwner(), QStringLiteral("beta"));
    EXPECT_EQ(m_tables.FindForEditorWord(QStringLiteral("alpha.PARENT"), true, QStringLiteral("\""))->GetOwner(),
              QStringLiteral("alpha"));

    // Hidden index prefixes, in any letter case.
    TestPlugin plugin;
    // The value is a comma-separated list of prefixes: "IX_" covers ix_desc despite the case, and
    // "uq" covers uq_xy.
    plugin.parameters.insert(QStringLiteral("HideIndexStartingWith"), QStringLiteral("IX_,uq"));
    plugin.parameters.insert(QStringLiteral("FetchParentRelationship"), QStringLiteral("YES"));
    TDBTable again(m_db.get());
    again.Open(&plugin, QStringLiteral("alpha"), QStringLiteral("my table"), true);
    EXPECT_EQ(IndexNamed(again.GetHolder(), QStringLiteral("ix_desc")), nullptr);
    // The list exists although ix_desc is missing from it, so the index was filtered out and not
    // merely left unloaded.
    EXPECT_NE(again.GetHolder()->indexes, nullptr);
    EXPECT_EQ(again.GetHolder()->ForeignKeys, QStringLiteral("ref (child.id)"));
    EXPECT_EQ(again.GetHolder()->DependentTables, QString()); // not asked for by the plug-in
    TDBTable uq(m_db.get());
    uq.Open(&plugin, QStringLiteral("alpha"), QStringLiteral("uq"), true);
    EXPECT_EQ(IndexNamed(uq.GetHolder(), QStringLiteral("uq_xy")), nullptr);
}
