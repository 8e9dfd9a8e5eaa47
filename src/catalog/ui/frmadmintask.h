#pragma once
#include "catalog/admintask.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QWidget;
class QsciScintilla;
class TDBPlugin;
class TDirectDB;

// "Administrative Tasks": one control per parameter of a plug-in's task, laid
// out at the file's coordinates; the task's SQL is rebuilt whenever a
// control changes and run statement by statement on Execute.
class TfrmAdminTask : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAdminTask(QWidget *parent = nullptr);

    // Sets the window up for the named task and shows it modally. No
    // plug-in or no such task: returns at once.
    void Execute(TDirectDB *connection, TDBPlugin *plugin, const TPluginHolder &selected, const QString &taskName);

    void RebuildSql();
    bool CheckMandatoryFields();
    void CheckExclusiveParams(int ordinal);
    void RunSql();
    // What the generated controls hold, one entry per parameter of the task.
    QList<TAdminParamState> ParamStates() const;
    // The generated control of a parameter (null when none was created).
    QWidget *ParamControl(int ordinal) const;

    QLabel *pnlHeader = nullptr;
    QScrollArea *scrMain = nullptr;
    QWidget *scrContent = nullptr;
    QsciScintilla *txtQuery = nullptr;
    QPushButton *btnExecute = nullptr;
    QPushButton *btnClose = nullptr;
    QStatusBar *stbMain = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    int CreateParamControl(TAdminTaskParam *param);

    TDirectDB *m_connection = nullptr; // borrowed
    TDBPlugin *m_plugin = nullptr;     // borrowed
    TAdminTask *m_task = nullptr;      // the plug-in's
    TPluginHolder m_selected;
    QList<QWidget *> m_controls; // generated controls and caption labels
};
