#pragma once
#include <QList>
#include <QPair>
#include <QString>

// A small INI text kept in memory: sections in file order, keys in the order
// written, names compared exactly (letter case counts). Values never hold a
// line break (one is written as a blank).
class TIniText
{
public:
    void Parse(const QString &text);
    QString Text() const;

    QStringList Sections() const;
    QString Read(const QString &section, const QString &key, const QString &def = QString()) const;
    void Write(const QString &section, const QString &key, const QString &value);

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> values;
    };
    Section *Find(const QString &name);
    const Section *Find(const QString &name) const;
    QList<Section> m_sections;
};
