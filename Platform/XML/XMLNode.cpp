/*
 * Implements the node handle: a raw libxml2 pointer together with shared ownership of the tree it
 * lies in. Reading, walking and XPath queries work on that pointer and pass the same tree on to
 * each handle they return. The factories give every new node a small document of its own, and
 * inserting it elsewhere copies it, so no node moves between trees. A null handle answers with
 * null or empty values throughout.
 */
#include "Platform/XML/XMLNode.h"

#include "Platform/XML/XMLElement.h"
#include "Platform/Foundation/XMLTree.h"
#include "Platform/XML/XMLXPathQuery.h"

#include <QDateTime>
#include <QTimeZone>

namespace platform {

namespace {

// The pointer is borrowed from the array. Given a temporary such as name.toUtf8(), it is valid
// until the end of the full expression, which is long enough for the libxml2 calls here, as they
// copy the string.
const xmlChar *utf8(const QByteArray &bytes)
{
    return reinterpret_cast<const xmlChar *>(bytes.constData());
}

QString toQString(const xmlChar *value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

// A tree of its own for a standalone node, with a holder root element that attributes and
// texts can hang from.
std::shared_ptr<XMLTree> standaloneTree(xmlNodePtr *holder)
{
    XMLTree::initialize();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    auto tree = std::make_shared<XMLTree>(doc);
    if (holder) {
        *holder = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("holder"), nullptr);
        // Linking the holder into the document makes it, and what hangs from it, part of the tree.
        // A caller that passes no holder sets its own root instead.
        xmlDocSetRootElement(doc, *holder);
    }
    return tree;
}

} // namespace

XMLNode::XMLNode(std::shared_ptr<XMLTree> tree, _xmlNode *node)
    : _tree(std::move(tree))
    , _node(node)
{
}

XMLNode::Kind XMLNode::kind() const
{
    if (!_node)
        return Kind::Invalid;
    switch (_node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return Kind::Document;
    case XML_ELEMENT_NODE:
        return Kind::Element;
    case XML_ATTRIBUTE_NODE:
        return Kind::Attribute;
    case XML_TEXT_NODE:
        return Kind::Text;
    case XML_CDATA_SECTION_NODE:
        return Kind::CData;
    case XML_COMMENT_NODE:
        return Kind::Comment;
    case XML_PI_NODE:
        return Kind::ProcessingInstruction;
    default:
        return Kind::Other;
    }
}

QString XMLNode::name() const
{
    if (!_node)
        return {};
    const QString local = toQString(_node->name);
    // The type is checked before ns is read, because other kinds of node, such as a document, have
    // a different field at that place.
    if ((_node->type == XML_ELEMENT_NODE || _node->type == XML_ATTRIBUTE_NODE) && _node->ns && _node->ns->prefix)
        return toQString(_node->ns->prefix) + QLatin1Char(':') + local;
    return local;
}

QString XMLNode::localName() const
{
    if (!_node)
        return {};
    const QString local = toQString(_node->name);
    // A built node whose prefix is not bound yet keeps the prefix in its name.
    if (!_node->ns) {
        const qsizetype colon = local.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            return local.mid(colon + 1);
    }
    return local;
}

QString XMLNode::prefix() const
{
    if (!_node)
        return {};
    // A node in the default namespace has a namespace without a prefix, which gives a null string
    // here.
    if (_node->ns)
        return toQString(_node->ns->prefix);
    const QString local = toQString(_node->name);
    const qsizetype colon = local.indexOf(QLatin1Char(':'));
    // An unbound "gpxdata:lap" has its colon at 7 and answers "gpxdata", the same as once it is
    // bound.
    return colon >= 0 ? local.left(colon) : QString();
}

QString XMLNode::URI() const
{
    // A prefix alone gives no URI: an unbound node answers null until a declaration for its prefix
    // is found.
    if (!_node || !(_node->type == XML_ELEMENT_NODE || _node->type == XML_ATTRIBUTE_NODE) || !_node->ns)
        return {};
    return toQString(_node->ns->href);
}

QString XMLNode::stringValue() const
{
    if (!_node)
        return {};
    // libxml2 joins the text of all descendants, so <a>x<b>y</b></a> gives "xy". The result is an
    // allocated copy that the caller must release with xmlFree.
    xmlChar *content = xmlNodeGetContent(_node);
    QString value = content ? toQString(content) : QString(QLatin1String(""));
    xmlFree(content);
    return value;
}

void XMLNode::setStringValue(const QString &value)
{
    if (!_node)
        return;
    const QByteArray bytes = value.toUtf8();
    if (_node->type == XML_ATTRIBUTE_NODE && _node->parent) {
        // Keeps the value as it is, to be escaped when written.
        xmlSetNsProp(_node->parent, _node->ns, _node->name, utf8(bytes));
    } else if (_node->type == XML_ELEMENT_NODE) {
        // xmlNodeSetContent would read "&amp;" in the value as an entity; a text node keeps
        // the value as it is.
        xmlNodeSetContent(_node, nullptr);
        // The call above has removed all former children, elements as well as text, and unlike
        // detach it does not keep them for their handles.
        xmlAddChild(_node, xmlNewDocText(_node->doc, utf8(bytes)));
    } else {
        xmlNodeSetContent(_node, nullptr);
        // This call appends, so the old content has to be cleared first.
        xmlNodeAddContent(_node, utf8(bytes));
    }
}

double XMLNode::doubleValue(bool *ok) const
{
    bool parsed = false;
    // The whole trimmed text must be a number: " 47.5 " gives 47.5, while "47.5m" gives 0 with ok
    // set to false. A caller that must tell a real 0 from a failure needs ok.
    const double value = stringValue().trimmed().toDouble(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

qint64 XMLNode::integerValue(bool *ok) const
{
    bool parsed = false;
    // Nothing is rounded or clamped: "12.0" and a number beyond 64 bits both fail and give 0.
    const qint64 value = stringValue().trimmed().toLongLong(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

std::optional<Date> XMLNode::dateValue() const
{
    const QString value = stringValue().trimmed();
    if (value.isEmpty())
        return std::nullopt;
    QDateTime dateTime = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return std::nullopt;
    // Without an offset of its own, a time stands for UTC.
    if (dateTime.timeSpec() == Qt::LocalTime)
        dateTime.setTimeZone(QTimeZone::utc());
    // Keep the fraction of the second beyond milliseconds that QDateTime drops.
    double fraction = 0;
    // The dot is searched for only after the "T"; a value without one is left with no fraction to
    // add.
    const qsizetype timeStart = value.indexOf(QLatin1Char('T'));
    const qsizetype dot = timeStart < 0 ? -1 : value.indexOf(QLatin1Char('.'), timeStart);
    if (dot > 0) {
        qsizetype end = dot + 1;
        while (end < value.size() && value.at(end).isDigit())
            ++end;
        fraction = (QLatin1String("0") + value.mid(dot, end - dot)).toDouble();
        // Takes away the part QDateTime kept, so that it is not counted twice. For
        // "10:00:00.123456" the digits give 0.123456, the milliseconds are 123, and 0.000456 is
        // left to add. Had the milliseconds been rounded up, the rest would be negative and the
        // sum still right.
        fraction -= double(dateTime.time().msec()) / 1000.0;
    }
    return Date::fromTimeIntervalSince1970(double(dateTime.toMSecsSinceEpoch()) / 1000.0 + fraction);
}

QString XMLNode::XMLString() const
{
    if (!_node)
        return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    // For a document only the root element is written, without the declaration or any comments
    // beside the root.
    if (_node->type == XML_DOCUMENT_NODE)
        xmlNodeDump(buffer, _node->doc, xmlDocGetRootElement(_node->doc), 0, 0);
    else
        xmlNodeDump(buffer, _node->doc, _node, 0, 0);
    const QString result = toQString(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return result;
}

QList<XMLNode> XMLNode::children() const
{
    QList<XMLNode> result;
    // libxml2 stores an attribute's value as text nodes below it. They are not shown as children;
    // childCount and childAtIndex keep to the same rule.
    if (!_node || _node->type == XML_ATTRIBUTE_NODE)
        return result;
    for (xmlNodePtr child = _node->children; child; child = child->next)
        result.append(XMLNode(_tree, child));
    return result;
}

qsizetype XMLNode::childCount() const
{
    qsizetype count = 0;
    if (_node && _node->type != XML_ATTRIBUTE_NODE)
        for (xmlNodePtr child = _node->children; child; child = child->next)
            ++count;
    return count;
}

XMLNode XMLNode::childAtIndex(qsizetype index) const
{
    if (!_node || _node->type == XML_ATTRIBUTE_NODE || index < 0)
        return {};
    xmlNodePtr child = _node->children;
    // Walks the sibling list from the start on each call, so children() is cheaper for visiting
    // all of them. An index at or past the end runs off the list and gives a null node.
    for (qsizetype i = 0; child && i < index; ++i)
        child = child->next;
    return child ? XMLNode(_tree, child) : XMLNode();
}

XMLNode XMLNode::parent() const
{
    // The parent of a root element is the document node, and that of a standalone attribute, text
    // or comment is its "holder" element.
    if (!_node || !_node->parent)
        return {};
    return XMLNode(_tree, _node->parent);
}

XMLElement XMLNode::rootElement() const
{
    XMLNode top = *this;
    while (top && top.parent())
        top = top.parent();
    // The climb ends below a document only in a detached subtree. Its top is then the answer, or
    // null if that is, say, a lone text.
    if (top.kind() != Kind::Document)
        return top.toElement();
    // Comments and processing instructions may come before the root element, so the first child is
    // not enough.
    for (const XMLNode &child : top.children())
        if (child.kind() == Kind::Element)
            return child.toElement();
    return {};
}

QList<XMLNode> XMLNode::nodesForXPath(const QString &xpath, Error *error) const
{
    if (!_node)
        return {};
    return XMLXPathQuery::nodesWithRootNamespaces(_tree, _node, xpath, error);
}

QList<XMLNode> XMLNode::nodesForXPath(const QString &xpath, const QHash<QString, QString> &namespaces,
                                      Error *error) const
{
    if (!_node)
        return {};
    return XMLXPathQuery::nodes(_tree, _node, xpath, namespaces, error);
}

void XMLNode::detach()
{
    if (!_node || !_node->parent || _node->type == XML_DOCUMENT_NODE || _node->type == XML_ATTRIBUTE_NODE)
        return;
    xmlUnlinkNode(_node);
    // Once unlinked, the node can no longer be reached from the document, so the tree has to
    // record it in order to free it at the end. Until then the namespaces it refers to on former
    // ancestors stay alive with the tree.
    _tree->keepDetached(_node);
}

XMLNode XMLNode::insertNextSibling(const XMLNode &node)
{
    if (!_node || !_node->parent || _node->type == XML_ATTRIBUTE_NODE || !node._node
        || node._node->type == XML_ATTRIBUTE_NODE || node._node->type == XML_DOCUMENT_NODE)
        return {};
    // A document has one root element.
    if (_node->parent->type == XML_DOCUMENT_NODE && node._node->type == XML_ELEMENT_NODE)
        return {};
    // Copying into this node's document leaves the given node in its own tree, so it can be
    // inserted again elsewhere.
    xmlNodePtr copy = xmlDocCopyNode(node._node, _node->doc, 1);
    if (!copy)
        return {};
    // As in addChild, texts merge: a text inserted after a text is appended to it, and the node
    // returned is then this one.
    xmlNodePtr added = xmlAddNextSibling(_node, copy);
    if (!added) {
        xmlFreeNode(copy);
        return {};
    }
    // Must follow the insertion, because the search for a declaration climbs through the parents.
    XMLElement::bindPrefixes(_node->doc, added);
    return XMLNode(_tree, added);
}

XMLElement XMLNode::toElement() const
{
    if (!_node || _node->type != XML_ELEMENT_NODE)
        return {};
    return XMLElement(_tree, _node);
}

XMLElement XMLNode::elementWithName(const QString &name)
{
    auto tree = standaloneTree(nullptr);
    // The name is stored unsplit, so "gpxdata:lap" keeps its prefix in the name until addNamespace
    // or an insertion binds it.
    xmlNodePtr node = xmlNewDocNode(tree->doc(), nullptr, utf8(name.toUtf8()), nullptr);
    xmlDocSetRootElement(tree->doc(), node);
    return XMLElement(tree, node);
}

XMLElement XMLNode::elementWithName(const QString &name, const QString &stringValue)
{
    XMLElement element = elementWithName(name);
    element.setStringValue(stringValue);
    return element;
}

XMLElement XMLNode::elementWithNameURI(const QString &name, const QString &URI)
{
    XMLElement element = elementWithName(name);
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // For "gpxdata:lap" this declares "gpxdata" and, through bindPrefixes, leaves the element
    // named "lap" in that namespace. A name without a colon gets the URI as its default namespace.
    element.addNamespace(colon >= 0 ? name.left(colon) : QString(), URI);
    return element;
}

XMLNode XMLNode::attributeWithName(const QString &name, const QString &stringValue)
{
    xmlNodePtr holder;
    auto tree = standaloneTree(&holder);
    // xmlNewProp keeps the value as it is; it is escaped when written.
    xmlAttrPtr attribute = xmlNewProp(holder, utf8(name.toUtf8()), utf8(stringValue.toUtf8()));
    // The handle points at the attribute, not the holder; addAttribute reads just its name and
    // value, so the holder never reaches the target tree.
    return XMLNode(tree, reinterpret_cast<xmlNodePtr>(attribute));
}

XMLNode XMLNode::textWithStringValue(const QString &stringValue)
{
    xmlNodePtr holder;
    auto tree = standaloneTree(&holder);
    // The holder is still empty, so there is no earlier text to merge with and the new node itself
    // is returned.
    xmlNodePtr node = xmlAddChild(holder, xmlNewDocText(tree->doc(), utf8(stringValue.toUtf8())));
    return XMLNode(tree, node);
}

XMLNode XMLNode::commentWithStringValue(const QString &stringValue)
{
    xmlNodePtr holder;
    auto tree = standaloneTree(&holder);
    // The comment hangs from the holder only to have a place in a tree; addChild copies the
    // comment alone.
    xmlNodePtr node = xmlAddChild(holder, xmlNewDocComment(tree->doc(), utf8(stringValue.toUtf8())));
    return XMLNode(tree, node);
}

} // namespace platform
