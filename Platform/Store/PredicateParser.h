#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Store/Predicate.h"

#include <QString>
#include <QVariantList>

namespace platform {

// Reads the text form of predicates (Predicate::withFormat). Precedence from loosest to
// tightest: OR (||), AND (&&), NOT (!), comparisons; chains of one connective at one level
// make one compound predicate, parentheses make nested ones.
class PredicateParser
{
public:
    // The predicate, or null with the error. Never throws.
    static PredicatePtr parse(const QString &format, const QVariantList &arguments, Error *error);
    // Whether the word (any case) is a keyword of the text form; key path components that are
    // keywords are written with a leading '#'.
    static bool isReservedWord(const QString &word);
};

} // namespace platform
