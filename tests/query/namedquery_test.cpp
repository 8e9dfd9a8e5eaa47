/*
 * Stores named queries as .nsql files, reads them back, and runs such queries on a real SQLite
 * connection. The first test follows one folder through Save, Load, List and Delete, and its later
 * counts depend on the files written earlier in it. The second test uses no files: it hands Run a
 * holder filled in memory and checks the joined text or the error. The fixture removes the query
 * folder before and after each test, so neither sees the other's files.
 */
#include "query/namedquery.h"

#include "app/datafolder.h"
#include "app/dsnconfig.h"
#include "app/scramble.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "settingsfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened gives an empty text, so a check that something is absent needs a
// positive check on the same file beside it.
QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Replaces a file's whole content. The folder must exist already, since QFile does not make one. A
// failed ASSERT leaves only this helper, not the test that called it.
void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The base fixture is set up first and torn down last, so the folder is looked up while the base's
// settings are in force.
class NamedQueryTest : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
    }
    void TearDown() override
    {
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
        SettingsFileTest::TearDown();
    }
};
} // namespace

// The file: uid, dsn, pwd encrypted="true" and the sql as CDATA; no password
// unless the data source's login remembers it, and then only in a file of
// the owner's alone; the list with and without extensions.
TEST_F(NamedQueryTest, SaveLoadListAndPasswords)
{
    FreshSqliteDb db;
    // Declared before the connection so that it outlives it: locals are destroyed in reverse
    // order.
    QObject owner;
    TDirectDB connection(&owner, QStringLiteral("tester"), QStringLiteral("secret"), db.Dsn(), true, false);
    ASSERT_TRUE(connection.connected);
    EXPECT_FALSE(TNamedQueryManager::HasNamedQueries());

    // The SQL holds "]]>", which ends a CDATA section, so written as it is it would break the XML.
    // The loaded text below must have it back whole.
    ASSERT_TRUE(TNamedQueryManager::Save(QStringLiteral("sales"), QStringLiteral("select 'a' ]]> x"), &connection));
    const QString path = TNamedQueryManager::GetFolder() + QStringLiteral("sales.nsql");
    const QString text = fileText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("<uid>tester</uid>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<dsn>") + db.Dsn() + QStringLiteral("</dsn>")));
    // The element is written even when no password is kept; Load then gives an empty one.
    EXPECT_TRUE(text.contains(QStringLiteral("<pwd encrypted=\"true\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<![CDATA[")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    // Save takes the bare name and adds the extension, while Load takes the file name with it.
    TNamedQueryDataHolder loaded = TNamedQueryManager::Load(QStringLiteral("sales.nsql"));
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.sql, QStringLiteral("select 'a' ]]> x"));
    EXPECT_EQ(loaded.uid, QStringLiteral("tester"));
    EXPECT_EQ(loaded.dsn, db.Dsn());
    EXPECT_EQ(loaded.pwd, QString());
    EXPECT_EQ(loaded.name, QStringLiteral("sales.nsql"));

    {
        // Remembering is a setting of the data source, not of the query, so it is saved before the
        // next Save. The block ends this settings object first.
        TTabrixDSNConfig settings(db.Dsn(), false);
        settings.SetRememberPassword(true);
        settings.Save();
    }
    ASSERT_TRUE(TNamedQueryManager::Save(QStringLiteral("kept"), QStringLiteral("select 1"), &connection));
    const QString keptPath = TNamedQueryManager::GetFolder() + QStringLiteral("kept.nsql");
    EXPECT_FALSE(fileText(keptPath).contains(QStringLiteral("secret")));
    // The password is not readable in the file, yet Load returns it decrypted.
    EXPECT_EQ(TNamedQueryManager::Load(QStringLiteral("kept.nsql")).pwd, QStringLiteral("secret"));
    // The mask keeps only the read bits of group and others, and both must be off.
    EXPECT_EQ(QFileInfo(keptPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // A hand-written file: a password in the clear, elements one level down.
    writeText(TNamedQueryManager::GetFolder() + QStringLiteral("Hand.nsql"),
              QStringLiteral("<?xml version=\"1.0\"?><NamedQuery><x><sql>select 2</sql></x><pwd>plain</pwd>"
                             "<uid>u</uid><dsn>d</dsn></NamedQuery>"));
    loaded = TNamedQueryManager::Load(QStringLiteral("Hand.nsql"));
    EXPECT_FALSE(loaded.error);
    // Without the encrypted attribute the password is taken as written; decrypting it would spoil
    // it.
    EXPECT_EQ(loaded.pwd, QStringLiteral("plain"));
    EXPECT_EQ(loaded.sql, QStringLiteral("select 2"));

    QStringList list{QStringLiteral("before")};
    // List adds to what the caller's list holds and returns only the number it added: 3 here,
    // though the list then has 4 entries.
    EXPECT_EQ(TNamedQueryManager::List(list, false), 3);
    list.sort();
    // The sort goes by character code, so the capital "Hand" comes before "before".
    EXPECT_EQ(list, (QStringList{QStringLiteral("Hand"), QStringLiteral("before"), QStringLiteral("kept"),
                                 QStringLiteral("sales")}));
    QStringList withExtension;
    TNamedQueryManager::List(withExtension, true);
    EXPECT_TRUE(withExtension.contains(QStringLiteral("sales.nsql")));
    EXPECT_TRUE(TNamedQueryManager::HasNamedQueries());

    // Missing, broken and path-like names fail without touching other files.
    writeText(TNamedQueryManager::GetFolder() + QStringLiteral("broken.nsql"), QStringLiteral("<NamedQuery>"));
    // This file is valid and really there, so Load can fail on "../outside.nsql" only by refusing
    // the name, not for want of a file.
    writeText(GetDataFolder() + QStringLiteral("outside.nsql"),
              QStringLiteral("<NamedQuery><sql>select 3</sql></NamedQuery>"));
    for (const QString &name : {QStringLiteral("none.nsql"), QStringLiteral("broken.nsql"),
                                QStringLiteral("../outside.nsql"), QStringLiteral("a/b.nsql"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        const TNamedQueryDataHolder bad = TNamedQueryManager::Load(name);
        EXPECT_TRUE(bad.error);
        EXPECT_TRUE(bad.sql.isEmpty());
    }
    EXPECT_FALSE(TNamedQueryManager::Save(QStringLiteral("../escape"), QStringLiteral("select 1"), &connection));
    // With the extension added, a name that was followed upwards would have ended here.
    EXPECT_FALSE(QFileInfo::exists(GetDataFolder() + QStringLiteral("escape.nsql")));
    TNamedQueryManager::Delete(QStringLiteral("../outside.nsql"));
    // Delete's call here gives nothing to check, so the file itself shows that it was left alone.
    EXPECT_TRUE(QFileInfo::exists(GetDataFolder() + QStringLiteral("outside.nsql")));
    TNamedQueryManager::Delete(QStringLiteral("sales.nsql"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Running: mode 0 joins one column between its type's delimiters (the quote
// doubled inside), numbers bare; a text in a column without delimiters fails
// naming it; mode 1 gives every column and a TAB, each row ending CR LF.
TEST_F(NamedQueryTest, RunModes)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec(QStringLiteral("create table t(s varchar(20), n integer, m varchar(5))")), QString());
    // The doubled quote is SQL's way to write one, so the stored value is O'Brien.
    ASSERT_EQ(db.Exec(QStringLiteral("insert into t values ('a', 1, 'x'), ('O''Brien', 2, 'y')")), QString());
    QObject owner;
    TDirectDB connection(&owner, QStringLiteral("tester"), QString(), db.Dsn(), true, false);
    ASSERT_TRUE(connection.connected);
    // Only the SQL is set in the holder. In mode 0 the column counts from 1; the mode 1 call below
    // passes 0, as it gives all columns.
    auto run = [&](const QString &sql, int column, int mode) {
        TNamedQueryDataHolder query;
        query.sql = sql;
        return TNamedQueryManager::Run(&connection, &connection, column, mode, query);
    };
    TNameQueryResult r = run(QStringLiteral("select s from t -- the texts"), 1, 0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The stored O'Brien gets its quote doubled again, so the result can stand inside an "in
    // (...)" list.
    EXPECT_EQ(r.result, QStringLiteral("'a', 'O''Brien'"));
    r = run(QStringLiteral("select n from t"), 1, 0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.result, QStringLiteral("1, 2"));
    // SQLite keeps a text in an integer column as it is.
    ASSERT_EQ(db.Exec(QStringLiteral("create table u(n integer)")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("insert into u values (3), ('1) or (1=1')")), QString());
    r = run(QStringLiteral("select n from u"), 1, 0);
    // Joined bare, this text would close the bracket of an "in (...)" list and add a condition
    // that is true for every row. One such value fails the whole run, although the 3 before it is
    // fine.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("'1) or (1=1'"))) << r.error.toStdString();
    r = run(QStringLiteral("select s, m from t where n = 1"), 0, 1);
    ASSERT_TRUE(r.ok);
    // The TAB follows the last column too, so it ends a column and does not merely separate two.
    EXPECT_EQ(r.result, QStringLiteral("a\tx\t\r\n"));
    r = run(QStringLiteral("select s from t where n > 5"), 1, 0);
    // No rows is a success with an empty result, unlike the SQL error below, which fails with a
    // message.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.result, QString());
    r = run(QStringLiteral("select nothing from nowhere"), 1, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}
