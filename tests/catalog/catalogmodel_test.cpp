// The model's own rules: tables, look-ups, relationships and the local
// relationship file, record counts and triggers.
#include "catalogsupport.h"
#include "app/cachefilename.h"
#include "app/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A listed table of the model, with columns.
TDBTable *ModelTable(TDBTableCollection *tables, const QString &owner, const QString &name,
                     const QStringList &columns)
{
    // The holder is filled by hand, with no connection, so the rules can be tested without a
    // database. The key lists are not touched here: a test that needs a primary key sets pkFields
    // itself, and AddRelationship makes the entries it needs.
    auto *holder = new TDBTableHolder;
    holder->Owner = owner;
    holder->Name = name;
    holder->Incomplete = false;
    holder->fields = new QList<TDBFields *>;
    for (const QString &column : columns) {
        auto *f = new TDBFields;
        f->Name = column;
        holder->fields->append(f);
    }
    holder->indexes = new QList<TDBIndex *>;
    // The last argument makes the table own its holder; a wrapper made with false must leave the
    // holder alone. Callers keep using the returned pointer after Add and do not delete it.
    auto *table = new TDBTable(nullptr, holder, true);
    tables->Add(table);
    return table;
}
} // namespace

TEST(CatalogModel, TablesAndLookUps)
{
    TDBTableCollection tables;
    TDBTable *t = ModelTable(&tables, QStringLiteral("s"), QStringLiteral("Orders"), {QStringLiteral("Id")});
    // ModelTable sets no primary key, so the test adds one by hand.
    t->GetHolder()->pkFields = new QList<TPKField *>{new TPKField};
    t->GetHolder()->pkFields->at(0)->fieldName = QStringLiteral("Id");
    EXPECT_TRUE(t->IsFound());
    // The count starts at -1, which means that nothing has been counted yet and differs from an
    // empty table's 0.
    EXPECT_EQ(t->recordCount, -1);
    // The second argument asks for an exact match of case: with false "ID" finds "Id", and with
    // true, as in the key checks below, "id" does not.
    EXPECT_NE(t->FindField(QStringLiteral("ID"), false), nullptr);
    EXPECT_TRUE(t->IsPrimaryKeyColumn(QStringLiteral("id"), false));
    EXPECT_FALSE(t->IsPrimaryKeyColumn(QStringLiteral("id"), true));
    // An owner made of blanks counts as no owner, so no dot is written. Any other owner is kept as
    // it is, leading blank included: " o" and "n" give " o.n".
    EXPECT_EQ(QualifyName(QStringLiteral("  "), QStringLiteral("n")), QStringLiteral("n"));
    EXPECT_EQ(QualifyName(QStringLiteral(" o"), QStringLiteral("n")), QStringLiteral(" o.n"));

    // A wrapper that does not own the holder leaves it whole.
    { TDBTable wrapper(nullptr, t->GetHolder(), false); }
    // If the wrapper had deleted the holder at the end of its scope, the tables in the collection
    // would now point to freed memory.
    ASSERT_NE(t->GetHolder()->fields, nullptr);
    EXPECT_EQ(t->GetHolder()->fields->size(), 1);

    TDBTable own(nullptr);
    EXPECT_FALSE(own.IsFound());
    QString owner, name;
    own.SplitQualifiedName(QStringLiteral("a.b.c"), &owner, &name);
    EXPECT_TRUE(owner.isEmpty()); // no connection, no schema term
    EXPECT_EQ(name, QStringLiteral("a.b.c"));

    // The first of a name wins; look-ups by name and qualified name.
    TDBTable *second = ModelTable(&tables, QStringLiteral("s"), QStringLiteral("Orders"), {});
    // Both tables are called s.Orders and both stay in the collection, but a look-up returns the
    // one that was added first.
    EXPECT_EQ(tables.FindByQualifiedName(QStringLiteral("s.Orders")), t);
    EXPECT_NE(second, t);
    EXPECT_EQ(tables.Find(QStringLiteral("s"), QStringLiteral("Orders")), t);
    // An empty owner is compared like any other value and is not a wildcard, so a table owned by
    // "s" is not found.
    EXPECT_EQ(tables.Find(QString(), QStringLiteral("Orders")), nullptr);
    EXPECT_EQ(tables.FindByName(QStringLiteral("orders"), false), t);
    EXPECT_EQ(tables.FindByName(QStringLiteral("orders"), true), nullptr);
    // Blanks around the word and the given quote character are taken off before the comparison:
    // the word becomes ORDERS, which matches Orders because case is ignored.
    EXPECT_EQ(tables.FindForEditorWord(QStringLiteral(" \"ORDERS\" "), false, QStringLiteral("\"")), t);
    EXPECT_EQ(tables.FindHolder(QStringLiteral("s.Orders")), t->GetHolder());
    // The collection holds two tables at positions 0 and 1, so 2 is the first position past the
    // end.
    EXPECT_THROW(tables.Get(2), std::out_of_range);
    EXPECT_THROW(tables.Get(-1), std::out_of_range);
}

TEST(CatalogModel, SplitQualifiedNameWithSchemaTerm)
{
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TDBTable table(&db);
    QString owner, name;
    // The flag is set by hand so that both ways of splitting run on one connection. With a schema
    // term the name is cut at its first dot, and the later dots stay in the table name.
    db.hasSchemaTerm = true;
    table.SplitQualifiedName(QStringLiteral("a.b.c"), &owner, &name);
    EXPECT_EQ(owner, QStringLiteral("a"));
    EXPECT_EQ(name, QStringLiteral("b.c"));
    db.hasSchemaTerm = false;
    // owner still holds "a" from the call above, so this also checks that the output is emptied
    // and not just left untouched.
    table.SplitQualifiedName(QStringLiteral("a.b.c"), &owner, &name);
    EXPECT_EQ(owner, QString());
    EXPECT_EQ(name, QStringLiteral("a.b.c"));
}

TEST(CatalogModel, Relationships)
{
    TDBTableCollection tables;
    TDBTable *parent = ModelTable(&tables, QString(), QStringLiteral("p"), {QStringLiteral("a+b"), QStringLiteral("k")});
    TDBTable *other = ModelTable(&tables, QString(), QStringLiteral("q"), {QStringLiteral("k")});
    TDBTable *child = ModelTable(&tables, QStringLiteral("s"), QStringLiteral("c"), {QStringLiteral("ref")});
    // The text starts as the "not supported" notice. The first relationship must replace it;
    // appending would leave the notice in front of "a+b".
    parent->GetHolder()->PrimaryKeys = NotSupportedText();

    // The names go in as parent column, then child column. With true as the last argument the key
    // entry is marked onlyInModel, as checked below.
    tables.AddRelationship(parent, child, QStringLiteral("a+b"), QStringLiteral("ref"), true);
    tables.AddRelationship(parent, child, QStringLiteral("a+b"), QStringLiteral("ref"), true); // twice: no change
    const TDBTableHolder *p = parent->GetHolder();
    EXPECT_EQ(p->PrimaryKeys, QStringLiteral("a+b"));
    EXPECT_EQ(p->pkFields->size(), 1);
    // The number is the zero-based position in the parent's own column list: "a+b" is 0 and "k" is
    // 1.
    EXPECT_EQ(p->pkFields->at(0)->fieldNumInTable, 0);
    EXPECT_TRUE(p->pkFields->at(0)->onlyInModel);
    // The short list names the child without its owner, while DependentTableLines below keeps the
    // owner, puts "::" before the column and ends each line with CR LF. That longer form is also
    // the right-hand part of a line in the relationship file.
    EXPECT_EQ(p->DependentTables, QStringLiteral("c.ref"));
    EXPECT_EQ(p->DependentTableLines, QStringLiteral("a+b = s.c::ref\r\n"));
    EXPECT_EQ(child->GetHolder()->ForeignKeys, QStringLiteral("ref (p.a+b)"));
    // The target joins table and column with "::", since a dot could not be told from the one
    // between owner and table. The parent has no owner here, so nothing stands before "p".
    EXPECT_EQ(child->GetForeignKeyTarget(QStringLiteral("ref")), QStringLiteral("p::a+b"));

    // A second key column keeps the first; "a" is not found inside "a+b".
    tables.AddRelationship(parent, child, QStringLiteral("a"), QStringLiteral("ref"), true);
    // Key names are compared as whole names: a plain text search would find "a" inside "a+b" and
    // leave it out. "a" is also not among the parent's columns, and the relationship is still
    // added.
    EXPECT_EQ(p->PrimaryKeys, QStringLiteral("a+b, a"));
    // The same child column also refers to another parent.
    tables.AddRelationship(other, child, QStringLiteral("k"), QStringLiteral("ref"), true);
    // The three entries are p.a+b, p.a and q.k, all for the child column "ref". The repeated call
    // above added none.
    EXPECT_EQ(child->GetHolder()->fkFields->size(), 3);

    // Deleting removes this parent's entries only (two adjacent ones here).
    tables.DeleteRelationship(parent, child, QStringLiteral("a+b"), QStringLiteral("ref"));
    tables.DeleteRelationship(parent, child, QStringLiteral("a"), QStringLiteral("ref"));
    ASSERT_EQ(child->GetHolder()->fkFields->size(), 1);
    // The entry for "q" has the same child column as the deleted ones, so matching by column alone
    // would have removed it as well.
    EXPECT_EQ(child->GetHolder()->fkFields->at(0)->tableName, QStringLiteral("q"));
    // Each parent keeps its own lines, so emptying those of "p" leaves the line of "q" as it was.
    EXPECT_EQ(p->DependentTableLines, QString());
    EXPECT_EQ(other->GetHolder()->DependentTableLines, QStringLiteral("k = s.c::ref\r\n"));

    TDBTable *bare = ModelTable(&tables, QString(), QStringLiteral("bare"), {});
    // "bare" never had a relationship, and asking to delete one throws; it is not quietly ignored.
    EXPECT_THROW(tables.DeleteRelationship(parent, bare, QStringLiteral("k"), QStringLiteral("x")), std::runtime_error);

    QString pa, k, c, cc;
    EXPECT_FALSE(ParseRelationshipLine(QStringLiteral("no equals"), &pa, &k, &c, &cc));
    // The right side has no "::", so the whole of it is taken as the column and the table part is
    // left empty. The line is still accepted; the one without an equals sign above is not.
    ASSERT_TRUE(ParseRelationshipLine(QStringLiteral("s.p::a = c"), &pa, &k, &c, &cc));
    EXPECT_EQ(pa, QStringLiteral("s.p"));
    EXPECT_EQ(c, QString());
    EXPECT_EQ(cc, QStringLiteral("c"));
}

TEST(CatalogModel, LocalRelationshipFile)
{
    const QString name = QStringLiteral("/tmp/some dir/my.db");
    const QString path = TDBTableCollection::LocalRelationshipPath(name);
    // The name contains slashes, yet the file must lie directly in the cache folder, so the
    // slashes may not act as path separators.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(GetDataFolder() + QStringLiteral("cache")).absolutePath());
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QLatin1String(".lre")));
    // A slash is written as a percent code, so the percent sign has to be changed too. Otherwise
    // "a/b" and "a%2Fb" would give one file name, and two databases would share their
    // relationships.
    EXPECT_NE(SafeFileName(QStringLiteral("a/b"), QString()), SafeFileName(QStringLiteral("a%2Fb"), QString()));
    // A leading dot would make the file hidden on Unix systems.
    EXPECT_EQ(SafeFileName(QStringLiteral(".hidden"), QString()), QStringLiteral("%2Ehidden"));
    // This character takes two bytes in UTF-8, so 300 of them make 600 bytes, far above the 255
    // that common file systems allow for a name. The limit is in bytes, which is why the check
    // converts to UTF-8 first.
    const QString longName = SafeFileName(QString(300, QChar(0x00e9)), QStringLiteral(".lre"));
    EXPECT_LE(longName.toUtf8().size(), 255);
    // Both names begin alike and both must be shortened. They can differ only if the short name
    // depends on the whole text and not just on the part that is kept.
    EXPECT_NE(longName, SafeFileName(QString(301, QChar(0x00e9)), QStringLiteral(".lre")));

    {
        // The inner scope destroys this collection before the load below, so what the new
        // collection gets can come only from the file.
        TDBTableCollection tables;
        TDBTable *parent = ModelTable(&tables, QString(), QStringLiteral("p"), {QStringLiteral("k")});
        TDBTable *child = ModelTable(&tables, QStringLiteral("s"), QStringLiteral("c"), {QStringLiteral("ref")});
        tables.AddRelationship(parent, child, QStringLiteral("k"), QStringLiteral("ref"), true);
        QString error;
        ASSERT_TRUE(tables.SaveLocalRelationships(name, &error)) << error.toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // "p" has no owner and is written bare, while the child keeps its "s.". The file is opened
    // without text mode, so CR LF is compared as it was written.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("p::k = s.c::ref\r\n"));
    file.close();

    TDBTableCollection loaded;
    TDBTable *parent = ModelTable(&loaded, QString(), QStringLiteral("p"), {QStringLiteral("k")});
    TDBTable *child = ModelTable(&loaded, QStringLiteral("s"), QStringLiteral("c"), {QStringLiteral("ref")});
    // The file holds only names, so the tables must already be in the collection for the load to
    // attach keys to them.
    loaded.LoadLocalRelationships(name);
    ASSERT_NE(child->GetHolder()->fkFields, nullptr);
    ASSERT_EQ(child->GetHolder()->fkFields->size(), 1);
    // The line in the file carries no such flag; the load itself marks what it adds as existing
    // only in the model.
    EXPECT_TRUE(child->GetHolder()->fkFields->at(0)->onlyInModel);
    EXPECT_TRUE(parent->GetHolder()->pkFields->at(0)->onlyInModel);

    // A save that cannot be written is reported.
    const QString cache = GetDataFolder() + QStringLiteral("cache");
    // A plain file takes the place of the cache folder, so no file can be created below it. Unlike
    // removed permissions, this also stops a process that runs as root.
    QDir(cache).removeRecursively();
    QFile blocker(cache);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(loaded.SaveLocalRelationships(name, &error));
    EXPECT_FALSE(error.isEmpty());
    // The blocking file has to go, or later code in this data folder could not create its cache.
    QFile::remove(cache);
}

// ---- record counts and triggers on SQLite ----------------------------------------

class CountsAndTriggers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two rows make 2 the count of the default query, and the blank in the table's name
        // means that this query has to quote it.
        for (const char *sql : {"create table \"my table\" (k integer)", "insert into \"my table\" values (1)",
                                "insert into \"my table\" values (2)", "create table t (x text)"})
            ASSERT_EQ(m_lite.Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), m_lite.Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        ASSERT_TRUE(m_db->getListOfTables3(0, QString(), &m_tables, QString(), QString()));
    }
    TestSettingsFile m_settings;
    FreshSqliteDb m_lite;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
};

TEST_F(CountsAndTriggers, RecordCount)
{
    TDBTable *mine = m_tables.FindByQualifiedName(QStringLiteral("my table"));
    ASSERT_NE(mine, nullptr);
    DebugLogCapture debug;
    TestPlugin plugin;
    plugin.recordCountQuery = QStringLiteral("select count(*) from no_such_table");
    // The plug-in's query is tried first. It names a missing table and fails to run, which is the
    // case that leads to the default query; the failure is logged all the same.
    EXPECT_EQ(mine->GetRecordCount(m_db.get(), &plugin, false, false), 2); // falls back to the default query
    EXPECT_TRUE(debug.Text().contains(QStringLiteral("Unable to run query to get record count for my table")));
    EXPECT_EQ(mine->recordCount, 2);

    plugin.recordCountQuery = QStringLiteral("select null");
    // This query does run but gives no number, so there is no fallback: the call returns -2 and
    // recordCount keeps the last good value. The third argument is true from here on, and the
    // query is run again although a count is already stored.
    EXPECT_EQ(mine->GetRecordCount(m_db.get(), &plugin, true, false), -2);
    EXPECT_EQ(mine->recordCount, 2);
    plugin.recordCountQuery = QStringLiteral("select 'many'");
    EXPECT_EQ(mine->GetRecordCount(m_db.get(), &plugin, true, false), -2);
    plugin.recordCountQuery = QStringLiteral("select 5000000000");
    // The number is above 4294967295, the largest unsigned 32-bit value, so it comes back whole
    // only if 64 bits are used all the way.
    EXPECT_EQ(mine->GetRecordCount(m_db.get(), &plugin, true, false), 5000000000LL);
    // The plug-in's query is still set to give 5000000000, so a result of 2 shows that it was
    // passed over.
    EXPECT_EQ(mine->GetRecordCount(m_db.get(), &plugin, true, true), 2); // exact: the default query

    // The hold lasts to the end of the test, so the checks that need a free connection stand above
    // it. While it is busy a count is refused with -2 and the stored 2 stays.
    const TConnectionBusyHold hold(m_db.get());
    EXPECT_EQ(mine->GetRecordCount(m_db.get(), nullptr, true, true), -2);
    EXPECT_EQ(mine->recordCount, 2);
    EXPECT_TRUE(debug.Text().contains(QStringLiteral("The connection is busy running a query")));
}

TEST_F(CountsAndTriggers, Triggers)
{
    TDBTable *t = m_tables.FindByQualifiedName(QStringLiteral("t"));
    ASSERT_NE(t, nullptr);
    TestPlugin plugin;
    // Without a plug-in there is no query to run, so the list stays null. A load that fails later
    // leaves an empty list instead.
    EXPECT_FALSE(t->LoadTriggers(nullptr, false));
    EXPECT_EQ(t->GetHolder()->triggers, nullptr);

    // A row holds name, type and one part of the text. Rows in a row with the same name are one
    // trigger and their parts are joined in order, so these four rows make two triggers.
    plugin.triggerQuery = QStringLiteral("select 'trg', 'INSERT', 'part1' union all select 'trg', 'INSERT', 'part2' "
                                         "union all select 'trg', 'INSERT', 'part3' union all select 'u', '', 'x'");
    ASSERT_TRUE(t->LoadTriggers(&plugin, false));
    ASSERT_EQ(t->GetHolder()->triggers->size(), 2);
    EXPECT_EQ(t->GetHolder()->triggers->at(0)->text, QStringLiteral("part1part2part3"));
    EXPECT_EQ(t->GetHolder()->triggers->at(0)->typeLetter, QStringLiteral("I"));
    // The letter is taken from the type, INSERT giving "I"; an empty type gives "E" and not an
    // empty letter.
    EXPECT_EQ(t->GetHolder()->triggers->at(1)->typeLetter, QStringLiteral("E"));
    EXPECT_NE(t->FindTrigger(QStringLiteral("trg"), QStringLiteral("I")), nullptr);

    DebugLogCapture debug;
    // A trigger's text of any length comes back whole (scripts re-create it from it).
    plugin.triggerQuery = QStringLiteral("select 'long', 'UPDATE', 'begin ' || replace(hex(zeroblob(25000)), '00', 'ab') "
                                         "|| ' end'");
    // With true the triggers are read again although a list is already there, and the new list
    // replaces the old one: one trigger now, not three.
    ASSERT_TRUE(t->LoadTriggers(&plugin, true));
    ASSERT_EQ(t->GetHolder()->triggers->size(), 1);
    // The zero blob gives 50000 hex digits, and each "00" becomes "ab", which keeps the length.
    // With "begin " (6) and " end" (4) that makes 50010.
    EXPECT_EQ(t->GetHolder()->triggers->at(0)->text.size(), 50010);
    EXPECT_TRUE(t->GetHolder()->triggers->at(0)->text.endsWith(QStringLiteral("ab end")));

    plugin.triggerQuery = QStringLiteral("select 'only one column'");
    // A row needs three columns. The list is emptied even though the load fails, so the trigger of
    // the previous load does not remain as if it were current.
    EXPECT_FALSE(t->LoadTriggers(&plugin, true));
    EXPECT_TRUE(t->GetHolder()->triggers->isEmpty());
    EXPECT_TRUE(debug.Text().contains(QStringLiteral("The XML plugin file does not have correct query for triggers.")));
    // No cursor left open: the main statement runs another query at once.
    ASSERT_TRUE(m_db->ExecDirect(QStringLiteral("select 1")));
    EXPECT_TRUE(m_db->Fetch());
    m_db->CloseStatement();

    const TConnectionBusyHold hold(m_db.get());
    // The query has the right three columns this time, so the busy connection is the only reason
    // for the load to fail.
    plugin.triggerQuery = QStringLiteral("select 'a', 'b', 'c'");
    EXPECT_FALSE(t->LoadTriggers(&plugin, true));
    EXPECT_TRUE(t->GetHolder()->triggers->isEmpty());
}
