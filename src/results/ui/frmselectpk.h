#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;
struct TDBTableHolder;

// "Primary Key": asks which columns identify a row of a table that has no
// key. The choice is added to the table's catalog data and kept with it.
class TfrmSelectPK : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectPK(QWidget *parent = nullptr);
    // False when cancelled, or when nothing was chosen and every column was
    // declined as the key.
    bool Execute(TDBTableHolder *holder);

    QListWidget *lstMain = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
