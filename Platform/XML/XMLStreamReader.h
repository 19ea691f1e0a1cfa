#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLNode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

namespace platform {

// A pull reader of XML: element starts and ends and the text between them, one event per call,
// without building a tree. It reads bytes through libxml2's push parser, with the guards of
// XMLParser (no network, no document type definition loaded, entities bounded and never
// replaced: a reference reads as nothing), CDATA merged into text, adjacent texts merged and
// texts of white space only dropped.
//
// The same events come from a walk of an already parsed tree (a document or one element of
// it), so a format reader is written once over these events and serves bytes and trees alike.
class XMLStreamReader
{
public:
    enum class Event { None, StartElement, EndElement, Text, EndDocument, Invalid };

    struct Attribute
    {
        QString name; // qualified ("xsi:schemaLocation")
        QString namespaceURI;
        QString value;
    };

    struct NamespaceDeclaration
    {
        QString prefix; // empty for the default namespace
        QString namespaceURI;
    };

    // Reads the bytes as they come, decoded as the document declares.
    explicit XMLStreamReader(const QByteArray &data);
    // Walks the node and everything below it: a document node, or an element (which is then
    // at depth 0).
    explicit XMLStreamReader(const XMLNode &node);
    ~XMLStreamReader();
    XMLStreamReader(const XMLStreamReader &) = delete;
    XMLStreamReader &operator=(const XMLStreamReader &) = delete;

    // A reader of a text: its characters are read as they are, whatever encoding the
    // declaration it carries names (that was the encoding of the file it came from).
    static std::unique_ptr<XMLStreamReader> fromText(const QString &text);
    // A reader of the file's bytes; one that reports the read error at once when the file
    // cannot be read.
    static std::unique_ptr<XMLStreamReader> fromFile(const QString &path);

    // The next event; EndDocument at the end, Invalid (for good) when the input is not well
    // formed or breaks the guards.
    Event readNext();
    Event event() const { return _event; }

    bool isStartElement() const { return _event == Event::StartElement; }
    bool isEndElement() const { return _event == Event::EndElement; }
    bool atEnd() const { return _event == Event::EndDocument || _event == Event::Invalid; }

    // Of the current start or end element: the qualified name ("gpxdata:lap"), the local name,
    // the prefix and the namespace URI (empty when none).
    const QString &name() const;
    QString localName() const;
    QString prefix() const;
    const QString &namespaceURI() const;

    // The same as UTF-8, without building strings: for readers that match names and read
    // values event by event. The views stay valid until the next event.
    QByteArrayView localNameUtf8() const { return _localName; }
    QByteArrayView prefixUtf8() const { return _prefix; }
    QByteArrayView namespaceURIUtf8() const { return _namespaceURI; }

    // Of the current start element: its attributes in document order (namespace declarations
    // left out), one by qualified name (null when absent), and the namespaces it declares.
    const QList<Attribute> &attributes() const;
    QString attribute(QStringView name) const;
    bool hasAttribute(QStringView name) const;
    const QList<NamespaceDeclaration> &namespaceDeclarations() const;
    // The value of the attribute of that qualified name as UTF-8 into value (left as it is
    // when absent); whether the element has it.
    bool attributeUtf8(QByteArrayView name, QByteArray *value) const;
    // The same without copying it: the view lasts until the next event or the next attribute
    // asked for, whichever comes first.
    bool attributeUtf8(QByteArrayView name, QByteArrayView *value) const;

    // Of the current text.
    const QString &text() const;
    // The current text as UTF-8, valid until the next event.
    QByteArrayView textUtf8() const { return _event == Event::Text ? _textView : QByteArrayView(); }

    // Elements above the current event: the outermost element is at 0, its children and text
    // at 1.
    int depth() const { return _depth; }
    // The line of the current element or the first line of the current text; 0 when unknown.
    int line() const { return _line; }

    // The most bytes of UTF-8 a text may keep; -1 (the default) for no bound. A longer text is
    // cut while it streams in, before the last character that does not fit whole, and the rest
    // is passed over: a document with a huge text costs no more memory than the bound. Texts
    // read by readElementText count together.
    qsizetype textLimit() const { return _textLimit; }
    void setTextLimit(qsizetype bytes) { _textLimit = bytes; }
    // Whether the current text, or the last text read by readElementText, was cut.
    bool textWasCut() const { return _textCut; }

    // Whether what was read before a fault is given before the Invalid event (off by default:
    // then a fault ends the reading at once, and a reader sees only what a tree of the whole
    // document would have). A reader that keeps every element it has seen whole, as one of a
    // map extract cut short in its download does, sets it before the first event: every
    // element that ended before the fault then comes with its end, and the fault after it.
    bool readsUpToFault() const { return _readsUpToFault; }
    void setReadsUpToFault(bool readsUpToFault);

    // Reads on to the first start element; NO when the document ends (or breaks) before one.
    bool readToStartElement();
    // Reads on to the next start element inside the element whose start was read at `depth`,
    // at any depth below it; NO at that element's end or the end of the document.
    bool readNextStartElementInside(int depth);

    // From a start element: the text of everything inside it, read up to its end element.
    QString readElementText();
    // The same as UTF-8; the view stays valid until the next event.
    QByteArrayView readElementTextUtf8();
    // From a start element: reads up to its end element, keeping none of its texts.
    void skipCurrentElement();

    // The reason of an Invalid event (domain of XMLDocument, description naming the line).
    bool hasError() const { return !_error.isNull(); }
    const Error &error() const { return _error; }

    class Source;
    struct RawNode;

private:
    explicit XMLStreamReader(std::unique_ptr<Source> source);
    // Takes the names of the element the source gave.
    void setElementNames(const RawNode &node);
    // Reads the attributes of the current start element from the source on first use.
    void readAttributes() const;

    std::unique_ptr<Source> _source;
    // Texts are merged across the nodes that read as nothing (comments, entity references):
    // the node after a text is read ahead and kept here.
    std::unique_ptr<RawNode> _pending;
    bool _hasPending = false;
    Event _event = Event::None;
    // The names as the source keeps them (interned by libxml2's parser, or the tree's own), split as
    // the qualified name reads: a name of an undeclared prefix ("a:b") has no namespace and
    // still a prefix and a local name.
    QByteArrayView _localName;
    QByteArrayView _prefix;
    QByteArrayView _namespaceURI;
    QByteArray _textBytes;   // a text merged from several or cut at the limit
    QByteArrayView _textView; // the current text: in the source, or in _textBytes
    QByteArray _elementText; // what readElementTextUtf8 gathers
    int _depth = 0;
    int _line = 0;
    Error _error;
    qsizetype _textLimit = -1;
    bool _textCut = false;
    bool _readsUpToFault = false;

    // Strings and attribute lists are built only when asked for, once per event.
    enum Built : unsigned { NameBuilt = 1, NamespaceBuilt = 2, TextBuilt = 4, AttributesBuilt = 8 };
    mutable unsigned _built = 0;
    mutable QString _name;
    mutable QString _namespaceURIString;
    mutable QString _text;
    mutable QList<Attribute> _attributes;
    mutable QList<NamespaceDeclaration> _namespaces;
};

} // namespace platform
