/*
 * Builds a modal window from the parameter list of a plug-in's task and keeps an SQL text in step
 * with it. Execute finds the task and has the controls created; ParamStates turns them back into
 * plain values, from which RebuildSql writes the pane and the two checks judge the input. The pane
 * is what counts in the end: RunSql sends its text, hand edits included, and the next change of a
 * control overwrites them. Each control is tied to its parameter by an ordinal kept as a Qt
 * property.
 */
#include "catalog/ui/frmadmintask.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "catalog/dbplugin.h"
#include "catalog/scriptrun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {
// Dynamic property holding a parameter's ordinal on its control. Captions do not carry it, so
// isValid() tells the two apart.
const char *const kOrdinal = "tabrixOrdinal";
}

// Builds the frame that is the same for all tasks; the controls of a task are added by Execute.
TfrmAdminTask::TfrmAdminTask(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAdminTask"));
    setWindowTitle(QStringLiteral("Administrative Tasks"));
    resize(482, 461);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlHeader = new QLabel(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(31);
    pnlHeader->setStyleSheet(QStringLiteral("font-family: Arial; font-size: 13px; font-weight: bold; color: grey;"));
    layout->addWidget(pnlHeader);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    scrMain = new QScrollArea(splitter);
    scrMain->setObjectName(QStringLiteral("scrMain"));
    scrContent = new QWidget;
    scrContent->setObjectName(QStringLiteral("scrContent"));
    // The scroll area does not resize its widget by default, so scrContent keeps the size
    // CreateControls gives it and scroll bars appear when that exceeds the view.
    scrMain->setWidget(scrContent);
    txtQuery = new QsciScintilla(splitter);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    splitter->addWidget(scrMain);
    splitter->addWidget(txtQuery);
    splitter->setSizes({240, 160});
    layout->addWidget(splitter, 1);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(63);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnExecute = new QPushButton(QStringLiteral("&Execute"), panel);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnClose = new QPushButton(QStringLiteral("&Close"), panel);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnExecute);
    buttons->addWidget(btnClose);
    panelLayout->addLayout(buttons);
    stbMain = new QStatusBar(panel);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setSizeGripEnabled(false);
    panelLayout->addWidget(stbMain);
    layout->addWidget(panel);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmAdminTask::RunSql);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAdminTask::Execute(TDirectDB *connection, TDBPlugin *plugin, const TPluginHolder &selected,
                            const QString &taskName)
{
    // Stored before CreateControls runs, because resolving values and filling lists there reads
    // the connection and the selected object.
    m_connection = connection;
    m_plugin = plugin;
    m_selected = selected;
    m_task = plugin ? plugin->FindAdminTask(taskName) : nullptr;
    if (!m_task)
        return;
    ApplyEditorSettings(txtQuery);
    pnlHeader->setText(QStringLiteral("   ") + m_task->title);
    CreateControls();
    // The pane shows the task's SQL from the start, also for a task without
    // parameters (nothing would run otherwise).
    RebuildSql();
    exec();
    // The controls are children of scrContent and would otherwise stay until the window is
    // destroyed. Removing them here lets the same window show another task without old controls
    // among the new ones.
    qDeleteAll(m_controls);
    m_controls.clear();
}

void TfrmAdminTask::CreateControls()
{
    int greatest = 0;
    int right = 0;
    for (TAdminTaskParam *param : std::as_const(m_task->params)) {
        // A parameter with unreadable bounds gives -1, which the maximum ignores.
        const int bottom = CreateParamControl(param);
        greatest = qMax(greatest, bottom);
    }
    // QRect::right() is left + width - 1: a control at 10 with width 100 gives 109, and the + 1
    // makes it the 110 needed.
    for (const QWidget *control : std::as_const(m_controls))
        right = qMax(right, control->geometry().right() + 1);
    scrContent->resize(qMax(right, 1), qMax(greatest, 1));
    resize(width(), AdminTaskWindowHeight(greatest));
    // Tab order: the controls that take the focus, by their parameter's tabOrder.
    QList<QWidget *> focusable;
    // Labels take no focus and captions have no ordinal, so input controls remain. The sort relies
    // on each ordinal leading back to a parameter of this task.
    for (QWidget *control : std::as_const(m_controls)) {
        if (control->focusPolicy() != Qt::NoFocus && control->property(kOrdinal).isValid())
            focusable << control;
    }
    // A stable sort keeps parameters with equal tabOrder in the order the task lists them.
    std::stable_sort(focusable.begin(), focusable.end(), [this](QWidget *a, QWidget *b) {
        return m_task->FindParam(a->property(kOrdinal).toInt())->tabOrder
               < m_task->FindParam(b->property(kOrdinal).toInt())->tabOrder;
    });
    for (int i = 1; i < focusable.size(); ++i)
        setTabOrder(focusable.at(i - 1), focusable.at(i));
}

// Creates the control of one parameter, and its caption if it has one. Returns the lower edge, so
// top 40 and height 25 give 65, or -1 when the bounds cannot be read and nothing is created.
int TfrmAdminTask::CreateParamControl(TAdminTaskParam *param)
{
    int left = 0, top = 0, width = 0, height = 0;
    if (!TAdminTaskParam::ParseBounds(param->bounds, &left, &top, &width, &height)) {
        DebugLog(QStringLiteral("Unable to read value for [bound] variable from plugin"));
        return -1;
    }
    const QString &kind = param->control;
    QWidget *control = nullptr;
    if (kind == QLatin1String("checkbox")) {
        auto *box = new QCheckBox(param->ResolveValue(m_selected), scrContent);
        // clicked, like activated and textEdited below, is sent for the user's actions and not for
        // values set by code.
        connect(box, &QCheckBox::clicked, this, &TfrmAdminTask::RebuildSql);
        control = box;
    } else if (kind == QLatin1String("combobox")) {
        auto *box = new QComboBox(scrContent);
        box->setEditable(false);
        QStringList items;
        param->FillItems(m_connection, m_selected, &items);
        box->addItems(items);
        // Adding items to an empty box selects the first one. Going back to -1 makes ParamStates
        // report no choice until the user makes one.
        box->setCurrentIndex(-1);
        connect(box, &QComboBox::activated, this, &TfrmAdminTask::RebuildSql);
        control = box;
    } else if (kind == QLatin1String("editbox")) {
        auto *edit = new QLineEdit(param->ResolveValue(m_selected), scrContent);
        connect(edit, &QLineEdit::textEdited, this, &TfrmAdminTask::RebuildSql);
        control = edit;
    } else if (kind == QLatin1String("listbox") || kind == QLatin1String("checklistbox")) {
        auto *list = new QListWidget(scrContent);
        QStringList items;
        param->FillItems(m_connection, m_selected, &items);
        list->addItems(items);
        if (kind == QLatin1String("checklistbox")) {
            list->setSelectionMode(QAbstractItemView::NoSelection);
            for (int i = 0; i < list->count(); ++i) {
                list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsUserCheckable);
                list->item(i)->setCheckState(Qt::Unchecked);
            }
            // itemChanged is also sent when code sets a check state. Connected before the loop, it
            // would rebuild the SQL for each item while later controls do not exist yet.
            connect(list, &QListWidget::itemChanged, this, &TfrmAdminTask::RebuildSql);
        } else {
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            connect(list, &QListWidget::itemSelectionChanged, this, &TfrmAdminTask::RebuildSql);
        }
        // Both list kinds are a QListWidget; this mark tells ParamStates whether to read check
        // marks or the selection.
        list->setProperty("checkList", kind == QLatin1String("checklistbox"));
        control = list;
    } else if (kind == QLatin1String("label")) {
        control = new QLabel(param->ResolveValue(m_selected), scrContent);
    } else {
        // An unknown kind creates nothing, yet its bounds still count for the window's height.
        return top + height;
    }
    control->setObjectName(QStringLiteral("param%1").arg(param->ordinal));
    control->setGeometry(left, top, width, height);
    // Width 0 hides the control without dropping it: ParamStates still reads its value, so it can
    // feed the SQL unseen.
    control->setVisible(width != 0);
    control->setToolTip(param->hint);
    control->setProperty(kOrdinal, param->ordinal);
    if (kind != QLatin1String("label"))
        control->installEventFilter(this);
    m_controls << control;
    int labelLeft = 0, labelTop = 0, labelWidth = 0, labelHeight = 0;
    // A missing or unreadable caption position leaves out the caption alone; the control stays.
    if (!param->labelBounds.isEmpty()
        && TAdminTaskParam::ParseBounds(param->labelBounds, &labelLeft, &labelTop, &labelWidth, &labelHeight)) {
        auto *caption = new QLabel(param->label, scrContent);
        caption->setObjectName(QStringLiteral("label%1").arg(param->ordinal));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setGeometry(labelLeft, labelTop, labelWidth, labelHeight);
        // A property that is not set reads as 0, so without this mark ParamControl could return a
        // caption for the parameter with ordinal 0.
        caption->setProperty("tabrixCaption", true);
        m_controls << caption;
    }
    return top + height;
}

// Gaining the focus shows the control's hint in the status bar, losing it checks for exclusive
// parameters. The event is passed on either way, so the controls behave as usual.
bool TfrmAdminTask::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto *control = qobject_cast<QWidget *>(watched);
        stbMain->showMessage(control ? control->toolTip() : QString());
    } else if (event->type() == QEvent::FocusOut && m_task && isVisible()
               && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason
               && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        // Focus moving inside the window; closing it, or switching to
        // another window, asks nothing.
        const QVariant ordinal = watched->property(kOrdinal);
        if (ordinal.isValid())
            CheckExclusiveParams(ordinal.toInt());
    }
    return QDialog::eventFilter(watched, event);
}

QWidget *TfrmAdminTask::ParamControl(int ordinal) const
{
    for (QWidget *control : m_controls) {
        if (!control->property("tabrixCaption").toBool() && control->property(kOrdinal).toInt() == ordinal)
            return control;
    }
    return nullptr;
}

// The entries follow the order of m_task->params. A parameter without a control still gets its
// entry, with exists false, so positions in both lists agree.
QList<TAdminParamState> TfrmAdminTask::ParamStates() const
{
    QList<TAdminParamState> states;
    if (!m_task)
        return states;
    for (const TAdminTaskParam *param : m_task->params) {
        TAdminParamState state;
        QWidget *control = ParamControl(param->ordinal);
        state.exists = control != nullptr;
        if (auto *box = qobject_cast<QCheckBox *>(control)) {
            state.text = box->text();
            state.checked = box->isChecked();
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            state.chosen = combo->currentIndex();
            state.text = combo->currentText();
        } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            state.text = edit->text();
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            state.text = label->text();
        } else if (auto *list = qobject_cast<QListWidget *>(control)) {
            const bool checkList = list->property("checkList").toBool();
            for (int i = 0; i < list->count(); ++i) {
                const QListWidgetItem *item = list->item(i);
                if (checkList ? item->checkState() == Qt::Checked : item->isSelected())
                    state.selected << item->text();
            }
        }
        states << state;
    }
    return states;
}

// Replaces the whole pane. Parameter values go in first and variables are replaced afterwards, so
// a variable inside a value is resolved too.
void TfrmAdminTask::RebuildSql()
{
    if (!m_task)
        return;
    txtQuery->setText(TDBPlugin::ReplaceVariables(m_connection, m_plugin, BuildAdminTaskSql(*m_task, ParamStates())));
}

// True when nothing is missing, also without a task. Otherwise the missing parameter is named and
// its control gets the focus if it can take it.
bool TfrmAdminTask::CheckMandatoryFields()
{
    const TAdminTaskParam *missing = m_task ? FindMissingMandatory(*m_task, ParamStates()) : nullptr;
    if (!missing)
        return true;
    ShowError(missing->label
              + QStringLiteral(" is a mandatory field. A value must be provided before executing query"));
    if (QWidget *control = ParamControl(missing->ordinal); control && control->focusPolicy() != Qt::NoFocus)
        control->setFocus();
    return false;
}

// Needs a task to be set; eventFilter checks that before it calls.
void TfrmAdminTask::CheckExclusiveParams(int ordinal)
{
    for (const QString &message : ExclusiveConflictMessages(*m_task, ParamStates(), ordinal))
        ShowError(message);
}

void TfrmAdminTask::RunSql()
{
    if (!CheckMandatoryFields())
        return;
    SetBusyCursor(true);
    // Variables are replaced once more because the user may have typed new ones into the pane.
    const QString text = TDBPlugin::ReplaceVariables(m_connection, m_plugin, txtQuery->text());
    const int failures = RunScriptStatements(m_connection, text, false, true,
                                             [](const QString &errors) { ShowError(errors); });
    // After a failure the text stays, so it can be corrected and run again.
    if (failures == 0)
        txtQuery->setText(QStringLiteral("-- Query ran successfully"));
    SetBusyCursor(false);
}
