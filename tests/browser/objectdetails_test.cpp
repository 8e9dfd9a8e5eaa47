// The information lists of the Catalog tab, built from a real catalog.
#include "browsertestsupport.h"
#include "browser/catalogloader.h"
#include "browser/objectdetails.h"
#include "dbaccess/typeinfo.h"

// Checks the caption and value lists that ObjectDetails makes, first from a live SQLite table and
// its index, then from structures filled in by hand. In the first test data runs from plain SQL
// through a connection and a TCatalogLoader into the table's holder, and from there into the
// lists. The steps depend on each other: the table list must be loaded before the table can be
// found, and its columns and indexes before they can be looked up by name. The second test needs
// no database and checks how codes turn into texts.
TEST(ObjectDetails, ColumnAndIndexOfASqliteTableWithBlanksInNames)
{
    TestSettingsFile settings;
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(QStringLiteral("create table \"my table\" (a integer primary key, \"b c\" varchar(20) default 'q')")),
              QString());
    ASSERT_EQ(lite.Exec(QStringLiteral("create unique index \"ix b\" on \"my table\" (\"b c\")")), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TDBTableCollection tables, extended;
    TDBProcCollection procs;
    TCatalogLoader loader(&db, nullptr, tables, extended, procs);
    ASSERT_TRUE(loader.LoadTableList(tables, kGroupTablesAndViews, {}, true, {}, {}));
    TDBTable *t = loader.FindTable(QString(), QStringLiteral("my table"));
    ASSERT_TRUE(t);
    ASSERT_TRUE(loader.LoadTableColumns(t, true));
    // Columns and indexes are loaded by two calls but land in the same holder, which the lookups
    // of "b c" and "ix b" below search.
    ASSERT_TRUE(loader.FillIndexInformation(t->GetHolder(), true));
    const TDetailList column = ObjectDetails::ColumnDetails(
        t->GetQualifiedName(), QStringLiteral("b c"), TDirectDB::GetFieldFromList(t->GetHolder(), QStringLiteral("b c")));
    EXPECT_EQ(column.Value(QStringLiteral("Table Name")), QStringLiteral("my table"));
    EXPECT_EQ(column.Value(QStringLiteral("Column Name")), QStringLiteral("b c"));
    EXPECT_EQ(column.Value(QStringLiteral("Null Allowed")), QStringLiteral("Yes"));
    // Positions count from 1: a is 1, so "b c" is 2.
    EXPECT_EQ(column.Value(QStringLiteral("Ordinal Position")), QStringLiteral("2"));
    EXPECT_EQ(column.Value(QStringLiteral("Size")), QStringLiteral("20"));
    EXPECT_EQ(column.columns.size(), 2);
    EXPECT_EQ(column.columns.first().first, QStringLiteral("Variable"));

    const TDBIndex *index = TDirectDB::GetIndexFromList(t->GetHolder(), QStringLiteral("ix b"));
    // The index is dereferenced next, so a failed lookup has to end the test here.
    ASSERT_TRUE(index);
    const TDetailList idx = ObjectDetails::IndexDetails(*index);
    EXPECT_EQ(idx.Value(QStringLiteral("Table Name")), QStringLiteral("ix b"));
    EXPECT_EQ(idx.Value(QStringLiteral("Columns")), QStringLiteral("b c"));
    EXPECT_EQ(idx.Value(QStringLiteral("Unique")), QStringLiteral("Yes"));

    const TDetailList driver = ObjectDetails::DriverInformation(&db, nullptr);
    // An assert, because first() below needs at least one row.
    ASSERT_EQ(driver.rows.size(), 8);
    EXPECT_EQ(driver.rows.first().first(), ObjectDetails::DriverInfoFirstCaption());
    // The null plugin passed above shows up as the text "None", not as a missing row.
    EXPECT_EQ(driver.Value(QStringLiteral("Tabrix plugin.")), QStringLiteral("None"));
    EXPECT_FALSE(driver.Value(QStringLiteral("Driver Name.")).isEmpty());
    EXPECT_EQ(driver.Value(QStringLiteral("Database Name.")), db.GetDatabaseName());
}

TEST(ObjectDetails, DataTypeAndParameterTexts)
{
    const struct {
        int code;
        const char *text;
    } searchable[] = {{0, "Cannot be use in WHERE clause"},
                      {1, "Yes, but only with LIKE predicate"},
                      {2, "Yes, but not with LIKE predicate"},
                      {3, "Yes, can be used in the WHERE clause"}};
    for (const auto &s : searchable)
        EXPECT_EQ(ObjectDetails::SearchableText(s.code), QLatin1String(s.text));
    TSQLTypeInfo type;
    type.typeName = QStringLiteral("numeric");
    type.searchable = 2;
    type.autoUnique = 1;
    const TDetailList t = ObjectDetails::DataTypeDetails(type);
    EXPECT_EQ(t.rows.size(), 11);
    EXPECT_EQ(t.Value(QStringLiteral("Searchable")), QStringLiteral("Yes, but not with LIKE predicate"));
    EXPECT_EQ(t.Value(QStringLiteral("Auto increment")), QStringLiteral("Yes"));
    // The test leaves nullable unset, so "No" comes from the default of TSQLTypeInfo.
    EXPECT_EQ(t.Value(QStringLiteral("Nullable")), QStringLiteral("No"));

    // The position in the list is the kind code: 1 is "Input", 5 is "Return Value", and both 0 and
    // 6, on either side of the known codes, give "Unknown".
    const QStringList kinds = {"Unknown", "Input", "Input/Output", "Result Column", "Output", "Return Value", "Unknown"};
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(ObjectDetails::ParameterKindText(i), kinds.at(i));

    TDBProcs proc;
    proc.fields = new QList<TDBProcFields *>;
    auto *in = new TDBProcFields;
    in->Name = QStringLiteral("a");
    in->ColType = 1;
    in->nullable = 1;
    auto *missing = new TDBProcFields;
    // A parameter that carries the not-supported text as its name gives a row with that text and
    // four blank cells, without the "0" an unset size shows in the row before.
    missing->Name = NotSupportedText();
    proc.fields->append(in);
    proc.fields->append(missing);
    const TDetailList params = ObjectDetails::ProcedureParameters(proc);
    EXPECT_EQ(params.columns.size(), 5);
    ASSERT_EQ(params.rows.size(), 2);
    EXPECT_EQ(params.rows.at(0), (QStringList{"a", "Input", "", "0", "Allowed"}));
    EXPECT_EQ(params.rows.at(1), (QStringList{NotSupportedText(), "", "", "", ""}));
}
