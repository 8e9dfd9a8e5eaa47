#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sql.h>

#include <vector>

// One driver of the delivered driver list "Drivers/DriverList.dat".
class TDriverDLLInfo
{
public:
    QString GetName() const { return registeredName; }
    void SetName(const QString &name) { registeredName = name; }
    QString GetDriverDll() const { return driverDll; }
    void SetDriverDll(const QString &file) { driverDll = file; }
    QString GetSetupDll() const { return setupDll; }
    void SetSetupDll(const QString &file) { setupDll = file; }
    bool IsRegistered() const { return registered; }
    void SetRegistered(bool value) { registered = value; }
    bool FilesPresent() const { return filesPresent; }
    void SetFilesPresent(bool value) { filesPresent = value; }

private:
    QString registeredName; // "Tabrix " and the list's name
    QString driverDll;
    QString setupDll;
    bool registered = false;
    bool filesPresent = false;
};

// The lines of a driver list: ended by CR LF, CR or LF; an empty line in the
// middle is a line, a break at the end adds none.
QStringList SplitDriverListText(const QByteArray &text);
// "name,driver,setup": a run of commas is one separator, commas before the
// name are skipped, a missing field is empty, text after a third comma is
// dropped; blanks are kept.
TDriverDLLInfo ParseDriverListLine(const QString &line);

// Registers the drivers delivered in the program's "Drivers" folder with
// unixODBC under "Tabrix " names, removes them and checks the library paths
// their entries hold. Entries go into the system odbcinst.ini when this
// process may write it, else into the user's ~/.odbcinst.ini. Boxes go
// through the message-box seam; no widgets.
class TDriverInstaller
{
public:
    // `environment`: an ODBC environment its caller owns; none allocates one
    // of the installer's own.
    explicit TDriverInstaller(SQLHENV environment = SQL_NULL_HENV);
    ~TDriverInstaller();
    TDriverInstaller(const TDriverInstaller &) = delete;
    TDriverInstaller &operator=(const TDriverInstaller &) = delete;

    bool AllocateEnvironment();
    bool HasEnvironment() const { return m_environment != SQL_NULL_HENV; }

    // The program's "Drivers/" folder and its driver list.
    static QString DriversFolder();
    static QString ListFilePath();
    // The odbcinst.ini that registration writes.
    static QString TargetFile();
    static bool SystemScope();

    // Reads the driver list (a missing list is told in an error box), checks
    // each entry's files and marks the registered ones.
    void LoadDriverList();
    std::vector<TDriverDLLInfo> &Entries() { return m_entries; }
    const std::vector<TDriverDLLInfo> &Entries() const { return m_entries; }

    bool CheckDriverFiles(const TDriverDLLInfo &entry) const;
    // Marks every entry anew from the Driver Manager's driver list.
    void ReadInstalledDrivers();
    // Marks the entries named exactly `name`; false when there is none.
    bool MarkRegistered(const QString &name);

    bool InstallDriver(const TDriverDLLInfo &entry);
    // Registers the given entries (indexes into Entries()) whose files are
    // there, tells how many were, and marks every entry anew.
    int InstallDrivers(const std::vector<int> &indexes);
    // Unregisters a driver whole (however often it was registered) and, with
    // `removeDataSources`, the user and system data sources that name it.
    bool RemoveDriver(const TDriverDLLInfo &entry, bool removeDataSources = true);
    int RemoveDrivers(const std::vector<int> &indexes);
    // One box per error record the installer holds for its last call.
    bool ShowInstallerError(const QString &function);

    // True when the registered entry's Driver is the library in the Drivers
    // folder, or when there is no entry; false when it is another (repaired or
    // not). `fixed`: set when the repair made it right.
    bool VerifyDriverLocation(const TDriverDLLInfo &entry, bool repair, bool *fixed = nullptr);
    // VerifyDriverLocation for every registered entry; the number of wrong
    // paths. `notFixed` gets the names a repair could not set right.
    int VerifyDriverLocations(bool repair, QStringList *notFixed = nullptr);
    // Counts the wrong paths and offers to repair them; with `tellResult` the
    // outcome of a repair is shown. True when a repair ran.
    bool OfferLocationRepair(bool tellResult);
    // The one check a setup program makes after its window is shown: nothing
    // when the running program's file name contains "tabrix".
    void RunSetupProgramCheck();

    QString ExpectedDriverPath(const TDriverDLLInfo &entry) const;
    QString ExpectedSetupPath(const TDriverDLLInfo &entry) const;

private:
    // The file whose entry the Driver Manager uses for `name` (the system
    // file's wins), or empty when neither has it.
    QString entryHolder(const QString &name) const;

    SQLHENV m_environment = SQL_NULL_HENV;
    bool m_ownEnvironment = false;
    std::vector<TDriverDLLInfo> m_entries;
};
