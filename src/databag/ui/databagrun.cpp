/*
 * Helpers shared by the DataBag windows: they run a long job off the window's thread while its
 * events keep flowing, pass progress back as posted messages, and choose folders.
 */
#include "databag/ui/databagrun.h"

#include "app/datafolder.h"
#include "app/msgbox.h"
#include "app/windowmessage.h"
#include "dbaccess/directdb.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

bool RunDataBagJob(const std::function<bool()> &job)
{
    bool result = false;
    QEventLoop loop;
    QThread *thread = QThread::create([&] { result = job(); });
    // Connected before the start so the signal cannot be missed, and queued so that a quit
    // arriving before exec() still ends the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    // The job refers to this function's locals, and a QThread must not be deleted while running,
    // so the thread is joined first.
    thread->wait();
    delete thread;
    return result;
}

TDataBagProgress PostProgressTo(QObject *window)
{
    QPointer<QObject> target(window);
    return [target](int code, int percent) {
        // Progress for a window already destroyed is dropped.
        if (QObject *t = target.data())
            PostWindowMessage(t, 3028, code, percent);
    };
}

bool RefuseBusyConnection(TDirectDB *db)
{
    if (db && db->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return true;
    }
    return false;
}

namespace {
TFolderPicker &folderPicker()
{
    static TFolderPicker picker;
    return picker;
}
} // namespace

void SetDataBagFolderPicker(TFolderPicker picker)
{
    folderPicker() = std::move(picker);
}

QString PickDataBagFolder(QWidget *owner, const QString &title)
{
    // An empty picker means the standard folder dialog.
    if (folderPicker())
        return folderPicker()(owner, title);
    return QFileDialog::getExistingDirectory(owner, title);
}

QString DefaultDataBagFolder()
{
    const QString folder = GetDataFolder() + QStringLiteral("DataBags/");
    QDir().mkpath(folder);
    return folder;
}

QString DesktopDataBagFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
