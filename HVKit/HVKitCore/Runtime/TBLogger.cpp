/*
 * Keeps the nesting level and the opening brackets still owed, which lineStart() writes and clears
 * when a line begins.
 */
#include "TBLogger.h"

void TBLogger::push()
{
    ++_inset;
    if (_addBracketsAroundInsets)
        ++_pendingOpeningBrackets;
}

void TBLogger::pop()
{
    if (_inset > 0)
        --_inset;
}

QString TBLogger::insetString() const
{
    return QString(int(_inset) * 3, QLatin1Char(' '));
}

QString TBLogger::lineStart()
{
    QString start;
    // At level 3 with one pending bracket a line starts with six blanks and then "{  ".
    const long long plain = static_cast<long long>(_inset) - _pendingOpeningBrackets;
    if (plain > 0)
        start += QString(int(plain) * 3, QLatin1Char(' '));
    for (; _pendingOpeningBrackets > 0; --_pendingOpeningBrackets)
        start += QStringLiteral("{  ");
    return start;
}

bool TBLogger::popClosesBracket()
{
    if (_pendingOpeningBrackets > 0) {
        --_pendingOpeningBrackets;
        return false;
    }
    return _addBracketsAroundInsets;
}
