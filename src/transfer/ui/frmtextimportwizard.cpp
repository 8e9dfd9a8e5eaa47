/*
 * Leads the user through importing a text file into a table: choose a file or a saved template,
 * set the format, pick or create the target, then run. The choices end up in m_request, which the
 * template reader and writer and the importer work on. ReadSample fills m_sample; the previews cut
 * it into m_names, m_previewRows and m_fieldCount, and the target columns are guessed from those,
 * so a preview must have run before the target page is reached. Next and Back decide the path by
 * comparing page pointers, and the import reports back through queued calls to ShowProgress.
 */
#include "transfer/ui/frmtextimportwizard.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"
#include "transfer/importguess.h"
#include "transfer/textfilereader.h"
#include "transfer/textimport.h"
#include "transfer/ui/importreport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <Qsci/qsciscintilla.h>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Upper limit of the lines read ahead. The format guess, the previews and the guessed column types
// rest on these lines and not on the whole file.
constexpr int SampleLines = 25;
// Marks a bad field in the Length column. LayoutHasErrors finds it by comparing the cell text, so
// the marker is part of the logic and not just a caption.
const QString kError = QStringLiteral("Error");

// Sets the object name and hands the widget back with its own type, so it can be wrapped around a
// `new` and assigned straight to a member.
template <typename T>
T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *Text(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Reads a whole number, ignoring blanks around it: " 12 " gives 12, while an empty text or "abc"
// gives the fallback. Negative numbers pass, so callers check the sign where it matters.
int IntOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// A table widget has no item in a cell that was never set, so a null item is read as empty text.
QString CellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Puts a new item into the cell; the grid owns it and deletes the one it replaces. On
// grdFixedLength this fires itemChanged, which is why code that writes there sets m_recomputing
// first. A cell that is not editable cannot be selected either.
void SetCell(QTableWidget *grid, int row, int column, const QString &text, bool editable = true)
{
    auto *item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsSelectable));
    grid->setItem(row, column, item);
}
} // namespace

// Builds the pages and their connections, then chooses the start page. With an existing source
// file in the request the wizard opens on the format page, otherwise on the file page with the
// sample grid hidden.
TfrmTextImportWizard::TfrmTextImportWizard(QWidget *parent, TTextImporter &request)
    : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("frmTextImportWizard"));
    setWindowTitle(QStringLiteral("Text Import Wizard"));
    pgcMain = Named(new QStackedWidget(this), "pgcMain");

    tbInputFile = Named(new QWidget, "tbInputFile");
    {
        auto *v = new QVBoxLayout(tbInputFile);
        v->addWidget(NewImportWizardTitle(QStringLiteral("Tabrix Text Import Wizard"), tbInputFile));
        lblHeader = Named(Text(QStringLiteral("This wizard is used to import data from a text file to a database table. "
                                              "The text file can either be fixed length or delimited file. \n\n"
                                              "Steps performed in this wizard can be saved to a template file. A "
                                              "template file can then be used to run from command line or through "
                                              "Tabrix's Task Scheduler."),
                               tbInputFile),
                          "lblHeader");
        v->addWidget(lblHeader);
        auto *toggles = new QHBoxLayout;
        btnNewTemplate = Named(new QPushButton(QStringLiteral("New"), tbInputFile), "btnNewTemplate");
        btnExistingTemplate = Named(new QPushButton(QStringLiteral("Existing"), tbInputFile), "btnExistingTemplate");
        // The group makes the two toggle buttons exclusive, so one of them is always down once New
        // has been checked below.
        auto *group = new QButtonGroup(this);
        for (QPushButton *b : {btnNewTemplate, btnExistingTemplate}) {
            b->setCheckable(true);
            group->addButton(b);
            toggles->addWidget(b);
        }
        toggles->addStretch(1);
        btnNewTemplate->setChecked(true);
        v->addLayout(toggles);
        auto *form = new QFormLayout;
        txtInputFile = Named(new QLineEdit(tbInputFile), "txtInputFile");
        auto *browseFile = new QPushButton(QStringLiteral("..."), tbInputFile);
        auto *fileRow = new QHBoxLayout;
        fileRow->addWidget(txtInputFile, 1);
        fileRow->addWidget(browseFile);
        txtExistingTemplate = Named(new QLineEdit(tbInputFile), "txtExistingTemplate");
        auto *browseTemplate = new QPushButton(QStringLiteral("..."), tbInputFile);
        auto *templateRow = new QHBoxLayout;
        templateRow->addWidget(txtExistingTemplate, 1);
        templateRow->addWidget(browseTemplate);
        form->addRow(QStringLiteral("Text file:"), fileRow);
        form->addRow(QStringLiteral("Template:"), templateRow);
        v->addLayout(form);
        v->addStretch(1);
        // Enables the path that belongs to the chosen button. Watching New alone is enough,
        // because checking Existing unchecks New; the direct call after the connection sets the
        // first state.
        const auto showChoice = [this] {
            txtInputFile->setEnabled(btnNewTemplate->isChecked());
            txtExistingTemplate->setEnabled(btnExistingTemplate->isChecked());
        };
        connect(btnNewTemplate, &QPushButton::toggled, this, showChoice);
        showChoice();
        connect(browseFile, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getOpenFileName(
                this, QString(), txtInputFile->text(),
                QStringLiteral("Text File (*.txt *.csv *.dat *.tab);;All Files (*)"));
            // The dialog returns an empty name when cancelled; the path entered before is then
            // kept.
            if (!file.isEmpty())
                txtInputFile->setText(file);
        });
        connect(browseTemplate, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getOpenFileName(
                this, QString(), txtExistingTemplate->text(),
                QStringLiteral("Tabrix Text Export Template (*.qte);;All Files (*)"));
            if (!file.isEmpty())
                txtExistingTemplate->setText(file);
        });
    }
    tbChoseType = Named(new QWidget, "tbChoseType");
    {
        auto *v = new QVBoxLayout(tbChoseType);
        lblSuggestedType = Named(Text(QString(), tbChoseType), "lblSuggestedType");
        rdbDelimited = Named(
            new QRadioButton(QStringLiteral("Delimited - Characters such as comma or tab separate each field"), tbChoseType),
            "rdbDelimited");
        rdbFixedWidth = Named(
            new QRadioButton(QStringLiteral("Fixed Width - Fields are aligned in columns with spaces between each field"),
                             tbChoseType),
            "rdbFixedWidth");
        rdbDelimited->setChecked(true);
        txtLinesToSkip = Named(new QLineEdit(QStringLiteral("0"), tbChoseType), "txtLinesToSkip");
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("Number of lines to skip:"), txtLinesToSkip);
        v->addWidget(lblSuggestedType);
        v->addWidget(rdbDelimited);
        v->addWidget(rdbFixedWidth);
        v->addLayout(form);
        v->addStretch(1);
        // A different number of skipped lines gives a different sample, so it is read and judged
        // again on each change. textChanged also fires when code sets the text, which
        // ShowTemplateSettings has to block.
        connect(txtLinesToSkip, &QLineEdit::textChanged, this, [this] {
            ReadSample();
            GuessFormat();
        });
    }
    tbSelectDelimiter = Named(new QWidget, "tbSelectDelimiter");
    {
        auto *grid = new QGridLayout(tbSelectDelimiter);
        rdbTab = Named(new QRadioButton(QStringLiteral("Tab"), tbSelectDelimiter), "rdbTab");
        rdbSemicolon = Named(new QRadioButton(QStringLiteral("Semicolon"), tbSelectDelimiter), "rdbSemicolon");
        rdbComma = Named(new QRadioButton(QStringLiteral("Comma"), tbSelectDelimiter), "rdbComma");
        rdbSpace = Named(new QRadioButton(QStringLiteral("Space"), tbSelectDelimiter), "rdbSpace");
        rdbPipe = Named(new QRadioButton(QStringLiteral("Pipe"), tbSelectDelimiter), "rdbPipe");
        rdbOther = Named(new QRadioButton(QStringLiteral("Other:"), tbSelectDelimiter), "rdbOther");
        txtOther = Named(new QLineEdit(tbSelectDelimiter), "txtOther");
        rdbComma->setChecked(true);
        grid->addWidget(rdbTab, 0, 0);
        grid->addWidget(rdbSemicolon, 0, 1);
        grid->addWidget(rdbComma, 0, 2);
        grid->addWidget(rdbSpace, 1, 0);
        grid->addWidget(rdbPipe, 1, 1);
        grid->addWidget(rdbOther, 1, 2);
        grid->addWidget(txtOther, 1, 3);
        chkFirstRowFieldName = Named(new QCheckBox(QStringLiteral("First Row Contains Field Names"), tbSelectDelimiter),
                                     "chkFirstRowFieldName");
        cmbTextQualifier = Named(new QComboBox(tbSelectDelimiter), "cmbTextQualifier");
        cmbTextQualifier->addItems({QString(), QStringLiteral("\""), QStringLiteral("'")});
        // Set before the connection below is made, so building the page does not ask for a
        // preview.
        cmbTextQualifier->setCurrentIndex(1);
        grid->addWidget(chkFirstRowFieldName, 2, 0, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Text qualifier:"), tbSelectDelimiter), 2, 2);
        grid->addWidget(cmbTextQualifier, 2, 3);
        grid->setRowStretch(3, 1);
        // clicked and not toggled: GuessFormat and ShowTemplateSettings check these buttons from
        // code, which does not emit clicked, and a user's choice gives one preview instead of one
        // for each button that changes state.
        for (QRadioButton *b : {rdbTab, rdbSemicolon, rdbComma, rdbSpace, rdbPipe, rdbOther})
            connect(b, &QRadioButton::clicked, this, &TfrmTextImportWizard::ShowDelimitedPreview);
        connect(chkFirstRowFieldName, &QCheckBox::clicked, this, [this] {
            if (pgcMain->currentWidget() == tbSelectDelimiter)
                ShowDelimitedPreview();
            else if (pgcMain->currentWidget() == tbFixedFields)
                ShowFixedPreview();
        });
        // textEdited reports typing only, so filling the field from a template draws no preview.
        connect(txtOther, &QLineEdit::textEdited, this, &TfrmTextImportWizard::ShowDelimitedPreview);
        // This signal also fires when code changes the index. The page test drops those calls,
        // which come while another page is showing.
        connect(cmbTextQualifier, &QComboBox::currentIndexChanged, this, [this] {
            if (pgcMain->currentWidget() == tbSelectDelimiter)
                ShowDelimitedPreview();
        });
    }
    tbFixedFields = Named(new QWidget, "tbFixedFields");
    {
        auto *v = new QVBoxLayout(tbFixedFields);
        v->addWidget(Text(QStringLiteral("Give each field its starting position; + adds a field, - removes the chosen "
                                         "one. Lengths follow from the positions."),
                          tbFixedFields));
        // Columns: 0 running number, 1 name, 2 start, 3 length. Name and start are for the user to
        // edit; the length is worked out by RecomputeLengths and cannot be typed.
        grdFixedLength = Named(new QTableWidget(0, 4, tbFixedFields), "grdFixedLength");
        grdFixedLength->setHorizontalHeaderLabels(
            {QString(), QStringLiteral("Field Name"), QStringLiteral("Starting Position"), QStringLiteral("Length")});
        grdFixedLength->verticalHeader()->hide();
        v->addWidget(grdFixedLength, 1);
        auto *row = new QHBoxLayout;
        btnAddField = Named(new QPushButton(QStringLiteral("+"), tbFixedFields), "btnAddField");
        btnRemoveField = Named(new QPushButton(QStringLiteral("-"), tbFixedFields), "btnRemoveField");
        row->addWidget(btnAddField);
        row->addWidget(btnRemoveField);
        row->addStretch(1);
        v->addLayout(row);
        connect(btnAddField, &QPushButton::clicked, this, &TfrmTextImportWizard::AddField);
        connect(btnRemoveField, &QPushButton::clicked, this, &TfrmTextImportWizard::RemoveField);
        // A changed name or start redraws lengths and preview. m_recomputing stops the writes made
        // by the code itself from coming back in here, which would otherwise recurse through
        // RecomputeLengths.
        connect(grdFixedLength, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
            if (!m_recomputing && item->column() != 3)
                RecomputeLengths();
        });
    }
    tbTargetTable = Named(new QWidget, "tbTargetTable");
    {
        auto *v = new QVBoxLayout(tbTargetTable);
        rdbNewTable = Named(new QRadioButton(QStringLiteral("In a new table. The new table name is: "), tbTargetTable),
                            "rdbNewTable");
        txtNewTableName = Named(new QLineEdit(tbTargetTable), "txtNewTableName");
        rdbExistingTable = Named(new QRadioButton(QStringLiteral("In an existing table."), tbTargetTable),
                                 "rdbExistingTable");
        cmbExistingTables = Named(new QComboBox(tbTargetTable), "cmbExistingTables");
        rdbNewTable->setChecked(true);
        v->addWidget(rdbNewTable);
        v->addWidget(txtNewTableName);
        v->addWidget(rdbExistingTable);
        v->addWidget(cmbExistingTables);
        v->addStretch(1);
        // The two radio buttons exclude each other, so the toggle of one covers both directions.
        connect(rdbNewTable, &QRadioButton::toggled, this, &TfrmTextImportWizard::ShowTargetControls);
    }
    tbCreateTableStatement = Named(new QWidget, "tbCreateTableStatement");
    {
        auto *v = new QVBoxLayout(tbCreateTableStatement);
        // The CREATE TABLE text can be edited here before Next hands this editor to
        // CreateImportWizardTable.
        txtSQLScript = Named(new QsciScintilla(tbCreateTableStatement), "txtSQLScript");
        ApplyEditorSettings(txtSQLScript);
        v->addWidget(txtSQLScript);
    }
    tbExportTemplate = Named(new QWidget, "tbExportTemplate");
    {
        auto *v = new QVBoxLayout(tbExportTemplate);
        auto *form = new QFormLayout;
        txtExportTemplateFileName = Named(new QLineEdit(tbExportTemplate), "txtExportTemplateFileName");
        form->addRow(QStringLiteral("Import template file:"), txtExportTemplateFileName);
        v->addLayout(form);
        chkSaveOnly = Named(
            new QCheckBox(QStringLiteral("Just save the template file. Do not import data when I click Finish."),
                          tbExportTemplate),
            "chkSaveOnly");
        v->addWidget(chkSaveOnly);
        lblStatus = Named(new QLabel(tbExportTemplate), "lblStatus");
        pgbStatus = Named(new QProgressBar(tbExportTemplate), "pgbStatus");
        pgbStatus->setRange(0, 100);
        v->addWidget(lblStatus);
        v->addWidget(pgbStatus);
        v->addStretch(1);
    }
    // The pages were made without a parent; adding them gives them to the stack, which then owns
    // them. Their order here does not set the order of the steps, as Next and Back name the page
    // they go to.
    for (QWidget *page : {tbInputFile, tbChoseType, tbSelectDelimiter, tbFixedFields, tbTargetTable,
                          tbCreateTableStatement, tbExportTemplate})
        pgcMain->addWidget(page);
    // Lies outside the stack, so the same grid stays in view below whichever page is showing. The
    // previews refill it, and the file page hides it.
    grdSample = Named(new QTableWidget(this), "grdSample");
    grdSample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    grdSample->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Creates the four buttons and fills the pointers, so the connections and the enabling further
    // down must come after it.
    auto *buttons = NewImportWizardButtons(this, &btnCancel, &btnBack, &btnNext, &btnFinish);
    auto *main = new QVBoxLayout(this);
    main->addWidget(pgcMain);
    main->addWidget(grdSample, 1);
    main->addLayout(buttons);
    resize(720, 560);
    connect(btnNext, &QPushButton::clicked, this, &TfrmTextImportWizard::Next);
    connect(btnBack, &QPushButton::clicked, this, &TfrmTextImportWizard::Back);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmTextImportWizard::Finish);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
    pgbStatus->hide();
    lblStatus->clear();
    ShowTargetControls();
    // Opened on a file: straight to the format, guessed from its sample.
    if (!request.sourceFileName.isEmpty() && QFileInfo(request.sourceFileName).isFile()) {
        txtInputFile->setText(request.sourceFileName);
        GoToFormatPage();
        // GoToFormatPage has just turned Back on. It goes off again here because the wizard starts
        // on this page.
        btnBack->setEnabled(false);
        // ReadSample leaves a failed open in lastError without showing it, so the message is given
        // here.
        if (!request.lastError.isEmpty())
            ShowError(request.lastError);
    } else {
        txtInputFile->setText(request.sourceFileName);
        pgcMain->setCurrentWidget(tbInputFile);
        grdSample->hide();
    }
}

// Every way of closing the dialog ends here, including Esc and the close button. While an import
// runs the call is ignored, because the run still uses this dialog. On a cancel,
// SayCreatedTableStays is given the same m_createdTable that the script page passed to
// CreateImportWizardTable.
void TfrmTextImportWizard::done(int result)
{
    if (m_running)
        return;
    if (result == QDialog::Rejected)
        SayCreatedTableStays(&m_createdTable);
    QDialog::done(result);
}

// Falls through to the text of "Other" when none of the five fixed choices is checked. That text
// may be empty or longer than one character.
QString TfrmTextImportWizard::Delimiter() const
{
    if (rdbComma->isChecked())
        return QStringLiteral(",");
    if (rdbPipe->isChecked())
        return QStringLiteral("|");
    if (rdbTab->isChecked())
        return QStringLiteral("\t");
    if (rdbSemicolon->isChecked())
        return QStringLiteral(";");
    if (rdbSpace->isChecked())
        return QStringLiteral(" ");
    return txtOther->text();
}

void TfrmTextImportWizard::ShowTargetControls()
{
    txtNewTableName->setVisible(rdbNewTable->isChecked());
    cmbExistingTables->setVisible(!rdbNewTable->isChecked());
}

// The order matters: ReadSample opens the file named in m_request, so the name is stored first,
// and GuessFormat works on the sample just read.
void TfrmTextImportWizard::GoToFormatPage()
{
    m_request.sourceFileName = txtInputFile->text().trimmed();
    pgcMain->setCurrentWidget(tbChoseType);
    grdSample->show();
    ReadSample();
    GuessFormat();
    btnBack->setEnabled(true);
}

// Refills m_sample with the first lines after the skipped ones. Both lists are cleared before the
// file is opened, so after a failed open the sample is empty and does not show an earlier file.
void TfrmTextImportWizard::ReadSample()
{
    m_sample.clear();
    m_sampleEnds.clear();
    TTextFileReader reader(m_request.sourceFileName);
    if (!reader.IsOpen()) {
        m_request.lastError = QStringLiteral("Unable to open input file: ") + m_request.sourceFileName
                              + QStringLiteral(". ERROR: ") + reader.ErrorText();
        return;
    }
    SetBusyCursor(true);
    // An empty or unreadable entry counts as 0, and a negative one skips nothing. The field can
    // pass through such states while the user is typing.
    const int skip = IntOr(txtLinesToSkip->text(), 0);
    if (skip > 0)
        reader.SkipLines(skip);
    QString line;
    qint64 count = 0;
    // Stops at the sample limit or at the first result that is not a line, which covers the end of
    // the file. m_sampleEnds grows in step with m_sample, so entry i of one belongs to entry i of
    // the other, as SplitRecords expects.
    while (m_sample.size() < SampleLines && reader.ReadLine(line, count) == TTextFileReader::Line) {
        m_sample << line;
        m_sampleEnds << reader.LineEnd();
    }
    SetBusyCursor(false);
}

// Sets the format controls from the sample, unless they come from a template, whose saved settings
// must win over a guess. The hint and the raw preview are refreshed in both cases.
void TfrmTextImportWizard::GuessFormat()
{
    if (!m_fromTemplate) {
        const TTextFormatGuess guess = GuessTextFormat(m_sample);
        // findText gives -1 for a qualifier that is not in the list; qMax turns that into the
        // first entry, so the box never ends up with no selection.
        cmbTextQualifier->setCurrentIndex(qMax(0, cmbTextQualifier->findText(guess.qualifier)));
        if (guess.delimited) {
            rdbDelimited->setChecked(true);
            if (guess.delimiter == QLatin1String(","))
                rdbComma->setChecked(true);
            else if (guess.delimiter == QLatin1String("|"))
                rdbPipe->setChecked(true);
            else if (guess.delimiter == QLatin1String("\t"))
                rdbTab->setChecked(true);
            else
                rdbSemicolon->setChecked(true);
        } else {
            rdbFixedWidth->setChecked(true);
        }
    }
    // The wording follows the radio button and not the guess, so with a template it names the
    // template's format.
    lblSuggestedType->setText(QStringLiteral("Your data seems to be in a '%1' format. If it isn't, choose the format "
                                             "that more correctly describes your data.")
                                  .arg(rdbDelimited->isChecked() ? QStringLiteral("Delimited") : QStringLiteral("Fixed")));
    ShowRawPreview();
}

void TfrmTextImportWizard::ShowRawPreview()
{
    grdSample->clear();
    grdSample->setColumnCount(1);
    grdSample->setRowCount(int(m_sample.size()));
    grdSample->horizontalHeader()->hide();
    grdSample->verticalHeader()->show();
    for (int i = 0; i < m_sample.size(); ++i) {
        grdSample->setVerticalHeaderItem(i, new QTableWidgetItem(QString::number(i + 1)));
        SetCell(grdSample, i, 0, QString(m_sample.at(i)).replace(QLatin1Char('\t'), QStringLiteral("    ")), false);
    }
    grdSample->horizontalHeader()->setStretchLastSection(true);
}

// Cuts the sample with the chosen delimiter and qualifier and shows the result. It also refreshes
// m_names, m_previewRows and m_fieldCount, which BuildTargetColumns and RunSteps read later, so it
// has to run after each change of the format.
void TfrmTextImportWizard::ShowDelimitedPreview()
{
    const TDelimitedSplitter splitter(Delimiter(), cmbTextQualifier->currentText().trimmed());
    const bool names = chkFirstRowFieldName->isChecked();
    m_names.clear();
    m_previewRows.clear();
    int columns = 1;
    const QList<QStringList> records = splitter.SplitRecords(m_sample, m_sampleEnds);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QStringList &values = records.at(i);
        // The widest record sets the number of columns: records of 3, 5 and 4 values give 5. An
        // empty sample still gives 1.
        columns = std::max(columns, int(values.size()));
        // With field names on, the first record becomes the headings and is left out of the rows,
        // so its words do not take part in guessing the column types.
        if (i == 0 && names)
            m_names = values;
        else
            m_previewRows << values;
    }
    grdSample->clear();
    grdSample->horizontalHeader()->setStretchLastSection(false);
    grdSample->horizontalHeader()->show();
    grdSample->setColumnCount(columns);
    grdSample->setRowCount(int(m_previewRows.size()));
    QStringList headers;
    // A column beyond the given names falls back to its number: three names a, b, c over five
    // columns read a, b, c, 4, 5.
    for (int j = 0; j < columns; ++j)
        headers << (names && j < m_names.size() ? m_names.at(j) : QString::number(j + 1));
    grdSample->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < m_previewRows.size(); ++r) {
        grdSample->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
        // Runs over the values the record really has; a short record leaves its last cells unset.
        for (int j = 0; j < m_previewRows.at(r).size(); ++j)
            SetCell(grdSample, r, j, m_previewRows.at(r).at(j), false);
    }
    m_fieldCount = columns;
}

// Starts a layout of `fields` rows, at least one. The first field starts at 1, the other starts
// are left blank and so are all lengths, so the caller has to fill in the starts and run
// RecomputeLengths.
void TfrmTextImportWizard::NewLayout(int fields)
{
    m_recomputing = true;
    grdFixedLength->setRowCount(0);
    for (int i = 1; i <= std::max(1, fields); ++i) {
        grdFixedLength->insertRow(i - 1);
        SetCell(grdFixedLength, i - 1, 0, QString::number(i), false);
        SetCell(grdFixedLength, i - 1, 1, QStringLiteral("Field%1").arg(i));
        SetCell(grdFixedLength, i - 1, 2, i == 1 ? QStringLiteral("1") : QString());
        SetCell(grdFixedLength, i - 1, 3, QString(), false);
    }
    m_recomputing = false;
}

void TfrmTextImportWizard::AddField()
{
    const int n = grdFixedLength->rowCount();
    // The new field starts 10 after the last one: after a start of 11 it gets 21, which makes the
    // former last field 10 long. An unreadable last start counts as 0 and gives 10.
    const int start = n > 0 ? IntOr(CellText(grdFixedLength, n - 1, 2), 0) + 10 : 1;
    m_recomputing = true;
    grdFixedLength->insertRow(n);
    SetCell(grdFixedLength, n, 0, QString::number(n + 1), false);
    SetCell(grdFixedLength, n, 1, QStringLiteral("Field%1").arg(n + 1));
    SetCell(grdFixedLength, n, 2, QString::number(start));
    SetCell(grdFixedLength, n, 3, QString(), false);
    m_recomputing = false;
    // Called after the flag is cleared, once the row is complete, so one pass sets the lengths
    // instead of one for each cell written.
    RecomputeLengths();
}

void TfrmTextImportWizard::RemoveField()
{
    // A layout keeps at least one field.
    if (grdFixedLength->rowCount() <= 1)
        return;
    // With no current row the last field is removed.
    const int row = grdFixedLength->currentRow() >= 0 ? grdFixedLength->currentRow() : grdFixedLength->rowCount() - 1;
    m_recomputing = true;
    grdFixedLength->removeRow(row);
    // Only the running numbers are renewed; names and starts stay as they are. The length of the
    // field before the gap grows to the next start in the pass below.
    for (int i = 0; i < grdFixedLength->rowCount(); ++i)
        SetCell(grdFixedLength, i, 0, QString::number(i + 1), false);
    m_recomputing = false;
    RecomputeLengths();
}

// Derives the lengths from the starts. Each field reaches to the start of the next, and the last
// one takes the rest of m_firstLineLength. Starts 1, 11 and 25 on a line of 40 give 10 and 14, a
// sum of 24, and 16 for the last.
void TfrmTextImportWizard::RecomputeLengths()
{
    m_recomputing = true;
    const int n = grdFixedLength->rowCount();
    int sum = 0;
    for (int r = 1; r < n; ++r) {
        bool okA = false, okB = false;
        const int a = CellText(grdFixedLength, r - 1, 2).trimmed().toInt(&okA);
        const int b = CellText(grdFixedLength, r, 2).trimmed().toInt(&okB);
        // A start must be a number and lie after the one before it. Starts 11 and 11, or 11 and 5,
        // mark the earlier field of the pair as wrong, and its length is left out of the sum.
        const bool ok = okA && okB && a != -1 && b != -1 && b - a > 0;
        SetCell(grdFixedLength, r - 1, 3, ok ? QString::number(b - a) : kError, false);
        if (ok)
            sum += b - a;
    }
    if (n > 0)
        SetCell(grdFixedLength, n - 1, 3, QString::number(m_firstLineLength - sum), false);
    m_recomputing = false;
    // While a field is marked, the grid below is left untouched and the preview comes back once
    // the starts are in order again.
    if (!LayoutHasErrors())
        ShowFixedPreview();
}

bool TfrmTextImportWizard::LayoutHasErrors() const
{
    for (int r = 0; r < grdFixedLength->rowCount(); ++r)
        if (CellText(grdFixedLength, r, 3) == kError)
            return true;
    return false;
}

// Cuts each sample line by the layout and, like the delimited preview, refreshes m_names,
// m_previewRows and m_fieldCount for the later steps. With a marked field it empties the grid and
// leaves those three as they were.
void TfrmTextImportWizard::ShowFixedPreview()
{
    grdSample->clear();
    grdSample->setRowCount(0);
    if (LayoutHasErrors())
        return;
    const int fields = grdFixedLength->rowCount();
    m_names.clear();
    m_previewRows.clear();
    for (int f = 0; f < fields; ++f)
        m_names << CellText(grdFixedLength, f, 1);
    // Drops the first sample line when the file has a heading row. The headings shown still come
    // from the layout's name column and not from that line.
    const int first = chkFirstRowFieldName->isChecked() ? 1 : 0;
    for (int i = first; i < m_sample.size(); ++i) {
        QStringList values;
        for (int f = 0; f < fields; ++f) {
            bool okS = false, okL = false;
            const int start = CellText(grdFixedLength, f, 2).toInt(&okS);
            const int length = CellText(grdFixedLength, f, 3).toInt(&okL);
            // Starts count from 1 and mid() from 0, hence the minus one: start 11 and length 10
            // take characters 11 to 20. On a shorter line mid() returns what is there, or an empty
            // text, so short lines do no harm here.
            values << (okS && okL && start > 0 && length >= 0 ? m_sample.at(i).mid(start - 1, length) : kError);
        }
        m_previewRows << values;
    }
    grdSample->horizontalHeader()->setStretchLastSection(false);
    grdSample->horizontalHeader()->show();
    grdSample->setColumnCount(fields);
    grdSample->setHorizontalHeaderLabels(m_names);
    grdSample->setRowCount(int(m_previewRows.size()));
    for (int r = 0; r < m_previewRows.size(); ++r)
        for (int f = 0; f < fields; ++f)
            SetCell(grdSample, r, f, m_previewRows.at(r).at(f), false);
    m_fieldCount = fields;
}

// Fills the target page from the request. A table already named there selects the existing-table
// choice; otherwise a new table is proposed.
void TfrmTextImportWizard::PrepareTargetPage()
{
    RefillImportTargetTables(cmbExistingTables, m_request);
    if (m_request.targetTableName.isEmpty()) {
        rdbNewTable->setChecked(true);
    } else {
        rdbExistingTable->setChecked(true);
        // A name that is not in the list is added, because setCurrentText on a fixed list selects
        // nothing for an unknown text.
        if (cmbExistingTables->findText(m_request.targetTableName) < 0)
            cmbExistingTables->addItem(m_request.targetTableName);
        cmbExistingTables->setCurrentText(m_request.targetTableName);
    }
    // Proposes the file name without its last suffix, so "orders.eu.csv" gives "orders.eu". A name
    // already in the field is kept, so it survives going back and forth.
    if (txtNewTableName->text().isEmpty())
        txtNewTableName->setText(QFileInfo(m_request.sourceFileName).completeBaseName());
    ShowTargetControls();
}

// Guesses one target column for each field of the last preview, from its name and its sample
// values. The list in m_request is replaced as a whole, so nothing remains from an earlier format.
void TfrmTextImportWizard::BuildTargetColumns()
{
    const bool fixed = rdbFixedWidth->isChecked();
    const bool named = fixed || chkFirstRowFieldName->isChecked();
    auto columns = std::make_unique<std::vector<TTargetColumn>>();
    for (int i = 0; i < m_fieldCount; ++i) {
        // A fixed layout always supplies names, a delimited file just when its first row holds
        // them. A missing or blank name becomes "Field" and the position: the third column is
        // Field3.
        QString name = named && i < m_names.size() ? m_names.at(i).trimmed() : QString();
        if (name.isEmpty())
            name = QStringLiteral("Field%1").arg(i + 1);
        QStringList samples;
        for (const QStringList &row : m_previewRows)
            if (i < row.size())
                samples << row.at(i);
        TTargetColumn column = GuessTargetColumn(name, samples);
        // In a fixed layout the width is known, so it replaces the guessed size; the guess remains
        // if the length cell holds no number.
        if (fixed)
            column.size = IntOr(CellText(grdFixedLength, i, 3), column.size);
        columns->push_back(column);
    }
    m_request.targetColumns = std::move(columns);
}

// Puts a template's settings into the controls, the reverse of what RunSteps collects. RunSteps
// reads the controls again at the end, so a setting not shown here would not come from the
// template.
void TfrmTextImportWizard::ShowTemplateSettings()
{
    txtInputFile->setText(m_request.sourceFileName);
    (m_request.isDelimited ? rdbDelimited : rdbFixedWidth)->setChecked(true);
    cmbTextQualifier->setCurrentIndex(qMax(0, cmbTextQualifier->findText(m_request.textQualifier)));
    // RunSteps stores 2 when the first row holds names and 1 when it does not.
    chkFirstRowFieldName->setChecked(m_request.firstRowToImport > 1);
    {
        // Without the blocker this text would trigger ReadSample and GuessFormat at once; Next
        // calls GoToFormatPage straight afterwards, which does both.
        const QSignalBlocker block(txtLinesToSkip);
        txtLinesToSkip->setText(QString::number(m_request.linesToSkip));
    }
    // Blank and tab are accepted as the character or as the words SPACE and TAB. Whatever matches
    // no radio button goes into the "Other" field.
    const QString d = m_request.delimiter;
    if (m_request.isDelimited) {
        if (d == QLatin1String(","))
            rdbComma->setChecked(true);
        else if (d == QLatin1String("|"))
            rdbPipe->setChecked(true);
        else if (d == QLatin1String(" ") || d == QLatin1String("SPACE"))
            rdbSpace->setChecked(true);
        else if (d == QLatin1String("\t") || d == QLatin1String("TAB"))
            rdbTab->setChecked(true);
        else if (d == QLatin1String(";"))
            rdbSemicolon->setChecked(true);
        else {
            rdbOther->setChecked(true);
            txtOther->setText(d);
        }
    } else {
        // The layout as saved; the last field keeps its saved length.
        const QStringList names = m_request.fieldName.split(QLatin1Char(','));
        // The list holds a start and a length for each field in turn: "1,10,11,14" is a field at 1
        // of length 10 and one at 11 of length 14. Field i therefore sits at 2 * i and 2 * i + 1.
        const QStringList pos = m_request.fieldStartPos.split(QLatin1Char(','), Qt::SkipEmptyParts);
        NewLayout(m_request.fieldCount);
        m_recomputing = true;
        int lastStart = 1, lastLength = 0;
        for (int i = 0; i < m_request.fieldCount; ++i) {
            SetCell(grdFixedLength, i, 1, i < names.size() && !names.at(i).isEmpty() ? names.at(i)
                                                                                     : QStringLiteral("Field%1").arg(i + 1));
            if (2 * i + 1 < pos.size()) {
                SetCell(grdFixedLength, i, 2, pos.at(2 * i).trimmed());
                lastStart = pos.at(2 * i).trimmed().toInt();
                lastLength = pos.at(2 * i + 1).trimmed().toInt();
            }
        }
        m_recomputing = false;
        // The line length that makes RecomputeLengths arrive at the saved last length. For
        // "1,10,11,14" it is 11 - 1 + 14 = 24; the first field takes 10 of that and leaves 14.
        m_firstLineLength = lastStart - 1 + lastLength;
    }
}

// Checks the current page, prepares the next one and goes there. An early return leaves the user
// on the same page. The new-table path has one page more, the script, than the existing-table
// path.
void TfrmTextImportWizard::Next()
{
    QWidget *page = pgcMain->currentWidget();
    if (page == tbInputFile) {
        // Settled when the file page is left. From then on it tells GuessFormat and the
        // fixed-width step to keep the template's settings.
        m_fromTemplate = btnExistingTemplate->isChecked();
        if (m_fromTemplate) {
            const QString file = txtExistingTemplate->text().trimmed();
            if (!QFileInfo(file).isFile()) {
                ShowError(QStringLiteral("Please select a valid export template file name before proceeding."));
                return;
            }
            // ReadTemplate works directly on m_request, so the wizard's connection is put aside
            // and restored whether the read succeeds or fails.
            TDirectDB *connection = m_request.connection;
            if (!ReadTemplate(m_request, file, false, nullptr)) {
                m_request.connection = connection;
                ShowError(QStringLiteral("Unable to read template file. Please ensure this is a valid Tabrix Text "
                                         "Export Template file."));
                return;
            }
            m_request.connection = connection;
            // Must come before GoToFormatPage, which takes the source file from txtInputFile; this
            // call puts the template's file name there.
            ShowTemplateSettings();
        } else if (!QFileInfo(txtInputFile->text().trimmed()).isFile()) {
            ShowError(QStringLiteral("Please select a valid text file name before proceeding."));
            return;
        }
        GoToFormatPage();
    } else if (page == tbChoseType) {
        if (rdbDelimited->isChecked()) {
            pgcMain->setCurrentWidget(tbSelectDelimiter);
            ShowDelimitedPreview();
        } else {
            // Without a template the layout starts again as a single field over the whole first
            // sample line, also when the user comes back to this step. A template's layout and
            // line length were set by ShowTemplateSettings and are kept.
            if (!m_fromTemplate) {
                NewLayout(1);
                m_firstLineLength = m_sample.isEmpty() ? 0 : int(m_sample.first().size());
            }
            grdSample->clear();
            grdSample->setRowCount(0);
            pgcMain->setCurrentWidget(tbFixedFields);
            // Fills the length column and draws the preview that the cleared grid is waiting for.
            RecomputeLengths();
        }
        btnBack->setEnabled(true);
    } else if (page == tbSelectDelimiter || page == tbFixedFields) {
        if (page == tbFixedFields && LayoutHasErrors()) {
            ShowError(QStringLiteral("Please fix the field length errors before proceeding."));
            return;
        }
        PrepareTargetPage();
        // Done before the target page appears, because its new-table path builds the script from
        // these columns.
        BuildTargetColumns();
        pgcMain->setCurrentWidget(tbTargetTable);
    } else if (page == tbTargetTable) {
        if (rdbNewTable->isChecked()) {
            // The script is built anew each time this step is passed, so it follows the table name
            // and format of the moment and replaces earlier edits. With no connection or no
            // columns the editor is left as it is.
            if (m_request.connection && m_request.targetColumns)
                txtSQLScript->setText(BuildImportCreateTable(*m_request.connection, txtNewTableName->text().trimmed(),
                                                                  *m_request.targetColumns,
                                                                  rdbFixedWidth->isChecked() ? 0 : 255));
            pgcMain->setCurrentWidget(tbCreateTableStatement);
            return;
        }
        if (cmbExistingTables->currentText().isEmpty()) {
            ShowError(QStringLiteral("Please select the desired table for output"));
            return;
        }
        // An existing table needs no script, so that page is passed over. Next goes off and Finish
        // on, as this is the last page.
        pgcMain->setCurrentWidget(tbExportTemplate);
        btnFinish->setEnabled(true);
        btnNext->setEnabled(false);
    } else if (page == tbCreateTableStatement) {
        // On false the user stays on the script page and can change the statement or the name.
        if (!CreateImportWizardTable(m_request, txtSQLScript, txtNewTableName, &m_createdTable))
            return;
        pgcMain->setCurrentWidget(tbExportTemplate);
        btnFinish->setEnabled(true);
        btnNext->setEnabled(false);
    }
}

// Retraces the path Next took, using the same radio buttons to choose between pages. Settings are
// not undone, and m_createdTable is left alone.
void TfrmTextImportWizard::Back()
{
    QWidget *page = pgcMain->currentWidget();
    if (page == tbChoseType) {
        pgcMain->setCurrentWidget(tbInputFile);
        grdSample->hide();
        btnBack->setEnabled(false);
    } else if (page == tbSelectDelimiter || page == tbFixedFields) {
        pgcMain->setCurrentWidget(tbChoseType);
        // The format page goes with the uncut lines, so the split preview is replaced.
        ShowRawPreview();
    } else if (page == tbTargetTable) {
        // The grid needs no refresh: the target page did not touch it, so it still shows the
        // preview of the page returned to.
        pgcMain->setCurrentWidget(rdbDelimited->isChecked() ? tbSelectDelimiter : tbFixedFields);
    } else if (page == tbCreateTableStatement) {
        pgcMain->setCurrentWidget(tbTargetTable);
    } else if (page == tbExportTemplate) {
        btnFinish->setEnabled(false);
        btnNext->setEnabled(true);
        // Finish and Next swap back their states first, since leaving the last page ends the time
        // when Finish is allowed.
        pgcMain->setCurrentWidget(rdbNewTable->isChecked() ? tbCreateTableStatement : tbTargetTable);
    }
}

// The button's handler in both of its roles, start and stop. A click during the import arrives as
// a second call while the first is still inside RunSteps; it records the stop request and returns,
// and the first call tidies up when the import ends.
void TfrmTextImportWizard::Finish()
{
    if (m_running) {
        m_request.stopRequested = true;
        btnFinish->setText(QStringLiteral("&Finish"));
        // Cancel becomes clickable at once, but done() still refuses to close until m_running is
        // cleared.
        btnCancel->setEnabled(true);
        return;
    }
    btnCancel->setEnabled(false);
    btnFinish->setText(QStringLiteral("&Stop"));
    const bool closed = RunSteps();
    btnFinish->setText(QStringLiteral("&Finish"));
    btnCancel->setEnabled(true);
    // False means refused, declined or failed: the wizard stays open with its settings, so Finish
    // can be tried again. True also covers the case where just the template was saved.
    if (closed) {
        m_request.accepted = true;
        accept();
    }
}

// Copies the controls into m_request, writes the template if one is named and runs the import
// unless it was switched off. The return value tells Finish whether the wizard may close.
bool TfrmTextImportWizard::RunSteps()
{
    const bool fixed = rdbFixedWidth->isChecked();
    m_request.delimiter = fixed ? QString() : Delimiter();
    m_request.textQualifier = cmbTextQualifier->currentText().trimmed();
    // Cleared in both formats, so a delimited import does not carry along a layout left by a
    // template or an earlier attempt.
    m_request.fieldStartPos.clear();
    m_request.fieldName.clear();
    if (fixed) {
        QStringList pos, names;
        for (int r = 0; r < grdFixedLength->rowCount(); ++r) {
            // Start and length alternate, as ShowTemplateSettings reads them back: starts 1, 11,
            // 25 with lengths 10, 14, 16 become "1,10,11,14,25,16".
            pos << CellText(grdFixedLength, r, 2).trimmed() << CellText(grdFixedLength, r, 3).trimmed();
            names << CellText(grdFixedLength, r, 1).trimmed();
        }
        m_request.fieldStartPos = pos.join(QLatin1Char(','));
        m_request.fieldName = names.join(QLatin1Char(','));
    }
    m_request.fieldCount = m_fieldCount;
    m_request.isDelimited = !fixed;
    m_request.sourceFileName = txtInputFile->text().trimmed();
    m_request.linesToSkip = IntOr(txtLinesToSkip->text(), 0);
    // Row 1 holds the names when the box is ticked, so the data begins at row 2.
    m_request.firstRowToImport = chkFirstRowFieldName->isChecked() ? 2 : 1;
    m_request.targetTableName = rdbNewTable->isChecked() ? txtNewTableName->text().trimmed()
                                                         : cmbExistingTables->currentText();
    QString templateName = txtExportTemplateFileName->text().trimmed();
    if (!templateName.isEmpty()) {
        // The suffix is added before the test for an existing file, so the question concerns the
        // name really written: "load" becomes "load.qte" and "load.txt" becomes "load.txt.qte".
        if (!templateName.endsWith(QLatin1String(".qte")))
            templateName += QStringLiteral(".qte");
        if (QFileInfo::exists(templateName)
            && !AskYesNo(QStringLiteral("Template file exists. Would you like to replace it?")))
            return false;
        if (!WriteTemplate(m_request, templateName)) {
            ShowError(m_request.lastError);
            return false;
        }
    }
    // Comes after the template has been written and before the connection is looked at, so saving
    // alone works while the connection is busy.
    if (chkSaveOnly->isChecked())
        return true;
    if (RefuseBusyConnection(m_request.connection))
        return false;
    lblStatus->setText(QStringLiteral("Preparing to import..."));
    pgbStatus->setValue(0);
    pgbStatus->show();
    // Forgets the percentage and estimate of an earlier attempt, which would otherwise show up in
    // the new run.
    m_lastPercent = -1;
    m_estimateText.clear();
    // The progress calls are queued and can be delivered late, so they hold a guarded pointer that
    // turns null with the dialog. Queuing also means the widgets are touched in the dialog's own
    // thread, whichever thread reports the progress.
    QPointer<TfrmTextImportWizard> self(this);
    const TImportProgress progress = [self](int code, qint64 rows) {
        QMetaObject::invokeMethod(
            self.data(), [self, code, rows] { if (self) self->ShowProgress(code, rows); }, Qt::QueuedConnection);
    };
    // Set after the last early return, so a refusal above cannot leave the dialog locked against
    // closing.
    m_running = true;
    const auto ended = [this](qint64 inserted) {
        pgbStatus->hide();
        // A negative count stands for a failed run and is shown as 0 records.
        lblStatus->setText(QStringLiteral("%1 record(s) imported").arg(std::max<qint64>(inserted, 0)));
    };
    const qint64 rows =
        RunImportAndReport(this, m_request, [&] { return ImportTextFile(m_request, progress); }, ended);
    m_running = false;
    m_rows = rows;
    // An import of 0 rows counts as done; a negative result keeps the wizard open.
    return rows >= 0;
}

// Shows one progress report. Code -1 announces the inserting, -2 the search for the start record,
// with its number in `rows`; other codes are the percentage done, with `rows` imported so far.
void TfrmTextImportWizard::ShowProgress(int code, qint64 rows)
{
    if (code == -1) {
        lblStatus->setText(QStringLiteral("Inserting records..."));
        pgbStatus->setValue(0);
    } else if (code == -2) {
        lblStatus->setText(QStringLiteral("Positioning input file location to record number %1").arg(rows));
        pgbStatus->setValue(0);
    } else {
        if (code > 0 && code != m_lastPercent) {
            // Projects the total from the share done: 500 rows at 20 percent give 500 * 100 / 20 =
            // 2500. It is renewed when the percentage changes, so the figure stays steady between
            // steps, and a code of 0 is kept out of the division.
            m_estimateText = QStringLiteral(" of estimated %1 records").arg(rows * 100 / code);
            m_lastPercent = code;
        }
        lblStatus->setText(QStringLiteral("Records imported so far: %1").arg(rows) + m_estimateText);
        // The bar ends at 100, so a higher percentage is cut to that.
        pgbStatus->setValue(std::min(code, 100));
    }
}
