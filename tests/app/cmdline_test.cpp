#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
TCommandLineOptions Parse(const QStringList &args, bool *openWindow = nullptr)
{
    TCommandLineOptions options;
    options.Dsn = QStringLiteral("left over"); // every run starts from an empty record
    const bool open = ParseCommandLine(QStringList{QStringLiteral("tabrix")} + args, &options);
    if (openWindow)
        *openWindow = open;
    return options;
}

// The password variable of the environment, unset for the life of the object.
class NoPasswordVariable
{
public:
    NoPasswordVariable() { unsetenv(kPasswordEnvironmentVariable); }
    ~NoPasswordVariable() { unsetenv(kPasswordEnvironmentVariable); }
};
} // namespace

TEST(CommandLine, EverySwitchFillsItsField)
{
    NoPasswordVariable clean;
    bool open = false;
    const TCommandLineOptions o =
        Parse({"-dMy DSN", "-uAdmin", "-psecret", "-qrun.sql", "-oout.log", "-xexp.qet", "-hpage.het", "-kschema.qdt",
               "-ldata.ddt", "-ttest.tdt", "-cDSN=x;UID=y", "-nOracle", "-e", "-?"},
              &open);
    EXPECT_EQ(o.Dsn, "My DSN");
    EXPECT_EQ(o.User, "Admin");
    EXPECT_EQ(o.Password, "secret");
    EXPECT_EQ(o.QueryFile, "run.sql");
    EXPECT_EQ(o.OutputFile, "out.log");
    EXPECT_EQ(o.ExportTemplate, "exp.qet");
    EXPECT_EQ(o.HtmlTemplate, "page.het");
    EXPECT_EQ(o.SchemaDiffTemplate, "schema.qdt");
    EXPECT_EQ(o.DataDiffTemplate, "data.ddt");
    EXPECT_EQ(o.TestDataTemplate, "test.tdt");
    EXPECT_EQ(o.ConnectionString, "DSN=x;UID=y");
    EXPECT_EQ(o.PluginAlias, "Oracle");
    EXPECT_TRUE(o.StopOnFirstError);
    EXPECT_TRUE(o.ShowUsage);
    EXPECT_FALSE(o.CloseWhenDone);
    EXPECT_TRUE(open);
}

TEST(CommandLine, SwitchRules)
{
    NoPasswordVariable clean;
    bool open = true;
    // Upper-case letters, values glued on and untrimmed, a later switch wins.
    TCommandLineOptions o = Parse({"-DFirst", "-dsecond", "-U user ", "-A", "-aignored"}, &open);
    EXPECT_EQ(o.Dsn, "second");
    EXPECT_EQ(o.User, " user ");
    EXPECT_TRUE(o.CloseWhenDone);
    EXPECT_FALSE(open);
    // Letters after "-d" are the data source; a bare "-d" gives an empty one.
    o = Parse({"-dabc", "-d"});
    EXPECT_EQ(o.Dsn, "");
    // The file to open, unknown switches and "/x" (a path on Linux) are ignored here.
    o = Parse({"/home/me/a.sql", "-zfoo", "-G", "/d"});
    EXPECT_EQ(o.Dsn, "");
    EXPECT_FALSE(o.CloseWhenDone);
}

TEST(CommandLine, PasswordMayComeFromTheEnvironment)
{
    NoPasswordVariable clean;
    EXPECT_EQ(Parse({"-uA"}).Password, "");
    setenv(kPasswordEnvironmentVariable, "from-env", 1);
    EXPECT_EQ(Parse({"-uA"}).Password, "from-env");
    EXPECT_EQ(Parse({"-uA", "-pgiven"}).Password, "given"); // "-p" wins
}

TEST(CommandLine, UsageText)
{
    const QStringList lines = UsageText().split('\n');
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines[0], "Usage: Tabrix <fileName> | <Option:Value>");
    EXPECT_EQ(lines[1], "Options: ");
    EXPECT_EQ(lines[2], "\t[-G debug mode]");
    EXPECT_EQ(lines[3], "\t[-d ODBC DSN Name]");
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19], "Example:");
    EXPECT_EQ(lines[20], "Tabrix \"-dMy DSN Name\" -uAdmin -ppassword -qMyQuery.sql -oMyQuery.log -a");
    EXPECT_EQ(lines[22], "Important:");
    EXPECT_TRUE(UsageText().contains("TABRIX_PASSWORD"));
}

// The usage text lists every switch that the parser reads, and no other.
TEST(CommandLine, UsageListsTheSwitchesThatExist)
{
    NoPasswordVariable clean;
    QStringList listed;
    for (const QString &line : UsageText().split('\n')) {
        if (line.startsWith(QLatin1String("\t[-")))
            listed << line.mid(3, 1);
    }
    EXPECT_EQ(listed.join(QString()), "Gdupcnqeaoxhklt?");
    // Each value switch listed fills a field; each flag switch sets its flag.
    for (const QString &letter : listed) {
        if (letter == "G")
            continue; // read by the debug pass
        TCommandLineOptions o = Parse({"-" + letter + "v"});
        const bool filled = !o.Dsn.isEmpty() || !o.User.isEmpty() || !o.Password.isEmpty() || !o.QueryFile.isEmpty()
                            || !o.OutputFile.isEmpty() || !o.ExportTemplate.isEmpty() || !o.HtmlTemplate.isEmpty()
                            || !o.SchemaDiffTemplate.isEmpty() || !o.DataDiffTemplate.isEmpty()
                            || !o.TestDataTemplate.isEmpty() || !o.ConnectionString.isEmpty()
                            || !o.PluginAlias.isEmpty() || o.CloseWhenDone || o.StopOnFirstError || o.ShowUsage;
        EXPECT_TRUE(filled) << letter.toStdString();
    }
    bool debug = false;
    QString file;
    ParseDebugAndFile({"tabrix", "-G"}, &debug, &file);
    EXPECT_TRUE(debug);
    // The example uses only switches that exist.
    const QString example = UsageText().split('\n').at(20);
    for (const QString &word : example.split(' ').mid(1)) {
        const QString arg = word.startsWith('"') ? word.mid(1) : word;
        if (arg.startsWith('-')) {
            EXPECT_TRUE(listed.contains(arg.mid(1, 1))) << arg.toStdString();
        }
    }
}
