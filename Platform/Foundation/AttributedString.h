#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <functional>

class QTextDocumentFragment;

namespace platform {

// A text with runs of attributes: each code unit has an attribute dictionary keyed by attribute
// name, and a run is a maximal range over which the dictionary is the same. Attribute values are
// QVariants; the names below carry the platform's own spellings, with a QFont, a QColor, an
// integer underline style and a link text (or QUrl) as values. Ranges and lengths count UTF-16
// code units. A plain value: copies are independent.
class AttributedString
{
public:
    static inline const QString FontAttributeName = QStringLiteral("NSFont");
    static inline const QString ForegroundColorAttributeName = QStringLiteral("NSColor");
    static inline const QString UnderlineStyleAttributeName = QStringLiteral("NSUnderline");
    static inline const QString LinkAttributeName = QStringLiteral("NSLink");

    // A location and a length, both in code units.
    struct Range
    {
        qsizetype location = 0;
        qsizetype length = 0;
        qsizetype end() const { return location + length; }
        friend bool operator==(const Range &, const Range &) = default;
    };

    AttributedString() = default;
    // The text with the same attributes over its whole length.
    explicit AttributedString(const QString &string, const QVariantMap &attributes = {});

    const QString &string() const { return _string; }
    qsizetype length() const { return _string.size(); }

    // The attributes at the index and, through `effectiveRange`, the whole run holding it.
    QVariantMap attributesAtIndex(qsizetype index, Range *effectiveRange = nullptr) const;
    QVariant attributeAtIndex(const QString &name, qsizetype index) const;

    // Calls the block with each run inside the range (cut to the range), in order, until it sets
    // its stop flag.
    void enumerateAttributesInRange(Range range,
                                    const std::function<void(const QVariantMap &, Range, bool *stop)> &block) const;

    AttributedString attributedSubstringFromRange(Range range) const;

    // Changes of a range; ranges outside the text are cut to it.
    void setAttributes(const QVariantMap &attributes, Range range);
    void addAttribute(const QString &name, const QVariant &value, Range range);
    void removeAttribute(const QString &name, Range range);
    // Replaces the text of the range; the new text takes the attributes of the range's first
    // character (or of the character before it when the range is empty).
    void replaceCharactersInRange(Range range, const QString &string);
    void appendAttributedString(const AttributedString &other);

    // Qt's rich text holds the font, the foreground colour, the underline and the link of each
    // character (as QTextCharFormat's font, foreground, underline style and anchor); these four
    // attributes cross over, other attributes have no place there. Paragraph breaks are "\n".
    static AttributedString fromTextDocumentFragment(const QTextDocumentFragment &fragment);
    QTextDocumentFragment toTextDocumentFragment() const;

    bool operator==(const AttributedString &other) const;
    bool operator!=(const AttributedString &other) const { return !(*this == other); }

private:
    struct Run
    {
        qsizetype length;
        QVariantMap attributes;
    };
    Range clamped(Range range) const;
    // Splits runs so that a run boundary lies at the index.
    void splitAt(qsizetype index);
    // Merges neighbouring runs with equal attributes and drops empty runs.
    void normalize();
    // Changes the attributes of the characters in the range (split into runs of their own first),
    // then merges what became equal.
    void changeAttributesInRange(Range range, const std::function<void(QVariantMap &attributes)> &change);

    QString _string;
    QList<Run> _runs;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::AttributedString)
