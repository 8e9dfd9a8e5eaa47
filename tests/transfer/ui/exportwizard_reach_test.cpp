// The export wizard reached the way a user reaches it: the query window's
// export command on the editor text, and a table dropped on the window's
// catalog tree, once the export windows are installed.
#include "query/ui/querywindow_support.h"

#include "query/querytools.h"
#include "transfer/ui/exportwindows.h"
#include "transfer/ui/frmexport.h"
#include "uiwait.h"

#include <QAction>
#include <QRadioButton>
#include <QStackedWidget>

using namespace querytest;

namespace {
class ExportWizardReach : public QueryWindowTest
{
protected:
    void SetUp() override
    {
        QueryToolServices() = TQueryToolServices();
        InstallExportWindows();
        QueryWindowTest::SetUp();
    }
    void TearDown() override
    {
        QueryWindowTest::TearDown();
        QueryToolServices() = TQueryToolServices();
    }
};
} // namespace

TEST_F(ExportWizardReach, TheExportCommandAndADroppedTableOpenTheWizard)
{
    ASSERT_EQ(db.Exec(QStringLiteral("create table \"t one\" (a integer)")), QString());
    window->txtQuery->setText(QStringLiteral("select a from \"t one\""));
    QString page;
    uitest::WhenVisible(QStringLiteral("frmExport"), [&page](QWidget *w) {
        auto *wizard = static_cast<TfrmExport *>(w);
        page = wizard->pgcMain->currentWidget()->objectName();
        wizard->reject();
    });
    window->Exporttodatasource1->trigger();
    EXPECT_EQ(page, QStringLiteral("tbOpening"));

    // A table dropped from another window: the option page, options 1 to 3 off.
    TTableExportRequest request;
    request.sourceQuery = QStringLiteral("select * from \"t one\"");
    request.source = window->GetConnection();
    request.target = window->GetConnection();
    request.targetTable = QStringLiteral("t one");
    request.name = QStringLiteral("t one");
    int option = 0;
    bool textFileEnabled = true;
    page.clear();
    uitest::WhenVisible(QStringLiteral("frmExport"), [&](QWidget *w) {
        auto *wizard = static_cast<TfrmExport *>(w);
        page = wizard->pgcMain->currentWidget()->objectName();
        option = wizard->ExportOption();
        textFileEnabled = wizard->rdbTextFile->isEnabled();
        wizard->reject();
    });
    ASSERT_TRUE(bool(window->CatalogTab()->tableExport));
    window->CatalogTab()->tableExport(request);
    EXPECT_EQ(page, QStringLiteral("tbSelectOption"));
    EXPECT_EQ(option, 4);
    EXPECT_FALSE(textFileEnabled);
}
