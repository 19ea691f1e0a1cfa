#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
class Scanner;
}

// Pieces of texts: the text between delimiters or inside a tag, prefixes and suffixes,
// diacritics and tags removed, decoding of text data of unknown encoding. A null QString stands
// for "no text" in answers; lengths and positions count UTF-16 code units.
namespace Components {

// The text between the first start delimiter and the next end delimiter, or a null string.
// Leading white space of the answer is passed over; trailing white space stays.
QString contentsBetweenString(const QString &text, const QString &start, const QString &end);
// Calls the block with each successive text between the delimiters until none is left or the
// block sets its stop flag.
void enumerateMatchesForContentsBetweenString(const QString &text, const QString &start, const QString &end,
                                              const std::function<void(const QString &, bool *stop)> &block);
// One step of the two operations above, on a scanner over the text: moves past the start
// delimiter, takes the text up to the end delimiter into `into` (when given) and leaves the
// scanner at the end delimiter.
bool scanner(const QString &text, platform::Scanner &scanner, const QString &start, const QString &end,
             QString *into);

// The data decoded as UTF-8, or as ISO Latin-1 when it is no valid UTF-8; null for null data.
QString stringFromArbitraryData(const QByteArray &data);
// stringFromArbitraryData() encoded again as UTF-8.
QByteArray stringDataFromArbitraryData(const QByteArray &data);

// The text without the suffix (prefix) when it ends (begins) with it, else the text.
QString stringByStrippingSuffix(const QString &text, const QString &suffix);
QString stringByStrippingPrefix(const QString &text, const QString &prefix);
// The text without combining diacritical marks ("é" becomes "e").
QString stringByStrippingDiacritics(const QString &text);

// The trimmed contents of the first element "<tag>...</tag>", or a null string when it is
// missing or empty. An opening tag with attributes does not match; without a closing tag the
// contents run to the end of the text.
QString contentsOfTag(const QString &text, const QString &tag);
// The text with every "<...>" removed; a ">" outside a tag is removed as well.
QString stringByStrippingTags(const QString &text);

bool containsSubString(const QString &text, const QString &part);
bool containedInStrings(const QString &text, const QStringList &strings);
// text + separator + appended; the text when nothing is appended, the appended text when the
// text is empty.
QString stringByAppendingString(const QString &text, const QString &appended, const QString &separator);

} // namespace Components
