#pragma once
// A private world for the driver registration: its own system odbcinst.ini
// (a copy of the build tree's), an empty user ~/.odbcinst.ini, and a program
// folder with a Drivers folder of its own. The machine's own files are never
// touched.
#include "app/datafolder.h"
#include "dbaccess/odbcinstfile.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace drivertest {

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(text);
}

// The SQLite3 driver library of this machine (resolved through its link).
inline QString SqliteDriverLibrary()
{
    for (const QString &dir : {QStringLiteral(TABRIX_TEST_BINARY_DIR "/bin/Drivers"),
                               QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc")}) {
        const QString path = dir + QStringLiteral("/libsqlite3odbc.so");
        if (QFile::exists(path))
            return QFileInfo(path).canonicalFilePath();
    }
    return QString();
}

// The files the machine's own ODBC configuration lives in.
inline QStringList MachineFiles()
{
    QStringList files{QStringLiteral("/etc/odbcinst.ini"), QStringLiteral("/etc/odbc.ini")};
    if (const passwd *pw = getpwuid(getuid())) {
        const QString home = QString::fromLocal8Bit(pw->pw_dir);
        files << home + QStringLiteral("/.odbc.ini") << home + QStringLiteral("/.odbcinst.ini");
    }
    return files;
}

inline QByteArray MachineFingerprint()
{
    QByteArray all;
    for (const QString &f : MachineFiles())
        all += f.toUtf8() + ':' + QCryptographicHash::hash(ReadAll(f), QCryptographicHash::Sha1).toHex() + '\n';
    return all;
}

class DriverWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldSysIni = qgetenv("ODBCSYSINI");
        root = testenv::NewFolder(QStringLiteral("drivers"));
        sysDir = root + QStringLiteral("/sys");
        QDir().mkpath(sysDir);
        QFile::copy(QStringLiteral(TABRIX_TEST_BINARY_DIR "/odbc/odbcinst.ini"), sysDir + QStringLiteral("/odbcinst.ini"));
        QFile(sysDir + QStringLiteral("/odbcinst.ini")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        setenv("ODBCSYSINI", qPrintable(sysDir), 1);
        QFile::remove(TOdbcInstFile::UserPath());
        programDir = root + QStringLiteral("/bin");
        QDir().mkpath(programDir + QStringLiteral("/Drivers"));
        SetProgram(QStringLiteral("tabrix"));
    }
    void TearDown() override
    {
        SetProgramPathOverride(QString());
        setenv("ODBCSYSINI", m_oldSysIni.constData(), 1);
    }

    // The running program's file name (the check tells the setup program by it).
    void SetProgram(const QString &fileName) { SetProgramPathOverride(programDir + QLatin1Char('/') + fileName); }
    QString DriversDir() const { return programDir + QStringLiteral("/Drivers/"); }
    QString SysIni() const { return sysDir + QStringLiteral("/odbcinst.ini"); }

    // Drivers/ with the SQLite3 driver and a list naming it.
    void DeliverSqlite(const QByteArray &list = "SQLite3,libsqlite3odbc.so,libsqlite3odbc.so\n")
    {
        const QString lib = SqliteDriverLibrary();
        ASSERT_FALSE(lib.isEmpty()) << "the SQLite3 ODBC driver is not installed";
        QFile::remove(DriversDir() + QStringLiteral("libsqlite3odbc.so"));
        ASSERT_TRUE(QFile::copy(lib, DriversDir() + QStringLiteral("libsqlite3odbc.so")));
        WriteAll(DriversDir() + QStringLiteral("DriverList.dat"), list);
    }

    QString root, sysDir, programDir;

private:
    QByteArray m_oldSysIni;
};

} // namespace drivertest
