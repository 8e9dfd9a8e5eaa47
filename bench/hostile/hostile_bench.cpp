// The file readers on the hostile inputs that cost them most, each at 1 MB
// and at 10 MB: .xls sector chains that go round, .xlsx parts packed tightly,
// nested deep or holding one wide row, a text import whose quote never
// closes and one of well-formed records over several lines, task scripts of
// many calls (parsed and expanded), and XML nested deep for both XML readers.
// Also .xls and .xlsx number formats tens of thousands of characters long
// used by every cell, .xlsx rows numbered far apart, a sheet packed a
// thousand to one whose directory claims fifty, and shared strings of empty
// items.
// Each input is read as many times as take the 1 MB one a tenth of a second
// at least, the 10 MB one as many times; the best of three such runs counts,
// so that a refusal in a millisecond is timed over many and a busy machine
// slows one run, not the figure. Prints the seconds of one read of each and
// the ratio of the 10 MB time to the 1 MB time (10 when the cost grows with
// the length of the input, 1 when it is refused at once).
//
//   hostile_bench <folder for the files> <connection string of a SQLite file
//                 with tables q(a, b, c) and r(a, b)> [part of the names of
//                 the cases to run]
#include "hostilefiles.h"

#include "app/xmladapter.h"
#include "automation/functionparser.h"
#include "catalog/domdocument.h"
#include "dbaccess/directdb.h"
#include "query/querytools.h"
#include "transfer/excelole.h"
#include "transfer/textimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {
constexpr qsizetype kMB = 1024 * 1024;
QString gFolder;
QString gOnly; // runs only the cases whose name holds it
bool gFailed = false;

QString Write(const QString &name, const QByteArray &bytes)
{
    const QString path = gFolder + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        gFailed = true;
    }
    return path;
}

// The seconds of `times` runs.
double Seconds(const std::function<void()> &run, int times = 1)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < times; ++i)
        run();
    return timer.nsecsElapsed() / 1e9;
}

// Builds the input of `size` bytes, runs `run` on it, for 1 MB and 10 MB:
// as many times as take the 1 MB input a tenth of a second, best of three.
void Case(const char *name, const std::function<QString(qsizetype)> &make,
          const std::function<void(const QString &)> &run)
{
    if (!QString::fromUtf8(name).contains(gOnly))
        return;
    double t[2] = {};
    int times = 1;
    for (int i = 0; i < 2; ++i) {
        const QString input = make(i ? 10 * kMB : kMB);
        if (i == 0) {
            const double once = Seconds([&] { run(input); });
            times = int(std::clamp(std::ceil(0.1 / std::max(once, 1e-6)), 1.0, 100000.0));
        }
        t[i] = 1e9;
        for (int round = 0; round < 3; ++round)
            t[i] = std::min(t[i], Seconds([&] { run(input); }, times) / times);
    }
    std::printf("%s: 1 MB %.6f s, 10 MB %.6f s, ratio %.1f (%d reads of each)\n", name, t[0], t[1], t[1] / t[0],
                times);
    std::fflush(stdout);
}

void CheckWorksheet(const QString &path, const char *sheet)
{
    TExcelOLE excel;
    if (excel.OpenWorkbook(false, path))
        excel.CheckWorksheet(QString::fromLatin1(sheet));
}

void OpenWorkbook(const QString &path, const char *sheet)
{
    TExcelOLE excel;
    if (excel.OpenWorkbook(false, path)) {
        QStringList values;
        excel.ReadRow(QString::fromLatin1(sheet), values, 1, 3);
    }
}

// A workbook of one sheet "S" whose compound file is padded to `size` with
// sectors after the stream; `spoil` changes the file then.
QString XlsOfSize(const QString &name, qsizetype size, const std::function<void(QByteArray &, quint32)> &spoil)
{
    const QByteArray cells = hostile::Record(0x00FD, hostile::Cell(0, 0, QByteArray(4, '\0')));
    const QByteArray sst = hostile::Record(0x00FC, QByteArray("\1\0\0\0\1\0\0\0", 8) + hostile::Text(QStringLiteral("x")));
    QByteArray file = hostile::CompoundFile(hostile::WorkbookStream(QStringLiteral("S"), cells, sst));
    const quint32 extra = quint32(file.size() / 512 - 1); // the first sector after the stream
    file.append(QByteArray(size - file.size(), '\0'));
    spoil(file, extra);
    return Write(name, file);
}

QByteArray SheetXml(const QByteArray &rows)
{
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + rows
           + "</sheetData></worksheet>";
}

QString TextFile(const QString &name, const QByteArray &text)
{
    return Write(name, text);
}

void Import(TDirectDB *db, const QString &path, const char *table, int fields)
{
    TTextImporter request;
    request.sourceFileName = path;
    request.delimiter = QStringLiteral(",");
    request.textQualifier = QStringLiteral("\"");
    request.isDelimited = true;
    request.fieldCount = fields;
    request.firstRowToImport = 1;
    request.targetTableName = QString::fromLatin1(table);
    request.connection = db;
    ImportTextFile(request);
}

// A task script of `calls` calls spread over `size` characters.
QString Script(qsizetype size, int calls)
{
    const qsizetype gap = size / calls;
    QString text;
    text.reserve(size + 64);
    const QString call = QStringLiteral("qzsFunc_Nothing(\"a\")\r\n");
    const QString filler = QString(std::max<qsizetype>(gap - call.size() - 2, 0), QLatin1Char('-'));
    for (int i = 0; i < calls; ++i)
        text += call + filler + QStringLiteral("\r\n");
    return text;
}

QByteArray NestedXml(qsizetype size)
{
    const int depth = int(size / 7);
    return QByteArray("<e>").repeated(depth) + "x" + QByteArray("</e>").repeated(depth);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: hostile_bench <folder> <connection string>\n");
        return 2;
    }
    gFolder = QString::fromLocal8Bit(argv[1]);
    if (argc > 3)
        gOnly = QString::fromLocal8Bit(argv[3]);

    Case(
        ".xls, a DIFAT sector that links to itself",
        [](qsizetype size) {
            return XlsOfSize(QStringLiteral("difat.xls"), size, hostile::SelfLinkedDifat);
        },
        [](const QString &path) { OpenWorkbook(path, "S"); });
    Case(
        ".xls, a DIFAT listing the FAT again and a directory chain on itself",
        [](qsizetype size) {
            return XlsOfSize(QStringLiteral("chain.xls"), size, [](QByteArray &file, quint32 extra) {
                hostile::SelfLinkedDifat(file, extra);
                const quint32 dir = hostile::ReadLe32(file, 0x30);
                hostile::SetLe32(file, 512 + 4 * qsizetype(dir), dir);
            });
        },
        [](const QString &path) { OpenWorkbook(path, "S"); });

    Case(
        ".xlsx, shared strings packed a thousand to one",
        [](qsizetype size) {
            QByteArray sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
            sst += QByteArray("<si><t/></si>").repeated(int(size / 13)) + "</sst>";
            return Write(QStringLiteral("bomb.xlsx"),
                         hostile::Zip(hostile::WorkbookMembers(SheetXml("<row r=\"1\"/>"), sst, true)));
        },
        [](const QString &path) { OpenWorkbook(path, "Hand"); });
    Case(
        ".xlsx, an inline string nested deep",
        [](qsizetype size) {
            const int depth = int(size / 7);
            const QByteArray row = R"(<row r="1"><c r="A1" t="inlineStr"><is>)" + QByteArray("<r>").repeated(depth)
                                   + "<t>x</t>" + QByteArray("</r>").repeated(depth) + "</is></c></row>";
            return Write(QStringLiteral("deep.xlsx"), hostile::Zip(hostile::WorkbookMembers(SheetXml(row))));
        },
        [](const QString &path) { OpenWorkbook(path, "Hand"); });
    Case(
        ".xlsx, one row of cells",
        [](qsizetype size) {
            const QByteArray row = "<row r=\"1\">" + QByteArray("<c><v>1</v></c>").repeated(int(size / 15)) + "</row>";
            return Write(QStringLiteral("wide.xlsx"), hostile::Zip(hostile::WorkbookMembers(SheetXml(row))));
        },
        [](const QString &path) { OpenWorkbook(path, "Hand"); });
    Case(
        ".xls, a number format of 65,001 characters used by every cell",
        [](qsizetype size) {
            return Write(QStringLiteral("format.xls"), hostile::LongFormatXls(65001, int(size / 1546)));
        },
        [](const QString &path) { CheckWorksheet(path, "Dates"); });
    Case(
        ".xlsx, a number format of 100,000 characters used by every cell style",
        [](qsizetype size) {
            return Write(QStringLiteral("format.xlsx"),
                         hostile::Zip(hostile::LongFormatXlsx(100000, int((size - 100000) / 20))));
        },
        [](const QString &path) { OpenWorkbook(path, "Hand"); });
    Case(
        ".xlsx, rows numbered far apart",
        [](qsizetype size) {
            const int rows = int(size / 40);
            QByteArray xml;
            for (int i = 0; i < rows; ++i)
                xml += "<row r=\"" + QByteArray::number(1 + qint64(i) * 1048575 / rows) + "\"><c><v>1</v></c></row>";
            return Write(QStringLiteral("far.xlsx"), hostile::Zip(hostile::WorkbookMembers(SheetXml(xml))));
        },
        [](const QString &path) { CheckWorksheet(path, "Hand"); });
    Case(
        ".xlsx, a sheet ten times the size packed a thousand to one, its directory saying fifty",
        [](qsizetype size) {
            const QByteArray xml = SheetXml("<row r=\"1\"><c><v>1</v></c></row>" + QByteArray(10 * size, ' '));
            auto members = hostile::WorkbookMembers(xml, QByteArray(), true);
            members[3].declaredPacked = xml.size() / 50;
            return Write(QStringLiteral("forged.xlsx"), hostile::Zip(members));
        },
        [](const QString &path) { CheckWorksheet(path, "Hand"); });
    Case(
        ".xlsx, shared strings of empty items, stored",
        [](qsizetype size) {
            QByteArray sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
            sst += QByteArray("<si/>").repeated(int(size / 5)) + "</sst>";
            return Write(QStringLiteral("empty.xlsx"),
                         hostile::Zip(hostile::WorkbookMembers(SheetXml("<row r=\"1\"/>"), sst)));
        },
        [](const QString &path) { OpenWorkbook(path, "Hand"); });

    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), QString::fromLocal8Bit(argv[2]), true, false);
    if (!db.connected) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    Case(
        "text import, a quote that never closes before line feeds",
        [](qsizetype size) { return TextFile(QStringLiteral("quote.txt"), "\"" + QByteArray(size - 1, '\n')); },
        [&](const QString &path) { Import(&db, path, "q", 3); });
    Case(
        "text import, records of quoted values over several lines",
        [](qsizetype size) {
            const QByteArray record = "1,\"one\ntwo \"\"three\"\"\nfour, five\nsix\"\n";
            return TextFile(QStringLiteral("records.txt"), record.repeated(int(size / record.size())));
        },
        [&](const QString &path) { Import(&db, path, "r", 2); });

    // A call every 100 characters: 10,000 in 1 MB, 100,000 in 10 MB.
    const auto calls = [](qsizetype size) { return int(size / 100); };
    const auto parse = [](const QString &script) {
        TFunctionParser parser;
        QString rest;
        if (parser.ParseScript(script, &rest) != int(script.size() / 100))
            gFailed = true;
    };
    const auto expand = [](const QString &script) {
        TFunctionParser parser;
        QString expanded;
        parser.ExpandInlineFunctions(script, &expanded);
        if (expanded.size() < script.size() / 2)
            gFailed = true;
    };
    Case(
        "task script of a call every 100 characters, parsed",
        [&](qsizetype size) { return Script(size, calls(size)); }, parse);
    Case(
        "task script of a call every 100 characters, expanded",
        [&](qsizetype size) { return Script(size, calls(size)); }, expand);

    Case(
        "XML nested deep, read by the XML document helper",
        [](qsizetype size) { return Write(QStringLiteral("deep.xml"), NestedXml(size)); },
        [](const QString &path) {
            TXMLAdapter xml(nullptr, path);
            if (xml.IsActive())
                gFailed = true;
        });
    Case(
        "XML nested deep, read by the plug-in reader",
        [](qsizetype size) { return Write(QStringLiteral("deep.xml"), NestedXml(size)); },
        [](const QString &path) {
            TDOMDocument document;
            try {
                document.LoadFromFile(path);
                gFailed = true;
            } catch (const std::exception &) {
            }
        });
    return gFailed ? 1 : 0;
}
