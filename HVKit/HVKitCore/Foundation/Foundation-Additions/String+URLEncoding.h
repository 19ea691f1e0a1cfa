#pragma once

#include <QString>
#include <QStringConverter>

// Texts for URLs: a value percent-encoded for a query, and a text without URL punctuation.
namespace URLEncoding {

// encodedURLStringUsingEncoding() in UTF-8.
QString stringByEncodedURLString(const QString &text);
// The text's bytes in the encoding with every byte percent-encoded ("%2B", upper-case digits)
// except letters, digits and "-_.!~*'()".
QString encodedURLStringUsingEncoding(const QString &text, QStringConverter::Encoding encoding);
// The text without "#$&+,/\:;=?@", trimmed of white space and line breaks.
QString stringByStrippingURLComponents(const QString &text);

} // namespace URLEncoding
