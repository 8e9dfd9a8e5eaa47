#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class TSchedTask;

// "Email Recipients/Sender": a task's own mail recipients and sender. The
// mail server is the global one of the options dialog.
class TfrmSchedEmail : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchedEmail(QWidget *owner = nullptr);

    // Shows the task's three texts modally; on OK stores them, unchanged,
    // into the task at once and returns true.
    bool Execute(TSchedTask *task);

    QLineEdit *txtEmailRecipient = nullptr;
    QLineEdit *txtEmailSenderName = nullptr;
    QLineEdit *txtEmailSenderAddress = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
