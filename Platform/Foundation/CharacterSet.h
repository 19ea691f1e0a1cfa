#pragma once

#include <QChar>
#include <QString>

#include <bitset>
#include <memory>

namespace platform {

// An immutable set of UTF-16 code units, as scanners and trimming operations use it. The shared
// sets (white space, line breaks, digits) are built once per process; a set is cheap to copy.
class CharacterSet
{
public:
    // The empty set.
    CharacterSet();

    // Tab and the space separators (Unicode category Zs).
    static const CharacterSet &whitespaceCharacterSet();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static const CharacterSet &newlineCharacterSet();
    // The union of the two sets above.
    static const CharacterSet &whitespaceAndNewlineCharacterSet();
    // Decimal digits of every script (Unicode category Nd).
    static const CharacterSet &decimalDigitCharacterSet();
    // Letters and marks of every script (Unicode categories L and M).
    static const CharacterSet &letterCharacterSet();
    // Exactly the code units of the text.
    static CharacterSet characterSetWithCharactersInString(const QString &characters);

    bool characterIsMember(char16_t c) const { return (*_members)[c]; }
    bool characterIsMember(QChar c) const { return (*_members)[c.unicode()]; }
    bool isEmpty() const { return _members->none(); }

    CharacterSet invertedSet() const;
    CharacterSet unionWithSet(const CharacterSet &other) const;

    // The text without leading and trailing code units of the set.
    QString trim(const QString &text) const;

    bool operator==(const CharacterSet &other) const
    {
        return _members == other._members || *_members == *other._members;
    }

private:
    using Bits = std::bitset<0x10000>;
    explicit CharacterSet(std::shared_ptr<const Bits> members);

    std::shared_ptr<const Bits> _members;
};

} // namespace platform
