#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDataBag;
class TDBPlugin;
class TDBTable;
class TDirectDB;

// "DataBag Wizard": writes one table into one DataBag file, with a row
// limit, progress and Stop. The write runs on a worker thread while the
// window holds the connection.
class TfrmDataBagCreator : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataBagCreator(QWidget *owner = nullptr);
    ~TfrmDataBagCreator() override;

    // Prepares the window for `table` (an empty folder: the DataBags folder
    // of the data folder) and shows it modally.
    void Execute(TDirectDB *db, TDBPlugin *plugin, TDBTable *table, const QString &folder);
    // Proceed: one write.
    void CreateBag();

    QLabel *pnlHeader = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *txtFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QLineEdit *txtMaxRows = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *pgbMain = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnProceed = nullptr;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void btnProceedClick();
    void btnBrowseClick();
    void OnDataBagProgress(int code, int percent);

    TDirectDB *m_db = nullptr;
    TDBPlugin *m_plugin = nullptr;
    TDBTable *m_table = nullptr;
    TDataBag *m_bag = nullptr; // while a write runs
};
