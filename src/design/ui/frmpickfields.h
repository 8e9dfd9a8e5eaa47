#pragma once
#include <QDialog>

class QLabel;
class QListWidget;
class TDirectDB;

// "List of fields": the columns of one table; the line selected when the
// dialog closes is the choice.
class TfrmPickFields : public QDialog
{
public:
    explicit TfrmPickFields(QWidget *owner = nullptr);

    // Fills the list once (while it is empty and the connection is
    // connected), shows the dialog modally and returns the selected column's
    // name, or "" when none is selected.
    QString PickField(TDirectDB *connection, const QString &tableName);

private:
    QLabel *lblTableName;
    QListWidget *lstMain;
};
