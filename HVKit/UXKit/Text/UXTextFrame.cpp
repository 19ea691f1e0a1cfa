/*
 * Measures and draws text that comes from a text editor, a rich fragment or a plain string, by
 * laying it out in a short-lived QTextDocument. Setters store a value and drop the cached
 * attributes or the cached size where these depend on it; attributes() and intrinsicContentSize()
 * fill them again on demand. Measuring prefers the editor, then the rich text, then the string.
 * drawInRect() insets and aligns the rectangle with these measurements, makes the painter's space
 * y-down and hands over to drawText(). configureFieldEditor() loads the frame's content into an
 * editor.
 */
#include "UXTextFrame.h"

#include "UXGraphicsContext.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// QTextDocument takes a negative text width as no width at all, so a negative value is raised to 0
// here; otherwise it would lay the text out without a limit instead of as narrowly as possible.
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

// Modes without an ellipsis return nothing, which tells drawText() to leave the string whole and
// let the clip cut it.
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
    // Line positions exist only after a layout, and asking for the size forces one. Without this
    // call the loop could find blocks with no lines and return 0 by 0.
    document.size(); // lays the document out
    double width = 0;
    double height = 0;
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const double top = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            // The check comes before the line is counted in, so the result covers exactly maxLines
            // lines. With three lines of 16 pixels in one block and maxLines 2, the third pass
            // returns a height of 32.
            if (maxLines > 0 && count >= maxLines)
                return {width, height};
            const QTextLine line = layout->lineAt(i);
            width = std::max(width, line.naturalTextWidth());
            // The height is the bottom edge of the latest line in document coordinates, not a sum
            // of line heights, so space between paragraphs is included.
            height = top + line.y() + line.height();
            ++count;
        }
    }
    return {width, height};
}

void preparePlainDocument(QTextDocument &document, const QString &string, const UXTextAttributes &attributes,
                          bool oneLine, double width)
{
    document.setDocumentMargin(0);
    document.setDefaultFont(attributes.font.value_or(QFont()));
    QTextOption option;
    option.setAlignment(attributes.alignment);
    // One-line layout overrides the break mode. Truncation is not done by the document: drawText()
    // shortens the string before it gets here.
    option.setWrapMode(oneLine ? QTextOption::NoWrap : wrapModeForLineBreakMode(attributes.lineBreakMode));
    document.setDefaultTextOption(option);
    document.setPlainText(string);
    document.setTextWidth(limitedWidth(width));
}

void prepareRichDocument(QTextDocument &document, const QTextDocumentFragment &fragment, bool oneLine, double width)
{
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    QTextCursor(&document).insertFragment(fragment);
    document.setTextWidth(limitedWidth(width));
}

bool sameFragment(const std::optional<QTextDocumentFragment> &a, const std::optional<QTextDocumentFragment> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Fragments are compared through their HTML, so formatting counts as well as characters. This
    // serialises both sides, which is costly for long texts. Two absent fragments are equal.
    return !a || a->toHtml() == b->toHtml();
}

bool sameFont(const std::optional<QFont> &a, const std::optional<QFont> &b)
{
    return a == b;
}

// The words of a document (runs of characters other than white space and line breaks) as
// fragments, in order.
QList<QTextDocumentFragment> wordsOf(QTextDocument &document)
{
    QList<QTextDocumentFragment> words;
    // The two separators are listed because \s does not match them without the pattern option for
    // Unicode properties. Without them, the last word of a paragraph and the first of the next
    // would join into one.
    static const QRegularExpression word(QStringLiteral("[^\\s\\x{2028}\\x{2029}]+"));
    // The raw text has one character for each document position, so match offsets serve directly
    // as cursor positions: in "to be" the words select 0 to 2 and 3 to 5.
    const QString plain = document.toRawText();
    auto it = word.globalMatch(plain);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QTextCursor cursor(&document);
        cursor.setPosition(int(match.capturedStart()));
        cursor.setPosition(int(match.capturedEnd()), QTextCursor::KeepAnchor);
        words.append(cursor.selection());
    }
    return words;
}

// The rectangle less the insets; top and bottom in the flip sense (flipped: top is the
// smallest y). Insets larger than the rectangle give an empty rectangle.
QRectF insetRect(const QRectF &rect, const UXEdgeInsets &insets, bool flipped)
{
    const double width = rect.width() - insets.left - insets.right;
    const double height = rect.height() - insets.top - insets.bottom;
    // The empty rectangle makes drawInRect() stop before it draws anything.
    if (width < 0 || height < 0)
        return {};
    // With a rectangle of height 40 at y 0, top 4 and bottom 6, the height becomes 30 and y is 4
    // when flipped but 6 when not, since y then starts at the bottom edge.
    return {rect.x() + insets.left, rect.y() + (flipped ? insets.top : insets.bottom), width, height};
}

// Places a box of the given size in the rectangle without shrinking it, so a larger box sticks
// out. Left and justified text both start at the left edge. Any vertical value other than centre
// and bottom means top.
QRectF alignSizeInRect(const QSizeF &size, const QRectF &rect, unsigned horizontal, unsigned vertical, bool flipped)
{
    double x = rect.x();
    if (horizontal == UXTextFrame::AlignmentCenter)
        x = rect.x() + (rect.width() - size.width()) / 2;
    else if (horizontal == UXTextFrame::AlignmentRight)
        x = rect.right() - size.width();
    const double low = rect.y();
    // For a box 10 high in a rectangle from 0 to 30, low is 0 and high is 20. Top is therefore 0
    // in a flipped space and 20 in a y-up one, and bottom is the reverse.
    const double high = rect.bottom() - size.height();
    double y;
    if (vertical == UXTextFrame::VerticalAlignmentCenter)
        y = rect.y() + (rect.height() - size.height()) / 2;
    else if (vertical == UXTextFrame::VerticalAlignmentBottom)
        y = flipped ? high : low;
    else
        y = flipped ? low : high;
    return {QPointF(x, y), size};
}

} // namespace

// ---- Properties: each setter drops what depends on it. ----

void UXTextFrame::setText(const QString &text)
{
    // A null and an empty QString compare equal, so nullness is checked separately. This lets a
    // change from one to the other through, and copy() relies on it to keep an empty, non-null
    // text.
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
    // Colour belongs to the attributes but does not affect layout, so the measured size stays
    // valid.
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

void UXTextFrame::setAttributedText(const std::optional<QTextDocumentFragment> &attributedText)
{
    if (sameFragment(attributedText, _attributedText))
        return;
    _attributedText = attributedText;
    _cachedAttributes.reset();
    invalidateIntrinsicContentSize();
}

void UXTextFrame::setTextEditor(QTextEdit *editor)
{
    if (editor == _textEditor)
        return;
    // The editor takes precedence in measuring, so the size must be taken anew. Later edits inside
    // the editor do not pass through here; the cached size stays until
    // invalidateIntrinsicContentSize() is called.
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
        // The attributes depend on this flag too, because they carry the truncating mode only for
        // one-line frames.
        _cachedAttributes.reset();
        invalidateIntrinsicContentSize();
    }
    _isOneLine = oneLine;
}

void UXTextFrame::setLineTruncatingMode(unsigned mode)
{
    if (mode != _lineTruncatingMode)
        _cachedAttributes.reset();
    _lineTruncatingMode = mode;
}

void UXTextFrame::setMargin(const UXEdgeInsets &margin)
{
    _margin = margin;
}

// The reference points into the cache and is good only until a setter resets it. The cache is
// filled in a const method without a lock, so even concurrent readers of one frame need
// synchronisation from outside.
const UXTextAttributes &UXTextFrame::attributes() const
{
    if (!_cachedAttributes) {
        UXTextAttributes attributes;
        attributes.font = _font;
        attributes.color = _textColor;
        attributes.alignment = qtAlignment(_textAlignment);
        // A frame of several lines always reports 0, word wrapping, and its truncating mode has no
        // effect until it becomes one-line.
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
    // An empty document still has one line as high as the font, so without this return an empty
    // text would take up a line's height.
    if (string.isEmpty())
        return {0, 0};
    QTextDocument document;
    preparePlainDocument(document, string, attributes(), _isOneLine, width);
    return usedSize(document);
}

QSizeF UXTextFrame::textSizeForAttributedString(const std::optional<QTextDocumentFragment> &attributedString,
                                                double width) const
{
    if (!attributedString || attributedString->isEmpty())
        return {0, 0};
    QTextDocument document;
    prepareRichDocument(document, *attributedString, _isOneLine, width);
    return usedSize(document);
}

QSizeF UXTextFrame::textSizeForFieldEditor(const QTextEdit *editor, double width)
{
    if (!editor)
        return {0, 0};
    return textSizeForFieldEditor(editor, QTextDocumentFragment(editor->document()), width);
}

// Tries the text unwrapped first and wraps only when that is too wide. Text 300 wide is measured
// again for a width of 200, while for 400 the first result stands and may be narrower than the
// width given.
QSizeF UXTextFrame::textSizeForFieldEditor(const QTextEdit *editor, const QTextDocumentFragment &attributedString,
                                           double width)
{
    QSizeF size = textSizeForFieldEditor(editor, attributedString, UnlimitedWidth, true);
    if (size.width() > width)
        size = textSizeForFieldEditor(editor, attributedString, width, false);
    return size;
}

QSizeF UXTextFrame::textSizeForFieldEditor(const QTextEdit *, const QTextDocumentFragment &attributedString,
                                           double width, bool isOneLine)
{
    // With unlimited width each paragraph takes one line, so the number of newline-separated parts
    // is the number of lines to count: "a\nb" gives 2. Zero lets usedSize() count all lines in the
    // wrapped case.
    const int maxLines = isOneLine ? int(attributedString.toPlainText().split(QLatin1Char('\n')).size()) : 0;
    QTextDocument document;
    document.setDocumentMargin(0);
    QTextCursor(&document).insertFragment(attributedString);
    document.setTextWidth(limitedWidth(width));
    return usedSize(document, maxLines);
}

QSizeF UXTextFrame::intrinsicContentSize() const
{
    // A size of 0 by 0 stands for "not measured". A text that really measures 0 by 0 is therefore
    // measured on each call, which is cheap for an empty string or fragment because those return
    // early.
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
    // Line boxes may include leading that the typographic height leaves out, hence the rounding: a
    // height of 48 over 15 is 3.2 and counts as 3 lines.
    return unsigned(std::max(0.0, std::round(intrinsicContentSize().height() / typographicHeight())));
}

unsigned UXTextFrame::approximateNumberOfLinesForWidth(double width) const
{
    return unsigned(std::max(0.0, std::round(textSizeForProposedLayoutWidth(width).height() / typographicHeight())));
}

// Finds the width of the widest single word, the least at which no word must be broken, and never
// returns more than the proposed width. If the widest word needs 42, a proposal of 30 gives 30 and
// one of 100 gives 42.
double UXTextFrame::suggestedMinimumLayoutWidthForProposedLayoutWidth(double width) const
{
    double longest = 0;
    if (_textEditor || _attributedText) {
        QTextDocument document;
        QTextCursor(&document)
            .insertFragment(_textEditor ? QTextDocumentFragment(_textEditor->document()) : *_attributedText);
        // Each word is measured as a fragment so that it keeps its own fonts; a word in bold
        // counts with its bold width.
        for (const QTextDocumentFragment &word : wordsOf(document)) {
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
    QRectF inner = insetRect(rect, _margin, flipped);
    if (inner.isEmpty())
        return;
    if (_textVerticalAlignment != VerticalAlignmentNone) {
        // The rectangle shrinks to the measured text here, so from now on its width is the text's
        // and not the width available. With VerticalAlignmentNone this is skipped and the text
        // starts at the top of the inset rectangle.
        const QSizeF size = textSizeForProposedLayoutWidth(inner.width());
        inner = alignSizeInRect(size, inner, _textAlignment, _textVerticalAlignment, flipped);
    }
    // A single centred line: centre the glyphs (ascent and descent), not the line box.
    if (_textVerticalAlignment == VerticalAlignmentCenter && approximateNumberOfLinesForWidth(inner.width()) == 1) {
        const double shift = (inner.height() - typographicHeight()) / 2;
        inner.translate(0, flipped ? -shift : shift);
    }
    painter->save();
    // This replaces the painter's opacity rather than multiplying it. The save and restore around
    // it keep the opacity, transform and clip from reaching the caller's later drawing.
    painter->setOpacity(_alpha);
    if (!flipped) {
        // Text stands upright: draw it in a y-down space whose origin is the rectangle's top.
        painter->translate(inner.left(), inner.bottom());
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
            // Shortening uses the same font as the document below, so the shortened string fits
            // the width it was cut for. Rich text is not shortened, only clipped.
            if (const auto elide = elideModeForLineBreakMode(textAttributes.lineBreakMode))
                shown = QFontMetricsF(textAttributes.font.value_or(QFont())).elidedText(shown, *elide, rect.width());
        }
        preparePlainDocument(document, shown, textAttributes, _isOneLine, rect.width());
        if (textAttributes.color.isValid())
            color = textAttributes.color;
    }
    // Intersecting keeps a clip the caller has already set; replacing it would let text draw
    // outside that area.
    painter->setClipRect(rect, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext paintContext;
    // The palette colour applies only to characters without a foreground of their own, so coloured
    // parts of rich text keep their colours and the rest is black.
    paintContext.palette.setColor(QPalette::Text, color);
    paintContext.clip = rect;
    document.documentLayout()->draw(painter, paintContext);
}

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
        // Halves the range from 0 to 20 until it is narrower than 0.001, which takes 15 rounds.
        // The first try is 10; if the text comes out lower than the target the next is 15,
        // otherwise 5. Text height grows with the spacing, which is what makes halving work.
        while (high - low >= 0.001) {
            const double spacing = (low + high) / 2;
            copy.clear();
            copy.setDocumentMargin(0);
            // Each round starts from the frame's own fragment, and the spacing is merged so that
            // other paragraph settings survive. After the loop the copy holds the last spacing
            // tried, the same one that typing.lineSpacing reports.
            QTextCursor cursor(&copy);
            cursor.insertFragment(*_attributedText);
            cursor.select(QTextCursor::Document);
            paragraph.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
            cursor.mergeBlockFormat(paragraph);
            typing.lineSpacing = spacing;
            const double height = textSizeForFieldEditor(editor, QTextDocumentFragment(&copy), target.width()).height();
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
        // Only properties that are set go into the format, so merging it leaves the editor's own
        // font or colour in place where the frame has none.
        QTextCharFormat format;
        if (_font)
            format.setFont(*_font);
        if (_textColor.isValid())
            format.setForeground(_textColor);
        editor->setPlainText(_text.isNull() ? QString() : _text);
        QTextCursor cursor(editor->document());
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(format);
        cursor.mergeBlockFormat(paragraph);
        // The merge through the cursor changes existing characters only. This one sets the format
        // for text typed next, which matters most when the text is empty and there was nothing to
        // select.
        editor->mergeCurrentCharFormat(format);
        editor->setAlignment(qtAlignment(_textAlignment));
        typing.font = _font;
        typing.color = _textColor;
    }
    // textCursor() returns a copy, so it is handed back after the merge. In the rich case the
    // paragraph format still carries the spacing found by the search.
    QTextCursor cursor = editor->textCursor();
    cursor.mergeBlockFormat(paragraph);
    editor->setTextCursor(cursor);
    return typing;
}

// ---- Copying and comparing ----

std::shared_ptr<UXTextFrame> UXTextFrame::copy() const
{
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

// The rich texts are compared near the end, so that a cheap difference decides before any HTML is
// made. A new property must be added here and in copy().
bool UXTextFrame::isEqual(const UXTextFrame &other) const
{
    return _text == other._text && sameFont(_font, other._font) && _textColor == other._textColor
           && _textAlignment == other._textAlignment && _textVerticalAlignment == other._textVerticalAlignment
           && _lineSpacing == other._lineSpacing && _preferredMaxLayoutWidth == other._preferredMaxLayoutWidth
           && _isOneLine == other._isOneLine && _lineTruncatingMode == other._lineTruncatingMode
           && _alpha == other._alpha && _margin == other._margin
           && sameFragment(_attributedText, other._attributedText) && _textEditor == other._textEditor;
}

// Unlike isEqual(), ignores the preferred width, the one-line flag, the truncating mode and the
// margin: two frames with the same text and style but different margins have equal content.
bool UXTextFrame::hasEqualContent(const UXTextFrame &other) const
{
    return sameFragment(_attributedText, other._attributedText) && _textEditor == other._textEditor
           && _text == other._text && sameFont(_font, other._font) && _textColor == other._textColor
           && _textAlignment == other._textAlignment && _textVerticalAlignment == other._textVerticalAlignment
           && _lineSpacing == other._lineSpacing && _alpha == other._alpha;
}

// ---- Fonts ----

double TBFontGetTypographicHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

// Measures a new font made from the family and size alone, so bold, italic and stretch do not
// influence the result.
double UXFontGetTypographicHeight(const QFont &font)
{
    QFont fresh(font.family());
    // pixelSize() is -1 for a font whose size was set in points, so the size is carried over in
    // the unit it was given in.
    if (font.pixelSize() > 0)
        fresh.setPixelSize(font.pixelSize());
    else
        fresh.setPointSizeF(font.pointSizeF());
    return TBFontGetTypographicHeight(fresh);
}
