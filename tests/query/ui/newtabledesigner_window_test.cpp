// The "New Table" designer as a user reaches it from a query window: the main
// menu entry, the catalog's admin task and the catalog pop-up.
#include "query/ui/querywindow_support.h"

#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "browser/ui/catalogtab.h"
#include "design/ui/frmnewtable.h"
#include "query/querytools.h"
#include "query/ui/designtools.h"
#include "uiwait.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableWidget>

using namespace querytest;

namespace {

class NewTableDesignerReach : public MainFormWindowTest
{
protected:
    // Designs table `name` with one integer column and creates it, then closes the designer.
    static void CreateTable(QWidget *w, const QString &name)
    {
        auto *designer = static_cast<TfrmNewTable *>(w);
        designer->txtTableName->setText(name);
        designer->grdMain->setItem(0, ntcFieldName, new QTableWidgetItem(QStringLiteral("id")));
        designer->grdMain->setCurrentCell(0, ntcDataType);
        designer->cmbDataTypes->setCurrentIndex(designer->cmbDataTypes->findText(QStringLiteral("integer")));
        designer->cmbDataTypesExit();
        designer->grdMain->setCurrentCell(1, ntcFieldName);
        designer->btnCreateTableClick();
        designer->close();
    }
};

} // namespace

TEST_F(NewTableDesignerReach, TheEntriesOpenItAndTheCatalogShowsTheNewTable)
{
    form->ActiveFormChanged();
    EXPECT_FALSE(Entry("NewTableWizard1")->isEnabled());
    InstallDesignTools();
    form->ActiveFormChanged();
    ASSERT_TRUE(Entry("NewTableWizard1")->isEnabled());
    window->CatalogTab()->ppmAdminTaskPopup();
    EXPECT_TRUE(window->CatalogTab()->AdminTaskAction(QStringLiteral("CreateNewTable1"))->isEnabled());

    // From the main menu and from the catalog alike, a created table is in
    // the catalog at once, without a question.
    uitest::WhenVisible(QStringLiteral("frmNewTable"), [](QWidget *w) { CreateTable(w, QStringLiteral("first_t")); });
    Entry("NewTableWizard1")->trigger();
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    EXPECT_EQ(texts, QStringList{QStringLiteral("Table successfully created")});
    EXPECT_NE(window->CatalogTab()->TableList.FindByName(QStringLiteral("first_t"), false), nullptr);

    uitest::WhenVisible(QStringLiteral("frmNewTable"), [](QWidget *w) { CreateTable(w, QStringLiteral("second_t")); });
    QAction *admin = window->CatalogTab()->AdminTaskAction(QStringLiteral("CreateNewTable1"));
    ASSERT_TRUE(admin->isEnabled());
    admin->trigger();
    texts.clear();
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    EXPECT_EQ(texts.mid(1), QStringList{QStringLiteral("Table successfully created")});
    EXPECT_NE(window->CatalogTab()->TableList.FindByName(QStringLiteral("second_t"), false), nullptr);
}
