#include "Platform/Foundation/XMLParser.h"

#include "Platform/Foundation/XMLTree.h"

#include <QHash>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstddef>

namespace platform {

namespace {

// CDATA merged into text and blank text between elements dropped, as the readers expect; line
// numbers beyond 65535 kept; never the network, a document type definition or entity
// replacement; errors are taken from the context instead of being printed.
constexpr int ParseOptions =
    XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
    | XML_PARSE_BIG_LINES;

// Entities that stand inside one another deeper than this are refused; libxml2 itself gives up
// at 40 levels, so no document it accepted comes near.
constexpr int MaximumEntityNesting = 64;

QString fromXmlText(const xmlChar *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

QString unresolved(const xmlChar *name)
{
    return QStringLiteral("Unresolved entity \"%1\"").arg(fromXmlText(name));
}

bool declaresEntities(xmlDocPtr doc)
{
    return doc && doc->intSubset && doc->intSubset->entities
           && xmlHashSize(static_cast<xmlHashTablePtr>(doc->intSubset->entities)) > 0;
}

// Counts the text that entity references add to one document against its limit. Sizes are
// bytes of UTF-8 and stop growing just past the limit, so that no nesting overflows them.
class EntityBudget
{
public:
    explicit EntityBudget(qint64 limit)
        : _limit(limit)
    {
    }

    bool failed() const { return !_failure.message.isEmpty(); }
    const XMLParser::Failure &failure() const { return _failure; }

    // One reference to the named entity, from the document at that line.
    bool addReference(xmlDocPtr doc, const xmlChar *name, int line)
    {
        const qint64 size = expansionOf(doc, name, line);
        return !failed() && add(size, name, line);
    }

    // Text that comes in under the entity's name some other way (a parameter entity's
    // replacement, an attribute default).
    bool add(qint64 size, const xmlChar *name, int line)
    {
        _total = capped(_total + capped(size));
        if (_total > _limit)
            fail(XML_ERR_ENTITY_LOOP,
                 QStringLiteral("Entity \"%1\" expands the document beyond %2 bytes")
                     .arg(fromXmlText(name), QString::number(_limit)),
                 line, name);
        return !failed();
    }

    // The size of text once its references are replaced: an entity's replacement text, or an
    // attribute value as it stands in the document type definition. The name of the first
    // entity it refers to goes to firstEntity.
    qint64 sizeOfText(xmlDocPtr doc, const xmlChar *value, int line, QByteArray *firstEntity = nullptr)
    {
        qint64 size = 0;
        const xmlChar *at = value;
        while (at && *at && !failed()) {
            const xmlChar *ampersand = xmlStrchr(at, '&');
            if (!ampersand) {
                size = capped(size + xmlStrlen(at));
                break;
            }
            size = capped(size + (ampersand - at));
            const xmlChar *end = ampersand + 1;
            while (*end && *end != ';' && *end != '&' && *end != '<' && *end > ' ')
                ++end;
            if (*end != ';' || end == ampersand + 1) {
                // No reference: the ampersand stands for itself.
                size = capped(size + 1);
                at = ampersand + 1;
                continue;
            }
            if (ampersand[1] == '#') {
                // A character reference never stands for more bytes than it is written with.
                size = capped(size + (end - ampersand + 1));
            } else {
                const QByteArray name(reinterpret_cast<const char *>(ampersand + 1), end - ampersand - 1);
                if (firstEntity && firstEntity->isEmpty())
                    *firstEntity = name;
                size = capped(size + expansionOf(doc, reinterpret_cast<const xmlChar *>(name.constData()), line));
            }
            at = end + 1;
        }
        return size;
    }

private:
    qint64 capped(qint64 size) const { return std::min(size, _limit + 1); }

    void fail(int code, const QString &message, int line, const xmlChar *entity)
    {
        if (!failed())
            _failure = {code, line, message, fromXmlText(entity)};
    }

    qint64 expansionOf(xmlDocPtr doc, const xmlChar *name, int line)
    {
        xmlEntityPtr entity = xmlGetDocEntity(doc, name);
        if (!entity || entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY
            || entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) {
            fail(XML_ERR_UNDECLARED_ENTITY, unresolved(name), line, name);
            return 0;
        }
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            return entity->length;
        const auto known = _sizes.constFind(entity);
        if (known != _sizes.cend()) {
            if (*known < 0)
                fail(XML_ERR_ENTITY_LOOP, QStringLiteral("Entity \"%1\" refers to itself").arg(fromXmlText(name)), line,
                     name);
            return std::max<qint64>(*known, 0);
        }
        if (_depth >= MaximumEntityNesting) {
            fail(XML_ERR_ENTITY_LOOP, QStringLiteral("Entity \"%1\" is nested too deeply").arg(fromXmlText(name)), line,
                 name);
            return 0;
        }
        _sizes.insert(entity, -1);
        ++_depth;
        const qint64 size = sizeOfText(doc, entity->content, line);
        --_depth;
        _sizes.insert(entity, size);
        return size;
    }

    qint64 _limit;
    qint64 _total = 0;
    int _depth = 0;
    QHash<const xmlEntity *, qint64> _sizes; // -1 while the entity is being counted
    XMLParser::Failure _failure;
};

// Attribute defaults of the document type definition that refer to entities, by element name:
// the size they expand to and the first entity they name.
struct AttributeDefault
{
    qint64 size = 0;
    QByteArray entity;
};

// What the parser's callbacks share.
struct ParseState
{
    explicit ParseState(qint64 limit)
        : budget(limit)
    {
    }

    EntityBudget budget;
    XMLParser::Input input = XMLParser::Input::FileBytes;
    bool stopAtRootWithoutEntities = false;
    bool sawRoot = false;
    bool stoppedAtRoot = false;
};

ParseState *stateOf(void *context)
{
    return static_cast<ParseState *>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// libxml2 looks every parameter entity reference of the document type definition up here
// before it reads the entity's text; counting there bounds that text while it is parsed.
xmlEntityPtr countingParameterEntity(void *context, const xmlChar *name)
{
    xmlEntityPtr entity = xmlSAX2GetParameterEntity(context, name);
    ParseState *state = stateOf(context);
    if (entity && state && !state->budget.add(entity->length, name, xmlSAX2GetLineNumber(context))) {
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        return nullptr;
    }
    return entity;
}

// At the root element the document type definition is complete: without entities nothing
// further can expand, and the rest of the document need not be read.
void startElementAfterCheck(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *URI,
                            int namespaceCount, const xmlChar **namespaces, int attributeCount, int defaultedCount,
                            const xmlChar **attributes)
{
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    ParseState *state = stateOf(context);
    if (state && !state->sawRoot) {
        state->sawRoot = true;
        if (!declaresEntities(parser->myDoc)) {
            state->stoppedAtRoot = true;
            xmlStopParser(parser);
            return;
        }
    }
    xmlSAX2StartElementNs(context, localName, prefix, URI, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
}

// libxml2 keeps an element's line in 16 bits and beyond them looks for it in the nodes around,
// which have none either when they are elements; the line goes with the element's node.
void startElementKeepingLine(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *URI,
                             int namespaceCount, const xmlChar **namespaces, int attributeCount, int defaultedCount,
                             const xmlChar **attributes)
{
    xmlSAX2StartElementNs(context, localName, prefix, URI, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    xmlNodePtr element = parser->node;
    if (element && element->type == XML_ELEMENT_NODE && element->line == USHRT_MAX && parser->input
        && parser->input->line >= USHRT_MAX)
        element->psvi = reinterpret_cast<void *>(static_cast<std::ptrdiff_t>(parser->input->line));
}

// Counts every entity reference of the document's elements and attributes, and the attribute
// defaults each element receives.
void countReferences(xmlDocPtr doc, EntityBudget &budget, const QHash<QByteArray, AttributeDefault> &defaults)
{
    const auto documentNode = reinterpret_cast<xmlNodePtr>(doc);
    xmlNodePtr node = doc->children;
    while (node && !budget.failed()) {
        if (node->type == XML_ELEMENT_NODE) {
            const int line = int(xmlGetLineNo(node));
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
                for (xmlNodePtr part = attribute->children; part && !budget.failed(); part = part->next)
                    if (part->type == XML_ENTITY_REF_NODE)
                        budget.addReference(doc, part->name, line);
            const auto defaulted = defaults.constFind(QByteArray(reinterpret_cast<const char *>(node->name)));
            if (defaulted != defaults.cend())
                budget.add(defaulted->size, reinterpret_cast<const xmlChar *>(defaulted->entity.constData()), line);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            budget.addReference(doc, node->name, node->parent ? int(xmlGetLineNo(node->parent)) : 0);
        }
        // Depth first through elements only: an entity reference's children are its entity,
        // the document type definition is no content.
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node != documentNode && !node->next)
            node = node->parent;
        node = node == documentNode ? nullptr : node->next;
    }
}

// The attribute defaults of the document type definition that refer to entities, each counted
// once as it is read (QXmlStreamReader replaces them while it reads the definition) and again
// for every element that receives it.
QHash<QByteArray, AttributeDefault> countAttributeDefaults(xmlDocPtr doc, EntityBudget &budget)
{
    QHash<QByteArray, AttributeDefault> defaults;
    if (!doc->intSubset)
        return defaults;
    for (xmlNodePtr node = doc->intSubset->children; node && !budget.failed(); node = node->next) {
        if (node->type != XML_ATTRIBUTE_DECL)
            continue;
        const auto declaration = reinterpret_cast<xmlAttributePtr>(node);
        if (!declaration->defaultValue || !xmlStrchr(declaration->defaultValue, '&'))
            continue;
        QByteArray entity;
        const qint64 size = budget.sizeOfText(doc, declaration->defaultValue, 0, &entity);
        if (entity.isEmpty())
            continue; // character references only
        budget.add(size, reinterpret_cast<const xmlChar *>(entity.constData()), 0);
        AttributeDefault &sum = defaults[QByteArray(reinterpret_cast<const char *>(declaration->elem))];
        sum.size += size;
        if (sum.entity.isEmpty())
            sum.entity = entity;
    }
    return defaults;
}

// Counts the references of a parsed document beyond those of its document type definition,
// which the parser counted as it read them.
bool countEntities(xmlDocPtr doc, EntityBudget &budget)
{
    const QHash<QByteArray, AttributeDefault> defaults = countAttributeDefaults(doc, budget);
    if (!budget.failed())
        countReferences(doc, budget, defaults);
    return !budget.failed();
}

// Parses with the budget watching. The document is null when parsing failed or stopped at the
// root element; the failure is set only when it failed.
xmlDocPtr parseWatched(const QByteArray &data, ParseState &state, XMLParser::Failure *failure)
{
    XMLTree::initialize();
    if (data.isEmpty()) {
        *failure = {XML_ERR_DOCUMENT_EMPTY, 1, QStringLiteral("Document is empty"), {}};
        return nullptr;
    }
    if (data.size() > INT_MAX) {
        *failure = {XML_ERR_DOCUMENT_END, 0, QStringLiteral("The document is larger than libxml2 reads"), {}};
        return nullptr;
    }
    // A document that may stop at its root element is pushed in pieces, so that libxml2 takes in
    // no more of it than that (handed over whole, it would copy all of it first).
    const bool pushed = state.stopAtRootWithoutEntities;
    constexpr qsizetype FirstPiece = 4; // enough to recognise the encoding
    xmlParserCtxtPtr context =
        pushed ? xmlCreatePushParserCtxt(nullptr, nullptr, data.constData(), int(std::min(FirstPiece, data.size())), nullptr)
               : xmlCreateMemoryParserCtxt(data.constData(), int(data.size()));
    if (!context) {
        *failure = {XML_ERR_NO_MEMORY, 0, QStringLiteral("Out of memory"), {}};
        return nullptr;
    }
    xmlCtxtUseOptions(context, XMLParser::optionsFor(state.input));
    context->_private = &state;
    context->sax->getParameterEntity = countingParameterEntity;
    if (pushed) {
        context->sax->startElementNs = startElementAfterCheck;
        constexpr qsizetype Piece = 64 * 1024;
        for (qsizetype at = std::min(FirstPiece, data.size());;) {
            const qsizetype piece = std::min(Piece, data.size() - at);
            xmlParseChunk(context, data.constData() + at, int(piece), at + piece == data.size());
            at += piece;
            if (at == data.size() || context->instate == XML_PARSER_EOF || context->disableSAX)
                break;
        }
    } else {
        context->sax->startElementNs = startElementKeepingLine;
        xmlParseDocument(context);
    }
    xmlDocPtr doc = context->myDoc;
    context->myDoc = nullptr;
    const bool wellFormed = context->wellFormed;
    if (state.budget.failed()) {
        *failure = state.budget.failure();
    } else if (!state.stoppedAtRoot && (!doc || !wellFormed)) {
        const xmlError *last = xmlCtxtGetLastError(context);
        failure->code = last && last->code ? last->code : XML_ERR_DOCUMENT_EMPTY;
        failure->line = last ? last->line : 0;
        failure->message = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                                 : QStringLiteral("The document could not be parsed");
        // Said the same way as a reference to an external entity.
        if (last && last->code == XML_ERR_UNDECLARED_ENTITY && last->str1) {
            failure->entity = QString::fromUtf8(last->str1);
            failure->message = unresolved(reinterpret_cast<const xmlChar *>(last->str1));
        }
    }
    xmlFreeParserCtxt(context);
    if (doc && (state.budget.failed() || state.stoppedAtRoot || !wellFormed)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

} // namespace

qint64 XMLParser::entityExpansionLimit(qint64 documentSize)
{
    return std::max(MinimumEntityExpansion, documentSize * EntityExpansionPerByte);
}

int XMLParser::optionsFor(Input input)
{
    return ParseOptions | (input == Input::TextUTF8 ? XML_PARSE_IGNORE_ENC : 0);
}

xmlDocPtr XMLParser::parse(const QByteArray &data, Failure *failure, Input input)
{
    Failure ignored;
    Failure &out = failure ? *failure : ignored;
    ParseState state(entityExpansionLimit(data.size()));
    state.input = input;
    xmlDocPtr doc = parseWatched(data, state, &out);
    if (doc && doc->intSubset && !countEntities(doc, state.budget)) {
        out = state.budget.failure();
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

int XMLParser::lineOf(const xmlNode *node)
{
    if (node->type == XML_ELEMENT_NODE && node->line == USHRT_MAX && node->psvi)
        return int(reinterpret_cast<std::ptrdiff_t>(node->psvi));
    return int(xmlGetLineNo(node));
}

bool XMLParser::checkEntities(const QByteArray &data, Failure *failure, Input input)
{
    Failure ignored;
    Failure &out = failure ? *failure : ignored;
    ParseState state(entityExpansionLimit(data.size()));
    state.input = input;
    state.stopAtRootWithoutEntities = true;
    xmlDocPtr doc = parseWatched(data, state, &out);
    if (!doc)
        return state.stoppedAtRoot && !state.budget.failed();
    const bool kept = countEntities(doc, state.budget);
    xmlFreeDoc(doc);
    if (!kept)
        out = state.budget.failure();
    return kept;
}

} // namespace platform
