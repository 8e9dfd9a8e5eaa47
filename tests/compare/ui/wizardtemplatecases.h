#pragma once
// What both comparison wizards do with a template on their first page: one
// that cannot connect, and one of the other kind (which is not read at all),
// each stop on the template page with the reason in one error box.
#include "boxes.h"

#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace wizardtest {

inline QString WriteTemplate(const QString &path, const QString &root, const QString &body)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write((QStringLiteral("<?xml version=\"1.0\"?><%1>%2</%1>").arg(root, body)).toUtf8());
    return path;
}

// `own`: this wizard's root element and kind ("TabrixDataDiff", "data-diff");
// `other`: the other wizard's.
template <typename Wizard>
void ExpectTemplatesStopOnTheTemplatePage(const QString &folder, const QString &dsnA, const QString &dsnB,
                                          const QStringList &own, const QStringList &other)
{
    const QString unreachable =
        WriteTemplate(folder + QStringLiteral("/bad.own"), own.at(0),
                      QStringLiteral("<dsnA>nowhere_dsn</dsnA><dsnB>%1</dsnB>").arg(dsnB));
    const QString otherKind =
        WriteTemplate(folder + QStringLiteral("/other.kind"), other.at(0),
                      QStringLiteral("<dsnA>%1</dsnA><dsnB>%2</dsnB><outputFileName>%3/r.htm</outputFileName>")
                          .arg(dsnA, dsnB, folder));
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {unreachable, QStringLiteral("Connection to nowhere_dsn failed.")},
        {otherKind, otherKind + QStringLiteral(" is not a ") + own.at(1) + QStringLiteral(" template (it is a ")
                        + other.at(1) + QStringLiteral(" template)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        BoxRecorder boxes;
        Wizard w(nullptr);
        w.ShowWithTemplate(c.file, true);
        w.template findChild<QToolButton *>(QStringLiteral("btnExistingTemplate"))->click();
        w.template findChild<QPushButton *>(QStringLiteral("btnNext"))->click();
        EXPECT_EQ(w.template findChild<QStackedWidget *>(QStringLiteral("pgMain"))->currentWidget()->objectName(),
                  QStringLiteral("tbTemplate"));
        QStringList texts;
        for (const BoxRequest &r : boxes.Requests())
            texts << r.text;
        EXPECT_EQ(texts, QStringList{QStringLiteral("Error - cannot proceed. Reason: ") + c.reason});
        if (c.file == otherKind) {
            EXPECT_EQ(w.Engine()->ConnectionA(), nullptr) << "nothing of the other kind is read";
        }
    }
}

} // namespace wizardtest
