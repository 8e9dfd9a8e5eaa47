/*
 * Shows a table's column names in a modal list and hands back the one selected when the dialog
 * closes. The names are loaded before the dialog opens, and the selection is read after it has
 * closed.
 */
#include "design/ui/frmpickfields.h"

#include "app/msgbox.h"
#include "dbaccess/directdb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPickFields::TfrmPickFields(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPickFields"));
    setWindowTitle(QStringLiteral("List of fields"));
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("Table Name:"), this);
    QFont font = caption->font();
    font.setBold(true);
    font.setUnderline(true);
    caption->setFont(font);
    layout->addWidget(caption);
    lblTableName = new QLabel(this);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    layout->addWidget(lblTableName);
    lstMain = new QListWidget(this);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    layout->addWidget(lstMain, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Double-clicking makes the line current before closing, because PickField reads the current
    // item afterwards.
    connect(lstMain, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        lstMain->setCurrentItem(item);
        accept();
    });
    resize(300, 360);
}

// The result of exec() is not looked at: closing with the button, a double click or Esc all return
// the selected line.
QString TfrmPickFields::PickField(TDirectDB *connection, const QString &tableName)
{
    SetBusyCursor(true);
    if (connection && connection->connected.load() && lstMain->count() == 0) {
        QStringList names;
        if (connection->GetColumnNames(tableName, &names))
            lstMain->addItems(names);
    }
    lblTableName->setText(tableName);
    // The busy cursor covers only the loading and is gone before the dialog waits for the user.
    SetBusyCursor(false);
    exec();
    const QListWidgetItem *item = lstMain->currentItem();
    // A line can be current without being selected, so both are tested before it counts as a
    // choice.
    return item && item->isSelected() ? item->text() : QString();
}
