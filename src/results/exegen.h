#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <vector>

class QFile;
class QIODevice;
class TVirtualGridModel;
struct TExeHeader;

// A stand-alone report: a copy of the viewer program ("Vellomar.dat" in the
// stub folder) with result grids appended in the layout of reportlayout.h.
//
// The writing half lives here (the main program writes reports); the reading
// half, which the viewer uses on its own file, is built into the viewer's
// library (viewer/exegen.cpp) and is not linked into the main program.
class TExeGen
{
public:
    struct TVGridHolder {
        TVirtualGridModel *grid = nullptr; // not owned
        QString caption;
    };

    TExeGen();
    ~TExeGen();
    TExeGen(const TExeGen &) = delete;
    TExeGen &operator=(const TExeGen &) = delete;

    // ---- writing --------------------------------------------------------
    void AddGrid(TVirtualGridModel *grid, const QString &caption);
    // Writes the report to `targetFile`: into a temporary file beside it that
    // replaces the target only when everything was written, so a failure
    // leaves no new file and an old target as it was. False with the reason
    // in GetErrorText.
    bool WriteExecutable(const QString &connectionString, const QString &title, const QStringList &remarks,
                         const QString &targetFile, const QString &fontName, int fontSize, bool includeQuery);
    QString GetErrorText() const { return m_errorText; }

    static constexpr const char *StubFileName = "Vellomar.dat";
    // The folder that holds the stub: the running program's folder unless
    // another was set (an empty text goes back to the program's folder).
    static void SetStubFolder(const QString &folder);
    static QString StubFolder();

    // ---- reading (viewer library) ---------------------------------------
    // Opens the report, finds the boundary and reads the header; the file
    // stays open for the grid blocks. Every check is made against the bytes
    // left in the file before anything is allocated; damage gives
    // "Report data is damaged: " with the place.
    bool ReadReportHeader(const QString &fileName, TExeHeader &header);
    // Reads the next grid block into a new grid's store and returns its
    // caption. False, with the grid's contents unspecified, on damage.
    bool ReadGridBlock(TVirtualGridModel *grid, QString &caption);

private:
    bool WriteGridBlock(QIODevice &out, TVGridHolder &holder);
    // Writes the file's size and then exactly that many bytes of it; the
    // size copied, -1 on failure (error text set).
    qint64 AppendFile(QIODevice &out, const QString &fileName);
    // Copies the stub into `out`; false (error text set) when it is missing,
    // unreadable, too short or already carries a report.
    bool CopyStub(QIODevice &out);

    // Reading helpers.
    bool Damaged(const QString &field, qint64 offset);
    qint64 BytesLeft() const;
    bool ReadInt(const QString &field, qint32 &value);
    bool ReadText(const QString &field, QString &value);
    // Copies one size-prefixed embedded file to `target`; for the index
    // (`recordColumns` > 0) checks every record against `dataSize` and that
    // it holds at least `rows` rows.
    bool ExtractEmbeddedFile(const QString &field, const QString &target, qint64 *size, int recordColumns = 0,
                             qint64 dataSize = 0, int rows = 0);

    std::vector<TVGridHolder> m_grids;
    QString m_errorText;
    std::unique_ptr<QFile> m_file; // the report being read
    qint64 m_fileSize = 0;
    int m_blocksRead = 0;
};
