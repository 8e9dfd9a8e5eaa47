// The main window's named-queries panel over real query windows: shown once
// a named query exists, entries drawn without ".nsql", Open in the first
// matching window or a new one, Run to Clipboard through the last matching
// window or a connection of its own, and Delete.
#include "query/ui/querywindow_support.h"

#include "query/namedquery.h"
#include "query/ui/frmnamedquery.h"
#include "query/ui/namedquerypanelcalls.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "app/ui/namedquerypanel.h"
#include "dbaccess/directdb.h"
#include "snapshot.h"
#include "uiwait.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace querytest;

namespace {
class NamedQueryPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramPathOverride(testenv::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tabrix"));
        SetXdgMimeProgram(QString());
        InstallQueryWindow();
        InstallNamedQueryPanel();
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
        form = new TMainForm(QStringList{"tabrix", "-c" + db.ConnectionString()});
        for (QTimer *t : form->findChildren<QTimer *>())
            t->stop();
        form->resize(1000, 700);
        form->show();
        menu = TMainMenu::Of(form);
        ASSERT_TRUE(menu);
        dock = form->findChild<QDockWidget *>(QStringLiteral("pnlTopHolder"));
        list = form->findChild<QListWidget *>(QStringLiteral("lstNamedQueries"));
        ASSERT_TRUE(dock && list);
        // No query window here may need the login dialog.
        TDirectDB::SetLoginPrompt([this](QObject *, QString *, QString *, QString *, TConnOptions *) {
            ++loginPrompts;
            return false;
        });
    }
    void TearDown() override
    {
        TDirectDB::SetLoginPrompt({});
        if (form) {
            for (TfrmWork *w : Windows())
                w->txtQuery->setModified(false);
            delete form.data();
        }
        SetNamedQueryPanelCalls({});
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }
    QList<TfrmWork *> Windows() const
    {
        QList<TfrmWork *> out;
        for (QMdiSubWindow *sub : form->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto *w = qobject_cast<TfrmWork *>(sub->widget()))
                out << w;
        return out;
    }
    TfrmWork *NewWindow()
    {
        menu->FileNew();
        auto *w = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
        EXPECT_TRUE(w && w->connected);
        return w;
    }
    // Saves a named query from a window through the editor command.
    void SaveFrom(TfrmWork *w, const QString &sql, const char *name)
    {
        w->txtQuery->setText(sql);
        uitest::WhenVisible(QStringLiteral("frmNamedQuery"), [name](QWidget *d) {
            auto *dialog = static_cast<TfrmNamedQuery *>(d);
            dialog->cmbQueryName->lineEdit()->setText(QString::fromLatin1(name));
            dialog->btnOk->click();
        });
        w->SaveAsNamedQuery();
    }
    // Writes a named-query file by hand (a password in the clear).
    static void WriteFile(const QString &name, const QString &dsn, const QString &uid, const QString &sql)
    {
        QFile f(TNamedQueryManager::GetFolder() + name + QStringLiteral(".nsql"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NamedQuery>\r\n\t<uid>%1</uid>\r\n"
                               "\t<dsn>%2</dsn>\r\n\t<pwd></pwd>\r\n\t<sql><![CDATA[%3]]></sql>\r\n</NamedQuery>\r\n")
                    .arg(uid, dsn, sql)
                    .toUtf8());
    }
    void Select(const QString &entry)
    {
        const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        list->setCurrentItem(found.first());
    }
    void Trigger(const char *name) { form->findChild<QAction *>(QString::fromLatin1(name))->trigger(); }
    QStringList Entries() const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb db;
    FreshSqliteDb other;
    QPointer<TMainForm> form;
    TMainMenu *menu = nullptr;
    QDockWidget *dock = nullptr;
    QListWidget *list = nullptr;
    int loginPrompts = 0;
};
} // namespace

TEST_F(NamedQueryPanel, HiddenWithoutNamedQueriesShownByTheFirstSave)
{
    EXPECT_FALSE(dock->isVisible());
    EXPECT_TRUE(list->count() == 0);
    TfrmWork *w = NewWindow();
    SaveFrom(w, QStringLiteral("select 1 as a"), "sales");
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("sales.nsql")});

    // A panel dragged out comes back to the right edge with the next save.
    dock->setFloating(true);
    SaveFrom(w, QStringLiteral("select 2 as b"), "weekly");
    EXPECT_FALSE(dock->isFloating());
    EXPECT_EQ(form->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QStringList entries = Entries();
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("sales.nsql"), QStringLiteral("weekly.nsql")}));

    // Entries are drawn without their extension: the drawn row differs from
    // one holding the full name, and matches one holding the short name.
    EXPECT_EQ(NamedQueryDisplayName(QStringLiteral("sales.nsql")), QStringLiteral("sales"));
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 20);
    const QString png = testenv::NewFolder(QStringLiteral("png")) + QStringLiteral("/namedqueries.png");
    EXPECT_TRUE(SaveWidgetPng(dock, png));
    if (qEnvironmentVariableIsSet("TABRIX_KEEP_PANEL_PNG"))
        QFile::copy(png, qEnvironmentVariable("TABRIX_KEEP_PANEL_PNG"));
    auto rowImage = [&](const QString &text) {
        QListWidget probe;
        probe.setItemDelegate(list->itemDelegate());
        probe.resize(200, 60);
        probe.addItem(text);
        probe.setFont(list->font());
        return probe.grab(probe.visualItemRect(probe.item(0)).translated(probe.viewport()->pos())).toImage();
    };
    // The last five characters are never drawn; the rest is.
    EXPECT_EQ(rowImage(QStringLiteral("sales.nsql")), rowImage(QStringLiteral("sales.abcd")));
    EXPECT_NE(rowImage(QStringLiteral("sales.nsql")), rowImage(QStringLiteral("sale.nsql")));

    // Delete: No keeps the file; Yes removes it and the panel stays.
    Select(QStringLiteral("sales.nsql"));
    boxes.QueueAnswer(1);
    Trigger("DeleteNamedQuery1");
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("This is permanantly delete this named query. Are you sure?"));
    EXPECT_EQ(Entries().size(), 2);
    boxes.QueueAnswer(0);
    Trigger("DeleteNamedQuery1");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("weekly.nsql")});
    EXPECT_TRUE(TNamedQueryManager::Load(QStringLiteral("sales.nsql")).error);
    Select(QStringLiteral("weekly.nsql"));
    boxes.QueueAnswer(0);
    Trigger("DeleteNamedQuery1");
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(loginPrompts, 0);
}

TEST_F(NamedQueryPanel, OpenUsesTheFirstMatchingWindowOrANewOne)
{
    TfrmWork *first = NewWindow();
    TfrmWork *second = NewWindow();
    first->txtQuery->setText(QStringLiteral("-- busy"));
    SaveFrom(second, QStringLiteral("select 5 as five"), "five");
    second->txtQuery->setText(QString());
    const int pages = first->QueryPages()->querySets.size();

    Select(QStringLiteral("five.nsql"));
    Trigger("OpenNamedQuery1");
    // The first window in creation order gets it, on a new page since its editor holds text.
    EXPECT_EQ(first->QueryPages()->querySets.size(), pages + 1);
    EXPECT_EQ(first->txtQuery->text(), QStringLiteral("select 5 as five"));
    EXPECT_EQ(second->txtQuery->text(), QString());
    EXPECT_EQ(form->MdiArea()->activeSubWindow()->widget(), first);
    EXPECT_EQ(Windows().size(), 2);

    // No window on that data source: a new one connects without the login dialog.
    WriteFile(QStringLiteral("elsewhere"), other.Dsn(), QStringLiteral("tester"), QStringLiteral("select 6 as six"));
    form->FillNamedQueryList();
    Select(QStringLiteral("elsewhere.nsql"));
    Trigger("OpenNamedQuery1");
    ASSERT_EQ(Windows().size(), 3);
    TfrmWork *opened = Windows().last();
    EXPECT_TRUE(opened->connected);
    EXPECT_EQ(loginPrompts, 0);
    EXPECT_TRUE(opened->IsConnectedTo(other.Dsn(), QStringLiteral("tester")));
    EXPECT_EQ(opened->txtQuery->text(), QStringLiteral("select 6 as six"));
    EXPECT_TRUE(opened->windowTitle().contains(QStringLiteral("Query - Untitled 3")));
    // A later new window starts on the same data source.
    TfrmWork *later = NewWindow();
    EXPECT_TRUE(later->IsConnectedTo(other.Dsn(), QStringLiteral("tester")));

    // A file that cannot be read: the box and nothing else.
    QFile bad(TNamedQueryManager::GetFolder() + QStringLiteral("broken.nsql"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<NamedQuery><sql>");
    bad.close();
    form->FillNamedQueryList();
    Select(QStringLiteral("broken.nsql"));
    const int windows = Windows().size();
    Trigger("OpenNamedQuery1");
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Unable to open named query"));
    EXPECT_EQ(Windows().size(), windows);
    // Nothing selected: nothing happens.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    const int asked = boxes.Count();
    Trigger("OpenNamedQuery1");
    Trigger("RunQuerytoClipboard1");
    EXPECT_EQ(boxes.Count(), asked);
}

TEST_F(NamedQueryPanel, RunToClipboardThroughTheLastMatchingWindowOrItsOwnConnection)
{
    db.Exec(QStringLiteral("create table t (a text, b text, c text)"));
    db.Exec(QStringLiteral("insert into t values ('a', 'b', 'c')"));
    other.Exec(QStringLiteral("create table t (a text, b text, c text)"));
    other.Exec(QStringLiteral("insert into t values ('x', 'y', 'z')"));
    TfrmWork *first = NewWindow();
    TfrmWork *last = NewWindow();
    SaveFrom(first, QStringLiteral("select a, b, c from t"), "abc");

    // The last matching window's connection is used: a temporary table of
    // that connection hides the shared one.
    ASSERT_TRUE(last->GetConnection()->ExecDirect(QStringLiteral("create temp table t (a text, b text, c text)")));
    last->GetConnection()->CloseStatement();
    ASSERT_TRUE(last->GetConnection()->ExecDirect(QStringLiteral("insert into t values ('l', 'm', 'n')")));
    last->GetConnection()->CloseStatement();
    Select(QStringLiteral("abc.nsql"));
    Trigger("RunQuerytoClipboard1");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("l\tm\tn\t\r\n"));
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Data copied to clipboard"));
    EXPECT_EQ(boxes.Requests().last().kind, BoxKind::Plain);

    // No window on the data source: a connection of its own, closed afterwards.
    WriteFile(QStringLiteral("xyz"), other.Dsn(), QStringLiteral("tester"), QStringLiteral("select a, b, c from t"));
    form->FillNamedQueryList();
    Select(QStringLiteral("xyz.nsql"));
    Trigger("RunQuerytoClipboard1");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x\ty\tz\t\r\n"));
    EXPECT_EQ(Windows().size(), 2);

    // A failing statement keeps the clipboard and tells why.
    WriteFile(QStringLiteral("bad"), other.Dsn(), QStringLiteral("tester"), QStringLiteral("select nothing from nowhere"));
    form->FillNamedQueryList();
    Select(QStringLiteral("bad.nsql"));
    Trigger("RunQuerytoClipboard1");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x\ty\tz\t\r\n"));
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Unable to run named query. \r\n\r\n")));
    EXPECT_TRUE(boxes.Requests().last().text.size() > QStringLiteral("Unable to run named query. \r\n\r\n").size())
        << boxes.Requests().last().text.toStdString();

    // A data source that cannot be reached fails the same way, without a login dialog.
    WriteFile(QStringLiteral("gone"), QStringLiteral("no_such_dsn_qz"), QStringLiteral("tester"), QStringLiteral("select 1"));
    form->FillNamedQueryList();
    Select(QStringLiteral("gone.nsql"));
    Trigger("RunQuerytoClipboard1");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x\ty\tz\t\r\n"));
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Unable to run named query. ")));
    EXPECT_EQ(loginPrompts, 0);
}
