/*
 * Lets callers look up elements in an XML tree by plain names. A path is rewritten by
 * localNamePath into XPath steps that test the local name only; elements runs it, firstElement
 * takes the first match, and dateAt reads a date from that element.
 */
#include "HistoryImporterXML.h"

#include "XMLNode+HVKitCoreAdditions.h"

#include <QStringList>

namespace HistoryImporterXML {

platform::XMLDocument parseFile(const QString &path)
{
    // The platform's parser never expands entities nor loads a DTD or anything from the net.
    return platform::XMLDocument::fromFile(path);
}

QString localNamePath(const QString &path)
{
    QString xpath;
    QString rest = path;
    // Longer prefixes are tested first: ".//a" also starts with "./", and cutting only that would
    // leave "/a" with an empty first step.
    if (rest.startsWith(QLatin1String(".//"))) {
        xpath = QStringLiteral(".//");
        rest = rest.mid(3);
    } else if (rest.startsWith(QLatin1String("//"))) {
        xpath = QStringLiteral("//");
        rest = rest.mid(2);
    } else if (rest.startsWith(QLatin1String("./"))) {
        xpath = QStringLiteral("./");
        rest = rest.mid(2);
    } else if (rest.startsWith(QLatin1String("/"))) {
        xpath = QStringLiteral("/");
        rest = rest.mid(1);
    } else {
        // Without a prefix the path starts at the children of the given node.
        xpath = QStringLiteral("./");
    }
    QStringList steps;
    for (const QString &step : rest.split(QLatin1Char('/'))) {
        const qsizetype bracket = step.indexOf(QLatin1Char('['));
        QString name = bracket < 0 ? step : step.left(bracket);
        // A prefix names the element's namespace, which the local name already tells apart.
        name = name.section(QLatin1Char(':'), -1);
        const QString predicate = bracket < 0 ? QString() : step.mid(bracket);
        // The predicate follows the name test, so it counts only elements of that name: "trkpt[1]"
        // becomes "*[local-name()='trkpt'][1]". Both arguments go in at once, so a percent sign in
        // the name is not taken for a placeholder.
        steps.append(QStringLiteral("*[local-name()='%1']%2").arg(name, predicate));
    }
    return xpath + steps.join(QLatin1Char('/'));
}

QList<platform::XMLElement> elements(const platform::XMLNode &node, const QString &path)
{
    QList<platform::XMLElement> found;
    if (node.isNull())
        return found;
    for (const platform::XMLNode &match : node.nodesForXPath(localNamePath(path))) {
        // XPath can also match text or attributes; those give a null element and are dropped.
        const platform::XMLElement element = match.toElement();
        if (!element.isNull())
            found.append(element);
    }
    return found;
}

platform::XMLElement firstElement(const platform::XMLNode &node, const QString &path)
{
    const QList<platform::XMLElement> found = elements(node, path);
    return found.isEmpty() ? platform::XMLElement() : found.first();
}

std::optional<platform::Date> dateAt(const platform::XMLNode &node, const QString &path)
{
    const platform::XMLElement element = firstElement(node, path);
    if (element.isNull())
        return std::nullopt;
    // The element is already found, so "." reads the date from it.
    return HVKitCoreAdditions::dateForXPath(element, QStringLiteral("."));
}

} // namespace HistoryImporterXML
