#pragma once
#include "app/updatecheck.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

// "Check for new version": asks the version server for the latest build and
// says whether a newer one exists. The exchange runs on a worker thread; the
// window stays responsive meanwhile.
class TfrmCheckForUpdates : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCheckForUpdates(QWidget *owner = nullptr);
    ~TfrmCheckForUpdates() override;

    // Starts one check. The automatic check reports only a newer version, by a
    // question box; the manual one shows its outcome in the window.
    void CheckForUpdate(bool automatic);
    bool IsChecking() const { return m_checking; }
    // Evaluates the reply held by the window.
    void ProcessReply();
    bool IsNewerVersion(const QString &latest) const;
    void OpenUpgradePage();
    void btnCloseClick();

    QLabel *lblStatus = nullptr;
    QPushButton *btnMoreInfo = nullptr;
    QPushButton *btnClose = nullptr;
    QCheckBox *chkAutoCheck = nullptr;
    QTimer *tmrMain = nullptr;

signals:
    // The check has ended (its outcome is shown or asked).
    void CheckFinished();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fetchDone(const TFetchResult &result);
    void showFailure();

    bool m_error = false;
    bool m_automatic = false;
    bool m_checking = false;
    QString m_reply;
};

// The automatic check of the first query window: once per run, when
// "AutoUpdate" is "1", a host is set and "LastUpdCheck" lies more than 30
// days back (then today is written there). Returns the hidden window that runs
// it (owned by `owner`), or null when no check starts.
TfrmCheckForUpdates *RunAutomaticUpdateCheck(QWidget *owner);
// The menu command: the window, modal, then freed.
void ShowCheckForUpdates(QWidget *owner);
