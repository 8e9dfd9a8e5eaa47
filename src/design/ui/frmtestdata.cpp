#include "design/ui/frmtestdata.h"

#include "app/msgbox.h"
#include "dbaccess/directdb.h"
#include "design/tdproposal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const char *const kKindNames[] = {"rbNull", "rbRandom", "rbFormatted", "rbTextFile", "rbTable"};
const char *const kKindCaptions[] = {"Always NULL", "Random data", "Formatted data", "Input from a text file",
                                     "Read from another table"};

} // namespace

TfrmTestData::TfrmTestData(QWidget *parent, TDirectDB *connection, const QString &owner, const QString &name)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTestData"));
    setWindowTitle(QStringLiteral("Test Data Generator"));
    auto *layout = new QVBoxLayout(this);
    lblTitle = new QLabel(QStringLiteral("Test data generation for table: ") + name, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    layout->addWidget(lblTitle);
    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    layout->addWidget(pgcMain, 1);

    // Page 0: the columns and the rule of the selected one.
    auto *fields = new QWidget(pgcMain);
    auto *fieldsLayout = new QHBoxLayout(fields);
    lstMain = new QListWidget(fields);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    fieldsLayout->addWidget(lstMain, 1);
    auto *detail = new QVBoxLayout;
    grpKind = new QButtonGroup(this);
    grpKind->setExclusive(true);
    for (int kind = 0; kind < 5; ++kind) {
        auto *button = new QRadioButton(QLatin1String(kKindCaptions[kind]), fields);
        button->setObjectName(QLatin1String(kKindNames[kind]));
        grpKind->addButton(button, kind);
        detail->addWidget(button);
    }
    lblAnotherTable = new QLabel(fields);
    lblAnotherTable->setObjectName(QStringLiteral("lblAnotherTable"));
    detail->addWidget(lblAnotherTable);
    auto *percent = new QFormLayout;
    txtNullPercent = new QLineEdit(fields);
    txtNullPercent->setObjectName(QStringLiteral("txtNullPercent"));
    percent->addRow(QStringLiteral("Percentage of NULL values:"), txtNullPercent);
    detail->addLayout(percent);
    detail->addStretch(1);
    fieldsLayout->addLayout(detail);
    pgcMain->addWidget(fields);

    // Page 1: the options.
    auto *options = new QWidget(pgcMain);
    auto *optionsLayout = new QFormLayout(options);
    txtRecords = new QLineEdit(options);
    txtRecords->setObjectName(QStringLiteral("txtRecords"));
    optionsLayout->addRow(QStringLiteral("Number of records:"), txtRecords);
    chkTransaction = new QCheckBox(QStringLiteral("Use a transaction"), options);
    chkTransaction->setObjectName(QStringLiteral("chkTransaction"));
    optionsLayout->addRow(chkTransaction);
    pgcMain->addWidget(options);

    // Page 2: the summary and the run.
    auto *run = new QWidget(pgcMain);
    auto *runLayout = new QVBoxLayout(run);
    lblSummary = new QLabel(run);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    runLayout->addWidget(lblSummary, 1);
    pbMain = new QProgressBar(run);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    runLayout->addWidget(pbMain);
    pgcMain->addWidget(run);

    auto *buttons = new QHBoxLayout;
    auto makeButton = [&](const char *object, const char *caption) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(object));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    btnBack = makeButton("btnBack", "< &Back");
    btnNext = makeButton("btnNext", "&Next >");
    btnGenerate = makeButton("btnGenerate", "&Generate");
    btnSaveOnly = makeButton("btnSaveOnly", "&Save Only");
    btnCancel = makeButton("btnCancel", "&Cancel");
    btnClose = makeButton("btnClose", "C&lose");
    layout->addLayout(buttons);
    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        stbPanels[i] = new QLabel(stbMain);
        stbPanels[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i));
        stbMain->addWidget(stbPanels[i], i == 0 ? 2 : 1);
    }
    layout->addWidget(stbMain);

    // The engine borrows this connection's own data, never a template's.
    m_options.tableName = TestDataTableText(connection, owner, name);
    QString error;
    m_rules = ProposeTestDataRules(connection, owner, name, &error);
    m_engine = std::make_unique<TGenData>(
        [this](const TGenDataEvent &event) {
            if (m_dying.load())
                return;
            if (QThread::currentThread() == thread())
                return OnGenerationProgress(event);
            const TGenDataEvent copy = event; // texts copied before crossing threads
            QMetaObject::invokeMethod(
                this, [this, copy] { OnGenerationProgress(copy); }, Qt::BlockingQueuedConnection);
        },
        &m_rules, &m_options, connection->DataSource(), connection->User(), connection->Password(),
        connection->GetCurrentCatalog());
    if (!error.isEmpty())
        stbPanels[0]->setText(error);

    FillList();
    connect(lstMain, &QListWidget::currentRowChanged, this, [this](int row) {
        KeepRule(m_shownRow);
        ShowRule(row);
    });
    connect(lstMain, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (m_running)
            return;
        TTDFieldInfo &rule = m_rules[lstMain->row(item)];
        rule.ignored = !rule.ignored;
        QFont font = item->font();
        font.setStrikeOut(rule.ignored);
        item->setFont(font);
        item->setForeground(rule.ignored ? QColor(Qt::lightGray) : palette().color(QPalette::Text));
    });
    connect(grpKind, &QButtonGroup::idClicked, this, [this](int kind) {
        if (m_shownRow >= 0 && m_shownRow < m_rules.size())
            m_rules[m_shownRow].dataKind = qint8(kind);
    });
    connect(btnBack, &QPushButton::clicked, this, [this] { ShowPage(pgcMain->currentIndex() - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { ShowPage(pgcMain->currentIndex() + 1); });
    connect(btnGenerate, &QPushButton::clicked, this, &TfrmTestData::Generate);
    connect(btnSaveOnly, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Save Template"), QString(),
                           QStringLiteral("Test data templates (*.tdt);;All files (*)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("tdt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            SaveTemplate(dialog.selectedFiles().first());
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (m_running)
            m_engine->StopFlag().store(true);
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    txtRecords->setText(m_options.numberOfRecords);
    chkTransaction->setChecked(m_options.useTransaction);
    if (!m_rules.isEmpty())
        lstMain->setCurrentRow(0);
    ShowPage(0);
    resize(640, 440);
}

TfrmTestData::~TfrmTestData()
{
    // The engine lives until its thread is joined; events still on their way
    // are answered without touching the window.
    m_dying.store(true);
    if (m_thread) {
        m_engine->StopFlag().store(true);
        while (!m_thread->wait(10))
            QCoreApplication::processEvents();
    }
}

QString TfrmTestData::ListText(const TTDFieldInfo &rule) const
{
    return rule.fieldName + QStringLiteral(" (") + rule.typeName + QStringLiteral(")");
}

void TfrmTestData::FillList()
{
    lstMain->clear();
    for (const TTDFieldInfo &rule : m_rules) {
        auto *item = new QListWidgetItem(ListText(rule), lstMain);
        QFont font = item->font();
        font.setBold(rule.unique || rule.foreignKey);
        font.setUnderline(rule.unique || rule.foreignKey);
        font.setStrikeOut(rule.ignored);
        item->setFont(font);
    }
}

void TfrmTestData::ShowRule(int row)
{
    m_shownRow = row;
    if (row < 0 || row >= m_rules.size())
        return;
    const TTDFieldInfo &rule = m_rules.at(row);
    if (QAbstractButton *b = grpKind->button(rule.dataKind))
        b->setChecked(true);
    lblAnotherTable->setText(rule.dataKind == kDataKindTable
                                 ? GetSourceTableName(rule) + QLatin1Char('(') + rule.inputField + QLatin1Char(')')
                                 : QString());
    txtNullPercent->setText(QString::number(rule.nullPercent));
}

void TfrmTestData::KeepRule(int row)
{
    if (row < 0 || row >= m_rules.size())
        return;
    bool ok = false;
    const int percent = txtNullPercent->text().trimmed().toInt(&ok);
    if (ok && percent >= 0 && percent <= 100)
        m_rules[row].nullPercent = percent;
}

bool TfrmTestData::LeaveOptions()
{
    bool ok = false;
    const qlonglong count = txtRecords->text().trimmed().toLongLong(&ok);
    if (!ok || count < 0) {
        ShowError(QStringLiteral("The number of records must be a whole number of 0 or more"));
        txtRecords->setFocus();
        return false;
    }
    m_options.numberOfRecords = QString::number(count);
    m_options.useTransaction = chkTransaction->isChecked();
    return true;
}

void TfrmTestData::ShowPage(int page)
{
    if (m_running || page < 0 || page > 2)
        return;
    const int current = pgcMain->currentIndex();
    if (current == 0)
        KeepRule(m_shownRow);
    if (current == 1 && page != 1 && !LeaveOptions())
        return;
    pgcMain->setCurrentIndex(page);
    if (page == 2) {
        int used = 0;
        for (const TTDFieldInfo &rule : m_rules)
            if (!rule.ignored && !rule.autoNumber)
                ++used;
        lblSummary->setText(QStringLiteral("Table: %1\nNumber of records: %2\nColumns filled: %3\n%4")
                                .arg(m_options.tableName, m_options.numberOfRecords)
                                .arg(used)
                                .arg(m_options.useTransaction ? QStringLiteral("Inside a transaction")
                                                              : QStringLiteral("Without a transaction")));
    }
    UpdateButtons();
}

void TfrmTestData::UpdateButtons()
{
    const int page = pgcMain->currentIndex();
    btnBack->setEnabled(!m_running && page > 0);
    btnNext->setEnabled(!m_running && page < 2);
    btnGenerate->setEnabled(!m_running && page == 2);
    btnSaveOnly->setEnabled(!m_running && page == 2);
    btnCancel->setEnabled(m_running);
    btnClose->setEnabled(!m_running);
    lstMain->setEnabled(!m_running);
}

void TfrmTestData::Generate()
{
    if (m_running || m_thread)
        return;
    if (pgcMain->currentIndex() == 1 && !LeaveOptions())
        return;
    KeepRule(m_shownRow);
    m_engine->StopFlag().store(false);
    m_running = true;
    pbMain->setValue(0);
    pbMain->setMaximum(int(qBound<qlonglong>(1, m_options.numberOfRecords.toLongLong(), qlonglong(INT_MAX))));
    stbPanels[0]->setText(QStringLiteral("Inserting records..."));
    UpdateButtons();
    m_thread = std::make_unique<TGenDataThread>(m_engine.get());
    // The run is over once its thread has ended: then it is joined, the
    // controls come back and a close asked for during the run goes ahead.
    connect(m_thread.get(), &QThread::finished, this, [this] {
        if (!m_thread)
            return;
        m_thread->wait();
        m_thread.reset();
        m_running = false;
        UpdateButtons();
        if (m_closeAfterRun)
            close();
    }, Qt::QueuedConnection);
    m_thread->start();
}

bool TfrmTestData::SaveTemplate(const QString &fileName)
{
    if (pgcMain->currentIndex() == 1 && !LeaveOptions())
        return false;
    KeepRule(m_shownRow);
    if (m_engine->WriteTemplate(fileName) == 0) {
        ShowError(QStringLiteral("Could not create file: ") + fileName);
        return false;
    }
    ShowInfo(QStringLiteral("Template file successfully saved. You may run the data transfer at a later time."));
    return true;
}

void TfrmTestData::OnGenerationProgress(const TGenDataEvent &event)
{
    if (m_dying.load())
        return;
    switch (event.code) {
    case 1:
        pbMain->setValue(int(qMin<qint64>(event.count, pbMain->maximum())));
        stbPanels[0]->setText(QStringLiteral("Inserted %1 records").arg(event.count));
        break;
    case 4:
        stbPanels[1]->setText(event.text);
        break;
    case 5:
        stbPanels[1]->setText(event.text);
        break;
    case 3: {
        // The final count is what the table kept, whatever the run's ending.
        pbMain->setValue(int(qMin<qint64>(event.count, pbMain->maximum())));
        stbPanels[0]->setText(QStringLiteral("Finished inserting %1 records").arg(event.count));
        break;
    }
    default:
        break;
    }
}

void TfrmTestData::closeEvent(QCloseEvent *event)
{
    if (!m_running)
        return QDialog::closeEvent(event);
    event->ignore();
    if (AskYesNo(QStringLiteral("Test data is being generated. Stop it and close the window?"))) {
        m_closeAfterRun = true;
        m_engine->StopFlag().store(true);
    }
}

void TfrmTestData::reject()
{
    if (m_running)
        return void(close());
    QDialog::reject();
}
