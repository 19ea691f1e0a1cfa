/*
 * Measures and draws a block of plain or attributed text and loads it into an editor, laying the
 * text out in temporary QTextDocuments. Measuring takes the editor's text first, then the
 * attributed text, then the plain string; drawing knows only the last two. Two caches are filled
 * on demand, the plain text's attributes and the intrinsic size, and a setter has to drop those
 * its property affects. drawInRect() insets and aligns the rectangle, maps it to an upright y-down
 * space and leaves the text to drawText().
 */
#include "UXTextFrame.h"

#include "HVGeometry.h"

#include "AttributedString+HVKitAdditions.h"
#include "UXGraphicsContext.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// QTextDocument takes a width of -1 as no width set, so negative values become 0 here, and
// anything above UnlimitedWidth is cut to it.
double limitedWidth(double width)
{
    return std::clamp(width, 0.0, UXTextFrame::UnlimitedWidth);
}

Qt::Alignment qtAlignment(unsigned alignment)
{
    switch (alignment) {
    case UXTextFrame::AlignmentRight:
        return Qt::AlignRight;
    case UXTextFrame::AlignmentCenter:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}

QTextOption::WrapMode wrapModeForLineBreakMode(unsigned lineBreakMode)
{
    switch (lineBreakMode) {
    case 0:
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    case 1:
        return QTextOption::WrapAnywhere;
    default:
        return QTextOption::NoWrap;
    }
}

// Modes without an elision give no value; drawText() then leaves the string whole and its clip
// cuts what runs past the rectangle.
std::optional<Qt::TextElideMode> elideModeForLineBreakMode(unsigned lineBreakMode)
{
    switch (lineBreakMode) {
    case 3:
        return Qt::ElideLeft;
    case 4:
        return Qt::ElideRight;
    case 5:
        return Qt::ElideMiddle;
    default:
        return std::nullopt;
    }
}

// The rectangle the laid-out lines use: the widest line, and down to the last line counted
// (maxLines 0: all of them).
QSizeF usedSize(QTextDocument &document, int maxLines = 0)
{
    document.size(); // lays the document out
    double width = 0;
    double height = 0;
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        // Line positions count from the top of their block: a line at 15 with height 15 in a block
        // at 20 ends at 50. Taking the bottom of the last line instead of adding up heights
        // includes the space between blocks.
        const double top = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (maxLines > 0 && count >= maxLines)
                return {width, height};
            const QTextLine line = layout->lineAt(i);
            width = std::max(width, line.naturalTextWidth());
            height = top + line.y() + line.height();
            ++count;
        }
    }
    return {width, height};
}

void preparePlainDocument(QTextDocument &document, const QString &string, const UXTextAttributes &attributes,
                          bool oneLine, double width)
{
    // Qt's default document margin would move the blocks down and add to the height that
    // usedSize() reads.
    document.setDocumentMargin(0);
    document.setDefaultFont(attributes.font.value_or(QFont()));
    QTextOption option;
    option.setAlignment(attributes.alignment);
    option.setWrapMode(oneLine ? QTextOption::NoWrap : wrapModeForLineBreakMode(attributes.lineBreakMode));
    document.setDefaultTextOption(option);
    document.setPlainText(string);
    document.setTextWidth(limitedWidth(width));
}

// Appends the attributed string's runs, each with its font and colour, to the document.
void insertAttributedString(QTextDocument &document, const platform::AttributedString &string)
{
    using platform::AttributedString;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    string.enumerateAttributesInRange({0, string.length()}, [&](const QVariantMap &attributes,
                                                                 AttributedString::Range range, bool *) {
        QTextCharFormat format;
        const QVariant font = attributes.value(AttributedString::FontAttributeName);
        // A run without a font or colour leaves the property unset, so the document's default font
        // and the palette's text colour apply to it.
        if (font.canConvert<QFont>())
            format.setFont(font.value<QFont>());
        const QVariant color = attributes.value(AttributedString::ForegroundColorAttributeName);
        if (color.canConvert<QColor>())
            format.setForeground(color.value<QColor>());
        if (attributes.value(AttributedString::UnderlineStyleAttributeName).toInt() != 0)
            format.setFontUnderline(true);
        cursor.insertText(string.string().mid(range.location, range.length), format);
    });
}

// The text of a document with the font and colour of each fragment, as an editor holds it.
platform::AttributedString attributedStringOfDocument(const QTextDocument *document)
{
    using platform::AttributedString;
    AttributedString result;
    if (!document)
        return result;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Blocks hold no line feed of their own: "a" and "b" in two blocks become "a\nb", and a
        // later empty block adds just its line feed.
        if (block != document->begin())
            result.appendAttributedString(AttributedString(QStringLiteral("\n")));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QVariantMap attributes{{AttributedString::FontAttributeName, format.font()}};
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                attributes.insert(AttributedString::ForegroundColorAttributeName, format.foreground().color());
            result.appendAttributedString(AttributedString(fragment.text(), attributes));
        }
    }
    return result;
}

// Expects an empty document, since the runs are appended to what is there. Fonts and colours come
// from the runs alone, not from the frame's attributes().
void prepareRichDocument(QTextDocument &document, const platform::AttributedString &string, bool oneLine, double width)
{
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    insertAttributedString(document, string);
    document.setTextWidth(limitedWidth(width));
}

bool sameAttributedText(const std::optional<platform::AttributedString> &a,
                        const std::optional<platform::AttributedString> &b)
{
    return a == b;
}

bool sameFont(const std::optional<QFont> &a, const std::optional<QFont> &b)
{
    return a == b;
}

// The words of an attributed string (maximal runs of characters other than white space and
// line breaks), in order.
QList<platform::AttributedString> wordsOf(const platform::AttributedString &string)
{
    QList<platform::AttributedString> words;
    HVKitAdditions::enumerateWordsUsingBlock(string, [&words](const platform::AttributedString &word, bool *) {
        words.append(word);
    });
    return words;
}

// The frame's text alignments as the alignment codes of a size inside a rectangle; values
// the frame does not know are placed as left.
int horizontalAlignmentCode(unsigned alignment)
{
    if (alignment == UXTextFrame::AlignmentCenter)
        return CGRectAlignCenter;
    if (alignment == UXTextFrame::AlignmentRight)
        return CGRectAlignRight;
    return CGRectAlignLeft;
}

int verticalAlignmentCode(unsigned alignment)
{
    if (alignment == UXTextFrame::VerticalAlignmentCenter)
        return CGRectAlignMiddle;
    if (alignment == UXTextFrame::VerticalAlignmentBottom)
        return CGRectAlignBottom;
    return CGRectAlignTop;
}

} // namespace

// ---- Properties: each setter drops what depends on it. ----

void UXTextFrame::setText(const QString &text)
{
    // QString compares a null and an empty string as equal, so the null state is compared too;
    // otherwise a change from null to empty would be lost.
    if (text == _text && text.isNull() == _text.isNull())
        return;
    _text = text;
    invalidateIntrinsicContentSize();
}

void UXTextFrame::setFont(const std::optional<QFont> &font)
{
    if (sameFont(font, _font))
        return;
    _font = font;
    _cachedAttributes.reset();
    invalidateIntrinsicContentSize();
}

void UXTextFrame::setTextColor(const QColor &color)
{
    if (color == _textColor)
        return;
    _textColor = color;
    _cachedAttributes.reset();
}

void UXTextFrame::setAlpha(double alpha)
{
    _alpha = alpha;
}

void UXTextFrame::setPreferredMaxLayoutWidth(double width)
{
    if (width == _preferredMaxLayoutWidth)
        return;
    _preferredMaxLayoutWidth = width;
    invalidateIntrinsicContentSize();
}

void UXTextFrame::setAttributedText(const std::optional<platform::AttributedString> &attributedText)
{
    if (sameAttributedText(attributedText, _attributedText))
        return;
    _attributedText = attributedText;
    _cachedAttributes.reset();
    invalidateIntrinsicContentSize();
}

// The cached size follows the pointer and not the editor's content: after typing,
// invalidateIntrinsicContentSize() must run before intrinsicContentSize() measures again.
void UXTextFrame::setTextEditor(QTextEdit *editor)
{
    if (editor == _textEditor)
        return;
    _textEditor = editor;
    invalidateIntrinsicContentSize();
}

// Alignment, one-line layout and truncation shape the attributes and the measured size too, so
// their setters drop the caches as well: a frame changed after its first use lays out anew.
void UXTextFrame::setTextAlignment(unsigned alignment)
{
    _textAlignment = alignment;
    _cachedAttributes.reset();
}

void UXTextFrame::setTextVerticalAlignment(unsigned alignment)
{
    _textVerticalAlignment = alignment;
}

void UXTextFrame::setLineSpacing(double spacing)
{
    _lineSpacing = spacing;
}

void UXTextFrame::setIsOneLine(bool oneLine)
{
    if (oneLine != _isOneLine) {
        _cachedAttributes.reset();
        invalidateIntrinsicContentSize();
    }
    _isOneLine = oneLine;
}

void UXTextFrame::setLineTruncatingMode(unsigned mode)
{
    // The cached size can stay, because one-line text is measured unwrapped and before any
    // elision, and text of several lines ignores the mode.
    if (mode != _lineTruncatingMode)
        _cachedAttributes.reset();
    _lineTruncatingMode = mode;
}

void UXTextFrame::setMargin(const UXEdgeInsets &margin)
{
    _margin = margin;
}

// Builds the attributes at the first call after a change. The reference points into the cache, so
// it must not be kept across a setter that drops it.
const UXTextAttributes &UXTextFrame::attributes() const
{
    if (!_cachedAttributes) {
        UXTextAttributes attributes;
        attributes.font = _font;
        attributes.color = _textColor;
        attributes.alignment = qtAlignment(_textAlignment);
        // The truncating mode counts only in one-line layout: with mode 4 a one-line frame is
        // elided on the right, while a frame of several lines gets 0 and wraps.
        attributes.lineBreakMode = _isOneLine ? _lineTruncatingMode : 0;
        _cachedAttributes = attributes;
    }
    return *_cachedAttributes;
}

// ---- Measuring ----

QSizeF UXTextFrame::textSizeForProposedLayoutWidth(double width) const
{
    if (_textEditor)
        return textSizeForFieldEditor(_textEditor, width);
    if (_attributedText)
        return textSizeForAttributedString(_attributedText, width);
    return textSizeForString(_text, width);
}

QSizeF UXTextFrame::textSizeForString(const QString &string, double width) const
{
    // An empty QTextDocument still has one line with a height, so empty text is answered here to
    // measure as nothing.
    if (string.isEmpty())
        return {0, 0};
    QTextDocument document;
    preparePlainDocument(document, string, attributes(), _isOneLine, width);
    return usedSize(document);
}

QSizeF UXTextFrame::textSizeForAttributedString(const std::optional<platform::AttributedString> &attributedString,
                                                double width) const
{
    if (!attributedString || attributedString->length() == 0)
        return {0, 0};
    QTextDocument document;
    prepareRichDocument(document, *attributedString, _isOneLine, width);
    return usedSize(document);
}

QSizeF UXTextFrame::textSizeForFieldEditor(const QTextEdit *editor, double width)
{
    if (!editor)
        return {0, 0};
    return textSizeForFieldEditor(editor, attributedStringOfDocument(editor->document()), width);
}

QSizeF UXTextFrame::textSizeForFieldEditor(const QTextEdit *editor, const platform::AttributedString &attributedString,
                                           double width)
{
    // The first pass gives each paragraph one line of any length; only if that is too wide does a
    // second pass wrap it. Text 300 wide keeps 300 for a width of 400 and is laid out again at 200
    // for a width of 200.
    QSizeF size = textSizeForFieldEditor(editor, attributedString, UnlimitedWidth, true);
    if (size.width() > width)
        size = textSizeForFieldEditor(editor, attributedString, width, false);
    return size;
}

QSizeF UXTextFrame::textSizeForFieldEditor(const QTextEdit *, const platform::AttributedString &attributedString,
                                           double width, bool isOneLine)
{
    // One line per paragraph: "a\nb" counts 2. Without one-line layout the limit is 0, which lets
    // usedSize() count all the lines.
    const int maxLines = isOneLine ? int(attributedString.string().split(QLatin1Char('\n')).size()) : 0;
    QTextDocument document;
    document.setDocumentMargin(0);
    insertAttributedString(document, attributedString);
    document.setTextWidth(limitedWidth(width));
    return usedSize(document, maxLines);
}

QSizeF UXTextFrame::intrinsicContentSize() const
{
    // A size of 0 by 0 stands for not measured yet, so a frame whose text measures as nothing is
    // measured again at each call. A preferred width of 0 or less means no limit.
    if (_cachedSize.width() == 0 && _cachedSize.height() == 0)
        _cachedSize = textSizeForProposedLayoutWidth(_preferredMaxLayoutWidth > 0 ? _preferredMaxLayoutWidth
                                                                                  : UnlimitedWidth);
    return _cachedSize;
}

void UXTextFrame::invalidateIntrinsicContentSize()
{
    _cachedSize = QSizeF(0, 0);
}

double UXTextFrame::typographicHeight() const
{
    // Without a font of its own (rich text only) the frame counts in the default font.
    return TBFontGetTypographicHeight(_font.value_or(QFont()));
}

unsigned UXTextFrame::approximateNumberOfLines() const
{
    // A height of 47 at a typographic height of 16 gives 2.94 and so 3 lines. The frame's own font
    // is the yardstick even for rich text, so one line in a font twice as large counts as about
    // two.
    return unsigned(std::max(0.0, std::round(intrinsicContentSize().height() / typographicHeight())));
}

unsigned UXTextFrame::approximateNumberOfLinesForWidth(double width) const
{
    return unsigned(std::max(0.0, std::round(textSizeForProposedLayoutWidth(width).height() / typographicHeight())));
}

// Finds the widest single word, the narrowest layout that need not break inside a word, and caps
// it at the given width: words of 40, 90 and 60 give 90 for a width of 200 but 70 for 70. Text
// without words gives 0.
double UXTextFrame::suggestedMinimumLayoutWidthForProposedLayoutWidth(double width) const
{
    double longest = 0;
    if (_textEditor || _attributedText) {
        const platform::AttributedString text =
            _textEditor ? attributedStringOfDocument(_textEditor->document()) : *_attributedText;
        for (const platform::AttributedString &word : wordsOf(text)) {
            const QSizeF size = _textEditor ? textSizeForFieldEditor(_textEditor, word, UnlimitedWidth)
                                            : textSizeForAttributedString(word, UnlimitedWidth);
            longest = std::max(longest, size.width());
        }
    } else {
        static const QRegularExpression separators(QStringLiteral("\\s+"));
        for (const QString &part : _text.split(separators, Qt::SkipEmptyParts))
            longest = std::max(longest, textSizeForString(part, UnlimitedWidth).width());
    }
    return std::min(longest, width);
}

// ---- Drawing ----

void UXTextFrame::drawInRect(const QRectF &rect, UXGraphicsContext &context) const
{
    QPainter *painter = context.ctx();
    if (!painter)
        return;
    const bool flipped = context.isFlipped();
    // Insets larger than the rectangle leave the void rectangle, which has no area.
    const CGRect insetRect = CGRectGetInsetRect(flipped, _margin.left, _margin.right, _margin.top, _margin.bottom,
                                                CGRect::fromQRectF(rect));
    QRectF inner = insetRect.toQRectF();
    if (inner.isEmpty())
        return;
    if (_textVerticalAlignment != VerticalAlignmentNone) {
        // One line measures at its whole length: kept to the rectangle's width, so that a line
        // longer than the rectangle is truncated as its mode says instead of running past the
        // rectangle and being cut off mid-glyph.
        QSizeF size = textSizeForProposedLayoutWidth(inner.width());
        size.setWidth(std::min(size.width(), inner.width()));
        // From here on inner is the text's own box, so its width, not the rectangle's, decides the
        // line count below and the wrapping in drawText().
        inner = CGRectByAligningSizeInRect(horizontalAlignmentCode(_textAlignment),
                                           verticalAlignmentCode(_textVerticalAlignment), flipped,
                                           CGSize::fromQSizeF(size), insetRect)
                    .toQRectF();
    }
    // A single centred line: centre the glyphs (ascent and descent), not the line box.
    if (_textVerticalAlignment == VerticalAlignmentCenter && approximateNumberOfLinesForWidth(inner.width()) == 1) {
        const double shift = (inner.height() - typographicHeight()) / 2;
        inner.translate(0, flipped ? -shift : shift);
    }
    painter->save();
    // setOpacity() replaces the painter's opacity rather than multiplying it; restore() brings the
    // old one back together with the transform and the clip set in drawText().
    painter->setOpacity(_alpha);
    if (!flipped) {
        // Text stands upright: draw it in a y-down space whose origin is the rectangle's top.
        painter->translate(inner.left(), inner.bottom());
        // With the origin at the upper edge and y mirrored, local y runs down: for a box from 10
        // to 30, local 5 lands at 25.
        painter->scale(1, -1);
    } else {
        painter->translate(inner.topLeft());
    }
    drawText(painter, QRectF(QPointF(0, 0), inner.size()));
    painter->restore();
}

void UXTextFrame::drawText(QPainter *painter, const QRectF &rect) const
{
    QTextDocument document;
    QColor color = Qt::black;
    if (_attributedText) {
        prepareRichDocument(document, *_attributedText, _isOneLine, rect.width());
    } else {
        if (_text.isEmpty())
            return;
        const UXTextAttributes &textAttributes = attributes();
        QString shown = _text;
        if (_isOneLine) {
            // QTextDocument does not elide by itself, so the string is shortened before layout,
            // with the same font the document will use.
            if (const auto elide = elideModeForLineBreakMode(textAttributes.lineBreakMode))
                shown = QFontMetricsF(textAttributes.font.value_or(QFont())).elidedText(shown, *elide, rect.width());
        }
        preparePlainDocument(document, shown, textAttributes, _isOneLine, rect.width());
        if (textAttributes.color.isValid())
            color = textAttributes.color;
    }
    painter->setClipRect(rect, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext paintContext;
    // The palette colour reaches only characters without a foreground of their own. In rich text
    // that is black, because the frame's colour is read for plain text only.
    paintContext.palette.setColor(QPalette::Text, color);
    paintContext.clip = rect;
    document.documentLayout()->draw(painter, paintContext);
}

// Loads the frame's text into the editor and returns the attributes for further typing; a null
// editor gives default attributes and nothing is changed. Rich text gets a searched line spacing,
// plain text one of 1.0, and both paths leave paragraph with the spacing that the last step gives
// the editor's current block.
UXTextAttributes UXTextFrame::configureFieldEditor(QTextEdit *editor) const
{
    if (!editor)
        return {};
    QTextBlockFormat paragraph;
    paragraph.setLineHeight(1.0, QTextBlockFormat::LineDistanceHeight);
    paragraph.setAlignment(qtAlignment(_textAlignment));
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->document()->setDocumentMargin(0);

    UXTextAttributes typing;
    typing.alignment = qtAlignment(_textAlignment);
    typing.lineSpacing = 1.0;
    if (_attributedText) {
        // Find the line spacing with which the editor's text is as high as the drawn text.
        const QSizeF target = intrinsicContentSize();
        double low = 0;
        double high = 20;
        QTextDocument copy;
        // Bisection, relying on the height growing with the spacing: it tries 10, then 5 or 15,
        // and after 15 rounds the interval of 20 has shrunk to about 0.0006. A target that cannot
        // be reached ends near 0 or near 20.
        while (high - low >= 0.001) {
            const double spacing = (low + high) / 2;
            // Each round builds the copy anew, and the copy of the last round is the one handed to
            // the editor, with typing.lineSpacing and paragraph holding the same spacing.
            copy.clear();
            copy.setDocumentMargin(0);
            insertAttributedString(copy, *_attributedText);
            QTextCursor cursor(&copy);
            cursor.select(QTextCursor::Document);
            paragraph.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
            cursor.mergeBlockFormat(paragraph);
            typing.lineSpacing = spacing;
            // Measured as the editor lays it out: at the frame's width, with the spacing.
            copy.setTextWidth(limitedWidth(target.width()));
            const double height = usedSize(copy).height();
            if (height < target.height())
                low = spacing;
            else
                high = spacing;
        }
        editor->document()->clear();
        QTextCursor(editor->document()).insertFragment(QTextDocumentFragment(&copy));
        const QTextCharFormat current = editor->currentCharFormat();
        typing.font = current.font();
        typing.color = current.foreground().color();
    } else {
        QTextCharFormat format;
        // An unset font or colour stays out of the format, so that merging leaves the editor's own
        // value alone.
        if (_font)
            format.setFont(*_font);
        if (_textColor.isValid())
            format.setForeground(_textColor);
        editor->setPlainText(_text.isNull() ? QString() : _text);
        QTextCursor cursor(editor->document());
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(format);
        cursor.mergeBlockFormat(paragraph);
        // Merging into the selection reaches existing characters only; this makes typed text take
        // the format too, also in an empty editor.
        editor->mergeCurrentCharFormat(format);
        editor->setAlignment(qtAlignment(_textAlignment));
        typing.font = _font;
        typing.color = _textColor;
    }
    QTextCursor cursor = editor->textCursor();
    cursor.mergeBlockFormat(paragraph);
    editor->setTextCursor(cursor);
    return typing;
}

// ---- Copying and comparing ----

std::shared_ptr<UXTextFrame> UXTextFrame::copy() const
{
    // Goes through the setters, so the copy starts with empty caches and fills its own. The editor
    // is shared, not copied. A new property has to be added here and in isEqual().
    auto frame = std::make_shared<UXTextFrame>();
    frame->setText(_text);
    frame->setFont(_font);
    frame->setTextColor(_textColor);
    frame->setTextAlignment(_textAlignment);
    frame->setTextVerticalAlignment(_textVerticalAlignment);
    frame->setLineSpacing(_lineSpacing);
    frame->setPreferredMaxLayoutWidth(_preferredMaxLayoutWidth);
    frame->setIsOneLine(_isOneLine);
    frame->setLineTruncatingMode(_lineTruncatingMode);
    frame->setAlpha(_alpha);
    frame->setMargin(_margin);
    frame->setAttributedText(_attributedText);
    frame->setTextEditor(_textEditor);
    return frame;
}

// Caches are left out, so a frame that has been measured equals one that has not. A null and an
// empty text count as equal here, unlike in setText().
bool UXTextFrame::isEqual(const UXTextFrame &other) const
{
    return _text == other._text && sameFont(_font, other._font) && _textColor == other._textColor
           && _textAlignment == other._textAlignment && _textVerticalAlignment == other._textVerticalAlignment
           && _lineSpacing == other._lineSpacing && _preferredMaxLayoutWidth == other._preferredMaxLayoutWidth
           && _isOneLine == other._isOneLine && _lineTruncatingMode == other._lineTruncatingMode
           && _alpha == other._alpha && _margin == other._margin
           && sameAttributedText(_attributedText, other._attributedText) && _textEditor == other._textEditor;
}

// Leaves out the preferred width, one-line layout, truncating mode and margin: two frames that
// differ only in margin have equal content without being equal.
bool UXTextFrame::hasEqualContent(const UXTextFrame &other) const
{
    return sameAttributedText(_attributedText, other._attributedText) && _textEditor == other._textEditor
           && _text == other._text && sameFont(_font, other._font) && _textColor == other._textColor
           && _textAlignment == other._textAlignment && _textVerticalAlignment == other._textVerticalAlignment
           && _lineSpacing == other._lineSpacing && _alpha == other._alpha;
}

// ---- Fonts ----

double TBFontGetTypographicHeight(const QFont &font)
{
    // Leading is left out: an ascent of 12 and a descent of 4 give 16.
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

double UXFontGetTypographicHeight(const QFont &font)
{
    // Only family and size are taken over, so bold or italic does not affect the result.
    // pixelSize() is -1 for a font set in points, which then takes the second branch.
    QFont fresh(font.family());
    if (font.pixelSize() > 0)
        fresh.setPixelSize(font.pixelSize());
    else
        fresh.setPointSizeF(font.pointSizeF());
    return TBFontGetTypographicHeight(fresh);
}
