/*
 * Works out the running program's path and derives from it the program folder, the file name and
 * the user's data folder. Every getter ends up in programPath, which prefers the path set by
 * SetProgramPathOverride. Nothing is cached, so a changed override takes effect on the next call.
 */
#include "app/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex gOverrideMutex;
QString gProgramOverride;

QString programPath()
{
    {
        QMutexLocker lock(&gOverrideMutex);
        if (!gProgramOverride.isEmpty())
            return gProgramOverride;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before the application object exists Qt cannot give the path, so the kernel's link to the
    // running executable is resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

void SetProgramPathOverride(const QString &path)
{
    QMutexLocker lock(&gOverrideMutex);
    gProgramOverride = path;
}

QString GetProgramFolder()
{
    return withSlash(QFileInfo(programPath()).absolutePath());
}

QString GetProgramFileName()
{
    return QFileInfo(programPath()).fileName();
}

QString GetDataFolder()
{
    const QString programFolder = GetProgramFolder();
    if (QFileInfo::exists(programFolder + QStringLiteral("LocalConfig.txt")))
        return programFolder;

    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, since it would make the folder depend on the
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.local/share");
    }

    QString name = GetProgramFileName();
    // Cut at the first dot: "app.bin.old" gives "app".
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);

    const QString folder = withSlash(base) + name + QLatin1Char('/');
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder); // a failure is ignored; the path is returned anyway
    return folder;
}
