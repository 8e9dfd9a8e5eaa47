#pragma once
// What the result benchmarks share: a plain window that hosts a result
// display, and the worker-thread runner of a threaded query-window run.
#include "dbaccess/directdb.h"
#include "results/ui/resulthost.h"
#include "results/ui/resultpages.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

// Runs off screen unless the caller chose a platform.
inline void UseOffscreenPlatformByDefault()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A window with the result pages (a "Messages" page first) and the answer
// text, on the benchmark's connection. With `queryLog` set the result log's
// lines are handed to it.
class BenchHost : public IResultHost
{
public:
    BenchHost()
    {
        window.resize(1000, 700);
        auto *layout = new QVBoxLayout(&window);
        pages = new TResultPages(&window);
        auto *messagesTab = new QWidget;
        messagesTab->setProperty("Tag", 0);
        auto *messagesLayout = new QVBoxLayout(messagesTab);
        messages = new QPlainTextEdit(messagesTab);
        messagesLayout->addWidget(messages);
        pages->addTab(messagesTab, QStringLiteral("Messages"));
        answer = new QPlainTextEdit(&window);
        layout->addWidget(pages, 4);
        layout->addWidget(answer, 1);
    }
    TResultPages *ResultPageControl() override { return pages; }
    QPlainTextEdit *AnswerText() override { return answer; }
    QPlainTextEdit *MessagesText() override { return messages; }
    TDirectDB *ResultConnection() override { return db.get(); }
    void ResultSetFailed(const QString &message) override { failure = message; }
    void WriteQueryLog(const QString &text) override
    {
        if (queryLog)
            queryLog(text);
    }

    // Shows the window and opens the connection; says why on standard error
    // when it cannot.
    bool ShowAndConnect(const QString &connection)
    {
        window.show();
        QApplication::processEvents();
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), connection, true, false);
        if (db->connected)
            return true;
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(db->GetErrorListText(false)));
        return false;
    }

    QWidget window;
    TResultPages *pages = nullptr;
    QPlainTextEdit *answer = nullptr;
    QPlainTextEdit *messages = nullptr;
    std::unique_ptr<TDirectDB> db;
    QString failure;
    std::function<void(const QString &)> queryLog;
};

// As in a threaded run of the query window: `job` (the fill's connection
// calls, the fetch among them) runs on a worker thread while this thread
// runs its event loop and calls `tick` every 25 ms to show the rows.
inline bool RunOnWorkerWithTicks(const std::function<void()> &job, const std::function<void()> &tick)
{
    std::atomic<bool> done{false};
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(25);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (done.load())
            loop.quit();
        else if (tick)
            tick();
    });
    std::thread worker([&] {
        job();
        done.store(true);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    ticker.start();
    while (!done.load())
        loop.exec();
    worker.join();
    return true;
}
