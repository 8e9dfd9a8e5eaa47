/*
 * Builds the modal options dialog in code, fills it from the stored options and writes them back
 * when the user presses Ok. The constructor creates the pages and gives the controls object names;
 * later code finds most of them again by those names, so a name must match in building, filling
 * and reading. FormCreate loads the values into m_values, which then serves as the working copy:
 * style edits go into it at once, while the other controls are read only when Ok is pressed.
 * m_loading separates changes made by the dialog itself from those made by the user. Ok validates
 * the values, supplies a missing terminator, applies them and closes; Cancel drops the working
 * copy.
 */
#include "app/ui/frmconfig.h"
#include "app/ui/mainmenu.h"
#include "app/msgbox.h"
#include "app/ui/sqllexer.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {
// The values carry no alpha byte. That does no harm, because QColor built from a QRgb ignores
// alpha and is opaque, so 0x800000 becomes a solid maroon that compares equal to a stored opaque
// colour of the same red, green and blue.
const struct { const char *name; QRgb rgb; } kStandardColours[] = {
    {"Black", 0x000000}, {"Maroon", 0x800000}, {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},  {"Purple", 0x800080}, {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},   {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF},
};

// Each entry carries its QColor as item data, and that data, not the text, is what selectColour
// searches and StoreStyleFromControls reads back. Call it once per box, since it appends without
// clearing.
void fillColours(QComboBox *box, bool withDefault)
{
    // The Default entry holds an invalid QColor, which stands for "no colour set". Two invalid
    // colours compare equal, so selectColour finds this entry for a style without a background.
    if (withDefault)
        box->addItem(QStringLiteral("Default"), QColor());
    for (const auto &c : kStandardColours) {
        QPixmap swatch(12, 12);
        swatch.fill(QColor(c.rgb));
        box->addItem(QIcon(swatch), QString::fromLatin1(c.name), QColor(c.rgb));
    }
}

// Selects the entry whose data equals the colour, adding one if there is none. An added entry
// stays in the box, so a second call with the same colour finds it and adds no duplicate. Changing
// the index emits currentIndexChanged, so callers must hold m_loading if the change is not to be
// stored as a user edit.
void selectColour(QComboBox *box, const QColor &colour)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).value<QColor>() == colour) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // A colour of no name: offered as it is.
    QPixmap swatch(12, 12);
    // An opaque colour such as 0x123456 gets a swatch of itself and the text "#123456". An invalid
    // colour cannot be painted as such, so it gets a white swatch and the text "Default"; this
    // happens only in a box filled without that entry.
    swatch.fill(colour.isValid() ? colour : QColor(Qt::white));
    box->addItem(QIcon(swatch), colour.isValid() ? colour.name() : QStringLiteral("Default"), colour);
    box->setCurrentIndex(box->count() - 1);
}

// Sample for the style page. It holds a line comment, a block comment, keywords, a string, a
// number and a name after a double colon, so that a change to one element has some text to show
// on.
const char *const kSampleText = "-- Line Comment\n/* Multi-line comments */\nselect * from countries\n"
                                "where name like '%land'\nor population > 100000000\n"
                                "or continent = ::TypeContinentName";
} // namespace

// The order matters: controls first, then the connections, then FormCreate. The fill therefore
// emits signals into live handlers, and m_loading is what keeps them from storing half-filled
// controls. The edits and check boxes are not kept in members, so a new one needs a unique object
// name plus a line in both FormCreate and ValuesFromControls.
TfrmConfig::TfrmConfig(QWidget *owner, const QString &startPage)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Configuration"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));

    // The caption does double duty: it is the tab text and also the key that FormCreate compares
    // with startPage. Renaming a tab means changing the callers that open the dialog on it.
    auto page = [&](const char *name, const char *caption) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        pgcMain->addTab(w, QString::fromLatin1(caption));
        return w;
    };
    // Adds a labelled edit and returns it so that the caller can set more on it, such as a length
    // limit or password echo. The name must have a three-letter prefix, because the label's name
    // is made by swapping it: "txtSmtpHost" gives "lblSmtpHost". UpdateDataLookupState finds
    // labels by that rule.
    auto lineEdit = [&](QFormLayout *form, const char *name, const char *label, const char *hint) {
        auto *e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        if (hint)
            e->setToolTip(QString::fromLatin1(hint));
        auto *l = new QLabel(QString::fromLatin1(label));
        l->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3));
        l->setBuddy(e);
        form->addRow(l, e);
        return e;
    };
    // Works for both kinds of layout used here. In a form layout the box gets a row of its own
    // across both columns; in other layouts it is simply appended. The caption belongs to the box,
    // so no separate label is made.
    auto checkBox = [&](QLayout *layout, const char *name, const char *caption, const char *hint) {
        auto *c = new QCheckBox(QString::fromLatin1(caption));
        c->setObjectName(QString::fromLatin1(name));
        if (hint)
            c->setToolTip(QString::fromLatin1(hint));
        if (auto *form = qobject_cast<QFormLayout *>(layout))
            form->addRow(c);
        else
            layout->addWidget(c);
        return c;
    };

    // ---- General --------------------------------------------------------------
    QWidget *general = page("tbGeneral", "General");
    auto *generalLayout = new QHBoxLayout(general);
    auto *set1 = new QGroupBox(QStringLiteral("Parameter Set 1"));
    set1->setObjectName(QStringLiteral("grpParameterSet1"));
    auto *f1 = new QFormLayout(set1);
    lineEdit(f1, "txtNumRec4Browsing", "# of records for browsing:", "Number of records that appear in the Browse Grid");
    lineEdit(f1, "txtParamString", "Parameter string:", "Parameter string");
    lineEdit(f1, "txtMaxErrorsInExport", "Maximum errors allowed in export:",
             "Maximum number of errors before the export routine is terminated.");
    lineEdit(f1, "txtNumRec4Query", "# of records to return from a query:",
             "Number of record to display in as a result of a query. -1 means no limit.");
    checkBox(f1, "chkWriteSQLInResult", "Write SQL string with result set", "Writes the SQL statement along with the result");
    lineEdit(f1, "txtScreenPaintRate", "Screen refresh rate:",
             "Number of records to fetch before screen is painted. Applies when result is displayed in Text mode.");
    checkBox(f1, "chkSQL92", "Enable SQL 92 syntax in query wizard", nullptr);
    checkBox(f1, "chkOdbc30", "Use ODBC 3.0 compliance",
             "Checking this option may cause problems with some older drivers. Requires restarting Tabrix.");
    checkBox(f1, "chkAutoReconnect", "Reestablish connection if broken",
             "An attempt will be made to reconnect to the database if it is broken");
    checkBox(f1, "chkMultiThreadingType", "Use multi-threaded architecture",
             "If checked, queries are run in a second thread. It is strongly recommended you leave this option checked.");
    checkBox(f1, "chkDisplayExplicitNulls", "Display nulls explicitly",
             "If checked, nulls are displayed as NULL instead of a blank string in result sets.");
    auto *set2 = new QGroupBox(QStringLiteral("Parameter Set 2"));
    set2->setObjectName(QStringLiteral("grpParameterSet2"));
    auto *f2 = new QFormLayout(set2);
    lblFontNameSize = new QLabel;
    lblFontNameSize->setObjectName(QStringLiteral("lblFontNameSize"));
    auto *btnChangeFont = new QPushButton(QStringLiteral("..."));
    btnChangeFont->setObjectName(QStringLiteral("btnChangeFont"));
    btnChangeFont->setFixedWidth(30);
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(lblFontNameSize, 1);
    fontRow->addWidget(btnChangeFont);
    f2->addRow(new QLabel(QStringLiteral("Resultset Fonts:")), fontRow);
    QLineEdit *term = lineEdit(f2, "txtQueryTerm", "Query terminator string:",
                               "Multiple queries can be separated with this string.");
    // The limit also holds for text set by code, so FormCreate cannot put more than ten characters
    // in this field.
    term->setMaxLength(10);
    checkBox(f2, "chkRightAlign", "Right align numeric values:", "If checked, the numeric fields will be right aligned in text mode");
    checkBox(f2, "chkShowMessage", "Show warning messages:",
             "If checked, warning messages will be displayed. It is recommended that you leave this checked");
    checkBox(f2, "chkParseComments", "Parse comments locally:",
             "If checked, comments will not be sent to the server. Usefull if the server does not accept comments");
    checkBox(f2, "chkFullRow", "Select a complete row in grid:", "If checked, complete row will be selected in all grid controls.");
    checkBox(f2, "chkTermOnNewLine", "Terminators must be on a new line:", "If checked, terminator string must be on a new line");
    checkBox(f2, "chkTermCaseSensitive", "Terminator string is case sensitive:",
             "If checked, terminator string will become case-sensitive");
    checkBox(f2, "chkIndexInDDL", "Include create Index statements in DDL", nullptr);
    checkBox(f2, "chkReconnectOnCancel", "Reconnect on query cancel",
             "Forces Tabrix to close connection when user clicks the cancel button for a running query.");
    checkBox(f2, "chkAutoCatalogChecking", "Enable auto-catalog switching",
             "Tabrix checks if the database has changed after running a query. Unchecking this option will turn this feature off.");
    generalLayout->addWidget(set1);
    generalLayout->addWidget(set2);

    // ---- SQL Editor -------------------------------------------------------------
    QWidget *sqlEditor = page("tbSQLEditor", "SQL Editor");
    // Grid plan: the element list fills rows 1 to 4 of the left column, the colour, attribute and
    // font blocks take rows 1 to 3 of the right one, and the sample editor spans both columns in
    // row 5.
    auto *sqlLayout = new QGridLayout(sqlEditor);
    lstFEditor = new QListWidget;
    lstFEditor->setObjectName(QStringLiteral("lstFEditor"));
    sqlLayout->addWidget(new QLabel(QStringLiteral("Elements:")), 0, 0);
    sqlLayout->addWidget(lstFEditor, 1, 0, 4, 1);
    auto *colours = new QFormLayout;
    cmbFFColor = new QComboBox;
    cmbFFColor->setObjectName(QStringLiteral("cmbFFColor"));
    // The foreground box has no Default entry, while the background box has one as its first
    // entry. A style may leave its background unset, but its foreground is shown as a real colour,
    // which is why ShowSelectedStyle replaces an invalid one with black.
    fillColours(cmbFFColor, false);
    cmbFBColor = new QComboBox;
    cmbFBColor->setObjectName(QStringLiteral("cmbFBColor"));
    fillColours(cmbFBColor, true);
    colours->addRow(QStringLiteral("Foreground"), cmbFFColor);
    colours->addRow(QStringLiteral("Background"), cmbFBColor);
    sqlLayout->addLayout(colours, 1, 1);
    auto *attributes = new QGroupBox(QStringLiteral("Text Attributes"));
    auto *attrLayout = new QHBoxLayout(attributes);
    QCheckBox *bold = checkBox(attrLayout, "chkFBold", "Bold", nullptr);
    QCheckBox *italic = checkBox(attrLayout, "chkFItalic", "Italic", nullptr);
    QCheckBox *underline = checkBox(attrLayout, "chkFUnderline", "Underline", nullptr);
    sqlLayout->addWidget(attributes, 2, 1);
    auto *fonts = new QFormLayout;
    cmbFFontName = new QFontComboBox;
    cmbFFontName->setObjectName(QStringLiteral("cmbFFontName"));
    cmbFFontSize = new QComboBox;
    cmbFFontSize->setObjectName(QStringLiteral("cmbFFontSize"));
    // Sizes outside 8 to 16 can be typed. The box then reports a change with each keystroke, so
    // StoreStyleFromControls has to cope with empty and half-typed numbers.
    cmbFFontSize->setEditable(true);
    for (int size = 8; size <= 16; ++size)
        cmbFFontSize->addItem(QString::number(size));
    fonts->addRow(QStringLiteral("Font"), cmbFFontName);
    fonts->addRow(QStringLiteral("Size"), cmbFFontSize);
    sqlLayout->addLayout(fonts, 3, 1);
    txtFSample = new QsciScintilla;
    txtFSample->setObjectName(QStringLiteral("txtFSample"));
    txtFSample->setMinimumHeight(120);
    sqlLayout->addWidget(txtFSample, 5, 0, 1, 2);

    // ---- Editor Options -----------------------------------------------------------
    QWidget *editorOptions = page("tbEditorOptions", "Editor Options");
    auto *eoOuter = new QVBoxLayout(editorOptions);
    auto *eoGroup = new QGroupBox(QStringLiteral("Editor Options"));
    eoOuter->addWidget(eoGroup);
    auto *eoGrid = new QGridLayout(eoGroup);
    // Pairs of object name and caption. The order sets only the place in the grid; the link to the
    // stored option is the object name, used in FormCreate and ValuesFromControls.
    const char *const editorBoxes[][2] = {
        {"chkAutoIndent", "Auto indent mode"}, {"chkUseTabCharacter", "Use tab character"},
        {"chkSmartTab", "Smart tab"}, {"chkOptimalFill", "Optimal fill"},
        {"chkBackspaceUnindents", "Backspace unindents"}, {"chkCursorThruTabs", "Cursor through tabs"},
        {"chkGroupUndo", "Group undo"}, {"chkCursorBeyondEOF", "Cursor beyond EOF"},
        {"chkCursorBeyondEOL", "Cursor beyond EOL"}, {"chkKeepTrailingBlanks", "Keep trailing blanks"},
        {"chkPersistentBlocks", "Persistent blocks"}, {"chkOverwriteBlocks", "Overwrite blocks"},
        {"chkEnableSelection", "Enable selection"}, {"chkEnableDragging", "Enable dragging"},
        {"chkEnableSearchHighlight", "Enable search highlight"}, {"chkDoubleClickLine", "Double click line"},
        {"chkForceCutAndCopy", "Force cut and copy enabled"}, {"chkInsertMode", "Insert mode"},
        {"chkShowGutter", "Show Gutter"}, {"chkHighlightBrackets", "Highlight matching brackets"},
        {"chkLineNumbersInGutter", "Line numbers in gutter"},
    };
    int n = 0;
    for (const auto &b : editorBoxes) {
        auto *c = new QCheckBox(QString::fromLatin1(b[1]));
        c->setObjectName(QString::fromLatin1(b[0]));
        // Fills downwards, eleven boxes to a column. Box 10 lands in row 10 of column 0, box 11 in
        // row 0 of column 1, and the last of the 21, box 20, in row 9 of column 1.
        eoGrid->addWidget(c, n % 11, n / 11);
        ++n;
    }
    auto *eoForm = new QFormLayout;
    lineEdit(eoForm, "txtTabStops", "Tab stops", nullptr);
    lineEdit(eoForm, "txtBlockIndent", "Block indent", nullptr);
    checkBox(eoForm, "chkWordWrap", "Word Wrap", "If checked long lines will be wrapped");
    // Row 11 is the first one below the box columns, so a change to the eleven above must be made
    // here too. Adding the form to the grid is also what gives its edits a parent widget; until
    // then findChild on the dialog could not reach them.
    eoGrid->addLayout(eoForm, 11, 0, 1, 2);

    // ---- Intelli Tips ------------------------------------------------------------------
    QWidget *tips = page("tbIntelliTips", "Intelli Tips");
    auto *tipsLayout = new QVBoxLayout(tips);
    auto *tipsGroup = new QGroupBox(QStringLiteral("Intelli Tips"));
    auto *tf = new QFormLayout(tipsGroup);
    checkBox(tf, "chkAutoTips", "Enable auto intelli tips", "If checked, the table tip list in query window remembers its position");
    lineEdit(tf, "txtCatalogTipDelay", "Display delay time in milliseconds:",
             "Number of milliseconds to wait before displaying Intelli Tips");
    checkBox(tf, "chkAssignAliasesInTip", "Assign aliases in FROM clause",
             "If checked, aliases will be assigned to table names in the FROM clause");
    checkBox(tf, "chkForceQuotedIdentifiers", "Force quoted identifiers",
             "If checked, objects selected in Intelli-tips will be enclosed in quotes");
    checkBox(tf, "chkIgnoreSysTables", "Ignore system tables", "If checked, system tables are not displayed in the Intelli-tip window");
    auto *lookupGroup = new QGroupBox(QStringLiteral("Data Lookup"));
    auto *lf = new QFormLayout(lookupGroup);
    // Left empty here. FormCreate adds the entries, whose order is the numbering of the stored
    // mode.
    cmbDataLookupEnabled = new QComboBox;
    cmbDataLookupEnabled->setObjectName(QStringLiteral("cmbDataLookupEnabled"));
    lf->addRow(QStringLiteral("Enable/Disable Data Lookup:"), cmbDataLookupEnabled);
    lineEdit(lf, "txtMaxRecordsForDataLookup", "Number of records to display:",
             "Number of data rows to display when Intelli tips are displayed");
    lineEdit(lf, "txtMaxCharLenForDataLookup", "Max length for character fields:",
             "Max length of character fields to display in Data Lookup");
    lineEdit(lf, "txtMaxRecordCountForDataLookup", "Max record count for a table:",
             "Max record count for a table after which data lookup is disabled");
    lblDataLookupTip = new QLabel;
    lblDataLookupTip->setObjectName(QStringLiteral("lblDataLookupTip"));
    lblDataLookupTip->setWordWrap(true);
    lf->addRow(QStringLiteral("Tip:"), lblDataLookupTip);
    tipsLayout->addWidget(tipsGroup);
    tipsLayout->addWidget(lookupGroup);

    // ---- Advanced Options ----------------------------------------------------------------
    QWidget *advanced = page("tbAdvancedOptions", "Advanced Options");
    auto *advLayout = new QHBoxLayout(advanced);
    auto *mailGroup = new QGroupBox(QStringLiteral("Email Server"));
    auto *mf = new QFormLayout(mailGroup);
    lineEdit(mf, "txtSmtpHost", "SMTP server host:", "IP Address or host name of your SMTP server that accepts outbound emails");
    lineEdit(mf, "txtSmtpUser", "SMTP user:", "SMTP user ID. Leave blank if one is not required");
    // Only the display is masked: text() still returns the real password, which is how
    // ValuesFromControls reads it.
    lineEdit(mf, "txtSmtpPassword", "SMTP password:", "Smtp password. Leave blank if one is not required")
        ->setEchoMode(QLineEdit::Password);
    lineEdit(mf, "txtSmtpSender", "Sender name:", "Sender name for outbound emails. This will appear in the FROM field of all emails");
    lineEdit(mf, "txtSmtpSenderEmail", "Sender email:",
             "Sender email address for outbound emails. This will appear in the FROM field of all emails");
    lineEdit(mf, "txtRecipients", "Email recipients",
             "Email addresses where notification messages are sent. Separate multiple addresses with a comma.");
    auto *moreGroup = new QGroupBox(QStringLiteral("Additional Options"));
    auto *af = new QFormLayout(moreGroup);
    lineEdit(af, "txtMaxCellSizeForGrid", "Max size for grid cell",
             "Maximum size of a grid cell. If the data is larger than this value, user will be asked to zoom.");
    lineEdit(af, "txtMaxBufferSizeForLongData", "Buffer size for long data",
             "Maximum size allocated for CLOB/BLOB data. This value affects how large files are uploaded to the database.");
    checkBox(af, "chkFetchBlobs", "Fetch BLOBs while browsing", "If checked, BLOB and CLOB data will be fetched automatically when browsing data.");
    checkBox(af, "chkUniqueIndexIsPK", "Consider unique index as PK", nullptr);
    checkBox(af, "chkQuickMath", "Enable Quick Math", nullptr);
    checkBox(af, "chkLogQueries", "Log queries and results", "Every query and its result will get logged if this option is checked.");
    checkBox(af, "chkDrillDownEnabled", "Enable drill-down results", "If checked, drill-down results will be enabled");
    advLayout->addWidget(mailGroup);
    advLayout->addWidget(moreGroup);

    // ---- buttons -------------------------------------------------------------------------
    auto *btnOk = new QPushButton(QStringLiteral("&Ok"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto *btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pgcMain);
    layout->addLayout(buttons);

    // Ok goes to btnOkClick and not straight to accept, so that a failed check can keep the dialog
    // open. Cancel needs no undoing, because until Ok the edits live only in the controls,
    // m_resultFont and m_values.
    connect(btnOk, &QPushButton::clicked, this, &TfrmConfig::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnChangeFont, &QPushButton::clicked, this, &TfrmConfig::btnChangeFontClick);
    // This connection carries a style to the controls; the seven below it that call
    // StoreStyleFromControls carry the controls back to the style. ShowSelectedStyle raises
    // m_loading while it works, which stops the two directions from triggering each other.
    connect(lstFEditor, &QListWidget::currentRowChanged, this, [this] { ShowSelectedStyle(); });
    connect(cmbFFColor, &QComboBox::currentIndexChanged, this, [this] { StoreStyleFromControls(); });
    connect(cmbFBColor, &QComboBox::currentIndexChanged, this, [this] { StoreStyleFromControls(); });
    connect(bold, &QCheckBox::toggled, this, [this] { StoreStyleFromControls(); });
    connect(italic, &QCheckBox::toggled, this, [this] { StoreStyleFromControls(); });
    connect(underline, &QCheckBox::toggled, this, [this] { StoreStyleFromControls(); });
    connect(cmbFFontName, &QFontComboBox::currentFontChanged, this, [this] { StoreStyleFromControls(); });
    connect(cmbFFontSize, &QComboBox::currentTextChanged, this, [this] { StoreStyleFromControls(); });
    // Not held back by m_loading, since it only adjusts the tip and the enabled state and stores
    // nothing. It can therefore run while the dialog is still being filled.
    connect(cmbDataLookupEnabled, &QComboBox::currentIndexChanged, this, [this] { UpdateDataLookupState(); });
    // Advice while the user changes a box (never while the dialog fills itself).
    connect(check("chkShowMessage"), &QCheckBox::toggled, this, [this](bool on) {
        // The warning comes on switching off, as with multi-threading below; for ODBC 3.0 it comes
        // on switching on. It is advice only: the box keeps its new state.
        if (isVisible() && !m_loading && !on)
            ShowInfo(QStringLiteral("It is recommended that you leave this option on. This option is neccessary to "
                                    "display messages generated by PRINT and RAISE ERROR statements in MS SQL Server "
                                    "and Sybase."));
    });
    connect(check("chkOdbc30"), &QCheckBox::toggled, this, [this](bool on) {
        if (isVisible() && !m_loading && on)
            ShowInfo(QStringLiteral("Checking this option requires you to restart Tabrix. In addition, Tabrix won't "
                                    "work with older ODBC drivers that are not ODBC 3.0 compliant."));
    });
    connect(check("chkMultiThreadingType"), &QCheckBox::toggled, this, [this](bool on) {
        if (isVisible() && !m_loading && !on)
            ShowInfo(QStringLiteral("It is recommended that you leave this option on. \r\n\r\nIn single threaded "
                                    "mode Tabrix will block the main thread and \r\nwait for the server to respond. "
                                    "Application may appear \r\nhung until the server comes back with a result."));
    });

    // Must stay last, because it looks the controls up by name and some of them join the dialog's
    // widget tree only when their layout or page is added.
    FormCreate(startPage);
}

// Members are destroyed before the QObject base deletes the child widgets. The sample editor and
// its lexer would thus outlive m_values, and the lexer would keep a pointer to styles that are
// gone.
TfrmConfig::~TfrmConfig()
{
    // The sample's lexer reads the dialog's style copy: detach it first.
    if (m_sampleLexer)
        m_sampleLexer->UsePrivateStyles(nullptr);
}

// Searches the whole widget tree below the dialog, so the page does not matter. The result is null
// if no line edit has that name; the callers use it without a test, so the name must be one given
// in the constructor.
QLineEdit *TfrmConfig::edit(const char *name) const
{
    return findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Same contract as edit(), for check boxes. The type is part of the search, so a name belonging to
// another kind of control gives null.
QCheckBox *TfrmConfig::check(const char *name) const
{
    return findChild<QCheckBox *>(QString::fromLatin1(name));
}

// Runs once, from the constructor. It fills the controls under m_loading, then lets the
// configuration lock some of them, then picks the start page. The lock comes after the fill
// because it has to override the stored values.
void TfrmConfig::FormCreate(const QString &startPage)
{
    m_loading = true;
    // The position of each entry is the stored mode: 0 disabled, 1 every column, 2 chosen columns.
    // The tips in UpdateDataLookupState use the same order, so the two lists must change together.
    cmbDataLookupEnabled->addItems({QStringLiteral("Disable data lookup"), QStringLiteral("Enable for every column"),
                                    QStringLiteral("Enable for columns that I choose")});
    // The values are kept for the dialog's lifetime, not just for this fill. ValuesFromControls
    // starts from them, and the sample lexer is given the address of their styles.
    m_values = LoadOptionsValues();
    const TOptionsValues &v = m_values;
    auto setText = [&](const char *name, const QString &text) { edit(name)->setText(text); };
    auto setCheck = [&](const char *name, bool on) { check(name)->setChecked(on); };
    setText("txtNumRec4Browsing", v.browseCount);
    setText("txtParamString", v.paramString);
    setText("txtMaxErrorsInExport", v.maxErrorsInExport);
    setText("txtNumRec4Query", v.resultSetCount);
    setCheck("chkWriteSQLInResult", v.writeSqlInResult);
    setText("txtScreenPaintRate", v.screenPaintRate);
    setCheck("chkSQL92", v.enableSql92);
    setCheck("chkOdbc30", v.odbc30);
    setCheck("chkAutoReconnect", v.autoReconnect);
    setCheck("chkMultiThreadingType", v.multiThreading);
    setCheck("chkDisplayExplicitNulls", v.displayExplicitNulls);
    setText("txtQueryTerm", v.queryTerminator);
    setCheck("chkRightAlign", v.rightAlignNums);
    setCheck("chkShowMessage", v.showWarnings);
    setCheck("chkParseComments", v.parseComments);
    setCheck("chkFullRow", v.selectRowInGrid);
    setCheck("chkTermOnNewLine", v.termOnNewLine);
    setCheck("chkTermCaseSensitive", v.termCaseSensitive);
    setCheck("chkIndexInDDL", v.indexInDdl);
    setCheck("chkReconnectOnCancel", v.reconnectOnCancel);
    setCheck("chkAutoCatalogChecking", v.autoCatalogChecking);
    setCheck("chkAutoTips", v.autoTips);
    setText("txtCatalogTipDelay", v.tipDelay);
    setCheck("chkAssignAliasesInTip", v.assignAliases);
    setCheck("chkForceQuotedIdentifiers", v.forceQuoted);
    setCheck("chkIgnoreSysTables", v.ignoreSysTables);
    cmbDataLookupEnabled->setCurrentIndex(v.dataLookupMode);
    setText("txtMaxRecordsForDataLookup", v.maxRecordsForLookup);
    setText("txtMaxCharLenForDataLookup", v.maxCharLenForLookup);
    setText("txtMaxRecordCountForDataLookup", v.maxRecordCountForLookup);
    setText("txtSmtpHost", v.smtpHost);
    setText("txtSmtpUser", v.smtpUser);
    setText("txtSmtpPassword", v.smtpPassword);
    setText("txtSmtpSender", v.smtpSender);
    setText("txtSmtpSenderEmail", v.smtpSenderEmail);
    setText("txtRecipients", v.recipients);
    setText("txtMaxCellSizeForGrid", v.maxCellSize);
    setText("txtMaxBufferSizeForLongData", v.maxBufferSize);
    setCheck("chkFetchBlobs", v.fetchBlobs);
    setCheck("chkUniqueIndexIsPK", v.uniqueIndexIsPk);
    setCheck("chkQuickMath", v.quickMath);
    setCheck("chkLogQueries", v.logQueries);
    setCheck("chkDrillDownEnabled", v.drillDown);
    setCheck("chkWordWrap", v.wordWrap);
    setText("txtBlockIndent", v.blockIndent);

    // A stored size of zero or less is not a usable point size, so 8 takes its place.
    // ValuesFromControls applies the same fallback on the way out.
    m_resultFont = QFont(v.resultFontName, v.resultFontSize > 0 ? v.resultFontSize : 8);
    m_resultFont.setBold(v.resultFontBold);
    ShowResultFont();

    setCheck("chkAutoIndent", v.autoIndent);
    setCheck("chkUseTabCharacter", v.useTab);
    setCheck("chkSmartTab", v.smartTab);
    setCheck("chkOptimalFill", v.optimalFill);
    setCheck("chkBackspaceUnindents", v.backUnindents);
    setCheck("chkCursorThruTabs", v.cursorThroughTabs);
    setCheck("chkGroupUndo", v.groupUndo);
    setCheck("chkCursorBeyondEOF", v.beyondEof);
    setCheck("chkCursorBeyondEOL", v.beyondEol);
    setCheck("chkKeepTrailingBlanks", v.leaveTrailSpaces);
    setCheck("chkPersistentBlocks", v.persistentBlocks);
    setCheck("chkOverwriteBlocks", v.overwriteBlocks);
    setCheck("chkEnableSelection", v.enableSelection);
    setCheck("chkEnableDragging", v.enableDragging);
    setCheck("chkEnableSearchHighlight", v.enableSearchHighlight);
    setCheck("chkDoubleClickLine", v.dblClickLine);
    setCheck("chkForceCutAndCopy", v.forceCutCopy);
    // Not taken from the loaded values: the box starts unticked each time the dialog opens, and Ok
    // stores whatever it shows then.
    setCheck("chkInsertMode", false);
    setCheck("chkShowGutter", v.showGutter);
    setCheck("chkHighlightBrackets", v.highlightBrackets);
    setCheck("chkLineNumbersInGutter", v.lineNumbers);
    setText("txtTabStops", v.tabStops);

    // Must run before m_loading is cleared, because selecting a style and setting the font boxes
    // emit the same signals as user edits.
    LoadHighlightStyles();
    m_loading = false;

    TabrixConfiguration *config = TabrixConfiguration::Instance();
    // Switching the control off, and not only greying it, matters: ValuesFromControls reads
    // disabled controls too, so Ok then stores mode 0 and not the mode loaded before. The same
    // goes for the auto tips box below.
    if (config->GetHideDataLookup()) {
        cmbDataLookupEnabled->setCurrentIndex(0);
        cmbDataLookupEnabled->setEnabled(false);
    }
    if (config->GetHideAutoIntellitips()) {
        check("chkAutoTips")->setChecked(false);
        check("chkAutoTips")->setEnabled(false);
    }
    // Called outright because setCurrentIndex emits nothing when the index stays the same, so the
    // signals alone would not guarantee a matching tip and enabled state.
    UpdateDataLookupState();

    // Compares without regard to case, so "sql editor" opens page 1. An empty or unknown name
    // matches no tab and leaves the first page, General.
    int pageIndex = 0;
    for (int i = 0; i < pgcMain->count(); ++i) {
        if (pgcMain->tabText(i).compare(startPage, Qt::CaseInsensitive) == 0)
            pageIndex = i;
    }
    pgcMain->setCurrentIndex(pageIndex);
}

// Sets up the sample editor and the element list from m_values. It relies on the caller holding
// m_loading, since the list, the font box and the size box all emit change signals here.
void TfrmConfig::LoadHighlightStyles()
{
    m_sampleLexer = new TSqlLexer(txtFSample);
    txtFSample->setLexer(m_sampleLexer);
    // The lexer gets a pointer to the styles, not to a snapshot made here, so m_values must
    // outlive its use; the destructor ends that use. The size is stored as text, and 10 is the
    // default handed to ToIntDef.
    m_sampleLexer->UsePrivateStyles(&m_values.styles, m_values.editorFontName, ToIntDef(m_values.editorFontSize, 10));
    txtFSample->setText(QString::fromLatin1(kSampleText));
    lstFEditor->clear();
    for (const TEditorStyle &s : m_values.styles) {
        // Styles without a description get no row, so a row number is not an index into the
        // styles. With three styles of which the second has none, row 1 is the third style. That
        // is why the lookups go by description text.
        if (!s.description.isEmpty())
            lstFEditor->addItem(s.description);
    }
    if (lstFEditor->count() > 0)
        lstFEditor->setCurrentRow(0);
    ShowSelectedStyle();
    // Without m_loading this line would trigger StoreStyleFromControls, which would write the size
    // box's present text into m_values.editorFontSize just before the next line reads it.
    cmbFFontName->setCurrentFont(QFont(m_values.editorFontName));
    cmbFFontSize->setCurrentText(m_values.editorFontSize);
}

// Copies the selected style into the colour and attribute controls. The font and size boxes are
// left alone, because one editor font serves all the styles.
void TfrmConfig::ShowSelectedStyle()
{
    if (!lstFEditor->currentItem())
        return;
    // The old value is restored instead of false, because this also runs inside FormCreate's fill.
    // Clearing the flag here would end that protection too early and let the remaining fill steps
    // store themselves as edits.
    const bool wasLoading = m_loading;
    m_loading = true;
    const QString description = lstFEditor->currentItem()->text();
    for (const TEditorStyle &s : m_values.styles) {
        if (s.description != description)
            continue;
        // An unset foreground is only displayed as black; the style keeps its invalid colour until
        // the user changes a control. The background is passed on unchanged, as its box has a
        // Default entry for the invalid colour.
        selectColour(cmbFFColor, s.color.isValid() ? s.color : QColor(Qt::black));
        selectColour(cmbFBColor, s.background);
        check("chkFBold")->setChecked(s.bold);
        check("chkFItalic")->setChecked(s.italic);
        check("chkFUnderline")->setChecked(s.underline);
    }
    m_loading = wasLoading;
}

// Writes the controls into the working copy and refreshes the sample, so the user sees the effect
// before pressing Ok. It takes all the controls at once, whichever of them changed. Nothing is
// saved here: on Cancel the changes go with the dialog.
void TfrmConfig::StoreStyleFromControls()
{
    if (m_loading || !lstFEditor->currentItem())
        return;
    const QString description = lstFEditor->currentItem()->text();
    // The loop does not stop at the first match, so styles that share a description are changed
    // together. The array is edited in place, which keeps the pointer held by the sample lexer
    // good.
    for (TEditorStyle &s : m_values.styles) {
        if (s.description != description)
            continue;
        s.color = cmbFFColor->currentData().value<QColor>();
        // For the Default entry this yields an invalid QColor, which returns the style to having
        // no background of its own.
        s.background = cmbFBColor->currentData().value<QColor>();
        s.bold = check("chkFBold")->isChecked();
        s.italic = check("chkFItalic")->isChecked();
        s.underline = check("chkFUnderline")->isChecked();
    }
    m_values.editorFontName = cmbFFontName->currentFont().family();
    m_values.editorFontSize = cmbFFontSize->currentText();
    // Text that is no number is left to ToIntDef's default, and the test on the next line catches
    // zero and negatives: typing "0" shows the sample at 10. Only the sample uses this number;
    // m_values keeps the text as typed, and Ok passes that text to validation.
    const int size = ToIntDef(m_values.editorFontSize, 10);
    m_sampleLexer->UsePrivateStyles(&m_values.styles, m_values.editorFontName, size > 0 ? size : 10);
}

// Brings the tip and the three limit fields into line with the chosen mode. The limits mean
// nothing when lookup is off, so they are greyed out but keep their text, and Ok still reads it.
void TfrmConfig::UpdateDataLookupState()
{
    const int mode = cmbDataLookupEnabled->currentIndex();
    static const char *const tips[] = {
        "Data lookup is disabled. You will not see the data tab in Intelli Tips.",
        "Data lookup is enabled for every field. Choosing this option on a large database will have a negitive "
        "impact on performance.",
        "Data lookup is enabled on columns that you specify. This option is suitable for large databases. Double "
        "click a table column in the catalog window to change settings",
    };
    // The index is -1 when the box has no selection, for example after a stored mode outside its
    // entries. Bounding it keeps the array access in range: -1 shows the first tip.
    lblDataLookupTip->setText(QString::fromLatin1(tips[qBound(0, mode, 2)]));
    for (const char *name : {"txtMaxRecordsForDataLookup", "txtMaxCharLenForDataLookup", "txtMaxRecordCountForDataLookup"}) {
        QLineEdit *e = edit(name);
        e->setEnabled(mode != 0);
        // Rebuilds the label name that the lineEdit helper made: "txtMaxRecordsForDataLookup"
        // leads to "lblMaxRecordsForDataLookup". A missing label is skipped.
        if (auto *label = findChild<QLabel *>(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3)))
            label->setEnabled(mode != 0);
    }
}

// The label is drawn in the chosen font itself, so boldness shows even though the text gives only
// family and size, as in "Courier New (10)". Call it after each change to m_resultFont.
void TfrmConfig::ShowResultFont()
{
    lblFontNameSize->setFont(m_resultFont);
    lblFontNameSize->setText(m_resultFont.family() + QStringLiteral(" (") + QString::number(m_resultFont.pointSize())
                             + QLatin1Char(')'));
}

// Starts from the current choice and keeps it if the font dialog is cancelled. The new font stays
// in m_resultFont until ValuesFromControls copies it into the options.
void TfrmConfig::btnChangeFontClick()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_resultFont, this);
    if (!ok)
        return;
    m_resultFont = chosen;
    ShowResultFont();
}

// Collects the whole option set as a new value and leaves m_values alone, so it can be called for
// checking and again for saving. Starting from a copy preserves what has no control of its own.
// The texts go over exactly as typed, without trimming or conversion to numbers.
TOptionsValues TfrmConfig::ValuesFromControls() const
{
    TOptionsValues v = m_values; // styles and the editor font come from the style editing
    auto text = [&](const char *name) { return edit(name)->text(); };
    auto on = [&](const char *name) { return check(name)->isChecked(); };
    v.browseCount = text("txtNumRec4Browsing");
    v.paramString = text("txtParamString");
    v.maxErrorsInExport = text("txtMaxErrorsInExport");
    v.resultSetCount = text("txtNumRec4Query");
    v.writeSqlInResult = on("chkWriteSQLInResult");
    v.screenPaintRate = text("txtScreenPaintRate");
    v.enableSql92 = on("chkSQL92");
    v.odbc30 = on("chkOdbc30");
    v.autoReconnect = on("chkAutoReconnect");
    v.multiThreading = on("chkMultiThreadingType");
    v.displayExplicitNulls = on("chkDisplayExplicitNulls");
    v.resultFontName = m_resultFont.family();
    // pointSize() is -1 for a font whose size is set in pixels, so such a font is stored with size
    // 8.
    v.resultFontSize = m_resultFont.pointSize() > 0 ? m_resultFont.pointSize() : 8;
    v.resultFontBold = m_resultFont.bold();
    v.queryTerminator = text("txtQueryTerm");
    v.rightAlignNums = on("chkRightAlign");
    v.showWarnings = on("chkShowMessage");
    v.parseComments = on("chkParseComments");
    v.selectRowInGrid = on("chkFullRow");
    v.termOnNewLine = on("chkTermOnNewLine");
    v.termCaseSensitive = on("chkTermCaseSensitive");
    v.indexInDdl = on("chkIndexInDDL");
    v.reconnectOnCancel = on("chkReconnectOnCancel");
    v.autoCatalogChecking = on("chkAutoCatalogChecking");
    v.editorFontName = cmbFFontName->currentFont().family();
    v.editorFontSize = cmbFFontSize->currentText();
    v.autoIndent = on("chkAutoIndent");
    v.useTab = on("chkUseTabCharacter");
    v.smartTab = on("chkSmartTab");
    v.optimalFill = on("chkOptimalFill");
    v.backUnindents = on("chkBackspaceUnindents");
    v.cursorThroughTabs = on("chkCursorThruTabs");
    v.groupUndo = on("chkGroupUndo");
    v.beyondEof = on("chkCursorBeyondEOF");
    v.beyondEol = on("chkCursorBeyondEOL");
    v.leaveTrailSpaces = on("chkKeepTrailingBlanks");
    v.persistentBlocks = on("chkPersistentBlocks");
    v.overwriteBlocks = on("chkOverwriteBlocks");
    v.enableSelection = on("chkEnableSelection");
    v.enableDragging = on("chkEnableDragging");
    v.enableSearchHighlight = on("chkEnableSearchHighlight");
    v.dblClickLine = on("chkDoubleClickLine");
    v.forceCutCopy = on("chkForceCutAndCopy");
    v.insertMode = on("chkInsertMode");
    v.showGutter = on("chkShowGutter");
    v.highlightBrackets = on("chkHighlightBrackets");
    v.lineNumbers = on("chkLineNumbersInGutter");
    v.tabStops = text("txtTabStops");
    v.blockIndent = text("txtBlockIndent");
    v.wordWrap = on("chkWordWrap");
    v.autoTips = on("chkAutoTips");
    v.tipDelay = text("txtCatalogTipDelay");
    v.assignAliases = on("chkAssignAliasesInTip");
    v.forceQuoted = on("chkForceQuotedIdentifiers");
    v.ignoreSysTables = on("chkIgnoreSysTables");
    // The entry's position is stored, not its text, so inserting an entry in the middle would
    // change the meaning of modes already saved.
    v.dataLookupMode = cmbDataLookupEnabled->currentIndex();
    v.maxRecordsForLookup = text("txtMaxRecordsForDataLookup");
    v.maxCharLenForLookup = text("txtMaxCharLenForDataLookup");
    v.maxRecordCountForLookup = text("txtMaxRecordCountForDataLookup");
    v.smtpHost = text("txtSmtpHost");
    v.smtpUser = text("txtSmtpUser");
    v.smtpPassword = text("txtSmtpPassword");
    v.smtpSender = text("txtSmtpSender");
    v.smtpSenderEmail = text("txtSmtpSenderEmail");
    v.recipients = text("txtRecipients");
    v.maxCellSize = text("txtMaxCellSizeForGrid");
    v.maxBufferSize = text("txtMaxBufferSizeForLongData");
    v.fetchBlobs = on("chkFetchBlobs");
    v.uniqueIndexIsPk = on("chkUniqueIndexIsPK");
    v.quickMath = on("chkQuickMath");
    v.logQueries = on("chkLogQueries");
    v.drillDown = on("chkDrillDownEnabled");
    return v;
}

void TfrmConfig::btnOkClick()
{
    // Every page is checked before anything changes.
    const QList<TOptionsProblem> problems = ValidateOptionsValues(ValuesFromControls());
    // Only the first problem is reported. The user corrects it and presses Ok again, which brings
    // up the next one, if there is one.
    if (!problems.isEmpty()) {
        const TOptionsProblem &first = problems.first();
        if (QWidget *control = findChild<QWidget *>(first.control)) {
            // Climbs from the control until it meets a widget that is a tab page; indexOf gives -1
            // for the others. From txtSmtpHost the way goes through the Email Server group to the
            // Advanced Options page, index 4.
            for (QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
                const int index = pgcMain->indexOf(p);
                if (index >= 0) {
                    pgcMain->setCurrentIndex(index);
                    break;
                }
            }
            // Comes after the page switch, because a control on a hidden page cannot take the
            // keyboard focus. The message below is shown even if no control of that name was
            // found.
            control->setFocus();
        }
        ShowError(first.message);
        return;
    }
    // Done after validation, so the user is not told about the terminator while another field
    // still holds the dialog open. The replacement goes into the edit itself, because the values
    // are read from the controls again below.
    if (TerminatorNeedsDefault(edit("txtQueryTerm")->text())) {
        ShowInfo(QStringLiteral("You have left the Query Terminator field empty. \nIt will be switched to a semi-colon"));
        edit("txtQueryTerm")->setText(QStringLiteral(";"));
    }
    QString error;
    // Reads the controls a second time, since the set that was validated may still have the empty
    // terminator. A failed save is reported but does not keep the dialog open: accept() follows
    // either way.
    if (!ApplyOptionsValues(ValuesFromControls(), &error))
        ShowError(QStringLiteral("The options could not be saved (") + error
                  + QStringLiteral("). They apply until Tabrix closes."));
    accept();
}

// Blocks until the dialog closes. The result of exec() is not needed, because btnOkClick has
// already applied the options by then and Cancel has nothing to apply.
void RunOptionsDialog(QWidget *owner, const QString &startPage)
{
    TfrmConfig dialog(owner, startPage);
    dialog.exec();
}

// Puts the dialog behind the main menu's options hook, so it has to run before the menu calls that
// hook. The handler names no start page and so relies on the default argument of RunOptionsDialog.
void InstallOptionsDialog()
{
    MainMenuHooks().optionsDialog = [](QWidget *mainWindow) { RunOptionsDialog(mainWindow); };
}
