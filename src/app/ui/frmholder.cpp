/*
 * Builds the holder window and gives the rest of the program access to it through frmHolder().
 */
#include "app/ui/frmholder.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<TfrmHolder> g_holder;
}

TfrmHolder::TfrmHolder(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHolder"));
    setWindowTitle(QStringLiteral("Holder Form"));
    resize(269, 115);
    auto *label = new QLabel(
        QStringLiteral("This form is just used to hold form less controls, such as TXMLDocument."), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    // Only the first holder is registered; a later one is accepted while g_holder is null, as
    // after the first was destroyed.
    if (!g_holder)
        g_holder = this;
}

TfrmHolder *frmHolder() { return g_holder; }
