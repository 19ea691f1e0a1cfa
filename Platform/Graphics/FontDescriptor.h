#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// A font family with the traits of a face, the way the platform describes and matches fonts.
// Traits are Qt's own font properties: the weight is QFont::weight() (1 to 1000), the slant is
// QFont::style() (normal, italic, oblique) and the symbolic traits are the mask below, made from
// the weight, the style, the stretch and the fixed pitch. A trait that is not set is left to the
// family's regular face.
class FontDescriptor
{
public:
    // The platform's symbolic font traits.
    enum SymbolicTrait : std::uint32_t {
        ItalicTrait = 1u << 0,
        BoldTrait = 1u << 1,
        ExpandedTrait = 1u << 5,
        CondensedTrait = 1u << 6,
        MonoSpaceTrait = 1u << 10,
    };

    struct Traits
    {
        std::optional<int> weight;
        std::optional<int> slant;
        std::optional<std::uint32_t> symbolic;
        friend bool operator==(const Traits &, const Traits &) = default;
    };

    FontDescriptor() = default;
    FontDescriptor(QString family, Traits traits);

    // The family and traits of the font.
    static FontDescriptor fontDescriptorWithFont(const QFont &font);
    static Traits traitsOfFont(const QFont &font);

    const QString &family() const { return _family; }
    const Traits &traits() const { return _traits; }

    // The descriptors of installed fonts with this family (compared without case) and these
    // traits. Qt draws bold and slanted faces a family does not have by deriving them from
    // the faces it has, so any valid trait value of an installed family matches; an unknown
    // family, or a weight or slant Qt has no value for, matches nothing.
    QList<FontDescriptor> matchingFontDescriptorsWithMandatoryTraits() const;

    // The font of the descriptor at the size: in pixels when `pixelSized` (one point of the
    // system is one logical pixel), else in points.
    QFont fontWithSize(double size, bool pixelSized = true) const;

    friend bool operator==(const FontDescriptor &, const FontDescriptor &) = default;

private:
    QString _family;
    Traits _traits;
};

} // namespace platform
