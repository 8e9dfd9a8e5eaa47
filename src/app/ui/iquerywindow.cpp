/*
 * Supplies the default behaviour behind a query window's commands, and finds or creates such
 * windows for the rest of the program. A command that the concrete window does not override ends
 * in one shared message box. The factory is a single function object that the setter and getter
 * here share, so it has to be installed before anything can create a window through it.
 */
#include "app/ui/iquerywindow.h"
#include "app/supportlinks.h"
#include "app/msgbox.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace {
QueryWindowFactory &factoryStore()
{
    // Built on first use, so a factory installed during another file's static initialisation finds
    // it ready.
    static QueryWindowFactory factory;
    return factory;
}

void notAvailable()
{
    ShowInfo(FeatureNotAvailableText());
}
} // namespace

QString FeatureNotAvailableText()
{
    return QStringLiteral("This feature is not available yet in this version of Tabrix.");
}

IQueryWindow *QueryWindowOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    // A frame without content gives null here, which the cast below passes on as null.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(widget))
        widget = sub->widget();
    // A dynamic_cast, because IQueryWindow does not derive from QObject.
    return dynamic_cast<IQueryWindow *>(widget);
}

void SetQueryWindowFactory(QueryWindowFactory factory)
{
    factoryStore() = std::move(factory);
}

const QueryWindowFactory &GetQueryWindowFactory()
{
    return factoryStore();
}

bool IQueryWindow::AskCloseQuestions() { return true; }
void IQueryWindow::ForgetCloseAnswers() {}
void IQueryWindow::PrintCatalogReport() { notAvailable(); }
void IQueryWindow::FindInActiveTab(bool) { notAvailable(); }
void IQueryWindow::ShowReplaceDialog() { notAvailable(); }
void IQueryWindow::RefreshCatalog() { notAvailable(); }
void IQueryWindow::ShowNewTableDesigner() { notAvailable(); }
void IQueryWindow::SaveAsNamedQuery() { notAvailable(); }
void IQueryWindow::ExportToDataSource() { notAvailable(); }
void IQueryWindow::ShowInsertScriptExport() { notAvailable(); }
void IQueryWindow::ShowTextImportWizard(const QString &) { notAvailable(); }
void IQueryWindow::ShowExcelImporter(const QString &) { notAvailable(); }
void IQueryWindow::ExportToHtml() { notAvailable(); }
void IQueryWindow::ExplainQuery() { notAvailable(); }
void IQueryWindow::ApplyCodeTemplate() { notAvailable(); }
void IQueryWindow::ShowQueryWizard(bool) { notAvailable(); }
void IQueryWindow::ShowERDiagram() { notAvailable(); }
void IQueryWindow::ShowScripter() { notAvailable(); }
void IQueryWindow::ShowScriptingWizard() { notAvailable(); }
void IQueryWindow::ShowDatabaseSearch() { notAvailable(); }
void IQueryWindow::ShowScheduler() { notAvailable(); }
void IQueryWindow::ShowDataBagsExporter() { notAvailable(); }
void IQueryWindow::ShowBackupWizard() { notAvailable(); }
void IQueryWindow::ShowRestoreWizard() { notAvailable(); }

QStringList IQueryWindow::SupportFacts() const
{
    // One entry for each fact listed in the header, so a reader can go by position.
    return QStringList(7, QStringLiteral("Not connected"));
}

void OpenSupportMail(IQueryWindow *active)
{
    OpenSupportMailWith(active ? active->SupportFacts() : NoConnectionFacts());
}
