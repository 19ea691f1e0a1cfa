/*
 * Turns a text into a number variant whose type, double or integer, depends on whether it contains
 * a dot.
 */
#include "Number+MRKitAdditions.h"

#include "Platform/Foundation/Scanner.h"

namespace MRKitAdditions {

QVariant numberWithString(const QString &text)
{
    if (text.isNull())
        return QVariant();
    // "3.0" therefore gives a double and "3" an integer.
    if (text.contains(QLatin1Char('.')))
        return platform::Scanner::doubleValueOfString(text);
    return platform::Scanner::integerValueOfString(text);
}

} // namespace MRKitAdditions
