#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Edit SQL": a plain-text editor for one text with OK and an optional
// Cancel. Callers that show a log caption it "Error Log" and hide Cancel.
class TfrmSQL : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSQL(QWidget *owner = nullptr);

    // Shows `text` modally; the edited text when closed with OK, otherwise
    // `text` unchanged.
    QString EditText(const QString &text, bool showCancel);

    QPlainTextEdit *txtMain = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
