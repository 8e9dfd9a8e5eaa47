/*
 * Keeps one data source's login options in the settings store, under the section that SectionName
 * derives from its name. The constructor loads them, the setters change only the object, and Save
 * writes them back, called directly or by the destructor in save mode. Load and Save have to use
 * the same keys and the same Yes and No words.
 */
#include "app/dsnconfig.h"
#include "app/scramble.h"
#include "app/settingsstore.h"

namespace {
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
QString yesNo(bool on) { return on ? kYes : kNo; }
} // namespace

TTabrixDSNConfig::TTabrixDSNConfig(const QString &dataSourceName, bool saveOnDestroy)
    : m_saveOnDestroy(saveOnDestroy)
    , m_dataSourceName(dataSourceName)
{
    Load();
}

TTabrixDSNConfig::~TTabrixDSNConfig()
{
    if (m_saveOnDestroy)
        Save();
}

QString TTabrixDSNConfig::SectionName() const
{
    return DataSourceSectionName(m_dataSourceName);
}

void TTabrixDSNConfig::Load()
{
    const QString section = SectionName();
    // Only the exact text "Yes" switches an option on; any other text read, such as "yes", means
    // off, even where the fallback is kYes.
    m_autoCommit = ReadSetting(QStringLiteral("AutoCommit"), kYes, section) == kYes;
    m_storedPassword = ReadSetting(QStringLiteral("Password"), QString(), section);
    m_pluginAlias = ReadSetting(QStringLiteral("PluginAlias"), QString(), section);
    m_rememberPassword = ReadSetting(QStringLiteral("RememberPassword"), kNo, section) == kYes;
    m_serverSideCursor = ReadSetting(QStringLiteral("ServerSideCursor"), kNo, section) == kYes;
    m_userId = ReadSetting(QStringLiteral("UserID"), QString(), section);
    m_cachingEnabled = ReadSetting(QStringLiteral("CachingEnabled"), kYes, section) == kYes;
    m_loadCatalogAtStartup = ReadSetting(QStringLiteral("LoadCatalogAtStartup"), kYes, section) == kYes;
}

void TTabrixDSNConfig::Save()
{
    const QString section = SectionName();
    WriteSetting(QStringLiteral("AutoCommit"), yesNo(m_autoCommit), section);
    // With RememberPassword off an empty text replaces the password in the settings, while
    // m_storedPassword still holds it for this object.
    WriteSetting(QStringLiteral("Password"), m_rememberPassword ? m_storedPassword : QString(), section);
    WriteSetting(QStringLiteral("PluginAlias"), m_pluginAlias, section);
    WriteSetting(QStringLiteral("RememberPassword"), yesNo(m_rememberPassword), section);
    WriteSetting(QStringLiteral("ServerSideCursor"), yesNo(m_serverSideCursor), section);
    WriteSetting(QStringLiteral("UserID"), m_userId, section);
    WriteSetting(QStringLiteral("CachingEnabled"), yesNo(m_cachingEnabled), section);
    WriteSetting(QStringLiteral("LoadCatalogAtStartup"), yesNo(m_loadCatalogAtStartup), section);
}

QString TTabrixDSNConfig::GetPassword() const
{
    // Passes the same 8 as SetPassword; change the two together, since passwords already stored
    // depend on it.
    return m_storedPassword.isEmpty() ? QString() : UnscrambleText(m_storedPassword, 8);
}

void TTabrixDSNConfig::SetPassword(const QString &clearPassword)
{
    m_storedPassword = ScrambleText(clearPassword, 8);
}
