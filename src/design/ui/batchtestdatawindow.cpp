/*
 * Installs the batch hook that runs a test-data template, with a progress window around the run
 * when a user is present. The hook shows the window, then calls the run, which reports back
 * through three callbacks: the start hands over the stop flag and the record total, the counts
 * move the bar, and the end leaves its text and errors in local variables. Finish then switches
 * the window from running to finished, and only from there on can the user close it.
 */
#include "design/ui/batchtestdatawindow.h"
#include "design/batchtestdata.h"
#include "design/gendata.h"

#include "app/batchtasks.h"
#include "app/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>

namespace {

// The window of a template run started from the command line: the table,
// the progress and the count while the rows go in, Cancel to stop; at the
// end the same last word as the wizard's and the errors, until the user
// closes it.
class TfrmTestDataRun : public QDialog
{
public:
    // The window is built in its running state, with Cancel visible and both Close and the error
    // label hidden until Finish swaps them.
    explicit TfrmTestDataRun(const QString &templateFile)
    {
        setObjectName(QStringLiteral("frmTestDataRun"));
        setWindowTitle(QStringLiteral("Test data generation"));
        setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(this);
        lblTitle = Named(new QLabel(QStringLiteral("Test data template: ") + templateFile, this), "lblTitle");
        lblProgress =
            Named(new QLabel(QStringLiteral("Data generation in progress. Please wait..."), this), "lblProgress");
        pgbStatus = Named(new QProgressBar(this), "pgbStatus");
        pgbStatus->setRange(0, 100);
        pgbStatus->setValue(0);
        lblStatus = Named(new QLabel(this), "lblStatus");
        lblStatus->setWordWrap(true);
        lblErrors = Named(new QLabel(this), "lblErrors");
        lblErrors->setWordWrap(true);
        lblErrors->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lblErrors->hide();
        btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
        btnClose = Named(new QPushButton(QStringLiteral("&Close"), this), "btnClose");
        btnClose->hide();
        for (QWidget *w : {static_cast<QWidget *>(lblTitle), static_cast<QWidget *>(lblProgress),
                           static_cast<QWidget *>(pgbStatus), static_cast<QWidget *>(lblStatus),
                           static_cast<QWidget *>(lblErrors)})
            layout->addWidget(w);
        layout->addStretch(1);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(btnCancel);
        buttons->addWidget(btnClose);
        layout->addLayout(buttons);
        connect(btnCancel, &QPushButton::clicked, this, [this] { Stop(); });
        connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
        resize(520, 180);
    }

    void Started(const TDGOptions &options, std::atomic<bool> &stop)
    {
        // The flag is borrowed from the run, so the pointer may be used only while the run lasts;
        // Finish clears it.
        m_stop = &stop;
        // A text that is not a whole number gives 0 here, and Counted then leaves the bar at 0
        // while still showing the count.
        m_total = options.numberOfRecords.trimmed().toLongLong();
        lblTitle->setText(QStringLiteral("Test data generation for table: ") + options.tableName);
    }

    void Counted(qint64 count)
    {
        // 250 of 1000 records give 25. The test for a total above 0 avoids a division by zero, and
        // the bounds keep the bar within 0 to 100 if the count passes the total.
        pgbStatus->setValue(m_total > 0 ? int(qBound<qint64>(0, count * 100 / m_total, qint64(100))) : 0);
        lblStatus->setText(QStringLiteral("Inserted %1 records").arg(count));
    }

    // The run is over: its last word (or why it could not run) stays on
    // the window until the user closes it.
    void Finish(const QString &text, const QStringList &errors)
    {
        // The flag is let go before anything else changes, and m_over opens the way for closeEvent
        // and reject to close the window.
        m_stop = nullptr;
        m_over = true;
        lblProgress->hide();
        pgbStatus->hide();
        lblStatus->setText(text);
        lblErrors->setText(errors.join(QLatin1Char('\n')));
        lblErrors->setVisible(!errors.isEmpty());
        btnCancel->hide();
        btnClose->show();
        btnClose->setDefault(true);
        btnClose->setFocus();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Once the run is over, the base class closes the dialog as usual. Before that the close
        // is refused and turned into a stop request, because the run still reports to this window.
        if (m_over)
            return QDialog::closeEvent(event);
        event->ignore(); // the run ends first
        Stop();
    }
    // Escape arrives here without passing through closeEvent, so the same rule has to be kept in
    // both places.
    void reject() override
    {
        if (m_over)
            QDialog::reject();
        else
            Stop();
    }

private:
    template <class T> static T *Named(T *widget, const char *name)
    {
        widget->setObjectName(QLatin1String(name));
        return widget;
    }
    // This only asks for a stop: the window stays until the run returns and Finish is called.
    // Before Started and after Finish there is no flag, so the call does nothing and Cancel is not
    // greyed out for a request that went nowhere.
    void Stop()
    {
        if (m_stop) {
            m_stop->store(true);
            btnCancel->setEnabled(false);
        }
    }

    std::atomic<bool> *m_stop = nullptr;
    qint64 m_total = 0;
    // A null m_stop cannot stand in for this, since it is also null before the run has started,
    // when closing must still be refused.
    bool m_over = false;
    QLabel *lblTitle;
    QLabel *lblProgress;
    QProgressBar *pgbStatus;
    QLabel *lblStatus;
    QLabel *lblErrors;
    QPushButton *btnCancel;
    QPushButton *btnClose;
};

} // namespace

void InstallBatchTestDataWindow()
{
    // Widgets need a QApplication, and a process may have just a QCoreApplication. In that case,
    // or when unattended, the template runs without a window and its result is returned directly.
    SetBatchHook(&TBatchHooks::TestData, [](const QString &templateFile, QString *error) {
        if (IsUnattended() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return RunTestDataTemplate(templateFile, error);
        TfrmTestDataRun window(templateFile);
        // The start-up's busy cursor stays off this window: it has a button.
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        // The window is shown without a loop of its own, because exec() would block here before
        // the run could start.
        window.show();
        QString endText;
        QStringList errors;
        // The callbacks hold references to the locals of this hook, so they must not be called
        // after it returns.
        TTestDataRunWatch watch;
        watch.acceptInput = true;
        watch.started = [&](const TDGOptions &options, std::atomic<bool> &stop) { window.Started(options, stop); };
        watch.counted = [&](qint64 count) { window.Counted(count); };
        watch.ended = [&](const TGenDataEvent &end, const QStringList &texts) {
            endText = TestDataEndText(end);
            errors = texts;
        };
        // An `ended` callback fills endText, so an empty text afterwards is taken to mean that no
        // run took place, and the reason comes from *error. After a failed run, *error is added
        // only if the run listed no errors itself, so that the window does not show a failure
        // without its cause.
        const bool ok = RunTestDataTemplate(templateFile, error, true, watch);
        if (endText.isEmpty()) // the template could not be read: no run
            endText = QStringLiteral("Test data generation with the template ") + templateFile
                      + QStringLiteral(" did not start: ") + *error;
        else if (!ok && errors.isEmpty() && !error->isEmpty())
            errors << *error;
        // Finish must come before exec(): while m_over is false, the window refuses to close and
        // the loop would not end.
        window.Finish(endText, errors);
        window.exec();
        // Override cursors form a stack, so this removes the arrow set above and brings back the
        // earlier cursor, once the window is closed.
        QGuiApplication::restoreOverrideCursor();
        return ok;
    });
}
