#pragma once

#include "HVRange.h"

#include "Platform/Foundation/CharacterSet.h"

#include <QSet>
#include <QString>

#include <cstdint>

// Small text operations of the framework: base-24 texts of numbers and string hashes (short
// identifiers of serialised model objects and names made from titles), filling XML templates by
// tag name, reading and appending URL query parameters, and a few edits. All of them are pure and
// may run on any thread. A null QString stands for "no text" in answers.
namespace MRKitAdditions {

// The digits 0 to 23 of base-24 texts, in order. Letters and digits that are easily confused
// when read aloud or written by hand (B, I, O, S, U, V, Z, 0, 1, 2, 5, 8) are left out.
inline constexpr char16_t __base24[] = u"ACDEFGHJKLMNPQRTWXY34679";

// ---- Base-24 texts and hashes ----

// The value in base 24, least significant digit first; 0 gives the empty text, 24 gives "AC".
QString stringAsBase24ForInteger(std::uint64_t value);
// The base-24 text of the string's hash value. The hash is the frozen djb2 function, so the text
// is the same in every run and with every Qt version.
QString stringAsBase24ForHash(const QString &text);
// The base-24 text of the string's djb2 hash ("GKL" for the empty text).
QString stringAsBase24Hash(const QString &text);
QString encodedBase24String(const QString &text);
// The same text as stringAsBase24Hash(), whatever the length.
QString stringAsBase24HashWithLength(const QString &text, std::size_t length);

// ---- Encodings ----

// Every "&" replaced by "_".
QString encodedXMLString(const QString &text);
// Every "&#39;" replaced by "'".
QString decodedXMLString(const QString &text);
// The text percent-encoded in UTF-8 for a URL query component, URL punctuation included.
QString encodedURLString(const QString &text);

// ---- Character edits ----

// With `onlyBeginningAndEnd`, the text without the given characters at both ends; otherwise
// without any of them anywhere.
QString stripCharacters(const QString &text, const QString &characters, bool onlyBeginningAndEnd);
QString stringByRemovingCharactersInSet(const QString &text, const platform::CharacterSet &set);

// ---- XML templates ----

// The first element "<tag>...</tag>" from its opening through its closing tag, trimmed of white
// space and line breaks. Without the opening tag the answer is the closing tag alone; without
// the closing tag it is the rest of the text from the opening tag with the closing tag appended.
QString contentsIncludingTag(const QString &text, const QString &tag);
// Every occurrence of contentsIncludingTag() replaced by the string.
QString replaceTag(const QString &text, const QString &tag, const QString &string);
// With a null or empty string, every occurrence of the whole element removed; otherwise every
// occurrence of the element's trimmed contents replaced by the string. A text whose element has
// no contents is answered unchanged.
QString replaceContentsOfTag(const QString &text, const QString &tag, const QString &string);
// The non-empty texts enclosed by pairs of the delimiter ("Dear $name$, your $item$" gives
// {name, item}). A pair that follows the previous pair directly ends the search.
QSet<QString> tagsEnclosedByString(const QString &text, const QString &delimiter);

// ---- URLs ----

// The value of the query parameter in a URL text, or a null string when it is missing or empty.
// The name is matched as a prefix ("lat" also finds "?latitude=...").
QString contentsOfURLParam(const QString &text, const QString &name);
// The text with "?name=value" appended, or "&name=value" when it already has a query; the
// value is percent-encoded, the name is not.
QString stringByAppendingURLParameter(const QString &text, const QString &name, const QString &value);

// ---- Other edits ----

// Every occurrence of the placeholder replaced by the string. A null placeholder is reported and
// the text answered unchanged.
QString stringByReplacingTemplate(const QString &text, const QString &placeholder, const QString &string);
// The text before the range, the string, and the text after the range. A range reaching past
// the end of the text is reported and the text answered unchanged.
QString replaceRange(const QString &text, NSRange range, const QString &string);
// The text, a line feed and the string; the text alone when the string is null or empty, the
// string alone when the text is empty.
QString stringByAppendingNewLineAndString(const QString &text, const QString &string);
// The text `times` times in a row; empty for 0.
QString stringByRepeatingString(const QString &text, std::size_t times);

} // namespace MRKitAdditions
