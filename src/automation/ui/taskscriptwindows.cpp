#include "automation/ui/taskscriptwindows.h"
#include "app/msgmanager.h"
#include "app/ui/frmstatusmessage.h"
#include "app/ui/mainform.h"
#include "automation/functionparser.h"
#include "automation/localfunctionrunner.h"
#include "automation/namedqueryvalue.h"
#include "query/connectionkey.h"
#include "query/querywindowservices.h"
#include "query/ui/frmwork.h"
#include "results/inlinetextcalls.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>

#include <algorithm>

namespace {
// The last query window, in the order they were made, connected to the data
// source (its connection key) with the user.
TDirectDB *FindConnectedWindow(const QString &dataSource, const QString &user)
{
    TDirectDB *found = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QList<TfrmWork *> windows = top->findChildren<TfrmWork *>();
        if (auto *own = qobject_cast<TfrmWork *>(top))
            windows.prepend(own);
        for (TfrmWork *window : windows) {
            // Named queries keep the connection's key (a connection string
            // without its password) and the session's user.
            TDirectDB *connection = window->GetConnection();
            if (window->connected && connection && ConnectionKey(connection) == dataSource
                && ConnectionUser(connection) == user)
                found = connection;
        }
    }
    return found;
}

bool ExpandInWindow(TfrmWork *window, const QString &text, QString *expanded, QString *error)
{
    if (!text.contains(QStringLiteral("qzsFunc_"), Qt::CaseInsensitive)) {
        *expanded = text;
        return true;
    }
    TInlineContext context;
    TDirectDB *caller = window ? window->GetConnection() : nullptr;
    context.runNamedQuery = [caller](const QString &name, QString *value, QString *failure) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = RunNamedQueryValue(name, caller, FindConnectedWindow, value, failure);
        QApplication::restoreOverrideCursor();
        return ok;
    };
    TFunctionParser parser;
    const bool ok = parser.ExpandInlineFunctions(text, expanded, context);
    if (!ok)
        *error = parser.GetErrorText();
    return ok;
}

// The row editor's statements and cells: texts of files and named queries
// in place of their calls, on the editor's connection; a text file that
// cannot be read is an error, so no empty value is stored in its place.
bool ExpandForRowEditor(TDirectDB *db, const QString &text, QString *expanded, QList<TFileCall> *files,
                        QString *error)
{
    TInlineContext context;
    context.strictTextFiles = true;
    context.runNamedQuery = [db](const QString &name, QString *value, QString *failure) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = RunNamedQueryValue(name, db, FindConnectedWindow, value, failure);
        QApplication::restoreOverrideCursor();
        return ok;
    };
    TFunctionParser parser;
    const bool ok = parser.ExpandInlineFunctions(text, expanded, context);
    *files = parser.FileCalls();
    if (!ok)
        *error = parser.GetErrorText().trimmed();
    return ok;
}

QString RunInWindow(TfrmWork *window, const QString &script, bool *terminate)
{
    TLocalFunctionRunner runner(window);
    const QString rest = runner.RunTaskScript(script);
    *terminate = runner.TerminateRequested();
    if (runner.TerminateRequested()) {
        // The program ends through its normal close, which asks about other
        // windows and unsaved text; the exit code tells what failed.
        const qint64 failures = qint64(TMessageManager::GetInstance()->GetErrorCount()) + runner.RunFailures();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *main = qobject_cast<TMainForm *>(top)) {
                main->SetExitCode(int(std::min<qint64>(255, failures)));
                QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
            }
        }
    }
    return rest;
}
} // namespace

void InstallTaskScriptWindows()
{
    QueryWindowServices().expandInlineFunctions = ExpandInWindow;
    QueryWindowServices().runTaskScript = RunInWindow;
    SetInlineTextExpander(ExpandForRowEditor);
    SetTaskStatusSink([](const QString &text) {
        TfrmStatusMessage *banner = frmStatusMessage.data();
        if (!banner)
            return;
        if (text.isEmpty()) {
            banner->hide();
            return;
        }
        banner->pnlMain->setText(text);
        banner->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}
