#pragma once
#include "databag/databag.h"

#include <QString>
#include <functional>

class QObject;
class QWidget;
class TDirectDB;

// Runs `job` on a worker thread; the caller's event loop keeps running (its
// Stop button and the progress messages get through) until the job is done.
// Returns the job's result.
bool RunDataBagJob(const std::function<bool()> &job);

// A progress sink that posts message 3028 (code, percent) to `window`.
TDataBagProgress PostProgressTo(QObject *window);

// True, after telling the user, when a run holds `db` (a query or a load
// is using it): the caller starts nothing on it.
bool RefuseBusyConnection(TDirectDB *db);

// The folder picker of the DataBag windows (a seam for tests): the chosen
// folder, "" when cancelled.
using TFolderPicker = std::function<QString(QWidget *owner, const QString &title)>;
void SetDataBagFolderPicker(TFolderPicker picker);
QString PickDataBagFolder(QWidget *owner, const QString &title);

// The DataBags folder of the data folder ("DataBags/"), made when missing.
QString DefaultDataBagFolder();
// The user's desktop folder with a separator at its end.
QString DesktopDataBagFolder();
