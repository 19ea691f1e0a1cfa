#pragma once

#include "Platform/Foundation/Error.h"

#include <QColor>
#include <QVariant>

// The property-list form of a colour: an ordered dictionary (platform::OrderedDictionary) of
// "red", "green", "blue" and "alpha", each from 0.0 to 1.0, in this order. Reading also accepts
// a plain dictionary, a missing "alpha" (1.0) and the colour's text form.
namespace PListCoding {

// The colour, or an invalid colour and the error (TBErrorDomain, code 33). The context is not used.
QColor objectWithPList(const QVariant &plist, const QVariant &context = {}, platform::Error *error = nullptr);
// The dictionary of an RGB colour; for other colours an invalid QVariant and the error
// (TBErrorDomain, code 33). Options and context are not used.
QVariant pListRepresentationWithOptions(const QColor &color, unsigned options = 0, const QVariant &context = {},
                                        platform::Error *error = nullptr);

} // namespace PListCoding
