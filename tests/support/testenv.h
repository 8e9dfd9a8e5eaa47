#pragma once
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
} // namespace testenv
