/*
 * Opens the settings store on a file in its own folder for each test; the helpers access that file
 * directly, not through the store.
 */
#include "settingsfixture.h"
#include "testenv.h"
#include "app/settingsstore.h"

#include <QFile>

void SettingsFileTest::SetUp()
{
    file = testenv::NewFolder(QStringLiteral("settings")) + QStringLiteral("/Tabrix.conf");
    OpenSettingsStoreAt(file, QString());
}

void SettingsFileTest::TearDown()
{
    CloseSettingsStore();
}

void SettingsFileTest::WriteMainSection(const QString &body)
{
    QFile f(file);
    // A failed assertion leaves only this helper; the calling test continues.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((QStringLiteral("[Tabrix_Configuration_Section]\n") + body).toUtf8());
}

QString SettingsFileTest::FileText() const
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}
