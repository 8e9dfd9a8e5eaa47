/*
 * Builds the About window in code, from the painted banner down to the link label and the hidden
 * editor. The constructor makes and lays out the widgets and then calls FormCreate, which fills in
 * the version text and runs the shared editor set-up. Clicks on the web address arrive through
 * eventFilter, because a QLabel has no clicked signal, and end in OpenWebAddress.
 */
#include "app/ui/frmabout.h"
#include "app/ui/editorsettings.h"
#include "app/shellutil.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

// Null until the window's creator assigns it, since the constructor does not. As a QPointer it
// becomes null again when the window is destroyed.
QPointer<TfrmAbout> frmAbout;

namespace {
QPixmap bannerPicture(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x1F, 0x3A, 0x68));
    gradient.setColorAt(1, QColor(0x3C, 0x8D, 0xBC));
    p.fillRect(pixmap.rect(), gradient);
    // A faint grid, the picture of a result table.
    p.setPen(QColor(255, 255, 255, 40));
    // Both loops start on the edge and stop short of the far side: for 437 by 120 the vertical
    // lines run from x = 0 to 432 and the horizontal ones from y = 0 to 112.
    for (int x = 0; x < width; x += 24)
        p.drawLine(x, 0, x, height);
    for (int y = 0; y < height; y += 16)
        p.drawLine(0, y, width, y);
    return pixmap;
}

void setLinkColour(QLabel *label, const QColor &colour)
{
    // Works on a copy, because palette() gives a const reference; setPalette then puts the changed
    // copy in place.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}
} // namespace

TfrmAbout::TfrmAbout(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Tabrix"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The width must equal that of the banner picture below, which is drawn 437 pixels wide and
    // not scaled.
    setFixedSize(437, 393);

    imgBanner = new QLabel(this);
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setPixmap(bannerPicture(437, 120));
    imgBanner->setFixedHeight(120);

    lblProduct = new QLabel(QStringLiteral("Tabrix"), this);
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    QFont productFont = lblProduct->font();
    productFont.setPointSize(28);
    productFont.setBold(true);
    productFont.setItalic(true);
    lblProduct->setFont(productFont);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblMail = new QLabel(QString::fromLatin1(kTabrixSupportMail), this);
    lblMail->setObjectName(QStringLiteral("lblMail"));
    lblMail->setTextInteractionFlags(Qt::TextSelectableByMouse);

    lblWebAddress = new QLabel(QString::fromLatin1(kTabrixWebSite), this);
    lblWebAddress->setObjectName(QStringLiteral("lblWebAddress"));
    QFont linkFont = lblWebAddress->font();
    linkFont.setUnderline(true);
    lblWebAddress->setFont(linkFont);
    lblWebAddress->setCursor(Qt::PointingHandCursor);
    setLinkColour(lblWebAddress, Qt::blue);
    lblWebAddress->installEventFilter(this);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Close this window"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    // Stays out of the layouts and hidden, so it takes no room; the window owns and frees it.
    synHTML = new QsciScintilla(this);
    synHTML->setObjectName(QStringLiteral("synHTML"));
    synHTML->setVisible(false);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(24, 12, 24, 12);
    text->addWidget(lblProduct);
    text->addWidget(lblVersion);
    text->addSpacing(16);
    text->addWidget(lblMail);
    text->addWidget(lblWebAddress);
    text->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    text->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    // No outer margins, so that the banner reaches the window's edges; the text block below it
    // brings its own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imgBanner);
    layout->addLayout(text, 1);

    // Has to come last, as it writes to lblVersion.
    FormCreate();
}

void TfrmAbout::FormCreate()
{
    lblVersion->setText(QStringLiteral("Version ") + ProgramVersionText());
    SetUpEditorHighlighting();
}

TEditorSettings *TfrmAbout::parMain() const
{
    return TEditorSettings::Instance();
}

// The leading :: picks the free function; without it the method would call itself without end.
void TfrmAbout::AddExtraKeywords()
{
    ::AddExtraKeywords();
}

void TfrmAbout::OpenWebAddress()
{
    // On failure the address goes to the clipboard and the user is told.
    OpenUrl(QString::fromLatin1(kTabrixWebSite));
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblWebAddress) {
        if (event->type() == QEvent::MouseButtonPress) {
            setLinkColour(lblWebAddress, Qt::gray);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            setLinkColour(lblWebAddress, Qt::blue);
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Qt sends the release to the label that got the press, even when the pointer has left
            // it. The test lets the user drag off the address to cancel, and the colour goes back
            // to blue either way.
            if (lblWebAddress->rect().contains(mouse->position().toPoint()))
                OpenWebAddress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
