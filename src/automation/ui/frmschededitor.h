#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TSchedTask;
class TTaskManager;

// "Schedule Task Editor": one scheduled task's name, type and files, its
// status mail, whether the program ends afterwards, and whether it takes over
// the current connection. Writes into the task only on OK (the e-mail dialog
// it opens writes its three texts at once).
class TfrmSchedEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchedEditor(QWidget *owner = nullptr);

    // The task list a new task's name is checked against (may be none).
    void SetTaskList(const TTaskManager *manager) { m_manager = manager; }
    // Shows the editor for `task` modally; true when closed with OK, the
    // dialog's values then being in the task. The caller sets the task's
    // current connection values first.
    bool Execute(TSchedTask *task);

    QLabel *lblHeading = nullptr;
    QLabel *lblDSN = nullptr;
    QLabel *lblUID = nullptr;
    QPushButton *btnUpdateConnectionParams = nullptr;
    QLineEdit *txtTaskName = nullptr;
    QComboBox *cmbTasks = nullptr;
    QComboBox *cmbEmailStatus = nullptr;
    QPushButton *btnConfigEmail = nullptr;
    QCheckBox *chkAttachOutput = nullptr;
    QCheckBox *chkInheritEmailSettings = nullptr;
    QCheckBox *chkAutoExit = nullptr;
    QWidget *pnlOne = nullptr;
    QLabel *lblOne1 = nullptr;
    QLineEdit *txtOne1 = nullptr;
    QPushButton *btnOne1 = nullptr;
    QWidget *pnlTwo = nullptr;
    QLabel *lblTwo1 = nullptr;
    QLineEdit *txtTwo1 = nullptr;
    QPushButton *btnTwo1 = nullptr;
    QLabel *lblTwo2 = nullptr;
    QLineEdit *txtTwo2 = nullptr;
    QPushButton *btnTwo2 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QFileDialog *dlgOpen = nullptr;

private:
    void FillChoices();
    void ShowTaskTypePanel();
    void Browse(QLineEdit *target, const QString &filter);
    void btnOne1Click();
    void txtTaskNameEdited(const QString &text);
    void btnUpdateConnectionParamsClick();
    void btnConfigEmailClick();
    void chkInheritEmailSettingsClick(bool checked);
    void btnOkClick();
    // The dialog's values put into `task` as OK stores them.
    void StoreInto(TSchedTask *task) const;

    TSchedTask *m_task = nullptr;
    const TTaskManager *m_manager = nullptr;
    bool m_update = false;
    bool m_filling = false;
};
