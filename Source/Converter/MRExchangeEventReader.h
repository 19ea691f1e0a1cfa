#pragma once

#include "MRExchangeXMLNames.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// What the exchange readers share while they walk a document event by event: the reader and
// the root's names, and the small steps every element reader takes.
class MRExchangeEventReader
{
protected:
    // How the tag search matches a tag with an element's name.
    enum class TagMatch {
        QualifiedName, // as written, prefix included ("gpxtpx:hr")
        LocalName,     // without the prefix, whatever the file calls its namespace
    };

    explicit MRExchangeEventReader(platform::XMLStreamReader &reader);
    // For reading elements of a document whose root declares these names.
    MRExchangeEventReader(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Moves to the first start element; false when there is none.
    bool toFirstElement();
    // From inside the element at the depth: moves to the next start element below it; false at
    // its end (or at the end of the input).
    bool toNextElementInside(int depth);
    bool isChild(int parentDepth, QStringView step) const;
    // From a start element: its text, trimmed, read up to its end.
    QString readText();
    // From a start element: the trimmed text of the first element inside it (at any depth)
    // matching each tag, read up to the element's end. A value already set is kept.
    void readTags(const QList<QPair<QStringView, QString *>> &tags, TagMatch match);

    // Seconds since the reference date of an ISO 8601 text; nothing when it does not read.
    static std::optional<double> timeOf(const QString &text);

    platform::XMLStreamReader &_reader;
    MRExchangeXMLNames _names;
};
