#pragma once

#include "Error+TBExtensions.h"

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Universal attribute names: the platform-neutral styling that rich text keeps in property lists.
// Their property-list key is the name without "TB" and with its first letter in lower case.
extern const QString TBUnderlineStyleAttributeName;
extern const QString TBStrikethroughStyleAttributeName;
extern const QString TBForegroundColorAttributeName;
extern const QString TBFontFamilyAttributeName;
extern const QString TBFontSizeAttributeName;
extern const QString TBFontWeightAttributeName;
extern const QString TBFontSlantAttributeName;
extern const QString TBFontSymbolicAttributeName;
extern const QString TBFontRelativeSizeAttributeName;
extern const QString TBFontWidthAttributeName;
extern const QString TBUnderlineColorAttributeName;
extern const QString TBStrikethroughColorAttributeName;

// Error codes of rich-text coding in TBErrorDomain.
constexpr qint64 TBErrorCodeInvalidUnderlineStyle = 31;
constexpr qint64 TBErrorCodeMalformedAttributes = 33;

// Rich text as property lists. Styling is reduced to universal attributes relative to a base
// style (a dictionary of platform attributes whose font is the base font), and the universal
// runs are written as a list of run dictionaries ("location", "length", then the attributes in
// case-insensitive name order, as platform::OrderedDictionary). Reading reverses both steps.
namespace Encoding {

// The text with the runs of the property list, or nothing and the error: a run without numeric
// "location" and "length", a run outside the text, or a value that cannot be read (code 33, or
// 31 for an unknown underline style). Later runs override earlier ones where they overlap.
std::optional<platform::AttributedString> attributedStringWithString(const QString &string,
                                                                     const QVariantList &attributesPList,
                                                                     platform::Error *error = nullptr);

// The run dictionaries of the runs that have attributes, or nothing for a text without any.
// Values that cannot be written are left out and their errors combined into `error`; the list
// is answered all the same.
std::optional<QVariantList> attributesPListWithError(const platform::AttributedString &text,
                                                     platform::Error *error = nullptr);

// The property-list value of an attribute value: underline and strikethrough styles become
// their text, a foreground colour its colour property list (an invalid QVariant and the error
// when it cannot be written); every other value as it is.
QVariant plistValueForAttributeValue(const QVariant &value, const QString &key, platform::Error *error = nullptr);
// The attribute value of a property-list value, the reverse of plistValueForAttributeValue; an
// invalid QVariant and the error when the value cannot be read.
QVariant attributeValueFromPListValue(const QVariant &value, const QString &key, platform::Error *error = nullptr);

// "none" (0), "single" (1), "thick" (2), "double" (9); any other style is written "none".
QString attributeValueForUnderlineStyle(qint64 style);
// The style of the text, or an invalid QVariant and the error (code 31) for an unknown text.
QVariant underlineStyleForAttributeValue(const QString &value, platform::Error *error = nullptr);

// Fills `error` (when given) with a code 33 error whose description is the filled-in format;
// answers nil (an invalid QVariant).
template<typename... Args>
QVariant nilFail(platform::Error *error, const QString &format, const Args &...arguments)
{
    platform::setError(error, TBExtensions::errorWithDomain(TBErrorDomain, TBErrorCodeMalformedAttributes, format,
                                                            arguments...));
    return {};
}

// Copies of the text converted from platform attributes to universal ones and back.
platform::AttributedString attributedStringByConvertingSystemToUniversalUsingStyle(const platform::AttributedString &text,
                                                                                  const QVariantMap &style);
platform::AttributedString attributedStringByConvertingUniversalToSystemUsingStyle(const platform::AttributedString &text,
                                                                                  const QVariantMap &style);

// In place: each run keeps only what its font has apart from the base font (family, size,
// weight, slant, symbolic traits); colours, underlines and every other attribute go.
void convertAttributesSystemToUniversalUsingStyle(platform::AttributedString &text, const QVariantMap &style);
// In place: each run gets the font of the base style changed by its universal font attributes
// (the base font where no installed font matches); every other attribute goes.
void convertAttributesUniversalToSystemUsingStyle(platform::AttributedString &text, const QVariantMap &style);

} // namespace Encoding
