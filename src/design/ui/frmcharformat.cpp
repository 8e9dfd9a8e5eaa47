/*
 * Shows the formats file as an editable two-column grid and writes the grid back when the user
 * confirms. Execute loads the rows before the modal loop starts; "&Ok" runs SaveFormats and closes
 * the dialog only when that succeeds, so a failed write leaves the edits on the screen. Cancel
 * rejects without touching the file. Finding, splitting and writing the lines is left to
 * charformats.h; this code moves text between those functions and the cells.
 */
#include "design/ui/frmcharformat.h"

#include "app/msgbox.h"
#include "design/charformats.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmCharFormat::TfrmCharFormat(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCharFormat"));
    setWindowTitle(QStringLiteral("Character Formats"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *legend = new QGridLayout;
    auto *heading = new QLabel(QStringLiteral("Formatting keyword:"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    legend->addWidget(heading, 0, 0, 1, 2);
    // Text for the legend only: a pair added here shows up in the dialog but changes nothing in
    // how formats are applied.
    const char *const keys[][2] = {{"\\", "Escape character"},
                                   {"#", "Numeric values"},
                                   {"$", "Upper case letters"},
                                   {"^", "Lower case letters"},
                                   {"@", "Alphanumeric / upper letters"},
                                   {"%", "Alpha numeric / lower letters"},
                                   {"~", "Alpha numeric / mixed letters"},
                                   {"*", "One or more character can appear after this. MUST be the last character."}};
    int row = 1;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const auto &key : keys) {
        auto *character = new QLabel(QLatin1String(key[0]), this);
        character->setFont(fixed);
        character->setStyleSheet(QStringLiteral("color: red"));
        auto *meaning = new QLabel(QLatin1String(key[1]), this);
        meaning->setWordWrap(true);
        legend->addWidget(character, row, 0);
        legend->addWidget(meaning, row, 1);
        ++row;
    }
    // After the eight pairs row is 9; this empty row takes the spare height, so the legend stays
    // together at the top.
    legend->setRowStretch(row, 1);
    legend->setColumnStretch(1, 1);
    top->addLayout(legend, 1);
    grdMain = new QTableWidget(this);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    grdMain->setColumnCount(2);
    grdMain->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Format")});
    grdMain->verticalHeader()->setVisible(false);
    grdMain->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    top->addWidget(grdMain, 2);
    layout->addLayout(top, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (SaveFormats())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 420);
}

void TfrmCharFormat::InitGrid()
{
    // Multiplying before dividing keeps the integer result useful: a width of 500 gives 230 for
    // each column and leaves 40 for the frame and the scroll bar.
    const int width = grdMain->width();
    grdMain->setColumnWidth(0, width * 46 / 100);
    grdMain->setColumnWidth(1, width * 46 / 100);
}

void TfrmCharFormat::showEvent(QShowEvent *event)
{
    // Runs on each show, so widths the user dragged are set back when the dialog is shown again.
    QDialog::showEvent(event);
    InitGrid();
}

void TfrmCharFormat::LoadFormats()
{
    grdMain->clearContents();
    grdMain->setRowCount(99); // the header row makes the hundredth
    const QStringList lines = ReadCharFormatLines(CharFormatFileName());
    for (int i = 0; i < lines.size(); ++i) {
        if (i >= grdMain->rowCount())
            grdMain->setRowCount(i + 1);
        const TCharFormat format = SplitCharFormatLine(lines.at(i));
        grdMain->setItem(i, 0, new QTableWidgetItem(format.description));
        grdMain->setItem(i, 1, new QTableWidgetItem(format.format));
        // From the 97th line on, each line adds a row, which keeps three empty ones below: 96
        // lines fit in the 99 rows, 97 lines end with 100, 98 with 101.
        if (i >= 96)
            grdMain->setRowCount(grdMain->rowCount() + 1);
    }
}

bool TfrmCharFormat::SaveFormats()
{
    QList<TCharFormat> formats;
    for (int row = 0; row < grdMain->rowCount(); ++row) {
        // A cell that was never filled has no item, so null stands for empty text; blank rows are
        // handed on too.
        const QTableWidgetItem *d = grdMain->item(row, 0);
        const QTableWidgetItem *f = grdMain->item(row, 1);
        formats << TCharFormat{d ? d->text() : QString(), f ? f->text() : QString()};
    }
    QString error;
    if (!WriteCharFormats(CharFormatFileName(), formats, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

bool TfrmCharFormat::Execute()
{
    LoadFormats();
    return exec() == QDialog::Accepted;
}
