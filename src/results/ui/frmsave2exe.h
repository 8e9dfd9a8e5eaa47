#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class TDirectDB;

// The settings of a stand-alone report, page by page: static or dynamic, the
// connection string of a dynamic one, then title, remarks, SQL text, all
// grids or one, and the output file.
class TfrmSave2Exe : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSave2Exe(QWidget *parent = nullptr);

    QStackedWidget *pages = nullptr;
    QWidget *tbExeType = nullptr;
    QWidget *tbConnString = nullptr;
    QWidget *tbParameters = nullptr;
    QToolButton *btnStatic = nullptr;
    QToolButton *btnDynamic = nullptr;
    QLabel *lblStatic = nullptr;
    QLabel *lblDynamic = nullptr;
    QTextEdit *txtPrerequites = nullptr;
    QPlainTextEdit *txtConnString = nullptr;
    QPushButton *btnHelpConnect = nullptr;
    QCheckBox *chkUseExistingConnection = nullptr;
    QLabel *lblHeader = nullptr;
    QLineEdit *txtTitle = nullptr;
    QPlainTextEdit *txtRemarks = nullptr;
    QCheckBox *chkIncludeQuery = nullptr;
    QCheckBox *chkSaveAllGrids = nullptr;
    QLineEdit *txtOutputFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;

    // The connection string proposed on the connection page (its password
    // attributes are dropped).
    QString defaultConnectionString;

    // Prepares the pages for `connection` (not owned) and shows the wizard
    // modally; true when it was closed with Finish.
    bool Execute(TDirectDB *connection, const QString &driverName);

    bool IsDynamic() const;
    // The connection string typed on the connection page, without password.
    QString TypedConnectionString() const;

    void btnNextClick() { MovePage(true); }
    void btnBackClick() { MovePage(false); }
    void MovePage(bool forward);
    void btnBrowseClick();
    void chkUseExistingConnectionClick();
    void btnHelpConnectClick();

private:
    void ShowPage(QWidget *page, bool back, bool next, bool finish);

    TDirectDB *m_connection = nullptr;
};
