/*
 * Keeps a text beside a list of runs that store only a length and attributes, so a run's position
 * is the sum of the lengths before it. Changes cut the runs at the edges of the range, alter or
 * replace the runs between, and then merge equal neighbours. Between public calls the run lengths
 * add up to the text's length, no run is empty and neighbours differ, which comparison relies on.
 * Conversion to and from Qt rich text goes through a temporary QTextDocument.
 */
#include "AttributedString.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace platform {

AttributedString::AttributedString(const QString &string, const QVariantMap &attributes)
    : _string(string)
{
    // An empty text gets no run, so the attributes given with it are not kept.
    if (!string.isEmpty())
        _runs.append({string.size(), attributes});
}

// Both ends are cut separately, and a negative length counts as zero. In a text of 10, {-2, 5}
// becomes {0, 3} and {8, 5} becomes {8, 2}; a location past the end gives {10, 0}.
AttributedString::Range AttributedString::clamped(Range range) const
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), location, length());
    return {location, end - location};
}

QVariantMap AttributedString::attributesAtIndex(qsizetype index, Range *effectiveRange) const
{
    qsizetype start = 0;
    for (const Run &run : _runs) {
        if (index >= start && index < start + run.length) {
            if (effectiveRange)
                *effectiveRange = {start, run.length};
            return run.attributes;
        }
        start += run.length;
    }
    // An index outside the text, the one just past its end included, gives no attributes and an
    // empty range at that index.
    if (effectiveRange)
        *effectiveRange = {index, 0};
    return {};
}

QVariant AttributedString::attributeAtIndex(const QString &name, qsizetype index) const
{
    return attributesAtIndex(index).value(name);
}

// The ranges handed to the block count from the start of the text, not of the range. With runs of
// 3 and 4, the range {2, 3} gives {2, 1} and then {3, 2}.
void AttributedString::enumerateAttributesInRange(
    Range range, const std::function<void(const QVariantMap &, Range, bool *stop)> &block) const
{
    range = clamped(range);
    qsizetype start = 0;
    for (const Run &run : _runs) {
        const qsizetype runEnd = start + run.length;
        const qsizetype from = std::max(start, range.location);
        const qsizetype to = std::min(runEnd, range.end());
        if (from < to) {
            bool stop = false;
            block(run.attributes, {from, to - from}, &stop);
            if (stop)
                return;
        }
        if (runEnd >= range.end())
            return;
        start = runEnd;
    }
}

AttributedString AttributedString::attributedSubstringFromRange(Range range) const
{
    range = clamped(range);
    AttributedString result;
    result._string = _string.mid(range.location, range.length);
    // Only the length of each piece is needed, as runs hold no position. The pieces come from
    // neighbouring runs that already differ, so no merge follows.
    enumerateAttributesInRange(range, [&](const QVariantMap &attributes, Range run, bool *) {
        result._runs.append({run.length, attributes});
    });
    return result;
}

// Cuts a run of 5 at index 2 into runs of 2 and 3 with the same attributes. An index on an
// existing boundary, at either end of the text or outside it changes nothing. The halves are equal
// neighbours, so callers must end with normalize().
void AttributedString::splitAt(qsizetype index)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < _runs.size(); ++i) {
        const qsizetype runEnd = start + _runs[i].length;
        if (index == start || index == runEnd)
            return;
        if (index > start && index < runEnd) {
            Run tail{runEnd - index, _runs[i].attributes};
            _runs[i].length = index - start;
            _runs.insert(i + 1, tail);
            return;
        }
        start = runEnd;
    }
}

void AttributedString::normalize()
{
    QList<Run> merged;
    for (Run &run : _runs) {
        if (run.length <= 0)
            continue;
        // Each run is compared with the last merged one, so a whole row of equal runs ends up as
        // one.
        if (!merged.isEmpty() && merged.last().attributes == run.attributes)
            merged.last().length += run.length;
        else
            merged.append(std::move(run));
    }
    _runs = std::move(merged);
}

void AttributedString::changeAttributesInRange(Range range,
                                                const std::function<void(QVariantMap &attributes)> &change)
{
    range = clamped(range);
    if (range.length == 0)
        return;
    splitAt(range.location);
    splitAt(range.end());
    qsizetype start = 0;
    for (Run &run : _runs) {
        // After the two splits a run lies either wholly inside the range or wholly outside it, so
        // no character beyond the range is changed.
        if (start >= range.location && start + run.length <= range.end())
            change(run.attributes);
        start += run.length;
    }
    normalize();
}

void AttributedString::setAttributes(const QVariantMap &attributes, Range range)
{
    changeAttributesInRange(range, [&](QVariantMap &runAttributes) { runAttributes = attributes; });
}

void AttributedString::addAttribute(const QString &name, const QVariant &value, Range range)
{
    changeAttributesInRange(range, [&](QVariantMap &runAttributes) { runAttributes.insert(name, value); });
}

void AttributedString::removeAttribute(const QString &name, Range range)
{
    changeAttributesInRange(range, [&](QVariantMap &runAttributes) { runAttributes.remove(name); });
}

// With runs of 3 and 4, replacing {2, 3} by two characters splits them into 2, 1, 2 and 2. The
// middle two go and a run of 2 with the first run's attributes takes their place; it merges with
// the run before it, leaving 4 and 2. The attributes are looked up first, while the old runs still
// match the text.
void AttributedString::replaceCharactersInRange(Range range, const QString &string)
{
    range = clamped(range);
    QVariantMap attributes;
    if (range.length > 0)
        attributes = attributesAtIndex(range.location);
    else if (range.location > 0)
        attributes = attributesAtIndex(range.location - 1);
    else if (!_runs.isEmpty())
        attributes = _runs.first().attributes;
    splitAt(range.location);
    splitAt(range.end());
    QList<Run> runs;
    qsizetype start = 0;
    bool inserted = false;
    for (Run &run : _runs) {
        if (start >= range.location && start + run.length <= range.end()) {
            // A run inside the replaced range goes; the new text comes in its place once.
        } else {
            // The first run at or after the range's end marks the place for the new text. For an
            // empty range this is the run that starts at the location.
            if (!inserted && start >= range.end()) {
                runs.append({string.size(), attributes});
                inserted = true;
            }
            runs.append(run);
        }
        start += run.length;
    }
    // No run follows when the range reaches the end of the text or the text was empty, so the new
    // run goes last. If the new text is empty, its zero-length run is dropped by normalize().
    if (!inserted)
        runs.append({string.size(), attributes});
    _runs = std::move(runs);
    _string.replace(range.location, range.length, string);
    normalize();
}

void AttributedString::appendAttributedString(const AttributedString &other)
{
    _string += other._string;
    // The other text's runs need no shifting, since they hold lengths only; normalize() joins the
    // two runs at the seam when they are equal.
    _runs += other._runs;
    normalize();
}

namespace {

QVariantMap attributesOfFormat(const QTextCharFormat &format)
{
    QVariantMap attributes;
    // Setting any one of these properties is enough to store the format's whole font; with none of
    // them set, the text gets no font attribute.
    const bool hasFont = format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontFamily)
                         || format.hasProperty(QTextFormat::FontPointSize)
                         || format.hasProperty(QTextFormat::FontPixelSize)
                         || format.hasProperty(QTextFormat::FontWeight) || format.hasProperty(QTextFormat::FontItalic);
    if (hasFont)
        attributes.insert(AttributedString::FontAttributeName, format.font());
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        attributes.insert(AttributedString::ForegroundColorAttributeName, format.foreground().color());
    // Every underline style becomes 1, so a dotted or wavy underline comes back from
    // formatOfAttributes() as a single one.
    if (format.hasProperty(QTextFormat::TextUnderlineStyle) && format.underlineStyle() != QTextCharFormat::NoUnderline)
        attributes.insert(AttributedString::UnderlineStyleAttributeName, 1);
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        attributes.insert(AttributedString::LinkAttributeName, format.anchorHref());
    return attributes;
}

QTextCharFormat formatOfAttributes(const QVariantMap &attributes)
{
    QTextCharFormat format;
    const auto font = attributes.constFind(AttributedString::FontAttributeName);
    if (font != attributes.constEnd())
        format.setFont(font->value<QFont>());
    const auto color = attributes.constFind(AttributedString::ForegroundColorAttributeName);
    if (color != attributes.constEnd())
        format.setForeground(color->value<QColor>());
    const auto underline = attributes.constFind(AttributedString::UnderlineStyleAttributeName);
    if (underline != attributes.constEnd() && underline->toInt() != 0)
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    const auto link = attributes.constFind(AttributedString::LinkAttributeName);
    if (link != attributes.constEnd()) {
        format.setAnchor(true);
        // A QUrl is written as its text, so after a round trip through Qt's rich text the link is
        // a string.
        format.setAnchorHref(link->typeId() == QMetaType::QUrl ? link->toUrl().toString() : link->toString());
    }
    return format;
}

} // namespace

AttributedString AttributedString::fromTextDocumentFragment(const QTextDocumentFragment &fragment)
{
    QTextDocument document;
    QTextCursor(&document).insertFragment(fragment);
    AttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break is added before each block except the first, so three paragraphs give two
        // breaks and no trailing one. It takes the character format of the block it opens.
        if (block != document.begin())
            result.appendAttributedString(
                AttributedString(QStringLiteral("\n"), attributesOfFormat(block.charFormat())));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment part = it.fragment();
            if (part.isValid())
                result.appendAttributedString(AttributedString(part.text(), attributesOfFormat(part.charFormat())));
        }
    }
    return result;
}

QTextDocumentFragment AttributedString::toTextDocumentFragment() const
{
    QTextDocument document;
    QTextCursor cursor(&document);
    qsizetype start = 0;
    for (const Run &run : _runs) {
        // insertText() turns each "\n" into a new paragraph, the reverse of what
        // fromTextDocumentFragment() does. Each run passes its own format, so nothing carries over
        // from the run before.
        cursor.insertText(_string.mid(start, run.length), formatOfAttributes(run.attributes));
        start += run.length;
    }
    return QTextDocumentFragment(&document);
}

bool AttributedString::operator==(const AttributedString &other) const
{
    if (_string != other._string || _runs.size() != other._runs.size())
        return false;
    // Comparing run by run is enough because merged runs divide equal contents in just one way.
    for (qsizetype i = 0; i < _runs.size(); ++i) {
        if (_runs[i].length != other._runs[i].length || _runs[i].attributes != other._runs[i].attributes)
            return false;
    }
    return true;
}

} // namespace platform
