/*
 * Builds the about box in code: three bold headings, a wrapped remark and an Ok button, stacked in
 * one layout. The widgets have the dialog or a layout as owner and go away with it.
 */
#include "viewer/ui/frmreporterabout.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The label belongs to parent, so the caller need not delete it. The size is in pixels, not
// points, which keeps the headings the same height at any font resolution.
QLabel *MakeLabel(QWidget *parent, const QString &text, int pixels, bool bold, bool italic)
{
    auto *label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    return label;
}
} // namespace

TfrmReporterAbout::TfrmReporterAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReporterAbout"));
    setWindowTitle(QStringLiteral("Tabrix Data Executible"));
    resize(441, 287);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(this, QStringLiteral("Tabrix"), 48, true, true));
    layout->addWidget(MakeLabel(this, QStringLiteral("Data Executable"), 23, true, false));
    layout->addWidget(MakeLabel(this, QStringLiteral("Version: 2.0"), 13, true, false));
    auto *remark = new QLabel(QStringLiteral("This executable report was made with Tabrix, the database tool "
                                             "that saved its result grids together with this viewer."),
                              this);
    remark->setWordWrap(true);
    layout->addWidget(remark);
    // The stretch takes up spare height and holds the button row at the bottom edge.
    layout->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    // Enter in the dialog presses this button.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
}
