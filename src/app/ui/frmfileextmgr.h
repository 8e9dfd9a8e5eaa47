#pragma once
#include "app/fileextensions.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// "Tabrix File Extension Manager": lists the program's file types, shows
// which open with this program and registers one or all of them.
class TfrmFileExtMgr : public QDialog
{
    Q_OBJECT
public:
    // `programPath`: the program to register (empty: the running program).
    explicit TfrmFileExtMgr(QWidget *owner = nullptr, const QString &programPath = QString());

    const QList<TExtensionData> &Entries() const { return m_entries; }
    void btnFixClick();
    void btnFixAllClick();

    QLabel *lblHeader = nullptr;
    QListWidget *lstMain = nullptr;
    QLabel *lblExtValue = nullptr;
    QLabel *lblExePath = nullptr;
    QPushButton *btnFix = nullptr;
    QPushButton *btnFixAll = nullptr;
    QPushButton *btnClose = nullptr;

private:
    bool registerEntry(int index);
    void refreshRow(int index);
    void ShowDetails();

    QString m_programPath;
    QList<TExtensionData> m_entries;
};
