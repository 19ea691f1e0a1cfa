/*
 * Reads an element's attributes, children and namespace declarations straight from the libxml2
 * lists, and builds trees by copying nodes in. A built name may still hold its prefix as plain
 * text, "gpxdata:lap", with no namespace attached. Each change that adds a node, an attribute or a
 * declaration therefore ends in bindPrefixes, which splits such names once a matching declaration
 * is in scope. Lookups compare qualified names, so they find a node both before and after it is
 * bound.
 */
#include "Platform/XML/XMLElement.h"

#include "Platform/Foundation/XMLTree.h"

namespace platform {

namespace {

QString text(const xmlChar *value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

QString qualifiedName(xmlNodePtr node)
{
    const QString local = text(node->name);
    if (node->ns && node->ns->prefix)
        return text(node->ns->prefix) + QLatin1Char(':') + local;
    return local;
}

} // namespace

// Binds the built names "prefix:local" in the subtree to the namespace declared for that
// prefix at the node or above, and unprefixed elements to the default namespace in scope, so
// that a built tree answers XPath queries as it will once written and read again.
void XMLElement::bindPrefixes(xmlDocPtr doc, xmlNodePtr node)
{
    const auto bind = [doc](xmlNodePtr n, xmlNodePtr scope) {
        // A node that has a namespace keeps it, so running this again over a subtree touches only
        // what is still unbound.
        if (n->ns)
            return;
        const QByteArray name(reinterpret_cast<const char *>(n->name));
        const qsizetype colon = name.indexOf(':');
        // Only elements take the default namespace; in XML an attribute without a prefix is in no
        // namespace.
        if (colon < 0 && n->type == XML_ELEMENT_NODE) {
            n->ns = xmlSearchNs(doc, scope, nullptr);
            return;
        }
        // Covers an attribute without a colon (-1) and a name that starts with one (0), where
        // there is no prefix to look up.
        if (colon <= 0)
            return;
        xmlNsPtr ns = xmlSearchNs(doc, scope, reinterpret_cast<const xmlChar *>(name.left(colon).constData()));
        // With the prefix undeclared, the name stays whole, so a later addNamespace can still bind
        // it.
        if (!ns)
            return;
        // For "gpxdata:lap" the colon is at 7: "gpxdata" was looked up and "lap" becomes the name.
        // Were the prefix left in the name, it would be written twice, once from the namespace and
        // once from the name.
        const QByteArray local = name.mid(colon + 1);
        xmlNodeSetName(n, reinterpret_cast<const xmlChar *>(local.constData()));
        n->ns = ns;
    };
    // Declarations sit on elements, so an attribute searches from its parent. It must also return
    // here, because xmlAttr has no properties field for the loop below to read.
    if (node->type == XML_ATTRIBUTE_NODE) {
        bind(node, node->parent);
        return;
    }
    if (node->type != XML_ELEMENT_NODE)
        return;
    bind(node, node);
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        bind(reinterpret_cast<xmlNodePtr>(attribute), node);
    for (xmlNodePtr child = node->children; child; child = child->next)
        bindPrefixes(doc, child);
}

QList<XMLNode> XMLElement::attributes() const
{
    QList<XMLNode> result;
    if (!_node)
        return result;
    for (xmlAttrPtr attribute = _node->properties; attribute; attribute = attribute->next)
        result.append(XMLNode(_tree, reinterpret_cast<xmlNodePtr>(attribute)));
    return result;
}

XMLNode XMLElement::attributeForName(const QString &name) const
{
    if (!_node)
        return {};
    for (xmlAttrPtr attribute = _node->properties; attribute; attribute = attribute->next)
        if (qualifiedName(reinterpret_cast<xmlNodePtr>(attribute)) == name)
            return XMLNode(_tree, reinterpret_cast<xmlNodePtr>(attribute));
    return {};
}

QString XMLElement::attributeValue(const QString &name) const
{
    const XMLNode attribute = attributeForName(name);
    return attribute ? attribute.stringValue() : QString();
}

QList<XMLElement> XMLElement::elementsForName(const QString &name) const
{
    QList<XMLElement> result;
    if (!_node)
        return result;
    // Looks at direct children only. Prefixes are compared as written, so "a:lap" does not match
    // "b:lap" even when both stand for the same URI.
    for (xmlNodePtr child = _node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && qualifiedName(child) == name)
            result.append(XMLElement(_tree, child));
    return result;
}

XMLNode XMLElement::addChild(const XMLNode &child)
{
    if (!_node || !child._node || child._node->type == XML_ATTRIBUTE_NODE || child._node->type == XML_DOCUMENT_NODE)
        return {};
    xmlNodePtr copy = xmlDocCopyNode(child._node, _node->doc, 1);
    if (!copy)
        return {};
    // libxml2 merges a text added after a trailing text: "a" followed by "b" becomes one node
    // "ab", the copy is freed and the existing node is returned. From here on only the returned
    // node may be used.
    xmlNodePtr added = xmlAddChild(_node, copy);
    if (!added) {
        xmlFreeNode(copy);
        return {};
    }
    bindPrefixes(_node->doc, added);
    return XMLNode(_tree, added);
}

void XMLElement::addAttribute(const XMLNode &attribute)
{
    if (!_node || !attribute._node || attribute._node->type != XML_ATTRIBUTE_NODE)
        return;
    const QString name = attribute.name();
    const QByteArray value = attribute.stringValue().toUtf8();
    // Changing the value in place keeps the attribute's position and the handles that refer to it.
    if (XMLNode existing = attributeForName(name)) {
        existing.setStringValue(attribute.stringValue());
        return;
    }
    // The qualified name goes in whole, and bindPrefixes then splits it by the declarations of
    // this tree, not those of the tree the attribute came from.
    xmlAttrPtr added = xmlNewProp(_node, reinterpret_cast<const xmlChar *>(name.toUtf8().constData()),
                                  reinterpret_cast<const xmlChar *>(value.constData()));
    if (added)
        bindPrefixes(_node->doc, reinterpret_cast<xmlNodePtr>(added));
}

void XMLElement::addNamespace(const QString &prefix, const QString &URI)
{
    if (!_node)
        return;
    const QByteArray prefixBytes = prefix.toUtf8();
    const QByteArray uriBytes = URI.toUtf8();
    xmlNsPtr ns = xmlNewNs(_node, reinterpret_cast<const xmlChar *>(uriBytes.constData()),
                           prefix.isEmpty() ? nullptr : reinterpret_cast<const xmlChar *>(prefixBytes.constData()));
    // libxml2 returns null when this element already declares the prefix, so the first URI stays.
    if (!ns)
        return;
    if (prefix.isEmpty() && !_node->ns && !QByteArray(reinterpret_cast<const char *>(_node->name)).contains(':'))
        _node->ns = ns;
    // Goes through the whole subtree, so children added before their prefix was declared are bound
    // now.
    bindPrefixes(_node->doc, _node);
}

QHash<QString, QString> XMLElement::namespaces() const
{
    QHash<QString, QString> result;
    if (!_node)
        return result;
    // Lists only what this element declares itself, not what it inherits. The default namespace
    // has a null QString as its key, which compares equal to an empty one.
    for (xmlNsPtr ns = _node->nsDef; ns; ns = ns->next)
        result.insert(text(ns->prefix), text(ns->href));
    return result;
}

} // namespace platform
