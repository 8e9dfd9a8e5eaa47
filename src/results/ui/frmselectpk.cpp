/*
 * Asks the user which columns identify a row and records the answer in the given table holder.
 * Execute lists the holder's fields as check boxes, runs the dialog and appends one TPKField per
 * ticked row to holder->pkFields. The holder is changed only after the dialog was accepted and the
 * choice, or the use of every column, was confirmed.
 */
#include "results/ui/frmselectpk.h"

#include "app/msgbox.h"
#include "dbaccess/catalogrecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSelectPK::TfrmSelectPK(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectPK"));
    setWindowTitle(QStringLiteral("Primary Key"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("No primary key defined. Please select the field(s) that represents the "
                                            "primary key. Tabrix must know about these field(s) before it could edit "
                                            "the data."),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    lstMain = new QListWidget(this);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    layout->addWidget(lstMain, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A null holder or one without fields returns false before the dialog is shown.
bool TfrmSelectPK::Execute(TDBTableHolder *holder)
{
    if (!holder || !holder->fields || holder->fields->isEmpty())
        return false;
    lstMain->clear();
    for (const TDBFields *field : *holder->fields) {
        auto *item = new QListWidgetItem(field->Name, lstMain);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows a check box only once it has a check state, so Unchecked must be set
        // explicitly.
        item->setCheckState(Qt::Unchecked);
    }
    if (exec() != QDialog::Accepted)
        return false;
    bool any = false;
    for (int i = 0; i < lstMain->count(); ++i)
        any = any || lstMain->item(i)->checkState() == Qt::Checked;
    // Ticking every row lets the loop below treat this case like a normal choice.
    if (!any) {
        if (!AskYesNo(QStringLiteral("You did not select any column for primary key. This will include every field "
                                     "as part of PK and as a result the WHERE clause will include every field. Do "
                                     "you wish to continue?")))
            return false;
        for (int i = 0; i < lstMain->count(); ++i)
            lstMain->item(i)->setCheckState(Qt::Checked);
    }
    if (!holder->pkFields)
        holder->pkFields = new QList<TPKField *>;
    for (int i = 0; i < lstMain->count(); ++i) {
        if (lstMain->item(i)->checkState() != Qt::Checked)
            continue;
        auto *pk = new TPKField;
        pk->fieldName = lstMain->item(i)->text();
        // Rows were added in field order, so the row number is also the zero-based position in
        // holder->fields. The sequence is one-based and continues after entries already in the
        // list. Example: ticking the first and third column for an empty list gives positions 0
        // and 2 with sequences 1 and 2.
        pk->fieldNumInTable = i;
        pk->sequence = static_cast<qint32>(holder->pkFields->size()) + 1;
        holder->pkFields->append(pk);
    }
    return true;
}
