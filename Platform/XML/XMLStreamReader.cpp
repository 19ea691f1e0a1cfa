#include "Platform/XML/XMLStreamReader.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLParser.h"
#include "Platform/XML/XMLTree.h"

#include <libxml/xmlreader.h>

#include <climits>

namespace platform {

namespace {

QString fromXml(const xmlChar *value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

Error parseError(int code, int line, const QString &message)
{
    return Error::withDescription(XMLDocument::ErrorDomain, code,
                                  QStringLiteral("XML error at line %1: %2").arg(QString::number(line), message));
}

QString qualifiedName(const xmlChar *prefix, const xmlChar *localName)
{
    if (prefix && *prefix)
        return fromXml(prefix) + QLatin1Char(':') + fromXml(localName);
    return fromXml(localName);
}

bool isBlank(const QString &text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace

// One node as a source sees it, before texts are merged.
struct XMLStreamReader::RawNode
{
    enum class Kind { Start, End, Text, Done, Failed };
    Kind kind = Kind::Done;
    QString name;
    QString namespaceURI;
    QList<XMLStreamReader::Attribute> attributes;
    QList<XMLStreamReader::NamespaceDeclaration> namespaces;
    QString text;
    int depth = 0;
    int line = 0;
    Error error;
};

class XMLStreamReader::Source
{
public:
    virtual ~Source() = default;
    virtual RawNode next() = 0;
};

using RawNode = XMLStreamReader::RawNode;

namespace {

// The bytes through libxml2's text reader, which keeps only the nodes around the one it
// stands on.
class TextReaderSource final : public XMLStreamReader::Source
{
public:
    explicit TextReaderSource(const QByteArray &data)
        : _data(data)
    {
        XMLTree::initialize();
        XMLParser::Failure failure;
        if (!XMLParser::checkEntities(_data, &failure)) {
            _failure = parseError(failure.code, failure.line, failure.message);
            return;
        }
        if (_data.size() > INT_MAX) {
            _failure = parseError(XML_ERR_DOCUMENT_END, 0, QStringLiteral("The document is larger than libxml2 reads"));
            return;
        }
        constexpr int Options = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR
                                | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
        _reader = xmlReaderForMemory(_data.constData(), int(_data.size()), nullptr, nullptr, Options);
        if (!_reader) {
            _failure = parseError(XML_ERR_NO_MEMORY, 0, QStringLiteral("Out of memory"));
            return;
        }
        xmlTextReaderSetStructuredErrorHandler(_reader, &TextReaderSource::recordError, this);
    }

    ~TextReaderSource() override
    {
        if (_reader)
            xmlFreeTextReader(_reader);
    }

    RawNode next() override
    {
        if (_pendingEnd) {
            _pendingEnd = false;
            RawNode end = _lastStart;
            end.kind = RawNode::Kind::End;
            end.attributes.clear();
            end.namespaces.clear();
            return end;
        }
        for (;;) {
            if (!_reader || !_failure.isNull())
                return failed();
            const int status = xmlTextReaderRead(_reader);
            if (status == 0)
                return _failure.isNull() ? RawNode{} : failed();
            if (status < 0 || !_failure.isNull())
                return failed();
            switch (xmlTextReaderNodeType(_reader)) {
            case XML_READER_TYPE_ELEMENT:
                return startElement();
            case XML_READER_TYPE_END_ELEMENT: {
                RawNode end;
                end.kind = RawNode::Kind::End;
                fillElement(end);
                end.line = _openLines.isEmpty() ? end.line : _openLines.takeLast();
                return end;
            }
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
                RawNode text;
                text.kind = RawNode::Kind::Text;
                text.text = fromXml(xmlTextReaderConstValue(_reader));
                text.depth = xmlTextReaderDepth(_reader);
                text.line = currentLine();
                return text;
            }
            default:
                // Comments, processing instructions, the document type and entity references:
                // none of them is content.
                break;
            }
        }
    }

private:
    static void recordError(void *context, xmlError *error)
    {
        auto *self = static_cast<TextReaderSource *>(context);
        if (self->_failure.isNull() && error && error->level >= XML_ERR_ERROR)
            self->_failure = parseError(error->code, error->line,
                                        error->message ? QString::fromUtf8(error->message).trimmed()
                                                       : QStringLiteral("The document could not be parsed"));
    }

    RawNode failed()
    {
        if (_reader && !_reparsed) {
            // The text reader reads ahead in pieces and at the end of its input tells some faults
            // by what follows them ("Extra content" for a root left open); the document parser
            // names the fault and its line as every other reader does.
            _reparsed = true;
            XMLParser::Failure failure;
            if (xmlDocPtr doc = XMLParser::parse(_data, &failure))
                xmlFreeDoc(doc);
            else
                _failure = parseError(failure.code, failure.line, failure.message);
        }
        RawNode node;
        node.kind = RawNode::Kind::Failed;
        node.error = _failure.isNull()
                         ? parseError(XML_ERR_DOCUMENT_END, 0, QStringLiteral("The document could not be parsed"))
                         : _failure;
        return node;
    }

    int currentLine() const
    {
        xmlNodePtr node = xmlTextReaderCurrentNode(_reader);
        return node ? int(xmlGetLineNo(node)) : 0;
    }

    void fillElement(RawNode &node) const
    {
        node.name = qualifiedName(xmlTextReaderConstPrefix(_reader), xmlTextReaderConstLocalName(_reader));
        node.namespaceURI = fromXml(xmlTextReaderConstNamespaceUri(_reader));
        node.depth = xmlTextReaderDepth(_reader);
        node.line = currentLine();
    }

    RawNode startElement()
    {
        RawNode start;
        start.kind = RawNode::Kind::Start;
        fillElement(start);
        const bool empty = xmlTextReaderIsEmptyElement(_reader) == 1;
        while (xmlTextReaderMoveToNextAttribute(_reader) == 1) {
            const QString value = fromXml(xmlTextReaderConstValue(_reader));
            if (xmlTextReaderIsNamespaceDecl(_reader) == 1) {
                const xmlChar *prefix = xmlTextReaderConstPrefix(_reader);
                // "xmlns" declares the default namespace, "xmlns:gpxdata" a prefix.
                start.namespaces.append({prefix ? fromXml(xmlTextReaderConstLocalName(_reader)) : QString(), value});
            } else {
                start.attributes.append(
                    {qualifiedName(xmlTextReaderConstPrefix(_reader), xmlTextReaderConstLocalName(_reader)),
                     fromXml(xmlTextReaderConstNamespaceUri(_reader)), value});
            }
        }
        xmlTextReaderMoveToElement(_reader);
        if (empty) {
            _pendingEnd = true;
            _lastStart = start;
        } else {
            _openLines.append(start.line);
        }
        return start;
    }

    QByteArray _data; // the reader reads it in place
    xmlTextReaderPtr _reader = nullptr;
    Error _failure;
    bool _pendingEnd = false; // "<a/>" gives one node; it still has an end
    RawNode _lastStart;
    // The lines of the open elements, for their ends: past line 65535 libxml2 finds an
    // element's line through its first text, which the reader has freed by then.
    QList<int> _openLines;
    bool _reparsed = false;
};

// A walk of a parsed tree in document order.
class TreeWalkSource final : public XMLStreamReader::Source
{
public:
    explicit TreeWalkSource(const XMLNode &node, xmlNodePtr start)
        : _keep(node)
        , _start(start)
    {
        if (!start) {
            _done = true;
        } else if (start->type == XML_DOCUMENT_NODE || start->type == XML_HTML_DOCUMENT_NODE) {
            _current = start->children;
            _baseDepth = 0;
            _done = !_current;
        } else {
            _current = start;
            _baseDepth = 0;
        }
        _depth = _baseDepth;
    }

    RawNode next() override
    {
        while (!_done) {
            xmlNodePtr node = _current;
            if (_leaving) {
                // The end of node; then its next sibling, or the end of its parent.
                RawNode end = element(node, RawNode::Kind::End);
                advanceFrom(node);
                return end;
            }
            switch (node->type) {
            case XML_ELEMENT_NODE: {
                RawNode start = element(node, RawNode::Kind::Start);
                if (node->children) {
                    _current = node->children;
                    ++_depth;
                } else {
                    _leaving = true;
                }
                return start;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: {
                RawNode text;
                text.kind = RawNode::Kind::Text;
                text.text = fromXml(node->content);
                text.depth = _depth;
                text.line = int(xmlGetLineNo(node));
                advanceFrom(node);
                return text;
            }
            default:
                advanceFrom(node);
                break;
            }
        }
        return {};
    }

private:
    RawNode element(xmlNodePtr node, RawNode::Kind kind) const
    {
        RawNode out;
        out.kind = kind;
        out.name = qualifiedName(node->ns ? node->ns->prefix : nullptr, node->name);
        out.namespaceURI = node->ns ? fromXml(node->ns->href) : QString();
        out.depth = _depth;
        out.line = int(xmlGetLineNo(node));
        if (kind == RawNode::Kind::Start) {
            for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
                out.namespaces.append({fromXml(ns->prefix), fromXml(ns->href)});
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                xmlChar *value = xmlNodeListGetString(node->doc, attribute->children, 1);
                out.attributes.append({qualifiedName(attribute->ns ? attribute->ns->prefix : nullptr, attribute->name),
                                       attribute->ns ? fromXml(attribute->ns->href) : QString(), fromXml(value)});
                xmlFree(value);
            }
        }
        return out;
    }

    // Moves past a node whose events are given: to its next sibling, else to its parent's end.
    void advanceFrom(xmlNodePtr node)
    {
        _leaving = false;
        if (node == _start) {
            _done = true;
            return;
        }
        if (node->next) {
            _current = node->next;
            return;
        }
        xmlNodePtr parent = node->parent;
        if (!parent || (parent == _start && parent->type != XML_ELEMENT_NODE)) {
            _done = true;
            return;
        }
        _current = parent;
        --_depth;
        _leaving = true;
    }

    XMLNode _keep; // keeps the tree alive
    xmlNodePtr _start;
    xmlNodePtr _current = nullptr;
    int _baseDepth = 0;
    int _depth = 0;
    bool _leaving = false; // at the end of _current rather than its start
    bool _done = false;
};

// A reader that has nothing to read but the reason why.
class FailedSource final : public XMLStreamReader::Source
{
public:
    explicit FailedSource(Error error)
        : _error(std::move(error))
    {
    }

    RawNode next() override
    {
        RawNode node;
        node.kind = RawNode::Kind::Failed;
        node.error = _error;
        return node;
    }

private:
    Error _error;
};

} // namespace

XMLStreamReader::XMLStreamReader(const QByteArray &data)
    : _source(std::make_unique<TextReaderSource>(data))
{
}

XMLStreamReader::XMLStreamReader(const XMLNode &node)
    : _source(std::make_unique<TreeWalkSource>(node, node._node))
{
}

XMLStreamReader::XMLStreamReader(std::unique_ptr<Source> source)
    : _source(std::move(source))
{
}

XMLStreamReader::~XMLStreamReader() = default;

std::unique_ptr<XMLStreamReader> XMLStreamReader::fromFile(const QString &path)
{
    Error error;
    const QByteArray data = FileData::read(path, &error);
    if (data.isNull())
        return std::unique_ptr<XMLStreamReader>(new XMLStreamReader(std::make_unique<FailedSource>(error)));
    return std::make_unique<XMLStreamReader>(data);
}

XMLStreamReader::Event XMLStreamReader::readNext()
{
    if (atEnd())
        return _event;
    for (;;) {
        RawNode node;
        if (_pending) {
            node = std::move(*_pending);
            _pending.reset();
        } else {
            node = _source->next();
        }
        if (node.kind == RawNode::Kind::Text) {
            // Texts that follow one another are one text.
            for (RawNode after = _source->next();; after = _source->next()) {
                if (after.kind != RawNode::Kind::Text) {
                    _pending = std::make_unique<RawNode>(std::move(after));
                    break;
                }
                node.text += after.text;
            }
            if (isBlank(node.text))
                continue;
        }
        _name.clear();
        _namespaceURI.clear();
        _attributes.clear();
        _namespaces.clear();
        _text.clear();
        _depth = node.depth;
        _line = node.line;
        switch (node.kind) {
        case RawNode::Kind::Start:
        case RawNode::Kind::End:
            _name = std::move(node.name);
            _namespaceURI = std::move(node.namespaceURI);
            _attributes = std::move(node.attributes);
            _namespaces = std::move(node.namespaces);
            _event = node.kind == RawNode::Kind::Start ? Event::StartElement : Event::EndElement;
            break;
        case RawNode::Kind::Text:
            _text = std::move(node.text);
            _event = Event::Text;
            break;
        case RawNode::Kind::Done:
            _event = Event::EndDocument;
            break;
        case RawNode::Kind::Failed:
            _error = node.error;
            _event = Event::Invalid;
            break;
        }
        return _event;
    }
}

QString XMLStreamReader::localName() const
{
    const qsizetype colon = _name.indexOf(QLatin1Char(':'));
    return colon < 0 ? _name : _name.mid(colon + 1);
}

QString XMLStreamReader::prefix() const
{
    const qsizetype colon = _name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : _name.left(colon);
}

QString XMLStreamReader::attribute(QStringView name) const
{
    for (const Attribute &attribute : _attributes)
        if (attribute.name == name)
            return attribute.value;
    return {};
}

bool XMLStreamReader::hasAttribute(QStringView name) const
{
    for (const Attribute &attribute : _attributes)
        if (attribute.name == name)
            return true;
    return false;
}

QString XMLStreamReader::readElementText()
{
    if (_event != Event::StartElement)
        return {};
    const int depth = _depth;
    QString text;
    while (readNext() != Event::EndDocument && _event != Event::Invalid) {
        if (_event == Event::Text)
            text += _text;
        else if (_event == Event::EndElement && _depth == depth)
            break;
    }
    return text;
}

void XMLStreamReader::skipCurrentElement()
{
    if (_event != Event::StartElement)
        return;
    const int depth = _depth;
    while (readNext() != Event::EndDocument && _event != Event::Invalid)
        if (_event == Event::EndElement && _depth == depth)
            break;
}

} // namespace platform
