#pragma once

#include "MRExchangeXMLNames.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

// What the exchange readers share while they walk a document event by event: the reader and
// the root's names, and the small steps every element reader takes.
class MRExchangeEventReader
{
public:
    // The most bytes of UTF-8 a text of an exchange file keeps: a name or description beyond it
    // is cut at a character boundary while it streams in, so a file with a huge text reads in
    // bounded memory. Only a list of coordinates may be longer.
    static constexpr qsizetype MaximumTextLength = 64 * 1024;

protected:
    // How the tag search matches a tag with an element's name.
    enum class TagMatch {
        QualifiedName, // as written, prefix included ("gpxtpx:hr")
        LocalName,     // without the prefix, whatever the file calls its namespace
        // An extension's tag ("gpxtpx:hr"): as written, or by the namespace its usual prefix
        // stands for under whatever prefix the file binds it to ("ns3:hr")
        ExtensionName,
    };

    explicit MRExchangeEventReader(platform::XMLStreamReader &reader);
    // For reading elements of a document whose root declares these names.
    MRExchangeEventReader(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Lifts the bound on texts while it lives, for the one text that may be long.
    class WholeTexts
    {
    public:
        explicit WholeTexts(platform::XMLStreamReader &reader)
            : _reader(reader)
            , _limit(reader.textLimit())
        {
            _reader.setTextLimit(-1);
        }
        ~WholeTexts() { _reader.setTextLimit(_limit); }
        WholeTexts(const WholeTexts &) = delete;
        WholeTexts &operator=(const WholeTexts &) = delete;

    private:
        platform::XMLStreamReader &_reader;
        qsizetype _limit;
    };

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

    // The same as UTF-8, for the values of every point: the text view stays valid until the
    // next event; a tag's value is set when its text is not empty, as a null string is left.
    QByteArrayView readTextUtf8();
    // The text without white space at either end, as QString::trimmed takes it; the view is
    // of the text or, when characters beyond ASCII had to be looked at, of the buffer.
    static QByteArrayView trimmedUtf8(QByteArrayView text, QByteArray *buffer);
    // Tags are in ASCII, as written in code.
    void readTags(std::initializer_list<std::pair<QByteArrayView, QByteArray *>> tags, TagMatch match);

    // Seconds since the reference date of an ISO 8601 text; nothing when it does not read.
    static std::optional<double> timeOf(const QString &text);
    static std::optional<double> timeOf(QByteArrayView utf8);

    platform::XMLStreamReader &_reader;
    MRExchangeXMLNames _names;

    // Whether the element the reader stands on is the extension's tag, as TagMatch::ExtensionName.
    bool isExtensionTag(QStringView tag) const;
    // The same by the namespace alone: the local name, in a namespace the tag's prefix stands for.
    bool isInExtensionNamespace(QStringView tag) const;

    // Whether the element the reader stands on is the tag, in ASCII, as the tag search matches.
    bool isTag(QByteArrayView tag, TagMatch match) const;

private:
    bool isTag(QStringView tag, TagMatch match) const;

    QByteArray _trimmed; // a text trimmed of white space beyond ASCII
};
