#pragma once
#include <QDialog>

class QPushButton;
class QsciScintilla;
class TDirectDB;

// "Custom Query Runner": shows a script put together from plug-in queries,
// lets the user change it and runs it statement by statement on the given
// connection; the editor then holds the outcome.
class TfrmCustomQuery : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCustomQuery(QWidget *parent = nullptr);

    // Shows `script` under `caption` modally; returns when the window closes.
    void Execute(TDirectDB *connection, const QString &script, const QString &caption);
    void RunScript();

    QsciScintilla *txtQuery = nullptr;
    QPushButton *btnExecute = nullptr;
    QPushButton *btnClose = nullptr;

private:
    TDirectDB *m_connection = nullptr; // borrowed
};
