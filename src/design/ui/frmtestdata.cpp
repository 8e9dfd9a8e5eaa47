// The test data wizard: its window, its pages and the column list with its
// proposed rules.
#include "design/ui/frmtestdata.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "dbaccess/directdb.h"
#include "design/charformats.h"
#include "design/tdproposal.h"
#include "design/ui/frmcharformat.h"
#include "design/ui/frmpickfields.h"
#include "design/ui/frmpicktables.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace {

// Item data beyond the name, numbered past `Qt::UserRole` to keep clear of Qt's own roles.
// `RefreshItem` writes these values and the delegate below reads them, so a new mark has to be
// added in both places.
enum ItemRole { kTypeRole = Qt::UserRole + 1, kUniqueRole, kIgnoredRole };

// One line per column: the key picture at 1 px, the name at 16 px, then
// " (type)" in italics; keys bold and underlined, ignored columns struck out
// in silver (without bold and underline, the picture stays).
class TFieldDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style draws the selection and the background from this copy, with the text removed;
        // otherwise the name would appear twice, once from the style and once from the code below.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        const bool unique = index.data(kUniqueRole).toBool();
        const bool ignored = index.data(kIgnoredRole).toBool();
        const QRect r = option.rect;
        // The key drawing and the text change pen, brush, font and render hints. The matching
        // restore keeps those changes from reaching the next row.
        painter->save();
        // The picture is centred vertically: a row 18 high leaves (18 - 16) / 2 = 1 pixel above
        // it. It depends on the unique flag alone, so an ignored key still shows it.
        if (unique)
            DrawKey(painter, QRect(r.left() + 1, r.top() + (r.height() - 16) / 2, 16, 16));
        QFont font = option.font;
        font.setBold(unique && !ignored);
        font.setUnderline(unique && !ignored);
        font.setStrikeOut(ignored);
        const bool selected = option.state & QStyle::State_Selected;
        // Ignored wins over selected: such a column stays silver even in the highlighted row,
        // while the others switch to the highlight's text colour.
        const QColor colour = ignored ? QColor(192, 192, 192)
                                      : option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        painter->setPen(colour);
        painter->setFont(font);
        const QString name = index.data(Qt::DisplayRole).toString();
        QRect text = r.adjusted(16, 0, 0, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
        // Measured with the very font that drew the name, because bold text is wider. A name 60
        // pixels wide puts the type at 16 + 60 + 2 = 78 pixels from the row's left edge.
        const int width = QFontMetrics(font).horizontalAdvance(name);
        // Starts again from the view's font, so the key's bold and underline do not carry over to
        // the type. The strike-out has to be set a second time for the same reason.
        QFont italic = option.font;
        italic.setItalic(true);
        italic.setStrikeOut(ignored);
        painter->setFont(italic);
        painter->drawText(text.adjusted(width + 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          QStringLiteral(" (") + index.data(kTypeRole).toString() + QLatin1Char(')'));
        painter->restore();
    }

    // Rows are at least 18 pixels high, so that the 16 pixel key fits with a pixel to spare above
    // and below, even with a small font.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), 18));
        return size;
    }

private:
    // Draws a ring, a shaft and two teeth at fixed offsets, which suit the 16 pixel square that
    // `paint` passes. Painter settings are left changed; the caller has to save and restore them.
    static void DrawKey(QPainter *painter, const QRect &box)
    {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(150, 110, 0), 1.5));
        painter->setBrush(QColor(235, 190, 40));
        painter->drawEllipse(QRectF(box.left() + 1, box.top() + 4, 7, 7));
        painter->drawLine(QPointF(box.left() + 8, box.top() + 7.5), QPointF(box.right() - 1, box.top() + 7.5));
        painter->drawLine(QPointF(box.right() - 2, box.top() + 7.5), QPointF(box.right() - 2, box.top() + 11));
        painter->drawLine(QPointF(box.right() - 5, box.top() + 7.5), QPointF(box.right() - 5, box.top() + 10));
    }
};

// Typed characters from 33 to 127 that are no digit are refused.
QValidator *DigitsOnly(QObject *parent, int maxDigits = 0)
{
    // The set names what is refused, so an empty text, a blank or a character above 127 still
    // passes. A limit of 3 ends the pattern in {0,3}; 0 leaves the length open.
    const QString pattern = maxDigits > 0 ? QStringLiteral("[^\\x21-\\x2F\\x3A-\\x7F]{0,%1}").arg(maxDigits)
                                          : QStringLiteral("[^\\x21-\\x2F\\x3A-\\x7F]*");
    // The parent owns the validator. The callers pass the edit itself, so both go together.
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

QLineEdit *Edit(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Hands the widget back with its own type, so that creating, naming and storing it fit into one
// expression.
template <class T> T *Named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Builds every page first, then reads the proposed rules, fills the list and shows the first
// column's format, and connects the list and buttons last. The handlers can therefore rely on all
// widgets and rules being in place. Row i of `lstMain` stands for `m_rules[i]` throughout, so
// neither may be reordered alone.
TfrmTestData::TfrmTestData(QWidget *parent, TDirectDB *connection, const QString &owner, const QString &name)
    : QDialog(parent), m_connection(connection), m_owner(owner), m_name(name)
{
    setObjectName(QStringLiteral("frmTestData"));
    setWindowTitle(QStringLiteral("Test data generation"));
    auto *layout = new QVBoxLayout(this);
    lblTitle = Named(new QLabel(QStringLiteral("Test data generation for table: ") + name, this), "lblTitle");
    layout->addWidget(lblTitle);
    auto *middle = new QHBoxLayout;
    lstMain = Named(new QListWidget(this), "lstMain");
    // A view does not take ownership of its delegate; making the list its parent is what frees it.
    lstMain->setItemDelegate(new TFieldDelegate(lstMain));
    lstMain->setMinimumWidth(200);
    imgMain = Named(new QLabel(this), "imgMain");
    imgMain->setMinimumWidth(200);
    imgMain->setAlignment(Qt::AlignCenter);
    imgMain->setText(QStringLiteral("Test data"));
    QFont big = imgMain->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    imgMain->setFont(big);
    middle->addWidget(lstMain);
    middle->addWidget(imgMain);
    pgcMain = Named(new QStackedWidget(this), "pgcMain");
    // The order of these calls fixes the page indexes, which are compared with constants such as
    // `kFormatPage`. A page inserted here needs its constant moved as well. The stack has to exist
    // already, because each builder uses it as the parent.
    pgcMain->addWidget(BuildFirstPage());
    pgcMain->addWidget(BuildFormatPage());
    pgcMain->addWidget(BuildOptionPage());
    pgcMain->addWidget(BuildFinalPage());
    middle->addWidget(pgcMain, 1);
    layout->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout;
    auto makeButton = [&](const char *object, const char *caption) {
        auto *b = Named(new QPushButton(QLatin1String(caption), this), object);
        // Without this, Enter pressed in one of the edits would click a button of the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    btnClose = makeButton("btnClose", "&Close");
    btnBack = makeButton("btnBack", "&Back");
    btnNext = makeButton("btnNext", "&Next");
    btnGenerate = makeButton("btnGenerate", "&Generate");
    layout->addLayout(buttons);
    stbMain = Named(new QStatusBar(this), "stbMain");
    stbMain->setSizeGripEnabled(false);
    const int widths[] = {250, 50, 200};
    for (int i = 0; i < 3; ++i) {
        stbPanels[i] = new QLabel(stbMain);
        stbPanels[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i));
        stbPanels[i]->setMinimumWidth(widths[i]);
        stbPanels[i]->setWordWrap(i == 0); // a run's last word can be long
        // Only the first panel carries text: it takes what the others leave.
        stbMain->addWidget(stbPanels[i], i == 0 ? 1 : 0);
    }
    layout->addWidget(stbMain);

    // The proposals, read under the busy cursor.
    SetBusyCursor(true);
    m_options.tableName = TestDataTableText(connection, owner, name);
    QString error;
    m_rules = ProposeTestDataRules(connection, owner, name, &error);
    // Keeps the proposed auto number flag of each column in row order, apart from the rule, so
    // that it stays known if the rule's own flag changes.
    for (const TTDFieldInfo &rule : m_rules)
        m_autoIncrement << rule.autoNumber;

    FillList();
    FillPredefinedFormats();
    // A table without rules gets no selection and no format. Otherwise the first row is selected
    // under the guard and its format is shown by a direct call, as the selection handler is not
    // connected yet.
    if (!m_rules.isEmpty()) {
        m_selecting = true;
        lstMain->setCurrentRow(0);
        m_selecting = false;
        ShowFormat(0);
    }

    // Leaving a column first saves its format. If that fails, or another page is showing, the
    // selection goes back: with row 2 shown and row 4 clicked, a failed save of row 2 selects row
    // 2 again. `m_selecting` keeps that correction from entering this handler anew.
    connect(lstMain, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_selecting || row < 0 || row == m_currentField)
            return;
        if (pgcMain->currentIndex() != kFormatPage || (m_currentField >= 0 && !SaveFormat(m_currentField))) {
            m_selecting = true;
            lstMain->setCurrentRow(m_currentField);
            m_selecting = false;
            return;
        }
        ShowFormat(row);
    });
    // A double click switches a column between ignored and used, except during a run, when the
    // rules must stay as they are. The data kind group follows only if the column is the one on
    // show.
    connect(lstMain, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int row = lstMain->row(item);
        if (m_running || row < 0 || row >= m_rules.size())
            return;
        m_rules[row].ignored = !m_rules[row].ignored;
        RefreshItem(row);
        if (row == m_currentField)
            grpDataFormat->setEnabled(!m_rules[row].ignored);
    });
    connect(btnBack, &QPushButton::clicked, this, [this] { MovePage(false); });
    connect(btnNext, &QPushButton::clicked, this, [this] { MovePage(true); });
    connect(btnGenerate, &QPushButton::clicked, this, &TfrmTestData::Generate);
    // Only raises the stop flag and returns at once; the run has to notice the flag itself. The
    // engine is reached only while `m_running` is set.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (m_running)
            m_engine->StopFlag().store(true);
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // During a run the count is shown ten times a second: the rows never
    // wait for the window to paint.
    m_countTimer = new QTimer(this);
    // The timer is just prepared here, and nothing in the constructor starts it.
    m_countTimer->setInterval(100);
    connect(m_countTimer, &QTimer::timeout, this, &TfrmTestData::ShowPendingCount);
    ShowPage(kFirstPage);
    // Comes after `ShowPage`, so this is the constructor's last word on the button's state.
    btnGenerate->setEnabled(false);
    // A failure to propose rules is reported in the status bar instead of a message box, and the
    // window opens all the same.
    if (!error.isEmpty())
        stbPanels[0]->setText(error);
    resize(820, 520);
    SetBusyCursor(false);
}

TfrmTestData::~TfrmTestData()
{
    // The engine lives until its thread is joined; events still on their way
    // are answered without touching the window.
    m_dying.store(true);
    // The wait runs in slices of 10 ms with events handled in between. One long wait would block
    // this thread, and a worker waiting for it to answer an event could then never finish.
    if (m_thread) {
        m_engine->StopFlag().store(true);
        while (!m_thread->wait(10))
            QCoreApplication::processEvents();
    }
}

bool TfrmTestData::allowsDecimals(int sqlType)
{
    return TestDataAllowsDecimals(sqlType);
}

// ---- pages ------------------------------------------------------------------

QWidget *TfrmTestData::BuildFirstPage()
{
    auto *page = Named(new QWidget(pgcMain), "tbFirstPage");
    auto *v = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Template Option"), page);
    auto *g = new QGridLayout(group);
    rdbNew = Named(new QRadioButton(QStringLiteral("New"), group), "rdbNew");
    rdbExisting = Named(new QRadioButton(QStringLiteral("Existing"), group), "rdbExisting");
    // Set before the `toggled` signal is connected below. `UpdateEnabling` reads widgets of all
    // four pages, so it must not run while some of them are still unbuilt; the other pages set
    // their default buttons before connecting for the same reason.
    rdbNew->setChecked(true);
    auto *newText = new QLabel(QStringLiteral("Create a new template. You can save this new template for future use. "
                                              "You must create a template if you wish to shedule a task or access it "
                                              "from command line parameters."),
                               group);
    newText->setWordWrap(true);
    auto *existingText = new QLabel(QStringLiteral("Use an existing template that you created previoiusly. "), group);
    existingText->setWordWrap(true);
    txtTemplateFileName = Edit(group, "txtTemplateFileName");
    btnBrowseTemplate = Named(new QPushButton(QStringLiteral("&Browse"), group), "btnBrowseTemplate");
    g->addWidget(rdbNew, 0, 0);
    g->addWidget(newText, 0, 1, 1, 2);
    g->addWidget(rdbExisting, 1, 0);
    g->addWidget(existingText, 1, 1, 1, 2);
    g->addWidget(txtTemplateFileName, 2, 1);
    g->addWidget(btnBrowseTemplate, 2, 2);
    g->setColumnStretch(1, 1);
    v->addWidget(group);
    v->addStretch(1);
    // One connection serves both buttons: they exclude each other, so choosing either one toggles
    // this one.
    connect(rdbExisting, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    connect(btnBrowseTemplate, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Open"), QString(),
                           QStringLiteral("Test data template file (*.tdt);;All File(*)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // A cancelled dialog leaves the name already in the edit alone.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            txtTemplateFileName->setText(dialog.selectedFiles().first());
    });
    return page;
}

// The upper part holds what applies to any column: the data kind and the percentage of NULLs.
// Below it, `pgcDetail` stacks one page for each form a rule can take and shows one of them at a
// time. The inputs are shared by all columns, which is why a column's format is saved before
// another one is shown.
QWidget *TfrmTestData::BuildFormatPage()
{
    auto *page = Named(new QWidget(pgcMain), "tbFormatPage");
    auto *v = new QVBoxLayout(page);
    grpDataFormat = Named(new QGroupBox(QStringLiteral("Data format"), page), "grpDataFormat");
    auto *kinds = new QHBoxLayout(grpDataFormat);
    // The group is a plain object, not a widget: it adds the ids and the exclusive choice, while
    // `grpDataFormat` is the visible frame that is disabled for ignored columns.
    grpKind = new QButtonGroup(this);
    grpKind->setExclusive(true);
    // Each button's id is the data kind it chooses.
    const struct {
        const char *name;
        const char *caption;
        int kind;
    } buttons[] = {{"btnRandom", "Random data", kDataKindRandom},
                   {"btnFormatted", "Formatted data", kDataKindFormatted},
                   {"btnTextFile", "Read from a text file", kDataKindTextFile},
                   {"btnAnotherTable", "Read from another table", kDataKindTable}};
    for (const auto &b : buttons) {
        auto *button = Named(new QRadioButton(QLatin1String(b.caption), grpDataFormat), b.name);
        grpKind->addButton(button, b.kind);
        kinds->addWidget(button);
    }
    v->addWidget(grpDataFormat);
    auto *percentRow = new QHBoxLayout;
    percentRow->addWidget(
        new QLabel(QStringLiteral("Percentage of NULL data. 0 means never, 100 means always:"), page));
    txtPercentNull = Edit(page, "txtPercentNull", QStringLiteral("30"));
    txtPercentNull->setMaxLength(3);
    // No digit limit is passed, since the maximum length already caps the text at three
    // characters.
    txtPercentNull->setValidator(DigitsOnly(txtPercentNull));
    txtPercentNull->setMaximumWidth(60);
    percentRow->addWidget(txtPercentNull);
    percentRow->addStretch(1);
    v->addLayout(percentRow);
    pgcDetail = Named(new QStackedWidget(page), "pgcDetail");
    v->addWidget(pgcDetail, 1);
    // Adds a page to the detail stack, so the order of the blocks below fixes the page indexes.
    // Each block has its own scope, which lets the short names for page and layout be used again.
    auto newPage = [this](const char *name) {
        auto *w = Named(new QWidget(pgcDetail), name);
        pgcDetail->addWidget(w);
        return w;
    };
    auto wrapText = [](QWidget *parent, const char *text) {
        auto *l = new QLabel(QLatin1String(text), parent);
        l->setWordWrap(true);
        return l;
    };

    {
        QWidget *w = newPage("tbRandom");
        auto *l = new QVBoxLayout(w);
        l->addWidget(wrapText(w, "This option will generate completely random data. The data will not make any "
                                 "sense however, it is the fastest method"));
        l->addStretch(1);
    }
    {
        QWidget *w = newPage("tbIntFormat");
        auto *g = new QGridLayout(w);
        rdbIntFormatRange = Named(new QRadioButton(QStringLiteral("Random data. The values must be between:"), w),
                                  "rdbIntFormatRange");
        // One of the two ways is chosen from the start, so the page never opens with neither in
        // force.
        rdbIntFormatRange->setChecked(true);
        txtIntStart = Edit(w, "txtIntStart");
        txtIntEnd = Edit(w, "txtIntEnd");
        rdbIntSequencial = Named(new QRadioButton(QStringLiteral("Sequencial values"), w), "rdbIntSequencial");
        txtIntSeqStart = Edit(w, "txtIntSeqStart");
        chkIntAllowDecimals = Named(new QCheckBox(QStringLiteral("Allow decimal values"), w), "chkIntAllowDecimals");
        g->addWidget(rdbIntFormatRange, 0, 0, 1, 4);
        g->addWidget(new QLabel(QStringLiteral("From:"), w), 1, 0);
        g->addWidget(txtIntStart, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("To:"), w), 1, 2);
        g->addWidget(txtIntEnd, 1, 3);
        g->addWidget(rdbIntSequencial, 2, 0, 1, 4);
        g->addWidget(new QLabel(QStringLiteral("Starting from:"), w), 3, 0);
        g->addWidget(txtIntSeqStart, 3, 1);
        g->addWidget(chkIntAllowDecimals, 4, 0, 1, 4);
        g->setRowStretch(5, 1);
        // Covers the sequence button too, since the two exclude each other. The handler enables
        // either the two range edits or the starting value.
        connect(rdbIntFormatRange, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    }
    {
        QWidget *w = newPage("tbStringFormat");
        auto *g = new QGridLayout(w);
        cmbPredefined = Named(new QComboBox(w), "cmbPredefined");
        // The box is sized for 24 characters instead of its longest entry, so a long format cannot
        // widen the whole window.
        cmbPredefined->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cmbPredefined->setMinimumContentsLength(24);
        btnNewFormat = Named(new QPushButton(QStringLiteral("..."), w), "btnNewFormat");
        btnNewFormat->setToolTip(QStringLiteral("Insert new format"));
        txtStringFormat = Edit(w, "txtStringFormat");
        chkMaxLength = Named(new QCheckBox(QStringLiteral("Data length must always be the maximum allowed for the "
                                                          "field"),
                                           w),
                             "chkMaxLength");
        chkStringMustBeUnique = Named(new QCheckBox(QStringLiteral("Values MUST be unique, starting with:"), w),
                                      "chkStringMustBeUnique");
        txtStartingValue = Edit(w, "txtStartingValue");
        // Hidden by hand because the check box starts unticked and sends no signal for that state.
        // From then on the connection at the end of this block shows and hides the edit.
        txtStartingValue->setVisible(false);
        g->addWidget(new QLabel(QStringLiteral("Pre-Defined Formats:"), w), 0, 0);
        g->addWidget(cmbPredefined, 0, 1);
        g->addWidget(btnNewFormat, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Data Format:"), w), 1, 0);
        g->addWidget(txtStringFormat, 1, 1, 1, 2);
        g->addWidget(chkMaxLength, 2, 0, 1, 3);
        g->addWidget(chkStringMustBeUnique, 3, 0, 1, 2);
        g->addWidget(txtStartingValue, 4, 1, 1, 2);
        g->setRowStretch(5, 1);
        // `activated` comes from a choice by the user, not from code setting the index. The index
        // is used directly in `m_predefined`, so the combo box and that list must keep the same
        // order.
        connect(cmbPredefined, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || index >= m_predefined.size())
                return;
            const QString format = FormatOfEntry(m_predefined.at(index));
            // The case of the entry is ignored. The custom entry empties the edit and opens it for
            // typing; any other entry puts its format there and locks it.
            const bool custom = format.toLower() == QStringLiteral("<<custom>>");
            txtStringFormat->setText(custom ? QString() : format);
            txtStringFormat->setEnabled(custom);
        });
        connect(btnNewFormat, &QPushButton::clicked, this, [this] {
            TfrmCharFormat formats(this);
            // The list of formats is read again only when the format window reports success.
            if (formats.Execute())
                FillPredefinedFormats();
        });
        connect(chkStringMustBeUnique, &QCheckBox::toggled, txtStartingValue, &QWidget::setVisible);
    }
    {
        QWidget *w = newPage("tbDateFormat");
        auto *g = new QGridLayout(w);
        txtDateStart = Edit(w, "txtDateStart");
        txtDateEnd = Edit(w, "txtDateEnd");
        chkGenerateTime = Named(new QCheckBox(QStringLiteral("Generate time along with date"), w), "chkGenerateTime");
        g->addWidget(new QLabel(QStringLiteral("Date Range: "), w), 0, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("From:"), w), 1, 0);
        g->addWidget(txtDateStart, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("To:"), w), 2, 0);
        g->addWidget(txtDateEnd, 2, 1);
        g->addWidget(chkGenerateTime, 3, 0, 1, 2);
        g->setRowStretch(4, 1);
    }
    {
        QWidget *w = newPage("tbBit");
        auto *l = new QVBoxLayout(w);
        rdbBitOn = Named(new QRadioButton(QStringLiteral("Always ON"), w), "rdbBitOn");
        rdbBitOff = Named(new QRadioButton(QStringLiteral("Always OFF"), w), "rdbBitOff");
        // Neither button is checked here, so both can read as off until one is chosen.
        l->addWidget(rdbBitOn);
        l->addWidget(rdbBitOff);
        l->addStretch(1);
    }
    {
        QWidget *w = newPage("tbNoFormat");
        auto *l = new QVBoxLayout(w);
        l->addWidget(wrapText(w, "This field cannot be formatted due to its data type. You must select Random data "
                                 "from the choices above."));
        l->addStretch(1);
    }
    {
        QWidget *w = newPage("tbPKInt");
        auto *g = new QGridLayout(w);
        txtPKIntSeed = Edit(w, "txtPKIntSeed", QStringLiteral("1"));
        txtPKIntInc = Edit(w, "txtPKIntInc", QStringLiteral("1"));
        chkAutoNumber = Named(new QCheckBox(QStringLiteral("Auto Number. Tabrix will not generate data for this field"),
                                            w),
                              "chkAutoNumber");
        g->addWidget(new QLabel(QStringLiteral("Sequencial number starting with:"), w), 0, 0);
        g->addWidget(txtPKIntSeed, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("This number should be incremented by:"), w), 1, 0);
        g->addWidget(txtPKIntInc, 1, 1);
        g->addWidget(chkAutoNumber, 2, 0, 1, 2);
        g->setRowStretch(3, 1);
        // With an auto number no data is generated for the column, so the start and the step are
        // disabled while the box is ticked.
        connect(chkAutoNumber, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    }
    {
        QWidget *w = newPage("tbPKChar");
        auto *g = new QGridLayout(w);
        rdbPKCharNumeric = Named(new QRadioButton(QStringLiteral("Data should be a numeric value starting with:"), w),
                                 "rdbPKCharNumeric");
        rdbPKCharNumeric->setChecked(true);
        txtPKCharSeed = Edit(w, "txtPKCharSeed", QStringLiteral("1"));
        chkPKCharPadding = Named(new QCheckBox(QStringLiteral("String should be left padding with"), w),
                                 "chkPKCharPadding");
        txtPKCharPadding = Edit(w, "txtPKCharPadding", QStringLiteral("0"));
        rdbPKCharFormatted = Named(new QRadioButton(QStringLiteral("Data should be in the format:"), w),
                                   "rdbPKCharFormatted");
        txtPKCharFormat = Edit(w, "txtPKCharFormat");
        chkPKCharFormatStart = Named(new QCheckBox(QStringLiteral("Starting string"), w), "chkPKCharFormatStart");
        txtPKCharFormatStart = Edit(w, "txtPKCharFormatStart");
        chkPKCharMaxLen = Named(new QCheckBox(QStringLiteral("Data length must be always be same as max field length"),
                                              w),
                                "chkPKCharMaxLen");
        g->addWidget(rdbPKCharNumeric, 0, 0);
        g->addWidget(txtPKCharSeed, 0, 1);
        g->addWidget(chkPKCharPadding, 1, 0);
        g->addWidget(txtPKCharPadding, 1, 1);
        g->addWidget(rdbPKCharFormatted, 2, 0);
        g->addWidget(txtPKCharFormat, 2, 1);
        g->addWidget(chkPKCharFormatStart, 3, 0);
        g->addWidget(txtPKCharFormatStart, 3, 1);
        g->addWidget(chkPKCharMaxLen, 4, 0, 1, 2);
        g->setRowStretch(5, 1);
        // This one button drives both halves of the page: checked, it enables the seed and the
        // padding; unchecked, the format, the starting string and the length option.
        connect(rdbPKCharNumeric, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    }
    {
        QWidget *w = newPage("tbPKDate");
        auto *g = new QGridLayout(w);
        txtPKDateSeed = Edit(w, "txtPKDateSeed");
        chkPKDateIncTime = Named(new QCheckBox(QStringLiteral("Date should also include time"), w), "chkPKDateIncTime");
        txtPKDateNumRecPerDay = Edit(w, "txtPKDateNumRecPerDay", QStringLiteral("50"));
        g->addWidget(new QLabel(QStringLiteral("Starting Date: (mm/dd/yyyy)"), w), 0, 0);
        g->addWidget(txtPKDateSeed, 0, 1);
        g->addWidget(chkPKDateIncTime, 1, 0, 1, 2);
        lblPKDateNumRecPerDay = Named(new QLabel(QStringLiteral("Number of records per day"), w), "lblPKDateNumRecPerDay");
        g->addWidget(lblPKDateNumRecPerDay, 2, 0);
        g->addWidget(txtPKDateNumRecPerDay, 2, 1);
        g->setRowStretch(3, 1);
        // The number of records per day can be entered only when the date includes a time.
        connect(chkPKDateIncTime, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    }
    {
        QWidget *w = newPage("tbTextFile");
        auto *g = new QGridLayout(w);
        txtTextFileName = Edit(w, "txtTextFileName");
        auto *browse = Named(new QPushButton(QStringLiteral("&Browse"), w), "btnBrowseTextFile");
        txtFileTokenNum = Edit(w, "txtFileTokenNum");
        txtFileTokenNum->setValidator(DigitsOnly(txtFileTokenNum));
        rdbSequencialRead = Named(new QRadioButton(QStringLiteral("Sequencial Read"), w), "rdbSequencialRead");
        rdbRandomRead = Named(new QRadioButton(QStringLiteral("Random Read"), w), "rdbRandomRead");
        // Random reading is the default, and the two cache edits belong to it: `UpdateEnabling`
        // disables them for a sequential read.
        rdbRandomRead->setChecked(true);
        txtFileNumCache = Edit(w, "txtFileNumCache");
        txtFileNumCache->setValidator(DigitsOnly(txtFileNumCache));
        txtFilePercentCache = Edit(w, "txtFilePercentCache");
        // Three digits are enough for a percentage, whereas the token number and the cache size
        // above have no length limit.
        txtFilePercentCache->setValidator(DigitsOnly(txtFilePercentCache, 3));
        g->addWidget(new QLabel(QStringLiteral("File Name:"), w), 0, 0);
        g->addWidget(txtTextFileName, 0, 1);
        g->addWidget(browse, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Token Number:"), w), 1, 0);
        g->addWidget(txtFileTokenNum, 1, 1);
        g->addWidget(rdbSequencialRead, 2, 0);
        g->addWidget(rdbRandomRead, 2, 1);
        g->addWidget(new QLabel(QStringLiteral("Number of records to cache from input file"), w), 3, 0);
        g->addWidget(txtFileNumCache, 3, 1);
        g->addWidget(new QLabel(QStringLiteral("Percentage of target records per cached group"), w), 4, 0);
        g->addWidget(txtFilePercentCache, 4, 1);
        g->setRowStretch(5, 1);
        connect(rdbRandomRead, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
        connect(browse, &QPushButton::clicked, this, [this] {
            QFileDialog dialog(this, QStringLiteral("Open"), QString(),
                               QStringLiteral("Sample data file(*.sdf);;Text files(*.txt);;All File(*)"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(QFileDialog::ExistingFile);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                txtTextFileName->setText(dialog.selectedFiles().first());
        });
    }
    {
        QWidget *w = newPage("tbAnotherTable");
        auto *g = new QGridLayout(w);
        lblAnotherTable = Named(new QLabel(w), "lblAnotherTable");
        txtTableName = Edit(w, "txtTableName");
        auto *pickTable = Named(new QPushButton(QStringLiteral("..."), w), "btnPickTable");
        pickTable->setToolTip(QStringLiteral("Select Tables"));
        txtFieldName = Edit(w, "txtFieldName");
        auto *pickField = Named(new QPushButton(QStringLiteral("..."), w), "btnPickField");
        pickField->setToolTip(QStringLiteral("Select Fields"));
        txtTableNumCache = Edit(w, "txtTableNumCache");
        txtTablePercentCache = Edit(w, "txtTablePercentCache");
        txtTablePercentCache->setValidator(DigitsOnly(txtTablePercentCache, 3));
        g->addWidget(wrapText(w, "Data will be copied from another table. The table and field is:"), 0, 0, 1, 3);
        g->addWidget(lblAnotherTable, 1, 0, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Table Name:"), w), 2, 0);
        g->addWidget(txtTableName, 2, 1);
        g->addWidget(pickTable, 2, 2);
        g->addWidget(new QLabel(QStringLiteral("Field:"), w), 3, 0);
        g->addWidget(txtFieldName, 3, 1);
        g->addWidget(pickField, 3, 2);
        g->addWidget(new QLabel(QStringLiteral("Number of records to cache from input table"), w), 4, 0);
        g->addWidget(txtTableNumCache, 4, 1);
        g->addWidget(new QLabel(QStringLiteral("Percentage of target records per cached group"), w), 5, 0);
        g->addWidget(txtTablePercentCache, 5, 1);
        g->setRowStretch(6, 1);
        connect(pickTable, &QPushButton::clicked, this, [this] {
            TfrmPickTables picker(this);
            QString owner, table;
            // The picker returns the text to display and fills in owner and table separately. A
            // blank text means nothing was picked, and then the edit and the three remembered
            // values all stay as they were.
            const QString picked = picker.PickOneTable(m_connection, &owner, &table);
            if (picked.trimmed().isEmpty())
                return;
            txtTableName->setText(picked);
            m_shownInputOwner = owner;
            m_shownInputTable = table;
            // The text is remembered beside the owner and table it stands for, so a name edited by
            // hand afterwards can be told from the picked one.
            m_shownInputText = picked;
        });
        connect(pickField, &QPushButton::clicked, this, [this] {
            // The field picker works on the text in the edit, so a typed table name serves as well
            // as a picked one, but a blank one does not.
            if (txtTableName->text().trimmed().isEmpty()) {
                ShowInfo(QStringLiteral("Please select a table before selecting a field"));
                txtTableName->setFocus();
                return;
            }
            TfrmPickFields picker(this);
            const QString field = picker.PickField(m_connection, txtTableName->text());
            if (!field.isEmpty())
                txtFieldName->setText(field);
            // Rebuilt from both edits even when no field was picked, so the label follows a
            // changed table name. Table Orders and field ID give "Orders(ID)".
            lblAnotherTable->setText(txtTableName->text() + QLatin1Char('(') + txtFieldName->text()
                                     + QLatin1Char(')'));
        });
    }

    // `idClicked` reports clicks by the user only, so code can check a button to match a rule
    // without ending up here. The new kind goes into the rule first, because `ShowFormat` is then
    // called for the same column to show it.
    connect(grpKind, &QButtonGroup::idClicked, this, [this](int kind) {
        if (m_currentField < 0 || m_currentField >= m_rules.size())
            return;
        // The id is narrowed to eight bits, so a further data kind must have a value that fits in
        // a `qint8`.
        m_rules[m_currentField].dataKind = qint8(kind);
        ShowFormat(m_currentField);
    });
    return page;
}

// Collects the settings that hold for the whole run, not for one column. Only the two check boxes
// that govern other inputs are connected; the rest are plain inputs without a handler.
QWidget *TfrmTestData::BuildOptionPage()
{
    auto *page = Named(new QWidget(pgcMain), "tbOptionPage");
    auto *g = new QGridLayout(page);
    txtNumRecs = Edit(page, "txtNumRecs");
    chkTransaction = Named(new QCheckBox(QStringLiteral("Run the insert query within a transaction"), page),
                           "chkTransaction");
    chkAutoCommit = Named(new QCheckBox(QStringLiteral("Automatically commit at the end"), page), "chkAutoCommit");
    chkAutoRollback = Named(new QCheckBox(QStringLiteral("Automatically rollback if an error occurs"), page),
                            "chkAutoRollback");
    chkRunIntermQuery = Named(
        new QCheckBox(QStringLiteral("After a specified number of records, run the following query"), page),
        "chkRunIntermQuery");
    txtIntermRecNumber = Edit(page, "txtIntermRecNumber");
    txtQuery = Named(new QsciScintilla(page), "txtQuery");
    ApplyEditorSettings(txtQuery);
    g->addWidget(new QLabel(QStringLiteral("Number of records to be generated"), page), 0, 0);
    g->addWidget(txtNumRecs, 0, 1);
    g->addWidget(chkTransaction, 1, 0, 1, 2);
    g->addWidget(chkAutoCommit, 2, 0, 1, 2);
    g->addWidget(chkAutoRollback, 3, 0, 1, 2);
    g->addWidget(chkRunIntermQuery, 4, 0, 1, 2);
    g->addWidget(Named(new QLabel(QStringLiteral("Number of records"), page), "lblIntermRecNumber"), 5, 0);
    g->addWidget(txtIntermRecNumber, 5, 1);
    g->addWidget(Named(new QLabel(QStringLiteral("SQL Query (You should not run any SELECT statements)"), page),
                       "lblQuery"),
                 6, 0, 1, 2);
    g->addWidget(txtQuery, 7, 0, 1, 2);
    // The row of the query editor takes all the spare height, so the inputs above it keep their
    // places when the window grows.
    g->setRowStretch(7, 1);
    connect(chkTransaction, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(chkRunIntermQuery, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    return page;
}

// Serves before and during a run: the choice, the template name and the summary are there from the
// start, while the label, bar and button for the progress are created hidden and keep their rows
// in the grid.
QWidget *TfrmTestData::BuildFinalPage()
{
    auto *page = Named(new QWidget(pgcMain), "tbFinalPage");
    auto *g = new QGridLayout(page);
    rdbRunOnly = Named(new QRadioButton(QStringLiteral("Run Only"), page), "rdbRunOnly");
    // The doubled ampersand shows as a single one; alone it would mark a shortcut key. "Bro&wse"
    // below uses it that way.
    rdbRunSave = Named(new QRadioButton(QStringLiteral("Run && Save"), page), "rdbRunSave");
    rdbSaveOnly = Named(new QRadioButton(QStringLiteral("Save Only"), page), "rdbSaveOnly");
    rdbRunOnly->setChecked(true);
    auto text = [page](const char *t) {
        auto *l = new QLabel(QLatin1String(t), page);
        l->setWordWrap(true);
        return l;
    };
    g->addWidget(rdbRunOnly, 0, 0);
    g->addWidget(text("Run the transfer rountine. DO NOT save the template. I will not need this export template in "
                      "the future."),
                 0, 1, 1, 2);
    g->addWidget(rdbRunSave, 1, 0);
    g->addWidget(text("Run the transfer routine and SAVE the template so that I can use it in the future."), 1, 1, 1,
                 2);
    g->addWidget(rdbSaveOnly, 2, 0);
    g->addWidget(text("Do not run the export routine. Only SAVE the template file. I will use this template later on."),
                 2, 1, 1, 2);
    auto *templateLabel = Named(new QLabel(QStringLiteral("TemplateFile:"), page), "lblSaveTemplate");
    txtSaveTemplate = Edit(page, "txtSaveTemplate");
    btnBrowseSave = Named(new QPushButton(QStringLiteral("Bro&wse"), page), "btnBrowseSave");
    g->addWidget(templateLabel, 3, 0);
    g->addWidget(txtSaveTemplate, 3, 1);
    g->addWidget(btnBrowseSave, 3, 2);
    lblSummary = Named(new QLabel(QStringLiteral("Summary"), page), "lblSummary");
    txtSummary = Named(new QPlainTextEdit(page), "txtSummary");
    txtSummary->setReadOnly(true);
    g->addWidget(lblSummary, 4, 0, 1, 3);
    g->addWidget(txtSummary, 5, 0, 1, 3);
    lblProgress = Named(new QLabel(QStringLiteral("Data generation in progress. Please wait..."), page), "lblProgress");
    pgbStatus = Named(new QProgressBar(page), "pgbStatus");
    // The bar counts in percent, so whatever feeds it has to scale the number of rows to 0 to 100.
    pgbStatus->setRange(0, 100);
    btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), page), "btnCancel");
    btnCancel->setAutoDefault(false);
    g->addWidget(lblProgress, 6, 0, 1, 3);
    g->addWidget(pgbStatus, 7, 0, 1, 2);
    g->addWidget(btnCancel, 7, 2);
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 1);
    lblProgress->hide();
    pgbStatus->hide();
    btnCancel->hide();
    // All three are connected, so one click runs the handler twice, for the button going off and
    // the one going on. That does no harm, as the handler works out everything from the current
    // state.
    for (QRadioButton *b : {rdbRunOnly, rdbRunSave, rdbSaveOnly})
        connect(b, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    connect(btnBrowseSave, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Save"), QString(),
                           QStringLiteral("Test data template file (*.tdt);;All File(*)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets this one: "orders" becomes "orders.tdt".
        dialog.setDefaultSuffix(QStringLiteral("tdt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            txtSaveTemplate->setText(dialog.selectedFiles().first());
    });
    return page;
}

// Derives the state of all dependent inputs from the check boxes and radio buttons, whichever of
// them changed. It can be called at any time and repeatedly once all four pages exist, and it sets
// nothing that would trigger its own signals.
void TfrmTestData::UpdateEnabling()
{
    const bool existing = rdbExisting->isChecked();
    txtTemplateFileName->setVisible(existing);
    btnBrowseTemplate->setVisible(existing);
    const bool range = rdbIntFormatRange->isChecked();
    txtIntStart->setEnabled(range);
    txtIntEnd->setEnabled(range);
    // The opposite of the two lines above, so either the range or the starting value is open,
    // never both.
    txtIntSeqStart->setEnabled(!range);
    txtPKIntSeed->setEnabled(!chkAutoNumber->isChecked());
    txtPKIntInc->setEnabled(!chkAutoNumber->isChecked());
    const bool numeric = rdbPKCharNumeric->isChecked();
    txtPKCharSeed->setEnabled(numeric);
    chkPKCharPadding->setEnabled(numeric);
    txtPKCharPadding->setEnabled(numeric);
    txtPKCharFormat->setEnabled(!numeric);
    chkPKCharFormatStart->setEnabled(!numeric);
    txtPKCharFormatStart->setEnabled(!numeric);
    chkPKCharMaxLen->setEnabled(!numeric);
    txtPKDateNumRecPerDay->setEnabled(chkPKDateIncTime->isChecked());
    txtFileNumCache->setEnabled(rdbRandomRead->isChecked());
    txtFilePercentCache->setEnabled(rdbRandomRead->isChecked());
    // Disabling does not clear a tick. Both boxes can stay ticked with the transaction off, so
    // their state counts only together with `chkTransaction`.
    chkAutoCommit->setEnabled(chkTransaction->isChecked());
    chkAutoRollback->setEnabled(chkTransaction->isChecked());
    const bool interim = chkRunIntermQuery->isChecked();
    txtIntermRecNumber->setEnabled(interim);
    txtQuery->setEnabled(interim);
    // Running only is the one choice without a template file; the other two need the name, its
    // button and its label.
    const bool save = !rdbRunOnly->isChecked();
    txtSaveTemplate->setVisible(save);
    btnBrowseSave->setVisible(save);
    // The label has no member and is found by the object name given in `BuildFinalPage`. If that
    // name changes, the lookup gives null and the label simply stops following the choice.
    if (QWidget *label = findChild<QWidget *>(QStringLiteral("lblSaveTemplate")))
        label->setVisible(save);
}

// ---- the field list ---------------------------------------------------------

void TfrmTestData::FillList()
{
    // Clearing and filling can change the current row by itself. The guard makes the selection
    // handler ignore that, so no format is saved or shown halfway through.
    m_selecting = true;
    lstMain->clear();
    for (int i = 0; i < m_rules.size(); ++i) {
        // An item created with the list as parent is appended to it, so item i belongs to rule i.
        // `RefreshItem` needs the item in place, because it looks it up by that row.
        new QListWidgetItem(m_rules.at(i).fieldName, lstMain);
        RefreshItem(i);
    }
    m_selecting = false;
}

// Copies the marks of one rule to its list item. It has to be called after a change to the rule's
// type, unique or ignored flag, since the list does not watch `m_rules`.
void TfrmTestData::RefreshItem(int row)
{
    QListWidgetItem *item = lstMain->item(row);
    // `item` gives null for a negative row or one past the end, so the rule below is read only
    // with a valid index.
    if (!item || row >= m_rules.size())
        return;
    const TTDFieldInfo &rule = m_rules.at(row);
    item->setData(kTypeRole, rule.typeName);
    item->setData(kUniqueRole, rule.unique);
    item->setData(kIgnoredRole, rule.ignored);
    // The item's own font says the same for whatever reads the list.
    QFont font = lstMain->font();
    // The same conditions as in the delegate's `paint`, which builds its fonts from the view's
    // font instead of this one. A change to how keys or ignored columns look has to be made in
    // both.
    font.setBold(rule.unique && !rule.ignored);
    font.setUnderline(rule.unique && !rule.ignored);
    font.setStrikeOut(rule.ignored);
    item->setFont(font);
}
