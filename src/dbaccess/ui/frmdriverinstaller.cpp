/*
 * Shows the ODBC drivers of a TDriverInstaller in a checkable list and passes the checked ones to
 * it for registering or unregistering. Each row carries the index of its installer entry, so a
 * button turns check marks into indexes, lets the installer work and then updates the registered
 * marks in place. The item delegate paints those marks from a second value stored in the row. A
 * timer started at the first show runs the installer's set-up program check once. The last
 * function puts the window, and a start-up check without a window, into the main menu's hooks.
 */
#include "dbaccess/ui/frmdriverinstaller.h"

#include "app/msgbox.h"
#include "app/ui/mainmenu.h"
#include "dbaccess/directdb.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Values stored with each row: the first is the index into the installer's entries, the second the
// registered state that the delegate paints. RefreshMarks writes the second from the first.
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kRegisteredRole = Qt::UserRole + 2;

// The driver's name, then in italics " (Registered)" in green or
// " (Need to Register)" in blue.
class TDriverItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The name has to be kept before the text is cleared below, or nothing would be left to
        // draw.
        const QString name = opt.text;
        const bool registered = index.data(kRegisteredRole).toBool();
        // The style draws the background and the check box; the texts are drawn here.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // The style is asked for the text area, so that the texts start clear of the check box it
        // has just drawn.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                : QPalette::Text));
        const QFontMetrics fm(opt.font);
        painter->drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
        QFont italic = opt.font;
        italic.setItalic(true);
        painter->setFont(italic);
        painter->setPen(registered ? QColor(0, 128, 0) : QColor(0, 0, 255));
        // The mark follows the name, measured in the upright font it was drawn with. For a name 80
        // pixels wide it starts 2 + 80 + 4 = 86 pixels from the left edge of the text area. The
        // leading space of mark() is trimmed because the 4 pixels already make the gap.
        painter->drawText(textRect.adjusted(2 + fm.horizontalAdvance(name) + 4, 0, 0, 0),
                          Qt::AlignVCenter | Qt::AlignLeft, mark(registered).trimmed());

        painter->restore();
    }

    static QString mark(bool registered)
    {
        return registered ? QStringLiteral(" (Registered)") : QStringLiteral(" (Need to Register)");
    }
};
} // namespace

TfrmDriverInstaller::TfrmDriverInstaller(QWidget *owner, SQLHENV environment)
    : QDialog(owner), m_installer(std::make_unique<TDriverInstaller>(environment))
{
    setObjectName(QStringLiteral("frmDriverInstaller"));
    setWindowTitle(QStringLiteral("Tabrix ODBC Installer"));
    resize(340, 260);

    auto *layout = new QVBoxLayout(this);
    auto *panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto *top = new QVBoxLayout(panel2);
    top->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("Select the drivers you wish to install or remove and click the appropriate "
                                       "button below."),
                        panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    top->addWidget(Label1);
    lblTarget = new QLabel(panel2);
    lblTarget->setObjectName(QStringLiteral("lblTarget"));
    lblTarget->setWordWrap(true);
    top->addWidget(lblTarget);
    layout->addWidget(panel2);

    lstDrivers = new QListWidget(this);
    lstDrivers->setObjectName(QStringLiteral("lstDrivers"));
    lstDrivers->setItemDelegate(new TDriverItemDelegate(lstDrivers));
    layout->addWidget(lstDrivers, 1);

    auto *panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *buttons = new QHBoxLayout(panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnInstall = new QPushButton(QStringLiteral("&Register"), panel1);
    btnInstall->setObjectName(QStringLiteral("btnInstall"));
    btnInstall->setToolTip(QStringLiteral("Click here to install selected drivers"));
    btnRemove = new QPushButton(QStringLiteral("&Unregister"), panel1);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemove->setToolTip(QStringLiteral("Click here to remove selected drivers"));
    btnClose = new QPushButton(QStringLiteral("&Close"), panel1);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnInstall);
    buttons->addWidget(btnRemove);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addWidget(panel1);

    // Fires once, a second after showEvent starts it, so that the window is on the screen before
    // the check runs.
    tmrMain = new QTimer(this);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));
    tmrMain->setSingleShot(true);
    tmrMain->setInterval(1000);

    connect(btnInstall, &QPushButton::clicked, this, &TfrmDriverInstaller::btnInstallClick);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmDriverInstaller::btnRemoveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(tmrMain, &QTimer::timeout, this, &TfrmDriverInstaller::tmrMainTimer);

    LoadDriverList();
}

TfrmDriverInstaller::~TfrmDriverInstaller() = default;

// Rebuilds all rows, which also resets the check marks the user has set; RefreshMarks is the call
// that keeps them.
void TfrmDriverInstaller::LoadDriverList()
{
    lstDrivers->clear();
    m_installer->LoadDriverList();
    const auto &entries = m_installer->Entries();
    for (int i = 0; i < int(entries.size()); ++i) {
        // Passing the list as parent already appends the item, so no separate add call follows.
        auto *item = new QListWidgetItem(entries[i].GetName(), lstDrivers);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The index stays right only while the installer's entries keep their order, so rows must
        // be rebuilt whenever the installer loads its list again.
        item->setData(kEntryRole, i);
        item->setCheckState(entries[i].IsRegistered() ? Qt::Unchecked : Qt::Checked);
    }
    RefreshMarks();
}

void TfrmDriverInstaller::RefreshMarks()
{
    const auto &entries = m_installer->Entries();
    for (int row = 0; row < lstDrivers->count(); ++row) {
        QListWidgetItem *item = lstDrivers->item(row);
        const int i = item->data(kEntryRole).toInt();
        // A row whose index no longer fits the entries keeps its old mark and is not read out of
        // range.
        if (i >= 0 && i < int(entries.size()))
            item->setData(kRegisteredRole, entries[i].IsRegistered());
    }
    lblTarget->setText(QStringLiteral("Drivers are registered in ") + TDriverInstaller::TargetFile());
    lstDrivers->viewport()->update();
}

// Gives the entry indexes in row order. With nothing checked the result is empty, and the button
// handlers pass it on to the installer as it is.
std::vector<int> TfrmDriverInstaller::checkedEntries() const
{
    std::vector<int> indexes;
    for (int row = 0; row < lstDrivers->count(); ++row) {
        const QListWidgetItem *item = lstDrivers->item(row);
        if (item->checkState() == Qt::Checked)
            indexes.push_back(item->data(kEntryRole).toInt());
    }
    return indexes;
}

// The check marks stay after the installer has run; only the registered marks and the target line
// are brought up to date.
void TfrmDriverInstaller::btnInstallClick()
{
    m_installer->InstallDrivers(checkedEntries());
    RefreshMarks();
}

void TfrmDriverInstaller::btnRemoveClick()
{
    // Nothing is removed without a Yes. The refresh below runs after either answer.
    if (AskYesNo(QStringLiteral("This will remove all the selected drivers and their associated DNS. Do you want to "
                                "continue?")))
        m_installer->RemoveDrivers(checkedEntries());
    RefreshMarks();
}

void TfrmDriverInstaller::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event comes each time the window is shown again, but centring and the timer belong to
    // the first one; later the window stays where the user has moved it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Puts the middle of the window on the middle of the usable screen area. On an area of
        // 1920 by 1040 at the origin, a window of 340 by 260 goes to 959 - 169 = 790 and 519 - 129
        // = 390.
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        tmrMain->start();
    }
}

void TfrmDriverInstaller::tmrMainTimer()
{
    tmrMain->stop();
    m_installer->RunSetupProgramCheck();
    // The marks are read again in case the check has changed what is registered.
    RefreshMarks();
}

void InstallDriverInstallerWindow()
{
    // The main program hands the window its connections' environment.
    MainMenuHooks().driverInstaller = [](QWidget *mainWindow) {
        // Has to come before the handle is fetched in the next line, so that the window gets an
        // environment that exists.
        TDirectDB::AllocateEnvironment();
        TfrmDriverInstaller window(mainWindow, TDirectDB::EnvironmentHandle());
        // Blocks until the window is closed; the window and its installer are gone when the hook
        // returns.
        window.exec();
    };
    // The start-up check of the registered paths, on an installer never shown.
    MainMenuHooks().driverLocationCheck = [](QWidget *) {
        TDriverInstaller installer;
        // The entries are loaded first, so that the check has a list to work through.
        installer.LoadDriverList();
        installer.OfferLocationRepair(false);
    };
}
