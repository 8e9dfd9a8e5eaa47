#pragma once
#include "dbaccess/dsnstore.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// One data source being added or changed: name, user or system scope, driver,
// description and the driver's keywords as name=value lines.
class TfrmDsnEntry : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDsnEntry(QWidget *owner = nullptr);

    // Fills the fields; an entry with an empty name is a new data source.
    void SetEntry(const TDsnEntry &entry);
    // The fields as an entry; false with `error` when a field is not valid.
    bool GetEntry(TDsnEntry *entry, QString *error) const;

    QLineEdit *txtName = nullptr;
    QComboBox *cmbScope = nullptr;
    QComboBox *cmbDriver = nullptr;
    QLineEdit *txtDescription = nullptr;
    QPlainTextEdit *txtKeywords = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void btnOkClick();
};

// "ODBC Data Sources": lists the user and system data sources and adds,
// changes and removes them. Tabrix's stand-in for an ODBC administrator.
class TfrmDsnEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDsnEditor(QWidget *owner = nullptr);

    // Reads the lists again.
    void RefreshList();

    // The commands of the buttons (the entry dialog runs modally).
    void AddDataSource();
    void EditDataSource();
    void RemoveDataSource();

    QTreeWidget *lstDataSources = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnClose = nullptr;

signals:
    // A data source was added, changed or removed.
    void DataSourcesChanged();

private:
    bool selected(DsnScope *scope, QString *name) const;
    void runEntryDialog(const TDsnEntry &start, const QString &oldName, DsnScope oldScope);
    void updateButtons();
};

// The data-source editor of the main window's "Open ODBC Manager ..." entry:
// one window, created on first use, shown without waiting.
TfrmDsnEditor *ShowDataSourceEditor(QWidget *owner);
