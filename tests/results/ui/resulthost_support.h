/*
 * Lets the result display run in a test without the real query window: it puts the page control,
 * the messages tab and the answer box on a bare widget and hands them out through IResultHost. A
 * test first calls Connect, as Execute uses the connection without checking that there is one. It
 * sets the public fields to decide what the display is told, and afterwards reads queryLog,
 * failures, fitted and formCalls to see what the display called back.
 */
#pragma once
#include "startupguard.h"
// A small stand-in for the query window: the result controls of a layout and
// a connection, as the result display asks for them.
#include "results/ui/resultdisplay.h"
#include "results/ui/resulthost.h"
#include "results/ui/resultpages.h"
#include "results/ui/virtualstringgrid.h"

#include "app/startupsettings.h"
#include "dbaccess/directdb.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// The controls are children of window and go with it. Since db is declared after window, it is
// destroyed first, while the controls still exist.
class TestResultHost : public IResultHost
{
public:
    TestResultHost()
    {
        window.setObjectName(QStringLiteral("frmWork"));
        window.resize(800, 500);
        auto *layout = new QVBoxLayout(&window);
        pages = new TResultPages(&window);
        pages->setObjectName(QStringLiteral("pgcAnswer"));
        auto *messagesTab = new QWidget;
        messagesTab->setObjectName(QStringLiteral("tbMessages"));
        messagesTab->setProperty("Tag", 0);
        auto *messagesLayout = new QVBoxLayout(messagesTab);
        messages = new QPlainTextEdit(messagesTab);
        messages->setObjectName(QStringLiteral("txtMessages"));
        messagesLayout->addWidget(messages);
        // Messages becomes page 0, so tabs appended later follow it.
        pages->addTab(messagesTab, QStringLiteral("Messages"));
        answer = new QPlainTextEdit(&window);
        answer->setObjectName(QStringLiteral("txtAnswer"));
        layout->addWidget(pages);
        layout->addWidget(answer);
    }

    TResultPages *ResultPageControl() override { return pages; }
    QPlainTextEdit *AnswerText() override { return answer; }
    QPlainTextEdit *MessagesText() override { return messages; }
    // Null until Connect has been called.
    TDirectDB *ResultConnection() override { return db.get(); }
    int OwnDisplayChoice() const override { return ownChoice; }
    QString PluginParameter(const QString &name, bool *hasPlugin) const override
    {
        if (hasPlugin)
            *hasPlugin = plugin;
        // Without a plugin the answer is empty even if pluginParameters has an entry for the name.
        return plugin ? pluginParameters.value(name) : QString();
    }
    QStringList RunStatementsAsTyped() const override { return typed; }
    int CurrentStatementIndex() const override { return current; }
    bool RowCountLinesWanted() const override { return rowCountLines; }
    void WriteQueryLog(const QString &text) override
    {
        queryLog += text;
        // Text may arrive in pieces; a line counts when a piece ends with a line break. "a" and
        // then "b\r\n" give one call, onLog(1). Without onLog set, logLines does not advance.
        if (text.endsWith(QLatin1String("\r\n")) && onLog)
            onLog(++logLines);
    }
    void ResultSetFailed(const QString &message) override { failures << message; }
    bool IsSingleTableSelect(const QString &statement) override { return editable && !statement.isEmpty(); }
    void FitColumnWidths(TVirtualStringGrid *) override { ++fitted; }
    void BuildRecordNavigator(QWidget *, TNewlyAddedResultControls &) override { formCalls << QStringLiteral("navigator"); }
    void CreateFormControls(TVirtualStringGrid *, const QList<TResultColumn> &columns, bool editable) override
    {
        // The call is kept as text, with the flag as a number: three editable columns give
        // "controls 3 1". The parameter hides the field of the same name.
        formCalls << QStringLiteral("controls %1 %2").arg(columns.size()).arg(editable);
    }
    void ShowFormRecord(TVirtualStringGrid *, int row) override { formCalls << QStringLiteral("record %1").arg(row); }
    void ShowRecordPosition(TVirtualStringGrid *, int count, int record) override
    {
        formCalls << QStringLiteral("position %1 %2").arg(count).arg(record);
    }

    // Connects through a driver connection string (no prompt).
    bool Connect(const QString &connectionString)
    {
        // Replaces an earlier connection, which is destroyed once the new one has been made.
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), connectionString, true,
                                         false);
        return db->connected;
    }
    // Executes one statement and returns its column count, -1 on failure.
    int Execute(const QString &sql)
    {
        int status = -1;
        if (!db->ExecuteAndNotify(sql, nullptr, true, &status, false))
            return -1;
        return db->GetResultColumnCount();
    }

    QWidget window;
    TResultPages *pages = nullptr;
    QPlainTextEdit *answer = nullptr;
    QPlainTextEdit *messages = nullptr;
    std::unique_ptr<TDirectDB> db;
    int ownChoice = 0;
    bool plugin = false;
    QHash<QString, QString> pluginParameters;
    QStringList typed;
    int current = -1;
    bool rowCountLines = true;
    bool editable = false;
    QString queryLog;
    int logLines = 0;
    std::function<void(int)> onLog;
    QStringList failures;
    int fitted = 0;
    QStringList formCalls;
};

