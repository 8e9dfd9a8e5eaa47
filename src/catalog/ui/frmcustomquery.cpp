/*
 * Shows a script in an editor inside a modal window and runs whatever the editor holds at that
 * moment. Execute stores the connection and fills the editor; the button then leads to RunScript,
 * which puts the outcome in the script's place.
 */
#include "catalog/ui/frmcustomquery.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "catalog/scriptrun.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

TfrmCustomQuery::TfrmCustomQuery(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCustomQuery"));
    setWindowTitle(QStringLiteral("Custom Query Runner"));
    resize(407, 333);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    txtQuery = new QsciScintilla(this);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    layout->addWidget(txtQuery, 1);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(41);
    auto *buttons = new QHBoxLayout(panel);
    buttons->addStretch(1);
    btnExecute = new QPushButton(QStringLiteral("&Execute"), panel);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnClose = new QPushButton(QStringLiteral("&Close"), panel);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnExecute);
    buttons->addWidget(btnClose);
    layout->addWidget(panel);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmCustomQuery::RunScript);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCustomQuery::Execute(TDirectDB *connection, const QString &script, const QString &caption)
{
    // Must be set before exec(), since RunScript uses it while the window is open.
    m_connection = connection;
    setWindowTitle(caption);
    ApplyEditorSettings(txtQuery);
    txtQuery->setText(script);
    exec();
}

// Runs on the GUI thread, so the window does not react until the script is done; the busy cursor
// shows this. The caller's own script text is not changed by the outcome.
void TfrmCustomQuery::RunScript()
{
    SetBusyCursor(true);
    const QString outcome = RunCustomScript(m_connection, txtQuery->text());
    SetBusyCursor(false);
    txtQuery->setText(outcome);
}
