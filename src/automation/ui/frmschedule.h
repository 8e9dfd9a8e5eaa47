#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// "Schedule": the triggers of one work item (daily, weekly, monthly, every N
// minutes or a cron expression, each kept as a cron expression), whether it
// is enabled, and its maximum run time. OK stores them in the work item and
// its crontab lines; a refused store is shown and the dialog stays open.
// Account and password are not asked: cron runs a line as the crontab's
// owner.
class TfrmSchedule : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchedule(QWidget *owner = nullptr);

    // Loads the work item of the task `name`; false (message shown) when it
    // cannot be read.
    bool Load(const QString &name);

    // The expression the trigger controls describe; empty with *error when
    // they describe none.
    QString CurrentExpression(QString *error) const;
    QStringList Triggers() const;

    QLabel *lblTask = nullptr;
    QListWidget *lstTriggers = nullptr;
    QPushButton *btnRemoveTrigger = nullptr;
    QComboBox *cmbKind = nullptr;
    QTimeEdit *tmeAt = nullptr;
    QList<QCheckBox *> chkDays; // Sunday first
    QSpinBox *spnDay = nullptr;
    QSpinBox *spnMinutes = nullptr;
    QLineEdit *txtCron = nullptr;
    QLabel *lblNextRuns = nullptr;
    QPushButton *btnAddTrigger = nullptr;
    QCheckBox *chkEnabled = nullptr;
    QCheckBox *chkMaxRunTime = nullptr;
    QSpinBox *spnMaxRunTime = nullptr; // minutes
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void KindChanged();
    void ShowNextRuns();
    void btnAddTriggerClick();
    void btnOkClick();

    QString m_name;
};

// Opens the "Schedule" dialog of the task's work item over `parent` (may be
// none) and returns when it is closed; true when the schedule was stored.
bool EditWorkItem(const QString &name, QWidget *parent);
