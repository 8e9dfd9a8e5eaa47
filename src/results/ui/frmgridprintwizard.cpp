/*
 * Collects the options for printing a result grid. Picking a layout runs chkFormFormatClick, which
 * greys the options that layout does not use and swaps the preview picture. btnOkClick checks the
 * column width and copies width, title and format into the members behind the getters; the font is
 * stored as soon as SetChosenFont is called. Layouts are passed on as numbers: 1 tabular, 2 one
 * record per page, 3 best fit.
 */
#include "results/ui/frmgridprintwizard.h"

#include "app/msgbox.h"
#include "results/stringgridprinter.h"
#include "results/ui/printdialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// A small picture of a layout: a table, boxes packed per page, or one record.
QPixmap layoutPicture(int format)
{
    // The same size as imgHolder, so the picture fills the label without scaling.
    QPixmap picture(120, 150);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setPen(Qt::gray);
    // An outline drawn by QPainter covers one pixel more than the given width and height, so 119
    // by 149 just fits into 120 by 150.
    p.drawRect(0, 0, 119, 149);
    if (format == 1) {
        p.fillRect(10, 12, 100, 10, Qt::black);
        // Ten rows of 10 pixels, one pixel apart, in white and grey by turns. The last starts at
        // 24 + 9 * 11 = 123 and ends at 133, where the column lines below stop too.
        for (int row = 0; row < 10; ++row)
            p.fillRect(10, 24 + row * 11, 100, 10, row % 2 ? QColor(192, 192, 192) : Qt::white);
        p.setPen(Qt::darkGray);
        // Lines at 10, 35, 60, 85 and 110 make four columns across the 100 pixels of the table.
        for (int x = 10; x <= 110; x += 25)
            p.drawLine(x, 12, x, 133);
    } else if (format == 3) {
        // Four records 34 pixels apart, each a heading bar over three boxes. The last begins at
        // 112 and its boxes end at 112 + 8 + 20 = 140, still inside the frame.
        for (int rec = 0; rec < 4; ++rec) {
            const int y = 10 + rec * 34;
            p.fillRect(10, y, 60, 4, Qt::black);
            for (int box = 0; box < 3; ++box) {
                p.fillRect(10 + box * 34, y + 8, 30, 6, QColor(192, 192, 192));
                p.drawRect(10 + box * 34, y + 8, 30, 20);
            }
        }
    } else {
        // Every other format gets the single record: a title bar over nine pairs of name and
        // value.
        p.fillRect(10, 12, 70, 5, Qt::black);
        for (int line = 0; line < 9; ++line) {
            p.fillRect(10, 28 + line * 12, 35, 5, Qt::darkGray);
            p.fillRect(50, 28 + line * 12, 55, 5, QColor(192, 192, 192));
        }
    }
    return picture;
}
} // namespace

TfrmGridPrintWizard::TfrmGridPrintWizard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGridPrintWizard"));
    setWindowTitle(QStringLiteral("Result Printing Wizard"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Font name: ")), 0, 0);
    lblFontName = new QLabel;
    lblFontName->setObjectName(QStringLiteral("lblFontName"));
    btnFontBrowse = new QPushButton(QStringLiteral("..."));
    btnFontBrowse->setObjectName(QStringLiteral("btnFontBrowse"));
    btnFontBrowse->setToolTip(QStringLiteral("Change Font"));
    btnFontBrowse->setFixedWidth(32);
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(lblFontName, 1);
    fontRow->addWidget(btnFontBrowse);
    grid->addLayout(fontRow, 0, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Title")), 1, 0);
    txtTitle = new QLineEdit;
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    grid->addWidget(txtTitle, 1, 1, 1, 2);

    lblMaxWidth = new QLabel(QStringLiteral("Max column width"));
    lblMaxWidth->setObjectName(QStringLiteral("lblMaxWidth"));
    txtMaxWidth = new QLineEdit;
    txtMaxWidth->setObjectName(QStringLiteral("txtMaxWidth"));
    lblMaxWidthInches = new QLabel(QStringLiteral("inches"));
    lblMaxWidthInches->setObjectName(QStringLiteral("lblMaxWidthInches"));
    grid->addWidget(lblMaxWidth, 2, 0);
    grid->addWidget(txtMaxWidth, 2, 1);
    grid->addWidget(lblMaxWidthInches, 2, 2);

    chkAltText = new QCheckBox(QStringLiteral("Print rows in alternate color"));
    chkAltText->setObjectName(QStringLiteral("chkAltText"));
    chkPrintSQL = new QCheckBox(QStringLiteral("Print SQL Query"));
    chkPrintSQL->setObjectName(QStringLiteral("chkPrintSQL"));
    grid->addWidget(chkAltText, 3, 0, 1, 3);
    grid->addWidget(chkPrintSQL, 4, 0, 1, 3);

    auto *formatBox = new QGroupBox(QStringLiteral("Report Format"));
    auto *formatLayout = new QVBoxLayout(formatBox);
    rbTabular = new QRadioButton(QStringLiteral("Tabular"));
    rbTabular->setObjectName(QStringLiteral("rbTabular"));
    rbTabular->setToolTip(QStringLiteral("Printed report will be in tabular format"));
    rbBestFit = new QRadioButton(QStringLiteral("Best fit"));
    rbBestFit->setObjectName(QStringLiteral("rbBestFit"));
    rbBestFit->setToolTip(QStringLiteral("Printed report will contain as many records possible per page."));
    rbOneRecord = new QRadioButton(QStringLiteral("1 Record per page"));
    rbOneRecord->setObjectName(QStringLiteral("rbOneRecord"));
    rbOneRecord->setToolTip(QStringLiteral("Will print one record per page"));
    formatLayout->addWidget(rbTabular);
    formatLayout->addWidget(rbBestFit);
    formatLayout->addWidget(rbOneRecord);
    formatLayout->addStretch();
    // Done before the signals are connected: the handler draws into imgHolder, which is not made
    // until further down.
    rbTabular->setChecked(true);
    for (QRadioButton *rb : {rbTabular, rbBestFit, rbOneRecord})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // One change of layout toggles two buttons, the one going off and the one coming on;
            // reacting to the second alone runs the handler once.
            if (on)
                chkFormFormatClick();
        });

    imgHolder = new QLabel;
    imgHolder->setObjectName(QStringLiteral("imgHolder"));
    imgHolder->setFixedSize(120, 150);

    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(formatBox, 1);
    formatRow->addWidget(imgHolder);

    btnOk = new QPushButton(QStringLiteral("&Ok"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    // The widgets above were made without a parent; adding their layouts to the dialog's own
    // layout hands them to the dialog.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(formatRow);
    layout->addLayout(buttons);

    connect(btnFontBrowse, &QPushButton::clicked, this, &TfrmGridPrintWizard::btnFontBrowseClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmGridPrintWizard::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowPreview(1);
    // Holds the dialog at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Used for the starting font as well as for one picked by the user. The label shows name and size,
// such as "Arial (8)".
void TfrmGridPrintWizard::SetChosenFont(const QString &name, int size)
{
    m_fontName = name;
    m_fontSize = size;
    lblFontName->setText(name + QStringLiteral(" (") + QString::number(size) + QLatin1Char(')'));
}

void TfrmGridPrintWizard::ShowPreview(int format)
{
    imgHolder->setPixmap(layoutPicture(format));
}

void TfrmGridPrintWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ShowPreview(1);
}

// Alternate colours and the column width are offered for the tabular layout alone. Greyed inputs
// keep their contents and come back as they were when the user returns to it.
void TfrmGridPrintWizard::chkFormFormatClick()
{
    const bool tabular = rbTabular->isChecked();
    // The element type is spelled out because the pointers are of different widget classes, from
    // which no common type can be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{chkAltText, lblMaxWidth, txtMaxWidth, lblMaxWidthInches})
        w->setEnabled(tabular);
    ShowPreview(tabular ? 1 : rbBestFit->isChecked() ? 3 : 2);
}

void TfrmGridPrintWizard::btnFontBrowseClick()
{
    QFont font(m_fontName);
    // Qt accepts no point size below 1, so a stored size of 0 opens the font dialog with 1.
    font.setPointSize(std::max(m_fontSize, 1));
    if (!PrintDialogs::AskFont(font, this))
        return;
    // pointSize() is -1 for a font whose size was given in pixels; the former size is kept then.
    SetChosenFont(font.family(), font.pointSize() > 0 ? font.pointSize() : m_fontSize);
}

void TfrmGridPrintWizard::btnOkClick()
{
    double inches = 0;
    // Checked before anything is stored, so after a refusal the getters still give their former
    // values and the dialog stays open.
    if (!ParseMaxColumnWidth(txtMaxWidth->text(), &inches)) {
        ShowError(QStringLiteral("'") + txtMaxWidth->text()
                  + QStringLiteral("' is not a valid column width. Please enter a positive number of inches."));
        txtMaxWidth->setFocus();
        return;
    }
    m_maxWidth = inches;
    // Must use the same numbers as chkFormFormatClick, or the preview would show another layout
    // than the one printed.
    m_format = rbTabular->isChecked() ? 1 : rbBestFit->isChecked() ? 3 : 2;
    m_title = txtTitle->text();
    accept();
}
