#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLNode.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

// Evaluates XPath expressions with libxml2 for XMLNode and XMLDocument, including the second
// attempt against the root element's default namespace.
class XMLXPathQuery
{
public:
    // The nodes found relative to the context node with the root element's prefixes
    // registered, retried against its default namespace when nothing is found.
    static QList<XMLNode> nodesWithRootNamespaces(const std::shared_ptr<XMLTree> &tree, _xmlNode *context,
                                                  const QString &xpath, Error *error);
    // The nodes found with exactly the given prefixes registered.
    static QList<XMLNode> nodes(const std::shared_ptr<XMLTree> &tree, _xmlNode *context, const QString &xpath,
                                const QHash<QString, QString> &namespaces, Error *error);

    // The expression with every unprefixed element step given the prefix: steps that begin
    // with "." or "@", hold ":" or are node tests such as "text()" stay as they are. No
    // expression for an absolute one ("/gpx/wpt"), which cannot be retried.
    static std::optional<QString> bindingUnprefixedSteps(const QString &xpath, const QString &prefix);

private:
    static QList<XMLNode> wrap(const std::shared_ptr<XMLTree> &tree, const QList<_xmlNode *> &nodes);
};

} // namespace platform
