/*
 * Parses XML bytes, text or a file into one libxml2 tree, and writes such a tree back as UTF-8.
 * The loading functions all end in parsed(), which either wraps the new tree or fills in the
 * error. Every element or node handed out shares ownership of the tree, so it can outlive the
 * document object. A null document holds no tree and answers null nodes, empty lists and empty
 * data.
 */
#include "Platform/XML/XMLDocument.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/XMLParser.h"
#include "Platform/Foundation/XMLTree.h"
#include "Platform/XML/XMLXPathQuery.h"

#include <QFile>

#include <libxml/xmlsave.h>

namespace platform {

XMLDocument::XMLDocument(const XMLElement &rootElement)
{
    XMLTree::initialize();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    _tree = std::make_shared<XMLTree>(doc);
    if (rootElement._node) {
        // The copy is deep and belongs to the new document, so the given element stays where it is
        // and later changes to either do not reach the other.
        xmlNodePtr copy = xmlDocCopyNode(rootElement._node, doc, 1);
        if (copy)
            xmlDocSetRootElement(doc, copy);
    }
}

XMLDocument XMLDocument::fromData(const QByteArray &data, Error *error)
{
    return parsed(data, false, error);
}

XMLDocument XMLDocument::parsed(const QByteArray &data, bool textUTF8, Error *error)
{
    XMLParser::Failure failure;
    xmlDocPtr doc =
        XMLParser::parse(data, &failure, textUTF8 ? XMLParser::Input::TextUTF8 : XMLParser::Input::FileBytes);
    if (!doc) {
        setError(error, Error::withDescription(ErrorDomain, failure.code,
                                               QStringLiteral("XML error at line %1: %2")
                                                   .arg(QString::number(failure.line), failure.message)));
        return {};
    }
    return XMLDocument(std::make_shared<XMLTree>(doc));
}

XMLDocument XMLDocument::fromString(const QString &text, Error *error)
{
    return parsed(text.toUtf8(), true, error);
}

XMLDocument XMLDocument::fromFile(const QString &path, Error *error)
{
    const QByteArray data = FileData::read(path, error);
    // Only a null array counts as a failed read; an empty but non-null one goes on to the parser.
    if (data.isNull())
        return {};
    return fromData(data, error);
}

XMLElement XMLDocument::rootElement() const
{
    if (!_tree)
        return {};
    xmlNodePtr root = xmlDocGetRootElement(_tree->doc());
    return root ? XMLElement(_tree, root) : XMLElement();
}

XMLNode XMLDocument::documentNode() const
{
    if (!_tree)
        return {};
    // xmlDoc begins with the same fields as xmlNode, type and children among them, so code that
    // checks the type first can take it as a node.
    return XMLNode(_tree, reinterpret_cast<xmlNodePtr>(_tree->doc()));
}

QList<XMLNode> XMLDocument::nodesForXPath(const QString &xpath, Error *error) const
{
    return documentNode().nodesForXPath(xpath, error);
}

QList<XMLNode> XMLDocument::nodesForXPath(const QString &xpath, const QHash<QString, QString> &namespaces,
                                          Error *error) const
{
    return documentNode().nodesForXPath(xpath, namespaces, error);
}

QByteArray XMLDocument::XMLData(Layout layout) const
{
    if (!_tree)
        return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    // The declaration is put in by hand below, so libxml2 must leave out its own or there would be
    // two.
    const int options = XML_SAVE_NO_DECL | (layout == Layout::Pretty ? XML_SAVE_FORMAT : 0);
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", options);
    QByteArray out("<?xml version=\"1.0\"?>\n");
    if (save) {
        xmlSaveDoc(save, _tree->doc());
        // Closing flushes the pending output into the buffer, so it has to come before the buffer
        // is read.
        xmlSaveClose(save);
        out.append(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    }
    xmlBufferFree(buffer);
    return out;
}

} // namespace platform
