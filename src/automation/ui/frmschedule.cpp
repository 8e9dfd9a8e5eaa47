/*
 * Builds a work item's list of cron expressions from simple controls and stores it together with
 * the enabled flag and the run time limit. EditWorkItem runs one dialog: Load has to succeed
 * first, as it fills the list and sets the name that btnOkClick stores under. CurrentExpression
 * turns the controls into one expression for both the preview in ShowNextRuns and the list in
 * btnAddTriggerClick. Only the list is stored, so a trigger set up in the controls but not added
 * is dropped on OK.
 */
#include "automation/ui/frmschedule.h"
#include "app/msgbox.h"
#include "automation/scheduletrigger.h"
#include "automation/wintaskscheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The values are the row numbers of cmbKind, so their order must match the addItems call in the
// constructor. A kind inserted in one place only would shift the meaning of those after it.
enum { KindDaily, KindWeekly, KindMonthly, KindEvery, KindCron };
// Marks "no limit" in a work item's maximum run time, which is otherwise a number of milliseconds.
constexpr quint32 kNoLimit = 0xFFFFFFFF;
} // namespace

TfrmSchedule::TfrmSchedule(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSchedule"));
    setWindowTitle(QStringLiteral("Schedule"));
    resize(460, 480);

    lblTask = new QLabel(this);
    lblTask->setObjectName(QStringLiteral("lblTask"));
    lstTriggers = new QListWidget(this);
    lstTriggers->setObjectName(QStringLiteral("lstTriggers"));
    btnRemoveTrigger = new QPushButton(QStringLiteral("&Remove Trigger"), this);
    btnRemoveTrigger->setObjectName(QStringLiteral("btnRemoveTrigger"));

    auto *add = new QGroupBox(QStringLiteral("New trigger"), this);
    cmbKind = new QComboBox(add);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    cmbKind->addItems({QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                       QStringLiteral("Every N minutes"), QStringLiteral("Cron expression")});
    tmeAt = new QTimeEdit(QTime(0, 0), add);
    tmeAt->setObjectName(QStringLiteral("tmeAt"));
    tmeAt->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *days = new QHBoxLayout;
    const QLocale locale;
    // The boxes are numbered from Sunday = 0, while QLocale counts Monday = 1 to Sunday = 7. Only
    // d = 0 therefore needs mapping, to 7; d = 1 is Monday in both. The position in chkDays is the
    // day number that CurrentExpression passes on.
    for (int d = 0; d < 7; ++d) {
        auto *box = new QCheckBox(locale.dayName(d == 0 ? 7 : d, QLocale::ShortFormat), add);
        box->setObjectName(QStringLiteral("chkDay%1").arg(d));
        chkDays << box;
        days->addWidget(box);
    }
    spnDay = new QSpinBox(add);
    spnDay->setObjectName(QStringLiteral("spnDay"));
    spnDay->setRange(1, 31);
    spnMinutes = new QSpinBox(add);
    spnMinutes->setObjectName(QStringLiteral("spnMinutes"));
    spnMinutes->setRange(1, 1440);
    spnMinutes->setValue(15);
    txtCron = new QLineEdit(add);
    txtCron->setObjectName(QStringLiteral("txtCron"));
    txtCron->setPlaceholderText(QStringLiteral("minute hour day month weekday"));
    lblNextRuns = new QLabel(add);
    lblNextRuns->setObjectName(QStringLiteral("lblNextRuns"));
    lblNextRuns->setWordWrap(true);
    // Room for the expression and five runs, so that the dialog keeps its layout.
    lblNextRuns->setMinimumHeight(6 * lblNextRuns->fontMetrics().lineSpacing());
    lblNextRuns->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnAddTrigger = new QPushButton(QStringLiteral("&Add Trigger"), add);
    btnAddTrigger->setObjectName(QStringLiteral("btnAddTrigger"));
    auto *grid = new QGridLayout(add);
    grid->addWidget(new QLabel(QStringLiteral("Run:"), add), 0, 0);
    grid->addWidget(cmbKind, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("At:"), add), 1, 0);
    grid->addWidget(tmeAt, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("On days:"), add), 2, 0);
    grid->addLayout(days, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Day of the month:"), add), 3, 0);
    grid->addWidget(spnDay, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Every (minutes):"), add), 4, 0);
    grid->addWidget(spnMinutes, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cron expression:"), add), 5, 0);
    grid->addWidget(txtCron, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Next runs:"), add), 6, 0, Qt::AlignTop);
    grid->addWidget(lblNextRuns, 6, 1);
    grid->addWidget(btnAddTrigger, 7, 1, Qt::AlignRight);

    chkEnabled = new QCheckBox(QStringLiteral("Enabled (the task runs at the times above)"), this);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkMaxRunTime = new QCheckBox(QStringLiteral("Stop the task if it runs longer than (minutes):"), this);
    chkMaxRunTime->setObjectName(QStringLiteral("chkMaxRunTime"));
    spnMaxRunTime = new QSpinBox(this);
    spnMaxRunTime->setObjectName(QStringLiteral("spnMaxRunTime"));
    spnMaxRunTime->setRange(1, 71582); // what fits in 32 bits of milliseconds
    spnMaxRunTime->setValue(72 * 60);
    auto *limit = new QHBoxLayout;
    limit->addWidget(chkMaxRunTime);
    limit->addWidget(spnMaxRunTime);
    limit->addStretch(1);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTask);
    layout->addWidget(new QLabel(QStringLiteral("Triggers:"), this));
    auto *list = new QHBoxLayout;
    list->addWidget(lstTriggers, 1);
    list->addWidget(btnRemoveTrigger, 0, Qt::AlignTop);
    layout->addLayout(list);
    layout->addWidget(add);
    layout->addWidget(chkEnabled);
    layout->addLayout(limit);
    layout->addLayout(buttons);

    connect(cmbKind, &QComboBox::currentIndexChanged, this, &TfrmSchedule::KindChanged);
    connect(tmeAt, &QTimeEdit::timeChanged, this, &TfrmSchedule::ShowNextRuns);
    for (QCheckBox *box : chkDays)
        connect(box, &QCheckBox::toggled, this, &TfrmSchedule::ShowNextRuns);
    connect(spnDay, &QSpinBox::valueChanged, this, &TfrmSchedule::ShowNextRuns);
    connect(spnMinutes, &QSpinBox::valueChanged, this, &TfrmSchedule::ShowNextRuns);
    connect(txtCron, &QLineEdit::textChanged, this, &TfrmSchedule::ShowNextRuns);
    connect(chkMaxRunTime, &QCheckBox::toggled, spnMaxRunTime, &QWidget::setEnabled);
    connect(btnAddTrigger, &QPushButton::clicked, this, &TfrmSchedule::btnAddTriggerClick);
    // Deleting a QListWidgetItem also takes it out of its list. With no current row the pointer is
    // null and the delete does nothing.
    connect(btnRemoveTrigger, &QPushButton::clicked, this, [this] { delete lstTriggers->currentItem(); });
    connect(btnOk, &QPushButton::clicked, this, &TfrmSchedule::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The first kind was already current before the signals were connected, so no signal has set
    // up the controls. This call enables those of the first kind and fills the preview.
    KindChanged();
}

bool TfrmSchedule::Load(const QString &name)
{
    m_name = name;
    TWinTaskScheduler scheduler;
    TTaskParams params;
    QString stored;
    // Besides being readable, the work item must hand back exactly the requested name. On a
    // mismatch the scheduler may have no message, and the general text is shown instead.
    if (!scheduler.ReadWorkItem(name, &params, &stored) || stored != name) {
        ShowError(scheduler.GetMessage().isEmpty() ? QStringLiteral("The work item %1 cannot be opened.").arg(name)
                                                   : scheduler.GetMessage());
        return false;
    }
    lblTask->setText(QStringLiteral("Task: ") + name);
    lstTriggers->clear();
    lstTriggers->addItems(params.triggers);
    chkEnabled->setChecked(params.enabled);
    const bool limited = params.maxRunTime != kNoLimit;
    chkMaxRunTime->setChecked(limited);
    // Set directly because toggled is emitted only on a change. The box starts unchecked and the
    // spin box enabled, so loading an item without a limit would emit nothing and leave the
    // minutes editable.
    spnMaxRunTime->setEnabled(limited);
    // Whole minutes are shown, rounded down but never below 1: 90000 ms gives 1, and 30000 ms
    // gives 0 and is raised to 1. Without a limit the spin box keeps its value as a proposal for
    // when the box is ticked.
    if (limited)
        spnMaxRunTime->setValue(std::max(1, int(params.maxRunTime / 60000)));
    return true;
}

// The disabled controls of the other kinds are not read, so they keep their values without
// affecting the result. An empty result is the sign of failure that both callers test for.
QString TfrmSchedule::CurrentExpression(QString *error) const
{
    switch (cmbKind->currentIndex()) {
    case KindDaily:
        return DailyTrigger(tmeAt->time());
    case KindWeekly: {
        QList<int> days;
        for (int d = 0; d < chkDays.size(); ++d)
            if (chkDays[d]->isChecked())
                days << d;
        return WeeklyTrigger(days, tmeAt->time(), error);
    }
    case KindMonthly:
        return MonthlyTrigger(spnDay->value(), tmeAt->time(), error);
    case KindEvery:
        return EveryMinutesTrigger(spnMinutes->value(), error);
    default: {
        // Collapsing runs of blanks gives equal expressions the same text, which the duplicate
        // check in btnAddTriggerClick relies on: "0  5 * * *" becomes "0 5 * * *".
        const QString text = txtCron->text().simplified();
        // Asking for one run tests the typed text. A well-formed expression can still have no run,
        // such as "0 0 30 2 *" for 30 February; if no error text was given then, one is supplied
        // here so that the user sees a reason.
        if (NextRuns(text, QDateTime::currentDateTime(), 1, error).isEmpty()) {
            if (error && error->isEmpty())
                *error = QStringLiteral("The expression has no run within five years.");
            return QString();
        }
        return text;
    }
    }
}

QStringList TfrmSchedule::Triggers() const
{
    QStringList triggers;
    for (int i = 0; i < lstTriggers->count(); ++i)
        triggers << lstTriggers->item(i)->text();
    return triggers;
}

// tmeAt serves three kinds, the other controls one each. The preview is refreshed at the end
// because a new kind changes the expression although no value was edited.
void TfrmSchedule::KindChanged()
{
    const int kind = cmbKind->currentIndex();
    tmeAt->setEnabled(kind == KindDaily || kind == KindWeekly || kind == KindMonthly);
    for (QCheckBox *box : chkDays)
        box->setEnabled(kind == KindWeekly);
    spnDay->setEnabled(kind == KindMonthly);
    spnMinutes->setEnabled(kind == KindEvery);
    txtCron->setEnabled(kind == KindCron);
    ShowNextRuns();
}

void TfrmSchedule::ShowNextRuns()
{
    QString error;
    const QString expression = CurrentExpression(&error);
    if (expression.isEmpty()) {
        lblNextRuns->setText(error);
        return;
    }
    const QLocale locale = QLocale::system();
    // The expression and at most five runs make up to six lines, the number the constructor
    // reserves height for. Changing the count here means changing it there as well.
    QStringList lines{expression};
    for (const QDateTime &run : NextRuns(expression, QDateTime::currentDateTime(), 5))
        lines << locale.toString(run, QLocale::ShortFormat);
    lblNextRuns->setText(lines.join(QLatin1Char('\n')));
}

void TfrmSchedule::btnAddTriggerClick()
{
    QString error;
    const QString expression = CurrentExpression(&error);
    if (expression.isEmpty()) {
        ShowError(error);
        return;
    }
    // Compares the texts, so adding the same daily time twice leaves one row. Two differently
    // written expressions with the same runs both stay.
    if (!Triggers().contains(expression))
        lstTriggers->addItem(expression);
}

void TfrmSchedule::btnOkClick()
{
    // The spin box ends at 71582 because 71582 * 60000 = 4294920000 still fits in 32 bits, while
    // 71583 minutes would wrap round to a tiny limit. The largest product is also below kNoLimit,
    // so a real limit cannot be taken for none.
    const quint32 limit = chkMaxRunTime->isChecked() ? quint32(spnMaxRunTime->value()) * 60000u : kNoLimit;
    TWinTaskScheduler scheduler;
    if (!scheduler.SetSchedule(m_name, Triggers(), chkEnabled->isChecked(), limit)) {
        ShowError(scheduler.GetMessage());
        return;
    }
    accept();
}

// When Load fails it has already shown its message and the dialog never appears. A false result
// therefore means either that or Cancel, and the caller need not report anything.
bool EditWorkItem(const QString &name, QWidget *parent)
{
    TfrmSchedule dialog(parent);
    if (!dialog.Load(name))
        return false;
    return dialog.exec() == QDialog::Accepted;
}
