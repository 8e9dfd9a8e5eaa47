// "Save to executable..." of the result grid pop-up: the settings in the
// wizard, the report written by TExeGen, then the closing dialog.
#include "query/ui/frmwork.h"
#include "results/ui/resultpages.h"

#include "app/msgbox.h"
#include "app/startupsettings.h"
#include "dbaccess/connstring.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"
#include "results/exegen.h"
#include "results/ui/frmexeconf.h"
#include "results/ui/frmsave2exe.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>

// Adds a pop-up command to the result menu and, when it is chosen, writes the open result grids
// into one report file. The handler refuses to start without an active grid or during a run,
// preloads the wizard from the result tabs and the current connection, and stops if the wizard is
// not confirmed. The chosen grid models, a connection text for a dynamic report, the title and the
// remarks then go to one writer. The status text and busy cursor cover the writing alone and are
// reset before success or failure is reported.
void TfrmWork::AddSaveToExecutable()
{
    QMenu *menu = ResultDisplay()->ResultMenu();
    SavetoExecutible1 = menu->addAction(QStringLiteral("Save to executable..."), this, &TfrmWork::SaveResultsToExecutable);
    SavetoExecutible1->setObjectName(QStringLiteral("SavetoExecutible1"));
}

void TfrmWork::SaveResultsToExecutable()
{
    // The cast yields null both when no grid is active and when the active widget is of another
    // class, so one test covers both cases.
    auto *grid = qobject_cast<TVirtualStringGrid *>(ResultDisplay()->GetActiveResultGrid());
    if (!grid) {
        ShowInfo(QStringLiteral("Selected grid is NULL. Cannot create an executable"));
        return;
    }
    if (IsRunning()) {
        ShowInfo(QStringLiteral("The connection is busy running a query"));
        return;
    }
    const int count = GetResultTabCount();
    TfrmSave2Exe wizard(this);
    wizard.txtTitle->setText(QStringLiteral("Query results"));
    wizard.txtOutputFile->setText(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                  + QStringLiteral("/SavedQry"));
    wizard.chkSaveAllGrids->setText(QStringLiteral("Save all grids. Total grids count: %1").arg(count));
    // With one grid the box is disabled and unchecked; with three it is enabled, checked and its
    // caption ends in 3.
    wizard.chkSaveAllGrids->setEnabled(count >= 2);
    wizard.chkSaveAllGrids->setChecked(count >= 2);
    const QString driver = GetDriverOfDsn();
    // A connection opened by connection string offers that string again; otherwise a known driver
    // X gives DRIVER={X}; and an unknown driver leaves the default as it was.
    if (connection && connection->UsesConnectionString())
        wizard.defaultConnectionString = ConnectionStringWithoutPassword(connection->DataSource());
    else if (!driver.isEmpty())
        wizard.defaultConnectionString = QStringLiteral("DRIVER={") + driver + QStringLiteral("};");
    if (!wizard.Execute(connection.get(), driver))
        return;

    ShowStatusMessage(QStringLiteral("Creating executable file. Please wait..."));
    SetBusyCursor(true);
    TExeGen writer;
    const auto captionOf = [this](QWidget *tab) { return activeResultPages->tabText(activeResultPages->indexOf(tab)); };
    if (count > 1 && wizard.chkSaveAllGrids->isChecked()) {
        // Tabs are numbered from 1. A number without a tab, or a tab that holds no grid, is passed
        // over, so the report may hold fewer grids than the count.
        for (int n = 1; n <= count; ++n) {
            QWidget *tab = FindResultTab(n);
            auto *tabGrid = tab ? tab->findChild<TVirtualStringGrid *>() : nullptr;
            if (tabGrid)
                writer.AddGrid(tabGrid->GridModel(), captionOf(tab));
        }
    } else {
        // The grid's tag serves as its tab number here; the fixed caption covers a tab that is not
        // found.
        QWidget *tab = FindResultTab(grid->Tag());
        writer.AddGrid(grid->GridModel(), tab ? captionOf(tab) : QStringLiteral("Result set"));
    }

    // No password is ever written into a report: the viewer asks for it.
    QString connectionText;
    // For a report that is not dynamic the connection text stays empty.
    if (wizard.IsDynamic()) {
        if (wizard.chkUseExistingConnection->isChecked()) {
            if (connection && connection->UsesConnectionString())
                connectionText = ConnectionKey(connection.get());
            else if (connection)
                connectionText = QStringLiteral("DSN=") + ConnectionKey(connection.get()) + QStringLiteral(";UID=")
                    + ConnectionUser(connection.get());
        } else {
            connectionText = wizard.TypedConnectionString();
        }
    }
    const QString remarks = wizard.txtRemarks->toPlainText();
    // Splitting an empty string would give one empty line, so empty remarks are turned into an
    // empty list first.
    const QStringList remarkLines = remarks.isEmpty() ? QStringList() : remarks.split(QLatin1Char('\n'));
    const QString target = wizard.txtOutputFile->text().trimmed();
    const bool written = writer.WriteExecutable(connectionText, wizard.txtTitle->text(), remarkLines, target,
                                                GlobalResultsetFontName, GlobalResultsetFontSize,
                                                wizard.chkIncludeQuery->isChecked());
    // Reset before the result is tested, so the failure return leaves no busy cursor behind.
    ShowStatusMessage(QString());
    SetBusyCursor(false);
    if (!written) {
        ShowError(QStringLiteral("Unable to generate an executable file. Error: ") + writer.GetErrorText());
        return;
    }
    TfrmExeConf done(this);
    done.exec();
    if (done.chkOpenFolder->isChecked() && TfrmExeConf::openFolder)
        TfrmExeConf::openFolder(QFileInfo(target).absolutePath());
    // The conditions are tested left to right: the hook is called when the box is checked and a
    // hook is set, and the error appears when that call returns false.
    if (done.chkRunNow->isChecked() && TfrmExeConf::startReport
        && !TfrmExeConf::startReport(QFileInfo(target).absoluteFilePath()))
        ShowError(QStringLiteral("The report could not be started:\r\n") + QFileInfo(target).absoluteFilePath());
}
