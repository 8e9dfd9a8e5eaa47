#pragma once
#include "transfer/statusholder.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TDBTableCollection;
class TDirectDB;

// "Export to INSERT statements": one INSERT script file per ticked table of
// the catalog, in an output folder. The tables are scripted on a worker
// thread; Stop ends the current table after its current row and skips the
// rest.
class TfrmMultiInsert : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMultiInsert(QWidget *parent = nullptr);

    void Execute(const TDBTableCollection *tables, TDirectDB *connection);
    // Fills the list (tables and synonyms, not views) without showing.
    void Prepare(const TDBTableCollection *tables, TDirectDB *connection);
    // The start and stop button's handler.
    void StartOrStop();

    // The script file of a table in `folder`: "." and blanks become "_", and
    // so does every character but letters, digits, "_", "." and "-"; no
    // leading "."; "_2", "_3" ... when `taken` already holds the name.
    static QString ScriptFileName(const QString &folder, const QString &table, QStringList *taken);

    // What the last run told (the final box's text) and the percentages shown.
    QString LastMessage() const { return m_lastMessage; }
    QList<int> ProgressSteps() const { return m_progressSteps; }

    QListWidget *lstTables = nullptr;
    QMenu *ppmMain = nullptr;
    QLineEdit *txtOutputDirectory = nullptr;
    QPushButton *btnBrowse = nullptr;
    QCheckBox *chkCreateTable = nullptr;
    QPushButton *btnStart = nullptr, *btnClose = nullptr;
    QProgressBar *pgbMain = nullptr;
    QLabel *lblStatus2 = nullptr, *lblStatus = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

private:
    void RunExport();
    void SetAllTicked(bool on);

    TDirectDB *m_connection = nullptr;
    TStatusHolder m_holder;
    bool m_running = false;
    QString m_lastMessage;
    QList<int> m_progressSteps;
};
