// Test-data runs on SQLite and PostgreSQL: a table of every kind of column
// filled with a fixed seed, sample files, parent tables (in another schema,
// or in the target's own SQLite file), progress and finish codes, stopping,
// transactions ended by answer or unattended, the interim query, and the
// failures that end a run before or during the rows.
#include "boxes.h"
#include "dbaccess/dbtestsupport.h"
#include "app/batchtasks.h"
#include "app/cmdline.h"
#include "app/msgbox.h"
#include "design/batchtestdata.h"
#include "design/gendata.h"

#include <QFile>
#include <QThread>
#include <QTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TTDFieldInfo Rule(const char *name, int kind, int nullPercent = 0)
{
    TTDFieldInfo r;
    r.fieldName = QLatin1String(name);
    r.dataKind = qint8(kind);
    r.nullPercent = nullPercent;
    return r;
}

class TestDataRun : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_folder = testenv::NewFolder(QStringLiteral("testdata"));
        m_options.tableName = QStringLiteral("my table");
    }

    QString ParentOwner() const { return IsPostgres() ? QStringLiteral("s.x") : QString(); }
    QString Parent() const { return IsPostgres() ? QStringLiteral("\"s.x\".parent") : QStringLiteral("parent"); }

    void MakeTables(int parentRows = 1000)
    {
        if (IsPostgres()) {
            ASSERT_EQ(Exec(QStringLiteral("create schema \"s.x\"")), QString());
        }
        ASSERT_EQ(Exec(QStringLiteral("create table %1 (id integer primary key, name varchar(20))").arg(Parent())), QString());
        if (parentRows > 0) {
            ASSERT_EQ(Exec(QStringLiteral("insert into %1 (id, name) with recursive g(n) as (select 1 union all "
                                          "select n + 1 from g where n < %2) select n, 'p' || n from g")
                               .arg(Parent())
                               .arg(parentRows)),
                      QString());
        }
        ASSERT_EQ(Exec(QStringLiteral("create table \"my table\" (\"id a\" integer primary key, code char(10) unique, "
                                      "name varchar(40), note text, amount numeric(12,2), small smallint, born date, "
                                      "at timestamp, flag %1, pic %2, parent_id integer references %3 (id))")
                           .arg(IsPostgres() ? QStringLiteral("boolean") : QStringLiteral("bit"), BlobType(), Parent())),
                  QString());
    }

    // A rule for every column of "my table".
    QList<TTDFieldInfo> MyTableRules()
    {
        TTDFieldInfo id = Rule("id a", 2);
        id.unique = true;
        TTDFieldInfo code = Rule("code", 2);
        code.unique = true;
        code.numericKey = true;
        code.padding = QStringLiteral("0");
        TTDFieldInfo name = Rule("name", 1, 30);
        TTDFieldInfo note = Rule("note", 2);
        note.format = QStringLiteral("Note $$-####");
        TTDFieldInfo amount = Rule("amount", 2);
        amount.start = QStringLiteral("10");
        amount.end = QStringLiteral("500");
        amount.allowDecimals = true;
        TTDFieldInfo small = Rule("small", 1);
        TTDFieldInfo born = Rule("born", 2);
        born.start = QStringLiteral("1950,1,1,0,0,0,0,");
        born.end = QStringLiteral("2000,1,1,0,0,0,0,");
        born.includeTime = false;
        TTDFieldInfo at = Rule("at", 1);
        // psqlODBC reports a boolean as a character type (its BoolsAsChar
        // default): the rule names the bit type, whose "1" the server takes.
        TTDFieldInfo flag = Rule("flag", 2, 100);
        flag.bitOn = true;
        flag.sqlType = SQL_BIT;
        flag.typeName = IsPostgres() ? QStringLiteral("bool") : QStringLiteral("bit");
        TTDFieldInfo pic = Rule("pic", 1);
        TTDFieldInfo parent = Rule("parent_id", 4);
        parent.foreignKey = true;
        parent.inputOwner = ParentOwner();
        parent.inputTable = QStringLiteral("parent");
        parent.inputField = QStringLiteral("id");
        return {id, code, name, note, amount, small, born, at, flag, pic, parent};
    }

    // One run with seed 1; `onEvent` may act on the generating thread.
    void Run(const QList<TTDFieldInfo> &rules, std::function<void(const TGenDataEvent &, TGenData &)> onEvent = {},
             const QString &catalog = QString())
    {
        m_rules = rules;
        m_events.clear();
        TGenData *self = nullptr;
        TGenData engine(
            [&](const TGenDataEvent &e) {
                m_events.append(e);
                if (onEvent)
                    onEvent(e, *self);
            },
            &m_rules, &m_options, Dsn(), QString(), QString(), catalog);
        self = &engine;
        engine.SetSeed(1);
        if (m_batchRows > 0)
            engine.SetBatchRows(m_batchRows);
        engine.generateData();
        m_insert = engine.InsertText();
    }

    QStringList Codes(bool withStatus = false) const
    {
        QStringList out;
        for (const TGenDataEvent &e : m_events) {
            if (e.code == 1 || e.code == 3)
                out << QStringLiteral("%1:%2").arg(e.code).arg(e.count);
            else if (e.code == 5 || (e.code == 4 && withStatus))
                out << QStringLiteral("%1:%2").arg(e.code).arg(e.text);
            else if (e.code == 2)
                out << QStringLiteral("2");
        }
        return out;
    }
    QStringList Errors() const
    {
        QStringList out;
        for (const TGenDataEvent &e : m_events)
            if (e.code == 5)
                out << e.text;
        return out;
    }
    QStringList Statuses() const
    {
        QStringList out;
        for (const TGenDataEvent &e : m_events)
            if (e.code == 4)
                out << e.text;
        return out;
    }
    TGenDataEvent Finish() const { return m_events.isEmpty() ? TGenDataEvent() : m_events.last(); }
    int Count(const QString &table = QStringLiteral("\"my table\""), const QString &where = QString()) const
    {
        const QString v = Scalar(QStringLiteral("select count(*) from ") + table
                                 + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
        bool ok = false;
        const int n = v.toInt(&ok);
        EXPECT_TRUE(ok) << v.toStdString();
        return n;
    }
    QString WriteSample(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Every value of the table in one text, in key order.
    QString Checksum() const
    {
        const QString cols = IsPostgres()
                                 ? QStringLiteral("concat_ws('|', \"id a\", code, name, note, amount, small, born, at, "
                                                  "flag, pic is null, parent_id)")
                                 : QStringLiteral("\"id a\" || '|' || code || '|' || coalesce(name, 'N') || '|' || note || '|' "
                                                  "|| amount || '|' || small || '|' || born || '|' || at || '|' || flag "
                                                  "|| '|' || (pic is null) || '|' || parent_id");
        const QString agg = IsPostgres() ? QStringLiteral("md5(string_agg(%1, ';' order by \"id a\"))")
                                         : QStringLiteral("group_concat(%1, ';')");
        return Scalar(QStringLiteral("select ") + agg.arg(cols)
                      + (IsPostgres() ? QStringLiteral(" from \"my table\"")
                                      : QStringLiteral(" from (select * from \"my table\" order by \"id a\")")));
    }

    QString m_folder;
    QList<TTDFieldInfo> m_rules;
    TDGOptions m_options;
    QList<TGenDataEvent> m_events;
    QString m_insert;
    int m_batchRows = 0; // 0: the setting's
};

INSTANTIATE_TEST_SUITE_P(Drivers, TestDataRun, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);

TEST_P(TestDataRun, FillsEveryKindOfColumnAndRepeatsWithTheSeed)
{
    MakeTables();
    m_options.numberOfRecords = QStringLiteral("5000");
    m_options.useTransaction = true;
    Run(MyTableRules());
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Finish().code, 3);
    EXPECT_EQ(Finish().count, 5000);
    EXPECT_EQ(Finish().ending, TGenDataEvent::kCommitted);
    EXPECT_TRUE(m_insert.startsWith(QStringLiteral("insert into \"my table\"(\"id a\", \"code\", ")))
        << m_insert.toStdString();
    EXPECT_TRUE(m_insert.endsWith(QStringLiteral(") \r\nvalues(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")));

    EXPECT_EQ(Count(), 5000);
    EXPECT_EQ(Scalar(QStringLiteral("select count(distinct code) from \"my table\"")), QStringLiteral("5000"));
    EXPECT_EQ(Scalar(QStringLiteral("select min(\"id a\") || '-' || max(\"id a\") from \"my table\"")),
              QStringLiteral("1-5000"));
    EXPECT_EQ(Scalar(QStringLiteral("select code from \"my table\" where \"id a\" = 1")), QStringLiteral("0000000002"));
    EXPECT_EQ(Count(QStringLiteral("\"my table\""), QStringLiteral("amount < 10 or amount >= 500 or amount is null")), 0);
    EXPECT_GT(Count(QStringLiteral("\"my table\""), QStringLiteral("amount <> round(amount)")), 1000);
    EXPECT_EQ(Count(QStringLiteral("\"my table\""), IsPostgres() ? QStringLiteral("flag") : QStringLiteral("flag = 1")),
              5000);
    EXPECT_EQ(Count(QStringLiteral("\"my table\""), QStringLiteral("pic is null")), 5000);
    EXPECT_EQ(Count(QStringLiteral("\"my table\""),
                    QStringLiteral("parent_id is null or parent_id not in (select id from %1)").arg(Parent())),
              0);
    EXPECT_GT(Scalar(QStringLiteral("select count(distinct parent_id) from \"my table\"")).toInt(), 900);
    const int nullNames = Count(QStringLiteral("\"my table\""), QStringLiteral("name is null"));
    EXPECT_GE(nullNames, 1250);
    EXPECT_LE(nullNames, 1850);
    EXPECT_EQ(Count(QStringLiteral("\"my table\""), QStringLiteral("born < '1950-01-01' or born >= '2000-01-01'")), 0);
    EXPECT_EQ(Count(QStringLiteral("\"my table\""), QStringLiteral("note not like 'Note %'")), 0);
    EXPECT_EQ(Count(QStringLiteral("\"my table\""), QStringLiteral("at is null or small is null")), 0);

    // The same seed gives the same rows again, in arrays of 100 rows (the
    // setting's default inside a transaction) or one row at a time.
    const QString first = Checksum();
    ASSERT_FALSE(first.startsWith(QStringLiteral("ERROR"))) << first.toStdString();
    for (const int batch : {100, 1, 7}) {
        SCOPED_TRACE(batch);
        m_batchRows = batch;
        ASSERT_EQ(Exec(QStringLiteral("delete from \"my table\"")), QString());
        Run(MyTableRules());
        ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Finish().count, 5000);
        EXPECT_EQ(Checksum(), first);
    }
}

// What each driver reports for the columns the rules above are made for.
TEST_P(TestDataRun, ColumnTypesTheDriversReport)
{
    MakeTables(0);
    auto db = Open();
    ASSERT_TRUE(db->connected);
    QList<TDBFields *> columns;
    ASSERT_TRUE(db->getColumnInfo(QStringLiteral("my table"), &columns));
    QStringList types;
    for (const TDBFields *c : columns)
        types << c->Name + QLatin1Char('=') + QString::number(c->SQLType);
    qDeleteAll(columns);
    // SQLite: bit is SQL_BIT, numeric(12,2) SQL_DOUBLE; psqlODBC: boolean is
    // SQL_VARCHAR, text SQL_WLONGVARCHAR, bytea SQL_LONGVARBINARY.
    EXPECT_EQ(types.join(QLatin1Char(' ')),
              IsPostgres() ? QStringLiteral("id a=4 code=-8 name=-9 note=-10 amount=2 small=5 born=9 at=11 flag=12 pic=-4 "
                                            "parent_id=4")
                           : QStringLiteral("id a=4 code=12 name=12 note=-1 amount=8 small=5 born=9 at=11 flag=-7 pic=-2 "
                                            "parent_id=4"));
}

// The run copies its rules: a rule list edited while the run goes on (from
// the progress messages) changes nothing of that run.
TEST_P(TestDataRun, RulesAreCopiedWhenTheRunStarts)
{
    MakeTables();
    m_options.numberOfRecords = QStringLiteral("60");
    TTDFieldInfo id = Rule("id a", 2);
    id.unique = true;
    TTDFieldInfo note = Rule("note", 2);
    note.format = QStringLiteral("fixed");
    // Rules name their columns: their order need not be the table's.
    Run({note, id}, [this](const TGenDataEvent &e, TGenData &) {
        if (e.code == 1) {
            m_rules[0].format = QStringLiteral("changed");
            m_options.numberOfRecords = QStringLiteral("1");
        }
    });
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(), 60);
    EXPECT_EQ(Count(QStringLiteral("\"my table\""), QStringLiteral("note = 'fixed'")), 60);
}

TEST_P(TestDataRun, SampleFiles)
{
    ASSERT_EQ(Exec(QStringLiteral("create table words (n integer, a varchar(20), b varchar(20), c varchar(20))")), QString());
    m_options.tableName = QStringLiteral("words");
    QByteArray lines;
    for (int k = 1; k <= 10; ++k)
        lines += QStringLiteral("a%1|Grüße %1|O'Brien %1%2").arg(k).arg(k < 10 ? "\r\n" : "").toUtf8();
    const QString file = WriteSample(QStringLiteral("sample.txt"), lines); // the last line has no line feed
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;
    auto fromFile = [&](const char *name, const char *token, bool sequential) {
        TTDFieldInfo r = Rule(name, 3);
        r.inputFile = file;
        r.tokenNumber = QLatin1String(token);
        r.sequentialRead = sequential;
        return r;
    };

    // Random read: tokens 1, 2 and 3 of one line in every row.
    m_options.numberOfRecords = QStringLiteral("40");
    Run({n, fromFile("a", "1", false), fromFile("b", "2", false), fromFile("c", "3", false)});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("words")), 40);
    EXPECT_EQ(Count(QStringLiteral("words"), QStringLiteral("'a' || substr(c, 9) <> a or 'Grüße ' || substr(c, 9) <> b")), 0);
    EXPECT_GT(Scalar(QStringLiteral("select count(distinct a) from words")).toInt(), 5);

    // Sequential read of 10 lines for 12 rows: in order, then NULL.
    ASSERT_EQ(Exec(QStringLiteral("delete from words")), QString());
    m_options.numberOfRecords = QStringLiteral("12");
    Run({n, fromFile("a", "1", true), fromFile("c", "3", true)});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("words")), 12);
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(Scalar(QStringLiteral("select a || '/' || c from words where n = %1").arg(k)),
                  QStringLiteral("a%1/O'Brien %1").arg(k));
    EXPECT_EQ(Count(QStringLiteral("words"), QStringLiteral("n > 10 and a is null and c is null")), 2);
    QStringList shortfall;
    for (const QString &s : Statuses())
        if (s.contains(QStringLiteral("ERROR: Total number")))
            shortfall << s;
    ASSERT_EQ(shortfall.size(), 1) << Statuses().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shortfall.first().contains(QStringLiteral("are 12,")));
    EXPECT_TRUE(shortfall.first().contains(QStringLiteral(", is 10")));

    // An empty file and a missing file end the run before any row, naming the file.
    ASSERT_EQ(Exec(QStringLiteral("delete from words")), QString());
    const QString empty = WriteSample(QStringLiteral("empty.txt"), QByteArray());
    for (const QString &path : {empty, m_folder + QStringLiteral("/missing.txt")}) {
        TTDFieldInfo a = fromFile("a", "1", false);
        a.inputFile = path;
        Run({n, a});
        ASSERT_EQ(Errors().size(), 1);
        EXPECT_TRUE(Errors().first().contains(path)) << Errors().first().toStdString();
        EXPECT_EQ(Finish().code, 3);
        EXPECT_EQ(Finish().count, 0);
        EXPECT_EQ(Count(QStringLiteral("words")), 0);
    }
}

// A date of a sample file that does not convert is told once per column and
// gives 1 January 1990; a blank one gives NULL.
TEST_P(TestDataRun, SampleDatesThatDoNotConvert)
{
    ASSERT_EQ(Exec(QStringLiteral("create table days (n integer, d timestamp)")), QString());
    m_options.tableName = QStringLiteral("days");
    m_options.numberOfRecords = QStringLiteral("4");
    const QString file = WriteSample(QStringLiteral("days.txt"), "2005,3,1,10,20,30,0,\nnot a date\n \nnot a date\n");
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;
    TTDFieldInfo d = Rule("d", 3);
    d.inputFile = file;
    d.sequentialRead = true;
    Run({n, d});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    QStringList bad;
    for (const QString &t : Statuses())
        if (t.startsWith(QStringLiteral("Date conversion error")))
            bad << t;
    ASSERT_EQ(bad.size(), 1) << Statuses().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(bad.first().contains(QStringLiteral("column d")));
    EXPECT_TRUE(Scalar(QStringLiteral("select d from days where n = 1")).startsWith(QStringLiteral("2005-03-01 10:20:30")))
        << Scalar(QStringLiteral("select d from days where n = 1")).toStdString();
    EXPECT_TRUE(Scalar(QStringLiteral("select d from days where n = 2")).startsWith(QStringLiteral("1990-01-01")));
    EXPECT_EQ(Count(QStringLiteral("days"), QStringLiteral("n = 3 and d is null")), 1);
    EXPECT_TRUE(Scalar(QStringLiteral("select d from days where n = 4")).startsWith(QStringLiteral("1990-01-01")));
}

// A data source that cannot be reached: one message with the driver's text.
TEST_P(TestDataRun, DataSourceThatCannotBeReached)
{
    m_rules = {Rule("n", 1)};
    m_options.tableName = QStringLiteral("nums");
    TGenData engine([this](const TGenDataEvent &e) { m_events.append(e); }, &m_rules, &m_options,
                    QStringLiteral("NoSuchDataSource"), QString(), QString(), QString());
    engine.generateData();
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().startsWith(QStringLiteral("Could not connect to NoSuchDataSource: ")));
    EXPECT_GT(Errors().first().size(), 40) << Errors().first().toStdString();
    EXPECT_EQ(Finish().code, 3);
}

// A target table of another schema, whose name holds a dot.
TEST_P(TestDataRun, TargetInASchemaWithADot)
{
    if (!IsPostgres())
        GTEST_SKIP() << "SQLite has no schemas";
    ASSERT_EQ(Exec(QStringLiteral("create schema \"s.x\"")), QString());
    ASSERT_EQ(Exec(QStringLiteral("create table \"s.x\".nums (n integer)")), QString());
    m_options.tableName = QStringLiteral("\"s.x\".nums");
    m_options.numberOfRecords = QStringLiteral("5");
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;
    Run({n});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_insert, QStringLiteral("insert into \"s.x\".\"nums\"(\"n\") \r\nvalues(?)"));
    EXPECT_EQ(Count(QStringLiteral("\"s.x\".nums")), 5);
}

// NULLs of a source table stay NULL, values are never shifted by what they hold.
TEST_P(TestDataRun, SourceTableValuesAsTheyAre)
{
    MakeTables(0);
    ASSERT_EQ(Exec(QStringLiteral("insert into %1 (id, name) values (1, 'a¤¤¤b'), (2, null)").arg(Parent())), QString());
    ASSERT_EQ(Exec(QStringLiteral("create table kids (id integer, pid integer, pname varchar(20))")), QString());
    m_options.tableName = QStringLiteral("kids");
    m_options.numberOfRecords = QStringLiteral("200");
    TTDFieldInfo id = Rule("id", 2);
    id.unique = true;
    TTDFieldInfo pid = Rule("pid", 4);
    pid.inputOwner = ParentOwner();
    pid.inputTable = QStringLiteral("parent");
    pid.inputField = QStringLiteral("id");
    TTDFieldInfo pname = pid;
    pname.fieldName = QStringLiteral("pname");
    pname.inputField = QStringLiteral("name");
    Run({id, pid, pname});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("kids")), 200);
    EXPECT_EQ(Count(QStringLiteral("kids"), QStringLiteral("pid = 1 and pname = 'a¤¤¤b'")) +
                  Count(QStringLiteral("kids"), QStringLiteral("pid = 2 and pname is null")),
              200);
    EXPECT_GT(Count(QStringLiteral("kids"), QStringLiteral("pid = 2")), 50);
}

TEST_P(TestDataRun, ProgressAndFinishCodes)
{
    ASSERT_EQ(Exec(QStringLiteral("create table nums (n integer)")), QString());
    m_options.tableName = QStringLiteral("nums");
    m_options.useTransaction = true;
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;

    m_options.numberOfRecords = QStringLiteral("99");
    Run({n});
    EXPECT_EQ(Codes(), (QStringList{"2", "1:20", "1:40", "1:60", "1:80", "1:99", "3:99"}));

    m_options.numberOfRecords = QStringLiteral("100000");
    Run({n});
    QStringList expected{"2"};
    for (int k = 100; k <= 100000; k += 100)
        expected << QStringLiteral("1:%1").arg(k);
    expected << QStringLiteral("3:100000");
    EXPECT_EQ(Codes(), expected);
    EXPECT_EQ(Count(QStringLiteral("nums")), 100099);
}

TEST_P(TestDataRun, StoppingAndEndingTheTransaction)
{
    ASSERT_EQ(Exec(QStringLiteral("create table nums (n integer)")), QString());
    m_options.tableName = QStringLiteral("nums");
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;
    m_options.numberOfRecords = QStringLiteral("99");
    const QString interrupted = QStringLiteral("5:Operation interrupted on user's request");

    // Stopped before the run: no row.
    {
        m_rules = {n};
        m_events.clear();
        TGenData engine([this](const TGenDataEvent &e) { m_events.append(e); }, &m_rules, &m_options, Dsn(), QString(),
                        QString(), QString());
        engine.StopFlag() = true;
        engine.generateData();
        EXPECT_EQ(Codes(), (QStringList{"2", interrupted, "3:0"}));
        // The stop is marked as one: a window tells it as no error.
        ASSERT_EQ(m_events.size(), 3);
        EXPECT_EQ(m_events.at(1).outcome, TGenDataEvent::kStopped);
        EXPECT_EQ(Count(QStringLiteral("nums")), 0);
    }

    // Stopped after 40 rows inside a transaction.
    auto stopAt40 = [](const TGenDataEvent &e, TGenData &engine) {
        if (e.code == 1 && e.count == 40)
            engine.StopFlag() = true;
    };
    m_options.useTransaction = true;
    const struct {
        const char *name;
        bool autoRollback;
        int answer; // -1: none asked
        int kept;
        TGenDataEvent::Ending ending;
    } cases[] = {
        {"auto rollback", true, -1, 0, TGenDataEvent::kRolledBack},
        {"asked, yes rolls back", false, 0, 0, TGenDataEvent::kRolledBack},
        {"asked, no commits", false, 1, 40, TGenDataEvent::kCommitted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Exec(QStringLiteral("delete from nums")), QString());
        m_options.autoRollback = c.autoRollback;
        BoxRecorder boxes;
        if (c.answer >= 0)
            boxes.QueueAnswer(c.answer);
        Run({n}, stopAt40);
        EXPECT_EQ(Codes(), (QStringList{"2", "1:20", "1:40", interrupted, QStringLiteral("3:%1").arg(c.kept)}));
        EXPECT_EQ(Finish().ending, c.ending);
        EXPECT_EQ(Count(QStringLiteral("nums")), c.kept);
        ASSERT_EQ(boxes.Count(), c.answer >= 0 ? 1 : 0);
        if (c.answer >= 0) {
            // A stop is asked about as a stop, not as an error.
            EXPECT_TRUE(boxes.Requests().first().text.startsWith(
                QStringLiteral("Data generation was stopped on your request. Would you like to ROLLBACK.")));
        }
    }

    // Unattended: an error rolls back, a clean run commits, without a box.
    m_options.autoRollback = false;
    m_options.autoCommit = false;
    SetUnattended(true);
    ASSERT_EQ(Exec(QStringLiteral("delete from nums")), QString());
    Run({n}, stopAt40);
    EXPECT_EQ(Finish().ending, TGenDataEvent::kRolledBack);
    EXPECT_EQ(Count(QStringLiteral("nums")), 0);
    Run({n});
    EXPECT_EQ(Finish().ending, TGenDataEvent::kCommitted);
    EXPECT_EQ(Count(QStringLiteral("nums")), 99);
    SetUnattended(false);

    // Asked after a clean run: No rolls back.
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        Run({n});
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests().first().text,
                  QStringLiteral("Would you like to COMMIT. If you say no, the transaction will be ROLLBACKED"));
        EXPECT_EQ(Finish().ending, TGenDataEvent::kRolledBack);
        EXPECT_EQ(Finish().count, 0);
        EXPECT_EQ(Count(QStringLiteral("nums")), 99);
    }
}

TEST_P(TestDataRun, InterimQuery)
{
    ASSERT_EQ(Exec(QStringLiteral("create table nums (n integer)")), QString());
    ASSERT_EQ(Exec(QStringLiteral("create table seen (rows_then integer)")), QString());
    m_options.tableName = QStringLiteral("nums");
    m_options.numberOfRecords = QStringLiteral("1200");
    // Without a transaction: the interim query writes on a connection of its own.
    m_options.runInterimQuery = true;
    m_options.interimInterval = QStringLiteral("500");
    m_options.interimQuery = QStringLiteral("insert into seen select count(*) from nums");
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;
    Run({n});
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Statuses().count(QStringLiteral("Running interim query...")), 2);
    EXPECT_EQ(Count(QStringLiteral("seen")), 2);
    // It ran after rows 500 and 1000, each time seeing what was inserted.
    EXPECT_EQ(Scalar(QStringLiteral("select min(rows_then) || '-' || max(rows_then) from seen")), QStringLiteral("500-1000"));
    EXPECT_EQ(Count(QStringLiteral("nums")), 1200);

    // An interval or a count that is no whole number of at least 1 is refused before any row.
    ASSERT_EQ(Exec(QStringLiteral("delete from nums")), QString());
    for (const char *interval : {"0", "-5", "1.5", "x"}) {
        m_options.interimInterval = QLatin1String(interval);
        Run({n});
        ASSERT_EQ(Errors().size(), 1) << interval;
        EXPECT_TRUE(Errors().first().contains(QStringLiteral("interim query interval")));
    }
    m_options.runInterimQuery = false;
    for (const char *count : {"", "ten", "2.5", "-1"}) {
        m_options.numberOfRecords = QLatin1String(count);
        Run({n});
        ASSERT_EQ(Errors().size(), 1) << count;
        EXPECT_TRUE(Errors().first().contains(QStringLiteral("number of records")));
    }
    EXPECT_EQ(Count(QStringLiteral("nums")), 0);
}

// Failures before any row: one message naming what failed, no row.
TEST_P(TestDataRun, FailuresBeforeAnyRow)
{
    MakeTables(0);
    m_options.numberOfRecords = QStringLiteral("10");
    QList<TTDFieldInfo> rules = MyTableRules();
    const struct {
        const char *name;
        std::function<void(QList<TTDFieldInfo> &, QString &)> change;
        const char *expected; // a part of the one error text
    } cases[] = {
        {"empty parent", [](QList<TTDFieldInfo> &, QString &) {},
         "table. Due to the foreign key relationship you must insert data into"},
        {"unknown type",
         [](QList<TTDFieldInfo> &r, QString &) {
             r[3].sqlType = 12345;
             r[3].typeName = QStringLiteral("nosuchtype");
         },
         "for the column note"},
        {"missing column", [](QList<TTDFieldInfo> &r, QString &) { r[2].fieldName = QStringLiteral("nonesuch"); },
         "The column nonesuch does not exist"},
        {"missing table",
         [this](QList<TTDFieldInfo> &, QString &) { m_options.tableName = QStringLiteral("no table"); },
         "The table no table does not exist"},
        {"missing catalog", [](QList<TTDFieldInfo> &, QString &catalog) { catalog = QStringLiteral("no_such_db"); },
         "Unable to switch database catalog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TTDFieldInfo> r = rules;
        QString catalog;
        m_options.tableName = QStringLiteral("my table");
        c.change(r, catalog);
        Run(r, {}, catalog);
        ASSERT_EQ(Errors().size(), 1) << Errors().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Errors().first().contains(QLatin1String(c.expected))) << Errors().first().toStdString();
        EXPECT_EQ(Finish().code, 3);
        EXPECT_EQ(Finish().count, 0);
        EXPECT_EQ(Count(), 0);
    }
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from %1").arg(Parent())), QStringLiteral("0"));
    // The empty parent's text names the table.
    Run(rules);
    const QString parentName = GetSourceTableName(rules.last());
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("There are no records in the ") + parentName
                                    + QStringLiteral(" table. Due to the foreign key relationship you must insert data into ")
                                    + parentName + QStringLiteral(" first")});
}

// A unique column with a constant value: the second row fails with the
// driver's text; without a transaction the first row stays.
TEST_P(TestDataRun, FailingRowWithoutTransaction)
{
    MakeTables();
    m_options.numberOfRecords = QStringLiteral("5");
    QList<TTDFieldInfo> rules = MyTableRules();
    rules[1].numericKey = false;
    rules[1].unique = false;
    rules[1].format = QStringLiteral("SAME");
    Run(rules);
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().startsWith(QStringLiteral("Row 2 could not be inserted: "))) << Errors().first().toStdString();
    EXPECT_TRUE(Errors().first().contains(QRegularExpression(QStringLiteral("unique|UNIQUE|duplicate"))))
        << Errors().first().toStdString();
    EXPECT_EQ(Finish().count, 1);
    EXPECT_EQ(Finish().ending, TGenDataEvent::kNoTransaction);
    EXPECT_EQ(Count(), 1);
}

// The same inside a transaction, rows sent in arrays: the failing row is
// named, and the rows before it are what a commit keeps.
TEST_P(TestDataRun, FailingRowInABatch)
{
    MakeTables();
    m_options.numberOfRecords = QStringLiteral("50");
    m_options.useTransaction = true;
    QList<TTDFieldInfo> rules = MyTableRules();
    rules[1].numericKey = false;
    rules[1].unique = false;
    rules[1].seqStart = QStringLiteral("K0");
    rules[1].format = QStringLiteral("K#"); // K1 ... K9, K0, then K1 again in row 11
    m_batchRows = 100;
    for (const bool rollback : {true, false}) {
        SCOPED_TRACE(rollback);
        ASSERT_EQ(Exec(QStringLiteral("delete from \"my table\"")), QString());
        m_options.autoRollback = rollback;
        BoxRecorder boxes;
        boxes.QueueAnswer(1); // asked: No, commit
        Run(rules);
        ASSERT_EQ(Errors().size(), 1);
        EXPECT_TRUE(Errors().first().startsWith(QStringLiteral("Row 11 could not be inserted: ")))
            << Errors().first().toStdString();
        EXPECT_EQ(Finish().ending, rollback ? TGenDataEvent::kRolledBack : TGenDataEvent::kCommitted);
        EXPECT_EQ(Finish().count, rollback ? 0 : 10);
        EXPECT_EQ(Count(), rollback ? 0 : 10);
    }
}

// The parent read from the target's own SQLite file (or another schema on
// PostgreSQL), with and without a transaction.
TEST_P(TestDataRun, ParentBesideTheTarget)
{
    MakeTables(30);
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction);
        ASSERT_EQ(Exec(QStringLiteral("delete from \"my table\"")), QString());
        m_options.useTransaction = transaction;
        m_options.numberOfRecords = QStringLiteral("50");
        QList<TTDFieldInfo> rules = MyTableRules();
        rules.last().cacheCount = QStringLiteral("7"); // groups of 7 parent rows
        rules.last().cachePercent = QStringLiteral("10");
        Run(rules);
        ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Count(), 50);
        EXPECT_EQ(Count(QStringLiteral("\"my table\""),
                        QStringLiteral("parent_id is null or parent_id not in (select id from %1)").arg(Parent())),
                  0);
    }
}

// The command line's -t runs a template through the same engine.
TEST_P(TestDataRun, CommandLineTemplate)
{
    ASSERT_EQ(Exec(QStringLiteral("create table nums (n integer)")), QString());
    InstallBatchTestData();
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;
    m_rules = {n};
    m_options.tableName = QStringLiteral("nums");
    m_options.numberOfRecords = QStringLiteral("25");
    const QString path = m_folder + QStringLiteral("/run.tdt");
    {
        TGenData writer({}, &m_rules, &m_options, Dsn(), QString(), QString(), QString());
        ASSERT_GT(writer.WriteTemplate(path), 0);
    }
    TCommandLineOptions options;
    options.TestDataTemplate = path;
    TBatchOutcome outcome = RunBatchTasks(options);
    EXPECT_EQ(outcome.Failures, 0) << outcome.FailureTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("nums")), 25);

    m_options.tableName = QStringLiteral("no table");
    {
        TGenData writer({}, &m_rules, &m_options, Dsn(), QString(), QString(), QString());
        ASSERT_GT(writer.WriteTemplate(path), 0);
    }
    outcome = RunBatchTasks(options);
    ASSERT_EQ(outcome.Failures, 1);
    EXPECT_TRUE(outcome.FailureTexts.first().contains(QStringLiteral("The table no table does not exist")))
        << outcome.FailureTexts.first().toStdString();
}

// A run with windows: the engine works on a worker thread while the caller's
// event loop keeps turning; counts arrive on the caller's thread. A commit
// declined (the rows rolled back) and a run short of its rows are failures.
TEST_P(TestDataRun, TemplateOnAWorkerThread)
{
    ASSERT_EQ(Exec(QStringLiteral("create table nums (n integer)")), QString());
    TTDFieldInfo n = Rule("n", 2);
    n.unique = true;
    m_rules = {n};
    m_options.tableName = QStringLiteral("nums");
    m_options.numberOfRecords = QStringLiteral("400");
    const QString path = m_folder + QStringLiteral("/worker.tdt");
    auto write = [&] {
        TGenData writer({}, &m_rules, &m_options, Dsn(), QString(), QString(), QString());
        ASSERT_GT(writer.WriteTemplate(path), 0);
    };
    write();

    QThread *const caller = QThread::currentThread();
    QList<qint64> counts;
    bool allOnCaller = true;
    int ticks = 0;
    QTimer zero;
    QObject::connect(&zero, &QTimer::timeout, [&] { ++ticks; });
    zero.start(0);
    QString error;
    TTestDataRunWatch watch;
    watch.counted = [&](qint64 count) {
        allOnCaller = allOnCaller && QThread::currentThread() == caller;
        counts << count;
    };
    EXPECT_TRUE(RunTestDataTemplate(path, &error, true, watch)) << error.toStdString();
    zero.stop();
    EXPECT_EQ(Count(QStringLiteral("nums")), 400);
    EXPECT_TRUE(allOnCaller);
    EXPECT_GT(ticks, 0); // the loop turned while the rows went in
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_LE(counts.last(), 400);

    // In a transaction, the commit question answered No on the caller's
    // thread: the rows are rolled back and the run failed.
    m_options.useTransaction = true;
    m_options.autoCommit = false;
    m_options.numberOfRecords = QStringLiteral("20");
    write();
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        error.clear();
        EXPECT_FALSE(RunTestDataTemplate(path, &error, true));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Requests().first().text.startsWith(QStringLiteral("Would you like to COMMIT")));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("rolled back"))) << error.toStdString();
    EXPECT_EQ(Count(QStringLiteral("nums")), 400);

    // A number of records that is no number: the engine's reason, on either thread.
    for (bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker);
        m_options.autoCommit = true;
        m_options.numberOfRecords = QStringLiteral("abc");
        write();
        error.clear();
        EXPECT_FALSE(RunTestDataTemplate(path, &error, onWorker));
        EXPECT_TRUE(error.startsWith(QStringLiteral("The number of records"))) << error.toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("nums")), 400);
}

} // namespace
