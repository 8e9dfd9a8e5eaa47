// NULL values leaving the query window on real SQLite and PostgreSQL
// databases, with NULL shown as "NULL": the literal copy writes NULL
// unquoted, the CSV, tab-delimited and Rich Text exports an empty field, the
// workbooks an empty cell, while a real text 'NULL' stays that text; the
// workbooks hold numbers and dates as such.
#include "xlsxsheet.h"
#include "ui/uiwait.h"
#include "query/ui/querywindow_support.h"

#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "results/ui/frmgridsaver.h"
#include "results/ui/gridcellpainter.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/gridroles.h"
#include "results/ui/virtualstringgrid.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

using namespace querytest;

namespace {
using xlsxtest::SheetCell;
using xlsxtest::SheetXml;

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}


class ResultNulls : public ::testing::TestWithParam<const char *>
{
protected:
    bool Pg() const { return QString::fromLatin1(GetParam()) == QLatin1String("postgres"); }

    void SetUp() override
    {
        if (Pg()) {
            TABRIX_REQUIRE_POSTGRES();
            pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(pg->Ok()) << pg->Error().toStdString();
        }
        TabrixConfiguration::Instance()->SetDisplayExplicitNulls(true);
        ASSERT_EQ(Exec("create table v (id integer primary key, name varchar(20), qty integer, price numeric(10,2), "
                       "born date, seen timestamp, at time)"),
                  "");
        ASSERT_EQ(Exec("insert into v values (1, null, null, null, null, null, null), "
                       "(2, 'NULL', 7, 12.5, '2024-02-29', '2024-02-29 06:00:00', '12:00:00'), "
                       "(3, '', -3, -1.5, '1999-12-31', '1999-12-31 18:00:00', '00:00:00')"),
                  "");
        TCommandLineOptions options;
        options.ConnectionString = pg ? pg->ConnectionString() : lite.ConnectionString();
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window && window->connected);
        window->txtQuery->setText("select * from v order by id");
        window->btnRunQuery->click();
        ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
        ASSERT_NE(Grid(), nullptr);
        ASSERT_EQ(Grid()->GetCell(2, 1), "NULL"); // shown as NULL
        ASSERT_TRUE(Grid()->GridModel()->IsNull(2, 1));
        ASSERT_FALSE(Grid()->GridModel()->IsNull(2, 2)); // the text 'NULL'
    }
    void TearDown() override
    {
        if (window) {
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(0);
            delete window.data();
        }
        TabrixConfiguration::Instance()->SetDisplayExplicitNulls(m_explicitNulls);
    }

    QString Exec(const QString &sql) const
    {
        return odbctest::Exec(pg ? pg->ConnectionString() : lite.ConnectionString(), sql);
    }
    TVirtualStringGrid *Grid() const { return window->ResultArea()->GetActiveVirtualGrid(); }
    void Select(int left, int top, int right, int bottom)
    {
        QAbstractItemModel *model = Grid()->model();
        Grid()->selectionModel()->select(QItemSelection(model->index(top - 1, left - 1), model->index(bottom - 1, right - 1)),
                                         QItemSelectionModel::ClearAndSelect);
    }
    // Exports the grid as the user does: the grid's "Export data..." entry,
    // then the "Grid Save As" dialog's format, file name and OK.
    QByteArray Export(QRadioButton *TfrmGridSaver::*format, const QString &path)
    {
        window->ResultArea()->openFileHook = [](const QString &) { return true; };
        bool answered = false;
        uitest::WhenVisible(QStringLiteral("frmGridSaver"), [&](QWidget *dialog) {
            auto *saver = static_cast<TfrmGridSaver *>(dialog);
            (saver->*format)->click();
            saver->txtTargetFileName->setText(path);
            saver->findChild<QPushButton *>("btnOk")->click();
            answered = true;
        });
        QAction *entry = window->ResultDisplay()->ResultMenu()->findChild<QAction *>(QStringLiteral("Exportdata1"));
        EXPECT_TRUE(entry);
        if (entry)
            entry->trigger();
        EXPECT_TRUE(answered);
        return ReadAll(path);
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const BoxRequest &r : boxes.Requests())
            texts << r.text;
        return texts;
    }

    bool m_explicitNulls = TabrixConfiguration::Instance()->GetDisplayExplicitNulls();
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    std::unique_ptr<FreshPostgresDb> pg;
    QPointer<TfrmWork> window;
};

// The darkest grey of the pixels the grid paints for one cell (0 black).
int DarkestInk(TVirtualStringGrid *grid, int column, int row)
{
    const QModelIndex index = grid->model()->index(row - 1, column - 1);
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.rect = QRect(0, 0, 80, 18);
    option.font = grid->font();
    option.state &= ~QStyle::State_Selected;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid->itemDelegateForIndex(index)->paint(&painter, option, index);
    painter.end();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// A NULL is drawn in a style of its own: the text 'NULL' in black, a NULL in
// grey italics; a NULL shown blank still says "NULL" when pointed at.
TEST_P(ResultNulls, NullIsDrawnApartFromTheTextNull)
{
    TVirtualStringGrid *grid = Grid();
    window->show();
    EXPECT_TRUE(grid->model()->index(0, 1).data(GridRoles::NullRole).toBool());
    EXPECT_FALSE(grid->model()->index(1, 1).data(GridRoles::NullRole).toBool());
    EXPECT_FALSE(grid->model()->index(2, 1).data(GridRoles::NullRole).toBool());
    EXPECT_LT(DarkestInk(grid, 2, 2), 60) << "the text 'NULL' is black";
    const int nullInk = DarkestInk(grid, 2, 1);
    EXPECT_GT(nullInk, 90) << "a NULL is drawn lighter than a text";
    EXPECT_LT(nullInk, 200) << "a NULL shown as NULL is still visible";
    EXPECT_EQ(grid->model()->index(0, 1).data(Qt::ToolTipRole).toString(), "NULL");
    EXPECT_FALSE(grid->model()->index(1, 1).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(grid->model()->index(2, 1).data(Qt::ToolTipRole).isValid());
}

// In the text result too: each NULL reads "NULL" in grey italics, the text
// 'NULL' and every other value in the plain style, an empty text is blank.
TEST_P(ResultNulls, TheTextResultDrawsNullApartFromTheTextNull)
{
    GlobalResultDisplayMode = 1;
    window->txtQuery->setText("select id, name, qty, born from v order by id");
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    QPlainTextEdit *text = window->activeTextResult;
    ASSERT_TRUE(text->isVisibleTo(window));
    // Per row (the lines that start with the row's id): the values drawn as
    // NULL, and whether all of them are grey italics.
    QMap<QString, QStringList> nullsByRow, plainByRow;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        const QString id = block.text().trimmed().section(QLatin1Char(' '), 0, 0);
        if (id != "1" && id != "2" && id != "3")
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString shown = fragment.text().trimmed();
            if (shown.isEmpty())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const bool nullStyle = format.fontItalic()
                                   && format.foreground().color() == TGridCellPainter::NullTextColor();
            (nullStyle ? nullsByRow : plainByRow)[id] << shown;
        }
    }
    EXPECT_EQ(nullsByRow.value("1"), QStringList({"NULL", "NULL", "NULL"}));
    EXPECT_EQ(plainByRow.value("1").join(' ').simplified(), QStringLiteral("1"));
    EXPECT_TRUE(nullsByRow.value("2").isEmpty()) << nullsByRow.value("2").join('|').toStdString();
    EXPECT_TRUE(plainByRow.value("2").join(' ').contains("NULL")) << "the text 'NULL' is plain";
    EXPECT_TRUE(nullsByRow.value("3").isEmpty());
    const QString row3 = plainByRow.value("3").join(' ');
    EXPECT_FALSE(row3.contains("NULL")) << row3.toStdString();
    EXPECT_TRUE(row3.contains("-3") && row3.contains("1999-12-31")) << row3.toStdString();
}

TEST_P(ResultNulls, LiteralCopyWritesNullUnquoted)
{
    // id, name, qty of every row; then the text column alone.
    Select(1, 1, 3, 3);
    window->ResultArea()->Copycommaseparatedvalues1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1, NULL, NULL\r\n2, 'NULL', 7\r\n3, '', -3\r\n");
    Select(2, 1, 2, 3);
    window->ResultArea()->Copycommaseparatedvalues1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "NULL, 'NULL', ''");
    // The date column: NULL unquoted whatever the type's quotes.
    Select(5, 1, 5, 2);
    window->ResultArea()->Copycommaseparatedvalues1Click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("NULL, ")) << QGuiApplication::clipboard()->text().toStdString();
}

TEST_P(ResultNulls, TextExportsWriteNullAsAnEmptyField)
{
    const QString dir = testenv::NewFolder("nullexport");
    const QByteArray header = "\"Row #\",\"id\",\"name\",\"qty\",\"price\",\"born\",\"seen\",\"at\"\r\n";
    const QByteArray csv = Export(&TfrmGridSaver::rdbCSV, dir + "/Data.csv");
    EXPECT_TRUE(csv.startsWith(header + "\"1\",\"1\",,,,,,\r\n\"2\",\"2\",\"NULL\",\"7\",")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\n\"3\",\"3\",\"\",\"-3\",")) << csv.toStdString();

    const QByteArray tab = Export(&TfrmGridSaver::rdbTab, dir + "/Data.txt");
    EXPECT_TRUE(tab.contains("\r\n1\t1\t\t\t\t\t\t\r\n2\t2\tNULL\t7\t")) << tab.toStdString();

    const QByteArray rtf = Export(&TfrmGridSaver::rdbRTF, dir + "/Data.rtf");
    EXPECT_EQ(rtf.count("NULL"), 1) << rtf.toStdString(); // the text 'NULL' only
    EXPECT_TRUE(rtf.contains("\\pard\\intbl 1\\cell \\pard\\intbl 1\\cell \\pard\\intbl \\cell \\pard\\intbl \\cell"))
        << rtf.toStdString();
    // Each export says what it wrote where.
    EXPECT_EQ(BoxTexts(), (QStringList{"3 rows written to " + dir + "/Data.csv", "3 rows written to " + dir + "/Data.txt",
                                       "3 rows written to " + dir + "/Data.rtf"}));
}

TEST_P(ResultNulls, WorkbooksHoldNullsAsEmptyCellsAndNumbersAndDatesAsSuch)
{
    const QString dir = testenv::NewFolder("nullxlsx");
    Export(&TfrmGridSaver::rdbExcel, dir + "/Data.xlsx");
    QString opened;
    window->ResultArea()->openFileHook = [&](const QString &path) {
        opened = path;
        return true;
    };
    window->ResultArea()->OpeninMSExcel1Click();
    ASSERT_TRUE(opened.endsWith(".xlsx"));
    for (const QString &path : {dir + "/Data.xlsx", opened}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray sheet = SheetXml(path);
        ASSERT_TRUE(sheet.contains("<sheetData>")) << sheet.toStdString();
        // Cell, what it holds ("" no cell at all), and whether it has a date format.
        struct Case {
            QByteArray ref;
            QByteArray holds;
            bool dateFormat;
        };
        const Case cases[] = {
            {"B1", "<t>id</t>", false},   {"B2", "<v>1</v>", false},      {"C2", "", false},
            {"D2", "", false},            {"E2", "", false},              {"F2", "", false},
            {"G2", "", false},            {"H2", "", false},              {"C3", "<is><t>NULL</t></is>", false},
            {"D3", "<v>7</v>", false},    {"E3", "<v>12.5</v>", false},   {"F3", "<v>45351</v>", true},
            {"G3", "<v>45351.25</v>", true}, {"H3", "<v>0.5</v>", true},  {"D4", "<v>-3</v>", false},
            {"E4", "<v>-1.5</v>", false}, {"F4", "<v>36525</v>", true},   {"G4", "<v>36525.75</v>", true},
            {"H4", "<v>0</v>", true},
        };
        for (const Case &c : cases) {
            const QByteArray cell = SheetCell(sheet, c.ref);
            if (c.holds.isEmpty()) {
                EXPECT_EQ(cell, QByteArray()) << c.ref.toStdString();
                continue;
            }
            EXPECT_TRUE(cell.contains(c.holds)) << c.ref.toStdString() << ": " << cell.toStdString();
            EXPECT_EQ(cell.contains(" s=\""), c.dateFormat) << c.ref.toStdString() << ": " << cell.toStdString();
        }
    }
    // The empty text: a text cell holding "" (a formula giving it, with "" kept
    // as its value); a NULL: no cell.
    for (const QString &path : {dir + "/Data.xlsx", opened})
        EXPECT_EQ(SheetCell(SheetXml(path), "C4"), QByteArray("<c r=\"C4\" t=\"str\"><f>\"\"</f><v></v></c>"));
    QDir(QFileInfo(opened).absolutePath()).removeRecursively();
    EXPECT_EQ(BoxTexts(), QStringList{"3 rows written to " + dir + "/Data.xlsx"});
}

// A long export shows its progress and stops on Stop: no half file is left
// and the box says the user stopped it.
TEST_P(ResultNulls, LongExportShowsProgressAndStops)
{
    window->txtQuery->setText(Pg() ? "select n, 'row ' || n as t from generate_series(1, 60000) n"
                                   : "with recursive s(n) as (select 1 union all select n + 1 from s where n < 60000) "
                                     "select n, 'row ' || n as t from s");
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 60000));
    ASSERT_EQ(Grid()->GridRowCount(), 60001);
    const QString path = testenv::NewFolder("stopexport") + "/Long.csv";
    bool sawProgress = false;
    bool stopped = false;
    QString progressText;
    QTimer stopper;
    stopper.setInterval(5);
    // Stop while the rows are written; the dialog stays for another try,
    // and Cancel then closes it.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        auto *saver = qobject_cast<TfrmGridSaver *>(QApplication::activeModalWidget());
        if (!saver)
            return;
        if (!stopped && saver->prgExport->isVisible()) {
            // The rows counted are the result's rows, not the heading line.
            progressText = saver->lblProgress->text();
            sawProgress = saver->prgExport->value() < 100 && saver->btnCancel->text() == "&Stop";
            stopped = true;
            saver->btnCancel->click();
        } else if (stopped && saver->btnCancel->text() == "&Cancel") {
            saver->btnCancel->click();
        }
    });
    stopper.start();
    Export(&TfrmGridSaver::rdbCSV, path);
    stopper.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(QRegularExpression("^Writing row [0-9]+ of 60000$").match(progressText).hasMatch()) << progressText.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(BoxTexts(), QStringList{"The export was stopped by the user; nothing was written to " + path});
}

// An export over a file the user has: asked first; a stop leaves the old
// file as it was and says so; a completed run puts the new file in its place
// and leaves nothing beside it.
TEST_P(ResultNulls, ExportOverAnExistingFileAsksAndKeepsItUntilTheNewOneIsWhole)
{
    window->txtQuery->setText(Pg() ? "select n, 'row ' || n as t from generate_series(1, 60000) n"
                                   : "with recursive s(n) as (select 1 union all select n + 1 from s where n < 60000) "
                                     "select n, 'row ' || n as t from s");
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 60000));
    const QString folder = testenv::NewFolder("keepexport");
    const QString path = folder + "/keep.csv";
    {
        QFile own(path);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("my rows\r\n");
    }
    const QString question = path + " already exists.\nDo you want to replace it?";
    // Yes, then Stop while the rows are written; Cancel then closes the dialog.
    bool stopped = false;
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        auto *saver = qobject_cast<TfrmGridSaver *>(QApplication::activeModalWidget());
        if (!saver)
            return;
        if (!stopped && saver->prgExport->isVisible()) {
            stopped = true;
            saver->btnCancel->click();
        } else if (stopped && saver->btnCancel->text() == "&Cancel") {
            saver->btnCancel->click();
        }
    });
    stopper.start();
    boxes.QueueAnswer(0);
    EXPECT_EQ(Export(&TfrmGridSaver::rdbCSV, path), QByteArray("my rows\r\n"));
    stopper.stop();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(BoxTexts(), (QStringList{question, "The export was stopped by the user; " + path + " was left as it was"}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.csv"});

    // Yes, and the run completes: every row in the file, nothing beside it.
    boxes.QueueAnswer(0);
    const QByteArray written = Export(&TfrmGridSaver::rdbExcel, folder + "/keep.xlsx");
    Q_UNUSED(written);
    boxes.QueueAnswer(0);
    const QByteArray csv = Export(&TfrmGridSaver::rdbCSV, path);
    EXPECT_TRUE(csv.startsWith("\"Row #\",\"n\",\"t\"\r\n\"1\",\"1\",\"row 1\"\r\n")) << csv.left(80).toStdString();
    EXPECT_EQ(csv.count("\r\n"), 60001);
    EXPECT_EQ(BoxTexts().mid(2), (QStringList{"60000 rows written to " + folder + "/keep.xlsx", question,
                                              "60000 rows written to " + path}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"keep.csv", "keep.xlsx"}));
}

// The workbook export: a text longer than a cell holds is cut there and the
// closing box names its (row, column); the empty text is a text cell (a
// formula giving "" with "" kept as its value), apart from NULL's missing cell.
TEST_P(ResultNulls, WorkbookExportNamesCutTextsAndKeepsTheEmptyTextApartFromNull)
{
    ASSERT_EQ(Exec("create table w (id integer primary key, big text, e varchar(5))"), "");
    ASSERT_EQ(Exec(QStringLiteral("insert into w values (1, '%1', ''), (2, 'short', null), (3, '%2', 'z')")
                       .arg(QString(40000, 'x'), QString(32767, 'y'))),
              "");
    window->txtQuery->setText("select id, big, e from w order by id");
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    ASSERT_EQ(Grid()->GetCell(2, 1).size(), 40000);
    const QString path = testenv::NewFolder("cutxlsx") + "/Data.xlsx";
    Export(&TfrmGridSaver::rdbExcel, path);
    EXPECT_EQ(BoxTexts(), QStringList{"1 value was longer than a workbook cell holds and was cut to 32,767 characters: "
                                      "(row 1, column big)\n\n3 rows written to "
                                      + path});
    const QByteArray sheet = SheetXml(path);
    // Column A holds the row numbers: the values start in B.
    EXPECT_EQ(SheetCell(sheet, "C2").count('x'), 32767);
    EXPECT_EQ(SheetCell(sheet, "C4").count('y'), 32767); // at the limit: whole, not counted
    EXPECT_EQ(SheetCell(sheet, "D2"), QByteArray("<c r=\"D2\" t=\"str\"><f>\"\"</f><v></v></c>"));
    EXPECT_EQ(SheetCell(sheet, "D3"), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultNulls, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
