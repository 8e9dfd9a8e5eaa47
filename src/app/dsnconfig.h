#pragma once
#include <QString>

// What the program remembers about one data source between runs: the login
// options, the user, the password (only when asked to remember it, and then
// in the protected form) and the chosen database plug-in. Loads itself when
// created; saves itself when destroyed if created in save mode.
class TTabrixDSNConfig
{
public:
    TTabrixDSNConfig(const QString &dataSourceName, bool saveOnDestroy);
    ~TTabrixDSNConfig();
    TTabrixDSNConfig(const TTabrixDSNConfig &) = delete;
    TTabrixDSNConfig &operator=(const TTabrixDSNConfig &) = delete;

    void Load();
    void Save();

    // The settings section of this data source (see DataSourceSectionName).
    QString SectionName() const;

    QString GetPassword() const;
    void SetPassword(const QString &clearPassword);

    bool GetAutoCommit() const { return m_autoCommit; }
    void SetAutoCommit(bool on) { m_autoCommit = on; }
    bool GetServerSideCursor() const { return m_serverSideCursor; }
    void SetServerSideCursor(bool on) { m_serverSideCursor = on; }
    bool GetRememberPassword() const { return m_rememberPassword; }
    void SetRememberPassword(bool on) { m_rememberPassword = on; }
    bool GetCachingEnabled() const { return m_cachingEnabled; }
    void SetCachingEnabled(bool on) { m_cachingEnabled = on; }
    bool GetLoadCatalogAtStartup() const { return m_loadCatalogAtStartup; }
    void SetLoadCatalogAtStartup(bool on) { m_loadCatalogAtStartup = on; }
    QString GetUserID() const { return m_userId; }
    void SetUserID(const QString &user) { m_userId = user; }
    QString GetPluginName() const { return m_pluginAlias; }
    void SetPluginName(const QString &alias) { m_pluginAlias = alias; }

private:
    bool m_autoCommit = true;
    bool m_saveOnDestroy = false;
    QString m_dataSourceName;
    QString m_storedPassword; // protected form only
    QString m_pluginAlias;
    bool m_rememberPassword = false;
    bool m_serverSideCursor = false;
    bool m_cachingEnabled = true;
    bool m_loadCatalogAtStartup = true;
    QString m_userId;
};
