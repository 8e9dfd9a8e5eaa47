// Object comments: local files (one safe name per object, UTF-8), the remote
// comment table with bound values, and the save rules of the panel's state.
#include "browsersupport.h"
#include "app/datafolder.h"
#include "browser/objectcomments.h"

#include <QFileInfo>

// Goes from the file name to writing, reading and removing. The names come from database objects
// and may hold anything, so the path made from them must not lead out of the DSN's folder.
TEST(LocalComments, FilesPerObjectStayInsideTheirFolder)
{
    UserComments store(QStringLiteral("Local DSN"));
    const QString folder = GetDataFolder() + QStringLiteral("UserComments/Local DSN/");
    EXPECT_EQ(store.GetLocalFileName(QStringLiteral("my table"), QString()), folder + QStringLiteral("my table.qcm"));
    // A column's comment has its own file, named after object and column with an underscore
    // between. A column of blanks counts as none and gives the object's own file.
    EXPECT_EQ(store.GetLocalFileName(QStringLiteral("my table"), QStringLiteral("b c")), folder + QStringLiteral("my table_b c.qcm"));
    EXPECT_EQ(store.GetLocalFileName(QStringLiteral("my table"), QStringLiteral("   ")), folder + QStringLiteral("my table.qcm"));

    const QString hostile = store.GetLocalFileName(QStringLiteral("../x"), QStringLiteral("../../y"));
    // Both parts try to climb up. The file's real folder must still be the DSN's own, so the
    // separators cannot have survived in the name.
    EXPECT_EQ(QFileInfo(hostile).absolutePath() + QLatin1Char('/'), folder);
    ASSERT_TRUE(store.WriteLocal(QStringLiteral("../x"), QString(), QStringLiteral("inside")));
    // Had ../x been used as it stands, the file would have landed here, one folder above Local
    // DSN.
    EXPECT_FALSE(QFile::exists(GetDataFolder() + QStringLiteral("UserComments/x.qcm")));
    EXPECT_EQ(store.ReadLocal(QStringLiteral("../x"), QString()), QStringLiteral("inside\r\n"));
    // The DSN is part of the path too, so a DSN that tries to climb up is checked as well.
    EXPECT_EQ(UserComments(QStringLiteral("../up")).GetCommentFolder().count(QStringLiteral("UserComments/")), 1);
    EXPECT_TRUE(UserComments(QStringLiteral("../up")).GetCommentFolder().startsWith(GetDataFolder() + QStringLiteral("UserComments/")));

    // UTF-8 kept whole; a text without a final line end reads back with one,
    // and writing that again changes nothing further.
    const QString text = QStringLiteral("Größe ✓\r\nzweite Zeile");
    ASSERT_TRUE(store.WriteLocal(QStringLiteral("my table"), QStringLiteral("b c"), text));
    const QString read = store.ReadLocal(QStringLiteral("my table"), QStringLiteral("b c"));
    EXPECT_EQ(read, text + QStringLiteral("\r\n"));
    ASSERT_TRUE(store.WriteLocal(QStringLiteral("my table"), QStringLiteral("b c"), read));
    EXPECT_EQ(store.ReadLocal(QStringLiteral("my table"), QStringLiteral("b c")), read);

    // A blank comment removes the file.
    ASSERT_TRUE(store.WriteLocal(QStringLiteral("my table"), QStringLiteral("b c"), QString()));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("my table_b c.qcm")));
    EXPECT_EQ(store.ReadLocal(QStringLiteral("my table"), QStringLiteral("b c")), QString());
}

TEST(LocalComments, SavesKeepTheKeysSoLaterEditsPersist)
{
    // Without a connection the local half still works, and the remote row count stays at 0.
    TObjectComments comments(nullptr, nullptr, QStringLiteral("Keys DSN"));
    QString local, remote;
    // Load sets the object that later saves belong to. The save calls take the text alone, so they
    // depend on this one having run.
    comments.Load(QStringLiteral("my table"), QString(), QStringLiteral("TB"), &local, &remote);
    EXPECT_EQ(comments.RemoteRowCount(), 0);
    EXPECT_TRUE(comments.SaveLocal(QStringLiteral("first")));
    // The second save passes no name again. It reaches the right file because the first one left
    // the loaded object in place.
    EXPECT_TRUE(comments.SaveLocal(QStringLiteral("second")));
    EXPECT_EQ(comments.Object(), QStringLiteral("my table"));
    comments.Load(QStringLiteral("my table"), QString(), QStringLiteral("TB"), &local, &remote);
    EXPECT_EQ(local, QStringLiteral("second\r\n"));
    // Nothing shown: nothing saved.
    comments.Load(QString(), QString(), QString(), &local, &remote);
    EXPECT_FALSE(comments.SaveLocal(QStringLiteral("lost?")));
    EXPECT_TRUE(comments.Object().isEmpty());
}

namespace {

class RemoteComments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
        // The blank in the name makes it one that has to be quoted in SQL, while its comment is
        // stored under the bare name.
        ASSERT_EQ(m_pg->Exec(QStringLiteral("create table \"my table\" (a integer)")), QString());
        m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), m_pg->Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
    }
    // Reads by the connection string and not through m_db, so a test sees what has really reached
    // the database.
    QString Scalar(const QString &sql) { return odbctest::QueryScalar(m_pg->ConnectionString(), sql); }

    TestSettingsFile m_settings;
    // The connection is declared after the database and is therefore destroyed before it.
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDirectDB> m_db;
};

}  // namespace

// Follows one comment object through a missing table, its creation, an insert, an update and a row
// that vanished. The remote row count read by Load or set by a save decides between INSERT and
// UPDATE.
TEST_F(RemoteComments, TheTableIsCreatedOnceAndCommentsRoundTrip)
{
    BoxRecorder boxes;
    TObjectComments comments(m_db.get(), nullptr, m_pg->Dsn());
    // State 0 means that there is no comment table, 1 that a usable one was found, and 2 that a
    // table of that name has the wrong columns.
    EXPECT_EQ(comments.RefreshTableState(), 0);
    QString local, remote;
    comments.Load(QStringLiteral("public.my table"), QString(), QStringLiteral("TB"), &local, &remote);
    // Without a table a remote save is refused and the caller keeps the text.
    EXPECT_FALSE(comments.SaveRemote(QStringLiteral("kept")));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text, TObjectComments::NoTableMessage());

    const QString script = comments.CreateTableScript();
    EXPECT_TRUE(script.startsWith(QStringLiteral("CREATE TABLE TABRIXCM( \r\n\tPNAME ")));
    EXPECT_TRUE(script.contains(QStringLiteral("\tCOMMENTS ")));
    ASSERT_TRUE(comments.CreateRemoteTable(script));
    // Creating the table also updates the state and the name, so no further RefreshTableState is
    // needed before saving.
    EXPECT_EQ(comments.TableState(), 1);
    // PostgreSQL folds the unquoted TABRIXCM of the script to lower case, and the name is kept
    // with its schema.
    EXPECT_EQ(comments.TableName(), QStringLiteral("public.tabrixcm"));
    // A new table gets a first row that describes the table itself, stored under its own name.
    EXPECT_EQ(Scalar(QStringLiteral("select comments from tabrixcm where pname = 'public.tabrixcm'")),
              TObjectComments::FirstRowText());

    // Local, remote and later local edits of one object all persist.
    const QString tricky = QStringLiteral("O'Brien \\' note");
    comments.Load(QStringLiteral("public.my table"), QString(), QStringLiteral("TB"), &local, &remote);
    EXPECT_EQ(comments.RemoteRowCount(), 0);
    ASSERT_TRUE(comments.SaveLocal(QStringLiteral("local one")));
    ASSERT_TRUE(comments.SaveRemote(tricky));
    // The first save inserted the row and raised the count from 0 to 1, so the next save has to be
    // an UPDATE.
    EXPECT_EQ(comments.RemoteRowCount(), 1);
    ASSERT_TRUE(comments.SaveLocal(QStringLiteral("local two")));
    ASSERT_TRUE(comments.SaveRemote(tricky + QStringLiteral(" again")));
    // Still one row after two saves: the second changed the first one's row and did not add
    // another.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from tabrixcm where pname = 'public.my table'")), QStringLiteral("1"));
    comments.Load(QStringLiteral("public.my table"), QString(), QStringLiteral("TB"), &local, &remote);
    EXPECT_EQ(local, QStringLiteral("local two\r\n"));
    EXPECT_EQ(remote, tricky + QStringLiteral(" again"));

    // A column's comment is its own row.
    comments.Load(QStringLiteral("public.my table"), QStringLiteral("a"), QStringLiteral("TF"), &local, &remote);
    EXPECT_EQ(remote, QString());
    ASSERT_TRUE(comments.SaveRemote(QStringLiteral("column a")));
    comments.Load(QStringLiteral("public.my table"), QString(), QStringLiteral("TB"), &local, &remote);
    EXPECT_EQ(remote, tricky + QStringLiteral(" again"));

    // An UPDATE that finds no row (deleted meanwhile) inserts it.
    ASSERT_EQ(m_pg->Exec(QStringLiteral("delete from tabrixcm where pname = 'public.my table'")), QString());
    ASSERT_TRUE(comments.SaveRemote(QStringLiteral("back")));
    EXPECT_EQ(Scalar(QStringLiteral("select comments from tabrixcm where pname = 'public.my table' and otype = 'TB'")),
              QStringLiteral("back"));
    // The one box is from the refused save at the start. Nothing after it had a message to show.
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(RemoteComments, AFailedWriteKeepsEverythingAndSucceedsLater)
{
    BoxRecorder boxes;
    TObjectComments comments(m_db.get(), nullptr, m_pg->Dsn());
    ASSERT_TRUE(comments.CreateRemoteTable(comments.CreateTableScript()));
    QString local, remote;
    comments.Load(QStringLiteral("public.my table"), QString(), QStringLiteral("TB"), &local, &remote);
    // Dropped behind the object's back. Its state still says that a table exists, so the save goes
    // to the driver and fails there.
    ASSERT_EQ(m_pg->Exec(QStringLiteral("drop table tabrixcm")), QString());
    EXPECT_FALSE(comments.SaveRemote(QStringLiteral("later")));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Unable to save remote comment. ")));
    EXPECT_EQ(comments.Object(), QStringLiteral("public.my table"));
    // A failed save must not raise the count, or the next try would begin as an UPDATE of a row
    // that was not written.
    EXPECT_EQ(comments.RemoteRowCount(), 0);

    ASSERT_TRUE(comments.CreateRemoteTable(comments.CreateTableScript()));
    // No Load in between: the object kept from before the failure is enough to save the text now.
    EXPECT_TRUE(comments.SaveRemote(QStringLiteral("later")));
    EXPECT_EQ(Scalar(QStringLiteral("select comments from tabrixcm where pname = 'public.my table'")), QStringLiteral("later"));

    // A failing script reports the driver's messages; a busy connection refuses.
    EXPECT_FALSE(comments.CreateRemoteTable(QStringLiteral("create table broken (")));
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Unable to create remote comments table. \r\n\r\n")));
    {
        // The hold lasts for this block. The save must be refused with its own message and not
        // wait for the connection.
        TConnectionBusyHold hold(m_db.get());
        EXPECT_FALSE(comments.SaveRemote(QStringLiteral("busy")));
        EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("The connection is busy running a query"));
    }
}

// One table is widened step by step. With three columns, and with a fourth of another name, it is
// found but not usable; once a pname column is there it counts as a comment table.
TEST_F(RemoteComments, UnusableTablesAreRecognised)
{
    UserComments store(m_pg->Dsn());
    QString name;
    ASSERT_EQ(m_pg->Exec(QStringLiteral("create table tabrixcm (a varchar(10), b varchar(10), c varchar(10))")), QString());
    EXPECT_EQ(store.FindCommentTable(m_db.get(), &name), 2);
    ASSERT_EQ(m_pg->Exec(QStringLiteral("alter table tabrixcm add column d varchar(10)")), QString());
    EXPECT_EQ(store.FindCommentTable(m_db.get(), &name), 2);
    // Unquoted, PName is stored by PostgreSQL as pname, which is the column the remote comments
    // are looked up by.
    ASSERT_EQ(m_pg->Exec(QStringLiteral("alter table tabrixcm add column PName varchar(10)")), QString());
    EXPECT_EQ(store.FindCommentTable(m_db.get(), &name), 1);
    EXPECT_EQ(name, QStringLiteral("public.tabrixcm"));
}
