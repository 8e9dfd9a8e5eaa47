// The shape of the code: core libraries know no widgets, and every library
// uses only the libraries before it in the declared order.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Both macros must expand to string literals, because they are joined to their suffixes by literal
// concatenation. The first root is the tree whose files are checked, the second holds the lists
// the tests read.
const QString kSource = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/src");
const QString kBinary = QStringLiteral(TABRIX_TEST_BINARY_DIR "/layout");

// A file that cannot be opened gives the same empty string as an empty one, so callers must check
// that something came out of a list, or their loops would pass without looking at anything.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

struct Libraries {
    QStringList order;                    // lowest first
    QHash<QString, QStringList> links;    // each library's own link items
};

Libraries readLibraries()
{
    // Lines read "name: item; item". From "tabrix_x_ui: tabrix_x; Qt::Widgets" the order gains
    // tabrix_x_ui and links gets two trimmed items under it. A library's position in order is its
    // layer, so the lines' sequence must be kept.
    Libraries result;
    const QStringList lines = readText(kBinary + QStringLiteral("/libraries.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = line.left(colon).trimmed();
        result.order << name;
        QStringList items;
        for (const QString &item : line.mid(colon + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            items << item.trimmed();
        result.links.insert(name, items);
    }
    return result;
}

// Folders that hold a program's start-up alone, no library.
bool isProgramFolder(const QString &relative)
{
    return relative.startsWith(QLatin1String("setup/"));
}

// The library a source file belongs to; empty for the programs' own mains.
QString libraryOf(const QString &relative)
{
    // Examples: "design/gendata.h" gives tabrix_design, "design/ui/a.cpp" gives tabrix_design_ui,
    // and a file directly in the root gives an empty name. Three parts are required for the ui
    // case, so that ui must be a folder.
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.size() < 2 || isProgramFolder(relative))
        return QString();
    if (parts.size() >= 3 && parts.at(1) == QLatin1String("ui"))
        return QStringLiteral("tabrix_") + parts.at(0) + QStringLiteral("_ui");
    return QStringLiteral("tabrix_") + parts.at(0);
}

QStringList sourceFiles()
{
    QStringList files;
    QDirIterator it(kSource, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(kSource).relativeFilePath(it.next());
    // The iterator promises no order; sorting keeps the failures in the same sequence from run to
    // run.
    files.sort();
    return files;
}

// Header names of Qt's widget modules (QtWidgets, QtPrintSupport).
QSet<QString> widgetHeaders()
{
    QSet<QString> names;
    const QString dirs = readText(kBinary + QStringLiteral("/widget_header_dirs.txt"));
    for (const QString &dir : dirs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The folder's last part is the module name, so a header can be found in both spellings,
        // as QWidget and as QtWidgets/QWidget. The bare module name is added even when the folder
        // lists no files.
        const QString module = QFileInfo(dir.trimmed()).fileName();
        for (const QString &name : QDir(dir.trimmed()).entryList(QDir::Files)) {
            names.insert(name);
            names.insert(module + QLatin1Char('/') + name);
        }
        names.insert(module);
    }
    return names;
}

// Capture 1 is the opening bracket or quote, capture 2 the header name. The multiline option lets
// the anchor match at each line's start, not just at the start of the text.
const QRegularExpression kInclude(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"),
                                  QRegularExpression::MultilineOption);

} // namespace

TEST(Layout, TheLibrariesAreDeclaredInOrder)
{
    const Libraries libs = readLibraries();
    ASSERT_FALSE(libs.order.isEmpty()) << "no library list in " << kBinary.toStdString();
    EXPECT_EQ(libs.order.first(), QStringLiteral("tabrix_app"));
    for (const QString &lib : libs.order) {
        const qsizetype own = libs.order.indexOf(lib);
        for (const QString &item : libs.links.value(lib)) {
            if (!item.startsWith(QLatin1String("tabrix_")))
                continue;
            // The index is -1 for an undeclared library, which fails like a later one. The
            // comparison is strict, so a library that links itself fails as well.
            const qsizetype pos = libs.order.indexOf(item);
            EXPECT_TRUE(pos >= 0 && pos < own) << lib.toStdString() << " links " << item.toStdString()
                                               << ", which does not come before it";
        }
    }
}

TEST(Layout, CoreLibrariesLinkNoWidgets)
{
    const Libraries libs = readLibraries();
    ASSERT_FALSE(libs.order.isEmpty());
    for (const QString &lib : libs.order) {
        if (lib.endsWith(QLatin1String("_ui")))
            continue;
        // Everything the library reaches through the project's own libraries.
        QStringList pending{lib};
        // The set of visited names ends the walk even if libraries link each other in a circle,
        // and keeps a library reached by two paths from being reported twice. An undeclared name
        // has no links and ends its branch.
        QSet<QString> seen;
        while (!pending.isEmpty()) {
            const QString current = pending.takeLast();
            if (seen.contains(current))
                continue;
            seen.insert(current);
            for (const QString &item : libs.links.value(current)) {
                EXPECT_FALSE(item.contains(QLatin1String("Widgets")) || item.contains(QLatin1String("PrintSupport"))
                             || item.contains(QLatin1String("QScintilla")))
                    << lib.toStdString() << " links " << item.toStdString() << " (through " << current.toStdString()
                    << ")";
                if (item.startsWith(QLatin1String("tabrix_")))
                    pending << item;
            }
        }
    }
}

TEST(Layout, IncludesFollowTheLayers)
{
    const Libraries libs = readLibraries();
    const QSet<QString> widgets = widgetHeaders();
    ASSERT_FALSE(widgets.isEmpty()) << "Qt's widget headers were not found";
    // The set holds module names even if no header was found, so being non-empty is not enough.
    // Without this check the widget rule below could pass for lack of names to compare.
    ASSERT_TRUE(widgets.contains(QStringLiteral("QWidget")));
    const QStringList files = sourceFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        const QString lib = libraryOf(file);
        if (lib.isEmpty())
            continue; // the program's main wires every library together
        const bool windows = lib.endsWith(QLatin1String("_ui"));
        const qsizetype own = libs.order.indexOf(lib);
        // This is an expectation, not an assertion, so the remaining files are still checked. With
        // -1 here, the file's includes of project headers fail too.
        EXPECT_GE(own, 0) << file.toStdString() << " lies in no declared library (" << lib.toStdString() << ")";
        const QString text = readText(kSource + QLatin1Char('/') + file);
        auto it = kInclude.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            const QString header = match.captured(2);
            const qsizetype line = text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
            const std::string where = file.toStdString() + ":" + std::to_string(line) + ": ";
            if (match.captured(1) == QLatin1String("<")) {
                if (!windows) {
                    EXPECT_FALSE(widgets.contains(header) || header.startsWith(QLatin1String("Qsci/")))
                        << where << "includes <" << header.toStdString()
                        << ">, a widget header, outside a ui/ folder";
                }
                continue;
            }
            QString path = header;
            if (!QFileInfo::exists(kSource + QLatin1Char('/') + path)) {
                path = QFileInfo(file).path() + QLatin1Char('/') + header; // named from its own folder
                if (!QFileInfo::exists(kSource + QLatin1Char('/') + path))
                    continue; // not one of the project's headers
                // The path must be folded before its library is looked up. "design/ui/../b.h"
                // would count as tabrix_design_ui because its second part is ui; folded to
                // "design/b.h" it is tabrix_design.
                path = QDir::cleanPath(path);
            }
            const QString target = libraryOf(path);
            const qsizetype pos = libs.order.indexOf(target);
            // Unlike the link test, equality is allowed here, since a library includes its own
            // headers. A header in a program folder or directly in the root has no library, gets
            // -1 and fails.
            EXPECT_TRUE(pos >= 0 && pos <= own) << where << "includes " << header.toStdString() << " of "
                                                << target.toStdString() << ", which comes after "
                                                << lib.toStdString();
        }
    }
}

// The driver setup program is the driver installer window alone: it links and
// includes only the application and database-access libraries.
TEST(Layout, TheSetupProgramUsesOnlyTheDriverInstallerLayers)
{
    const QStringList allowed{QStringLiteral("tabrix_app"), QStringLiteral("tabrix_app_ui"),
                              QStringLiteral("tabrix_dbaccess"), QStringLiteral("tabrix_dbaccess_ui")};
    const QString programs = readText(kBinary + QStringLiteral("/programs.txt"));
    QStringList links;
    for (const QString &line : programs.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The prefix "orvanest:" is 9 characters long, hence the 9 in mid. If no line has it,
        // links stays empty and the assertion below stops the test.
        if (line.startsWith(QLatin1String("orvanest:")))
            links = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    ASSERT_FALSE(links.isEmpty()) << "orvanest's libraries are not listed";
    for (const QString &item : links) {
        if (item.trimmed().startsWith(QLatin1String("tabrix_"))) {
            EXPECT_TRUE(allowed.contains(item.trimmed())) << "orvanest links " << item.toStdString();
        }
    }
    for (const QString &file : sourceFiles()) {
        if (!isProgramFolder(file))
            continue;
        const QString text = readText(kSource + QLatin1Char('/') + file);
        auto it = kInclude.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            // Only headers found from the source root are judged here. One that belongs to no
            // library, such as a header under setup/, yields an empty name, which is not in the
            // allowed list.
            if (match.captured(1) == QLatin1String("<") || !QFileInfo::exists(kSource + QLatin1Char('/') + match.captured(2)))
                continue;
            EXPECT_TRUE(allowed.contains(libraryOf(match.captured(2))))
                << file.toStdString() << " includes " << match.captured(2).toStdString();
        }
    }
    EXPECT_FALSE(QStringLiteral("orvanest").contains(QLatin1String("tabrix")));
}
