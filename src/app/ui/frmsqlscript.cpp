/*
 * Runs a modal script editor that returns its text to the caller and can also write it to disk or
 * the clipboard. EditScript loads the text and blocks until the window closes; Save and Copy work
 * on the editor's current content and leave the window open. Save goes through writeTo, either
 * straight to the preset file name or to one picked in the save dialog.
 */
#include "app/ui/frmsqlscript.h"
#include "app/ui/editorsettings.h"
#include "app/msgbox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

TfrmSQLScript::TfrmSQLScript(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSQLScript"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(700, 500);

    txtMain = new QsciScintilla(this);
    txtMain->setObjectName(QStringLiteral("txtMain"));

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    btnClose = new QPushButton(QStringLiteral("&Close"), bottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave = new QPushButton(QStringLiteral("&Save"), bottom);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCopy = new QPushButton(QStringLiteral("Copy"), bottom);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCopy);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    for (QPushButton *b : {btnClose, btnSave, btnCopy})
        b->setAutoDefault(false);

    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setOption(QFileDialog::DontUseNativeDialog, true);
    // A name typed without an extension gets this one: "report" is saved as "report.sql".
    dlgSave->setDefaultSuffix(QStringLiteral("sql"));
    dlgSave->setNameFilters({QStringLiteral("SQL File (*.sql)"), QStringLiteral("Text File (*.txt)")});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtMain, 1);
    layout->addWidget(bottom);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSave, &QPushButton::clicked, this, &TfrmSQLScript::btnSaveClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmSQLScript::btnCopyClick);

    ApplyEditorSettings(txtMain);
    // While this is empty, Save asks for a name; SetFileName ends the asking.
    m_fileName.clear();
}

QString TfrmSQLScript::EditScript(const QString &caption, const QString &script)
{
    txtMain->setText(script);
    setWindowTitle(caption);
    if (exec() == QDialog::Accepted)
        return txtMain->text();
    return script;
}

// QSaveFile writes to a temporary file and commit puts it in place of the target, so a failure
// leaves an existing file whole. The result of write is not tested because commit returns false
// after a write error. Both outcomes are shown to the user here, so callers need no message of
// their own.
bool TfrmSQLScript::writeTo(const QString &path)
{
    SetBusyCursor(true);
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.write(txtMain->text().toUtf8());
        ok = file.commit();
    }
    // Ended before either message box, so that the user does not face it with the busy cursor.
    SetBusyCursor(false);
    if (!ok) {
        ShowError(QStringLiteral("Cannot save the file ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    ShowInfo(QStringLiteral("File successfully saved"));
    return true;
}

void TfrmSQLScript::btnSaveClick()
{
    if (m_fileName.isEmpty()) {
        // The chosen name is not kept: the next Save asks again.
        if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
            return;
        writeTo(dlgSave->selectedFiles().first());
        return;
    }
    writeTo(m_fileName);
}

void TfrmSQLScript::btnCopyClick()
{
    // copy takes only the selection, so the whole text is selected first; it stays selected
    // afterwards.
    txtMain->selectAll(true);
    txtMain->copy();
    ShowInfo(QStringLiteral("Text copied to clipboard"));
}
