// The test data wizard's run: the engine it borrows, the template it writes,
// generating on a thread of its own with the progress shown, and closing
// while a run is on.
#include "design/ui/frmtestdata.h"

#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/textutil.h"
#include "dbaccess/directdb.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

void TfrmTestData::MakeEngine()
{
    // The engine borrows this connection's own data, never a template's.
    m_engine = std::make_unique<TGenData>(
        [this](const TGenDataEvent &event) {
            if (m_dying.load())
                return;
            if (QThread::currentThread() == thread())
                return OnGenerationProgress(event);
            if (event.code == 1) {
                // Counts do not hold the run up: the newest one waits for the
                // window's next look (ShowPendingCount).
                m_pendingCount.store(event.count);
                return;
            }
            const TGenDataEvent copy = event; // texts copied before crossing threads
            QMetaObject::invokeMethod(
                this, [this, copy] { OnGenerationProgress(copy); }, Qt::BlockingQueuedConnection);
        },
        &m_rules, &m_options, m_connection->DataSource(), m_connection->User(), m_connection->Password(),
        m_connection->GetCurrentCatalog());
}

bool TfrmTestData::WriteTemplateTo(const QString &fileName)
{
    // The engine reports a failed write by its error event (a box).
    return m_engine->WriteTemplate(fileName) > 0;
}

void TfrmTestData::Generate()
{
    if (m_running || m_thread || pgcMain->currentIndex() != kFinalPage)
        return;
    if (!rdbRunOnly->isChecked()) {
        // Run && Save, Save Only (and no choice, as Run && Save) write the
        // named template first; "Run Only" writes no file at all.
        if (txtSaveTemplate->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("Please enter the name of the template file"));
            txtSaveTemplate->setFocus();
            return;
        }
        const QString name = ForceFileExtension(txtSaveTemplate->text().trimmed(), QStringLiteral("tdt"));
        const bool written = WriteTemplateTo(name);
        if (rdbSaveOnly->isChecked()) {
            if (written)
                ShowInfo(QStringLiteral("Template file successfully saved. You may run the data transfer at a later "
                                        "time."));
            return;
        }
    }
    StartRun();
}

void TfrmTestData::StartRun()
{
    m_engine->StopFlag().store(false);
    m_startMark = MonotonicMs();
    m_running = true;
    pgbStatus->setValue(0);
    stbPanels[0]->clear();
    FitStatusPanel();
    btnBack->setEnabled(false);
    btnNext->setEnabled(false);
    btnGenerate->setEnabled(false);
    btnClose->setEnabled(false);
    lstMain->setEnabled(false);
    m_pendingCount.store(-1);
    m_countTimer->start();
    m_thread = std::make_unique<TGenDataThread>(m_engine.get());
    // The run is over once its thread has ended: then it is joined, the
    // controls come back and a close asked for during the run goes ahead.
    connect(
        m_thread.get(), &QThread::finished, this,
        [this] {
            if (!m_thread)
                return;
            m_thread->wait();
            m_thread.reset();
            m_countTimer->stop();
            ShowPendingCount();
            m_running = false;
            btnBack->setEnabled(true);
            btnGenerate->setEnabled(pgcMain->currentIndex() == kFinalPage);
            btnClose->setEnabled(true);
            lstMain->setEnabled(true);
            lblSummary->show();
            txtSummary->show();
            lblProgress->hide();
            pgbStatus->hide();
            btnCancel->hide();
            if (m_closeAfterRun)
                close();
        },
        Qt::QueuedConnection);
    m_thread->start();
}

void TfrmTestData::FitStatusPanel()
{
    QLabel *panel = stbPanels[0];
    panel->setMinimumHeight(panel->text().isEmpty() ? 0 : panel->heightForWidth(panel->width()));
}

void TfrmTestData::ShowPendingCount()
{
    TGenDataEvent count;
    count.code = 1;
    count.count = m_pendingCount.exchange(-1);
    if (count.count >= 0)
        OnGenerationProgress(count);
}

void TfrmTestData::OnGenerationProgress(const TGenDataEvent &event)
{
    if (m_dying.load())
        return;
    // What else the run says comes after the counts before it.
    if (event.code != 1)
        ShowPendingCount();
    switch (event.code) {
    case 1: {
        const qint64 total = m_options.numberOfRecords.toLongLong();
        if (event.count == total) {
            pgbStatus->setValue(100);
            stbPanels[0]->setText(QStringLiteral("Finished inserting %1 records  in: %2 sec.")
                                      .arg(event.count)
                                      .arg(TestDataRunTime(ElapsedMsSince(m_startMark))));
        } else {
            pgbStatus->setValue(total > 0 ? int(qBound<qint64>(0, event.count * 100 / total, qint64(100))) : 0);
            stbPanels[0]->setText(QStringLiteral("Inserted %1 records").arg(event.count));
        }
        break;
    }
    case 2:
        lblSummary->hide();
        txtSummary->hide();
        lblProgress->show();
        pgbStatus->show();
        btnCancel->show();
        btnCancel->setEnabled(true);
        break;
    case 3:
        // The final word says how the run ended and what the table kept
        // (stopped, failed, rolled back or a declined commit).
        stbPanels[0]->setText(TestDataEndText(event));
        FitStatusPanel();
        lblSummary->show();
        txtSummary->show();
        lblProgress->hide();
        pgbStatus->hide();
        btnCancel->hide();
        break;
    case 4:
        stbPanels[0]->setText(event.text);
        break;
    case 5:
        // A stop is the user's own doing, no error: the status says it.
        if (event.outcome == TGenDataEvent::kStopped)
            stbPanels[0]->setText(event.text);
        else
            ShowError(event.text);
        break;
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
