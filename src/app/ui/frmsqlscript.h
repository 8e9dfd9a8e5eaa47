#pragma once
#include <QDialog>

class QFileDialog;
class QPushButton;
class QsciScintilla;

// A highlighting editor window for a whole script (generated DDL, task
// scripts) with Close, Save and Copy.
class TfrmSQLScript : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSQLScript(QWidget *owner = nullptr);

    // Shows `script` modally under `caption`; the edited text when closed
    // with Close, otherwise (close box) `script` unchanged.
    QString EditScript(const QString &caption, const QString &script);
    // The file that Save writes without asking.
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    QString FileName() const { return m_fileName; }

    QsciScintilla *txtMain = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCopy = nullptr;
    QFileDialog *dlgSave = nullptr;

private:
    void btnSaveClick();
    void btnCopyClick();
    bool writeTo(const QString &path);

    QString m_fileName;
};
