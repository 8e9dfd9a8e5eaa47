#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QDomElement;
class QIODevice;
class TDirectDB;
class TDBPlugin;
class TXMLAdapter;

// A grid of report cells: row 0 holds the column headers.
using TReportGrid = QList<QStringList>;

// Progress of a comparison: kind 1 is a status line, kind 2 a detail line.
// The sink is called on the thread that runs the comparison.
using TDiffProgressSink = std::function<void(int kind, const QString &text)>;

// What both comparison engines share: the two sides (connections, plug-ins,
// friendly names, owner filters), the report options and the pieces their
// HTML reports are built from. Side A is read, side B looked up; a report
// of both ways runs twice, the second time with the sides exchanged.
class TGenericDifferentiator
{
public:
    TGenericDifferentiator();
    virtual ~TGenericDifferentiator();
    TGenericDifferentiator(const TGenericDifferentiator &) = delete;
    TGenericDifferentiator &operator=(const TGenericDifferentiator &) = delete;

    // ---- settings ------------------------------------------------------------
    bool bothDb = false;
    bool caseSensitive = false;
    bool generateReportInMultipleFiles = false;
    bool hideMatchingEntries = false;
    bool matchSchema = false;
    bool useBuiltInCSS = false;
    QString cssFileName;
    QString htmlFooter;
    QString htmlHeader;
    QString nickNameA;
    QString nickNameB;
    QString outputFileName;
    QString schemaA;
    QString schemaB;

    // The two sides as a template stores them.
    struct TTemplateSides {
        QString dsnA, uidA, pwdA, pluginA, dsnB, uidB, pwdB, pluginB;
    };
    // The sides at the start of an older binary template; false when cut.
    static bool ReadTemplateSides(QIODevice &device, TTemplateSides &sides);
    // The report settings both kinds of older binary template hold (each in
    // its own order).
    struct TSharedTemplateSettings {
        bool bothDb = false, caseSensitive = false, matchSchema = false, useBuiltInCSS = false;
        QString cssFileName, nickNameA, nickNameB, outputFileName, schemaA, schemaB;
    };

    // ---- the two sides -------------------------------------------------------
    TDirectDB *ConnectionA() const { return m_connA.get(); }
    TDirectDB *ConnectionB() const { return m_connB.get(); }
    // The engine owns the connection it is given (null: none).
    void SetConnectionA(std::unique_ptr<TDirectDB> connection);
    void SetConnectionB(std::unique_ptr<TDirectDB> connection);
    TDBPlugin *PluginA() const { return m_pluginA; }
    TDBPlugin *PluginB() const { return m_pluginB; }
    void SetPluginA(TDBPlugin *plugin) { m_pluginA = plugin; }
    void SetPluginB(TDBPlugin *plugin) { m_pluginB = plugin; }
    // Exchanges connection, plug-in, friendly name and owner filter of A and B.
    void SwapSides();

    // ---- running -------------------------------------------------------------
    void SetProgressSink(TDiffProgressSink sink) { m_progress = std::move(sink); }
    // Asks a running comparison to end at its next check (any thread).
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    bool SecondPivot() const { return m_secondPivot; }
    // The reason of the last failure, and every line the last run logged.
    QString LastError() const { return m_lastError; }
    const QStringList &RunLog() const { return m_runLog; }
    // One sentence for each side whose plug-in, as the template named it,
    // did not fit the side's database and was replaced when it connected.
    const QStringList &PluginNotes() const { return m_pluginNotes; }

    // Each engine's template (both sides connected) and its report.
    virtual bool LoadTemplate(const QString &fileName, QString *error) = 0;
    virtual bool SaveTemplate(const QString &fileName, QString *error) = 0;
    virtual bool RunReport() = 0;
    // Loads a template and writes its report without a window. False with
    // the reason in *error; *loaded (when given) says whether the template
    // itself could be loaded.
    bool RunTemplate(const QString &templateFile, QString *error, bool *loaded = nullptr);

    // ---- report pieces -------------------------------------------------------
    // Kind 2: the folder, "A" and the bare name; kind 3 the same with "B";
    // any other kind the name unchanged. Empty for an empty name.
    static QString GetPivotFileName(const QString &fileName, int kind);
    // Copies the report assets beside the report; false (LastError) when an
    // old report file is there that cannot be replaced. The old report stays
    // until the run completes (SaveRunPage).
    bool PrepareOutputFile();
    // Copies the images and the style sheet shipped beside the program into
    // the report's folder; a missing asset is logged and skipped.
    void CopyReportAssets();
    // The folder the assets are copied from (the program's own by default).
    static void SetAssetFolder(const QString &folder);
    static QString AssetFolder();
    static const QStringList &ReportAssetNames();

    void WriteHtmlHead(QStringList &lines) const;
    static void WriteBuiltInCss(QStringList &lines);
    // Cells, caption and attributes go into the page as given: callers escape
    // every text that did not come from this program.
    static void WriteHtmlTable(QStringList &lines, const TReportGrid &grid, const QString &tableClass,
                               const QString &tableAttributes, const QString &caption);
    static void WriteFrameset(QStringList &lines, const QString &fileA, const QString &fileB);
    // The SQL as a "<pre>" block with one span per token kind; texts escaped.
    static QString SqlToHtml(const QString &sql);
    // Every single quote doubled.
    static QString EscapeQuotes(const QString &value);
    // Text made safe for an HTML page (& < > " ').
    static QString HtmlText(const QString &text);
    // The lines as one UTF-8 page; false with the reason on failure.
    static bool SavePage(const QStringList &lines, const QString &fileName, QString *error);
    // The temporary name a run writes `fileName` under until it completes.
    static QString RunPageName(const QString &fileName);

protected:
    // ---- templates: the frame both engines' files share -----------------------
    // What an engine's templates are: the root of their XML form and the
    // words that name the kind in messages ("data-diff").
    struct TTemplateKind {
        QString rootName;
        QString kindName;
    };
    // The XML form first (`readXml`: 0 not a template of this kind, 1 read
    // but failed, 2 loaded), else the older binary form (`readBinary`). An
    // XML document with another root (the other engine's template, or any
    // other XML file) is refused before anything is read or connected:
    // "<file> is not a <kind> template".
    bool LoadTemplateFile(const QString &fileName, const TTemplateKind &kind, QString *error,
                          const std::function<int(QString *)> &readXml,
                          const std::function<bool(QString *)> &readBinary);
    // The sides of an XML template; false when the file holds none.
    static bool ReadTemplateSides(TXMLAdapter &xml, TTemplateSides *sides);
    // The settings both kinds of XML template hold, by element name; a
    // missing "generateReportInMultipleFiles" means true.
    void ReadTemplateSettings(TXMLAdapter &xml);
    void ApplyTemplateSettings(const TSharedTemplateSettings &settings);
    // The sides as the first elements of a new template, passwords scrambled;
    // a side without a connection gets its fallback plug-in name.
    void WriteTemplateSides(TXMLAdapter &xml, QDomElement &root, const QString &fallbackPluginA,
                            const QString &fallbackPluginB) const;
    // Saves the document for the owner only; false with "Error: ..." logged.
    bool SaveTemplateDocument(TXMLAdapter &xml, const QString &fileName, QString *error);
    // The frame of an XML template: 0 when the file holds no sides (not an
    // XML template), else the sides and the shared settings read, then the
    // engine's own (`readOwn`), and 2 when the sides connect, 1 when not.
    int ReadTemplateXmlFile(const QString &fileName, QString *error,
                            const std::function<void(TXMLAdapter &xml)> &readOwn);
    // A binary template read whole before any of it is used: false with
    // `openError` when the file cannot be read, false with the message that
    // it is corrupted when `read` fails or leaves bytes over (a template of
    // the other kind reads differently and leaves bytes over or runs short).
    bool ReadBinaryTemplate(const QString &fileName, const QString &openError, QString *error,
                            const std::function<bool(QIODevice &device)> &read);
    // Adds the text element `name` to a template's root, one level in.
    static QDomElement AddTemplateElement(TXMLAdapter &xml, QDomElement &root, const char *name, const QString &value);
    // A binary template read: the sides connect, and the file is kept in the
    // XML form from then on (its passwords no longer in plain text).
    bool ConnectAndKeepAsXml(const TTemplateSides &sides, const QString &fileName, QString *error,
                             const std::function<bool(const QString &, QString *)> &writeXml);
    // Opens both sides quietly, replacing the connections; false with
    // "Connection to <source> failed." when either does not connect. A side
    // whose named plug-in does not fit its database type gets the fitting
    // one (FitPlugin).
    bool OpenSides(const TTemplateSides &sides, QString *error);
    // Replaces a side's plug-in by the one for its database's type when the
    // two differ (a plug-in is named and one fits), noting it.
    void FitPlugin(bool sideA);
    // The notes as report lines ("<p>" each, escaped); none when there are none.
    void WritePluginNotes(QStringList &lines) const;
    // Connects the sides of a template (each engine sets up its plug-ins).
    virtual bool ConnectSides(const TTemplateSides &sides, QString *error) { return OpenSides(sides, error); }

    // A page of this run: written under its temporary name (RunPageName);
    // the pages take their own names at the end of a run that completed
    // (FinishRun), so a stopped or failed run keeps the last report whole.
    bool SaveRunPage(const QStringList &lines, const QString &fileName, QString *error);
    // Ends a run: a run that completed (`ok`, not stopped) renames its pages
    // to their names, any other removes them. Returns `ok`, false when a page
    // could not take its name (LastError).
    bool FinishRun(bool ok);

    void ReportStatus(const QString &text) const;
    void ReportDetail(const QString &text) const;
    // Writes to the debug log and to the run log.
    void Log(const QString &text);
    // Logs the text and keeps it as the reason of the failure.
    void Fail(const QString &text);
    void BeginRun();

    std::atomic<bool> m_stop{false};
    bool m_secondPivot = false;
    QString m_lastError;
    QStringList m_runLog;
    QStringList m_pluginNotes;

private:
    std::unique_ptr<TDirectDB> m_connA;
    std::unique_ptr<TDirectDB> m_connB;
    TDBPlugin *m_pluginA = nullptr;
    TDBPlugin *m_pluginB = nullptr;
    TDiffProgressSink m_progress;
    QStringList m_runPages; // the pages this run wrote, by their own names
    void DiscardRunPages();
};

// The checks both comparison wizards make before a run writes its report.
// Each shows its own box and returns false when the run must not go on.
// A blank report name, or one in a folder that does not exist, is refused.
bool CheckReportOutputName(const QString &output);
// `name` (blank refused) gets `extension`, an existing file is overwritten
// only when the user agrees, and `save` writes it (its error is shown).
bool SaveComparisonTemplateAs(QString *name, const QString &extension,
                              const std::function<bool(const QString &file, QString *error)> &save);
// An existing report is overwritten only when the user agrees.
bool ConfirmReportOverwrite(const QString &output);
