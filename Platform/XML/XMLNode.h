#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct _xmlNode;

namespace platform {

class XMLElement;
class XMLTree;

// A node of an XML tree parsed or built with libxml2: an element, an attribute, a text or
// another node. A node is a handle: copies refer to the same node, and every handle keeps
// the whole tree it belongs to alive. A default-constructed node is null.
//
// Nodes made by the factories below stand alone until they are added to an element; adding
// puts a copy into the element's tree and answers that copy.
class XMLNode
{
public:
    enum class Kind { Invalid, Document, Element, Attribute, Text, CData, Comment, ProcessingInstruction, Other };

    XMLNode() = default;

    bool isNull() const { return _node == nullptr; }
    explicit operator bool() const { return !isNull(); }
    Kind kind() const;

    // The qualified name ("gpxdata:lap", "wpt"); "text" for a text node.
    QString name() const;
    QString localName() const;
    // The namespace prefix and URI; empty when the node has no namespace.
    QString prefix() const;
    QString URI() const;

    // The text of an element and everything below it, the value of an attribute, or the
    // content of a text or comment.
    QString stringValue() const;
    // Replaces the content by a text node; the text is kept as it is (escaped when written).
    void setStringValue(const QString &value);

    // The string value read as a number or a date, after trimming white space at both ends.
    // Numbers use the C locale; the date is ISO 8601, in UTC unless it names its offset.
    double doubleValue(bool *ok = nullptr) const;
    qint64 integerValue(bool *ok = nullptr) const;
    std::optional<Date> dateValue() const;

    // The node written as XML text, unindented.
    QString XMLString() const;

    QList<XMLNode> children() const;
    qsizetype childCount() const;
    XMLNode childAtIndex(qsizetype index) const;
    XMLNode parent() const;
    // The element at the top of this node's tree: the root element of its document, or the
    // topmost element of a tree that is in no document; null when there is none.
    XMLElement rootElement() const;

    // The nodes an XPath finds relative to this node, in document order. The namespaces
    // declared on the root element are registered under their prefixes. When the expression
    // finds nothing and the root element has a default namespace, it is evaluated again with
    // each unprefixed element step bound to that namespace ("./gpx/wpt" then finds the way
    // points of a GPX 1.1 document); an absolute expression ("/gpx") is not retried. The
    // error is set only when the expression could not be evaluated.
    QList<XMLNode> nodesForXPath(const QString &xpath, Error *error = nullptr) const;
    // With exactly the given prefixes (prefix → URI) registered, and no retry.
    QList<XMLNode> nodesForXPath(const QString &xpath, const QHash<QString, QString> &namespaces,
                                 Error *error = nullptr) const;

    // Takes the node out of its parent; it stays usable through every handle (with its
    // children) and is freed with the tree. Nothing for a node without a parent, a document or
    // an attribute (an element's attribute is replaced through addAttribute).
    void detach();
    // Inserts a copy of the node (an element, text or comment) right after this one, under the
    // same parent, and answers the copy; prefixed names are bound as addChild binds them. Null
    // when this node has no parent, or for a second root element.
    XMLNode insertNextSibling(const XMLNode &node);

    // This node as an element; null when it is no element.
    XMLElement toElement() const;

    static XMLElement elementWithName(const QString &name);
    static XMLElement elementWithName(const QString &name, const QString &stringValue);
    // An element in a namespace, declared on the element itself when it is added nowhere
    // that declares it.
    static XMLElement elementWithNameURI(const QString &name, const QString &URI);
    static XMLNode attributeWithName(const QString &name, const QString &stringValue);
    static XMLNode textWithStringValue(const QString &stringValue);
    static XMLNode commentWithStringValue(const QString &stringValue);

    // The same node of the same tree.
    bool operator==(const XMLNode &other) const { return _node == other._node; }
    bool operator!=(const XMLNode &other) const { return _node != other._node; }

protected:
    friend class XMLDocument;
    friend class XMLElement;
    friend class XMLXPathQuery;
    friend class XMLStreamReader;
    XMLNode(std::shared_ptr<XMLTree> tree, _xmlNode *node);

    std::shared_ptr<XMLTree> _tree;
    _xmlNode *_node = nullptr;
};

} // namespace platform
