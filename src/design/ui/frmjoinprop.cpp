/*
 * Lets the user choose the join type of one relation or mark that relation as deleted. Execute
 * calls Prepare to load the relation into the widgets, then runs the dialog; the button handlers
 * write the result straight into the TRelation through the pointer Prepare kept. The relation must
 * therefore stay alive while the dialog is open. Cancel changes nothing in it.
 */
#include "design/ui/frmjoinprop.h"

#include "app/msgbox.h"
#include "design/querybuilder.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// The placeholders stay unfilled until Prepare puts the table names in; %1 is the table that keeps
// all its rows.
const char *const kLeftText =
    "Include ALL rows from '%1' and only those rows from '%2' where the joined fields are equal.";
const char *const kRightText =
    "Include ALL rows from %1 and only those rows from %2 where the joined fields are equal";

QLabel *Heading(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}
} // namespace

TfrmJoinProp::TfrmJoinProp(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmJoinProp"));
    setWindowTitle(QStringLiteral("Join Properties"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(429, 273);
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QGridLayout;
    fields->addWidget(Heading(QStringLiteral("Left field name:"), "Label1", this), 0, 0);
    fields->addWidget(Heading(QStringLiteral("Right field name:"), "Label2", this), 0, 1);
    lblLeftField = new QLabel(this);
    lblLeftField->setObjectName(QStringLiteral("lblLeftField"));
    lblRightField = new QLabel(this);
    lblRightField->setObjectName(QStringLiteral("lblRightField"));
    fields->addWidget(lblLeftField, 1, 0);
    fields->addWidget(lblRightField, 1, 1);
    layout->addLayout(fields);

    auto *group = new QGroupBox(QStringLiteral("Join Properties"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *choices = new QGridLayout(group);
    // Button and label come in as references to pointers, so the one lambda can fill the class
    // members. The radio buttons share the group box as parent, which makes Qt keep just one of
    // them checked.
    const auto choice = [&](QRadioButton *&button, const char *name, const char *caption, QLabel *&label,
                            const char *labelName, const QString &text, int row) {
        button = new QRadioButton(QLatin1String(caption), group);
        button->setObjectName(QLatin1String(name));
        label = new QLabel(text, group);
        label->setObjectName(QLatin1String(labelName));
        label->setWordWrap(true);
        choices->addWidget(button, row, 0, Qt::AlignTop);
        choices->addWidget(label, row, 1);
    };
    QLabel *lblInner = nullptr;
    choice(rdbInner, "rdbInner", "1:", lblInner, "lblInner",
           QStringLiteral("Only include rows where the joined fields from both tables are equal"), 0);
    choice(rdbLeft, "rdbLeft", "2:", lblLeft, "lblLeft", QLatin1String(kLeftText), 1);
    choice(rdbRight, "rdbRight", "3:", lblRight, "lblRight", QLatin1String(kRightText), 2);
    choices->setColumnStretch(1, 1);
    rdbInner->setChecked(true);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    auto *btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Click here to accept the changes"));
    auto *btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Click here to cancel the changes"));
    auto *btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setToolTip(QStringLiteral("Click here to delete the relationship"));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnDelete);
    layout->addLayout(buttons);
    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setSizeGripEnabled(false);
    layout->addWidget(stbMain);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
}

// The two allowed flags are applied first, and the SQL92 and box-count checks can then only take
// outer joins away, never give them back.
void TfrmJoinProp::Prepare(TRelation *relation, bool leftAllowed, bool rightAllowed, bool sql92, int openBoxes)
{
    m_relation = relation;
    rdbLeft->setEnabled(leftAllowed);
    rdbRight->setEnabled(rightAllowed);
    stbMain->clearMessage();
    if (!sql92) {
        stbMain->showMessage(QStringLiteral("Enable SQL92 in Edit->Option to use LEFT, RIGHT JOIN"));
        rdbLeft->setEnabled(false);
        rdbRight->setEnabled(false);
    }
    // Comes after the SQL92 check, so with both conditions true this message replaces the earlier
    // one. Two boxes pass; three disable both outer joins.
    if (openBoxes > 2) {
        stbMain->showMessage(QStringLiteral("Only two tables are allowed for LEFT, RIGHT JOIN"));
        rdbLeft->setEnabled(false);
        rdbRight->setEnabled(false);
    }
    // Type 1 is inner, 2 is left, and anything else shows as right. Checking from code works on a
    // disabled button too, so a relation already stored as 2 still shows as left, and Ok writes 2
    // back.
    if (relation->JoinType == 1)
        rdbInner->setChecked(true);
    else if (relation->JoinType == 2)
        rdbLeft->setChecked(true);
    else
        rdbRight->setChecked(true);
    const QString left = relation->LeftTable->TableName;
    const QString right = relation->RightTable->TableName;
    lblLeftField->setText(left + QLatin1Char('(') + relation->LeftField + QLatin1Char(')'));
    lblRightField->setText(right + QLatin1Char('(') + relation->RightField + QLatin1Char(')'));
    // Arguments are put in as they are: a "%" in a table name stays text.
    lblLeft->setText(QLatin1String(kLeftText).arg(left, right));
    // The names are swapped here because a right join keeps the rows of the right table: with A on
    // the left and B on the right, the text reads "ALL rows from B and only those rows from A".
    lblRight->setText(QLatin1String(kRightText).arg(right, left));
}

// The result doesn't tell Ok from Cancel; a caller has to look at JoinType and Deleted in the
// relation.
bool TfrmJoinProp::Execute(TRelation *relation, bool leftAllowed, bool rightAllowed, bool sql92, int openBoxes)
{
    Prepare(relation, leftAllowed, rightAllowed, sql92, openBoxes);
    exec();
    return true;
}

void TfrmJoinProp::btnOkClick()
{
    // The reverse of the mapping in Prepare: inner 1, left 2, right 3.
    if (m_relation)
        m_relation->JoinType = rdbInner->isChecked() ? 1 : rdbLeft->isChecked() ? 2 : 3;
    accept();
}

void TfrmJoinProp::btnDeleteClick()
{
    if (!m_relation)
        return;
    // Answering no leaves the dialog open with the relation unchanged.
    if (!AskYesNo(QStringLiteral("This will remove the relationship between ") + m_relation->LeftTable->TableName
                  + QStringLiteral(" and ") + m_relation->RightTable->TableName + QStringLiteral(". Are you sure?")))
        return;
    // Only sets a mark: the object isn't freed here, and its JoinType keeps the old value whatever
    // button is checked.
    m_relation->Deleted = true;
    accept();
}
