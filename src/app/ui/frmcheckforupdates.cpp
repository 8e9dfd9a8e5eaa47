/*
 * Fetches the latest version from the server on a worker thread and tells the user when a newer
 * build exists. A manual check starts from showEvent through a short timer and reports in the
 * window; an automatic one is started by RunAutomaticUpdateCheck on a window that it never shows.
 * Both go through CheckForUpdate, then fetchDone back on the window's thread, then ProcessReply.
 * m_checking allows one check at a time, and CheckFinished ends each of them.
 */
#include "app/ui/frmcheckforupdates.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/globals.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

TfrmCheckForUpdates::TfrmCheckForUpdates(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCheckForUpdates"));
    setWindowTitle(QStringLiteral("Check for new version"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(318, 122);

    auto *Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Double clicks on the status text reach the panel too, because a plain-text QLabel ignores
    // mouse events and Qt passes them on to the parent.
    Panel2->installEventFilter(this);
    lblStatus = new QLabel(QStringLiteral("Checking for updates. Please wait..."), Panel2);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    btnMoreInfo = new QPushButton(QStringLiteral("More Info"), Panel2);
    btnMoreInfo->setObjectName(QStringLiteral("btnMoreInfo"));
    btnMoreInfo->setVisible(false);
    auto *p2 = new QVBoxLayout(Panel2);
    p2->addWidget(lblStatus);
    p2->addWidget(btnMoreInfo, 0, Qt::AlignLeft);

    auto *Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    chkAutoCheck = new QCheckBox(QStringLiteral("Auto check for new version"), Panel1);
    chkAutoCheck->setObjectName(QStringLiteral("chkAutoCheck"));
    btnClose = new QPushButton(QStringLiteral("&Close"), Panel1);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *p1 = new QHBoxLayout(Panel1);
    p1->addWidget(chkAutoCheck);
    p1->addStretch();
    p1->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel2, 1);
    layout->addWidget(Panel1);

    tmrMain = new QTimer(this);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));
    // Fires once per start, a tenth of a second after the window is shown, which gives it time to
    // be painted with its waiting text.
    tmrMain->setSingleShot(true);
    tmrMain->setInterval(100);
    connect(tmrMain, &QTimer::timeout, this, [this] { CheckForUpdate(false); });
    connect(btnClose, &QPushButton::clicked, this, &TfrmCheckForUpdates::btnCloseClick);
    connect(btnMoreInfo, &QPushButton::clicked, this, &TfrmCheckForUpdates::OpenUpgradePage);

    // A missing setting counts as "1", so the automatic check is on until the user turns it off.
    chkAutoCheck->setChecked(ReadSetting(QStringLiteral("AutoUpdate"), QStringLiteral("1")) == QLatin1String("1"));
}

TfrmCheckForUpdates::~TfrmCheckForUpdates() = default;

void TfrmCheckForUpdates::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not start another check.
    if (!event->spontaneous() && !m_checking)
        tmrMain->start();
}

bool TfrmCheckForUpdates::eventFilter(QObject *watched, QEvent *event)
{
    // Relies on the object name given in the constructor; renaming the panel there would disable
    // the double click.
    if (watched->objectName() == QLatin1String("Panel2") && event->type() == QEvent::MouseButtonDblClick) {
        OpenUpgradePage();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmCheckForUpdates::CheckForUpdate(bool automatic)
{
    // A second request during a check is dropped, not queued, and leaves the mode of the running
    // one unchanged.
    if (m_checking)
        return;
    m_error = false;
    m_automatic = automatic;
    m_reply.clear();
    m_checking = true;
    const QString host = UpdateCheckHost();
    // Shared by the worker's function and the finished handler, so the result outlives whichever
    // goes first. The worker writes it before finished is emitted and the window reads it only
    // afterwards, so no lock is needed.
    auto result = std::make_shared<TFetchResult>();
    // The socket lives and dies on the worker; the window gets the bytes.
    QThread *worker = QThread::create([host, result] { *result = FetchLatestVersion(host); });
    // With the window as context object, the handler runs on the window's thread. If the window is
    // destroyed first, the connection goes with it and fetchDone is not called, while the next
    // connection still frees the thread object.
    connect(worker, &QThread::finished, this, [this, result] { fetchDone(*result); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TfrmCheckForUpdates::showFailure()
{
    // In an automatic check the window is hidden, so the user sees nothing of this and only the
    // log tells of the failure. The relabelled button still leads to OpenUpgradePage.
    lblStatus->setText(QStringLiteral("An error occurred while checking for updates."));
    btnMoreInfo->setText(QStringLiteral("Visit website"));
    btnMoreInfo->setVisible(true);
}

void TfrmCheckForUpdates::fetchDone(const TFetchResult &result)
{
    // Cleared before the outcome is handled, so a new check can be started from a slot of
    // CheckFinished.
    m_checking = false;
    if (!result.error.isEmpty()) {
        m_error = true;
        DebugLog(QStringLiteral("Error fetching latest version number. ") + result.error);
        showFailure();
    } else if (result.reply.isEmpty()) {
        m_error = true;
        DebugLog(QStringLiteral("Could not connect to Quintavelle' website to fetch the latest version number."));
        showFailure();
    } else {
        // Latin-1 maps each byte to one character, so decoding cannot fail whatever the server
        // sends; ParseVersionReply judges the content.
        m_reply = QString::fromLatin1(result.reply);
        ProcessReply();
    }
    emit CheckFinished();
}

void TfrmCheckForUpdates::ProcessReply()
{
    // fetchDone has already sorted out empty replies; this guards direct calls made before a reply
    // was stored.
    if (m_reply.isEmpty()) {
        DebugLog(QStringLiteral("Could not connect to Quintavelle' website to fetch the latest version number."));
        return;
    }
    const TVersionReply reply = ParseVersionReply(m_reply);
    if (!reply.valid) {
        DebugLog(QStringLiteral("Server did not return expected data. \r\n") + m_reply);
        return;
    }
    if (IsNewerVersion(reply.versionLine)) {
        // An automatic check has no visible window to report in, so it asks in a box of its own.
        // When nothing newer is found, the status text changes unseen.
        if (m_automatic) {
            if (AskYesNo(QStringLiteral("A newer version of Tabrix is now available. Would you like to visit out "
                                        "website for details?")))
                OpenUpgradePage();
        } else {
            lblStatus->setText(QStringLiteral("New version found. Click below for more information."));
            btnMoreInfo->setText(QStringLiteral("More Info"));
            btnMoreInfo->setVisible(true);
        }
        return;
    }
    lblStatus->setText(QStringLiteral("No updates found"));
}

bool TfrmCheckForUpdates::IsNewerVersion(const QString &latest) const
{
    // The argument order matters: the running version first, the server's line second.
    return IsNewerBuild(ProgramVersionText(), latest);
}

void TfrmCheckForUpdates::OpenUpgradePage()
{
    // The address carries the program's own version, parsed and formatted again, not the newer one
    // found.
    TVersionNumber own;
    ParseVersionNumber(&own, ProgramVersionText());
    OpenUrl(UpgradePageAddress(UpdateCheckHost(), FormatVersionNumber(own)));
}

void TfrmCheckForUpdates::btnCloseClick()
{
    // Only the Close button saves the check box; leaving by Esc or the title bar keeps the stored
    // setting.
    WriteSetting(QStringLiteral("AutoUpdate"), chkAutoCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    accept();
}

TfrmCheckForUpdates *RunAutomaticUpdateCheck(QWidget *owner)
{
    if (GlobalUpdateCheckDone || ReadSetting(QStringLiteral("AutoUpdate"), QStringLiteral("1")) != QLatin1String("1"))
        return nullptr;
    // Set before the date test, so later query windows of this run stop at the first test even
    // when no check was due. While "AutoUpdate" is off the flag stays unset.
    GlobalUpdateCheckDone = true;
    if (!AutomaticCheckDue(ReadSetting(QStringLiteral("LastUpdCheck"), QString()), QDate::currentDate()))
        return nullptr;
    if (UpdateCheckHost().isEmpty())
        return nullptr; // no version server configured: nothing is contacted
    // Written only once a host is known, so a run without one does not use up the interval, but
    // before the outcome is known, so a failed check also waits for the next interval.
    WriteSetting(QStringLiteral("LastUpdCheck"), DateTimeToCommaList(QDateTime(QDate::currentDate(), QTime(0, 0))));
    // Nothing here deletes the window after the check; it lives until its owner goes, or until the
    // caller frees it when `owner` is null.
    auto *window = new TfrmCheckForUpdates(owner);
    window->CheckForUpdate(true);
    return window;
}

void ShowCheckForUpdates(QWidget *owner)
{
    TfrmCheckForUpdates window(owner);
    // Showing the window is what starts the check, by way of showEvent and the timer.
    window.exec();
    // A check still under way ends without its window.
}
