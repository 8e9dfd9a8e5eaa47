/*
 * Builds the shared pages of a database comparison wizard and drives them from choosing a template
 * to running the report. The page builders store their widgets in members, and later steps copy
 * values between those widgets and the engine, which owns both connections. Slow engine calls go
 * through RunBusy to a worker thread while a local event loop keeps the dialog responsive, and
 * m_working marks that time. Progress returns as queued calls to the dialog's own thread. Some
 * button captions also serve as state: "Disconnect" marks a connected side and "Stop!" a report in
 * progress.
 */
#include "compare/ui/diffwizard.h"

#include "app/datafolder.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "compare/gendiff.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The button has no parent yet; it gets one when its row's layout is put on a page. It is
// checkable so that a QButtonGroup can keep one choice pressed at a time.
QToolButton *Toggle(const char *name, const QString &text)
{
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setCheckable(true);
    return b;
}
} // namespace

QLabel *TDiffWizard::Text(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Sets up the frame, the button row and the progress route, but no pages. Those come later through
// AddPages, once they have been built.
TDiffWizard::TDiffWizard(QWidget *owner, std::unique_ptr<TGenericDifferentiator> engine, const TDiffWizardKind &kind)
    : QDialog(owner), m_engine(std::move(engine)), m_kind(kind)
{
    setObjectName(QString::fromLatin1(kind.objectName));
    setWindowTitle(kind.title);
    resize(kind.width + 120, kind.height + 120);
    auto *layout = new QVBoxLayout(this);
    pgMain = Named(new QStackedWidget, "pgMain");
    layout->addWidget(pgMain, 1);

    auto *bottom = new QHBoxLayout;
    btnShowVideo = Named(new QPushButton(QStringLiteral("Guide Me")), "btnShowVideo");
    btnShowVideo->setToolTip(QStringLiteral("Run a video tutorial showing how to use this feature in Tabrix"));
    // Without a configured address the button would have nothing to open, so it is hidden.
    btnShowVideo->setVisible(!GuideMeAddress().isEmpty());
    btnCancel = Named(new QPushButton(QStringLiteral("&Close")), "btnCancel");
    btnBack = Named(new QPushButton(QStringLiteral("&Back")), "btnBack");
    btnNext = Named(new QPushButton(QStringLiteral("&Next")), "btnNext");
    btnFinish = Named(new QPushButton(QStringLiteral("&Finish")), "btnFinish");
    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
    btnNext->setDefault(true);
    bottom->addWidget(btnShowVideo);
    bottom->addStretch();
    for (QPushButton *b : {btnCancel, btnBack, btnNext, btnFinish})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    connect(btnShowVideo, &QPushButton::clicked, this, [this] { OpenUrl(GuideMeAddress()); });
    connect(btnNext, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // The caption tells the two uses apart. RunAndSaveReport sets "Stop!" for the length of a
        // run; putting "&Close" back here is also how that method learns that the user stopped it.
        // During other background work the button does nothing.
        if (btnCancel->text() == QLatin1String("Stop!")) {
            m_engine->RequestStop();
            btnCancel->setText(QStringLiteral("&Close"));
        } else if (!m_working) {
            QDialog::reject();
        }
    });
    // The engine runs on a worker thread, where widgets must not be touched. The queued call moves
    // each message to the dialog's thread, and kind and text are captured by value because the
    // sink has returned by then.
    m_engine->SetProgressSink([this](int kind, const QString &text) {
        QMetaObject::invokeMethod(this, [this, kind, text] { OnProgressMessage(kind, text); }, Qt::QueuedConnection);
    });
}

TDiffWizard::~TDiffWizard() = default;

// Returns the trimmed setting, or an empty string if it is unset or blank. The constructor uses
// that to decide whether the guide button is shown.
QString TDiffWizard::GuideMeAddress() const
{
    return TabrixConfiguration::Instance()->ReadValue(m_kind.guideSetting, QString()).trimmed();
}

// The extension is held without its dot: "qdt" gives the pattern "*.qdt".
QString TDiffWizard::TemplateFilter() const
{
    return QStringLiteral("Tabrix ") + m_kind.templateWord + QStringLiteral(" Template (*.") + m_kind.extension
           + QLatin1Char(')');
}

// Escape and the window's close box arrive here. While work is running the dialog must stay, since
// that work and the code waiting for it still use the dialog and its engine. The request only asks
// for a stop, and the user has to close again once the work has ended.
void TDiffWizard::reject()
{
    if (m_working) {
        m_engine->RequestStop();
        StopRequested();
        // Only a report run shows "Stop!". Other work, such as reading a schema list, leaves the
        // caption alone. Changing it here marks the run as stopped for RunAndSaveReport.
        if (btnCancel->text() == QLatin1String("Stop!"))
            btnCancel->setText(QStringLiteral("&Close"));
        return;
    }
    QDialog::reject();
}

// The stack takes ownership of the pages and keeps them in the order given. tbTemplate must
// already be set and be among them, as it becomes the first page shown.
void TDiffWizard::AddPages(std::initializer_list<QWidget *> pages)
{
    for (QWidget *page : pages)
        pgMain->addWidget(page);
    pgMain->setCurrentWidget(tbTemplate);
}

QWidget *TDiffWizard::CurrentPage() const
{
    return pgMain->currentWidget();
}

// Builds the page that chooses between a new and an existing template. The file name and its
// browse button appear only for the second choice.
QWidget *TDiffWizard::BuildTemplatePage()
{
    auto *page = Named(new QWidget, "tbTemplate");
    auto *layout = new QVBoxLayout(page);
    btnNewTemplate = Toggle("btnNewTemplate", QStringLiteral("New"));
    btnExistingTemplate = Toggle("btnExistingTemplate", QStringLiteral("Existing"));
    // The group is exclusive, so pressing one button releases the other. Watching
    // btnExistingTemplate alone is therefore enough to follow both.
    auto *group = new QButtonGroup(page);
    group->addButton(btnNewTemplate);
    group->addButton(btnExistingTemplate);
    btnNewTemplate->setChecked(true);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(btnNewTemplate);
    row1->addWidget(Text(QStringLiteral("Create a new ") + m_kind.templateWord
                         + QStringLiteral(" template. You can save this new template for future use. Templates are "
                                          "very useful if you need to compare two databases more than once")),
                    1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(btnExistingTemplate);
    row2->addWidget(Text(m_kind.existingText), 1);
    txtTemplateFileName = Named(new QLineEdit, "txtTemplateFileName");
    btnBrowseTemplate = Named(new QPushButton(QStringLiteral("Bro&wse")), "btnBrowseTemplate");
    auto *row3 = new QHBoxLayout;
    row3->addWidget(txtTemplateFileName, 1);
    row3->addWidget(btnBrowseTemplate);
    txtTemplateFileName->setVisible(false);
    btnBrowseTemplate->setVisible(false);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addLayout(row3);
    layout->addStretch();
    connect(btnExistingTemplate, &QToolButton::toggled, this, [this](bool on) {
        txtTemplateFileName->setVisible(on);
        btnBrowseTemplate->setVisible(on);
    });
    connect(btnBrowseTemplate, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), txtTemplateFileName->text(), TemplateFilter());
        // A cancelled dialog returns an empty name, and the text already entered is kept.
        if (!file.isEmpty())
            txtTemplateFileName->setText(file);
    });
    return page;
}

QWidget *TDiffWizard::BuildConnectPage()
{
    auto *page = Named(new QWidget, "tbConnectParam");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Select the two databases that you wish to compare")));
    // Builds the box for one side and stores its widgets in that side's members. The flag is
    // captured by value in the click handler, because this parameter is gone by the time the
    // button is pressed.
    auto side = [&](bool a) {
        auto *box = new QGroupBox(a ? QStringLiteral("First Database") : QStringLiteral("Second Database"));
        auto *grid = new QGridLayout(box);
        QLineEdit *nick = Named(new QLineEdit(a ? QStringLiteral("Database A") : QStringLiteral("Database B")),
                                a ? "txtNickNameA" : "txtNickNameB");
        QLabel *status = Named(new QLabel(QStringLiteral("Not connected")), a ? "lblStatusA" : "lblStatusB");
        // ToggleConnection reads this caption: anything other than "Disconnect" means the side is
        // to be connected.
        QPushButton *button =
            Named(new QPushButton(a ? QStringLiteral("Connect to the first DB") : QStringLiteral("Connect to the second DB")),
                  a ? "btnConnA" : "btnConnB");
        QComboBox *users = Named(new QComboBox, a ? "cmbUsersA" : "cmbUsersB");
        QLabel *plugin = Named(new QLabel(QStringLiteral("-")), a ? "lblPluginA" : "lblPluginB");
        plugin->setWordWrap(true);
        grid->addWidget(new QLabel(QStringLiteral("Friendly Name:")), 0, 0);
        grid->addWidget(nick, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Status:")), 1, 0);
        grid->addWidget(status, 1, 1);
        grid->addWidget(button, 2, 1);
        grid->addWidget(new QLabel(QStringLiteral("Plug-in:")), 3, 0);
        grid->addWidget(plugin, 3, 1);
        grid->addWidget(new QLabel(QStringLiteral("Schema Name:")), 4, 0);
        grid->addWidget(users, 4, 1);
        layout->addWidget(box);
        (a ? txtNickNameA : txtNickNameB) = nick;
        (a ? lblStatusA : lblStatusB) = status;
        (a ? lblPluginA : lblPluginB) = plugin;
        (a ? btnConnA : btnConnB) = button;
        (a ? cmbUsersA : cmbUsersB) = users;
        connect(button, &QPushButton::clicked, this, [this, a] { ToggleConnection(a); });
    };
    side(true);
    side(false);
    layout->addStretch();
    return page;
}

QWidget *TDiffWizard::BuildSummaryPage()
{
    auto *page = Named(new QWidget, "tbSummary");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Summary:")));
    txtSummary = Named(new QPlainTextEdit, "txtSummary");
    txtSummary->setReadOnly(true);
    txtSummary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(txtSummary, 1);
    return page;
}

// Builds the last page. The progress callback lets the caller add its own widgets between the
// progress label and the auto-close box.
QWidget *TDiffWizard::BuildRunPage(const std::function<void(QVBoxLayout *)> &progress)
{
    auto *page = Named(new QWidget, "tbRunSave");
    auto *layout = new QVBoxLayout(page);
    btnRunOnly = Toggle("btnRunOnly", QStringLiteral("Run Only"));
    btnRunAndSave = Toggle("btnRunAndSave", QStringLiteral("Run && Save"));
    btnSaveOnly = Toggle("btnSaveOnly", QStringLiteral("Save Only"));
    auto *group = new QButtonGroup(page);
    // The texts are matched to the buttons by position in the loop below, so both lists must keep
    // the same order.
    const QStringList texts = {
        QStringLiteral("Run the comparison routine. DO NOT save the template. I will not have to repeat these steps "
                       "again."),
        QStringLiteral("Run the comparison routine and SAVE the template so that I can use it in the future."),
        QStringLiteral("Do not run the comparison routine. Only SAVE the template file. I will use this template "
                       "later on."),
    };
    int i = 0;
    for (QToolButton *b : {btnRunOnly, btnRunAndSave, btnSaveOnly}) {
        group->addButton(b);
        auto *row = new QHBoxLayout;
        row->addWidget(b);
        row->addWidget(Text(texts.at(i++)), 1);
        layout->addLayout(row);
    }
    txtSaveTemplate = Named(new QLineEdit, "txtSaveTemplate");
    btnBrowse2 = Named(new QPushButton(QStringLiteral("Bro&wse")), "btnBrowse2");
    auto *row = new QHBoxLayout;
    // Some kinds have no label, which is why showTemplate tests each widget for null.
    if (m_kind.templateLabel) {
        lblTemplate = Named(new QLabel(QStringLiteral("Template file:")), "lblTemplate");
        row->addWidget(lblTemplate);
    }
    row->addWidget(txtSaveTemplate, 1);
    row->addWidget(btnBrowse2);
    layout->addLayout(row);
    lblProgress = Named(new QLabel, "lblProgress");
    layout->addWidget(lblProgress);
    progress(layout);
    chkAutoClose = Named(new QCheckBox(QStringLiteral("Automatically close this wizard once report is finished")),
                         "chkAutoClose");
    chkAutoClose->setChecked(true);
    layout->addWidget(chkAutoClose);
    layout->addStretch();
    // Hides the template file row for Run Only. Switching choices fires this for the button
    // released as well as the one pressed, which does no harm because it works from the current
    // state each time.
    auto showTemplate = [this] {
        const bool save = !btnRunOnly->isChecked();
        for (QWidget *w : {static_cast<QWidget *>(lblTemplate), static_cast<QWidget *>(txtSaveTemplate),
                           static_cast<QWidget *>(btnBrowse2)}) {
            if (w)
                w->setVisible(save);
        }
    };
    for (QToolButton *b : {btnRunOnly, btnRunAndSave, btnSaveOnly})
        connect(b, &QToolButton::toggled, this, showTemplate);
    btnRunOnly->setChecked(true);
    showTemplate();
    connect(btnBrowse2, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), txtSaveTemplate->text(), TemplateFilter());
        // The chosen name goes through ForceFileExtension with this kind's extension; a cancelled
        // dialog leaves the field as it was.
        if (!file.isEmpty())
            txtSaveTemplate->setText(ForceFileExtension(file, m_kind.extension));
    });
    return page;
}

// With prepareOnly the file name is stored and 0 is returned without showing anything. Otherwise
// the wizard goes back to its first page, picks New or Existing by whether a name was given, and
// runs modally; the result is that of exec().
int TDiffWizard::ShowWithTemplate(const QString &templateFile, bool prepareOnly)
{
    txtTemplateFileName->setText(templateFile);
    if (prepareOnly)
        return 0;
    pgMain->setCurrentWidget(tbTemplate);
    btnBack->setEnabled(false);
    btnNext->setEnabled(true);
    btnFinish->setEnabled(false);
    if (templateFile.isEmpty())
        btnNewTemplate->setChecked(true);
    else
        btnExistingTemplate->setChecked(true);
    // setChecked sends no signal when the button already has that state, so the toggled handler
    // can't be relied on here.
    txtTemplateFileName->setVisible(btnExistingTemplate->isChecked());
    return exec();
}

// Runs the work on a thread of its own and returns only when it has ended, so callers may capture
// their locals by reference. User input is still handled meanwhile, which means other slots of
// this dialog can run before this returns.
void TDiffWizard::RunWork(const std::function<void()> &work)
{
    QEventLoop loop;
    QThread *thread = QThread::create(work);
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // The quit call is queued to this thread. If the work ends between this test and exec(), the
    // call is still waiting and ends the loop at once.
    if (!thread->isFinished())
        loop.exec();
    // finished is sent shortly before the thread has really ended, and a QThread must not be
    // deleted while it is running.
    thread->wait();
    delete thread;
    // Delivers progress messages still queued for the dialog, so that they are shown before the
    // caller goes on.
    QCoreApplication::sendPostedEvents(this);
}

// Override cursors are stacked, so each call with true needs exactly one with false. RunBusy keeps
// that balance.
void TDiffWizard::SetBusy(bool busy)
{
    m_working = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    // After the work, Back stays off on the first page and Next on the last, where there is
    // nowhere to go.
    btnBack->setEnabled(!busy && CurrentPage() != tbTemplate);
    btnNext->setEnabled(!busy && CurrentPage() != tbRunSave);
}

// Calls can nest, because the event loop in RunWork still handles input. Only the outermost call
// switches the busy state; otherwise an inner one would clear m_working while the outer work was
// still running.
void TDiffWizard::RunBusy(const std::function<void()> &work)
{
    const bool outer = !m_working;
    if (outer)
        SetBusy(true);
    RunWork(work);
    if (outer)
        SetBusy(false);
}

// Connects or disconnects one side, as its button's caption says. The engine owns the connection,
// and passing null takes it away from that side.
void TDiffWizard::ToggleConnection(bool sideA)
{
    QLabel *status = sideA ? lblStatusA : lblStatusB;
    QPushButton *button = sideA ? btnConnA : btnConnB;
    QComboBox *users = sideA ? cmbUsersA : cmbUsersB;
    if (button->text() == QLatin1String("Disconnect")) {
        if (sideA)
            m_engine->SetConnectionA(nullptr);
        else
            m_engine->SetConnectionB(nullptr);
        button->setText(QStringLiteral("Establish connection"));
        status->setText(QStringLiteral("Not connected"));
        users->clear();
        ShowPlugin(nullptr, sideA);
    } else {
        status->setText(QStringLiteral("Connecting..."));
        QApplication::setOverrideCursor(Qt::BusyCursor);
        auto connection = std::make_unique<TDirectDB>(this, false);
        QApplication::restoreOverrideCursor();
        if (!connection->connected) {
            // The engine was given nothing, so ConnectionsChanged is skipped along with the rest.
            status->setText(QStringLiteral("Not connected"));
            return;
        }
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. The
        // plug-in is settled first because ShowConnected displays it.
        TDirectDB *db = connection.get();
        TakeDatabaseTypePlugin(db);
        if (sideA)
            m_engine->SetConnectionA(std::move(connection));
        else
            m_engine->SetConnectionB(std::move(connection));
        ShowConnected(db, sideA);
    }
    ConnectionsChanged();
}

namespace {
const QString kGenericOdbc = QStringLiteral("Generic ODBC");

// The plug-in a connection's alias names; null for Generic ODBC.
TDBPlugin *PluginOf(TDirectDB *connection)
{
    // The result is also null for a null connection, a blank alias, a missing collection or an
    // alias the collection doesn't find.
    TDBPluginCollection *plugins = GetPluginCollection();
    const QString alias = connection ? connection->options.pluginAlias.trimmed() : QString();
    return plugins && !alias.isEmpty() && alias != kGenericOdbc ? plugins->FindByAlias(alias) : nullptr;
}
} // namespace

// Fills in the plug-in alias from the database type when the current alias leads to no plug-in. An
// alias that already works is kept, and if no plug-in matches the type the old alias stays.
void TDiffWizard::TakeDatabaseTypePlugin(TDirectDB *connection)
{
    TDBPluginCollection *plugins = GetPluginCollection();
    if (!connection || !plugins || PluginOf(connection))
        return;
    QString dbms;
    // The name is asked for on the worker thread. Writing to dbms by reference is fine because
    // RunBusy waits for the end.
    RunBusy([&] { dbms = connection->GetDBMSName(); });
    if (TDBPlugin *match = plugins->FindByDBMSName(dbms))
        connection->options.pluginAlias = match->GetAlias();
}

void TDiffWizard::ShowPlugin(TDirectDB *connection, bool sideA)
{
    QLabel *label = sideA ? lblPluginA : lblPluginB;
    if (!connection) {
        label->setText(QStringLiteral("-"));
        return;
    }
    TDBPlugin *plugin = PluginOf(connection);
    label->setText(plugin ? plugin->GetAlias()
                          : kGenericOdbc + QStringLiteral(" (no plug-in for this database type)"));
}

// Shows a live connection on its side's widgets and prepares it for use by the worker. It serves
// both a manual connection and those made by a loaded template; for null it does nothing.
void TDiffWizard::ShowConnected(TDirectDB *connection, bool sideA)
{
    if (!connection)
        return;
    ShowPlugin(connection, sideA);
    // The comparison runs on a worker thread: its connections show no boxes
    // and have no owner window; their errors go to the log.
    connection->quiet = true;
    // This has to come before the schema list is read below, as that call already runs on the
    // worker thread.
    connection->SetOwner(nullptr);
    (sideA ? lblStatusA : lblStatusB)->setText(QStringLiteral("Connected to ") + ConnectionKey(connection));
    (sideA ? btnConnA : btnConnB)->setText(QStringLiteral("Disconnect"));
    QComboBox *users = sideA ? cmbUsersA : cmbUsersB;
    users->clear();
    // This entry must stay at index 0, because TakeConnectPage reads that index as "no schema
    // chosen".
    users->addItem(QStringLiteral("<All Users>"));
    QStringList schemas;
    RunBusy([&] { connection->GetSchemaList(&schemas); });
    users->addItems(schemas);
    users->setCurrentIndex(0);
}

// Copies the page's choices into the engine. If either side isn't connected, it tells the user and
// returns false with the engine's values unchanged.
bool TDiffWizard::TakeConnectPage()
{
    TDirectDB *a = m_engine->ConnectionA();
    TDirectDB *b = m_engine->ConnectionB();
    if (!a || !a->connected || !b || !b->connected) {
        ShowInfo(QStringLiteral("You must establish database connection to both databases before proceeding"));
        return false;
    }
    // Index 0 is "<All Users>" and -1 an empty list, and both give an empty schema. From index 1
    // on the entry's text is the schema name.
    m_engine->schemaA = cmbUsersA->currentIndex() <= 0 ? QString() : cmbUsersA->currentText();
    m_engine->schemaB = cmbUsersB->currentIndex() <= 0 ? QString() : cmbUsersB->currentText();
    m_engine->nickNameA = txtNickNameA->text();
    m_engine->nickNameB = txtNickNameB->text();
    return true;
}

// Appends the opening lines of the summary, ending with the heading under which the caller lists
// its items. It reads the engine and not the widgets, so the connections, names and schemas must
// have been stored there first.
void TDiffWizard::SummaryHead(QStringList &lines) const
{
    auto owner = [](const QString &schema) { return schema.isEmpty() ? QStringLiteral("All Users") : schema; };
    lines << QStringLiteral("Below is a summary of the comparision step. If you want to change any settings, click "
                            "the back button and modify the options")
          << QString()
          << QStringLiteral("First database: (") + ConnectionKey(m_engine->ConnectionA()) + QStringLiteral(") - ")
                 + m_engine->nickNameA
          << QStringLiteral("Second database: (") + ConnectionKey(m_engine->ConnectionB()) + QStringLiteral(") - ")
                 + m_engine->nickNameB
          << QString() << QStringLiteral("First database user: ") + owner(m_engine->schemaA)
          << QStringLiteral("Second database user: ") + owner(m_engine->schemaB) << QString() << QString()
          << QStringLiteral("Items to compare:");
}

// Checks the file name, loads the template on the worker thread and shows the result on the
// connection page. It returns false, after telling the user why, if the name is blank, the file is
// missing or the load fails.
bool TDiffWizard::LoadChosenTemplate(const std::function<void()> &beforeLoad)
{
    const QString file = txtTemplateFileName->text().trimmed();
    if (file.isEmpty()) {
        ShowError(QStringLiteral("No template file specified."));
        txtTemplateFileName->setFocus();
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        ShowError(QStringLiteral("Template file does not exist. Make sure the name and path is correct"));
        return false;
    }
    // Called only once the file is known to exist, so a mistyped name changes nothing on the
    // caller's side. It runs on the dialog's thread, before the worker starts.
    if (beforeLoad)
        beforeLoad();
    bool loaded = false;
    QString error;
    TGenericDifferentiator *engine = m_engine.get();
    RunBusy([&] { loaded = engine->LoadTemplate(file, &error); });
    if (!loaded) {
        ShowError(QStringLiteral("Error - cannot proceed. Reason: ") + error);
        return false;
    }
    // Loading a template can change the engine's connections, so both sides are shown again from
    // what the engine now holds.
    ShowConnected(engine->ConnectionA(), true);
    ShowConnected(engine->ConnectionB(), false);
    txtNickNameA->setText(engine->nickNameA);
    txtNickNameB->setText(engine->nickNameB);
    return true;
}

// Suggests a report path only when the field is blank, so a name the user typed is kept. mkpath
// also succeeds when the folder already exists. If it fails the user is told, and the path is
// filled in all the same.
void TDiffWizard::DefaultReportFile(QLineEdit *edit, const QString &fileName)
{
    if (!edit->text().trimmed().isEmpty())
        return;
    const QString reports = GetDataFolder() + QStringLiteral("Reports");
    if (!QDir().mkpath(reports))
        ShowError(QStringLiteral("Could not create Reports directory. You may not have enough permission"));
    edit->setText(reports + QLatin1Char('/') + fileName);
}

// Does what the run page asks: checks the output name, saves the template if wanted, then runs the
// report. Each step can end the method early, and Save Only ends it before the question about
// overwriting.
void TDiffWizard::RunAndSaveReport()
{
    TGenericDifferentiator *engine = m_engine.get();
    const auto save = [engine](const QString &file, QString *error) { return engine->SaveTemplate(file, error); };
    // The dialog still takes clicks during a run, so a second call could arrive before the first
    // has finished.
    if (m_working)
        return;
    const QString output = m_engine->outputFileName.trimmed();
    if (!CheckReportOutputName(output))
        return;
    if (btnRunAndSave->isChecked() || btnSaveOnly->isChecked()) {
        QString name = txtSaveTemplate->text();
        // The name is passed by pointer and may come back changed. It is put back in the field
        // even when saving failed, unless it is blank.
        const bool saved = SaveComparisonTemplateAs(&name, m_kind.extension, save);
        if (!name.trimmed().isEmpty())
            txtSaveTemplate->setText(name);
        // Without a saved template the report isn't run either, so the user can correct the name
        // and try again.
        if (!saved)
            return;
        if (btnSaveOnly->isChecked()) {
            if (chkAutoClose->isChecked())
                accept();
            return;
        }
    }
    // Asked only when a report is really about to be written. Refusing at this point leaves a
    // template saved above in place.
    if (!ConfirmReportOverwrite(output))
        return;
    // The caption must be set before the work starts: the cancel button and reject() test for it,
    // and the check after the run depends on it.
    btnCancel->setText(QStringLiteral("Stop!"));
    btnFinish->setEnabled(false);
    bool ok = false;
    RunBusy([&] { ok = engine->RunReport(); });
    // Both ways of stopping put "&Close" back, so a changed caption means the user asked for a
    // stop. This has to be read before the next line resets it.
    const bool stopped = btnCancel->text() != QLatin1String("Stop!");
    btnCancel->setText(QStringLiteral("&Close"));
    // Progress lines still queued from the run come first; the end of the
    // run is the last thing the page says.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    RunEnded(stopped);
    // Set after RunEnded and the queued messages, so none of them can replace this text.
    if (stopped)
        lblProgress->setText(QStringLiteral("Stopped by the user. No report was written: the earlier report, if "
                                            "any, is unchanged."));
    if (ok) {
        // A run can report success although a stop was requested. In that case there is no offer
        // to open the report, and the wizard stays open.
        if (!stopped) {
            if (AskYesNo(QStringLiteral("Done generating report. Would you like open a browser to view the result "
                                        "file?")))
                OpenLocalFile(output);
            if (chkAutoClose->isChecked()) {
                // Closes the dialog with an accepted result and skips the button change at the
                // end, which matters only while the wizard stays open.
                accept();
                return;
            }
        }
    } else {
        // The engine's last error, if it has one, follows the general text after a blank line.
        ShowInfo(QStringLiteral("An error occurred while creating the Database Diff Report. Run Tabrix in debug mode "
                                "and check the contents of debug.log file for details")
                 + (m_engine->LastError().isEmpty() ? QString() : QStringLiteral("\n\n") + m_engine->LastError()));
    }
    btnFinish->setEnabled(false);
}
