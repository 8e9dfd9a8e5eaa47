// Code templates: the files, the default set, expansion of the variables
// with a fixed clock, and the user of a real connection.
#include "assist/codetemplates.h"

#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// the same.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE can only stand in a function returning void, and on failure it leaves this helper,
// not the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A fixed clock for the life of the object.
class FixedClock
{
public:
    // The lambda keeps its own copy of the time, so the clock does not depend on the caller's
    // variable staying alive.
    explicit FixedClock(const QDateTime &now) { SetTemplateClock([now] { return now; }); }
    // Runs also when a failed ASSERT returns from the test early, so the fixed time is not carried
    // over into tests that run later in the same process.
    ~FixedClock() { SetTemplateClock({}); }
};

// Passes no user, so "$UID" stays in the result as it was written.
QString expand(const char *code, const QDateTime &now)
{
    return ExpandVariables(QString::fromUtf8(code), now, nullptr);
}

} // namespace

TEST(CodeTemplates, EmptyFolderGetsTheDefaultFiles)
{
    QTemporaryDir dir;
    // Only the temporary parent exists at this point. LoadTemplates has to create the subfolder
    // itself before it can write the default files.
    TCodeTemplateList list(dir.path() + QStringLiteral("/CodeTemplates"));
    QStringList errors;
    list.LoadTemplates(&errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const QStringList expected = {"bom", "boy", "eom", "eoy", "now", "today", "tomorrow", "yester"};
    QStringList shortcuts;
    for (const TCodeTemplateHolder &t : list.Templates())
        shortcuts << t.shortcut;
    EXPECT_EQ(shortcuts, expected);
    EXPECT_EQ(list.Templates().at(6).description, QStringLiteral("Tomorrows's date"));
    for (const QString &name : expected) {
        const QString file = name + QStringLiteral(".template");
        // Folder() is joined to the file name without a separator, so it has to end in one. Raw
        // bytes are compared, so encoding and line ends of the written XML count as well.
        EXPECT_EQ(readBytes(list.Folder() + file),
                  readBytes(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/assist/golden/") + file))
            << file.toStdString();
    }
    // Read back as written, in name order.
    TCodeTemplateList again(list.Folder());
    again.LoadTemplates();
    EXPECT_EQ(again.Templates(), list.Templates());
}

// The defaults depend on whether the folder holds template files, not on how many could be loaded.
// One broken file leaves the list empty, yet nothing is written beside it.
TEST(CodeTemplates, UnreadableFileIsSkippedAndNoDefaultsAreWritten)
{
    QTemporaryDir dir;
    writeBytes(dir.path() + QStringLiteral("/broken.template"), "this is not XML");
    TCodeTemplateList list(dir.path());
    QStringList skipped;
    list.LoadTemplates(&skipped);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped.at(0).contains(QStringLiteral("broken.template"))) << skipped.at(0).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"broken.template"}));
}

TEST(CodeTemplates, VariablesFollowTheClock)
{
    // A day in the middle of a month and year, so that today, its neighbours and the first and
    // last days all give different dates.
    const QDateTime may(QDate(2008, 5, 17), QTime(10, 11, 12));
    EXPECT_EQ(expand("'$TODAY'", may), QStringLiteral("'2008-05-17'"));
    EXPECT_EQ(expand("$BOM $BOY $EOM $EOY", may), QStringLiteral("2008-05-01 2008-01-01 2008-05-31 2008-12-31"));
    EXPECT_EQ(expand("$TOMORROW/$YESTERDAY/$NOW", may), QStringLiteral("2008-05-18/2008-05-16/2008-05-17 10:11:12"));
    // February of a leap year, so the month ends on the 29th.
    EXPECT_EQ(expand("$EOM", QDateTime(QDate(2024, 2, 10), QTime(9, 0))), QStringLiteral("2024-02-29"));
    // On the last day of the year $EOM and $EOY both give today, while $TOMORROW has to carry over
    // into the next month and year.
    EXPECT_EQ(expand("$EOM $EOY $TOMORROW", QDateTime(QDate(2023, 12, 31), QTime(23, 0))),
              QStringLiteral("2023-12-31 2023-12-31 2024-01-01"));
    // Exact names only; "$UID" stays without a user.
    EXPECT_EQ(expand("$today $UID", may), QStringLiteral("$today $UID"));
    const QString user = QStringLiteral("ann");
    EXPECT_EQ(ExpandVariables(QStringLiteral("where u = '$UID'"), may, &user), QStringLiteral("where u = 'ann'"));
    // At most 1000 of one variable are replaced.
    QString many;
    // One more than the limit: 1000 copies become dates and the last is left as typed, with the
    // blank that ends each copy.
    for (int i = 0; i < 1001; ++i)
        many += QStringLiteral("$BOY ");
    const QString expanded = ExpandVariables(many, may, nullptr);
    EXPECT_EQ(expanded.count(QStringLiteral("2008-01-01")), 1000);
    EXPECT_TRUE(expanded.endsWith(QStringLiteral("$BOY ")));

    // The list expands through the installed clock, by exact shortcut.
    QTemporaryDir dir;
    TCodeTemplateList list(dir.path());
    list.LoadTemplates();
    // Installed after LoadTemplates on purpose: the variables are filled in when ExpandTemplate is
    // called, not when the files are read.
    FixedClock clock(may);
    EXPECT_EQ(list.ExpandTemplate(QStringLiteral("today"), nullptr), QStringLiteral("'2008-05-17'"));
    // Case counts, and "t.today", the word GetWordBeforeCaret returns for a qualified name, does
    // not match "today". An unknown or empty shortcut gives an empty string.
    EXPECT_EQ(list.ExpandTemplate(QStringLiteral("Today"), nullptr), QString());
    EXPECT_EQ(list.ExpandTemplate(QStringLiteral("t.today"), nullptr), QString());
    EXPECT_EQ(list.ExpandTemplate(QString(), nullptr), QString());
}

TEST(CodeTemplates, SaveReplacesRefusesAndReportsFailures)
{
    QTemporaryDir dir;
    TCodeTemplateList list(dir.path());
    list.LoadTemplates();
    QString error;
    // A new template with an existing shortcut replaces that entry and file.
    ASSERT_TRUE(list.Save({QStringLiteral("today"), QStringLiteral("Mine"), QStringLiteral("current_date")}, &error))
        << error.toStdString();
    // Still the eight defaults, because the entry was replaced in place and not appended.
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list.ExpandTemplate(QStringLiteral("today"), nullptr), QStringLiteral("current_date"));
    // Reads the file directly, past the list in memory, to show that Save changed both.
    auto fromFile = TCodeTemplateList::ReadTemplateFile(list.Folder(), QStringLiteral("today.template"));
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_EQ(fromFile->code, QStringLiteral("current_date"));

    // A new one is appended; its code keeps lines, CDATA ends and markup.
    const TCodeTemplateHolder multi{QStringLiteral("sel"), QString(),
                                    QStringLiteral("select *\r\nfrom t -- ]]> <x>&\r\n\twhere 1 = 1")};
    // The code holds "]]>", which would end a CDATA section too early, and "<x>&", which would be
    // read as markup if written bare.
    ASSERT_TRUE(list.Save(multi, &error)) << error.toStdString();
    EXPECT_EQ(list.Count(), 9);
    // XML reads every line break back as LF.
    auto read = TCodeTemplateList::ReadTemplateFile(list.Folder(), QStringLiteral("sel.template"));
    ASSERT_TRUE(read.has_value());
    // Only the line breaks differ from what was saved. The tab, the markup and the "]]>" have to
    // come back unchanged.
    EXPECT_EQ(read->code, QString(multi.code).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(read->description, QString());

    // Refused shortcuts write nothing and change nothing.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a b"),
                               QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a:b"),
                               QStringLiteral("a*"), QStringLiteral("a?"), QStringLiteral("a|b"),
                               QStringLiteral("a<b>"), QStringLiteral("a\"b"), QStringLiteral("a\tb")}) {
        // Cleared on each pass, so a message left by the previous refusal cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(list.Save({bad, QString(), QStringLiteral("x")}, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(TCodeTemplateList::IsValidShortcut(bad)) << bad.toStdString();
    }
    EXPECT_EQ(list.Count(), 9);
    // Eight defaults and "sel". Saving "today" overwrote its file, and the refused shortcuts left
    // none behind.
    EXPECT_EQ(QDir(list.Folder()).entryList(QDir::Files).size(), 9);

    // A write that fails names the path and the reason and leaves the list.
    ASSERT_TRUE(QDir(list.Folder()).mkdir(QStringLiteral("blocked.template")));
    error.clear();
    // A directory already has the file's name, so opening it for writing fails whatever rights the
    // user has.
    EXPECT_FALSE(list.Save({QStringLiteral("blocked"), QString(), QStringLiteral("x")}, &error));
    EXPECT_TRUE(error.contains(list.Folder() + QStringLiteral("blocked.template"))) << error.toStdString();
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list.IndexOf(QStringLiteral("blocked")), -1);
    // An edit that cannot be written keeps the old entry.
    QFile::remove(list.Folder() + QStringLiteral("sel.template"));
    ASSERT_TRUE(QDir(list.Folder()).mkdir(QStringLiteral("sel.template")));
    EXPECT_FALSE(list.Save({QStringLiteral("sel"), QStringLiteral("changed"), QStringLiteral("y")}, &error));
    // The entry in memory still equals what was saved, with its CR LF line breaks, since it never
    // passed through the XML file.
    EXPECT_EQ(list.Templates().at(list.IndexOf(QStringLiteral("sel"))), multi);
}

TEST(CodeTemplates, RemoveDeletesTheFile)
{
    QTemporaryDir dir;
    TCodeTemplateList list(dir.path());
    list.LoadTemplates();
    const int index = list.IndexOf(QStringLiteral("eom"));
    ASSERT_GE(index, 0);
    QString error;
    // Remove takes an index, not a shortcut, hence the lookup before it. It has to drop both the
    // file and the entry.
    ASSERT_TRUE(list.Remove(index, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(list.Folder() + QStringLiteral("eom.template")));
    EXPECT_EQ(list.IndexOf(QStringLiteral("eom")), -1);
    EXPECT_EQ(list.Count(), 7);
    // An index outside the list is refused with false.
    EXPECT_FALSE(list.Remove(99, &error));
    // The next start reads the seven that are left, and no defaults.
    TCodeTemplateList again(list.Folder());
    again.LoadTemplates();
    // A folder that still holds templates gets no defaults, so the deleted "eom" does not come
    // back.
    EXPECT_EQ(again.Count(), 7);
}

TEST(CodeTemplates, UserOfAPostgresConnection)
{
    TABRIX_REQUIRE_POSTGRES();
    // Declared before both connections, so they are destroyed before it.
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    const QString pgUser = qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres"));
    // A data source opened with a user id.
    auto byDsn = std::make_unique<TDirectDB>(nullptr, pgUser, QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(byDsn->connected) << byDsn->GetErrorListText(false).toStdString();
    // This overload takes the connection and gets the user for "$UID" from it, here the one the
    // data source was opened with.
    EXPECT_EQ(ExpandVariables(QStringLiteral("'$UID'"), byDsn.get()), QLatin1Char('\'') + pgUser + QLatin1Char('\''));
    // A connection string: the session user the driver reports, never "-1".
    auto byString = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                                                pg.ConnectionString(), true, false);
    ASSERT_TRUE(byString->connected) << byString->GetErrorListText(false).toStdString();
    EXPECT_EQ(ExpandVariables(QStringLiteral("$UID"), byString.get()), pgUser);
    // A null connection has no user to offer, so the variable is left in place, as with a null
    // user pointer in the other overload.
    EXPECT_EQ(ExpandVariables(QStringLiteral("$UID"), static_cast<const TDirectDB *>(nullptr)), QStringLiteral("$UID"));
}
