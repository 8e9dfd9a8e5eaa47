// The export wizard while it sends rows: the longest pause of the window's
// event loop during a run (a 1 ms timer's largest gap) and the time from Stop
// to the end of the run. Source and target are user data sources the script
// writes.
//
//   wizard_pause_bench <sqlite dsn> <postgres dsn> <target table>
#include "app/msgbox.h"
#include "dbaccess/directdb.h"
#include "transfer/ui/frmexport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: wizard_pause_bench <sqlite dsn> <postgres dsn> <target table>\n");
        return 2;
    }
    const QString pgDsn = QString::fromLocal8Bit(argv[2]);
    const QString table = QString::fromLocal8Bit(argv[3]);
    SetBoxResponder([](const BoxRequest &r) {
        std::printf("box: %s\n", qPrintable(r.text.left(200)));
        return r.defaultButton;
    });
    TDirectDB::SetLoginPrompt([pgDsn](QObject *, QString *dsn, QString *user, QString *, TConnOptions *) {
        *dsn = pgDsn;
        user->clear();
        return true;
    });
    TDirectDB source(nullptr, QString(), QString(), QString::fromLocal8Bit(argv[1]), true, false);
    if (!source.connected) {
        std::fprintf(stderr, "no connection to the source\n");
        return 1;
    }
    TfrmExport w;
    if (!w.Setup(QStringLiteral("select id, v from big order by id"), &source))
        return 1;
    w.show();
    w.btnNextClick();
    w.rdbExistingOther->setChecked(true);
    w.btnNextClick();
    const auto found = w.lstTables->findItems(table, Qt::MatchExactly);
    if (found.isEmpty()) {
        std::fprintf(stderr, "no table %s in the target\n", qPrintable(table));
        return 1;
    }
    w.lstTables->setCurrentItem(found.first());
    w.btnNextClick();
    w.btnNextClick();
    w.btnNextClick();

    // The event loop's gaps while the run goes; Stop after one second, well
    // within the run.
    QElapsedTimer clock;
    qint64 last = -1, longest = 0, stopAt = -1;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (w.Running()) {
            if (last >= 0)
                longest = qMax(longest, now - last);
            last = now;
            if (stopAt < 0 && now > 1000) {
                stopAt = now;
                w.btnCancel->click();
            }
        }
    });
    clock.start();
    tick.start();
    w.btnFinishClick();
    const qint64 ended = clock.elapsed();
    std::printf("longest_pause_ms %lld\n", static_cast<long long>(longest));
    std::printf("stop_latency_ms %lld\n", static_cast<long long>(stopAt < 0 ? -1 : ended - stopAt));
    std::printf("progress %s\n", qPrintable(w.lblProgress2->text()));
    return 0;
}
