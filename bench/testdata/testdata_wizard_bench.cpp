// The same test-data template run two ways into t(id, code, name, city,
// amount, created, parent_id), in one transaction: headless, as "tabrix
// -t<template> -a" runs it (the engine on the calling thread), and through
// the wizard's window (offscreen), from Generate to the end of the run, with
// its progress shown as a person sees it. Writes the template first. Prints
// the rows the table kept and the seconds; exits 1 when the run failed.
//
//   testdata_wizard_bench DSN ROWS SAMPLE_FILE TEMPLATE headless|wizard
#include "benchrules.h"
#include "app/msgbox.h"
#include "dbaccess/directdb.h"
#include "design/batchtestdata.h"
#include "design/gendata.h"
#include "design/ui/frmtestdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
template <class T> T *Child(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QLatin1String(name));
    if (!child) {
        std::fprintf(stderr, "no %s\n", name);
        std::exit(1);
    }
    return child;
}
} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s DSN ROWS SAMPLE_FILE TEMPLATE headless|wizard\n", argv[0]);
        return 2;
    }
    const QString dsn = QString::fromLocal8Bit(argv[1]);
    const QString templateFile = QString::fromLocal8Bit(argv[4]);
    const bool wizard = std::strcmp(argv[5], "wizard") == 0;
    SetBoxResponder([](const BoxRequest &r) {
        // The data source's own user: none is written into the template.
        if (r.text.startsWith(QStringLiteral("The user id used to connect")))
            return 1;
        std::fprintf(stderr, "box: %s\n", qPrintable(r.text.left(200)));
        return r.defaultButton;
    });
    {
        QList<TTDFieldInfo> rules = BenchRules(QString::fromLocal8Bit(argv[3]));
        TDGOptions options;
        options.tableName = QStringLiteral("t");
        options.numberOfRecords = QString::fromLocal8Bit(argv[2]);
        options.useTransaction = true;
        TGenData writer({}, &rules, &options, dsn, QString(), QString(), QString());
        if (writer.WriteTemplate(templateFile) <= 0)
            return 1;
    }

    QElapsedTimer timer;
    if (!wizard) {
        QString error;
        timer.start();
        const bool ok = RunTestDataTemplate(templateFile, &error);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!ok)
            std::fprintf(stderr, "error: %s\n", qPrintable(error));
        std::printf("%s %.3f\n", ok ? argv[2] : "0", seconds);
        return ok ? 0 : 1;
    }

    TDirectDB db(nullptr, QString(), QString(), dsn, true, false);
    if (!db.connected) {
        std::fprintf(stderr, "no connection to %s\n", argv[1]);
        return 1;
    }
    TfrmTestData window(nullptr, &db, QString(), QStringLiteral("t"));
    window.show();
    Child<QRadioButton>(&window, "rdbExisting")->setChecked(true);
    Child<QLineEdit>(&window, "txtTemplateFileName")->setText(templateFile);
    for (int i = 0; i < 3; ++i)
        Child<QPushButton>(&window, "btnNext")->click();
    if (Child<QStackedWidget>(&window, "pgcMain")->currentIndex() != TfrmTestData::kFinalPage) {
        std::fprintf(stderr, "the wizard did not reach its Final page\n");
        return 1;
    }
    app.processEvents();
    timer.start();
    Child<QPushButton>(&window, "btnGenerate")->click();
    // The application's loop turns as it does for a person, until the run is over.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.IsRunning())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const QString status = Child<QLabel>(&window, "stbPanel0")->text();
    const bool ok = status.startsWith(QStringLiteral("Finished inserting ")) && !status.contains(QStringLiteral("kept"));
    if (!ok)
        std::fprintf(stderr, "status: %s\n", qPrintable(status));
    std::printf("%s %.3f\n", ok ? argv[2] : "0", seconds);
    return ok ? 0 : 1;
}
