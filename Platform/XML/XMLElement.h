#pragma once

#include "Platform/XML/XMLNode.h"
#include <QMetaType>

struct _xmlDoc;

namespace platform {

// An element node: its attributes, namespaces and child elements, and the building of trees.
class XMLElement : public XMLNode
{
public:
    XMLElement() = default;

    QList<XMLNode> attributes() const;
    // The attribute of that qualified name ("lat", "xsi:schemaLocation"), or a null node.
    XMLNode attributeForName(const QString &name) const;
    // Its value, or a null QString when the element has no such attribute.
    QString attributeValue(const QString &name) const;

    // The child elements of that qualified name, in document order.
    QList<XMLElement> elementsForName(const QString &name) const;

    // Appends a copy of the node (an element, text or comment) and answers the copy, which
    // belongs to this element's tree. A prefixed name ("gpxdata:lap") is bound to the
    // namespace of that prefix declared here or above.
    XMLNode addChild(const XMLNode &child);
    // Sets a copy of the attribute node, replacing an attribute of the same name.
    void addAttribute(const XMLNode &attribute);
    // Declares a namespace on this element; an empty prefix declares the default namespace,
    // which an element without a namespace of its own then takes.
    void addNamespace(const QString &prefix, const QString &URI);
    // The namespace declarations on this element, prefix → URI (empty prefix: default).
    QHash<QString, QString> namespaces() const;

private:
    friend class XMLNode;
    friend class XMLDocument;
    // Binds the names of a node added to the tree (and of everything below it) to the
    // namespaces in scope: an unprefixed element to the default namespace, a prefixed name to
    // its prefix's declaration.
    static void bindPrefixes(_xmlDoc *doc, _xmlNode *node);
    XMLElement(std::shared_ptr<XMLTree> tree, _xmlNode *node)
        : XMLNode(std::move(tree), node)
    {
    }
};

} // namespace platform

// Import items keep the element that holds their data in a QVariant.
Q_DECLARE_METATYPE(platform::XMLElement)
