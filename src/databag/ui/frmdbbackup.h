#pragma once
#include "query/querytools.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TDBBackupRun;

// "Offline Backup": backs up the chosen kinds of objects of a query window's
// database (all, or those picked in the list) into one container file. The
// run uses a connection of its own on a worker thread; Stop ends it before
// its next object and no container is written then.
class TfrmDBBackup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBBackup(QWidget *owner = nullptr);
    ~TfrmDBBackup() override;

    int Execute(const TCatalogContext &context);
    void FillObjectList();
    // The kind flags of the checked boxes.
    int KindFlags() const;

    QCheckBox *chkTables = nullptr;
    QCheckBox *chkViews = nullptr;
    QCheckBox *chkStoredProcs = nullptr;
    QCheckBox *chkTriggers = nullptr;
    QRadioButton *rdbAllObjects = nullptr;
    QRadioButton *rdbSelectiveObjects = nullptr;
    QListWidget *lstObjects = nullptr;
    QLineEdit *txtOutputFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnBackup = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *pgbStatus = nullptr;

protected:
    bool event(QEvent *event) override;
    void reject() override;

private:
    void btnBackupClick();
    void RunBackup();

    TCatalogContext m_context;
    bool m_running = false;
    TDBBackupRun *m_run = nullptr; // the run in progress
    QString m_object;              // the object being worked on
};
