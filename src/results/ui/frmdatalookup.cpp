/*
 * Edits one column's lookup definition in a modal dialog. Edit copies the record into the widgets
 * with ShowRecord, runs the dialog and, after OK, copies the widgets back with TakeRecord. The
 * widgets hold all changes until then, so Cancel leaves the record untouched. Nothing is written
 * to disk here.
 */
#include "results/ui/frmdatalookup.h"
#include "results/datalookup.h"

#include "app/ui/editorsettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {
// Changes a copy of the label's own font, so that family and size stay as the style set them.
QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}
} // namespace

TfrmDataLookup::TfrmDataLookup(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDataLookup"));
    setWindowTitle(QStringLiteral("Data Lookup Configuration"));
    resize(520, 380);
    auto *root = new QVBoxLayout(this);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(boldLabel(QStringLiteral("Field Name:"), this));
    lblFieldName = new QLabel(this);
    lblFieldName->setObjectName(QStringLiteral("lblFieldName"));
    nameRow->addWidget(lblFieldName, 1);
    root->addLayout(nameRow);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(boldLabel(QStringLiteral("Fetch Count:"), this));
    txtFetchCount = new QLineEdit(QStringLiteral("100"), this);
    txtFetchCount->setObjectName(QStringLiteral("txtFetchCount"));
    txtFetchCount->setToolTip(QStringLiteral("Number of records to display in the Intelli-Tip window"));
    txtFetchCount->setMaximumWidth(80);
    countRow->addWidget(txtFetchCount);
    countRow->addWidget(new QLabel(QStringLiteral("(Number of records to display in Intelli-Tip window.)"), this), 1);
    root->addLayout(countRow);

    chkEnabled = new QCheckBox(QStringLiteral("Lookup Enabled"), this);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    QFont bold = chkEnabled->font();
    bold.setBold(true);
    chkEnabled->setFont(bold);
    chkEnabled->setToolTip(QStringLiteral("Data lookup for this field will be disabled if this is not checked"));
    root->addWidget(chkEnabled);

    // Built visible; ShowRecord decides at each showing whether it applies.
    lblNote = new QLabel(QStringLiteral("Note: No data lookup query is currently set for this column. You must click OK "
                                        "to change this setting."),
                         this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setStyleSheet(QStringLiteral("color: red; text-decoration: underline;"));
    root->addWidget(lblNote);

    auto *scriptRow = new QHBoxLayout;
    scriptRow->addWidget(boldLabel(QStringLiteral("SQL Script"), this));
    scriptRow->addWidget(new QLabel(QStringLiteral("(Following script is run to fetch data for Intelli-Tips)"), this), 1);
    root->addLayout(scriptRow);

    txtScript = new QsciScintilla(this);
    txtScript->setObjectName(QStringLiteral("txtScript"));
    root->addWidget(txtScript, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Makes Enter in the fetch count field press OK, although Cancel comes first in the row.
    btnOk->setDefault(true);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOk);
    root->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Overwrites every input from the record, so nothing typed in an earlier showing is left over. The
// heading reads like "EMP(DEPTNO)".
void TfrmDataLookup::ShowRecord(const TDataLookupHolder &record, bool stored)
{
    // Applied here rather than in the constructor, so that a dialog used again picks up the editor
    // settings in force at that showing.
    ApplyEditorSettings(txtScript);
    lblFieldName->setText(record.GetTableName() + QLatin1Char('(') + record.GetColumnName() + QLatin1Char(')'));
    txtFetchCount->setText(QString::number(record.GetFetchCount()));
    const int state = record.GetEnabledState();
    chkEnabled->setChecked(state == TDataLookupHolder::kOn);
    // A state other than kOff or kOn shows an unchecked box that cannot be clicked.
    chkEnabled->setEnabled(state == TDataLookupHolder::kOff || state == TDataLookupHolder::kOn);
    txtScript->setText(record.GetLookupQuery());
    lblNote->setVisible(!stored);
}

// Reads the widgets back without checking whether anything changed. ShowRecord must have run
// first, or the constructor's defaults are stored.
void TfrmDataLookup::TakeRecord(TDataLookupHolder *record) const
{
    bool ok = false;
    const int count = txtFetchCount->text().trimmed().toInt(&ok);
    // A count that is not a whole number, or too large for an int, becomes 100: " 25 " gives 25,
    // while an empty text, "abc" and "99999999999" give 100.
    record->SetFetchCount(ok ? count : 100);
    // Two states are written back: a record that came with some other state shows an unchecked box
    // and leaves as kOff.
    record->SetEnabledState(chkEnabled->isChecked() ? TDataLookupHolder::kOn : TDataLookupHolder::kOff);
    record->SetLookupQuery(txtScript->text());
}

// `record` must not be null. It is changed in memory after OK; saving it is up to the caller.
bool TfrmDataLookup::Edit(TDataLookupHolder *record, bool stored)
{
    ShowRecord(*record, stored);
    if (exec() != QDialog::Accepted)
        return false;
    TakeRecord(record);
    return true;
}
