/*
 * Reads typed values from an XML document by XPath. Each value reader takes its text from the
 * string reader, which trims the last node found; a null text means no node and turns into nothing
 * or 0. The error pointer, where the caller passes one, is handed down unchanged to the XPath
 * query.
 */
#include "XMLDocument+HVKitGDataAdditions.h"

#include "Date+GMTDateScanners.h"

#include "Platform/Foundation/Scanner.h"

using platform::Date;
using platform::Error;
using platform::Scanner;
using platform::XMLDocument;
using platform::XMLNode;

namespace HVKitGDataAdditions {

XMLNode elementForXPath(const XMLDocument &document, const QString &xpath, Error *error)
{
    // A null document ends here, with the error left as it was.
    if (document.isNull())
        return {};
    const QList<XMLNode> nodes = document.nodesForXPath(xpath, error);
    return nodes.isEmpty() ? XMLNode() : nodes.last();
}

bool hasElementsForXPath(const XMLDocument &document, const QString &xpath)
{
    return !elementForXPath(document, xpath).isNull();
}

QString stringForXPath(const XMLDocument &document, const QString &xpath, Error *error)
{
    const XMLNode found = elementForXPath(document, xpath, error);
    return found ? found.stringValue().trimmed() : QString();
}

std::optional<Date> dateForXPath(const XMLDocument &document, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(document, xpath, error);
    if (text.isNull())
        return std::nullopt;
    return GMTDateScanners::dateWithISO8601DateString(text);
}

double floatForXPath(const XMLDocument &document, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(document, xpath, error);
    // The detour through float drops digits: "0.1" comes back as about 0.1000000015.
    return text.isNull() ? 0.0 : double(float(Scanner::doubleValueOfString(text)));
}

double doubleForXPath(const XMLDocument &document, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(document, xpath, error);
    return text.isNull() ? 0.0 : Scanner::doubleValueOfString(text);
}

QString XMLString(const XMLDocument &document)
{
    return QString::fromUtf8(document.XMLData());
}

QByteArray XMLDataWithOptions(const XMLDocument &document, unsigned options)
{
    Q_UNUSED(options);
    return document.XMLData();
}

} // namespace HVKitGDataAdditions
