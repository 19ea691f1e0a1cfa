#pragma once

#include "UXBaseView.h"

#include "Platform/Foundation/AttributedString.h"

#include <QFont>

#include <memory>
#include <optional>

class UXTextFrame;

// A view that shows a text through a text frame. Setters only store: the owner asks for
// display and layout.
class UXLabel : public UXBaseView
{
    Q_OBJECT

public:
    // The platform's "no intrinsic metric".
    static constexpr double NoIntrinsicMetric = -1.0;

    explicit UXLabel(QWidget *parent = nullptr);
    UXLabel(const QRectF &frame, QWidget *parent = nullptr);
    ~UXLabel() override;

    const QString &text() const { return _text; }
    void setText(const QString &text) { _text = text; }
    // Wins over the plain text when both are set.
    const std::optional<platform::AttributedString> &attributedText() const { return _attributedText; }
    void setAttributedText(const std::optional<platform::AttributedString> &text) { _attributedText = text; }
    const QFont &font() const { return _font; }
    void setFont(const QFont &font) { _font = font; }
    const QColor &textColor() const { return _textColor; }
    void setTextColor(const QColor &color) { _textColor = color; }
    // The text frame's alignments: 0 left, 1 right, 2 centre.
    unsigned textAlignment() const { return _textAlignment; }
    void setTextAlignment(unsigned alignment) { _textAlignment = alignment; }
    unsigned numberOfLines() const { return _numberOfLines; }
    void setNumberOfLines(unsigned lines) { _numberOfLines = lines; }
    double preferredMaxLayoutWidth() const { return _preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width) { _preferredMaxLayoutWidth = width; }

    UXTextFrame &textFrame() const { return *_textFrame; }
    // Copies the label's settings into the text frame.
    void updateTextFrame() const;
    // One line: the text frame's intrinsic size; otherwise no intrinsic width or height.
    QSizeF intrinsicContentSize() const;
    QSizeF fittingSizeForWidth(double width) const;

    QSize sizeHint() const override;

protected:
    void drawRect(const QRectF &dirtyRect) override;

private:
    void commonInit();

    std::shared_ptr<UXTextFrame> _textFrame;
    QString _text;
    std::optional<platform::AttributedString> _attributedText;
    QFont _font;
    QColor _textColor;
    unsigned _textAlignment = 0;
    unsigned _numberOfLines = 0;
    double _preferredMaxLayoutWidth = 0;
};
