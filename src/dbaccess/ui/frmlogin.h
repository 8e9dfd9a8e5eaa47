#pragma once
#include "dbaccess/ui/dsneditor.h"
#include "dbaccess/connoptions.h"

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The data-source combo box: each item is a data-source list entry
// ("name|-|description"), drawn as the name in bold followed by "- " and the
// description in grey.
class TDsnComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TDsnComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "ODBC Data Source": what a new connection opens, a data source with user
// and password or a whole connection string, with the connection options
// and the database plug-in. Remembers the last choice in the settings and
// each data source's options in that data source's own section.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *owner = nullptr);
    ~TfrmLogin() override;

    // Fills the dialog, shows it modally and on OK writes the chosen data
    // source, user, password and options and the settings; returns false on
    // Cancel, writing nothing. A data source named in `dataSource` with an
    // empty `user` is chosen in place of the one chosen last.
    bool Execute(const QStringList &dataSourceList, QString *dataSource, QString *user, QString *password,
                 TConnOptions *options);

    // The name of a data-source list entry (the text before the first "|-|")
    // and its description (the text after it).
    static QString GetDsnPart(const QString &entry);
    static QString GetDescriptionPart(const QString &entry);

    void ShowOptions(bool hide);
    void ShowConnectionStringMode(bool on);
    void UpdateCatalogOptions();
    void FillPluginList();
    // Reads the data sources again and keeps the chosen one chosen, by name.
    void RefreshDsnList();
    // Opens the data-source editor; the dialog cannot be confirmed or closed
    // until it is closed, and then reads the data sources again.
    void RunOdbcAdministrator();

    bool OdbcAdminRunning() const { return m_odbcAdminRunning; }
    QString RememberedPluginAlias() const { return m_rememberedPluginAlias; }

    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *chkShowConnStr = nullptr;
    QLabel *lblDataSourceName = nullptr;
    TDsnComboBox *cmbDSN = nullptr;
    QPlainTextEdit *txtConnStr = nullptr;
    QLabel *lblUid = nullptr;
    QLineEdit *txtUID = nullptr;
    QLabel *lblPwd = nullptr;
    QLineEdit *txtPWD = nullptr;
    QCheckBox *chkRememberPass = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lblLoading = nullptr;
    QComboBox *cmbPluginList = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnStartOdbcMgr = nullptr;
    QPushButton *btnOptions = nullptr;
    QGroupBox *grpBottom = nullptr;
    QCheckBox *chkAutoCommit = nullptr;
    QCheckBox *chkServerSideCursor = nullptr;
    QCheckBox *chkEnableCatalogCaching = nullptr;
    QCheckBox *chkLoadCatalogAfterConnection = nullptr;

    // The editor opened by "ODBC Mgr." while it is open.
    TfrmDsnEditor *DataSourceEditor() const { return m_dsnEditor; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormCreate();
    void FormActivate();
    void cmbDSNClick();
    void chkServerSideCursorClick(QCheckBox *sender);
    void btnOkClick();
    void btnStartOdbcMgrClick();
    void selectPlugin();
    void setDsnItems(const QStringList &entries);
    bool refuseWhileAdministratorRuns();

    QString m_rememberedPluginAlias;
    bool m_odbcAdminRunning = false;
    bool m_dsnListStale = false;
    QPointer<TfrmDsnEditor> m_dsnEditor;
};

// Where the login dialog reads the data sources; by default the Driver
// Manager's list (TDirectDB::GetDataSourceList).
using DataSourceListSource = std::function<QStringList()>;
void SetLoginDataSourceSource(DataSourceListSource source);
QStringList LoginDataSourceList();

// Where the login dialog reads the aliases of the database plug-ins (the
// plug-in collection's aliases without "Generic ODBC"); none until the
// plug-ins are loaded by their own code.
using PluginAliasSource = std::function<QStringList()>;
void SetLoginPluginAliasSource(PluginAliasSource source);

// Makes the login dialog the prompt of every connection that must ask.
void InstallLoginPrompt();
// The login prompt, and the data-source editor behind the main menu's
// "Open ODBC Manager ...".
void InstallDataSourceWindows();
// The prompt itself: the data sources, the dialog (with "Remember Password"
// disabled when the setting "HideRememberPassword" is on) and its Execute.
bool RunLoginPrompt(QObject *owner, QString *dataSource, QString *user, QString *password, TConnOptions *options);
