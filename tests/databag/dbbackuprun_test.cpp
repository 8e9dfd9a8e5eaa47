// The offline backup run over a real SQLite database: one DataBag member per
// table in catalog order with its foreign-key text, pick mode by (kind, name)
// pairs, and runs that fail or stop leaving no container and no members.
#include "databagsupport.h"

#include "app/msgmanager.h"
#include "databag/dbbackuprun.h"
#include "databag/filetar.h"
#include "messagelogcapture.h"
#include "odbcfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Callers keep the fixture as a local declared before the connection, so reverse destruction
// removes the connection object first, while the database it was given still exists.
std::unique_ptr<TDirectDB> ConnectLite(const FreshSqliteDb &lite)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
}

// The ASSERT_ macros return from this helper alone. After a failed statement here the calling test
// is marked as failed but still goes on with a half-made database.
void MakeFamily(const FreshSqliteDb &lite)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(20))"), QString());
    // The name with a space checks quoting in the catalog and in the member name. The key of two
    // columns leaves pid as the one foreign key, which the run turns into the text "pid
    // (parent.id)".
    ASSERT_EQ(lite.Exec("CREATE TABLE \"my table\" (a INTEGER, b INTEGER, pid INTEGER REFERENCES parent(id), "
                        "note VARCHAR(20), PRIMARY KEY (a, b))"),
              QString());
    ASSERT_EQ(lite.Exec("INSERT INTO parent VALUES (1, 'O''Brien'), (2, NULL)"), QString());
    // Three rows here against two in parent, so a bag that was filled from the wrong table shows
    // up in the row counts.
    ASSERT_EQ(lite.Exec("INSERT INTO \"my table\" VALUES (1, 1, 1, 'Grüße'), (1, 2, 2, NULL), (2, 1, 1, 'x')"),
              QString());
}

using Log = MessageLog;

// Hidden entries and folders are listed too, so a leftover working file or folder of either sort
// shows up. Sorting by name lets two listings be compared directly.
QStringList FolderFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

TEST(BackupRun, EveryTableBecomesADataBagMemberWithItsForeignKeyText)
{
    FreshSqliteDb lite;
    MakeFamily(lite);
    auto db = ConnectLite(lite);
    QTemporaryDir dir;
    const QString container = dir.filePath(QStringLiteral("lite.obak"));
    Log log;
    QStringList seen;
    TDBBackupRun run(db.get(), nullptr);
    // Views and triggers are asked for although the database has none. The run has to accept that
    // without an error and without a progress call for those kinds.
    ASSERT_TRUE(run.Run(container, TDBBackupRun::kTables | TDBBackupRun::kViews | TDBBackupRun::kTriggers,
                        TDBObjectListParser(),
                        [&](char kind, int current, int total, const QString &object) {
                            seen << QStringLiteral("%1 %2/%3 %4").arg(QChar::fromLatin1(kind)).arg(current).arg(total).arg(object);
                        }));
    EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
    // The count starts at 1 and the total covers the two tables found. The closing call uses kind
    // C with the fixed pair 99/100 while the members are merged into the container.
    EXPECT_EQ(seen, (QStringList{"T 1/2 parent", "T 2/2 my table", "C 99/100 Merging back up file"}));
    // Only the container is left beside it.
    EXPECT_EQ(FolderFiles(dir.path()), QStringList{QStringLiteral("lite.obak")});

    TFileTar tar(container);
    ASSERT_TRUE(tar.ReadDirectory()) << tar.GetErrorText().toStdString();
    ASSERT_EQ(tar.GetRecordCount(), 2);
    // Catalog order; the child's description names its parent.
    EXPECT_EQ(tar.GetRecords()[0]->fileName, QStringLiteral("temp_t_parent.dbg"));
    // A table without foreign keys is stored with 20 spaces as its description, not with an empty
    // one. Readers of the directory have to treat blank text as "no parents".
    EXPECT_EQ(tar.GetRecords()[0]->description, QString(20, QLatin1Char(' ')));
    const TTarFileRecord &child = *tar.GetRecords()[1];
    EXPECT_EQ(child.fileName, QStringLiteral("temp_t_my table.dbg"));
    EXPECT_EQ(child.kind, 'T');
    EXPECT_EQ(child.description, QStringLiteral("pid (parent.id)"));

    QTemporaryDir out;
    // Row counts by member index, which works because the members follow catalog order: parent is
    // 0 with 2 rows, "my table" is 1 with 3 rows.
    const qint64 rows[] = {2, 3};
    for (int i = 0; i < 2; ++i) {
        const QString file = tar.ExtractFile(out.path(), i);
        ASSERT_FALSE(file.isEmpty());
        TDataBag bag;
        ASSERT_TRUE(bag.Open(file)) << bag.GetLastError().toStdString();
        EXPECT_EQ(bag.GetRowCount(), rows[i]);
    }
}

TEST(BackupRun, PickModeMatchesKindAndNamePairsExactly)
{
    // Commas part the entries and the first colon parts kind from name, so "V:a:b" is the view
    // "a:b". "bad" has no colon and matches nothing under T, while "T:" is an entry with an empty
    // name. The match is case-sensitive.
    TDBObjectListParser text(QStringLiteral("T:my table,V:a:b,P:proc,bad,X,T:"));
    TDBObjectListParser added;
    // Add takes the name as it is, without parsing. "a,b" stays one name, so asking for "a" fails,
    // whereas the same text given to the constructor would be split at the comma.
    added.Add(QLatin1Char('T'), QStringLiteral("a,b"));
    added.Add(QLatin1Char('V'), QStringLiteral("x: y"));
    struct Case
    {
        const TDBObjectListParser *parser;
        const char *name;
        char kind;
        bool expected;
    } cases[] = {
        {&text, "my table", 'T', true},   {&text, "my table", 'V', false}, {&text, "My Table", 'T', false},
        {&text, "a:b", 'V', true},        {&text, "proc", 'P', true},      {&text, "bad", 'T', false},
        {&text, "", 'T', true},           {&added, "a,b", 'T', true},      {&added, "a", 'T', false},
        {&added, "x: y", 'V', true},      {&added, "x", 'V', false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.parser->Contains(QString::fromUtf8(c.name), QLatin1Char(c.kind)), c.expected)
            << c.name << " " << c.kind;
    EXPECT_TRUE(TDBObjectListParser(QString()).IsEmpty());

    FreshSqliteDb lite;
    MakeFamily(lite);
    auto db = ConnectLite(lite);
    QTemporaryDir dir;
    Log log;
    TDBObjectListParser picked;
    picked.Add(QLatin1Char('T'), QStringLiteral("my table"));
    picked.Add(QLatin1Char('V'), QStringLiteral("parent")); // a view of that name is not the table
    TDBBackupRun run(db.get(), nullptr);
    // A list with entries restricts the run, while the empty list used by the other tests lets
    // both tables through. The one T pair matches "my table", so one of the two tables is stored.
    ASSERT_TRUE(run.Run(dir.filePath("p.obak"), TDBBackupRun::kTables, picked));
    TFileTar tar(dir.filePath("p.obak"));
    ASSERT_TRUE(tar.ReadDirectory());
    ASSERT_EQ(tar.GetRecordCount(), 1);
    EXPECT_EQ(tar.GetRecords()[0]->fileName, QStringLiteral("temp_t_my table.dbg"));
}

TEST(BackupRun, FailedOrStoppedRunsWriteNoContainerAndLeaveNoMembers)
{
    FreshSqliteDb lite;
    MakeFamily(lite);
    QTemporaryDir dir;
    // The user's own file named like a member, and an older container.
    QFile own(dir.filePath(QStringLiteral("temp_t_parent.dbg")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("mine");
    own.close();
    QFile older(dir.filePath(QStringLiteral("old.obak")));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older container");
    older.close();
    // Taken after both user files exist, so the comparison at the end catches a file that was left
    // behind as well as one that was removed.
    const QStringList before = FolderFiles(dir.path());

    {
        // No connection.
        Log log;
        TDirectDB closed(nullptr, QStringLiteral("tester"), QString(), QStringLiteral("NoSuchDataSource"), true, false);
        TDBBackupRun run(&closed, nullptr);
        // The target is the existing container. A run that opened it for writing before it had
        // checked the connection would empty it, which the last check of the test would reveal.
        EXPECT_FALSE(run.Run(dir.filePath("old.obak"), TDBBackupRun::kTables, TDBObjectListParser()));
        EXPECT_EQ(log.Errors(), 1);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Unable to connect"))) << log.Text().toStdString();
    }
    auto db = ConnectLite(lite);
    {
        // Stopped.
        Log log;
        TDBBackupRun run(db.get(), nullptr);
        // The stop comes before Run is called, so Run must not clear the request when it starts.
        run.Stop();
        EXPECT_FALSE(run.Run(dir.filePath("old.obak"), TDBBackupRun::kTables, TDBObjectListParser()));
        EXPECT_EQ(log.Errors(), 1);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Processing stopped upon user's request.")));
    }
    {
        // The container cannot be written (its path is a folder).
        QDir(dir.path()).mkdir(QStringLiteral("taken.obak"));
        Log log;
        TDBBackupRun run(db.get(), nullptr);
        EXPECT_FALSE(run.Run(dir.filePath("taken.obak"), TDBBackupRun::kTables, TDBObjectListParser()));
        EXPECT_EQ(log.Errors(), 1);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Unable to write the back up file."))) << log.Text().toStdString();
        // This removes the folder only if it is empty. Anything the run had put inside would keep
        // it in place and make the listing below differ.
        QDir(dir.path()).rmdir(QStringLiteral("taken.obak"));
    }
    EXPECT_EQ(FolderFiles(dir.path()), before);
    QFile check(dir.filePath(QStringLiteral("temp_t_parent.dbg")));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // Comparing names is not enough, since a run that used this path for its own member and wrote
    // the file anew would leave the same listing. The content shows that the file was not touched.
    EXPECT_EQ(check.readAll(), QByteArray("mine"));
    QFile checkOld(dir.filePath(QStringLiteral("old.obak")));
    ASSERT_TRUE(checkOld.open(QIODevice::ReadOnly));
    EXPECT_EQ(checkOld.readAll(), QByteArray("older container"));
}
