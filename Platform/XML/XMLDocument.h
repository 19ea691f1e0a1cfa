#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLNode.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {

class XMLTree;

// An XML document parsed from bytes, text or a file, or built around a root element.
//
// Parsing merges CDATA sections into text and drops white space that only separates
// elements. It never goes to the network, never loads a document type definition and never
// replaces entities by their definitions, so a document cannot make the parser read a file
// or address it names. A document whose entity references would expand beyond a bound, or
// refer to an entity it does not define, is refused (see XMLParser).
class XMLDocument
{
public:
    static inline const QString ErrorDomain = QStringLiteral("NSXMLParserErrorDomain");

    XMLDocument() = default;
    // A new document whose root element is a copy of the given element.
    explicit XMLDocument(const XMLElement &rootElement);

    // The document, or a null one with the error set (its description names the line).
    // Bytes are decoded as the document declares; a text is characters already, whatever
    // encoding its declaration names.
    static XMLDocument fromData(const QByteArray &data, Error *error = nullptr);
    static XMLDocument fromString(const QString &text, Error *error = nullptr);
    static XMLDocument fromFile(const QString &path, Error *error = nullptr);

    bool isNull() const { return !_tree; }
    explicit operator bool() const { return !isNull(); }

    XMLElement rootElement() const;

    // As XMLNode::nodesForXPath, relative to the document node ("./gpx/wpt").
    QList<XMLNode> nodesForXPath(const QString &xpath, Error *error = nullptr) const;
    QList<XMLNode> nodesForXPath(const QString &xpath, const QHash<QString, QString> &namespaces,
                                 Error *error = nullptr) const;

    enum class Layout { Compact, Pretty };
    // UTF-8 bytes after the declaration "<?xml version="1.0"?>"; Pretty puts each element
    // on its own line, indented.
    QByteArray XMLData(Layout layout = Layout::Compact) const;
    QString XMLString(Layout layout = Layout::Compact) const { return QString::fromUtf8(XMLData(layout)); }

    // The document node, for XPath queries and walking the tree from the top.
    XMLNode documentNode() const;

private:
    // The bytes as a file's (decoded as declared) or as a text's UTF-8.
    static XMLDocument parsed(const QByteArray &data, bool textUTF8, Error *error);

    explicit XMLDocument(std::shared_ptr<XMLTree> tree)
        : _tree(std::move(tree))
    {
    }

    std::shared_ptr<XMLTree> _tree;
};

} // namespace platform
