#pragma once
#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TDBTableCollection;
class TDirectDB;

// "List of tables": lists the tables and views of a catalog or of a
// connection and hands each chosen table, owner and name apart, to a target
// window by message 3031 (lParam: a TTableNameMessage valid during the send).
class TfrmPickTables : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPickTables(QWidget *owner = nullptr);

    // The catalog's tables (system tables left out by the setting); the
    // owner list is hidden. Shown modally.
    void Execute(TDBTableCollection *tables, QObject *target, bool showAddAll);
    // The connection's tables and views with the owner filter. A picker
    // filled before shows its earlier list and owner choice again. Shown modally.
    void FillTables(TDirectDB *connection, QObject *target, bool showAddAll);
    // Lets the user choose one table; its qualified name, empty when none
    // was chosen. `owner` and `name` (optional) receive it apart.
    QString PickOneTable(TDirectDB *connection, QString *owner = nullptr, QString *name = nullptr);

    // The list as it stands: the listed tables' qualified names.
    QStringList ListedNames() const;
    // How often the owner setting was read (once per filled list).
    int OwnerSettingReads() const { return m_ownerSettingReads; }

private:
    void Fill(TDirectDB *connection, const QString &owner);
    void AddItem(const QString &owner, const QString &name);
    // `count` > 0: the row is one of that many sent together.
    void SendTableName(int row, int count = 0);
    void btnAddClick();
    void btnAddAllClick();
    void cmbUsersClick(int index);
    void lstMainDblClick();
    int ShowModal();

    QPointer<QObject> m_target;
    TDirectDB *m_connection = nullptr;
    int m_ownerSettingReads = 0;
    QLabel *Label2;
    QComboBox *cmbUsers;
    QListWidget *lstMain;
    QPushButton *btnAdd;
    QPushButton *btnAddAll;
    QPushButton *btnClose;
};
