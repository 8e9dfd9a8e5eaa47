#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The "SQL2Code Wizard": the SQL text as string-building code in Visual
// Basic, C# or Java. Changing the language or the variable name writes the
// code again.
class TfrmSql2Code : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSql2Code(QWidget *owner = nullptr);

    QComboBox *cmbLanguage = nullptr;
    QLineEdit *edtVariable = nullptr;
    QPlainTextEdit *txtCode = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnClose = nullptr;

    // Keeps the text and the parameter prefix, writes the code and shows the
    // window modally.
    void Execute(const QString &sql, const QString &paramPrefix);
    // The same without showing the window.
    void Load(const QString &sql, const QString &paramPrefix);
    void BuildCode();
    void btnCopyClick();

private:
    QString m_sql;
    QString m_prefix;
};
