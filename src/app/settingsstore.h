#pragma once
#include <QString>

// The program's settings: one INI file ("Tabrix.conf" in the data folder) with
// the general section below and one section per data source, plus a read-only
// fallback file of the same key names ($XDG_CONFIG_HOME/Morva/Tabrix.conf).
//
// Names of sections and keys compare without letter case; values are text and
// an empty value is the same as a missing one. A file is parsed once and its
// values kept until it changes on disk (size, modification time or the file
// itself) or the program writes it, so reading many keys costs one read of the
// file. A write replaces the whole file through a temporary file, under a lock,
// so concurrent writers from any thread or process never corrupt it.

inline constexpr const char *kMainSection = "Tabrix_Configuration_Section";

// Opens the store: settings file = data folder + "Tabrix.conf", unless the
// fallback file's "ConfigFilePath" names another file (used as read, untrimmed).
void OpenSettingsStore();
// Opens the store on explicit files (tests). An empty fallback path means none.
void OpenSettingsStoreAt(const QString &settingsFile, const QString &fallbackFile);
// Closes the store: reads give their defaults, writes do nothing again.
void CloseSettingsStore();
bool IsSettingsStoreOpen();
QString SettingsFilePath();
// $XDG_CONFIG_HOME (default ~/.config) + "/Morva/Tabrix.conf".
QString DefaultFallbackStorePath();

// The settings file's value, else the fallback file's, else `def`. Never fails.
QString ReadSetting(const QString &key, const QString &def,
                    const QString &section = QString::fromLatin1(kMainSection));
// Writes at once; a failure is swallowed and leaves the file unchanged.
void WriteSetting(const QString &key, const QString &value,
                  const QString &section = QString::fromLatin1(kMainSection));
// The same write, telling whether it reached the file.
bool TryWriteSetting(const QString &key, const QString &value,
                     const QString &section = QString::fromLatin1(kMainSection));

// Gathers the setting writes this thread makes while the batch lives into one
// replacement of the settings file, so that the file holds either every key of
// the batch or none of them (as after Ok in the options dialog). Reads of this
// thread see the gathered values meanwhile. Commit, or the end of the batch,
// writes them: the whole new text to a temporary file beside the settings
// file, flushed to disk, then renamed over it. Batches nest; only the
// outermost one writes.
class TSettingsBatch
{
public:
    TSettingsBatch();
    ~TSettingsBatch(); // commits when Commit was not called
    TSettingsBatch(const TSettingsBatch &) = delete;
    TSettingsBatch &operator=(const TSettingsBatch &) = delete;
    // False when the file could not be replaced (it is then left as it was),
    // with the reason in *error.
    bool Commit(QString *error = nullptr);

private:
    bool m_done = false;
};

// How many times this process replaced the settings file.
int SettingsFileWrites();

// How many times a settings or fallback file was read whole to look up values
// since the process began (writes read the file apart from this).
int SettingsFileReads();

// The section under which the settings of a data source live. A name that could
// not stand as a section of its own (it holds "[", "]", "=", a line break or
// "%", has blanks at either end, begins with "dsn:" or names the general
// section) is encoded as "dsn:" followed by its percent-encoded text; every
// other name is used unchanged.
QString DataSourceSectionName(const QString &dataSourceName);
