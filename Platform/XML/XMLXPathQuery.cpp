/*
 * Runs XPath expressions against a libxml2 tree and hands the matching nodes back as handles that
 * share the tree. Both public queries gather prefix and URI pairs, pass them to evaluate, which
 * borrows a context and a compiled expression from a per-thread cache, and wrap what it found. The
 * query that takes its namespaces from the root element may run twice: first as written, then with
 * unprefixed steps bound to the default namespace. Failures travel as text and become an Error
 * only in the public queries.
 */
#include "Platform/XML/XMLXPathQuery.h"

#include "Platform/XML/XMLDocument.h"
#include "Platform/Foundation/XMLTree.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <QHash>

namespace platform {

namespace {

struct XPathErrors
{
    QString message;
};

void collectXPathError(void *userData, xmlErrorPtr error)
{
    auto *errors = static_cast<XPathErrors *>(userData);
    // Only the first message is kept, so later errors raised by the same failure do not replace
    // it.
    if (errors->message.isEmpty() && error && error->message)
        errors->message = QString::fromUtf8(error->message).trimmed();
}

// Readers ask one XPath per value of every point of a track, so what can be kept between
// queries is kept, per thread: the XPath context (making one registers every XPath function
// anew), the namespaces last registered on it, and the compiled expressions.
class QueryCache
{
public:
    QueryCache()
        : _context(xmlXPathNewContext(nullptr))
    {
    }
    ~QueryCache()
    {
        clearCompiled();
        if (_context)
            xmlXPathFreeContext(_context);
    }

    // Points the shared context at one document and node. Namespaces are registered again only
    // when the list differs from the last one, order included; _namespaces must therefore mirror
    // what the context holds. Both start empty, so a first query without namespaces registers
    // nothing.
    xmlXPathContextPtr context(xmlDocPtr doc, xmlNodePtr node, const QList<std::pair<QString, QString>> &namespaces)
    {
        if (!_context)
            return nullptr;
        _context->doc = doc;
        _context->node = node;
        if (namespaces != _namespaces) {
            xmlXPathRegisteredNsCleanup(_context);
            for (const auto &[prefix, uri] : namespaces)
                xmlXPathRegisterNs(_context, reinterpret_cast<const xmlChar *>(prefix.toUtf8().constData()),
                                   reinterpret_cast<const xmlChar *>(uri.toUtf8().constData()));
            _namespaces = namespaces;
        }
        return _context;
    }

    // The compiled expression, or null when it does not compile (the context's error
    // handler has heard why).
    xmlXPathCompExprPtr compiled(const QByteArray &expression)
    {
        if (xmlXPathCompExprPtr found = _compiled.value(expression))
            return found;
        xmlXPathCompExprPtr compiled =
            xmlXPathCtxtCompile(_context, reinterpret_cast<const xmlChar *>(expression.constData()));
        if (!compiled)
            return nullptr;
        // Readers use a few dozen expressions; a bound keeps odd callers from growing it.
        if (_compiled.size() >= 512)
            clearCompiled();
        // The cache owns the expression from here on. Clearing comes before this insert, so the
        // new expression is not freed with the old ones; a pointer returned earlier may die at the
        // next call that compiles.
        _compiled.insert(expression, compiled);
        return compiled;
    }

private:
    void clearCompiled()
    {
        for (xmlXPathCompExprPtr compiled : std::as_const(_compiled))
            xmlXPathFreeCompExpr(compiled);
        _compiled.clear();
    }

    xmlXPathContextPtr _context;
    QList<std::pair<QString, QString>> _namespaces;
    QHash<QByteArray, xmlXPathCompExprPtr> _compiled;
};

// Answers false when the expression could not be evaluated.
bool evaluate(const std::shared_ptr<XMLTree> &tree, xmlNodePtr context, const QString &xpath,
              const QList<std::pair<QString, QString>> &namespaces, QList<xmlNodePtr> *out, QString *failure)
{
    XMLTree::initialize();
    thread_local QueryCache cache;
    out->clear();
    xmlXPathContextPtr ctx = cache.context(tree->doc(), context, namespaces);
    if (!ctx) {
        *failure = QStringLiteral("Out of memory");
        return false;
    }
    XPathErrors errors;
    ctx->userData = &errors;
    ctx->error = collectXPathError;
    xmlXPathCompExprPtr compiled = cache.compiled(xpath.toUtf8());
    xmlXPathObjectPtr result = compiled ? xmlXPathCompiledEval(compiled, ctx) : nullptr;
    // The context outlives this call, while errors is a local and the tree may be freed later, so
    // no pointer to either may stay behind in it.
    ctx->userData = nullptr;
    ctx->error = nullptr;
    ctx->doc = nullptr;
    ctx->node = nullptr;
    // An expression giving a number, string or boolean, such as count(lap), still counts as
    // evaluated: out stays empty and no failure is reported.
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
    // Frees the result and its node set but not the tree's nodes, so the pointers in out stay
    // valid as long as the tree does.
    xmlXPathFreeObject(result);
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

// XPath 1.0 takes an unprefixed name to mean no namespace, so "lap" finds nothing in a document
// whose root declares a default one. That is why a second try with a prefix exists.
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
    // A match, or the lack of a default namespace, settles the answer. An empty result and a
    // failed expression both go on to the second try.
    if (!found.isEmpty() || defaultURI.isEmpty()) {
        if (!evaluated)
            setError(error, xpathError(xpath, failure));
        return wrap(tree, found);
    }
    // A prefix for the default namespace that the document does not use itself.
    QString prefix = QStringLiteral("_def_ns");
    // If the root already declares "_def_ns", the prefix becomes "_def_ns_"; reusing it would
    // rebind the document's own prefix.
    while (std::any_of(registered.cbegin(), registered.cend(), [&](const auto &p) { return p.first == prefix; }))
        prefix += QLatin1Char('_');
    const auto bound = bindingUnprefixedSteps(xpath, prefix);
    if (!bound) {
        if (!evaluated)
            setError(error, xpathError(xpath, failure));
        return wrap(tree, found);
    }
    registered.append({prefix, defaultURI});
    // This run empties found and decides alone whether an error is set: a failure of the first try
    // is dropped when the rewritten expression evaluates.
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

// With the prefix "p", "lap/@id" becomes "p:lap/@id" and "//lap[x=1]" becomes "//p:lap[x=1]":
// names inside predicates stay as they are. A path starting with a single "/" gives nullopt, and
// the caller then keeps its first result.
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
            // Without the nesting check a stray closing bracket would make the count negative, and
            // later slashes would no longer split.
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
        // Empty steps come from "//" and must stay empty, so that the join restores both slashes.
        const QString trimmed = s.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.')) || trimmed.startsWith(QLatin1Char('@')))
            continue;
        // Only the part before the predicate is tested, so the colon in "lap[a:b]" does not stop
        // "lap" from getting the prefix.
        const qsizetype predicate = trimmed.indexOf(QLatin1Char('['));
        const QString name = predicate < 0 ? trimmed : trimmed.left(predicate);
        if (name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('(')))
            continue;
        s = prefix + QLatin1Char(':') + trimmed;
    }
    return steps.join(QLatin1Char('/'));
}

} // namespace platform
