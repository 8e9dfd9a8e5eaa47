// The query window's connection: opening it from the start-up options, a
// connection string or the login dialog, closing and renewing it, the
// commit mode, and the open transaction when the window closes.
#include "query/ui/frmwork.h"
#include "query/ui/historytab.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/dsnconfig.h"
#include "app/tabrixconfig.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "catalog/serveroutput.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"
#include "browser/ui/catalogtab.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>

namespace {
const QString kGenericPlugin = QStringLiteral("Generic ODBC");

// The plug-in alias a connection opened without the login dialog takes, as
// the dialog would have offered it: the one remembered for the data source
// when that plug-in is loaded (letter case aside), else the generic one.
QString RememberedPluginAlias(const QString &connectionKey)
{
    const QString remembered = TTabrixDSNConfig(connectionKey, false).GetPluginName().trimmed();
    if (remembered.isEmpty())
        return kGenericPlugin;
    QStringList aliases;
    GetPluginCollection()->GetAliases(&aliases);
    for (const QString &alias : aliases)
        if (alias.compare(remembered, Qt::CaseInsensitive) == 0)
            return alias;
    return kGenericPlugin;
}
} // namespace

bool TfrmWork::Connect(bool quiet)
{
    connection.reset();
    // Whether the connection was opened from the start-up values alone, with
    // no login dialog to choose the plug-in.
    bool withoutLogin = true;
    if (!startOptions.User.isEmpty() && !startOptions.Dsn.isEmpty()) {
        connection = std::make_unique<TDirectDB>(this, startOptions.User, startOptions.Password, startOptions.Dsn,
                                                 quiet, true);
        if (!connection->connected)
            DebugLog(QStringLiteral("Could not establish connection to the database"));
        startOptions.User.clear();
        startOptions.Dsn.clear();
    } else if (!startOptions.Dsn.isEmpty() && startOptions.ConnectionString.isEmpty()) {
        // A data source without a user: the data source's own settings say
        // how to log in. Only when that fails does the login dialog ask,
        // with this data source chosen.
        const QString dataSource = startOptions.Dsn;
        connection = std::make_unique<TDirectDB>(this, QString(), startOptions.Password, dataSource, quiet, false);
        startOptions.Dsn.clear();
        startOptions.Password.clear();
        if (!connection->connected) {
            DebugLog(QStringLiteral("Could not establish connection to the database"));
            connection.reset();
            connection = std::make_unique<TDirectDB>(this, QString(), QString(), dataSource, false, true);
            withoutLogin = false;
        }
    } else if (startOptions.ConnectionString.isEmpty()) {
        connection = std::make_unique<TDirectDB>(this, false);
        withoutLogin = false;
    } else {
        connection = std::make_unique<TDirectDB>(this, QStringLiteral("-1"), QStringLiteral("-1"),
                                                 startOptions.ConnectionString, quiet, true);
        if (!connection->connected)
            DebugLog(QStringLiteral("Could not establish connection to the database"));
        startOptions.User.clear();
        startOptions.Dsn.clear();
        startOptions.Password.clear();
        startOptions.ConnectionString.clear();
        connection->options.useConnectionString = true;
    }
    if (!startOptions.PluginAlias.isEmpty() && connection->options.pluginAlias.isEmpty()) {
        connection->options.pluginAlias = startOptions.PluginAlias;
        startOptions.PluginAlias.clear();
    }
    if (withoutLogin && connection->connected && connection->options.pluginAlias.isEmpty())
        connection->options.pluginAlias = RememberedPluginAlias(ConnectionKey(connection.get()));
    CatalogTab()->catalogCaching = false;
    if (!connection->connected) {
        UpdateCommitModeLight();
        SetIntegratedView(false, false);
        return false;
    }
    connected = true;
    // From now on the connection's errors reach the window by message 3024.
    connection->quiet = true;
    const QString name = connection->GetDataSourceDisplayName(0);
    SetStatusPanelText(1, QStringLiteral("Conn.: ") + name + QStringLiteral(" (") + connection->GetDBMSName()
                              + QStringLiteral(")"));
    UpdateCaption(QString());
    UpdateCommitModeLight();
    ChoosePlugin();
    if (connection->options.catalogCaching)
        CatalogTab()->catalogCaching = true;
    ApplyPluginWarningSetting();
    if (plugin)
        EnableServerOutput(connection.get(), plugin);
    SetIntegratedView(TabrixConfiguration::Instance()->GetIntegratedView(), false);
    m_historyTab->LoadHistory();
    CatalogTab()->CatalogConnected();
    return true;
}

void TfrmWork::ChoosePlugin()
{
    TDBPluginCollection *plugins = GetPluginCollection();
    plugin = plugins->FindByAlias(connection->options.pluginAlias);
    if (!plugin)
        return;
    // The data source's settings live under its key, which never holds a
    // password of a connection string.
    TTabrixDSNConfig settings(ConnectionKey(connection.get()), false);
    const QString chosen = settings.GetPluginName();
    if (chosen != kGenericPlugin && !chosen.trimmed().isEmpty())
        return;
    const QString dbms = connection->GetDBMSName();
    TDBPlugin *match = plugins->FindByDBMSName(dbms);
    if (!match || match == plugin)
        return;
    if (!AskYesNo(QStringLiteral("There is a database plugin available for ") + dbms
                  + QStringLiteral(". Would you like to use that?")))
        return;
    plugin = match;
    settings.SetPluginName(match->GetAlias());
    settings.Save();
}

void TfrmWork::ApplyPluginWarningSetting()
{
    // The plug-in may keep the server's warnings out of the Messages.
    if (connection && plugin && plugin->GetParameter(QStringLiteral("DisplayWarningMessages")) == QLatin1String("no"))
        connection->reportWarnings = false;
}

QString TfrmWork::PluginParameter(const QString &name, bool *hasPlugin) const
{
    if (hasPlugin)
        *hasPlugin = plugin != nullptr;
    return plugin ? plugin->GetParameter(name) : QString();
}

void TfrmWork::Disconnect(bool quiet)
{
    if (connection) {
        const bool manualCommit = !connection->options.autoCommit;
        if (manualCommit && connection->connected && CatalogTab()->catalogCaching && CatalogTab()->catalogChanged)
            CatalogTab()->SaveCatalogCache();
        if (!EndTransactionAtDisconnect())
            return;
        CatalogTab()->CatalogDisconnecting(false);
        connection.reset();
        ShowQueryTab();
        if (!quiet)
            ShowInfo(QStringLiteral("Successfully disconnected from the database. You can reconnect by either "
                                    "submitting a query or viewing the database catalog."));
    }
    connected = false;
    UpdateCaption(QString());
    UpdateCommitModeLight();
}

void TfrmWork::Reconnect(bool disconnectFirst)
{
    if (!connection || IsRunning())
        return;
    SetBusyCursor(true);
    connection->Reconnect(disconnectFirst);
    connection->quiet = true;
    ApplyPluginWarningSetting(); // a connect turns the warnings on again
    SetBusyCursor(false);
    UpdateCommitModeLight();
}

void TfrmWork::tmrGeneralTaskTimer()
{
    tmrGeneralTask->stop();
    if (generalTask != 1)
        return;
    generalTask = 0;
    Reconnect(false);
    ShowStatusMessage(QString());
    const QString report = m_lostConnectionReport;
    m_lostConnectionReport.clear();
    if (connection && connection->connected) {
        // The script is not run again: the statements before the lost one
        // have run (and may have changed data), so a second run could
        // repeat them. The user is told what did not run instead.
        AppendOutputLine(QStringLiteral("Reconnected to the database. The script was not run again."));
        ShowInfo(QStringLiteral("The connection to the database was lost and has been reestablished. The script "
                                "was not run again.")
                 + (report.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + report));
    } else {
        connected = false;
        ShowError(QStringLiteral("Unable to reestablish to the database."));
    }
}

void TfrmWork::ToggleAutoCommit()
{
    if (!connection || !connection->connected) {
        ShowError(QStringLiteral("You need to connect to a database before switching the COMMIT mode"));
        return;
    }
    const bool on = connection->options.autoCommit;
    const QString question =
        QStringLiteral("This will set the auto commit mode to ")
        + (on ? QStringLiteral("OFF. \r\nYou will have to manually COMMIT or ROLLBACK transactions. Do you wish to "
                               "proceed?")
              : QStringLiteral("ON. \r\nAny pending transaction will be COMMITTED and future transactions will be "
                               "COMMITTED automatically. Do you wish to proceed?"));
    if (!AskYesNo(question))
        return;
    if (!on)
        connection->EndTransaction(true);
    connection->ApplyAutoCommitOption();
    UpdateCommitModeLight();
}

void TfrmWork::pmCommitClick()
{
    if (!connection || !connection->connected || connection->options.autoCommit)
        return;
    if (AskYesNo(QStringLiteral("This will commit all the transactions. Do you wish to continue?")))
        connection->EndTransaction(true);
}

void TfrmWork::pmRollbackClick()
{
    if (!connection || !connection->connected || connection->options.autoCommit)
        return;
    if (AskYesNo(QStringLiteral("This will rollback all the transactions. Do you wish to continue?")))
        connection->EndTransaction(false);
}

void TfrmWork::UpdateCommitModeLight()
{
    QLabel *panel = stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel2"));
    if (!panel)
        return;
    if (!connection || !connection->connected || connection->LinkLost()) {
        // No light without a connection: a failed or cancelled connect, or a
        // connection a statement found gone, is neither commit mode.
        panel->clear();
        panel->setProperty("autoCommit", QVariant());
        return;
    }
    const bool automatic = connection->options.autoCommit;
    QPixmap light(14, 14);
    light.fill(Qt::transparent);
    QPainter painter(&light);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::darkGray);
    painter.setBrush(automatic ? QColor(0, 200, 0) : QColor(220, 0, 0));
    painter.drawEllipse(1, 1, 12, 12);
    painter.end();
    panel->setPixmap(light);
    panel->setProperty("autoCommit", automatic);
}

QString TfrmWork::GetDbmsNameInfo() const
{
    return connection && connection->connected ? connection->GetDBMSName() : QStringLiteral("Not connected");
}

QString TfrmWork::GetDbmsVersionInfo() const
{
    return connection && connection->connected ? connection->dbmsVersion : QStringLiteral("Not connected");
}

QString TfrmWork::GetDriverNameInfo() const
{
    return connection && connection->connected ? connection->driverName : QStringLiteral("Not connected");
}

QString TfrmWork::GetDriverVersionInfo() const
{
    return connection && connection->connected ? connection->driverVersion : QStringLiteral("Not connected");
}

QString TfrmWork::GetDriverVendorInfo() const
{
    return connection && connection->connected ? connection->driverDescription : QStringLiteral("Not connected");
}

QString TfrmWork::GetOdbcVersionInfo() const
{
    return connection && connection->connected ? connection->driverOdbcVersionText : QStringLiteral("Not connected");
}

QString TfrmWork::GetPluginInfo() const
{
    if (!connection || !connection->connected)
        return QStringLiteral("Not connected");
    return plugin ? plugin->GetFileName() : QStringLiteral("None");
}

QStringList TfrmWork::SupportFacts() const
{
    return {GetDbmsNameInfo(),      GetDbmsVersionInfo(), GetDriverNameInfo(), GetDriverVersionInfo(),
            GetDriverVendorInfo(), GetPluginInfo(),      GetOdbcVersionInfo()};
}

bool TfrmWork::EndTransactionAtDisconnect()
{
    if (!connection->connected || connection->options.autoCommit)
        return true;
    if (AskYesNo(QStringLiteral("Would you like to commit the transaction?"))) {
        if (connection->EndTransaction(true))
            return true;
        // Disconnecting would lose the changes: the connection stays.
        ShowError(QStringLiteral("The transaction could not be committed. The connection stays open.\r\n\r\n")
                  + connection->GetErrorListText(true));
        return false;
    }
    // No: roll back here rather than leave it to the driver's disconnect.
    if (!connection->EndTransaction(false))
        ShowError(QStringLiteral("The transaction could not be rolled back:\r\n\r\n") + connection->GetErrorListText(true));
    return true;
}

bool TfrmWork::EndTransactionAtClose()
{
    if (!connection || !connection->connected || connection->options.autoCommit)
        return true;
    if (AskYesNo(QStringLiteral("Would you like to commit the transaction?"))) {
        if (connection->EndTransaction(true))
            return true;
        // A refused commit must not be lost by closing: the transaction and
        // the window stay, so the user can mend and commit, or roll back.
        ShowError(QStringLiteral("The transaction could not be committed. The query window stays open.\r\n\r\n")
                  + connection->GetErrorListText(true));
        return false;
    }
    // No: the transaction is rolled back here, not left to the disconnect.
    if (!connection->EndTransaction(false))
        ShowError(QStringLiteral("The transaction could not be rolled back:\r\n\r\n") + connection->GetErrorListText(true));
    return true;
}
