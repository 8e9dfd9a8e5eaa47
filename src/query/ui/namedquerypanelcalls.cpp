/*
 * Finds or makes a database connection for a stored named query, then shows the query's text in a
 * query window or puts its result on the clipboard. Both paths load the query first, stop on a
 * load error, and look for a window whose connection key and user match. Without a match, opening
 * sets the start login and makes a new query window, while running makes a temporary connection.
 * The installer at the end hands these functions to the main window's panel as callbacks.
 */
#include "query/ui/namedquerypanelcalls.h"
#include "query/connectionkey.h"
#include "query/namedquery.h"
#include "query/ui/frmwork.h"
#include "query/ui/querypages.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/iquerywindow.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "app/ui/namedquerypanel.h"
#include "dbaccess/directdb.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

namespace {
// The query windows of the main window, in their creation order.
QList<QPair<QMdiSubWindow *, TfrmWork *>> queryWindows(TMainForm *form)
{
    // Sub-windows holding some other widget drop out here, because the cast gives null for them.
    QList<QPair<QMdiSubWindow *, TfrmWork *>> windows;
    for (QMdiSubWindow *sub : form->MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *w = qobject_cast<TfrmWork *>(sub->widget()))
            windows.append({sub, w});
    }
    return windows;
}

// A connection key made from a driver connection string rather than a data
// source name.
bool isConnectionStringKey(const QString &key) { return key.contains(QLatin1Char('=')); }
} // namespace

bool QueryWindowMatchesNamedQuery(const TfrmWork *window, const QString &dataSource, const QString &user)
{
    // A null window, a missing connection or a closed one counts as no match, so the key and user
    // are read only from a live connection. Both comparisons are exact, including upper and lower
    // case.
    const TDirectDB *db = window ? window->GetConnection() : nullptr;
    if (!db || !window->connected)
        return false;
    return ConnectionKey(db) == dataSource && ConnectionUser(db) == user;
}

void OpenNamedQueryInWindow(TMainForm *form, const QString &fileName)
{
    const TNamedQueryDataHolder query = TNamedQueryManager::Load(fileName);
    if (query.error) {
        ShowError(QStringLiteral("Unable to open named query"));
        return;
    }
    // The first match in creation order wins, even when it is busy with a run. In that case the
    // page may refuse the text, but the window still comes to the front.
    for (const auto &[sub, window] : queryWindows(form)) {
        if (QueryWindowMatchesNamedQuery(window, query.dsn, query.uid)) {
            window->QueryPages()->ShowNamedQuery(query.sql);
            form->MdiArea()->setActiveSubWindow(sub);
            return;
        }
    }
    // A key with an equals sign, such as "Driver=X;Server=Y", goes in whole as the fourth
    // argument, with the stored user and password left out. Any other key is passed as a data
    // source name with both of them.
    if (isConnectionStringKey(query.dsn))
        form->SetStartLogin(QString(), QString(), QString(), query.dsn);
    else
        form->SetStartLogin(query.dsn, query.uid, query.pwd);
    TMainMenu *menu = TMainMenu::Of(form);
    if (!menu)
        return;
    // Every sub-window counts, not just query windows: with two open, the new title ends in 3.
    // After windows are closed a number can come up again.
    const int count = int(form->MdiArea()->subWindowList().size());
    QWidget *created = menu->NewQueryWindow(QStringLiteral("Query - Untitled ") + QString::number(count + 1));
    // A null result, or a window of another type, fails the cast and the query text is then not
    // shown.
    if (auto *window = qobject_cast<TfrmWork *>(created))
        window->QueryPages()->ShowNamedQuery(query.sql);
}

void RunNamedQueryToClipboard(TMainForm *form, const QString &fileName)
{
    const TNamedQueryDataHolder query = TNamedQueryManager::Load(fileName);
    if (query.error) {
        ShowError(QStringLiteral("Unable to open named query"));
        return;
    }
    TDirectDB *connection = nullptr;
    // The loop does not stop at a match, so the most recently created idle window supplies the
    // connection. It is only borrowed, and stays the window's own.
    for (const auto &entry : queryWindows(form)) {
        TfrmWork *window = entry.second;
        // A window busy with a run keeps its connection to itself.
        if (QueryWindowMatchesNamedQuery(window, query.dsn, query.uid) && !window->IsRunning())
            connection = window->GetConnection();
    }
    // Declared outside the block below because it must outlive the run: `connection` may point
    // into it, and it is destroyed when the function returns.
    std::unique_ptr<TDirectDB> temporary;
    if (!connection) {
        if (isConnectionStringKey(query.dsn))
            temporary = std::make_unique<TDirectDB>(form, QStringLiteral("-1"), QStringLiteral("-1"), query.dsn, true,
                                                    false);
        else
            temporary = std::make_unique<TDirectDB>(form, query.uid, query.pwd, query.dsn, true, false);
        // A failed connect is not shown: the run below then fails with its own message.
        if (temporary->Connect(false) && temporary->connected)
            connection = temporary.get();
    }
    SetBusyCursor(true);
    const TNameQueryResult result = TNamedQueryManager::Run(connection, connection, 0, 1, query);
    // The cursor goes back to normal before either message box opens, so the user does not answer
    // it under a busy cursor.
    SetBusyCursor(false);
    if (result.ok) {
        // Only a successful run touches the clipboard; after a failure its earlier contents
        // remain.
        QApplication::clipboard()->setText(result.result);
        ShowBox({BoxKind::Plain, QString(), QStringLiteral("Data copied to clipboard"), {QStringLiteral("OK")}});
    } else {
        DebugLog(QStringLiteral("Unable to named query. ") + query.sql + QStringLiteral(". Error: ") + result.error);
        ShowBox({BoxKind::Plain, QString(), QStringLiteral("Unable to run named query. \r\n\r\n") + result.error,
                 {QStringLiteral("OK")}});
    }
}

void InstallNamedQueryPanel()
{
    NamedQueryPanelCalls calls;
    calls.hasNamedQueries = [] { return TNamedQueryManager::HasNamedQueries(); };
    calls.list = [] {
        QStringList list;
        TNamedQueryManager::List(list, true);
        return list;
    };
    calls.remove = [](const QString &fileName) { TNamedQueryManager::Delete(fileName); };
    calls.open = OpenNamedQueryInWindow;
    calls.runToClipboard = RunNamedQueryToClipboard;
    SetNamedQueryPanelCalls(std::move(calls));
}
