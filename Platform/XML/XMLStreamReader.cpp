#include "Platform/XML/XMLStreamReader.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/Foundation/XMLParser.h"
#include "Platform/Foundation/XMLTree.h"

#include <QFile>

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <ucontext.h>

// The sanitizers are told when the parser's stack is switched to and from (gcc and clang say
// that they are on in different words).
#if defined(__SANITIZE_ADDRESS__)
#define XML_READER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XML_READER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define XML_READER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XML_READER_THREAD_SANITIZER 1
#endif
#endif
#if defined(XML_READER_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(XML_READER_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

#include <climits>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Whether the bytes up to their terminating zero are the start of the name, and where the
// name goes on after them (-1 when they are not): read without measuring them first, and no
// further than the first byte that differs.
qsizetype afterStart(const xmlChar *bytes, QByteArrayView name)
{
    qsizetype i = 0;
    for (; bytes[i] != 0; ++i)
        if (i == name.size() || bytes[i] != static_cast<unsigned char>(name[i]))
            return -1;
    return i;
}

// Whether the qualified name of prefix and local name is the name.
bool isQualifiedName(const xmlChar *prefix, const xmlChar *localName, QByteArrayView name)
{
    qsizetype localStart = 0;
    if (prefix && *prefix) {
        const qsizetype colon = afterStart(prefix, name);
        if (colon < 0 || colon == name.size() || name[colon] != ':')
            return false;
        localStart = colon + 1;
    }
    const QByteArrayView local = name.sliced(localStart);
    return afterStart(localName, local) == local.size();
}

// Keeps the bytes in the array, reusing its memory: a text per event is copied here, and
// the array's general insertion costs more than the copy.
void setBytes(QByteArray *array, QByteArrayView bytes)
{
    array->resize(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(array->data(), bytes.data(), size_t(bytes.size()));
}

QByteArrayView viewOf(const xmlChar *value)
{
    return value ? QByteArrayView(reinterpret_cast<const char *>(value)) : QByteArrayView();
}

bool isBlank(const QString &text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// The same test on the UTF-8 text; only a text with characters beyond ASCII is decoded.
bool isBlank(QByteArrayView text)
{
    bool ascii = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            ascii = false;
        else if (byte != ' ' && (byte < '\t' || byte > '\r'))
            return false;
    }
    return ascii || isBlank(QString::fromUtf8(text));
}

// The length of the text without a character cut short at its end.
qsizetype wholeCharactersLength(QByteArrayView text)
{
    const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    qsizetype lead = text.size();
    while (lead > 0 && text.size() - lead < 3 && isContinuation(text[lead - 1]))
        --lead;
    if (lead == 0)
        return text.size();
    --lead;
    const auto byte = static_cast<unsigned char>(text[lead]);
    const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return lead + length <= text.size() ? text.size() : lead;
}

// Appends the text within the limit (-1 for none); once a text had to be cut, nothing more is
// appended, so that what is kept is always the beginning.
void appendWithin(QByteArray *into, QByteArrayView text, qsizetype limit, bool *cut)
{
    if (*cut)
        return;
    if (limit < 0 || into->size() + text.size() <= limit) {
        into->append(text);
        return;
    }
    *cut = true;
    into->append(text.first(std::max<qsizetype>(limit - into->size(), 0)));
    into->truncate(wholeCharactersLength(QByteArrayView(*into)));
}

} // namespace

// One node as a source sees it, before texts are merged. Names last at least up to the end of
// their element; the text only up to the source's next node.
struct XMLStreamReader::RawNode
{
    enum class Kind { Start, End, Text, Done, Failed };
    Kind kind = Kind::Done;
    QByteArrayView localName;
    QByteArrayView prefix;
    QByteArrayView namespaceURI;
    QByteArrayView text;
    int depth = 0;
    int line = 0;

    // The names as the qualified name reads: a name of an undeclared prefix ("a:b") comes
    // whole and splits at its first colon.
    void setNames(const xmlChar *local, const xmlChar *declaredPrefix)
    {
        localName = viewOf(local);
        prefix = viewOf(declaredPrefix);
        if (!prefix.isEmpty())
            return;
        prefix = {};
        if (const qsizetype colon = localName.indexOf(':'); colon >= 0) {
            prefix = localName.first(colon);
            localName = localName.sliced(colon + 1);
        }
    }
};

class XMLStreamReader::Source
{
public:
    virtual ~Source() = default;
    // The next node, held by the source until it is asked for the one after.
    virtual const RawNode &next() = 0;
    // Of the start element the source gave last, while it stands on it.
    virtual void readAttributes(QList<Attribute> *attributes, QList<NamespaceDeclaration> *namespaces) = 0;
    // The value where the source keeps it, or in a buffer of the source's until the next call.
    virtual bool attributeUtf8(QByteArrayView name, QByteArrayView *value) = 0;
    // The reason of a Failed node.
    virtual Error error() const = 0;
    // Whether the text the source gave last is whole (the node after it is at hand and is no
    // text) and its bytes stay where they are until the source reads on: then the reader
    // takes the text where it is instead of gathering it.
    virtual bool lastTextIsWhole() const { return false; }
    // Whether the nodes read before a fault are given before it (see XMLStreamReader).
    virtual void setReadsUpToFault(bool) {}
};

using RawNode = XMLStreamReader::RawNode;

namespace {

// The bytes through libxml2's document parser, with handlers of our own in place of the ones
// that build a tree. The parser runs on a stack of its own and is handed the bytes a piece at a
// time as it asks for them: each piece gives a batch of nodes, kept in buffers that are reused
// from batch to batch and read out one by one before the parser is let on to the next piece.
// (The push parser would do without the second stack, but it looks ahead at every node for the
// node's end and copies every byte twice: on a long recording that was a tenth of the whole read.)
//
// Names and namespaces are interned in the parser's dictionary and live as long as the parser;
// texts and attribute values are copied, as the parser's own buffer moves on.
class ParserSource final : public XMLStreamReader::Source
{
public:
    ParserSource(const QByteArray &data, XMLParser::Input input)
        : _data(data)
        , _input(input)
    {
        XMLTree::initialize();
        XMLParser::Failure failure;
        if (!XMLParser::checkEntities(_data, &failure, _input)) {
            _failure = parseError(failure.code, failure.line, failure.message);
            return;
        }
        if (_data.size() > INT_MAX) {
            _failure = parseError(XML_ERR_DOCUMENT_END, 0, QStringLiteral("The document is larger than libxml2 reads"));
            return;
        }
        start();
    }

    // The first bytes of a file whose entities have been checked (it declares none), and the
    // file open after them: the rest is read a piece at a time as the parser takes it, so the
    // file is never held whole.
    ParserSource(const QByteArray &head, std::unique_ptr<QFile> file, const QString &path)
        : _data(head)
        , _input(XMLParser::Input::FileBytes)
        , _file(std::move(file))
        , _path(path)
    {
        XMLTree::initialize();
        start();
    }

    void start()
    {
        // The parser reads the encoding from the first bytes, as it reads a file.
        _context = xmlCreateIOParserCtxt(nullptr, nullptr, &ParserSource::readInput, nullptr, this,
                                         XML_CHAR_ENCODING_NONE);
        if (!_context) {
            _failure = parseError(XML_ERR_NO_MEMORY, 0, QStringLiteral("Out of memory"));
            return;
        }
        xmlCtxtUseOptions(_context, XMLParser::optionsFor(_input));
        _context->_private = this;
        // The document type definition is still read into the parser's document by libxml2's
        // own handlers: entities must be known to be refused or read as nothing, and the
        // declared content of elements says which white space is blank.
        xmlSAXHandler *sax = _context->sax;
        sax->startElementNs = &ParserSource::startElement;
        sax->endElementNs = &ParserSource::endElement;
        sax->characters = &ParserSource::characters;
        // Told apart from characters, so that the parser asks which white space is blank.
        sax->ignorableWhitespace = &ParserSource::ignorableWhitespace;
        sax->cdataBlock = nullptr; // CDATA comes as characters
        sax->comment = &ParserSource::otherNode;
        sax->processingInstruction = &ParserSource::processingInstruction;
        sax->reference = &ParserSource::reference;
        sax->serror = &ParserSource::recordError;
        _open.reserve(32);
        _nodes.resize(32);
    }

    ~ParserSource() override
    {
        if (!_context)
            return;
        if (_parserStarted && !_parserDone) {
            // Told that the bytes end, the parser comes to its end at once and leaves nothing
            // of its own on its stack.
            _draining = true;
            switchToParser();
        }
#if defined(XML_READER_THREAD_SANITIZER)
        if (_parserFiber)
            __tsan_destroy_fiber(_parserFiber);
#endif
        _context->node = nullptr; // ours, not the document's
        if (_context->myDoc)
            xmlFreeDoc(_context->myDoc);
        _context->myDoc = nullptr;
        xmlFreeParserCtxt(_context);
    }

    const RawNode &next() override
    {
        for (;;) {
            // A fault ends the reading at once, before the nodes of its piece that came before
            // it: a reference to an entity that is not declared leaves no text behind. Unless
            // those nodes are asked for: nothing is queued after a fault, so they all came
            // before it.
            if (!_context)
                return given(failed());
            const bool faulted = !_failure.isNull();
            if (faulted && !_readsUpToFault)
                return given(failed());
            if (_next < _queue.size()) {
                // Given where it is queued, which lasts until the parser is fed again.
                Queued &queued = _queue[_next];
                if (queued.node.kind == RawNode::Kind::Start)
                    _lastStart = _next;
                else if (queued.node.kind == RawNode::Kind::Text)
                    queued.node.text = QByteArrayView(_texts.data() + queued.textStart, qsizetype(queued.textSize));
                ++_next;
                return queued.node;
            }
            if (faulted)
                return given(failed());
            if (_finished)
                return given({});
            feed();
        }
    }

    void setReadsUpToFault(bool readsUpToFault) override { _readsUpToFault = readsUpToFault; }

    bool lastTextIsWhole() const override
    {
        // The queue holds the batch until the parser is fed again, which only the end of the
        // queue makes it; after a fault the reading goes the long way.
        return _failure.isNull() && _next < _queue.size() && _queue[_next].node.kind != RawNode::Kind::Text;
    }

    void readAttributes(QList<XMLStreamReader::Attribute> *attributes,
                        QList<XMLStreamReader::NamespaceDeclaration> *namespaces) override
    {
        const Queued *start = lastStart();
        if (!start)
            return;
        for (std::size_t i = start->namespaceStart; i < start->namespaceStart + start->namespaceCount; ++i)
            namespaces->append({fromXml(_namespaces[i].prefix), fromXml(_namespaces[i].uri)});
        for (std::size_t i = start->attributeStart; i < start->attributeStart + start->attributeCount; ++i) {
            const QueuedAttribute &attribute = _attributes[i];
            attributes->append({qualifiedName(attribute.prefix, attribute.localName), fromXml(attribute.uri),
                                QString::fromUtf8(valueOf(attribute, &_decoded))});
        }
    }

    bool attributeUtf8(QByteArrayView name, QByteArrayView *value) override
    {
        const Queued *start = lastStart();
        if (!start)
            return false;
        for (std::size_t i = start->attributeStart; i < start->attributeStart + start->attributeCount; ++i) {
            const QueuedAttribute &attribute = _attributes[i];
            if (isQualifiedName(attribute.prefix, attribute.localName, name)) {
                *value = valueOf(attribute, &_decoded);
                return true;
            }
        }
        return false;
    }

    Error error() const override { return _failure; }

private:
    static constexpr qsizetype Piece = 64 * 1024;
    // The parser's own stack: it nests deeper only through entities, which are bounded.
    static constexpr std::size_t StackSize = 1024 * 1024;

    struct Queued
    {
        // Without the text, whose bytes may still move while the batch grows.
        RawNode node;
        // A text's bytes in _texts; a start element's attributes and declarations.
        std::size_t textStart;
        std::size_t textSize;
        std::size_t attributeStart;
        std::size_t attributeCount;
        std::size_t namespaceStart;
        std::size_t namespaceCount;
    };

    struct QueuedAttribute
    {
        const xmlChar *localName;
        const xmlChar *prefix;
        const xmlChar *uri;
        std::size_t valueStart; // in _values
        std::size_t valueSize;
        bool hasReference; // written with "&": entity and character references stay in it
    };

    struct QueuedNamespace
    {
        const xmlChar *prefix;
        const xmlChar *uri;
    };

    // An element the parser is inside: its start, which its end repeats.
    struct Open
    {
        RawNode start;
        const xmlChar *uri; // as the parser gave it, to know it again in the children
    };

    // Stand-ins for an element's first and last child: text, or anything else.
    static xmlNode *textChild()
    {
        static xmlNode node = [] {
            xmlNode text{};
            text.type = XML_TEXT_NODE;
            return text;
        }();
        return &node;
    }

    static xmlNode *otherChild()
    {
        static xmlNode node = [] {
            xmlNode other{};
            other.type = XML_COMMENT_NODE;
            return other;
        }();
        return &node;
    }

    // The source of the parser's callbacks, or null when they are not for it: the parser
    // also reads the text of an entity through them, in a context of its own, and nothing
    // is taken after a failure.
    static ParserSource *sourceOf(void *context)
    {
        auto *parser = static_cast<xmlParserCtxtPtr>(context);
        auto *self = static_cast<ParserSource *>(parser->_private);
        return self && self->_context == parser && self->_failure.isNull() && !self->_draining ? self : nullptr;
    }

    static void startElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri,
                             int namespaceCount, const xmlChar **namespaces, int attributeCount, int defaultedCount,
                             const xmlChar **attributes)
    {
        ParserSource *self = sourceOf(context);
        if (!self)
            return;
        self->addChild(otherChild());
        // Filled where it is queued: a node is copied no more than it must be.
        Queued &start = self->_queue.emplace_back();
        RawNode &node = start.node;
        node.kind = RawNode::Kind::Start;
        node.setNames(localName, prefix);
        // Children are mostly in their parent's namespace: its name is not measured again.
        node.namespaceURI = !self->_open.empty() && self->_open.back().uri == uri ? self->_open.back().start.namespaceURI
                                                                                  : viewOf(uri);
        node.depth = int(self->_open.size());
        node.line = self->_context->input ? self->_context->input->line : 0;
        start.namespaceStart = self->_namespaces.size();
        start.namespaceCount = std::size_t(std::max(namespaceCount, 0));
        for (int i = 0; i < namespaceCount; ++i)
            self->_namespaces.push_back({namespaces[2 * i], namespaces[2 * i + 1]});
        // Attributes the document type definition adds are left out, as a tree has them only
        // when asked to.
        const int given = attributeCount - defaultedCount;
        start.attributeStart = self->_attributes.size();
        start.attributeCount = std::size_t(std::max(given, 0));
        for (int i = 0; i < given; ++i) {
            const xmlChar **attribute = attributes + 5 * i;
            const auto *value = reinterpret_cast<const char *>(attribute[3]);
            const std::size_t size = std::size_t(attribute[4] - attribute[3]);
            self->_attributes.push_back({attribute[0], attribute[1], attribute[2], self->_values.size(), size,
                                         std::memchr(value, '&', size) != nullptr});
            self->_values.append(value, size);
        }
        self->_textOpen = false;
        self->_open.push_back({node, uri});

        // The element's stand-in for the parser, named as the element is in a tree, which is
        // what its declared content is looked up by: a prefix that is not declared stays in
        // the name.
        if (self->_nodes.size() < self->_open.size())
            self->_nodes.resize(self->_open.size() + 16);
        xmlNode &element = self->_nodes[self->_open.size() - 1];
        element.type = XML_ELEMENT_NODE;
        element.children = nullptr;
        element.last = nullptr;
        element.name = localName;
        if (prefix && !uri)
            if (const xmlChar *qualified = xmlDictQLookup(self->_context->dict, prefix, localName))
                element.name = qualified;
        self->_context->node = &element;
    }

    static void endElement(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        ParserSource *self = sourceOf(context);
        if (!self || self->_open.empty())
            return;
        Queued &end = self->_queue.emplace_back();
        end.node = self->_open.back().start;
        end.node.kind = RawNode::Kind::End;
        self->_textOpen = false;
        self->_open.pop_back();
        self->_context->node = self->_open.empty() ? nullptr : &self->_nodes[self->_open.size() - 1];
    }

    static void characters(void *context, const xmlChar *bytes, int size)
    {
        ParserSource *self = sourceOf(context);
        if (!self || self->_open.empty() || size <= 0)
            return;
        self->addChild(textChild());
        if (!self->_textOpen) {
            Queued &text = self->_queue.emplace_back();
            text.node.kind = RawNode::Kind::Text;
            text.node.depth = int(self->_open.size());
            // The line where the parser stands as the text begins to come, as a tree has it.
            text.node.line = self->_context->input ? self->_context->input->line : 0;
            text.textStart = self->_texts.size();
            self->_textOpen = true;
        }
        self->_texts.append(reinterpret_cast<const char *>(bytes), std::size_t(size));
        self->_queue.back().textSize += std::size_t(size);
    }

    static void ignorableWhitespace(void *, const xmlChar *, int) {}

    // Comments, processing instructions and entity references read as nothing; between texts
    // they leave them apart, as children of their own.
    static void otherNode(void *context, const xmlChar *)
    {
        ParserSource *self = sourceOf(context);
        if (!self || self->_open.empty())
            return;
        self->addChild(otherChild());
        self->_textOpen = false;
    }

    static void processingInstruction(void *context, const xmlChar *, const xmlChar *) { otherNode(context, nullptr); }

    static void reference(void *context, const xmlChar *) { otherNode(context, nullptr); }

    static void recordError(void *context, xmlError *error)
    {
        auto *parser = static_cast<xmlParserCtxtPtr>(context);
        auto *self = parser ? static_cast<ParserSource *>(parser->_private) : nullptr;
        if (self && self->_failure.isNull() && !self->_draining && error && error->level >= XML_ERR_ERROR)
            self->_failure = parseError(error->code, error->line,
                                        error->message ? QString::fromUtf8(error->message).trimmed()
                                                       : QStringLiteral("The document could not be parsed"));
    }

    void addChild(xmlNode *child)
    {
        if (_open.empty())
            return;
        xmlNode &parent = _nodes[_open.size() - 1];
        if (!parent.children)
            parent.children = child;
        parent.last = child;
    }

    // Lets the parser on to the next piece, after the nodes of the last one are read.
    void feed()
    {
        _queue.clear();
        _next = 0;
        _lastStart = NoStart;
        _texts.clear();
        _attributes.clear();
        _values.clear();
        _namespaces.clear();
        _textOpen = false;
        resume();
        if (_parserDone || _context->instate == XML_PARSER_EOF || _context->disableSAX) {
            _finished = true;
            if (_failure.isNull() && !_context->wellFormed)
                _failure = parseError(XML_ERR_DOCUMENT_END, 0, QStringLiteral("The document could not be parsed"));
            // The bytes are needed again only to name a fault. Let go, they leave the memory
            // to what the reader makes of the document (when no one else holds them).
            if (_failure.isNull())
                _data = QByteArray();
        }
    }

    // The parser's input: the bytes, and after them the rest of the file, no more than a piece
    // between two batches. A file is handed over in the same pieces as its bytes would be (a
    // fault drops the nodes of its batch, and must drop the same ones). At the file's end, or at
    // a fault reading it, the file is done with and the bytes end.
    static int readInput(void *context, char *buffer, int length)
    {
        auto *self = static_cast<ParserSource *>(context);
        if (self->_draining || length <= 0)
            return 0;
        if (self->_pieceLeft == 0) {
            self->yieldToReader();
            if (self->_draining)
                return 0;
            self->_pieceLeft = Piece;
        }
        qsizetype wanted = std::min<qsizetype>(length, self->_pieceLeft);
        qsizetype given = std::min(wanted, self->_data.size() - self->_fed);
        if (given > 0) {
            std::memcpy(buffer, self->_data.constData() + self->_fed, size_t(given));
            self->_fed += given;
        }
        while (given < wanted && self->_file) {
            const qint64 read = self->_file->read(buffer + given, wanted - given);
            if (read <= 0 || self->_file->atEnd())
                self->_file.reset();
            if (read > 0)
                given += qsizetype(read);
        }
        self->_pieceLeft -= given;
        return int(given);
    }

    // Runs the parser up to the end of its next piece, or to its end.
    void resume()
    {
        if (_parserDone)
            return;
        if (!_parserStarted) {
            _parserStarted = true;
            // Left as it comes: only the pages the parser reaches are ever touched.
            _stack.reset(new char[StackSize]);
            getcontext(&_parserContext);
            _parserContext.uc_stack.ss_sp = _stack.get();
            _parserContext.uc_stack.ss_size = StackSize;
            _parserContext.uc_link = nullptr; // the parser's stack is left by a switch, never by a return
            const auto address = reinterpret_cast<std::uintptr_t>(this);
            makecontext(&_parserContext, reinterpret_cast<void (*)()>(&ParserSource::runParser), 2,
                        unsigned(address >> 32), unsigned(address & 0xFFFFFFFFu));
#if defined(XML_READER_THREAD_SANITIZER)
            _parserFiber = __tsan_create_fiber(0);
#endif
        }
        switchToParser();
    }

    static void runParser(unsigned high, unsigned low)
    {
        auto *self = reinterpret_cast<ParserSource *>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
#if defined(XML_READER_ADDRESS_SANITIZER)
        __sanitizer_finish_switch_fiber(nullptr, &self->_readerStackBottom, &self->_readerStackSize);
#endif
        xmlParseDocument(self->_context);
        self->_parserDone = true;
        // Back to the reader for good. Not by returning: the return would be taken for one on
        // the reader's stack by a sanitizer that follows calls.
#if defined(XML_READER_ADDRESS_SANITIZER)
        __sanitizer_start_switch_fiber(nullptr, self->_readerStackBottom, self->_readerStackSize);
#endif
#if defined(XML_READER_THREAD_SANITIZER)
        __tsan_switch_to_fiber(self->_readerFiber, 0);
#endif
        setcontext(&self->_readerContext);
    }

    void switchToParser()
    {
#if defined(XML_READER_ADDRESS_SANITIZER)
        __sanitizer_start_switch_fiber(&_readerFakeStack, _stack.get(), StackSize);
#endif
#if defined(XML_READER_THREAD_SANITIZER)
        _readerFiber = __tsan_get_current_fiber();
        __tsan_switch_to_fiber(_parserFiber, 0);
#endif
        swapcontext(&_readerContext, &_parserContext);
#if defined(XML_READER_ADDRESS_SANITIZER)
        __sanitizer_finish_switch_fiber(_readerFakeStack, nullptr, nullptr);
#endif
    }

    // On the parser's stack: back to the reader, until it asks for the next piece.
    void yieldToReader()
    {
#if defined(XML_READER_ADDRESS_SANITIZER)
        __sanitizer_start_switch_fiber(&_parserFakeStack, _readerStackBottom, _readerStackSize);
#endif
#if defined(XML_READER_THREAD_SANITIZER)
        __tsan_switch_to_fiber(_readerFiber, 0);
#endif
        swapcontext(&_parserContext, &_readerContext);
#if defined(XML_READER_ADDRESS_SANITIZER)
        __sanitizer_finish_switch_fiber(_parserFakeStack, &_readerStackBottom, &_readerStackSize);
#endif
    }

    const RawNode &given(const RawNode &node)
    {
        _given = node;
        return _given;
    }

    const Queued *lastStart() const { return _lastStart < _queue.size() ? &_queue[_lastStart] : nullptr; }

    // An attribute's value as a tree has it: references in it are replaced (the parser keeps
    // them, and writes "&" as "&#38;"), entities by their text. Most values have none and are
    // given as they are; the others are decoded into the buffer.
    QByteArrayView valueOf(const QueuedAttribute &attribute, QByteArray *buffer) const
    {
        const QByteArrayView raw(_values.data() + attribute.valueStart, qsizetype(attribute.valueSize));
        if (!attribute.hasReference || !_context->myDoc)
            return raw;
        xmlNodePtr list = xmlStringLenGetNodeList(_context->myDoc, reinterpret_cast<const xmlChar *>(raw.data()),
                                                  int(raw.size()));
        xmlChar *decoded = xmlNodeListGetString(_context->myDoc, list, 1);
        setBytes(buffer, viewOf(decoded));
        xmlFree(decoded);
        xmlFreeNodeList(list);
        return *buffer;
    }

    RawNode failed()
    {
        if (_context && !_reparsed) {
            // The fault is named as every other reader names it, by the tree's parser (of a file,
            // read again whole).
            _reparsed = true;
            XMLParser::Failure failure;
            const QByteArray whole = _path.isEmpty() ? _data : FileData::read(_path);
            if (xmlDocPtr doc = XMLParser::parse(whole, &failure, _input))
                xmlFreeDoc(doc);
            else
                _failure = parseError(failure.code, failure.line, failure.message);
        }
        if (_failure.isNull())
            _failure = parseError(XML_ERR_DOCUMENT_END, 0, QStringLiteral("The document could not be parsed"));
        RawNode node;
        node.kind = RawNode::Kind::Failed;
        return node;
    }

    static constexpr std::size_t NoStart = std::size_t(-1);

    QByteArray _data; // the parser takes it piece by piece; of a file, its head
    XMLParser::Input _input;
    std::unique_ptr<QFile> _file; // what is left of the file, while there is
    QString _path;                // of the file, to read it again whole
    qsizetype _fed = 0;           // of the bytes, handed to the parser
    qsizetype _pieceLeft = Piece; // bytes the parser may take before its batch is read out
    bool _finished = false;

    ucontext_t _readerContext{}; // where the reader stands while the parser runs
    ucontext_t _parserContext{};
    std::unique_ptr<char[]> _stack;
    bool _parserStarted = false;
    bool _parserDone = false;
    bool _draining = false; // being let go: the bytes end
#if defined(XML_READER_ADDRESS_SANITIZER)
    void *_readerFakeStack = nullptr;
    void *_parserFakeStack = nullptr;
    const void *_readerStackBottom = nullptr;
    size_t _readerStackSize = 0;
#endif
#if defined(XML_READER_THREAD_SANITIZER)
    void *_readerFiber = nullptr;
    void *_parserFiber = nullptr;
#endif
    xmlParserCtxtPtr _context = nullptr;
    Error _failure;
    bool _reparsed = false;
    bool _readsUpToFault = false;

    std::vector<Queued> _queue;
    RawNode _given; // a node given that is not queued: the end, a fault
    std::size_t _next = 0;
    std::size_t _lastStart = NoStart;
    std::string _texts;
    bool _textOpen = false; // the last node queued is a text that goes on
    std::vector<QueuedAttribute> _attributes;
    std::string _values;
    std::vector<QueuedNamespace> _namespaces;
    mutable QByteArray _decoded;
    std::vector<Open> _open;
    std::vector<xmlNode> _nodes; // the stand-ins of the open elements, by depth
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

    const RawNode &next() override
    {
        _given = nextNode();
        return _given;
    }

    RawNode nextNode()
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
                _lastStart = node;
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
                text.text = viewOf(node->content);
                text.depth = _depth;
                text.line = XMLParser::lineOf(node);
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

    void readAttributes(QList<XMLStreamReader::Attribute> *attributes,
                        QList<XMLStreamReader::NamespaceDeclaration> *namespaces) override
    {
        if (!_lastStart)
            return;
        for (xmlNsPtr ns = _lastStart->nsDef; ns; ns = ns->next)
            namespaces->append({fromXml(ns->prefix), fromXml(ns->href)});
        for (xmlAttrPtr attribute = _lastStart->properties; attribute; attribute = attribute->next) {
            xmlChar *value = xmlNodeListGetString(_lastStart->doc, attribute->children, 1);
            attributes->append({qualifiedName(attribute->ns ? attribute->ns->prefix : nullptr, attribute->name),
                                attribute->ns ? fromXml(attribute->ns->href) : QString(), fromXml(value)});
            xmlFree(value);
        }
    }

    bool attributeUtf8(QByteArrayView name, QByteArrayView *value) override
    {
        if (!_lastStart)
            return false;
        for (xmlAttrPtr attribute = _lastStart->properties; attribute; attribute = attribute->next) {
            if (isQualifiedName(attribute->ns ? attribute->ns->prefix : nullptr, attribute->name, name)) {
                xmlChar *text = xmlNodeListGetString(_lastStart->doc, attribute->children, 1);
                setBytes(&_value, viewOf(text));
                xmlFree(text);
                *value = _value;
                return true;
            }
        }
        return false;
    }

    Error error() const override { return {}; }

private:
    RawNode element(xmlNodePtr node, RawNode::Kind kind) const
    {
        RawNode out;
        out.kind = kind;
        out.setNames(node->name, node->ns ? node->ns->prefix : nullptr);
        out.namespaceURI = viewOf(node->ns ? node->ns->href : nullptr);
        out.depth = _depth;
        out.line = XMLParser::lineOf(node);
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
    RawNode _given;
    QByteArray _value; // the last attribute value asked for
    xmlNodePtr _start;
    xmlNodePtr _current = nullptr;
    xmlNodePtr _lastStart = nullptr;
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

    const RawNode &next() override
    {
        _given.kind = RawNode::Kind::Failed;
        return _given;
    }

    void readAttributes(QList<XMLStreamReader::Attribute> *, QList<XMLStreamReader::NamespaceDeclaration> *) override {}
    bool attributeUtf8(QByteArrayView, QByteArrayView *) override { return false; }
    Error error() const override { return _error; }

private:
    Error _error;
    RawNode _given;
};

} // namespace

XMLStreamReader::XMLStreamReader(const QByteArray &data)
    : XMLStreamReader(std::make_unique<ParserSource>(data, XMLParser::Input::FileBytes))
{
}

XMLStreamReader::XMLStreamReader(const XMLNode &node)
    : XMLStreamReader(std::make_unique<TreeWalkSource>(node, node._node))
{
}

XMLStreamReader::XMLStreamReader(std::unique_ptr<Source> source)
    : _source(std::move(source))
    , _pending(std::make_unique<RawNode>())
{
}

XMLStreamReader::~XMLStreamReader() = default;

std::unique_ptr<XMLStreamReader> XMLStreamReader::fromText(const QString &text)
{
    return std::unique_ptr<XMLStreamReader>(
        new XMLStreamReader(std::make_unique<ParserSource>(text.toUtf8(), XMLParser::Input::TextUTF8)));
}

std::unique_ptr<XMLStreamReader> XMLStreamReader::fromFile(const QString &path)
{
    Error error;
    std::unique_ptr<QFile> file = FileData::open(path, &error);
    if (!file)
        return std::unique_ptr<XMLStreamReader>(new XMLStreamReader(std::make_unique<FailedSource>(error)));
    // The start of the file holds the start of its root element, and with it everything that
    // may declare entities. A file that declares none is read on as the parser goes; one that
    // declares some, or opens with more than that, is read whole and checked as bytes are.
    constexpr qint64 HeadSize = 64 * 1024;
    QByteArray head = file->read(HeadSize);
    XMLParser::Failure failure;
    if (file->atEnd() || !XMLParser::checkEntities(head, &failure)) {
        head += file->readAll();
        return std::make_unique<XMLStreamReader>(head);
    }
    return std::unique_ptr<XMLStreamReader>(
        new XMLStreamReader(std::make_unique<ParserSource>(head, std::move(file), path)));
}

XMLStreamReader::Event XMLStreamReader::readNext()
{
    if (atEnd())
        return _event;
    for (;;) {
        // The node as the source holds it, until it is asked for the next: what is needed of
        // it after that is taken first.
        const RawNode *given = _pending.get();
        if (_hasPending)
            _hasPending = false;
        else
            given = &_source->next();
        const RawNode &node = *given;
        const RawNode::Kind kind = node.kind;
        const int depth = node.depth;
        const int line = node.line;
        if (kind == RawNode::Kind::Text) {
            // A text passed over keeps nothing, whatever follows it.
            if (_textLimit == 0)
                continue;
            bool cut = false;
            if (!_hasPending && _source->lastTextIsWhole() && (_textLimit < 0 || node.text.size() <= _textLimit)) {
                // Most texts come whole and within the limit: read where the source keeps
                // them, which is until the source reads on, past the next event.
                _textView = node.text;
            } else {
                // Texts that follow one another are one text. The source's text lasts only
                // until it reads on, so it is kept here first, up to the limit.
                _textBytes.resize(0);
                appendWithin(&_textBytes, node.text, _textLimit, &cut);
                for (;;) {
                    const RawNode &after = _source->next();
                    if (after.kind != RawNode::Kind::Text) {
                        *_pending = after;
                        _hasPending = true;
                        break;
                    }
                    appendWithin(&_textBytes, after.text, _textLimit, &cut);
                }
                _textView = QByteArrayView(_textBytes);
            }
            if (isBlank(_textView))
                continue;
            _textCut = cut;
        }
        _built = 0;
        _localName = {};
        _prefix = {};
        _namespaceURI = {};
        _depth = depth;
        _line = line;
        switch (kind) {
        case RawNode::Kind::Start:
        case RawNode::Kind::End:
            setElementNames(node);
            _event = kind == RawNode::Kind::Start ? Event::StartElement : Event::EndElement;
            break;
        case RawNode::Kind::Text:
            _event = Event::Text;
            break;
        case RawNode::Kind::Done:
            _event = Event::EndDocument;
            break;
        case RawNode::Kind::Failed:
            _error = _source->error();
            _event = Event::Invalid;
            break;
        }
        return _event;
    }
}

void XMLStreamReader::setReadsUpToFault(bool readsUpToFault)
{
    _readsUpToFault = readsUpToFault;
    _source->setReadsUpToFault(readsUpToFault);
}

void XMLStreamReader::setElementNames(const RawNode &node)
{
    _localName = node.localName;
    _prefix = node.prefix;
    _namespaceURI = node.namespaceURI;
}

const QString &XMLStreamReader::name() const
{
    if (!(_built & NameBuilt)) {
        _built |= NameBuilt;
        if (_event != Event::StartElement && _event != Event::EndElement)
            _name.clear();
        else if (_prefix.isEmpty())
            _name = QString::fromUtf8(_localName);
        else
            _name = QString::fromUtf8(_prefix) + QLatin1Char(':') + QString::fromUtf8(_localName);
    }
    return _name;
}

QString XMLStreamReader::localName() const
{
    if (_event != Event::StartElement && _event != Event::EndElement)
        return {};
    return QString::fromUtf8(_localName);
}

QString XMLStreamReader::prefix() const
{
    return _prefix.isNull() ? QString() : QString::fromUtf8(_prefix);
}

const QString &XMLStreamReader::namespaceURI() const
{
    if (!(_built & NamespaceBuilt)) {
        _built |= NamespaceBuilt;
        _namespaceURIString = _namespaceURI.isNull() ? QString() : QString::fromUtf8(_namespaceURI);
    }
    return _namespaceURIString;
}

const QString &XMLStreamReader::text() const
{
    if (!(_built & TextBuilt)) {
        _built |= TextBuilt;
        _text = _event == Event::Text ? QString::fromUtf8(_textView) : QString();
    }
    return _text;
}

void XMLStreamReader::readAttributes() const
{
    if (_built & AttributesBuilt)
        return;
    _built |= AttributesBuilt;
    _attributes.clear();
    _namespaces.clear();
    if (_event == Event::StartElement)
        _source->readAttributes(&_attributes, &_namespaces);
}

const QList<XMLStreamReader::Attribute> &XMLStreamReader::attributes() const
{
    readAttributes();
    return _attributes;
}

const QList<XMLStreamReader::NamespaceDeclaration> &XMLStreamReader::namespaceDeclarations() const
{
    readAttributes();
    return _namespaces;
}

QString XMLStreamReader::attribute(QStringView name) const
{
    for (const Attribute &attribute : attributes())
        if (attribute.name == name)
            return attribute.value;
    return {};
}

bool XMLStreamReader::hasAttribute(QStringView name) const
{
    for (const Attribute &attribute : attributes())
        if (attribute.name == name)
            return true;
    return false;
}

bool XMLStreamReader::attributeUtf8(QByteArrayView name, QByteArray *value) const
{
    QByteArrayView view;
    if (!attributeUtf8(name, &view))
        return false;
    setBytes(value, view);
    return true;
}

bool XMLStreamReader::attributeUtf8(QByteArrayView name, QByteArrayView *value) const
{
    if (_event != Event::StartElement)
        return false;
    return _source->attributeUtf8(name, value);
}

QString XMLStreamReader::readElementText()
{
    if (_event != Event::StartElement)
        return {};
    return QString::fromUtf8(readElementTextUtf8());
}

QByteArrayView XMLStreamReader::readElementTextUtf8()
{
    if (_event != Event::StartElement) {
        _elementText.resize(0);
        return {};
    }
    const int depth = _depth;
    // Most elements hold one text, given as the text event has it; its bytes last up to the
    // event after it, so anything but the element's end gathers it first.
    QByteArrayView whole;
    bool gathered = false;
    bool cut = false;
    const auto gather = [&] {
        if (!gathered)
            setBytes(&_elementText, whole);
        gathered = true;
    };
    while (readNext() != Event::EndDocument && _event != Event::Invalid) {
        if (_event == Event::Text) {
            if (whole.isNull() && !gathered) {
                whole = _textView;
            } else {
                gather();
                appendWithin(&_elementText, _textView, _textLimit, &cut);
            }
            cut = cut || _textCut;
        } else if (_event == Event::EndElement && _depth == depth) {
            break;
        } else if (!whole.isNull()) {
            gather();
        }
    }
    _textCut = cut;
    if (whole.isNull())
        _elementText.resize(0);
    return gathered || whole.isNull() ? QByteArrayView(_elementText) : whole;
}

bool XMLStreamReader::readToStartElement()
{
    while (readNext() != Event::StartElement)
        if (atEnd())
            return false;
    return true;
}

bool XMLStreamReader::readNextStartElementInside(int depth)
{
    while (!atEnd()) {
        readNext();
        if (isEndElement() && _depth == depth)
            return false;
        if (isStartElement())
            return true;
    }
    return false;
}

void XMLStreamReader::skipCurrentElement()
{
    if (_event != Event::StartElement)
        return;
    // Texts passed over are not gathered at all.
    const qsizetype limit = _textLimit;
    _textLimit = 0;
    const int depth = _depth;
    while (readNext() != Event::EndDocument && _event != Event::Invalid)
        if (_event == Event::EndElement && _depth == depth)
            break;
    _textLimit = limit;
}

} // namespace platform
