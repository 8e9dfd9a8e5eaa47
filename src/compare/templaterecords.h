#pragma once
// The record lists of the comparison templates, read and written the same
// way in both forms whatever their records are: a list element holding one
// element per record in the XML form, a count followed by the records in the
// older binary form.
#include "app/binfield.h"
#include "app/xmladapter.h"

#include <QDomElement>
#include <QIODevice>
#include <QList>
#include <QString>

// "true" or "false", as the XML form writes a flag.
inline QString TemplateFlagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The records from `first` on and its next siblings named `name`, each read
// by its own ReadXml, appended to `records`.
template <typename T>
void ReadXmlRecords(QDomElement first, const QString &name, QList<T> &records)
{
    for (QDomElement e = first; !e.isNull(); e = e.nextSiblingElement(name)) {
        T record;
        record.ReadXml(e);
        records << record;
    }
}

// Adds the list element `listName` to `parent` at `depth`, with one element
// `itemName` per record (written by its own WriteXml) one level deeper. The
// list's closing indent is left out of an empty list unless `closeEmpty`.
template <typename T>
void WriteXmlRecords(TXMLAdapter &xml, QDomElement parent, const QString &listName, const QString &itemName,
                     const QList<T> &records, int depth, bool closeEmpty)
{
    xml.AddIndent(parent, depth);
    QDomElement list = xml.Document().createElement(listName);
    parent.appendChild(list);
    for (const T &record : records) {
        xml.AddIndent(list, depth + 1);
        QDomElement e = xml.Document().createElement(itemName);
        list.appendChild(e);
        record.WriteXml(xml, e);
    }
    if (closeEmpty || !records.isEmpty())
        xml.AddIndent(list, depth);
}

// A count, then that many records each read by `readOne` (false: cut short
// or corrupted), appended to `records`. A count below 0, or one larger than
// the bytes left hold records of at least `minRecordBytes`, is refused
// before anything is read.
template <typename T, typename ReadOne>
bool ReadBinaryRecords(QIODevice &device, qint64 minRecordBytes, QList<T> &records, ReadOne readOne)
{
    qint32 count = 0;
    if (ReadIntField(device, count) != 4 || count < 0
        || qint64(count) > (device.size() - device.pos()) / minRecordBytes)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        T record;
        if (!readOne(record))
            return false;
        records << record;
    }
    return true;
}
