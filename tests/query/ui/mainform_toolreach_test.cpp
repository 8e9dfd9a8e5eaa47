// What a user reaches through the main window's real menu entries with a
// query window open: Save on a grid result opens the export dialog, Edit >
// Find is enabled and finds, the catalog tools get the window's table and
// procedure lists, the import, DataBag and test-data tools get the table
// selected in the catalog tree, the query wizard fetches an empty catalog
// first, and Check Syntax runs from the editor's pop-up in debug mode.
#include "query/ui/querywindow_support.h"

#include "app/datafolder.h"
#include "app/ui/frmfindrep.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "catalog/dbtable.h"
#include "query/querytools.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "uiwait.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace querytest;

namespace {
class MainFormToolReach : public MainFormWindowTest
{
protected:
    void Prepare() override
    {
        ASSERT_EQ(db.Exec("create table \"my table\"(id integer primary key, name text)"), QString());
        ASSERT_EQ(db.Exec("insert into \"my table\" values (4, 'four')"), QString());
        ASSERT_EQ(db.Exec("create table other(x int)"), QString());
    }
    void TearDown() override
    {
        GlobalDebugMode = false;
        MainFormWindowTest::TearDown();
    }

    // Triggers a menu entry as a click does: only an enabled entry runs.
    void Click(const char *name)
    {
        QAction *a = Entry(name);
        ASSERT_TRUE(a) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    bool Run(const QString &script)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
        return WaitUntil([this] { return !window->IsRunning(); });
    }
    // The Catalog tab with its tree filled, and the table of that caption selected.
    void SelectTable(const QString &caption)
    {
        window->pgcMain->setCurrentWidget(window->tbCatalog);
        ASSERT_TRUE(WaitUntil([&] { return TableNode(window, caption) != nullptr; }, 30000));
        SelectNode(window, TableNode(window, caption));
        ASSERT_TRUE(window->CatalogTab()->SelectedTable());
    }
    bool Asked(const QString &text) const
    {
        for (const BoxRequest &r : boxes.Requests())
            if (r.text == text)
                return true;
        return false;
    }
};
} // namespace

TEST_F(MainFormToolReach, SaveOnAGridResultOpensTheExportDialogFromTheMenuAndTheToolbar)
{
    ASSERT_TRUE(Run(QStringLiteral("select id, name from \"my table\"")));
    window->pgcMain->setCurrentWidget(window->tbResult);
    ASSERT_EQ(window->GetResultDisplayMode(), 0);
    auto *grid = qobject_cast<TVirtualStringGrid *>(window->ResultDisplay()->GetActiveResultGrid());
    ASSERT_TRUE(grid);
    const QString header = grid->GetCell(1, 0);
    ASSERT_TRUE(header.startsWith(QStringLiteral("id==="))) << header.toStdString();
    QStringList opened;
    window->ResultArea()->openFileHook = [&](const QString &path) {
        opened << path;
        return true;
    };

    // File > Save: the export dialog, with the bare column names in the
    // header while it is open; OK writes the file.
    const QString target = testenv::NewFolder(QStringLiteral("export")) + QStringLiteral("/rows.csv");
    QString headerDuring;
    uitest::WhenVisible(QStringLiteral("frmGridSaver"), [&](QWidget *dialog) {
        headerDuring = grid->GetCell(1, 0);
        uitest::Child<QLineEdit>(dialog, "txtTargetFileName")->setText(target);
        uitest::Child<QPushButton>(dialog, "btnOk")->click();
    });
    Click("FileSaveItem");
    EXPECT_EQ(headerDuring, QStringLiteral("id"));
    EXPECT_EQ(grid->GetCell(1, 0), header); // the full header text is back
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("four"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("==="))) << text.toStdString();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(Asked(FeatureNotAvailableText()));

    // The tool bar's Save button opens the same dialog; Cancel writes nothing.
    bool shown = false;
    uitest::WhenVisible(QStringLiteral("frmGridSaver"), [&](QWidget *dialog) {
        shown = true;
        uitest::Child<QPushButton>(dialog, "btnCancel")->click();
    });
    window->btnSave->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(Asked(FeatureNotAvailableText()));
}

TEST_F(MainFormToolReach, EditFindIsEnabledAndOpensTheFindDialogOnTheEditor)
{
    // Only the menu bar's entry carries the name; the catalog pop-up's Find
    // has a name of its own.
    EXPECT_EQ(form->findChildren<QAction *>(QStringLiteral("Find1")).size(), 1);
    ASSERT_TRUE(window->CatalogTab()->CatalogAction(QStringLiteral("FindCatalogNode1")));

    QAction *find = Entry("Find1");
    ASSERT_TRUE(find);
    EXPECT_TRUE(find->isEnabled());
    EXPECT_EQ(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    window->pgcMain->setCurrentWidget(window->tbQuery);
    Click("Find1");
    ASSERT_TRUE(frmFindRep);
    EXPECT_TRUE(frmFindRep->isVisible());
    frmFindRep->close();
}

TEST_F(MainFormToolReach, CatalogToolsGetTheWindowsTableAndProcedureLists)
{
    QList<TCatalogContext> seen;
    QStringList names;
    auto record = [&](const char *name) {
        return [&, name](TfrmWork *, const TCatalogContext &c) {
            names << QLatin1String(name);
            seen << c;
        };
    };
    QueryToolServices().backupWizard = record("backup");
    QueryToolServices().scriptingWizard = record("scripting");
    QueryToolServices().dataBagsExporter = record("dataBags");
    form->ActiveFormChanged();
    window->pgcMain->setCurrentWidget(window->tbCatalog);
    ASSERT_TRUE(WaitUntil([&] { return window->CatalogTab()->TableList.Count() > 0; }, 30000));

    Click("Backup1");
    Click("GenerateDDLForAllTables1");
    Click("CreateDataBags1");
    ASSERT_EQ(names, (QStringList{"backup", "scripting", "dataBags"}));
    for (int i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        EXPECT_EQ(seen.at(i).connection, window->GetConnection());
        EXPECT_EQ(seen.at(i).tables, &window->CatalogTab()->TableList);
        EXPECT_EQ(seen.at(i).procedures, names.at(i) == QLatin1String("dataBags") ? nullptr : &window->CatalogTab()->ProcedureList);
    }
    EXPECT_EQ(seen.at(0).tables->Count(), window->CatalogTab()->TableList.Count());
}

TEST_F(MainFormToolReach, TheSelectedCatalogTableReachesImportDataBagAndTestData)
{
    TTextImporter holder;
    QueryToolServices().textImportWizard = [&](TfrmWork *, TTextImporter &h) {
        holder.targetTableName = h.targetTableName;
        holder.newTable = h.newTable;
        holder.catalogTables = h.catalogTables;
    };
    QStringList bags, testData;
    QueryToolServices().dataBagCreator = [&](TfrmWork *, TDBTable *table, const QString &folder) {
        const QString t = table ? table->GetQualifiedName() : QString();
        bags << t + QLatin1Char('|') + folder;
    };
    QueryToolServices().testDataWizard = [&](TfrmWork *, const QString &t) { testData << t; };
    form->ActiveFormChanged();

    SelectTable(QStringLiteral("my table"));
    const QString name = window->CatalogTab()->SelectedTable()->GetQualifiedName();
    EXPECT_TRUE(name.endsWith(QStringLiteral("my table"))) << name.toStdString();

    Click("ImportFromTextFile1");
    EXPECT_EQ(holder.targetTableName, name);
    EXPECT_FALSE(holder.newTable);
    EXPECT_EQ(holder.catalogTables, &window->CatalogTab()->TableList);

    // A table dropped on the DataBag target for the DataBags folder.
    SendWindowMessage(window, 3044, 1, 1);
    ASSERT_EQ(bags.size(), 1);
    EXPECT_TRUE(bags.at(0).startsWith(name + QStringLiteral("|"))) << bags.at(0).toStdString();
    EXPECT_TRUE(bags.at(0).endsWith(QStringLiteral("DataBags/"))) << bags.at(0).toStdString();

    window->CatalogTab()->ppmMainPopup();
    QAction *testDataItem = window->CatalogTab()->CatalogAction(QStringLiteral("GenerateTestData2"));
    ASSERT_TRUE(testDataItem && testDataItem->isEnabled());
    testDataItem->trigger();
    EXPECT_EQ(testData, QStringList{name});

    // No table selected: the import asks for a new table, the drop says why
    // no DataBag is made.
    SelectNode(window, window->CatalogTab()->catalogModel->Root());
    ASSERT_FALSE(window->CatalogTab()->SelectedTable());
    Click("ImportFromTextFile1");
    EXPECT_TRUE(holder.newTable);
    EXPECT_TRUE(holder.targetTableName.isEmpty());
    SendWindowMessage(window, 3044, 2, 2);
    EXPECT_EQ(bags.size(), 1);
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Please select the desired table before creating a data bag"));
}

TEST_F(MainFormToolReach, TheQueryWizardFetchesAnEmptyCatalogFirst)
{
    int wizardRuns = 0;
    int tablesSeen = -1;
    QueryToolServices().queryWizard = [&](TfrmWork *w, bool) {
        ++wizardRuns;
        tablesSeen = w->CatalogTab()->TableList.Count();
        return QString();
    };
    form->ActiveFormChanged();
    // The catalog the connect fetched is gone, as after a disconnect.
    window->CatalogTab()->ResetCatalogTree();
    window->CatalogTab()->ClearTableCollections();
    ASSERT_EQ(window->CatalogTab()->TableList.Count(), 0);
    const QString question = QStringLiteral("You must retrieve the catalog information before invoking the SQL Query "
                                            "Wizard. Would you like to fetch the catalog?");
    boxes.QueueAnswer(0); // Yes
    Click("mnuNewQueryWizard");
    EXPECT_TRUE(Asked(question));
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(tablesSeen, 2);

    // With the catalog there, no question.
    const int before = boxes.Count();
    Click("mnuNewQueryWizard");
    EXPECT_EQ(boxes.Count(), before);
    EXPECT_EQ(wizardRuns, 2);
}

TEST_F(MainFormToolReach, CheckSyntaxRunsFromTheEditorPopupInDebugMode)
{
    GlobalDebugMode = true;
    window->txtQuery->setText(QStringLiteral("select id, name from \"my table\""));
    window->QueryPages()->ppmQueryPopup();
    ASSERT_TRUE(window->QueryPages()->ppmQuery->actions().contains(window->CheckSyntax1));
    ASSERT_TRUE(window->CheckSyntax1->isVisible());
    window->CheckSyntax1->trigger();
    const QString output = window->activeTextResult->toPlainText();
    EXPECT_TRUE(output.contains(QStringLiteral("Field Name:      name"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Total number of fields:  2"))) << output.toStdString();
}

// Every key the menus and the query window show does one thing: no two
// entries, and no entry and a menu's access key, share a key. Alt+T opens the
// table designer, not the Tools menu.
TEST_F(MainFormToolReach, EveryShortcutIsItsOwnAndAltTOpensTheTableDesigner)
{
    QMap<QString, QStringList> owners;
    for (QAction *top : form->menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(top->text());
        if (!mnemonic.isEmpty())
            owners[mnemonic.toString()] << QStringLiteral("menu ") + top->objectName();
    }
    // A dialog's keys (the file dialogs the windows keep) act in its own window.
    auto inDialog = [](const QObject *object) {
        for (const QObject *o = object->parent(); o; o = o->parent())
            if (qobject_cast<const QDialog *>(o))
                return true;
        return false;
    };
    for (QAction *a : form->findChildren<QAction *>()) {
        // A hidden entry's key is held by a QShortcut of its own, counted below.
        if (!a->isVisible() || inDialog(a))
            continue;
        for (const QKeySequence &key : a->shortcuts())
            owners[key.toString()] << a->objectName();
    }
    for (QShortcut *s : form->findChildren<QShortcut *>()) {
        if (s->isEnabled() && !s->key().isEmpty() && !inDialog(s))
            owners[s->key().toString()] << s->objectName();
    }
    QStringList clashes;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it->size() > 1)
            clashes << it.key() + QStringLiteral(": ") + it->join(QStringLiteral(", "));
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(owners.value(QStringLiteral("Alt+T")), QStringList{QStringLiteral("NewTableWizard1")});

    int designers = 0;
    QueryToolServices().newTableDesigner = [&designers](TfrmWork *) {
        ++designers;
        return false;
    };
    QApplication::setActiveWindow(form);
    window->txtQuery->setFocus();
    QTest::keyClick(window->txtQuery, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(designers, 1);
}
