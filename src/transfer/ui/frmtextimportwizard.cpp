#include "transfer/ui/frmtextimportwizard.h"

#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"
#include "transfer/textfilereader.h"
#include "transfer/textimport.h"
#include "transfer/ui/importreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const int PreviewLines = 12;
}

TfrmTextImportWizard::TfrmTextImportWizard(QWidget *parent, TTextImporter &request)
    : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("frmTextImportWizard"));
    setWindowTitle(QStringLiteral("Text Import Wizard"));
    auto *form = new QFormLayout;
    edtFileName = new QLineEdit(request.sourceFileName, this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    cmbDelimiter = new QComboBox(this);
    cmbDelimiter->setObjectName(QStringLiteral("cmbDelimiter"));
    cmbDelimiter->setEditable(true);
    cmbDelimiter->addItems({QStringLiteral("Comma"), QStringLiteral("Tab"), QStringLiteral("Semicolon"),
                            QStringLiteral("Pipe"), QStringLiteral("Space")});
    // A delimiter the request brings (a template's) shows by its caption.
    if (!request.delimiter.isEmpty()) {
        const QStringList chars{QStringLiteral(","), QStringLiteral("\t"), QStringLiteral(";"), QStringLiteral("|"),
                                QStringLiteral(" ")};
        const qsizetype known = chars.indexOf(request.delimiter);
        cmbDelimiter->setCurrentText(known >= 0 ? cmbDelimiter->itemText(int(known)) : request.delimiter);
    }
    cmbQualifier = new QComboBox(this);
    cmbQualifier->setObjectName(QStringLiteral("cmbQualifier"));
    cmbQualifier->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("{none}")});
    chkFirstRowHasNames = new QCheckBox(QStringLiteral("First row has field names"), this);
    chkFirstRowHasNames->setObjectName(QStringLiteral("chkFirstRowHasNames"));
    chkFirstRowHasNames->setChecked(true);
    spnLinesToSkip = new QSpinBox(this);
    spnLinesToSkip->setObjectName(QStringLiteral("spnLinesToSkip"));
    spnLinesToSkip->setRange(0, 1000000);
    cmbTargetTable = new QComboBox(this);
    cmbTargetTable->setObjectName(QStringLiteral("cmbTargetTable"));
    if (request.catalogTables)
        for (int i = 0; i < request.catalogTables->Count(); ++i)
            cmbTargetTable->addItem(request.catalogTables->Get(i)->GetQualifiedName());
    if (!request.targetTableName.isEmpty()) {
        if (cmbTargetTable->findText(request.targetTableName) < 0)
            cmbTargetTable->addItem(request.targetTableName);
        cmbTargetTable->setCurrentText(request.targetTableName);
    }
    form->addRow(QStringLiteral("File:"), edtFileName);
    form->addRow(QStringLiteral("Delimiter:"), cmbDelimiter);
    form->addRow(QStringLiteral("Text qualifier:"), cmbQualifier);
    form->addRow(QString(), chkFirstRowHasNames);
    form->addRow(QStringLiteral("Lines to skip:"), spnLinesToSkip);
    form->addRow(QStringLiteral("Target table:"), cmbTargetTable);
    memPreview = new QPlainTextEdit(this);
    memPreview->setObjectName(QStringLiteral("memPreview"));
    memPreview->setReadOnly(true);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    btnImport = new QPushButton(QStringLiteral("Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblProgress, 1);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(memPreview, 1);
    main->addLayout(buttons);
    resize(640, 480);

    connect(edtFileName, &QLineEdit::editingFinished, this, &TfrmTextImportWizard::ShowPreview);
    connect(spnLinesToSkip, &QSpinBox::valueChanged, this, &TfrmTextImportWizard::ShowPreview);
    connect(btnImport, &QPushButton::clicked, this, [this] { RunImport(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { m_request.stopRequested = true; });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    ShowPreview();
}

QString TfrmTextImportWizard::Delimiter() const
{
    const QString text = cmbDelimiter->currentText();
    if (text == QLatin1String("Comma"))
        return QStringLiteral(",");
    if (text == QLatin1String("Tab"))
        return QStringLiteral("\t");
    if (text == QLatin1String("Semicolon"))
        return QStringLiteral(";");
    if (text == QLatin1String("Pipe"))
        return QStringLiteral("|");
    if (text == QLatin1String("Space"))
        return QStringLiteral(" ");
    return text;
}

void TfrmTextImportWizard::ShowPreview()
{
    memPreview->clear();
    TTextFileReader reader(edtFileName->text());
    if (!reader.IsOpen())
        return;
    QStringList lines;
    QString line;
    qint64 count = 0;
    if (spnLinesToSkip->value() > 0)
        reader.SkipLines(spnLinesToSkip->value());
    while (lines.size() < PreviewLines && reader.ReadLine(line, count) == TTextFileReader::Line)
        lines << line;
    memPreview->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmTextImportWizard::ShowProgress(int code, qint64 rows)
{
    if (code == -2)
        lblProgress->setText(QStringLiteral("Skipping %1 line(s)...").arg(rows));
    else if (code == -1)
        lblProgress->setText(QStringLiteral("Importing..."));
    else
        lblProgress->setText(QStringLiteral("%1% read, %2 record(s) imported").arg(code).arg(rows));
}

qint64 TfrmTextImportWizard::RunImport()
{
    if (m_running || RefuseBusyConnection(m_request.connection))
        return -1;
    if (cmbTargetTable->currentText().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Choose the table to import into."));
        return -1;
    }
    m_request.sourceFileName = edtFileName->text();
    m_request.delimiter = Delimiter();
    m_request.textQualifier = cmbQualifier->currentText() == QLatin1String("{none}") ? QString()
                                                                                     : cmbQualifier->currentText();
    m_request.isDelimited = true;
    m_request.linesToSkip = spnLinesToSkip->value();
    m_request.firstRowToImport = chkFirstRowHasNames->isChecked() ? 2 : 1;
    m_request.targetTableName = cmbTargetTable->currentText().trimmed();
    m_request.newTable = false;
    // The number of fields: those of the first line after the skipped ones.
    {
        TTextFileReader reader(m_request.sourceFileName);
        if (m_request.linesToSkip > 0)
            reader.SkipLines(m_request.linesToSkip);
        QString line;
        qint64 count = 0;
        QStringList values;
        if (reader.ReadLine(line, count) == TTextFileReader::Line)
            TDelimitedSplitter(m_request.delimiter, m_request.textQualifier).Split(line, values);
        m_request.fieldCount = int(values.size());
    }
    TMessageManager *log = TMessageManager::GetInstance();
    log->Clear();
    log->SetCapturing(true);
    m_running = true;
    btnImport->setEnabled(false);
    btnClose->setEnabled(false);
    btnStop->setEnabled(true);
    QPointer<TfrmTextImportWizard> self(this);
    const TImportProgress progress = [self](int code, qint64 rows) {
        QMetaObject::invokeMethod(
            self.data(), [self, code, rows] { if (self) self->ShowProgress(code, rows); }, Qt::QueuedConnection);
    };
    QElapsedTimer timer;
    timer.start();
    qint64 rows = -1;
    RunDataBagJob([&] {
        rows = ImportTextFile(m_request, progress);
        return rows >= 0;
    });
    const qint64 elapsed = timer.elapsed();
    m_running = false;
    btnImport->setEnabled(true);
    btnClose->setEnabled(true);
    btnStop->setEnabled(false);
    ShowImportReport(this, rows, elapsed, m_request.stopRequested, m_request.lastError);
    log->SetCapturing(false);
    if (rows < 0)
        return rows;
    lblProgress->setText(QStringLiteral("%1 record(s) imported").arg(rows));
    return rows;
}
