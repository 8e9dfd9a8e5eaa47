/*
 * Browses the DataBag files of one folder and shows the header, stored script and first rows of
 * the selected one. The folder box decides what ListBags lists, selecting a line makes
 * ShowBagDetails open that file into m_bag, and the other tabs work from this open bag. A null
 * m_bag means nothing usable is selected: the tabs fall back to the first page and exporting does
 * nothing. The preview is read when its tab is opened, and exporting hands the file path to the
 * wizard dialog.
 */
#include "databag/ui/frmdatabagviewer.h"

#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/startupsettings.h"
#include "databag/databag.h"
#include "databag/ui/databagrun.h"
#include "databag/ui/frmdatabagexport.h"
#include "dbaccess/catalogrecords.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Serves both as the label of the last folder entry and as the text cmbFolderClick compares with
// to recognise it.
const QString kSelectFolder = QStringLiteral("<<Select a folder>>");

// Makes a bold label for one header value. Its text can be selected with the mouse, so a user can
// copy a name or count.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Turns a day count from 30 December 1899, with the time of day as its fraction, into local short
// format. For 2.25 the whole part gives 1 January 1900 and 0.25 * 86400000 = 21600000 ms gives
// 06:00. floor rather than truncation keeps the fraction from going negative for dates before the
// base day.
QString DateSerialText(double serial)
{
    const qint64 days = qint64(std::floor(serial));
    const QDate date = QDate(1899, 12, 30).addDays(days);
    const QTime time = QTime(0, 0).addMSecs(int(std::llround((serial - double(days)) * 86400000.0) % 86400000));
    return QLocale().toString(QDateTime(date, time), QLocale::ShortFormat);
}
} // namespace

TfrmDataBagViewer::TfrmDataBagViewer(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDataBagViewer"));
    setWindowTitle(QStringLiteral("DataBag Viewer"));
    resize(600, 556);
    auto *layout = new QVBoxLayout(this);
    lblHeader = new QLabel(QStringLiteral("DataBag is a local file containing data exported from a table. The contents "
                                          "of this file can be imported to another table in any database. Double click "
                                          "an existing DataBag from the list below to import its contents to a table."),
                           this);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setWordWrap(true);
    layout->addWidget(lblHeader);
    auto *folderRow = new QHBoxLayout;
    auto *label1 = new QLabel(QStringLiteral("Displaying available DataBags from:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    cmbFolder = new QComboBox(this);
    cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
    folderRow->addWidget(label1);
    folderRow->addWidget(cmbFolder, 1);
    layout->addLayout(folderRow);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    lstMain = new QListWidget(splitter);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    lstMain->setSortingEnabled(true);
    lstMain->setToolTip(QStringLiteral("Double click a DataBag to export it to a table"));
    lstMain->setMinimumHeight(120);
    pgcMain = new QTabWidget(splitter);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    tbDetails = new QWidget;
    tbDetails->setObjectName(QStringLiteral("tbDetails"));
    auto *group = new QGroupBox(QStringLiteral("Information about selected DataBag"), tbDetails);
    auto *form = new QFormLayout(group);
    lblFileName = valueLabel(group, "lblFileName");
    lblCreationDate = valueLabel(group, "lblCreationDate");
    lblDSN = valueLabel(group, "lblDSN");
    lblDBMS = valueLabel(group, "lblDBMS");
    lblTableName = valueLabel(group, "lblTableName");
    lblColumnCount = valueLabel(group, "lblColumnCount");
    lblRowCount = valueLabel(group, "lblRowCount");
    form->addRow(QStringLiteral("DataBag File Name:"), lblFileName);
    form->addRow(QStringLiteral("Creation Date:"), lblCreationDate);
    form->addRow(QStringLiteral("Source Data Source Name:"), lblDSN);
    form->addRow(QStringLiteral("Source DBMS Name:"), lblDBMS);
    form->addRow(QStringLiteral("Table Name:"), lblTableName);
    form->addRow(QStringLiteral("Number of Columns:"), lblColumnCount);
    form->addRow(QStringLiteral("Number of Records:"), lblRowCount);
    (new QVBoxLayout(tbDetails))->addWidget(group);
    tbData = new QWidget;
    tbData->setObjectName(QStringLiteral("tbData"));
    grdMain = new QTableWidget(tbData);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both headers are hidden because the grid carries its own: row 0 holds the column names and
    // column 0 the row numbers.
    grdMain->horizontalHeader()->hide();
    grdMain->verticalHeader()->hide();
    (new QVBoxLayout(tbData))->addWidget(grdMain);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    txtTableDesign = new QPlainTextEdit(TabSheet1);
    txtTableDesign->setObjectName(QStringLiteral("txtTableDesign"));
    txtTableDesign->setReadOnly(true);
    txtTableDesign->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    (new QVBoxLayout(TabSheet1))->addWidget(txtTableDesign);
    pgcMain->addTab(tbDetails, QStringLiteral("DataBag Information"));
    pgcMain->addTab(tbData, QStringLiteral("Data Preview"));
    pgcMain->addTab(TabSheet1, QStringLiteral("Table Design"));
    layout->addWidget(splitter, 1);
    auto *buttons = new QHBoxLayout;
    btnShowVideo = new QPushButton(QStringLiteral("Guide Me"), this);
    btnShowVideo->setObjectName(QStringLiteral("btnShowVideo"));
    btnShowVideo->setToolTip(QStringLiteral("Run a video tutorial showing how to use this feature in Tabrix"));
    // Visibility is settled once, here. The click handler reads the setting again, so it opens the
    // address stored at that moment.
    btnShowVideo->setVisible(!GuideAddress().isEmpty());
    buttons->addWidget(btnShowVideo);
    buttons->addStretch();
    btnExport = new QPushButton(QStringLiteral("&Export Data"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setToolTip(QStringLiteral("Click to export contents of the selected DataBag to a table"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("Close this window"));
    buttons->addWidget(btnExport);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // The order matters: GetSelectedFolder treats index 0 and 1 as the fixed folders, and
    // cmbFolderClick expects the select entry to stay last.
    cmbFolder->addItems({QStringLiteral("Default Folder"), QStringLiteral("Desktop"), kSelectFolder});
    // activated is sent for a user's choice but not for setCurrentIndex, so code that moves the
    // selection has to call ListBags itself.
    connect(cmbFolder, &QComboBox::activated, this, &TfrmDataBagViewer::cmbFolderClick);
    connect(lstMain, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // The item is null when the selection is cleared, and there is no file to open then. List
        // lines carry no extension, so it is put back here.
        if (item)
            ShowBagDetails(GetSelectedFolder() + item->text() + QStringLiteral(".dbag"));
    });
    connect(lstMain, &QListWidget::itemDoubleClicked, this, [this] { btnExportClick(); });
    // Without an open bag the user is sent back to the first tab. setCurrentIndex(0) raises this
    // signal again, but index 0 passes the test, so it ends there.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_bag && index != 0) {
            pgcMain->setCurrentIndex(0);
            return;
        }
        if (pgcMain->widget(index) == tbData)
            ShowPreview();
    });
    connect(btnExport, &QPushButton::clicked, this, &TfrmDataBagViewer::btnExportClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnShowVideo, &QPushButton::clicked, this, [] { OpenUrl(GuideAddress()); });
}

// Defined here, where TDataBag is a complete type. The header only declares that class, and
// unique_ptr needs the full definition to delete it.
TfrmDataBagViewer::~TfrmDataBagViewer() = default;

QString TfrmDataBagViewer::GuideAddress()
{
    // Trimming makes a setting of nothing but blanks count as empty, which keeps the button
    // hidden.
    return ReadSetting(QStringLiteral("DataBagGuideUrl"), QString()).trimmed();
}

// Starts each showing from the default folder with no bag open. The bag is released again after
// exec(), so the dialog object does not keep it between showings.
void TfrmDataBagViewer::Execute()
{
    m_bag.reset();
    cmbFolder->setCurrentIndex(0);
    m_lastFolderIndex = 0;
    ClearDetails();
    ListBags();
    pgcMain->setCurrentWidget(tbDetails);
    btnExport->setEnabled(m_bag != nullptr);
    exec();
    m_bag.reset();
}

// Maps the two fixed entries to their folders and takes the text of any later entry as a path.
// Callers append a file name directly, so the result must end in exactly the separator added here
// when it is missing.
QString TfrmDataBagViewer::GetSelectedFolder() const
{
    QString folder;
    const int index = cmbFolder->currentIndex();
    if (index == 0)
        folder = DefaultDataBagFolder();
    else if (index == 1)
        folder = DesktopDataBagFolder();
    else
        folder = cmbFolder->currentText();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Refills the list and leaves nothing selected, so the old bag is dropped and Export stays off
// until a line is chosen. A missing folder gives an error and an empty list.
void TfrmDataBagViewer::ListBags()
{
    btnExport->setEnabled(false);
    if (cmbFolder->currentIndex() < 0)
        return;
    // Signals are held back while the list changes, so the selection handler cannot open a bag for
    // a line that is about to go.
    lstMain->blockSignals(true);
    lstMain->clear();
    lstMain->blockSignals(false);
    m_bag.reset();
    const QString folder = GetSelectedFolder();
    if (!QFileInfo(folder).isDir()) {
        ShowError(folder + QStringLiteral(" does not exist"));
        ShowBagDetails(QString());
        return;
    }
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.dbag")}, QDir::Files | QDir::Hidden | QDir::System);
    lstMain->blockSignals(true);
    for (const QString &file : files)
        if (file.size() > 5)
            lstMain->addItem(file.chopped(5));
    lstMain->setCurrentRow(-1);
    lstMain->blockSignals(false);
    // An empty path selects the idle state. It must come after the list is filled, because the
    // hint shown depends on whether the list has lines.
    ShowBagDetails(QString());
}

void TfrmDataBagViewer::ClearDetails()
{
    for (QLabel *l : {lblFileName, lblCreationDate, lblDSN, lblDBMS, lblTableName, lblColumnCount, lblRowCount})
        l->clear();
}

// Has three outcomes: an empty path shows a hint, a file that fails to open shows an error, and a
// good one fills the labels. In the first two m_bag ends up null and Export disabled, so the
// button and the pointer agree.
void TfrmDataBagViewer::ShowBagDetails(const QString &path)
{
    ClearDetails();
    if (path.isEmpty()) {
        m_bag.reset();
        lblFileName->setText(lstMain->count() == 0 ? QStringLiteral("No DataBags found in this folder.")
                                                   : QStringLiteral("Select a DataBag from the above list"));
        txtTableDesign->clear();
        btnExport->setEnabled(false);
        return;
    }
    m_bag = std::make_unique<TDataBag>();
    if (!m_bag->Open(path)) {
        // The error text belongs to the bag, so it is taken before the bag is released.
        const QString error = m_bag->GetLastError();
        m_bag.reset();
        txtTableDesign->clear();
        btnExport->setEnabled(false);
        ShowError(QStringLiteral("Unable to read DataBag file. ") + error);
        return;
    }
    // Goes back to the first tab, so a preview left from the previous bag is not shown for this
    // one; opening the preview tab again reads the new rows.
    pgcMain->setCurrentWidget(tbDetails);
    lblColumnCount->setText(QString::number(m_bag->GetFieldCount()));
    lblCreationDate->setText(DateSerialText(m_bag->GetCreationTime()));
    lblDBMS->setText(m_bag->GetDBMSName());
    lblDSN->setText(m_bag->GetSourceDSN());
    lblFileName->setText(QFileInfo(path).fileName());
    lblRowCount->setText(QString::number(m_bag->GetRowCount()));
    lblTableName->setText(m_bag->GetTableName());
    txtTableDesign->setPlainText(m_bag->GetCreateScript());
    btnExport->setEnabled(true);
}

// Fills the grid with the first rows, as many as the bag has but no more than GlobalBrowseCount.
// With 5000 rows, 3 columns and a limit of 200 the grid becomes 201 by 4. A negative limit counts
// as zero and leaves just the column names.
void TfrmDataBagViewer::ShowPreview()
{
    grdMain->clearContents();
    if (!m_bag)
        return;
    SetBusyCursor(true);
    const int rows = int(std::min<qint64>(m_bag->GetRowCount(), std::max(GlobalBrowseCount, 0)));
    const int columns = m_bag->GetFieldCount();
    grdMain->setColumnCount(columns + 1);
    grdMain->setRowCount(rows + 1);
    // Values are read in sequence from the start of the data, so without this a second visit to
    // the tab would go on from where the last one stopped.
    m_bag->RewindToData();
    for (int c = 0; c < columns; ++c)
        grdMain->setItem(0, c + 1, new QTableWidgetItem(m_bag->GetFields().at(c)->Name));
    for (int r = 1; r <= rows; ++r) {
        grdMain->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        // Reads one value per column in field order. Skipping a column here would shift every
        // value after it, as the next read simply takes the next value.
        for (int c = 1; c <= columns; ++c) {
            bool isNull = false;
            const QString value = m_bag->ReadNextValue(nullptr, &isNull);
            grdMain->setItem(r, c, new QTableWidgetItem(isNull ? QString() : value));
        }
    }
    SetBusyCursor(false);
}

// An entry counts as the folder picker only if it has the special text and is the last one; any
// other choice is listed straight away.
void TfrmDataBagViewer::cmbFolderClick(int index)
{
    if (cmbFolder->itemText(index) != kSelectFolder || index != cmbFolder->count() - 1) {
        m_lastFolderIndex = index;
        ListBags();
        return;
    }
    const QString chosen = PickDataBagFolder(this, QStringLiteral("Select a folder containing DataBags"));
    if (chosen.isEmpty()) {
        // On cancel the box still shows the select entry, so the last folder that was really
        // listed is put back. The list itself was not touched.
        cmbFolder->setCurrentIndex(m_lastFolderIndex);
        return;
    }
    int at = cmbFolder->findText(chosen);
    // The first two entries are labels, not paths, so a match there is not reused. A new folder
    // goes in just before the select entry: with three entries it lands at index 2 and the select
    // entry moves to 3.
    if (at < 0 || at < 2) {
        at = cmbFolder->count() - 1;
        cmbFolder->insertItem(at, chosen);
    }
    cmbFolder->setCurrentIndex(at);
    m_lastFolderIndex = at;
    ListBags();
}

// Also runs on a double click, where no button state guards it, hence the test for an open bag.
// With a bag open lblFileName holds the real file name with its extension; in the idle state it
// holds a hint.
void TfrmDataBagViewer::btnExportClick()
{
    if (!m_bag || lblFileName->text().isEmpty())
        return;
    const QString path = GetSelectedFolder() + lblFileName->text();
    TfrmDataBagExport wizard(this);
    wizard.Execute(nullptr, path);
}
