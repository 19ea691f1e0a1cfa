#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLNode.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The walk of an XML document that the TCX, KML, PWX and OpenLS importers share: they read a
// file's bytes in one pass over its events without building a tree, and the entry points that
// are handed elements of a parsed tree walk the same events, so both read alike.
//
// The importers' queries are XPath steps without prefix ("Trackpoint"), which the XML layer
// tries once more in the root element's default namespace, and steps with a prefix the root
// declares ("gx:Track", "gml:pos"). The walk matches names the same way: an unprefixed step is
// the local name in no namespace or in the root's default namespace (under any prefix); a
// prefixed step is the local name in the namespace the root declares for that prefix, whatever
// prefix the element itself is written with. Where a query takes the last match, the importers
// keep overwriting a value as they meet matches.
class DocumentImporterEventReader
{
public:
    // The namespaces the queries resolve against: the root element's declarations.
    struct Namespaces
    {
        QByteArray defaultURI;
        QList<std::pair<QByteArray, QByteArray>> prefixed; // prefix, URI
    };

    // The most bytes of UTF-8 a text keeps: a name or description beyond it is cut while it
    // streams in, so a hostile file with a huge text reads in bounded memory. Only lists of
    // coordinates are read whole (readWholeText).
    static constexpr qsizetype MaximumTextLength = 64 * 1024;

    // Reads the bytes.
    explicit DocumentImporterEventReader(const QByteArray &data);
    // Walks the element (or document) and everything below it, with the namespaces of the root
    // element of the document it belongs to.
    explicit DocumentImporterEventReader(const platform::XMLNode &node);
    ~DocumentImporterEventReader();
    DocumentImporterEventReader(const DocumentImporterEventReader &) = delete;
    DocumentImporterEventReader &operator=(const DocumentImporterEventReader &) = delete;

    // Moves to the first element: the root of bytes, whose declarations become the namespaces,
    // or the element walked. False when there is none (empty or broken input).
    bool toFirstElement();
    // From inside the element at the depth: moves to the start of its next child element and
    // answers true; false at the element's end (or at the end of the input). A child the
    // caller did not read is passed over whole.
    bool toNextChild(int depth);
    int depth() const { return _reader->depth(); }

    // Whether the element the walk stands on is named by an unprefixed step.
    bool isStep(QByteArrayView localName) const;
    // Whether it is named by a step with a prefix the root declares ("gx", "Track").
    bool isPrefixedStep(QByteArrayView prefix, QByteArrayView localName) const;
    // Whether its name as written, prefix included, is the name ("gx:coord").
    bool isQualifiedName(QByteArrayView name) const;

    // The attribute of the current start element by its name as written; null when absent.
    QString attribute(QStringView name) const { return _reader->attribute(name); }
    // From a start element: its text trimmed of white space at both ends, read up to its end.
    // An element without text gives an empty text, never a null one.
    QString readText();
    // The same without the bound on the text's length.
    QString readWholeText();
    // From a start element: passes over it up to its end.
    void skipElement() { _reader->skipCurrentElement(); }
    // Reads the rest of the input, which has to be well formed as well; false when it is not
    // (or when there was no element at all).
    bool readToEnd();

    // Whether the input broke off as not well-formed XML (or broke the reader's guards); what
    // was read before the fault is to be dropped.
    bool failed() const { return _reader->event() == platform::XMLStreamReader::Event::Invalid; }
    // Why: the reader's error, or an error of the XML layer for input without any element.
    platform::Error error() const;
    bool hadElement() const { return _hadElement; }

    const Namespaces &namespaces() const { return _namespaces; }
    // The root declarations of the document the node belongs to.
    static Namespaces namespacesOfDocumentOf(const platform::XMLNode &node);

    // The number at the start of a text (after white space), as the XML layer reads numbers;
    // nothing when no finite number stands there.
    static std::optional<double> numberOfText(QStringView text);

private:
    std::unique_ptr<platform::XMLStreamReader> _reader;
    Namespaces _namespaces;
    bool _walksTree = false;
    bool _hadElement = false;
};
