#pragma once
#include "dbaccess/driverinstaller.h"

#include <QDialog>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

// "Tabrix ODBC Installer": the delivered drivers, each checked when it still
// needs registering, with Register, Unregister and Close. In a program whose
// file name lacks "tabrix" (the setup program) it checks once, after it is
// first shown, that the registered entries point into its Drivers folder.
class TfrmDriverInstaller : public QDialog
{
    Q_OBJECT
public:
    // `environment`: the connections' ODBC environment, which stays its
    // owner's; none gives the window one of its own.
    explicit TfrmDriverInstaller(QWidget *owner = nullptr, SQLHENV environment = SQL_NULL_HENV);
    ~TfrmDriverInstaller() override;

    TDriverInstaller &Installer() { return *m_installer; }
    // Fills the list from the installer's entries: registered ones unchecked.
    void LoadDriverList();
    // Shows the installer's marks again, keeping the check marks.
    void RefreshMarks();

    void btnInstallClick();
    void btnRemoveClick();
    void tmrMainTimer();

    QLabel *Label1 = nullptr;
    QLabel *lblTarget = nullptr;
    QListWidget *lstDrivers = nullptr;
    QPushButton *btnInstall = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnClose = nullptr;
    QTimer *tmrMain = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::vector<int> checkedEntries() const;

    std::unique_ptr<TDriverInstaller> m_installer;
    bool m_shownOnce = false;
};

// Makes "Register ODBC Drivers ..." and the start-up offer show this window.
void InstallDriverInstallerWindow();
