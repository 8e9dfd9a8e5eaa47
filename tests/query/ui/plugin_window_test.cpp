// The query window and the database plug-ins: the offer of the matching
// plug-in on connect, remembered for the data source (never under a name
// holding a password), the plug-in's code templates, and the plug-in facts.
#include "query/ui/querywindow_support.h"

#include "query/querywindowservices.h"
#include "query/ui/pluginservices.h"
#include "query/ui/runpreparation.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "dbaccess/directdb.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QFile>

using namespace querytest;

namespace {
const QString kOffer = QStringLiteral("There is a database plugin available for SQLite. Would you like to use that?");

// The window's world: the shipped plug-ins as the program folder's, the
// settings store open, the plug-in services installed.
class PluginWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramPathOverride(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins/tabrix"));
        OpenSettingsStore();
        saved = QueryWindowServices();
        InstallRunPreparation();
        InstallPluginServices();
    }
    void TearDown() override
    {
        TDirectDB::SetLoginPrompt({});
        QueryWindowServices() = saved;
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }
    // The login prompt picks the data source with the given plug-in alias.
    void LoginWith(const QString &alias)
    {
        const QString dsn = db.Dsn();
        TDirectDB::SetLoginPrompt([dsn, alias](QObject *, QString *dataSource, QString *user, QString *, TConnOptions *o) {
            *dataSource = dsn;
            *user = QStringLiteral("tester");
            o->pluginAlias = alias;
            return true;
        });
    }
    QString StoredAlias() const
    {
        return ReadSetting(QStringLiteral("PluginAlias"), QStringLiteral("<none>"), DataSourceSectionName(db.Dsn()));
    }
    void Close(QPointer<TfrmWork> &window)
    {
        window->txtQuery->setModified(false);
        delete window.data();
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb db;
    TQueryWindowServices saved;
};
} // namespace

TEST_F(PluginWindow, YesTakesTheMatchingPluginAndRemembersIt)
{
    ASSERT_EQ(db.Exec("create table child(id integer primary key, name text)"), QString());
    LoginWith(QStringLiteral("Generic ODBC"));
    boxes.QueueAnswer(0); // Yes
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, TCommandLineOptions());
    ASSERT_TRUE(window && window->connected);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().at(0).text, kOffer);
    EXPECT_EQ(StoredAlias(), QStringLiteral("SQLite"));
    EXPECT_EQ(window->GetPluginInfo(), QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins/qsx_sqlite.xml"));
    bool hasPlugin = false;
    EXPECT_EQ(window->PluginParameter(QStringLiteral("HideIndexStartingWith"), &hasPlugin), QStringLiteral("sqlite_autoindex"));
    EXPECT_TRUE(hasPlugin);

    // The plug-in's template turns "describe" into SQLite's own statement.
    window->txtQuery->setText(QStringLiteral("describe child"));
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([&] { return !window->IsRunning(); }));
    const QList<TVirtualStringGrid *> grids = window->ResultDisplay()->ResultGrids();
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(grids.at(0)->GetCell(2, 1), QStringLiteral("id"));
    EXPECT_EQ(grids.at(0)->GetCell(2, 2), QStringLiteral("name"));

    // The next connect (the login dialog now offers the remembered plug-in) asks nothing.
    window->Disconnect(true);
    LoginWith(StoredAlias());
    ASSERT_TRUE(window->Connect(false));
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(window->GetPluginInfo().endsWith(QStringLiteral("/qsx_sqlite.xml")));
    Close(window);
}

TEST_F(PluginWindow, NoKeepsTheGenericPlugin)
{
    LoginWith(QStringLiteral("Generic ODBC"));
    boxes.QueueAnswer(1); // No
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, TCommandLineOptions());
    ASSERT_TRUE(window && window->connected);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(window->GetPluginInfo().endsWith(QStringLiteral("/qsx_generic.xml")));
    EXPECT_EQ(StoredAlias(), QStringLiteral("<none>"));
    // Without a plug-in alias there is no plug-in and no offer.
    window->Disconnect(true);
    LoginWith(QString());
    ASSERT_TRUE(window->Connect(false));
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(window->GetPluginInfo(), QStringLiteral("None"));
    Close(window);
}

TEST_F(PluginWindow, AConnectionStringWithAPasswordStoresNothingUnderIt)
{
    const QString secret = QStringLiteral("Pw4ssPlug1n");
    TCommandLineOptions options;
    options.ConnectionString = db.ConnectionString() + QStringLiteral("PWD=") + secret + QStringLiteral(";");
    options.PluginAlias = QStringLiteral("Generic ODBC");
    boxes.QueueAnswer(0);
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window && window->connected);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(window->GetPluginInfo().endsWith(QStringLiteral("/qsx_sqlite.xml")));
    Close(window);
    const QString file = SettingsFilePath();
    CloseSettingsStore();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("PluginAlias=SQLite")) << text.constData();
    EXPECT_FALSE(text.contains(secret.toUtf8())) << text.constData();
    OpenSettingsStore();
}
