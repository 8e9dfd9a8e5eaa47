#pragma once
#include "query/querytools.h"

#include <QDialog>

#include <atomic>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;
class TDataBag;

// "DataBag Creator": one DataBag per checked table or view of a query
// window's cached catalog, into one folder, with overwrite prompts and the
// message log. Each write runs on a worker thread.
class TfrmDataBagsExporter : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataBagsExporter(QWidget *owner = nullptr);
    ~TfrmDataBagsExporter() override;

    void Execute(const TCatalogContext &context);
    void FillObjectList();
    // Export: one run over the checked lines.
    void exportData();

    QCheckBox *chkTables = nullptr;
    QCheckBox *chkViews = nullptr;
    QLineEdit *txtFolder = nullptr;
    QPushButton *btnBrowse = nullptr;
    QCheckBox *chkOverwrite = nullptr;
    QListWidget *lstObjects = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *pgbMain = nullptr;
    QStatusBar *stbMain = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    bool event(QEvent *event) override;
    void reject() override;

private:
    void btnExportClick();
    void SelectAll();
    void ToggleSelection();
    void ShowProgress(int total, int done);

    TCatalogContext m_context;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    TDataBag *m_bag = nullptr; // the bag being written
};
