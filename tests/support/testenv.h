#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Each test process runs in a private world: HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME point into a temporary folder of its own, the ODBC driver
// list is the build tree's, and user data sources go to a per-process
// odbc.ini. Set up once by the test main before any test runs.
namespace testenv {
void Initialise();
// The process's private temporary folder (removed at exit).
QString TempRoot();
// A new empty folder below TempRoot().
QString NewFolder(const QString &hint = QStringLiteral("t"));
// True when the run must not skip database tests (CI, or TABRIX_REQUIRE_PG=1).
bool DatabasesRequired();
// True when the run must not skip MariaDB tests (CI, or TABRIX_REQUIRE_MARIADB=1).
bool MariaDbRequired();

// For its lifetime the process (and every program it starts) sees a desktop
// on which nothing opens files, folders or addresses: the system's XDG
// search folders for data and configuration are replaced by an empty
// private one (the process's own XDG folders are private already), no
// desktop is named, BROWSER is unset, and the launcher found first on the
// PATH is the test's own "xdg-open" (never the machine's), which fails after
// `failAfterMs` as one finding no handler does: "xdg-open: no method
// available for opening '<target>'" on standard error, exit code 3. Once it
// has ended it leaves a file "<target's name>.ended" in LauncherFolder().
class DesktopWithoutHandlers
{
public:
    explicit DesktopWithoutHandlers(int failAfterMs = 0);
    ~DesktopWithoutHandlers();
    DesktopWithoutHandlers(const DesktopWithoutHandlers &) = delete;
    DesktopWithoutHandlers &operator=(const DesktopWithoutHandlers &) = delete;
    QString LauncherFolder() const { return m_launcherFolder; }

private:
    QString m_launcherFolder;
    struct Saved {
        QByteArray name, value;
        bool set;
    };
    QList<Saved> m_saved;
};
} // namespace testenv
