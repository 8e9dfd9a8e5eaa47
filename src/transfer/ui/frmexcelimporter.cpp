/*
 * Walks the user through a worksheet import on four stacked pages: workbook, options with a
 * preview, target table, and the run. Next checks each page before leaving it and prepares the
 * following one, while Back undoes the button states and closes the workbook on the way to the
 * first page. The open workbook in m_excel is shared by the preview and the run. The preview grid
 * is also the source of the column names and samples from which the target columns are guessed.
 * Finish copies the choices into the caller's request and runs it, with m_running guarding against
 * closing meanwhile.
 */
#include "transfer/ui/frmexcelimporter.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"
#include "transfer/excelole.h"
#include "transfer/importguess.h"
#include "transfer/textimport.h"
#include "transfer/ui/importreport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <Qsci/qsciscintilla.h>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QLabel *Text(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Hands the same pointer back, so a widget can be created, named and assigned in one expression.
template <typename T>
T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// On failure *value becomes 0 rather than keeping its earlier content, so a caller wanting another
// default has to test the result.
bool ToInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}
} // namespace

// The dialog keeps a reference to the request and writes its results there, so the request must
// outlive the dialog.
TfrmExcelImporter::TfrmExcelImporter(QWidget *parent, TTextImporter &request) : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("frmExcelImporter"));
    setWindowTitle(QStringLiteral("Excel Import Wizard"));
    pgcMain = Named(new QStackedWidget(this), "pgcMain");

    tbSelectWorkbook = Named(new QWidget, "tbSelectWorkbook");
    {
        auto *v = new QVBoxLayout(tbSelectWorkbook);
        v->addWidget(NewImportWizardTitle(QStringLiteral("MS Excel Import Wizard"), tbSelectWorkbook));
        v->addWidget(Text(QStringLiteral("This wizard allows you to import an MS Excel file into any database table. "
                                         "There are two prerequisites for using this feature."),
                          tbSelectWorkbook));
        v->addWidget(Text(QStringLiteral("1 - The workbook must be an .xlsx or .xls file"),
                          tbSelectWorkbook));
        v->addWidget(Text(QStringLiteral("2 - Data stored in MS Excel must be in tabular format"), tbSelectWorkbook));
        v->addSpacing(12);
        v->addWidget(Text(QStringLiteral("Select an MS Excel file to import."), tbSelectWorkbook));
        auto *row = new QHBoxLayout;
        txtFileName = Named(new QLineEdit(request.sourceFileName, tbSelectWorkbook), "txtFileName");
        btnBrowse = Named(new QPushButton(QStringLiteral("..."), tbSelectWorkbook), "btnBrowse");
        row->addWidget(txtFileName, 1);
        row->addWidget(btnBrowse);
        v->addLayout(row);
        v->addStretch(1);
    }
    tbImportOptions = Named(new QWidget, "tbImportOptions");
    {
        auto *v = new QVBoxLayout(tbImportOptions);
        auto *group = new QGroupBox(QStringLiteral("Import Options"), tbImportOptions);
        auto *form = new QFormLayout(group);
        cmbWorksheets = Named(new QComboBox(group), "cmbWorksheets");
        txtColumnsNamesRow = Named(new QLineEdit(QStringLiteral("1"), group), "txtColumnsNamesRow");
        txtNumRows = Named(new QLineEdit(QStringLiteral("-1"), group), "txtNumRows");
        txtNumRows->setToolTip(QStringLiteral("Specify a -1 to import all rows"));
        form->addRow(QStringLiteral("Desired worksheet:"), cmbWorksheets);
        form->addRow(QStringLiteral("Column names appear in row:"), txtColumnsNamesRow);
        form->addRow(QStringLiteral("Number of rows to import:"), txtNumRows);
        v->addWidget(group);
        grdSample = Named(new QTableWidget(tbImportOptions), "grdSample");
        grdSample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        grdSample->horizontalHeader()->hide();
        grdSample->verticalHeader()->hide();
        grdSample->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->addWidget(grdSample, 1);
    }
    tbTargetTable = Named(new QWidget, "tbTargetTable");
    {
        auto *v = new QVBoxLayout(tbTargetTable);
        auto *group = new QGroupBox(QStringLiteral("Target Table"), tbTargetTable);
        auto *g = new QVBoxLayout(group);
        rdbExistingTable = Named(new QRadioButton(QStringLiteral("Import to existing table"), group), "rdbExistingTable");
        cmbExistingTables = Named(new QComboBox(group), "cmbExistingTables");
        rdbNewTable = Named(new QRadioButton(QStringLiteral("Import to a new table"), group), "rdbNewTable");
        rdbNewTable->setChecked(true);
        txtNewTableName = Named(new QLineEdit(group), "txtNewTableName");
        txtSQLScript = Named(new QsciScintilla(group), "txtSQLScript");
        ApplyEditorSettings(txtSQLScript);
        g->addWidget(rdbExistingTable);
        g->addWidget(cmbExistingTables);
        g->addWidget(rdbNewTable);
        g->addWidget(txtNewTableName);
        g->addWidget(txtSQLScript, 1);
        v->addWidget(group, 1);
    }
    tbFinish = Named(new QWidget, "tbFinish");
    {
        auto *v = new QVBoxLayout(tbFinish);
        auto *group = new QGroupBox(QStringLiteral("Final Step"), tbFinish);
        auto *g = new QVBoxLayout(group);
        g->addWidget(Text(QStringLiteral("You are ready to import data into a table. Click the \"Finish\" button when "
                                         "ready."),
                          group));
        lblStatus = Named(new QLabel(group), "lblStatus");
        g->addWidget(lblStatus);
        g->addStretch(1);
        v->addWidget(group, 1);
    }
    // The pages were created without a parent; adding them to the stack gives them one, which then
    // deletes them. They are added in the order the wizard visits them.
    for (QWidget *page : {tbSelectWorkbook, tbImportOptions, tbTargetTable, tbFinish})
        pgcMain->addWidget(page);

    auto *buttons = NewImportWizardButtons(this, &btnCancel, &btnBack, &btnNext, &btnFinish);
    auto *main = new QVBoxLayout(this);
    main->addWidget(pgcMain, 1);
    main->addLayout(buttons);
    resize(640, 480);

    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
    lblStatus->clear();
    // The radio button was checked before its signal was connected, so the matching controls have
    // to be shown by hand once.
    ShowTargetControls();

    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), txtFileName->text(),
                                                          QStringLiteral("Microsoft Excel Files (*.xls *.xlsx)"));
        if (!file.isEmpty())
            txtFileName->setText(file);
    });
    connect(btnNext, &QPushButton::clicked, this, &TfrmExcelImporter::Next);
    connect(btnBack, &QPushButton::clicked, this, &TfrmExcelImporter::Back);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmExcelImporter::Finish);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Changes made while another page is showing are ignored; Next asks for the first preview
    // itself.
    connect(cmbWorksheets, &QComboBox::currentIndexChanged, this, [this] {
        if (pgcMain->currentWidget() == tbImportOptions)
            RefreshPreview();
    });
    connect(txtColumnsNamesRow, &QLineEdit::textEdited, this, [this] {
        if (pgcMain->currentWidget() == tbImportOptions)
            RefreshPreview();
    });
    // textEdited reports typing only. When RefreshPreview puts the sheet's name in this field the
    // script is not rebuilt here; BuildTargetColumns does that on the way to the target page.
    connect(txtNewTableName, &QLineEdit::textEdited, this, [this] {
        if (m_request.connection && m_request.targetColumns)
            txtSQLScript->setText(
                BuildImportCreateTable(*m_request.connection, txtNewTableName->text(), *m_request.targetColumns));
    });
    // toggled fires when the button is switched on and when it is switched off, so this one
    // connection covers both radio buttons.
    connect(rdbNewTable, &QRadioButton::toggled, this, &TfrmExcelImporter::ShowTargetControls);
}

// Covers a dialog destroyed without passing through done(); after done() has closed the workbook
// this finds m_excel empty and does nothing.
TfrmExcelImporter::~TfrmExcelImporter()
{
    CloseExcel();
}

// Accepting, Cancel, Escape and the window's close button all arrive here. While an import runs
// the call is ignored, because the run still uses the workbook and this dialog. A rejected dialog
// first passes on what is known of a table created by the wizard.
void TfrmExcelImporter::done(int result)
{
    if (m_running)
        return;
    if (result == QDialog::Rejected)
        SayCreatedTableStays(&m_createdTable);
    CloseExcel();
    QDialog::done(result);
}

// The workbook is closed before Excel is quit, and the object is released last. A repeated call
// returns at once because m_excel is then null.
void TfrmExcelImporter::CloseExcel()
{
    if (!m_excel)
        return;
    if (m_excel->IsValid())
        m_excel->CloseWorkbook(txtFileName->text());
    m_excel->Quit();
    m_excel.reset();
}

// Row holding the column names, where 0 means the sheet has none. Text that is not a number counts
// as 1, the field's initial value.
int TfrmExcelImporter::NamesRow() const
{
    int n = 1;
    return ToInt(txtColumnsNamesRow->text(), &n) ? n : 1;
}

void TfrmExcelImporter::ShowTargetControls()
{
    const bool fresh = rdbNewTable->isChecked();
    txtNewTableName->setVisible(fresh);
    txtSQLScript->setVisible(fresh);
    cmbExistingTables->setVisible(!fresh);
}

// Each branch validates the page being left; an early return keeps the user on it with the choices
// intact.
void TfrmExcelImporter::Next()
{
    QWidget *page = pgcMain->currentWidget();
    if (page == tbSelectWorkbook) {
        const QString file = txtFileName->text().trimmed();
        if (file.isEmpty()) {
            ShowError(QStringLiteral("Please choose an MS Excel file to import"));
            return;
        }
        if (!QFileInfo(file).isFile()) {
            ShowError(file + QStringLiteral(" is not found"));
            return;
        }
        SetBusyCursor(true);
        // m_excel is empty at this point, since the only way back to this page closes it. If
        // opening fails, the error text must be read before CloseExcel destroys the object holding
        // it.
        m_excel = std::make_unique<TExcelOLE>();
        if (!m_excel->OpenWorkbook(false, file)) {
            SetBusyCursor(false);
            ShowError(QStringLiteral("Unable to Excel file. ") + m_excel->GetLastError());
            CloseExcel();
            return;
        }
        QStringList sheets;
        m_excel->GetWorksheetNames(&sheets);
        {
            // Clearing and filling the list would otherwise emit index changes for a half-built
            // list.
            const QSignalBlocker block(cmbWorksheets);
            cmbWorksheets->clear();
            cmbWorksheets->addItems(sheets);
        }
        // The request's own table is preselected only while the list is still empty, so returning
        // to this page for another workbook does not select it again.
        if (cmbExistingTables->count() == 0) {
            RefillImportTargetTables(cmbExistingTables, m_request);
            const int selected = cmbExistingTables->findText(m_request.targetTableName);
            if (!m_request.targetTableName.isEmpty() && selected >= 0) {
                cmbExistingTables->setCurrentIndex(selected);
                rdbExistingTable->setChecked(true);
            }
        }
        pgcMain->setCurrentWidget(tbImportOptions);
        if (!sheets.isEmpty()) {
            // Filling an empty combo box already selects its first entry, so this call normally
            // emits no change, and the preview has to be requested explicitly.
            cmbWorksheets->setCurrentIndex(0);
            RefreshPreview();
        }
        ShowTargetControls();
        btnBack->setEnabled(true);
        SetBusyCursor(false);
    } else if (page == tbImportOptions) {
        int n = 0;
        if (!ToInt(txtColumnsNamesRow->text(), &n) || n < 0) {
            ShowError(QStringLiteral("Row number where columns appear must be a valid integer. Specify 0 if field "
                                     "names are missing"));
            txtColumnsNamesRow->setFocus();
            return;
        }
        if (!ToInt(txtNumRows->text(), &n) || n == -2 || n < -1) {
            ShowError(QStringLiteral("Number of rows to import must be valid positive integer or -1 to import every "
                                     "record"));
            txtNumRows->setFocus();
            return;
        }
        // RefreshPreview recorded this when the sheet was chosen; a damaged sheet is stopped here,
        // before a table can be created for it.
        if (!m_sheetDamage.isEmpty()) {
            ShowError(m_sheetDamage);
            return;
        }
        // RefreshPreview leaves cell (0, 1) without an item when it finds no filled cells in the
        // chosen row, so the null test catches an empty row.
        if (cmbWorksheets->currentText().isEmpty() || grdSample->columnCount() < 2 || grdSample->item(0, 1) == nullptr) {
            ShowError(QStringLiteral("The worksheet holds no data in the row of the column names."));
            return;
        }
        BuildTargetColumns();
        RefillImportTargetTables(cmbExistingTables, m_request);
        // A worksheet named like a table chooses that table.
        const QString sheet = cmbWorksheets->currentText().toLower();
        for (int i = 0; i < cmbExistingTables->count(); ++i) {
            const QString entry = cmbExistingTables->itemText(i);
            // Only the part after the first dot is compared, ignoring case: sheet "Orders" matches
            // "dbo.orders" as well as a plain "ORDERS". The first match wins, and without one the
            // earlier choice between new and existing table stands.
            const qsizetype dot = entry.indexOf(QLatin1Char('.'));
            if ((dot < 0 ? entry : entry.mid(dot + 1)).toLower() == sheet) {
                rdbExistingTable->setChecked(true);
                cmbExistingTables->setCurrentIndex(i);
                break;
            }
        }
        ShowTargetControls();
        pgcMain->setCurrentWidget(tbTargetTable);
    } else if (page == tbTargetTable) {
        // The table is created on leaving this page, not during the run, so a failure keeps the
        // user here with the script. m_createdTable is shared with done(), which uses it when the
        // wizard is cancelled.
        if (rdbNewTable->isChecked()) {
            if (!CreateImportWizardTable(m_request, txtSQLScript, txtNewTableName, &m_createdTable))
                return;
        } else if (cmbExistingTables->currentText().isEmpty()) {
            ShowError(QStringLiteral("Please select the desired table for output"));
            return;
        }
        btnFinish->setEnabled(true);
        btnNext->setEnabled(false);
        pgcMain->setCurrentWidget(tbFinish);
    }
}

void TfrmExcelImporter::Back()
{
    QWidget *page = pgcMain->currentWidget();
    if (page == tbImportOptions) {
        CloseExcel();
        // Forgetting the checked sheet matters because the next workbook may have a sheet of the
        // same name, which RefreshPreview would otherwise take as already checked.
        m_checkedSheet.clear();
        m_sheetDamage.clear();
        btnBack->setEnabled(false);
        pgcMain->setCurrentWidget(tbSelectWorkbook);
    } else if (page == tbTargetTable) {
        pgcMain->setCurrentWidget(tbImportOptions);
    } else if (page == tbFinish) {
        // Reverses the button states Next set on entering the last page, so the import can be
        // started only from there.
        btnFinish->setEnabled(false);
        btnNext->setEnabled(true);
        pgcMain->setCurrentWidget(tbTargetTable);
    }
}

// Refills the sample grid from the open workbook. Half-typed text in the row field counts as row
// 1, and a negative number leaves the old preview standing until Next refuses it.
void TfrmExcelImporter::RefreshPreview()
{
    int n = 1;
    if (!ToInt(txtColumnsNamesRow->text(), &n))
        n = 1;
    if (n < 0 || !m_excel)
        return;
    const QString sheet = cmbWorksheets->currentText();
    txtNewTableName->setText(sheet);
    // The whole sheet is read once when it is chosen: damage further down is
    // said here, before any table is made for it.
    if (sheet != m_checkedSheet) {
        m_checkedSheet = sheet;
        const QString damage = m_excel->CheckWorksheet(sheet);
        m_sheetDamage = damage.isEmpty() ? QString()
                                         : damage + QStringLiteral("\nThe worksheet cannot be imported whole; choose "
                                                                   "another worksheet or repair the workbook.");
        if (!m_sheetDamage.isEmpty())
            ShowError(m_sheetDamage);
    }
    // r is the next sheet row to read. With no names row, reading starts at row 1.
    int r = n == 0 ? 1 : n;
    const int c = m_excel->CountFilledCells(sheet, r, 4);
    grdSample->clear();
    // Column 0 holds the row numbers, so three filled cells need four grid columns.
    grdSample->setColumnCount(c + 1 < 2 ? 2 : c + 1);
    grdSample->setRowCount(10);
    grdSample->setColumnWidth(0, 25);
    if (c == 0)
        return;
    for (int row = 0; row < 10; ++row) {
        if (row > 0)
            grdSample->setItem(row, 0, new QTableWidgetItem(QString::number(row)));
        // Without a names row, generated headings fill the top line and r is not advanced, so
        // sheet row 1 still appears as the first sample. With n = 3, grid row 0 shows sheet row 3
        // and grid row 9 shows sheet row 12; with n = 0, grid row 9 shows sheet row 9.
        if (row == 0 && n == 0) {
            for (int j = 1; j <= c; ++j)
                grdSample->setItem(0, j, new QTableWidgetItem(QStringLiteral("Field%1").arg(j)));
            continue;
        }
        for (int j = 1; j <= c; ++j)
            grdSample->setItem(row, j, new QTableWidgetItem(m_excel->GetCell(sheet, r, j)));
        ++r;
    }
}

// Derives the target columns from the preview grid, so RefreshPreview must have filled it for the
// current sheet and names row. Grid row 0 gives the names and the rows below give the samples for
// the type guess.
void TfrmExcelImporter::BuildTargetColumns()
{
    const int n = NamesRow();
    m_fieldCount = grdSample->columnCount() - 1;
    auto columns = std::make_unique<std::vector<TTargetColumn>>();
    for (int i = 1; i <= m_fieldCount; ++i) {
        // The generated headings of a sheet without names are not used; such columns, and those
        // with a blank name, become FIELD1, FIELD2 and so on by position.
        QString name = n != 0 && grdSample->item(0, i) ? grdSample->item(0, i)->text() : QString();
        if (name.trimmed().isEmpty())
            name = QStringLiteral("FIELD%1").arg(i);
        QStringList samples;
        for (int row = 1; row < grdSample->rowCount(); ++row)
            if (QTableWidgetItem *item = grdSample->item(row, i))
                samples << item->text();
        columns->push_back(GuessTargetColumn(name, samples));
    }
    m_request.targetColumns = std::move(columns);
    if (m_request.connection)
        txtSQLScript->setText(
            BuildImportCreateTable(*m_request.connection, txtNewTableName->text(), *m_request.targetColumns));
}

// The same button starts and stops the import. A click during a run arrives while the first call
// is still inside RunImportAndReport; it only sets the stop flag, and the first call restores the
// controls once the run has returned.
void TfrmExcelImporter::Finish()
{
    if (m_running) {
        m_request.stopRequested = true;
        btnFinish->setText(QStringLiteral("&Finish"));
        return;
    }
    if (!m_excel || RefuseBusyConnection(m_request.connection))
        return;
    const int n = NamesRow();
    int rows = -1;
    // Next has already refused text that is not a number, so the result is not tested.
    ToInt(txtNumRows->text(), &rows);
    m_request.delimiter.clear();
    m_request.fieldStartPos.clear();
    m_request.fieldName.clear();
    m_request.textQualifier = cmbWorksheets->currentText();
    m_request.fieldCount = m_fieldCount;
    m_request.isDelimited = true;
    m_request.sourceFileName = txtFileName->text();
    // Data begins right after the names row, or at row 1 without one: n = 3 gives 2 and 4, n = 1
    // gives 0 and 2, n = 0 gives -1 and 1.
    m_request.linesToSkip = n - 1;
    m_request.firstRowToImport = n + 1;
    m_request.rowsToImport = rows;
    m_request.targetTableName = rdbNewTable->isChecked() ? txtNewTableName->text().trimmed()
                                                         : cmbExistingTables->currentText();
    // A stop requested during an earlier run would otherwise still be set for this one.
    m_request.stopRequested = false;

    btnCancel->setEnabled(false);
    btnBack->setEnabled(false);
    btnFinish->setText(QStringLiteral("&Stop"));
    lblStatus->setText(QStringLiteral("Preparing to import..."));
    QPointer<TfrmExcelImporter> self(this);
    // The queued call updates the label from the dialog's own event loop. It may be delivered
    // late, so the guarded pointer is tested again before the label is touched.
    const TImportProgress progress = [self](int, qint64 inserted) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, inserted] {
                if (self)
                    self->lblStatus->setText(QStringLiteral("Records imported so far: %1").arg(inserted));
            },
            Qt::QueuedConnection);
    };
    m_running = true;
    // This raw pointer relies on done() refusing to close the workbook while m_running is set, and
    // on Back being disabled.
    TExcelOLE *excel = m_excel.get();
    const qint64 inserted = RunImportAndReport(
        this, m_request, [&] { return ImportWorksheet(m_request, *excel, progress); }, [this](qint64 rows) {
            lblStatus->setText(QStringLiteral("Records imported so far: %1").arg(std::max<qint64>(rows, 0)));
        });
    // Must be cleared before accept() below, because done() ignores the call while the flag is
    // set.
    m_running = false;
    m_rows = inserted;
    btnFinish->setText(QStringLiteral("&Finish"));
    btnCancel->setEnabled(true);
    btnBack->setEnabled(true);
    // A result of -1 leaves the wizard open with its buttons restored, so the settings can be
    // changed and tried again. Zero or more counts as accepted, including a run that ended early
    // with lastError set.
    if (inserted >= 0) {
        m_request.accepted = true;
        accept();
    }
}
