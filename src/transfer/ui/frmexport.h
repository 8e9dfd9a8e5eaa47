#pragma once
#include "transfer/exportplan.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <stop_token>

#include <sql.h>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTemporaryFile;
class QToolButton;
class QsciScintilla;
class TDirectDB;
struct TExportRunState;

// The "Data Export Wizard": sends the result of one query to a text file or
// to a table of the same or another data source. Every choice is written
// into an export template, which the transfer engine runs on a worker
// thread with connections of its own while the wizard shows its progress and
// offers Stop.
class TfrmExport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExport(QWidget *owner = nullptr);
    ~TfrmExport() override;

    // Sets the wizard up for `sourceQuery` on `source` (borrowed); a second
    // connection (borrowed) comes with a dropped table, whose owner and name
    // `table` holds, `targetExists` telling whether the second database has
    // it. False, with the driver's error shown, when the wizard cannot start.
    bool Setup(const QString &sourceQuery, TDirectDB *source, TDirectDB *second = nullptr,
               const TExportTableName &table = {}, bool targetExists = false);
    // Setup, then shown modally.
    void Execute(const QString &sourceQuery, TDirectDB *source, TDirectDB *second = nullptr,
                 const TExportTableName &table = {}, bool targetExists = false);

    // True while a transfer runs.
    bool Running() const { return running; }
    // How long a close during a run waits for the transfer to stop (ms).
    int stopWaitMs = 600000;
    // The chosen export option, 1 to 5.
    int ExportOption() const;
    // The wizard's own second connection (none before it is opened).
    TDirectDB *SecondConnection() const { return secondDb.get(); }
    const TExportMapping &Mapping() const { return mapping; }
    QString InsertStatement() const { return insertSql; }

    // ---- controls (object names as given) ------------------------------------
    QStackedWidget *pgcMain = nullptr;
    QWidget *tbOpening = nullptr, *tbSelectOption = nullptr, *tbTextFile = nullptr, *tbPickTable = nullptr,
            *tbInsertQuery = nullptr, *tbMapCols = nullptr, *tbSaveTmp = nullptr, *tbSummary = nullptr;
    QToolButton *btnNewTemplate = nullptr, *btnExistingTemplate = nullptr;
    QComboBox *cmbTemplate = nullptr;
    QPushButton *btnBrowseTemplate = nullptr;
    QRadioButton *rdbTextFile = nullptr, *rdbExistingCurrent = nullptr, *rdbNewCurrent = nullptr,
                 *rdbExistingOther = nullptr, *rdbNewOther = nullptr;
    QLabel *lblTableName = nullptr;
    QLineEdit *txtTableName = nullptr;
    QLineEdit *txtFileName = nullptr, *txtFileLocation = nullptr, *txtEnclosure = nullptr;
    QPushButton *btnBrowse = nullptr;
    QComboBox *cmbFieldSeparator = nullptr;
    QCheckBox *chkIncludeFieldTitles = nullptr, *chkFixedLength = nullptr, *chkReplaceNulls = nullptr;
    QListWidget *lstTables = nullptr;
    QsciScintilla *txtInsertQuery = nullptr;
    QTableWidget *grdMap = nullptr;
    QToolButton *btnUp = nullptr, *btnDown = nullptr;
    QToolButton *btnRunOnly = nullptr, *btnSaveOnly = nullptr, *btnRunAndSave = nullptr;
    QLabel *lblSaveTemplate = nullptr;
    QLineEdit *txtSaveTemplate = nullptr;
    QPushButton *btnBrowse2 = nullptr;
    QPlainTextEdit *txtSummary = nullptr;
    QLabel *lblProgress1 = nullptr, *lblProgress2 = nullptr;
    QPushButton *btnModifyQuery = nullptr;
    QPushButton *btnCancel = nullptr, *btnBack = nullptr, *btnNext = nullptr, *btnFinish = nullptr;

    // The item data roles of `lstTables`: the owner and the name apart.
    static constexpr int OwnerRole = Qt::UserRole + 1;
    static constexpr int NameRole = Qt::UserRole + 2;

public slots:
    void btnNextClick();
    void btnBackClick();
    void btnFinishClick();
    void btnCancelClick();
    void btnUpClick();
    void btnDownClick();
    void grdMapDblClick();
    void btnModifyQueryClick();
    // A progress text of the running transfer (kind 1), or its closing text (kind 2).
    void OnExportProgress(int kind, const QString &text);
    // Escape and Close: during a run, asks, stops and waits first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildPages();
    void ShowPage(QWidget *page);
    void TemplateButtonClicked(QToolButton *button);
    void RunButtonClicked();
    void OptionClicked();
    void BrowseTextFile();
    void BrowseTemplate(bool forCombo);
    void FillMapGrid();
    void SetButtons(bool back, bool next, bool finish);

    bool ConnectSecondDatabase();
    void FillTargetTableList();
    bool DescribeSource(bool reportLines);
    bool PrepareNewTable();
    bool CheckCreateTableName();
    bool RunCreateTable();
    // The target list holding the new table alone, selected.
    void ListNewTableAlone();
    bool FillTargetColumns();
    bool SelectedTable(TExportTableName *table) const;
    bool ShowSummary();
    bool BuildTemplate(TExpFmt *fmt, bool forSaving);
    bool SaveTemplate();
    void RunTemplate();
    void RunFinished(bool ok, qint64 arrived, const QString &where, bool stopped = false);
    // The end of a text-file export that did not succeed: whether the file
    // holds every row (values cut to the fixed width) or was not put in place.
    void FinishedTextFile(const TExportRunState &state, const QString &file);
    // Asks whether to stop a running transfer, then stops it and waits up to
    // stopWaitMs; false (saying that it still runs) when it has not ended.
    bool StopAndWait(bool ask);

    QString sourceQuery;
    TDirectDB *source = nullptr;
    SQLHSTMT sourceStmt = SQL_NULL_HSTMT;
    QString sourceUser, sourcePassword, sourceDsn;
    QString secondUser, secondPassword, secondDsn, secondDatabase;
    std::unique_ptr<TDirectDB> secondDb;
    int secondOption = 0;
    bool droppedTable = false;
    bool sourceAccepted = false;
    QList<TDBFields> sourceColumns;
    TExportMapping mapping;
    QString createFirstLine;
    QString insertSql;
    TExportTableName newTable;
    // The tables this wizard created (named on Cancel: they stay), and the
    // option and name the last one was made for (Next does not make it again).
    QStringList createdTables;
    int createdOption = 0;
    QString createdName;
    bool running = false;
    bool closeAfterRun = false;
    std::shared_ptr<TExportRunState> runState;
    std::unique_ptr<QTemporaryFile> runCopy; // the template of a run that keeps none
};
