/*
 * Carries rich text to property lists and back in two independent steps. For writing, the
 * system-to-universal conversion reduces each run's font to its differences from a base style, and
 * attributesPListWithError then turns the runs into dictionaries; for reading,
 * attributedStringWithString rebuilds the runs and the universal-to-system conversion resolves
 * them to installed fonts. Whatever equals the base is not stored, so a text regains its fonts
 * only when read with the style it was written with. The property-list step also handles colours
 * and underlines, which the font conversions drop.
 */
#include "AttributedString+Encoding.h"

#include "Color+PListCoding.h"

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Graphics/FontDescriptor.h"
#include "Platform/Graphics/FontManager.h"

#include <QColor>
#include <QFont>

#include <algorithm>

const QString TBUnderlineStyleAttributeName = QStringLiteral("TBUnderlineStyle");
const QString TBStrikethroughStyleAttributeName = QStringLiteral("TBStrikethroughStyle");
const QString TBForegroundColorAttributeName = QStringLiteral("TBForegroundColor");
const QString TBFontFamilyAttributeName = QStringLiteral("TBFontFamily");
const QString TBFontSizeAttributeName = QStringLiteral("TBFontSize");
const QString TBFontWeightAttributeName = QStringLiteral("TBFontWeight");
// The text of this name and the next ends in "AttributeName", unlike the others, so their
// property-list keys are "fontSlantAttributeName" and "fontSymbolicAttributeName". Changing either
// text would make lists already written unreadable under it.
const QString TBFontSlantAttributeName = QStringLiteral("TBFontSlantAttributeName");
const QString TBFontSymbolicAttributeName = QStringLiteral("TBFontSymbolicAttributeName");
const QString TBFontRelativeSizeAttributeName = QStringLiteral("TBFontRelativeSize");
const QString TBFontWidthAttributeName = QStringLiteral("TBFontWidth");
const QString TBUnderlineColorAttributeName = QStringLiteral("TBUnderlineColor");
const QString TBStrikethroughColorAttributeName = QStringLiteral("TBStrikethroughColor");

namespace {

using platform::AttributedString;
using platform::FontDescriptor;

const QString LocationKey = QStringLiteral("location");
const QString LengthKey = QStringLiteral("length");

// The two attributes whose values are numbers in the text and words in the property list. The
// underline and strikethrough colours are not among them and pass through unconverted.
bool isUnderlineKey(const QString &key)
{
    return key == TBUnderlineStyleAttributeName || key == TBStrikethroughStyleAttributeName;
}

// "TBFontSize" is kept as "fontSize".
QString plistKeyForAttributeName(const QString &name)
{
    // Two characters go whatever they are, so only names beginning with "TB" survive the way back:
    // "NSFont" would become "font" and be read as "TBFont".
    QString key = name.mid(2);
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return key;
}

// "fontSize" is read as "TBFontSize".
QString attributeNameForPListKey(const QString &key)
{
    QString name = key;
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return QStringLiteral("TB") + name;
}

// Accepts only values stored as numbers. QVariant would also convert the text "5" or a boolean,
// but those land in the default branch, as does the invalid value of a missing key.
std::optional<qint64> integerValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// The entries of a run dictionary in its own order; nothing for a value that is no dictionary.
std::optional<platform::OrderedDictionary> runDictionary(const QVariant &run)
{
    if (run.metaType() == QMetaType::fromType<platform::OrderedDictionary>())
        return run.value<platform::OrderedDictionary>();
    if (run.metaType() == QMetaType::fromType<QVariantMap>())
        return platform::OrderedDictionary::fromMap(run.toMap());
    return std::nullopt;
}

// Without a font in the style the answer is a default QFont, which looks like any other font;
// hasFont is what tells callers whether there is a real base to compare with.
QFont fontOfStyle(const QVariantMap &style, bool *hasFont)
{
    const QVariant font = style.value(AttributedString::FontAttributeName);
    *hasFont = font.metaType() == QMetaType::fromType<QFont>();
    return *hasFont ? font.value<QFont>() : QFont();
}

// The runs of the whole text with their attributes, taken before the text is changed.
QList<std::pair<AttributedString::Range, QVariantMap>> runsOf(const AttributedString &text)
{
    QList<std::pair<AttributedString::Range, QVariantMap>> runs;
    text.enumerateAttributesInRange({0, text.length()},
                                    [&](const QVariantMap &attributes, AttributedString::Range range, bool *) {
                                        runs.append({range, attributes});
                                    });
    return runs;
}

// Stores a trait only when the font has it and it differs from the base: weight 700 over a base of
// 400 is stored, 400 over 400 is not. With no base trait, any trait present counts as different. A
// trait that only the base has leaves no entry.
template<typename T>
void addTraitWhenDifferent(QVariantMap &attributes, const QString &name, const std::optional<T> &trait,
                           const std::optional<T> &base)
{
    if (trait != base && trait)
        attributes.insert(name, QVariant::fromValue(*trait));
}

// The counterpart of addTraitWhenDifferent: a missing or non-numeric entry means "as in the base",
// so the base's trait is answered, which may itself be empty.
template<typename T>
std::optional<T> traitValue(const QVariantMap &attributes, const QString &name, const std::optional<T> &base)
{
    const auto value = integerValue(attributes.value(name));
    return value ? std::optional<T>(T(*value)) : base;
}

} // namespace

namespace Encoding {

// All or nothing: the first bad run or value ends the reading, and the runs already applied are
// dropped with the local text. An empty text refuses any run, since no location lies inside it.
std::optional<AttributedString> attributedStringWithString(const QString &string, const QVariantList &attributesPList,
                                                           platform::Error *error)
{
    AttributedString text(string);
    for (const QVariant &runValue : attributesPList) {
        const auto run = runDictionary(runValue);
        // A value that is no dictionary leaves both numbers empty and so ends in the same error as
        // a dictionary lacking them.
        const auto location = run ? integerValue(run->value(LocationKey)) : std::nullopt;
        const auto length = run ? integerValue(run->value(LengthKey)) : std::nullopt;
        if (!location || !length) {
            nilFail(error, QStringLiteral("Attributed string has wrong or missing location or length: %1"), runValue);
            return std::nullopt;
        }
        // Negative numbers would otherwise pass both checks and address text before the start.
        if (*location < 0 || *location >= text.length()) {
            nilFail(error, QStringLiteral("Attributed string run has wrong location: %1"), runValue);
            return std::nullopt;
        }
        // Subtracting from the text length, rather than adding location and length, cannot
        // overflow for huge lengths, because the location is already known to lie inside the text.
        // With 10 characters and location 7, length 3 passes and 4 is refused; length 0 passes
        // too.
        if (*length < 0 || *length > text.length() - *location) {
            nilFail(error, QStringLiteral("Attributed string run has wrong length: %1"), runValue);
            return std::nullopt;
        }
        const AttributedString::Range range{qsizetype(*location), qsizetype(*length)};
        for (qsizetype i = 0; i < run->size(); ++i) {
            const QString &key = run->keyAt(i);
            if (key == LocationKey || key == LengthKey)
                continue;
            const QString name = attributeNameForPListKey(key);
            // A local error keeps the caller's untouched until a value has really failed.
            platform::Error conversionError;
            const QVariant value = attributeValueFromPListValue(run->valueAt(i), name, &conversionError);
            if (!value.isValid()) {
                platform::setError(error, conversionError);
                return std::nullopt;
            }
            text.addAttribute(name, value, range);
        }
    }
    return text;
}

// The list comes into being with the first run that has attributes, so an unstyled text gives
// nothing rather than an empty list. Unlike reading, a value that fails does not stop the work.
std::optional<QVariantList> attributesPListWithError(const AttributedString &text, platform::Error *error)
{
    std::optional<QVariantList> result;
    QList<platform::Error> errors;
    for (const auto &[range, attributes] : runsOf(text)) {
        if (attributes.isEmpty())
            continue;
        platform::OrderedDictionary run;
        run.insert(LocationKey, quint64(range.location));
        run.insert(LengthKey, quint64(range.length));
        QStringList names = attributes.keys();
        // The map's keys come sorted by case, so they are sorted again without it. The stable sort
        // keeps names that differ only in case in the map's order, which makes the output the same
        // for the same attributes.
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (const QString &name : names) {
            platform::Error conversionError;
            const QVariant value = plistValueForAttributeValue(attributes.value(name), name, &conversionError);
            if (value.isValid())
                run.insert(plistKeyForAttributeName(name), value);
            else
                errors.append(TBExtensions::ensureError(conversionError));
        }
        // Reached even when none of the run's values could be written; such a run appears with its
        // location and length alone.
        if (!result)
            result.emplace();
        result->append(QVariant::fromValue(run));
    }
    // With no failures the caller's error is left as it was, so it must be empty beforehand if it
    // is to be tested afterwards.
    if (error && !errors.isEmpty())
        *error = TBExtensions::ensureErrorWithErrors(errors, TB_ERROR_ORIGIN);
    return result;
}

QVariant plistValueForAttributeValue(const QVariant &value, const QString &key, platform::Error *error)
{
    // A value that does not convert to a number becomes 0 here and is written as "none".
    if (isUnderlineKey(key))
        return attributeValueForUnderlineStyle(value.toLongLong());
    if (key == TBForegroundColorAttributeName)
        return PListCoding::pListRepresentationWithOptions(value.value<QColor>(), 0, QVariant(), error);
    return value;
}

QVariant attributeValueFromPListValue(const QVariant &value, const QString &key, platform::Error *error)
{
    // An invalid colour is the sign of failure, so it is turned into an invalid QVariant; wrapped
    // as it is, it would be a valid QVariant and pass the caller's isValid() check.
    if (key == TBForegroundColorAttributeName) {
        const QColor color = PListCoding::objectWithPList(value, QVariant(), error);
        return color.isValid() ? QVariant::fromValue(color) : QVariant();
    }
    if (isUnderlineKey(key)) {
        // Numbers are refused as well: a style must be one of the words that
        // attributeValueForUnderlineStyle writes.
        if (value.metaType() != QMetaType::fromType<QString>())
            return nilFail(error, QStringLiteral("Wrong format for key %1"), key);
        return underlineStyleForAttributeValue(value.toString(), error);
    }
    return value;
}

// Styles outside the three named ones are lost: 3 is written "none" and read back as 0.
QString attributeValueForUnderlineStyle(qint64 style)
{
    switch (style) {
    case 1:
        return QStringLiteral("single");
    case 2:
        return QStringLiteral("thick");
    case 9:
        return QStringLiteral("double");
    default:
        return QStringLiteral("none");
    }
}

QVariant underlineStyleForAttributeValue(const QString &value, platform::Error *error)
{
    // Must list the same pairs as attributeValueForUnderlineStyle, or written styles would not
    // read back. The comparison is exact, so "Single" is an error.
    static const QList<std::pair<QString, qint64>> styles{
        {QStringLiteral("none"), 0},
        {QStringLiteral("single"), 1},
        {QStringLiteral("thick"), 2},
        {QStringLiteral("double"), 9},
    };
    for (const auto &[text, style] : styles) {
        if (text == value)
            return style;
    }
    platform::setError(error, TBExtensions::errorWithDomain(TBErrorDomain, TBErrorCodeInvalidUnderlineStyle,
                                                            QStringLiteral("Invalid underline style value %1"), value));
    return {};
}

AttributedString attributedStringByConvertingSystemToUniversalUsingStyle(const AttributedString &text,
                                                                        const QVariantMap &style)
{
    AttributedString copy = text;
    convertAttributesSystemToUniversalUsingStyle(copy, style);
    return copy;
}

AttributedString attributedStringByConvertingUniversalToSystemUsingStyle(const AttributedString &text,
                                                                        const QVariantMap &style)
{
    AttributedString copy = text;
    convertAttributesUniversalToSystemUsingStyle(copy, style);
    return copy;
}

// With a base of 13 and a run of the same family and traits at 18, only TBFontSize 18 remains. A
// run whose font equals the base ends with no attributes, and attributesPListWithError then skips
// it. Without a base font, family, size and all present traits are stored.
void convertAttributesSystemToUniversalUsingStyle(AttributedString &text, const QVariantMap &style)
{
    bool hasBaseFont = false;
    const QFont baseFont = fontOfStyle(style, &hasBaseFont);
    const FontDescriptor::Traits baseTraits =
        hasBaseFont ? FontDescriptor::traitsOfFont(baseFont) : FontDescriptor::Traits();
    // The loop walks a list taken beforehand, because setAttributes alters the very runs being
    // enumerated.
    for (const auto &[range, attributes] : runsOf(text)) {
        QVariantMap universal;
        const QVariant fontValue = attributes.value(AttributedString::FontAttributeName);
        if (fontValue.metaType() == QMetaType::fromType<QFont>()) {
            const QFont font = fontValue.value<QFont>();
            if (!hasBaseFont || font.family() != baseFont.family())
                universal.insert(TBFontFamilyAttributeName, font.family());
            const double size = platform::FontManager::fontSize(font);
            if (!hasBaseFont || size != platform::FontManager::fontSize(baseFont))
                universal.insert(TBFontSizeAttributeName, size);
            const FontDescriptor::Traits traits = FontDescriptor::traitsOfFont(font);
            addTraitWhenDifferent(universal, TBFontWeightAttributeName, traits.weight, baseTraits.weight);
            addTraitWhenDifferent(universal, TBFontSlantAttributeName, traits.slant, baseTraits.slant);
            addTraitWhenDifferent(universal, TBFontSymbolicAttributeName, traits.symbolic, baseTraits.symbolic);
        }
        text.setAttributes(universal, range);
    }
}

// Fills the gaps from the base: a run holding only TBFontSize 18 gets the base's family and traits
// at 18. Without a base font, the default QFont supplies family and size, and missing traits stay
// open.
void convertAttributesUniversalToSystemUsingStyle(AttributedString &text, const QVariantMap &style)
{
    bool hasBaseFont = false;
    const QFont baseFont = fontOfStyle(style, &hasBaseFont);
    const FontDescriptor::Traits baseTraits =
        hasBaseFont ? FontDescriptor::traitsOfFont(baseFont) : FontDescriptor::Traits();
    // Sizes keep the base font's unit, so that a text written in pixels reads back in pixels.
    const bool pixelSized = !hasBaseFont || baseFont.pixelSize() > 0;
    // Every run gets a font, also one that differs from the base only in size or traits, or
    // not at all: the text reads back with the fonts it was written with.
    for (const auto &[range, attributes] : runsOf(text)) {
        const QVariant familyValue = attributes.value(TBFontFamilyAttributeName);
        const QString family = familyValue.isValid() ? familyValue.toString() : baseFont.family();
        const QVariant sizeValue = attributes.value(TBFontSizeAttributeName);
        const double size = sizeValue.isValid() ? sizeValue.toDouble() : platform::FontManager::fontSize(baseFont);
        const FontDescriptor::Traits traits{
            traitValue(attributes, TBFontWeightAttributeName, baseTraits.weight),
            traitValue(attributes, TBFontSlantAttributeName, baseTraits.slant),
            traitValue(attributes, TBFontSymbolicAttributeName, baseTraits.symbolic),
        };
        // The size takes no part in the search; it is applied afterwards to the first match.
        const QList<FontDescriptor> matches = FontDescriptor(family, traits).matchingFontDescriptorsWithMandatoryTraits();
        QVariantMap system;
        if (!matches.isEmpty())
            system.insert(AttributedString::FontAttributeName, QVariant::fromValue(matches.first().fontWithSize(size, pixelSized)));
        else if (hasBaseFont)
            system.insert(AttributedString::FontAttributeName, QVariant::fromValue(baseFont));
        // When nothing matches and there is no base font either, the map is empty and the run is
        // left without any attributes.
        text.setAttributes(system, range);
    }
}

} // namespace Encoding
