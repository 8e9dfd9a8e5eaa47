#pragma once
#include "startupguard.h"
// A query window on a fresh SQLite database, and the small waits the tests
// of the window share.
#include "browser/catalogtreemodel.h"
#include "browser/ui/cataloggrid.h"
#include "query/ui/frmwork.h"
#include "browser/ui/catalogtab.h"
#include "query/ui/historytab.h"
#include "query/ui/querypages.h"
#include "query/ui/querywindowfactory.h"

#include "app/debuglog.h"
#include "app/shellutil.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "query/querytools.h"
#include "query/ui/runpreparation.h"
#include "query/ui/pluginservices.h"
#include "query/querywindowservices.h"
#include "app/settingsstore.h"
#include "app/datafolder.h"
#include "app/startupsettings.h"
#include "app/windowmessage.h"
#include "boxes.h"
#include "debuglogcapture.h"
#include "odbcfixture.h"
#include "testenv.h"
#include "uiwait.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTreeView>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace querytest {

// The start-up prompts (modal offers) stay out of the window tests; a test
// of them installs its own.
inline const bool kNoStartupPrompts = (TfrmWork::SetStartupPrompts({}), true);

// Handles events until `done` holds or `ms` passed; returns `done()`.
inline bool WaitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// Records the window messages a window receives, in order.
class MessageRecorder : public QObject
{
public:
    explicit MessageRecorder(QObject *window) { window->installEventFilter(this); }
    QList<int> messages;
    // Called for every window message; true swallows it.
    std::function<bool(QObject *, int, qintptr, qintptr)> intercept;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const int m = WindowMessageEvent::MessageOf(e);
        if (!m)
            return false;
        messages << m;
        auto *w = static_cast<WindowMessageEvent *>(e);
        return intercept && intercept(watched, m, w->WParam(), w->LParam());
    }
};

// A query window connected to a fresh SQLite database through a connection
// string given as start-up option.
class QueryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TCommandLineOptions options;
        options.ConnectionString = db.ConnectionString();
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->connected) << "the window did not connect";
    }
    void TearDown() override
    {
        if (window) {
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(0);
            delete window.data();
        }
    }

    // Runs `script` from the editor and waits for the end of the run.
    bool Run(const QString &script, int ms = 60000)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
        return WaitUntil([this] { return !window->IsRunning(); }, ms);
    }

    QList<int> Kinds() const
    {
        QList<int> kinds;
        for (int i = 0; i < window->HistoryTab()->historian.Count(); ++i)
            kinds << window->HistoryTab()->historian.GetItem(i)->kind;
        return kinds;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb db;
    QPointer<TfrmWork> window;
};

// A query window opened on `connectionString` (no main window).
inline TfrmWork *OpenWindow(const QString &connectionString)
{
    TCommandLineOptions options;
    options.ConnectionString = connectionString;
    return CreateQueryWindow(nullptr, options);
}

// The direct child of a catalog node with exactly that caption.
inline TCatalogNode *Child(TCatalogNode *parent, const QString &text)
{
    if (parent)
        for (int i = 0; i < parent->ChildCount(); ++i)
            if (parent->Child(i)->text == text)
                return parent->Child(i);
    return nullptr;
}

// The table node of that caption under the window's Tables folder.
inline TCatalogNode *TableNode(TfrmWork *window, const QString &text)
{
    return Child(window->CatalogTab()->catalogModel->RootChild(TCatalogNodeKind::TablesFolder), text);
}

// Selects, or expands, a node of the window's catalog tree as a click would.
inline void SelectNode(TfrmWork *window, const TCatalogNode *node)
{
    window->CatalogTab()->trvCatalog->setCurrentIndex(window->CatalogTab()->catalogModel->IndexOf(node));
}
inline void ExpandNode(TfrmWork *window, const TCatalogNode *node)
{
    window->CatalogTab()->trvCatalog->expand(window->CatalogTab()->catalogModel->IndexOf(node));
}

// A main window on `connectionString` with query windows installed, its own
// program folder and no desktop opener; its timers are stopped (the
// start-up tick is the test's to give). The caller shows it.
inline TMainForm *NewMainForm(const QString &connectionString)
{
    SetProgramPathOverride(testenv::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tabrix"));
    SetXdgMimeProgram(QString());
    InstallQueryWindow();
    auto *form = new TMainForm(QStringList{QStringLiteral("tabrix"), QStringLiteral("-c") + connectionString});
    for (QTimer *t : form->findChildren<QTimer *>())
        t->stop();
    form->resize(1000, 700);
    return form;
}

// A main window on a fresh SQLite file (or the database `Connection` names)
// with one query window open and connected. `Prepare` (run first) fills the
// database and installs the tools the test reaches; everything is undone
// when the test ends.
class MainFormWindowTest : public ::testing::Test
{
protected:
    virtual void Prepare() {}
    virtual QString Connection() { return db.ConnectionString(); }
    void SetUp() override
    {
        QueryToolServices() = TQueryToolServices();
        Prepare();
        if (HasFatalFailure() || IsSkipped())
            return;
        form = NewMainForm(Connection());
        form->show();
        menu = TMainMenu::Of(form);
        ASSERT_TRUE(menu);
        menu->FileNew();
        window = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
        ASSERT_TRUE(window && window->connected);
    }
    void TearDown() override
    {
        if (form) {
            if (window)
                window->txtQuery->setModified(false);
            delete form.data();
        }
        QueryToolServices() = TQueryToolServices();
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }

    // The entry of that name in the main window's menu bar.
    QAction *Entry(const char *name) const
    {
        return form->menuBar()->findChild<QAction *>(QString::fromLatin1(name));
    }
    // Triggers `action` and returns what the dialog named `dialog` showed
    // (read by `look`), closing it.
    QString Opened(QAction *action, const char *dialog, const std::function<QString(QWidget *)> &look)
    {
        EXPECT_TRUE(action) << dialog;
        if (!action)
            return {};
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        QString seen = QStringLiteral("<not opened>");
        uitest::WhenVisible(QLatin1String(dialog), [&](QWidget *w) {
            seen = look(w);
            static_cast<QDialog *>(w)->reject();
        });
        action->trigger();
        return seen;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb db;
    QPointer<TMainForm> form;
    TMainMenu *menu = nullptr;
    QPointer<TfrmWork> window;
};

// The catalog grid's column whose header is `caption`, and the row whose
// cell in `column` holds `text`; -1 when there is none.
inline int CatalogGridColumn(TfrmWork *window, const QString &caption)
{
    for (int c = 1; c < window->CatalogTab()->grdCatalog->GridColumnCount(); ++c)
        if (window->CatalogTab()->grdCatalog->GetGridCellText(c, 0) == caption)
            return c;
    return -1;
}
inline int CatalogGridRow(TfrmWork *window, int column, const QString &text)
{
    for (int r = 1; r < window->CatalogTab()->grdCatalog->GridRowCount(); ++r)
        if (window->CatalogTab()->grdCatalog->GetGridCellText(column, r) == text)
            return r;
    return -1;
}

// The captions of a catalog node's children, in order.
inline QStringList ChildTexts(const TCatalogNode *node)
{
    QStringList texts;
    if (node)
        for (int i = 0; i < node->ChildCount(); ++i)
            texts << node->Child(i)->text;
    return texts;
}

// What a window test with the program's plug-ins sets up: the test program
// folder, the settings store, the run preparation and the plug-in services;
// all undone when it goes.
class PluginWindowEnvironment
{
public:
    PluginWindowEnvironment()
    {
        SetProgramPathOverride(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins/tabrix"));
        OpenSettingsStore();
        m_saved = QueryWindowServices();
        InstallRunPreparation();
        InstallPluginServices();
    }
    ~PluginWindowEnvironment()
    {
        QueryWindowServices() = m_saved;
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }
    PluginWindowEnvironment(const PluginWindowEnvironment &) = delete;
    PluginWindowEnvironment &operator=(const PluginWindowEnvironment &) = delete;

private:
    TQueryWindowServices m_saved;
};

// A query window on `connectionString` under the plug-in `alias`.
inline TfrmWork *OpenPluginWindow(const QString &connectionString, const QString &alias)
{
    TCommandLineOptions options;
    options.ConnectionString = connectionString;
    options.PluginAlias = alias;
    return CreateQueryWindow(nullptr, options);
}

// Deletes a test's window without the question about its unsaved text.
inline void DiscardWindow(QPointer<TfrmWork> &window)
{
    if (window) {
        window->txtQuery->setModified(false);
        delete window.data();
    }
}

} // namespace querytest
