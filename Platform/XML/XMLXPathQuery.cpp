#include "Platform/XML/XMLXPathQuery.h"

#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLTree.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace platform {

namespace {

struct XPathErrors
{
    QString message;
};

void collectXPathError(void *userData, xmlErrorPtr error)
{
    auto *errors = static_cast<XPathErrors *>(userData);
    if (errors->message.isEmpty() && error && error->message)
        errors->message = QString::fromUtf8(error->message).trimmed();
}

// Answers false when the expression could not be evaluated.
bool evaluate(const std::shared_ptr<XMLTree> &tree, xmlNodePtr context, const QString &xpath,
              const QList<std::pair<QString, QString>> &namespaces, QList<xmlNodePtr> *out, QString *failure)
{
    XMLTree::initialize();
    out->clear();
    xmlXPathContextPtr ctx = xmlXPathNewContext(tree->doc());
    if (!ctx) {
        *failure = QStringLiteral("Out of memory");
        return false;
    }
    XPathErrors errors;
    ctx->node = context;
    ctx->userData = &errors;
    ctx->error = collectXPathError;
    for (const auto &[prefix, uri] : namespaces)
        xmlXPathRegisterNs(ctx, reinterpret_cast<const xmlChar *>(prefix.toUtf8().constData()),
                           reinterpret_cast<const xmlChar *>(uri.toUtf8().constData()));
    const QByteArray expression = xpath.toUtf8();
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expression.constData()), ctx);
    bool ok = result != nullptr;
    if (!ok) {
        *failure = errors.message.isEmpty() ? QStringLiteral("Invalid expression") : errors.message;
    } else if (result->type == XPATH_NODESET && result->nodesetval) {
        const xmlNodeSetPtr set = result->nodesetval;
        for (int i = 0; i < set->nodeNr; ++i) {
            // Namespace nodes of a result are copies that die with it; they are left out.
            if (set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                out->append(set->nodeTab[i]);
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return ok;
}

Error xpathError(const QString &xpath, const QString &failure)
{
    // XML_XPATH_EXPR_ERROR, libxml2's code for an expression it cannot evaluate.
    return Error::withDescription(XMLDocument::ErrorDomain, 1207,
                                  QStringLiteral("XPath \u201c%1\u201d: %2").arg(xpath, failure));
}

} // namespace

QList<XMLNode> XMLXPathQuery::nodes(const std::shared_ptr<XMLTree> &tree, _xmlNode *context, const QString &xpath,
                                    const QHash<QString, QString> &namespaces, Error *error)
{
    QList<std::pair<QString, QString>> registered;
    for (auto it = namespaces.cbegin(); it != namespaces.cend(); ++it)
        registered.append({it.key(), it.value()});
    QList<xmlNodePtr> found;
    QString failure;
    if (!evaluate(tree, context, xpath, registered, &found, &failure))
        setError(error, xpathError(xpath, failure));
    return wrap(tree, found);
}

QList<XMLNode> XMLXPathQuery::nodesWithRootNamespaces(const std::shared_ptr<XMLTree> &tree, _xmlNode *context,
                                                      const QString &xpath, Error *error)
{
    const xmlNodePtr root = xmlDocGetRootElement(tree->doc());
    QList<std::pair<QString, QString>> registered;
    QString defaultURI;
    for (xmlNsPtr ns = root ? root->nsDef : nullptr; ns; ns = ns->next) {
        const QString uri = QString::fromUtf8(reinterpret_cast<const char *>(ns->href));
        if (ns->prefix)
            registered.append({QString::fromUtf8(reinterpret_cast<const char *>(ns->prefix)), uri});
        else
            defaultURI = uri;
    }
    QList<xmlNodePtr> found;
    QString failure;
    const bool evaluated = evaluate(tree, context, xpath, registered, &found, &failure);
    if (!found.isEmpty() || defaultURI.isEmpty()) {
        if (!evaluated)
            setError(error, xpathError(xpath, failure));
        return wrap(tree, found);
    }
    // A prefix for the default namespace that the document does not use itself.
    QString prefix = QStringLiteral("_def_ns");
    while (std::any_of(registered.cbegin(), registered.cend(), [&](const auto &p) { return p.first == prefix; }))
        prefix += QLatin1Char('_');
    const auto bound = bindingUnprefixedSteps(xpath, prefix);
    if (!bound) {
        if (!evaluated)
            setError(error, xpathError(xpath, failure));
        return wrap(tree, found);
    }
    registered.append({prefix, defaultURI});
    if (!evaluate(tree, context, *bound, registered, &found, &failure))
        setError(error, xpathError(xpath, failure));
    return wrap(tree, found);
}

QList<XMLNode> XMLXPathQuery::wrap(const std::shared_ptr<XMLTree> &tree, const QList<_xmlNode *> &nodes)
{
    QList<XMLNode> handles;
    handles.reserve(nodes.size());
    for (xmlNodePtr node : nodes)
        handles.append(XMLNode(tree, node));
    return handles;
}

std::optional<QString> XMLXPathQuery::bindingUnprefixedSteps(const QString &xpath, const QString &prefix)
{
    if (xpath.startsWith(QLatin1Char('/')) && !xpath.startsWith(QLatin1String("//")))
        return std::nullopt;
    // Split at the "/" outside predicates, parentheses and quotes.
    QStringList steps;
    QString step;
    int nesting = 0;
    QChar quote;
    for (QChar c : xpath) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
            ++nesting;
        } else if ((c == QLatin1Char(']') || c == QLatin1Char(')')) && nesting > 0) {
            --nesting;
        } else if (c == QLatin1Char('/') && nesting == 0) {
            steps.append(step);
            step.clear();
            continue;
        }
        step.append(c);
    }
    steps.append(step);
    for (QString &s : steps) {
        const QString trimmed = s.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.')) || trimmed.startsWith(QLatin1Char('@')))
            continue;
        const qsizetype predicate = trimmed.indexOf(QLatin1Char('['));
        const QString name = predicate < 0 ? trimmed : trimmed.left(predicate);
        if (name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('(')))
            continue;
        s = prefix + QLatin1Char(':') + trimmed;
    }
    return steps.join(QLatin1Char('/'));
}

} // namespace platform
