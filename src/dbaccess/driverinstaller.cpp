/*
 * Turns a text list of delivered drivers into entries, compares them with the odbcinst.ini files
 * and adds, repairs or removes their registrations. LoadDriverList fills m_entries, and the batch
 * methods work on that list, so it has to run before them. Each change is followed by
 * ReadInstalledDrivers, because installing and removing do not touch the registered marks
 * themselves. The system file is written through the ODBC installer library, the user's file
 * directly through TOdbcInstFile. Failures are told in message boxes or the debug log and come
 * back as false or a lower count.
 */
#include "dbaccess/driverinstaller.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "dbaccess/dsnstore.h"
#include "dbaccess/odbcinstfile.h"

#include <QFile>
#include <QFileInfo>

#include <sqlext.h>
#include <odbcinst.h>

namespace {
// The installer's attribute list: each "keyword=value" (or the bare driver
// name) ended by a NUL, the list by one more. Built from the values, so a ";"
// in a path stays part of it.
QByteArray attributeList(const QStringList &pairs)
{
    QByteArray list;
    for (const QString &p : pairs) {
        list += QFile::encodeName(p);
        list += '\0';
    }
    list += '\0';
    return list;
}

// The absolute folder of a path with a "/" at its end, so that it can be compared as text with
// DriversFolder(): "/opt/pg/libpg.so" gives "/opt/pg/". The root folder already ends in "/" and
// gets no second one.
QString folderOf(const QString &path)
{
    QString dir = QFileInfo(path).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Whether `file` holds an entry `name`.
bool sectionIn(const QString &file, const QString &name)
{
    // A file that cannot be loaded counts as one without the entry.
    TOdbcInstFile f(file);
    return f.Load() && f.HasSection(name);
}
} // namespace

// Walks the text once and closes a line at each break. "a\r\n\r\nb" gives "a", "" and "b": the
// second CR LF finds nothing collected and still adds a line, while "b" is added after the loop
// because no break ended it.
QStringList SplitDriverListText(const QByteArray &text)
{
    const QString all = QString::fromLocal8Bit(text);
    QStringList lines;
    QString current;
    int i = 0;
    bool open = false; // a line was started and not yet ended
    while (i < all.size()) {
        const QChar c = all.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            open = false;
            // Steps over the LF of a CR LF pair; otherwise the pair would count as two breaks and
            // add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
            open = true;
        }
        ++i;
    }
    if (open)
        lines.append(current);
    return lines;
}

// Collects characters into a field and closes it at the first comma after them.
// "A,,b.so,c.so,rest" gives A, b.so and c.so; the loop stops at the comma after c.so. Since a run
// of commas is one separator, a field cannot be left out in the middle: "A,,s.so" makes s.so the
// driver and leaves the setup library empty.
TDriverDLLInfo ParseDriverListLine(const QString &line)
{
    QStringList fields;
    QString current;
    bool inField = false;
    for (const QChar c : line) {
        if (c == QLatin1Char(',')) {
            if (inField) {
                fields.append(current);
                current.clear();
                inField = false;
                if (fields.size() == 3)
                    break;
            }
        } else {
            current += c;
            inField = true;
        }
    }
    // The last field has no comma behind it, so the loop has not stored it yet.
    if (inField && fields.size() < 3)
        fields.append(current);
    // Padding to three keeps the indexing below in range, even for an empty line, which becomes an
    // entry named "Tabrix " without files.
    while (fields.size() < 3)
        fields.append(QString());

    TDriverDLLInfo info;
    // The prefix is part of the section name in odbcinst.ini. Lookups and comparisons use this
    // full name, so changing it would orphan the drivers already registered.
    info.SetName(QStringLiteral("Tabrix ") + fields[0]);
    info.SetDriverDll(fields[1]);
    info.SetSetupDll(fields[2]);
    return info;
}

TDriverInstaller::TDriverInstaller(SQLHENV environment) : m_environment(environment)
{
    if (m_environment == SQL_NULL_HENV)
        AllocateEnvironment();
}

TDriverInstaller::~TDriverInstaller()
{
    // An environment handed to the constructor belongs to the caller and is left alone.
    if (m_ownEnvironment && m_environment != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
}

bool TDriverInstaller::AllocateEnvironment()
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        ShowInfo(QStringLiteral("Most probable cause for this error is an older version of ODBC manager. Tabrix "
                                "requires version 3.x for ODBC manager"));
        return false;
    }
    // Stored before the version is set, so the destructor frees the handle even when that call
    // fails.
    m_environment = env;
    m_ownEnvironment = true;
    // The Driver Manager wants the ODBC version declared before the environment is used for
    // anything else, such as SQLDrivers.
    return SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), SQL_IS_INTEGER)
           == SQL_SUCCESS;
}

QString TDriverInstaller::DriversFolder()
{
    // The "/" at the end matters: file names are appended directly, and InstallDriver compares
    // this text with the result of folderOf.
    return GetProgramFolder() + QStringLiteral("Drivers/");
}

QString TDriverInstaller::ListFilePath()
{
    return DriversFolder() + QStringLiteral("DriverList.dat");
}

bool TDriverInstaller::SystemScope()
{
    // Asked anew at each call, so the answer follows the file's current permissions.
    return TOdbcInstFile::Writable(TOdbcInstFile::SystemPath());
}

QString TDriverInstaller::TargetFile()
{
    return SystemScope() ? TOdbcInstFile::SystemPath() : TOdbcInstFile::UserPath();
}

QString TDriverInstaller::ExpectedDriverPath(const TDriverDLLInfo &entry) const
{
    // This exact text is written as the entry's Driver value and later compared by
    // VerifyDriverLocation, so both must keep using this method.
    return DriversFolder() + entry.GetDriverDll();
}

QString TDriverInstaller::ExpectedSetupPath(const TDriverDLLInfo &entry) const
{
    return DriversFolder() + entry.GetSetupDll();
}

void TDriverInstaller::LoadDriverList()
{
    // Emptied first, so a missing or unreadable list leaves no entries from an earlier load.
    m_entries.clear();
    const QString path = ListFilePath();
    QFile file(path);
    if (!file.exists()) {
        ShowError(path + QStringLiteral(" not found. This file is necessary for the driver installer to figure out "
                                        "the driver names"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Could not read ") + path + QStringLiteral(": ") + file.errorString());
        return;
    }
    for (const QString &line : SplitDriverListText(file.readAll())) {
        TDriverDLLInfo entry = ParseDriverListLine(line);
        // An entry with missing files stays in the list, which keeps indexes equal to line
        // positions; InstallDrivers skips it by this flag.
        entry.SetFilesPresent(CheckDriverFiles(entry));
        m_entries.push_back(entry);
    }
    ReadInstalledDrivers();
}

bool TDriverInstaller::CheckDriverFiles(const TDriverDLLInfo &entry) const
{
    for (const QString &path : {ExpectedDriverPath(entry), ExpectedSetupPath(entry)}) {
        // An empty file name names the folder itself, which is no library.
        if (!QFileInfo(path).isFile()) {
            ShowError(path + QStringLiteral(" not found. This file is required for driver registration. "
                                            "Registration for ")
                      + entry.GetName() + QStringLiteral(" ignored"));
            // Stops at the first missing file, so an entry raises at most one box.
            return false;
        }
    }
    return true;
}

// Clears the marks, takes the names SQLDrivers reports, then sets each mark again from the two
// odbcinst.ini files. Without an environment it returns after the clearing, and all entries count
// as unregistered.
void TDriverInstaller::ReadInstalledDrivers()
{
    for (TDriverDLLInfo &e : m_entries)
        e.SetRegistered(false);
    if (m_environment == SQL_NULL_HENV)
        return;
    SQLCHAR description[1024];
    SQLCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = SQLDrivers(m_environment, direction, description, sizeof description,
                                        &descriptionLength, attributes, sizeof attributes, &attributesLength);
        // The end of the list and an error both end the loop here, without a message.
        if (!SQL_SUCCEEDED(rc))
            break;
        MarkRegistered(QString::fromLocal8Bit(reinterpret_cast<const char *>(description)));
        direction = SQL_FETCH_NEXT;
    }
    // The Driver Manager answers from what it read of the files a while ago,
    // also after this process wrote them: the files have the last word.
    TOdbcInstFile system(TOdbcInstFile::SystemPath());
    TOdbcInstFile user(TOdbcInstFile::UserPath());
    system.Load();
    user.Load();
    for (TDriverDLLInfo &e : m_entries)
        e.SetRegistered(system.HasSection(e.GetName()) || user.HasSection(e.GetName()));
}

bool TDriverInstaller::MarkRegistered(const QString &name)
{
    bool found = false;
    for (TDriverDLLInfo &e : m_entries) {
        // The search goes on after a match, since the list may hold the same name more than once.
        if (e.GetName() == name) {
            e.SetRegistered(true);
            found = true;
        }
    }
    return found;
}

QString TDriverInstaller::entryHolder(const QString &name) const
{
    if (sectionIn(TOdbcInstFile::SystemPath(), name))
        return TOdbcInstFile::SystemPath();
    if (sectionIn(TOdbcInstFile::UserPath(), name))
        return TOdbcInstFile::UserPath();
    return QString();
}

// Registers one driver, replacing an entry of the same name. False means a failure or that the
// user declined to replace a library in another folder.
bool TDriverInstaller::InstallDriver(const TDriverDLLInfo &entry)
{
    const QString name = entry.GetName();
    const QString driver = ExpectedDriverPath(entry);
    const QString setup = ExpectedSetupPath(entry);

    // An entry of this name whose library lies in another folder is the
    // user's to keep or to replace.
    const QString holder = entryHolder(name);
    if (!holder.isEmpty()) {
        TOdbcInstFile file(holder);
        file.Load();
        const QString current = file.Value(name, QStringLiteral("Driver"));
        // An entry without a Driver value, or one already pointing into the Drivers folder, is
        // overwritten without asking.
        if (!current.isEmpty() && folderOf(current) != DriversFolder()) {
            if (!AskYesNo(QStringLiteral("The driver for ") + name + QStringLiteral(" already exist in ")
                          + folderOf(current) + QStringLiteral(". Do you wish to install a new one this file")))
                return false;
        }
    }

    // The branch depends on write access to the system file, not on which file held the earlier
    // entry.
    if (SystemScope()) {
        const QByteArray attributes = attributeList(
            {name, QStringLiteral("Driver=") + driver, QStringLiteral("Setup=") + setup});
        char pathOut[300] = {};
        WORD pathOutLength = 0;
        DWORD usageCount = 0;
        // Registering a driver that is already there raises its usage count, which is why
        // RemoveDriver repeats its call.
        if (!SQLInstallDriverEx(attributes.constData(), nullptr, pathOut, sizeof pathOut, &pathOutLength,
                                ODBC_INSTALL_COMPLETE, &usageCount)) {
            if (!ShowInstallerError(QStringLiteral("SQLInstallDriverEx")))
                ShowError(QStringLiteral("An error occurred but could not retrieve further information"));
            return false;
        }
        // The Driver Manager's own configuration call refuses every driver on
        // 64-bit builds; the pooling timeout is written into the entry.
        const QByteArray section = QFile::encodeName(name);
        // The driver is registered by now, so a failure here is shown but the result stays true.
        if (!SQLWritePrivateProfileString(section.constData(), "CPTimeout", "60", "odbcinst.ini"))
            ShowInstallerError(QStringLiteral("SQLWritePrivateProfileString"));
        return true;
    }

    TOdbcInstFile user(TOdbcInstFile::UserPath());
    QString error;
    // SetValues is skipped when loading failed, so nothing is written on top of content that could
    // not be read. Either failure leaves its text in `error`.
    if (!user.Load(&error)
        || !user.SetValues(name,
                           {{QStringLiteral("Driver"), driver},
                            {QStringLiteral("Setup"), setup},
                            {QStringLiteral("CPTimeout"), QStringLiteral("60")}},
                           &error)) {
        ShowError(QStringLiteral("Could not register ") + name + QStringLiteral(" in ") + user.Path()
                  + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}

// Indexes out of range are skipped silently. An index given twice is installed and counted twice.
int TDriverInstaller::InstallDrivers(const std::vector<int> &indexes)
{
    int count = 0;
    for (int i : indexes) {
        if (i < 0 || i >= int(m_entries.size()) || !m_entries[i].FilesPresent())
            continue; // a missing file was told when the list was read
        if (InstallDriver(m_entries[i]))
            ++count;
    }
    if (count > 0)
        ShowInfo(QString::number(count) + QStringLiteral(" driver(s) successfully installed"));
    ReadInstalledDrivers();
    return count;
}

// False when the installer holds no record, which lets InstallDriver show a general text instead.
bool TDriverInstaller::ShowInstallerError(const QString &function)
{
    bool shown = false;
    // The installer library keeps at most eight error records, numbered from 1.
    for (WORD record = 1; record <= 8; ++record) {
        DWORD code = 0;
        char message[300] = {};
        WORD length = 0;
        const RETCODE rc = SQLInstallerError(record, &code, message, sizeof message, &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        // Both texts go in with one arg call, so a "%2" inside the message is not taken for a
        // placeholder.
        ShowInfo(QStringLiteral("%1 in function %2").arg(QString::fromLocal8Bit(message), function));
        shown = true;
    }
    return shown;
}

// Removes the name from both files, then the data sources. A failure in either file returns at
// once, so data sources are not deleted while their driver is still registered.
bool TDriverInstaller::RemoveDriver(const TDriverDLLInfo &entry, bool removeDataSources)
{
    const QString name = entry.GetName();
    const QString system = TOdbcInstFile::SystemPath();
    const QString user = TOdbcInstFile::UserPath();
    const bool inSystem = sectionIn(system, name);
    const bool inUser = sectionIn(user, name);
    if (!inSystem && !inUser) {
        ShowError(name + QStringLiteral(" is not registered in function SQLRemoveDriver"));
        return false;
    }
    if (inSystem) {
        // The installer lowers the usage count by one a call: a driver
        // registered twice needs two.
        const QByteArray section = QFile::encodeName(name);
        // The file is read again before each call. With a usage count of 3, three calls are made
        // and the fourth check finds the section gone; the limit of 256 ends the loop if the entry
        // never disappears.
        for (int tries = 0; tries < 256 && sectionIn(system, name); ++tries) {
            DWORD usageCount = 0;
            // The false tells the installer to leave data sources alone; they are handled below,
            // where the caller's choice applies.
            if (!SQLRemoveDriver(section.constData(), false, &usageCount)) {
                ShowInstallerError(QStringLiteral("SQLRemoveDriver"));
                return false;
            }
        }
        if (sectionIn(system, name)) {
            ShowError(QStringLiteral("Could not remove ") + name + QStringLiteral(" from ") + system);
            return false;
        }
    }
    if (inUser) {
        TOdbcInstFile file(user);
        QString error;
        if (!file.Load(&error) || !file.RemoveSection(name, &error)) {
            ShowError(QStringLiteral("Could not remove ") + name + QStringLiteral(" from ") + user
                      + QStringLiteral(": ") + error);
            return false;
        }
    }
    if (removeDataSources) {
        for (DsnScope scope : {DsnScope::User, DsnScope::System}) {
            for (const QString &dsn : TOdbcDsnStore::DataSourceNames(scope)) {
                TDsnEntry e;
                QString error;
                // A data source that cannot be read is kept, as is one whose driver name differs
                // in any way, letter case included.
                if (!TOdbcDsnStore::Read(scope, dsn, &e, &error) || e.driver != name)
                    continue;
                // A data source that stays behind is only logged; the driver itself is gone and
                // the result is still true.
                if (!TOdbcDsnStore::Remove(scope, dsn, &error))
                    DebugLog(QStringLiteral("Could not remove the data source ") + dsn + QStringLiteral(": ")
                             + error);
            }
        }
    }
    return true;
}

int TDriverInstaller::RemoveDrivers(const std::vector<int> &indexes)
{
    int count = 0;
    for (int i : indexes) {
        // Uses the default of RemoveDriver, so the data sources naming the driver are removed too.
        if (i >= 0 && i < int(m_entries.size()) && RemoveDriver(m_entries[i]))
            ++count;
    }
    if (count > 0)
        ShowInfo(QString::number(count) + QStringLiteral(" driver(s) successfully removed"));
    ReadInstalledDrivers();
    return count;
}

// The result describes the path as it was found: a successful repair still returns false and
// reports itself through `fixed`. The repair first rewrites the entry in place and, if that fails,
// removes and installs it again.
bool TDriverInstaller::VerifyDriverLocation(const TDriverDLLInfo &entry, bool repair, bool *fixed)
{
    if (fixed)
        *fixed = false;
    const QString name = entry.GetName();
    const QString holder = entryHolder(name);
    if (holder.isEmpty()) {
        DebugLog(QStringLiteral("Unable to read registry information. Key name = ") + name);
        // No entry means no wrong path, so it is not counted as a mismatch.
        return true;
    }
    TOdbcInstFile file(holder);
    file.Load();
    const QString current = file.Value(name, QStringLiteral("Driver"));
    const QString expected = ExpectedDriverPath(entry);
    // Linux file names tell letter case apart.
    if (current == expected)
        return true;
    DebugLog(QStringLiteral("WARNING: Driver setup mismatch. The path should be ") + expected
             + QStringLiteral(", but the value in registry is set to ") + current);
    if (!repair)
        return false;

    QString error;
    // Written into the file that holds the entry, with the setup path alongside, so both libraries
    // point to the same folder. Other values of the entry are not passed.
    if (file.SetValues(name,
                       {{QStringLiteral("Driver"), expected}, {QStringLiteral("Setup"), ExpectedSetupPath(entry)}},
                       &error)) {
        if (fixed)
            *fixed = true;
        return false;
    }
    ShowError(QStringLiteral("Could not update DLL path for the ODBC driver in the registry. Will try to remove the "
                             "driver and reinstall it. Error: ")
              + error);
    // The data sources that use the driver stay: only its entry is made anew.
    if (!RemoveDriver(entry, false))
        DebugLog(QStringLiteral("Trying to fix a broken Driver DLL path but could not remove the existing one"));
    // Tried even when the removal failed. After a successful removal InstallDriver finds no
    // earlier entry and asks nothing; an entry left over from another folder makes it ask first.
    if (!InstallDriver(entry)) {
        DebugLog(QStringLiteral("Trying to fix a broken Driver DLL path but could not install the new path"));
        return false;
    }
    if (fixed)
        *fixed = true;
    return false;
}

int TDriverInstaller::VerifyDriverLocations(bool repair, QStringList *notFixed)
{
    int wrong = 0;
    for (const TDriverDLLInfo &e : m_entries) {
        // Relies on the marks of the last ReadInstalledDrivers; unmarked entries are not looked
        // at.
        if (!e.IsRegistered())
            continue;
        bool fixed = false;
        if (!VerifyDriverLocation(e, repair, &fixed)) {
            // Repaired paths count as well: with three wrong paths and one repair failing, the
            // result is 3 and `notFixed` gets one name.
            ++wrong;
            if (repair && !fixed && notFixed)
                notFixed->append(e.GetName());
        }
    }
    return wrong;
}

bool TDriverInstaller::OfferLocationRepair(bool tellResult)
{
    // This first pass changes nothing; paths are rewritten only after the user agrees.
    const int count = VerifyDriverLocations(false);
    if (count <= 0)
        return false;
    if (!AskYesNo(QString::number(count)
                  + QStringLiteral(" ODBC driver DLL(s) are referring to an incorrect path. Would you like Tabrix to "
                                   "fix this problem?\r\n\r\nIMPORTANT: You need administrative privileges on the "
                                   "machine to perform this operation.")))
        return false;
    QStringList notFixed;
    VerifyDriverLocations(true, &notFixed);
    // A repair may have removed an entry without managing to install it again, so the marks are
    // read anew.
    ReadInstalledDrivers();
    if (tellResult) {
        // With three wrong paths and one name in notFixed, the box reports 2 of 3 updated.
        if (notFixed.isEmpty())
            ShowInfo(QStringLiteral("Driver location has been updated"));
        else
            ShowError(QStringLiteral("Driver location has been updated for %1 of %2 driver(s). Not updated: %3")
                          .arg(count - notFixed.size())
                          .arg(count)
                          .arg(notFixed.join(QStringLiteral(", "))));
    }
    return true;
}

void TDriverInstaller::RunSetupProgramCheck()
{
    if (GetProgramFileName().toLower().contains(QStringLiteral("tabrix")))
        return;
    // The driver list is not loaded here; with no entries loaded the count is 0 and no question
    // appears.
    OfferLocationRepair(true);
}
