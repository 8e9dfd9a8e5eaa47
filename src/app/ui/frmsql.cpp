/*
 * Runs a one-text editor window as a function call: EditText loads the text, blocks in exec, and
 * hands back either the edited text or the original. The buttons merely accept or reject; the
 * result is chosen in EditText.
 */
#include "app/ui/frmsql.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

TfrmSQL::TfrmSQL(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("Edit SQL"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(600, 400);

    txtMain = new QPlainTextEdit(this);
    txtMain->setObjectName(QStringLiteral("txtMain"));
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    txtMain->setFont(font);
    txtMain->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    btnOK = new QPushButton(QStringLiteral("&Ok"), bottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With auto-default off, neither button becomes the dialog's default, so Enter does not press
    // OK or Cancel.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtMain, 1);
    layout->addWidget(bottom);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Rejecting returns the argument itself, so Esc and the window's close box discard the edits even
// when Cancel is hidden. Text and Cancel's visibility are set afresh on each call, so one window
// can serve several calls.
QString TfrmSQL::EditText(const QString &text, bool showCancel)
{
    txtMain->setPlainText(text);
    btnCancel->setVisible(showCancel);
    if (exec() == QDialog::Accepted)
        return txtMain->toPlainText();
    return text;
}
