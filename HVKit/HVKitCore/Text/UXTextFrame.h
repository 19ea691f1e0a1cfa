#pragma once

#include "HVObject.h"

#include "Platform/Foundation/AttributedString.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTextEdit>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextOption>

#include <memory>
#include <optional>

class UXGraphicsContext;

// Insets of a rectangle: top, left, bottom, right. Top and bottom follow the flip sense of the
// context the rectangle belongs to.
struct UXEdgeInsets
{
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const UXEdgeInsets &) const = default;
};

// The font, colour and paragraph settings with which a frame lays out its plain text.
struct UXTextAttributes
{
    std::optional<QFont> font;
    QColor color; // invalid: none
    Qt::Alignment alignment = Qt::AlignLeft;
    // The platform's line-break mode: 0 wrap at words, 1 at characters, 2 clip, 3 truncate at the
    // head, 4 at the tail, 5 in the middle.
    unsigned lineBreakMode = 0;
    double lineSpacing = 0;
};

// A text layout object, not a view: holds a text (plain with font, colour and alignment, or
// attributed), measures it for a proposed width, reports an intrinsic size, aligns it inside a
// rectangle less a margin and draws it into a UXGraphicsContext at an alpha. Views keep frames
// and forward their drawing and sizing to them. Used on the thread that draws its view.
class UXTextFrame : public HVObject
{
public:
    // The platform's text alignments; other values are handed to the layout and placed as left.
    enum : unsigned { AlignmentLeft = 0, AlignmentRight = 1, AlignmentCenter = 2 };
    // Vertical alignment: the whole inner rectangle, centred, or at the bottom.
    enum : unsigned { VerticalAlignmentNone = 0, VerticalAlignmentCenter = 1, VerticalAlignmentBottom = 2 };
    // The largest width a measurement is laid out at: "unlimited".
    static constexpr double UnlimitedWidth = 1.0e6;

    UXTextFrame() = default;

    const QString &text() const { return _text; }
    void setText(const QString &text);
    const std::optional<QFont> &font() const { return _font; }
    void setFont(const std::optional<QFont> &font);
    const QColor &textColor() const { return _textColor; }
    void setTextColor(const QColor &color);
    double alpha() const { return _alpha; }
    void setAlpha(double alpha);
    double preferredMaxLayoutWidth() const { return _preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);
    const std::optional<platform::AttributedString> &attributedText() const { return _attributedText; }
    void setAttributedText(const std::optional<platform::AttributedString> &attributedText);
    QTextEdit *textEditor() const { return _textEditor; }
    void setTextEditor(QTextEdit *editor);
    unsigned textAlignment() const { return _textAlignment; }
    void setTextAlignment(unsigned alignment);
    unsigned textVerticalAlignment() const { return _textVerticalAlignment; }
    void setTextVerticalAlignment(unsigned alignment);
    double lineSpacing() const { return _lineSpacing; }
    void setLineSpacing(double spacing);
    bool isOneLine() const { return _isOneLine; }
    void setIsOneLine(bool oneLine);
    unsigned lineTruncatingMode() const { return _lineTruncatingMode; }
    void setLineTruncatingMode(unsigned mode);
    const UXEdgeInsets &margin() const { return _margin; }
    void setMargin(const UXEdgeInsets &margin);

    // The settings of the plain text, built on first use.
    const UXTextAttributes &attributes() const;

    // The size of the frame's text (the editor's, the attributed text or the plain text) at the
    // width. Attributed text is laid out with its fonts and colours; without a font, in the
    // default font.
    QSizeF textSizeForProposedLayoutWidth(double width) const;
    QSizeF textSizeForString(const QString &string, double width) const;
    QSizeF textSizeForAttributedString(const std::optional<platform::AttributedString> &attributedString,
                                       double width) const;
    static QSizeF textSizeForFieldEditor(const QTextEdit *editor, double width);
    // One line when it fits the width, else wrapped at the width.
    static QSizeF textSizeForFieldEditor(const QTextEdit *editor, const platform::AttributedString &attributedString,
                                         double width);
    // In one-line mode the text gets as many lines as it has line feeds plus one.
    static QSizeF textSizeForFieldEditor(const QTextEdit *editor, const platform::AttributedString &attributedString,
                                         double width, bool isOneLine);

    // The cached size, measured at preferredMaxLayoutWidth (unlimited when 0 or less) when none.
    QSizeF intrinsicContentSize() const;
    void invalidateIntrinsicContentSize();
    unsigned approximateNumberOfLines() const;
    unsigned approximateNumberOfLinesForWidth(double width) const;
    // The width of the longest word, at most the given width.
    double suggestedMinimumLayoutWidthForProposedLayoutWidth(double width) const;

    void drawInRect(const QRectF &rect, UXGraphicsContext &context) const;
    // Sets the editor up so that editing looks like the drawn text; answers the typing
    // attributes it set.
    UXTextAttributes configureFieldEditor(QTextEdit *editor) const;

    std::shared_ptr<UXTextFrame> copy() const;
    // The object comparison stays visible beside the comparison of two frames.
    using HVObject::isEqual;
    bool isEqual(const UXTextFrame &other) const;
    bool hasEqualContent(const UXTextFrame &other) const;

private:
    double typographicHeight() const;
    void drawText(QPainter *painter, const QRectF &rect) const;

    QString _text;
    std::optional<QFont> _font;
    QColor _textColor;
    double _alpha = 1.0;
    double _preferredMaxLayoutWidth = 0;
    std::optional<platform::AttributedString> _attributedText;
    QPointer<QTextEdit> _textEditor;
    unsigned _textAlignment = AlignmentLeft;
    unsigned _textVerticalAlignment = VerticalAlignmentNone;
    double _lineSpacing = 0;
    bool _isOneLine = false;
    unsigned _lineTruncatingMode = 4;
    UXEdgeInsets _margin;
    mutable std::optional<UXTextAttributes> _cachedAttributes;
    mutable QSizeF _cachedSize{0, 0};
};

// Ascent plus descent of the font, in pixels.
double TBFontGetTypographicHeight(const QFont &font);
// The same for a font made afresh from the font's family and size.
double UXFontGetTypographicHeight(const QFont &font);
