/*
 * Asks for an ODBC connection, as a data source with user and password or as a connection string,
 * and keeps the choices per data source. Execute loads remembered settings, runs the dialog and
 * hands the fields back, after btnOkClick has saved them through TTabrixDSNConfig. A list entry is
 * one text, split into name and description where needed. The plug-in list is filled at the first
 * activation, and m_rememberedPluginAlias holds the wanted plug-in until then. Ok and Cancel are
 * refused while the data-source editor is open. The closing functions connect the prompt to
 * TDirectDB and the main menu.
 */
#include "dbaccess/ui/frmlogin.h"
#include "app/datafolder.h"
#include "dbaccess/ui/dsneditor.h"
#include "app/dsnconfig.h"
#include "app/ui/imainframe.h"
#include "app/ui/mainmenu.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "dbaccess/directdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Stands between the name and the description of a list entry. "Sales|-|Some driver" is drawn as a
// bold Sales followed by "- Some driver".
const QString kSeparator = QStringLiteral("|-|");
// The first item of the plug-in list, and the choice when no remembered plug-in fits.
const QString kGenericOdbc = QStringLiteral("Generic ODBC");
const QString kAdminRunning = QStringLiteral("You must terminate ODBC Driver Manager before proceeding");
const QString kServerCursorAdvice = QStringLiteral(
    "It is recommended that you leave this option off. Turning this option on may affect the speed of data returned "
    "from the server. However, some implementation of ODBC driver requires that you use server side cursor in order "
    "to open multiple ODBC statements on the data source. If you are not sure and the program is working fine, leave "
    "this option off.");
// The most characters the connection string field keeps; the text change handler cuts off the
// rest.
constexpr int kMaxConnectionStringLength = 1023;

// Holds the replaceable source of the data-source list. The static inside the function is built on
// first use, so it can be set whatever the order in which other static objects are built. While it
// is empty, LoginDataSourceList asks TDirectDB.
DataSourceListSource &dataSourceSource()
{
    static DataSourceListSource source;
    return source;
}

// Works like dataSourceSource(). While it is empty, the plug-in list holds only "Generic ODBC".
PluginAliasSource &pluginAliasSource()
{
    static PluginAliasSource source;
    return source;
}

// Draws one data-source entry: the name in bold, then "- " and the
// description in grey.
void drawDsnEntry(QPainter *painter, const QRect &rect, const QString &entry, const QFont &baseFont,
                  const QColor &textColour)
{
    painter->save();
    QFont bold = baseFont;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(textColour);
    const QString name = TfrmLogin::GetDsnPart(entry);
    const QRect nameRect = rect.adjusted(2, 0, 0, 0);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measured in the bold font, because the name was drawn with it; the upright font would give a
    // different width and a wrong gap.
    const int nameWidth = QFontMetrics(bold).horizontalAdvance(name);
    painter->setFont(baseFont);
    painter->setPen(QColor(Qt::gray));
    // The name starts 2 pixels in, the description at its width plus 8. A name 100 pixels wide
    // ends at 102 and the description starts at 108.
    painter->drawText(rect.adjusted(nameWidth + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("- ") + TfrmLogin::GetDescriptionPart(entry));
    painter->restore();
}

// Draws the rows of the drop-down list; the closed box is drawn by TDsnComboBox::paintEvent with
// the same helper, so both look alike.
class DsnItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Kept before the text is cleared, so that the style draws only the background and the
        // entry is drawn in two parts afterwards.
        const QString entry = opt.text;
        opt.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QColor text = (option.state & QStyle::State_Selected) ? option.palette.color(QPalette::HighlightedText)
                                                                    : option.palette.color(QPalette::Text);
        drawDsnEntry(painter, option.rect, entry, option.font, text);
    }
};
} // namespace

// ---- TDsnComboBox -----------------------------------------------------------

TDsnComboBox::TDsnComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setItemDelegate(new DsnItemDelegate(this));
}

// The ordinary painting would show the raw entry with its separator. The text is therefore taken
// out of the option, the style draws an empty box, and the entry is drawn into the edit field.
void TDsnComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QString entry = opt.currentText;
    opt.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    // With no entry chosen the index is -1 and the field stays blank.
    if (currentIndex() >= 0) {
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        drawDsnEntry(&painter, field, entry, font(), palette().color(QPalette::ButtonText));
    }
}

// ---- TfrmLogin --------------------------------------------------------------

TfrmLogin::TfrmLogin(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("ODBC Data Source"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    GroupBox1 = new QGroupBox(QStringLiteral("Data Source Information"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    chkShowConnStr = new QCheckBox(QStringLiteral("Specify connection string"), GroupBox1);
    chkShowConnStr->setObjectName(QStringLiteral("chkShowConnStr"));
    lblDataSourceName = new QLabel(QStringLiteral("Data Source Name:"), GroupBox1);
    lblDataSourceName->setObjectName(QStringLiteral("lblDataSourceName"));
    cmbDSN = new TDsnComboBox(GroupBox1);
    cmbDSN->setObjectName(QStringLiteral("cmbDSN"));
    cmbDSN->setMinimumWidth(240);
    txtConnStr = new QPlainTextEdit(GroupBox1);
    txtConnStr->setObjectName(QStringLiteral("txtConnStr"));
    QFont mono(QStringLiteral("Courier New"), 10);
    mono.setStyleHint(QFont::TypeWriter);
    txtConnStr->setFont(mono);
    txtConnStr->setFixedHeight(90);
    // Hidden from the start to match the unchecked box; ShowConnectionStringMode swaps it with the
    // data source fields.
    txtConnStr->setVisible(false);
    lblUid = new QLabel(QStringLiteral("User ID:"), GroupBox1);
    lblUid->setObjectName(QStringLiteral("lblUid"));
    txtUID = new QLineEdit(GroupBox1);
    txtUID->setObjectName(QStringLiteral("txtUID"));
    lblPwd = new QLabel(QStringLiteral("Password:"), GroupBox1);
    lblPwd->setObjectName(QStringLiteral("lblPwd"));
    txtPWD = new QLineEdit(GroupBox1);
    txtPWD->setObjectName(QStringLiteral("txtPWD"));
    txtPWD->setEchoMode(QLineEdit::Password);
    chkRememberPass = new QCheckBox(QStringLiteral("Remember Password"), GroupBox1);
    chkRememberPass->setObjectName(QStringLiteral("chkRememberPass"));

    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(chkShowConnStr, 0, 0, 1, 2);
    grid->addWidget(lblDataSourceName, 1, 0);
    grid->addWidget(cmbDSN, 1, 1);
    grid->addWidget(txtConnStr, 2, 0, 1, 2);
    grid->addWidget(lblUid, 3, 0);
    grid->addWidget(txtUID, 3, 1);
    grid->addWidget(lblPwd, 4, 0);
    grid->addWidget(txtPWD, 4, 1);
    grid->addWidget(chkRememberPass, 5, 1);

    Label4 = new QLabel(QStringLiteral("Database Type (Tabrix Plugin)"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    lblLoading = new QLabel(QStringLiteral("Loading plug-ins. Please wait..."), this);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    QPalette red = lblLoading->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblLoading->setPalette(red);
    lblLoading->setVisible(false);
    cmbPluginList = new QComboBox(this);
    cmbPluginList->setObjectName(QStringLiteral("cmbPluginList"));
    cmbPluginList->setEditable(false);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnStartOdbcMgr = new QPushButton(QStringLiteral("ODBC Mgr."), this);
    btnStartOdbcMgr->setObjectName(QStringLiteral("btnStartOdbcMgr"));
    btnStartOdbcMgr->setToolTip(QStringLiteral("Starts ODBC Manager"));
    btnOptions = new QPushButton(QStringLiteral("&Options >>"), this);
    btnOptions->setObjectName(QStringLiteral("btnOptions"));
    // These would be auto-default in a dialog and could take Enter away from Ok.
    for (QPushButton *b : {btnCancel, btnStartOdbcMgr, btnOptions})
        b->setAutoDefault(false);

    grpBottom = new QGroupBox(QStringLiteral("Connection Options"), this);
    grpBottom->setObjectName(QStringLiteral("grpBottom"));
    chkAutoCommit = new QCheckBox(QStringLiteral("Auto commit transactions"), grpBottom);
    chkAutoCommit->setObjectName(QStringLiteral("chkAutoCommit"));
    chkAutoCommit->setChecked(true);
    // Both boxes are connected to chkServerSideCursorClick, which tells them apart by this tag:
    // only the one with tag 1 brings up the advice.
    chkAutoCommit->setProperty("tag", 0);
    chkServerSideCursor = new QCheckBox(QStringLiteral("Server side cursor"), grpBottom);
    chkServerSideCursor->setObjectName(QStringLiteral("chkServerSideCursor"));
    chkServerSideCursor->setProperty("tag", 1);
    // The box is hidden, but its value is still loaded, saved and returned with the other options.
    chkServerSideCursor->setVisible(false);
    chkEnableCatalogCaching = new QCheckBox(QStringLiteral("Enable catalog caching"), grpBottom);
    chkEnableCatalogCaching->setObjectName(QStringLiteral("chkEnableCatalogCaching"));
    chkLoadCatalogAfterConnection = new QCheckBox(QStringLiteral("Load catalog after connection"), grpBottom);
    chkLoadCatalogAfterConnection->setObjectName(QStringLiteral("chkLoadCatalogAfterConnection"));
    auto *options = new QVBoxLayout(grpBottom);
    options->addWidget(chkAutoCommit);
    options->addWidget(chkServerSideCursor);
    options->addWidget(chkEnableCatalogCaching);
    options->addWidget(chkLoadCatalogAfterConnection);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnStartOdbcMgr);
    buttons->addStretch();
    buttons->addWidget(btnOptions);

    auto *plugin = new QHBoxLayout;
    plugin->addWidget(Label4);
    plugin->addStretch();
    plugin->addWidget(lblLoading);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(plugin);
    layout->addWidget(cmbPluginList);
    layout->addLayout(buttons);
    layout->addWidget(grpBottom); // below everything else: hiding it hides exactly the options
    // Ties the window to the size its contents ask for, so that it shrinks and grows as the
    // options or the connection string field are hidden and shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(chkShowConnStr, &QCheckBox::toggled, this, &TfrmLogin::ShowConnectionStringMode);
    // Tag 1 on the button means that the options are showing, so a click then hides them.
    connect(btnOptions, &QPushButton::clicked, this, [this] { ShowOptions(btnOptions->property("tag").toInt() == 1); });
    connect(chkEnableCatalogCaching, &QCheckBox::toggled, this, &TfrmLogin::UpdateCatalogOptions);
    connect(chkServerSideCursor, &QCheckBox::toggled, this, [this] { chkServerSideCursorClick(chkServerSideCursor); });
    connect(chkAutoCommit, &QCheckBox::toggled, this, [this] { chkServerSideCursorClick(chkAutoCommit); });
    // The activated signal comes only from a choice by the user. Setting the index in Execute or
    // RefreshDsnList therefore does not load the settings over the fields.
    connect(cmbDSN, &QComboBox::activated, this, &TfrmLogin::cmbDSNClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmLogin::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmLogin::reject);
    connect(btnStartOdbcMgr, &QPushButton::clicked, this, &TfrmLogin::btnStartOdbcMgrClick);
    connect(txtConnStr, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = txtConnStr->toPlainText();
        // Of 1100 pasted characters the first 1023 stay. Setting the text raises this signal
        // again, but the second pass finds the length within the limit and ends. The cursor is
        // moved because setting the text puts it back at the start.
        if (text.size() > kMaxConnectionStringLength) {
            txtConnStr->setPlainText(text.left(kMaxConnectionStringLength));
            txtConnStr->moveCursor(QTextCursor::End);
        }
    });

    // Matches the options group, which starts out shown; Execute sets both again from the saved
    // setting.
    btnOptions->setProperty("tag", 1);
    FormCreate();
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::FormCreate()
{
    // A file of this name in the program folder takes away the button that opens the data-source
    // editor.
    if (QFileInfo::exists(GetProgramFolder() + QStringLiteral("secmgr.dat")))
        btnStartOdbcMgr->setVisible(false);
    m_dsnListStale = false;
}

// Splits at the first separator. An entry without one is all name, with no description.
QString TfrmLogin::GetDsnPart(const QString &entry)
{
    const int at = int(entry.indexOf(kSeparator));
    return at < 0 ? entry : entry.left(at);
}

QString TfrmLogin::GetDescriptionPart(const QString &entry)
{
    // In "Sales|-|Some driver" the separator is found at 5, so the description starts at 5 + 3 =
    // 8.
    const int at = int(entry.indexOf(kSeparator));
    return at < 0 ? QString() : entry.mid(at + kSeparator.size());
}

void TfrmLogin::setDsnItems(const QStringList &entries)
{
    QStringList sorted = entries;
    // Sorts without letter case; entries that differ only in case keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QSignalBlocker block(cmbDSN);
    cmbDSN->clear();
    cmbDSN->addItems(sorted);
    // Adding items to an empty combo box selects the first one. This takes the choice back, so
    // that the caller decides which entry to select, if any.
    cmbDSN->setCurrentIndex(-1);
}

// Runs the dialog once. Each output pointer may be null and is then skipped. After a cancel the
// outputs are untouched, and the settings at the end of this method are not written.
bool TfrmLogin::Execute(const QStringList &dataSourceList, QString *dataSource, QString *user, QString *password,
                        TConnOptions *options)
{
    m_odbcAdminRunning = false;

    // A connection without a user that names its data source (one named on
    // the command line that could not be opened, a reconnect) has it chosen;
    // otherwise the dialog starts from the data source chosen last.
    const bool givenDataSource = dataSource && !dataSource->trimmed().isEmpty() && user && user->isEmpty();
    // The caller's data source counts only together with a user text that is present and empty.
    // With a null pointer or a user already filled in, the remembered name is used.
    const QString remembered = givenDataSource ? *dataSource : ReadSetting(QStringLiteral("DSN"), QString());
    txtConnStr->setPlainText(ReadSetting(QStringLiteral("ConnString"), QString()));

    // Checking the box raises its toggled signal, which switches the fields to the connection
    // string.
    if (ReadSetting(QStringLiteral("UseConnStr"), QStringLiteral("0")) == QLatin1String("1"))
        chkShowConnStr->setChecked(true);

    QString userText;
    if (!remembered.trimmed().isEmpty()) {
        TTabrixDSNConfig config(remembered, false);
        chkAutoCommit->setChecked(config.GetAutoCommit());
        chkServerSideCursor->setChecked(config.GetServerSideCursor());
        // The plug-in list is normally still empty here, so the alias is only noted; selectPlugin
        // applies it once the list is filled.
        m_rememberedPluginAlias = config.GetPluginName();
        userText = config.GetUserID();
        // RunLoginPrompt disables the box when the configuration hides the option. The flag is
        // then switched off before it is read, so the box stays unchecked and no password is
        // filled in.
        if (!chkRememberPass->isEnabled())
            config.SetRememberPassword(false);
        chkRememberPass->setChecked(config.GetRememberPassword());
        chkEnableCatalogCaching->setChecked(config.GetCachingEnabled());
        chkLoadCatalogAfterConnection->setChecked(config.GetLoadCatalogAtStartup());
        txtPWD->setText(config.GetRememberPassword() ? config.GetPassword() : QString());
    }

    setDsnItems(dataSourceList);
    // Looks for the remembered name among the name parts, with exact letter case. If no entry has
    // it, none is chosen.
    for (int i = 0; i < cmbDSN->count(); ++i) {
        if (GetDsnPart(cmbDSN->itemText(i)) == remembered) {
            cmbDSN->setCurrentIndex(i);
            break;
        }
    }

    txtUID->setText(userText);

    // Any value but "Yes" hides the options; without a saved value they are shown.
    ShowOptions(ReadSetting(QStringLiteral("ShowLoginOption"), QStringLiteral("Yes")) != QLatin1String("Yes"));
    // The toggled signal comes only when the caching box changes. If it already had the loaded
    // value, the box that depends on it is set right by this call.
    UpdateCatalogOptions();

    if (exec() != QDialog::Accepted)
        return false;

    // The accepted dialog is hidden by now, but its fields still hold what the user entered.
    const bool connString = chkShowConnStr->isChecked();
    const QString chosen = cmbDSN->currentIndex() >= 0 ? cmbDSN->currentText() : QString();
    // With a connection string, the whole string travels in `dataSource`, and user and password
    // are both set to "-1" as a mark.
    if (dataSource)
        *dataSource = connString ? txtConnStr->toPlainText() : GetDsnPart(chosen);
    if (user)
        *user = connString ? QStringLiteral("-1") : txtUID->text();
    if (password)
        *password = connString ? QStringLiteral("-1") : txtPWD->text();
    if (options) {
        options->autoCommit = chkAutoCommit->isChecked();
        options->serverSideCursor = chkServerSideCursor->isChecked();
        options->pluginAlias = cmbPluginList->currentText();
        options->driverDescription = GetDescriptionPart(chosen);
        options->catalogCaching = chkEnableCatalogCaching->isChecked();
        options->loadCatalogAfterConnection = chkLoadCatalogAfterConnection->isChecked();
        options->useConnectionString = connString;
    }

    // Without a chosen entry an empty name is stored, and the next run then starts with no
    // remembered data source.
    WriteSetting(QStringLiteral("DSN"), GetDsnPart(chosen));
    WriteSetting(QStringLiteral("User"), txtUID->text());
    // The dialog is already closed, so plain isVisible() would be false for the group.
    // isVisibleTo() tells whether it would show if the dialog did, which is the state the user
    // left.
    WriteSetting(QStringLiteral("ShowLoginOption"),
                 grpBottom->isVisibleTo(this) ? QStringLiteral("Yes") : QStringLiteral("No"));
    return true;
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first activation may come before or after the window is shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            FormActivate();
    });
}

void TfrmLogin::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The event also arrives when the window loses activation, hence the test for being the active
    // window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

// Puts the focus where input is most likely missing: the connection string in that mode, the data
// source when there is no user, the password when only that is blank. With both filled in it goes
// to the data source.
void TfrmLogin::FormActivate()
{
    if (chkShowConnStr->isChecked())
        txtConnStr->setFocus();
    else if (txtUID->text().trimmed().isEmpty())
        cmbDSN->setFocus();
    else if (txtPWD->text().trimmed().isEmpty())
        txtPWD->setFocus();
    else
        cmbDSN->setFocus();

    if (cmbPluginList->count() == 0)
        FillPluginList();
    if (m_dsnListStale) {
        RefreshDsnList();
        m_dsnListStale = false;
    }
}

void TfrmLogin::FillPluginList()
{
    SetBusyCursor(true);
    lblLoading->setVisible(true);
    // Lets the waiting label be painted before the aliases are fetched, which holds up the event
    // loop.
    ProcessPendingMessages();

    cmbPluginList->clear();
    // Added first so that index 0, the fall-back of selectPlugin, is always this item. The test in
    // the loop keeps it from being listed twice when the source names it too.
    cmbPluginList->addItem(kGenericOdbc);
    if (pluginAliasSource()) {
        for (const QString &alias : pluginAliasSource()()) {
            if (alias != kGenericOdbc)
                cmbPluginList->addItem(alias);
        }
    }
    // The list exists only from here on, so this is where the alias noted by Execute takes effect.
    selectPlugin();

    SetBusyCursor(false);
    lblLoading->setVisible(false);
}

// Chooses the remembered plug-in without regard to letter case, or the first item when the alias
// is blank or not listed. With an empty list it does nothing, and FillPluginList calls it again
// later.
void TfrmLogin::selectPlugin()
{
    int index = 0;
    if (!m_rememberedPluginAlias.trimmed().isEmpty()) {
        for (int i = 0; i < cmbPluginList->count(); ++i) {
            if (cmbPluginList->itemText(i).compare(m_rememberedPluginAlias, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
    }
    if (cmbPluginList->count() > 0)
        cmbPluginList->setCurrentIndex(index);
}

// Replaces the fields with the saved settings of the data source just chosen, so anything typed
// for the previous one is lost.
void TfrmLogin::cmbDSNClick()
{
    if (!isVisible())
        return;
    const QString name = GetDsnPart(cmbDSN->currentText());
    // Without a name there are no settings to read, so the connection fields go back to their
    // starting values. The catalog boxes keep their state.
    if (name.isEmpty()) {
        chkAutoCommit->setChecked(true);
        chkServerSideCursor->setChecked(false);
        txtUID->clear();
        txtPWD->clear();
        m_rememberedPluginAlias.clear();
    } else {
        TTabrixDSNConfig config(name, false);
        chkAutoCommit->setChecked(config.GetAutoCommit());
        chkServerSideCursor->setChecked(config.GetServerSideCursor());
        if (!chkRememberPass->isEnabled())
            config.SetRememberPassword(false);
        chkRememberPass->setChecked(config.GetRememberPassword());
        m_rememberedPluginAlias = config.GetPluginName();
        txtUID->setText(config.GetUserID());
        txtPWD->setText(config.GetPassword()); // empty unless it was remembered
        chkEnableCatalogCaching->setChecked(config.GetCachingEnabled());
        chkLoadCatalogAfterConnection->setChecked(config.GetLoadCatalogAtStartup());
    }
    // The alias is up to date in both branches; a cleared one leads back to the first plug-in.
    selectPlugin();
}

// Switching caching off only frees the second box; its check mark stays as it was.
void TfrmLogin::UpdateCatalogOptions()
{
    if (chkEnableCatalogCaching->isChecked()) {
        chkLoadCatalogAfterConnection->setChecked(true); // a cached catalog is always loaded after connecting
        chkLoadCatalogAfterConnection->setEnabled(false);
    } else {
        chkLoadCatalogAfterConnection->setEnabled(true);
    }
}

void TfrmLogin::chkServerSideCursorClick(QCheckBox *sender)
{
    // Values loaded before the window is shown bring up no message, nor does the auto commit box
    // or switching the option off.
    if (!isVisible() || sender->property("tag").toInt() != 1 || !sender->isChecked())
        return;
    ShowInfo(kServerCursorAdvice);
}

// Keeps the group, the button's tag and its arrows in step. With the options showing the tag is 1;
// a click calls this with true, which hides the group, sets the tag to 0 and turns the arrows to
// ">>".
void TfrmLogin::ShowOptions(bool hide)
{
    grpBottom->setVisible(!hide);
    btnOptions->setProperty("tag", hide ? 0 : 1);
    btnOptions->setText(hide ? QStringLiteral("&Options >>") : QStringLiteral("&Options <<"));
}

// Only the visibility changes. The hidden fields keep their contents, so switching back brings
// them up again, and the plug-in and the options serve both modes.
void TfrmLogin::ShowConnectionStringMode(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{lblDataSourceName, cmbDSN, lblUid, txtUID, lblPwd, txtPWD,
                                                       chkRememberPass})
        w->setVisible(!on);
    txtConnStr->setVisible(on);
}

// True tells the caller to stop. The user gets the message, and an open editor is brought to the
// front so that it can be closed. The flag is cleared when that editor finishes.
bool TfrmLogin::refuseWhileAdministratorRuns()
{
    if (!m_odbcAdminRunning)
        return false;
    ShowError(kAdminRunning);
    if (m_dsnEditor) {
        m_dsnEditor->raise();
        m_dsnEditor->activateWindow();
    }
    return true;
}

void TfrmLogin::btnOkClick()
{
    if (refuseWhileAdministratorRuns())
        return;
    const QString chosen = cmbDSN->currentIndex() >= 0 ? cmbDSN->currentText() : QString();
    const QString name = GetDsnPart(chosen);
    // Without a data source there is nothing to keep the settings under; only the chosen mode
    // below is then saved.
    if (!name.trimmed().isEmpty()) {
        // Opened with true here, unlike the places that only load the fields. The setters fill the
        // object, and it does the saving when this block ends.
        TTabrixDSNConfig config(name, true);
        config.SetAutoCommit(chkAutoCommit->isChecked());
        config.SetPassword(txtPWD->text());
        config.SetPluginName(cmbPluginList->currentText());
        config.SetRememberPassword(chkRememberPass->isChecked());
        config.SetServerSideCursor(chkServerSideCursor->isChecked());
        config.SetUserID(txtUID->text());
        config.SetCachingEnabled(chkEnableCatalogCaching->isChecked());
        config.SetLoadCatalogAtStartup(chkLoadCatalogAfterConnection->isChecked());
        // Saved when `config` goes; the password only when it is to be remembered.
    }
    WriteSetting(QStringLiteral("UseConnStr"), chkShowConnStr->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Ends exec() in Execute, which then copies the fields to its caller.
    accept();
}

// Esc and the window's close button arrive here as well as Cancel, so the check covers every way
// of cancelling the dialog.
void TfrmLogin::reject()
{
    if (refuseWhileAdministratorRuns())
        return;
    QDialog::reject();
}

void TfrmLogin::RefreshDsnList()
{
    // Has to be read before setDsnItems, which leaves the combo box without a choice.
    const QString chosen = cmbDSN->currentIndex() >= 0 ? GetDsnPart(cmbDSN->currentText()) : QString();
    const bool hadChoice = cmbDSN->currentIndex() >= 0;
    setDsnItems(LoginDataSourceList());
    if (!hadChoice)
        return;
    // The same data source, wherever the new list puts it.
    for (int i = 0; i < cmbDSN->count(); ++i) {
        if (GetDsnPart(cmbDSN->itemText(i)) == chosen) {
            cmbDSN->setCurrentIndex(i);
            return;
        }
    }
}

void TfrmLogin::btnStartOdbcMgrClick()
{
    m_odbcAdminRunning = true;
    RunOdbcAdministrator();
}

// Opens an editor of the dialog's own and not the shared window of ShowDataSourceEditor. If one is
// already open, it is only brought to the front.
void TfrmLogin::RunOdbcAdministrator()
{
    if (m_dsnEditor) {
        m_dsnEditor->raise();
        m_dsnEditor->activateWindow();
        return;
    }
    m_odbcAdminRunning = true;
    auto *editor = new TfrmDsnEditor(this);
    // The editor is deleted when it closes, so each later start builds a new one with a fresh
    // list.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks input to this dialog, although show() below returns at once and does not wait for the
    // editor.
    editor->setWindowModality(Qt::WindowModal);
    m_dsnEditor = editor;
    // Keeps the list current while the editor is still open, after each change made there.
    connect(editor, &TfrmDsnEditor::DataSourcesChanged, this, &TfrmLogin::RefreshDsnList);
    // Clearing the flag is what lets Ok and Cancel work again, so it must happen however the
    // editor is closed.
    connect(editor, &QDialog::finished, this, [this] {
        RefreshDsnList();
        m_odbcAdminRunning = false;
    });
    editor->show();
}

void SetLoginDataSourceSource(DataSourceListSource source)
{
    dataSourceSource() = std::move(source);
}

QStringList LoginDataSourceList()
{
    // The source is asked at each call, so a refresh sees data sources added in the meantime.
    if (dataSourceSource())
        return dataSourceSource()();
    QStringList list;
    TDirectDB::GetDataSourceList(&list);
    return list;
}

void SetLoginPluginAliasSource(PluginAliasSource source)
{
    pluginAliasSource() = std::move(source);
}

bool RunLoginPrompt(QObject *owner, QString *dataSource, QString *user, QString *password, TConnOptions *options)
{
    // The dialog belongs to the main frame if there is one, else to the window holding `owner`
    // when that is a widget, else to no window.
    QWidget *parent = MainFrame() ? MainFrame()->FrameWidget() : nullptr;
    if (!parent) {
        if (auto *w = qobject_cast<QWidget *>(owner))
            parent = w->window();
    }
    const QStringList list = LoginDataSourceList();
    TfrmLogin dialog(parent);
    // Must come before Execute, which looks at the enabled state to decide whether a remembered
    // password may be used.
    if (TabrixConfiguration::Instance()->GetHideRememberPassword())
        dialog.chkRememberPass->setEnabled(false);
    return dialog.Execute(list, dataSource, user, password, options);
}

// From here on TDirectDB asks for a login through RunLoginPrompt, without having to know the
// dialog.
void InstallLoginPrompt()
{
    TDirectDB::SetLoginPrompt(&RunLoginPrompt);
}

void InstallDataSourceWindows()
{
    InstallLoginPrompt();
    MainMenuHooks().dataSourceEditor = [](QWidget *mainWindow) { ShowDataSourceEditor(mainWindow); };
}
