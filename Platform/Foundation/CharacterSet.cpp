#include "CharacterSet.h"

namespace platform {

namespace {

template<typename Predicate>
std::shared_ptr<const std::bitset<0x10000>> buildBits(Predicate member)
{
    auto bits = std::make_shared<std::bitset<0x10000>>();
    for (unsigned c = 0; c < 0x10000; ++c) {
        if (member(char16_t(c)))
            bits->set(c);
    }
    return bits;
}

bool isNewline(char16_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char16_t c)
{
    return c == 0x0009 || QChar(c).category() == QChar::Separator_Space;
}

} // namespace

CharacterSet::CharacterSet()
    : _members(std::make_shared<const Bits>())
{
}

CharacterSet::CharacterSet(std::shared_ptr<const Bits> members)
    : _members(std::move(members))
{
}

const CharacterSet &CharacterSet::whitespaceCharacterSet()
{
    static const CharacterSet set(buildBits(isWhitespace));
    return set;
}

const CharacterSet &CharacterSet::newlineCharacterSet()
{
    static const CharacterSet set(buildBits(isNewline));
    return set;
}

const CharacterSet &CharacterSet::whitespaceAndNewlineCharacterSet()
{
    static const CharacterSet set(buildBits([](char16_t c) { return isWhitespace(c) || isNewline(c); }));
    return set;
}

const CharacterSet &CharacterSet::decimalDigitCharacterSet()
{
    static const CharacterSet set(
        buildBits([](char16_t c) { return QChar(c).category() == QChar::Number_DecimalDigit; }));
    return set;
}

const CharacterSet &CharacterSet::letterCharacterSet()
{
    static const CharacterSet set(buildBits([](char16_t c) { return QChar(c).isLetter() || QChar(c).isMark(); }));
    return set;
}

CharacterSet CharacterSet::characterSetWithCharactersInString(const QString &characters)
{
    auto bits = std::make_shared<Bits>();
    for (QChar c : characters)
        bits->set(c.unicode());
    return CharacterSet(std::move(bits));
}

CharacterSet CharacterSet::invertedSet() const
{
    auto bits = std::make_shared<Bits>(*_members);
    bits->flip();
    return CharacterSet(std::move(bits));
}

CharacterSet CharacterSet::unionWithSet(const CharacterSet &other) const
{
    auto bits = std::make_shared<Bits>(*_members | *other._members);
    return CharacterSet(std::move(bits));
}

QString CharacterSet::trim(const QString &text) const
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characterIsMember(text.at(begin)))
        ++begin;
    while (end > begin && characterIsMember(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

} // namespace platform
