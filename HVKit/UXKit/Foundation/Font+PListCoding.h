#pragma once

#include "Platform/Foundation/Error.h"

#include <QFont>
#include <QVariant>

#include <optional>

// The property-list form of a font: a dictionary of "TBFontFamily" (family name), "TBFontSize"
// (size, double), "TBFontWeight" (QFont::weight()) and "TBFontSlantAttributeName"
// (QFont::style()). Sizes are pixels: one point of the system is one logical pixel.
namespace PListCoding {

// The dictionary of the font. Options, context and error are not used.
QVariant pListRepresentationWithOptions(const QFont &font, unsigned options = 0, const QVariant &context = {},
                                        platform::Error *error = nullptr);

// Readers of a type's property-list form, chosen by the type: objectWithPList<QFont>(plist).
template<typename T>
std::optional<T> objectWithPList(const QVariant &plist, const QVariant &context = {},
                                 platform::Error *error = nullptr);

// The installed font of the family with the weight and slant, at the size; nothing when the
// family, the weight or the slant is missing or no installed font matches. Context and error
// are not used.
template<>
std::optional<QFont> objectWithPList<QFont>(const QVariant &plist, const QVariant &context, platform::Error *error);

} // namespace PListCoding
