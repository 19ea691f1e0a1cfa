#include "UXLabel.h"

#include "Font+UXFont.h"
#include "UXGraphicsContext.h"
#include "UXTextFrame.h"

#include <QGuiApplication>
#include <QPalette>

UXLabel::UXLabel(QWidget *parent)
    : UXBaseView(parent)
{
    commonInit();
}

UXLabel::UXLabel(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
{
    commonInit();
}

UXLabel::~UXLabel() = default;

void UXLabel::commonInit()
{
    // The label font at the system font size of the small control size.
    _font = UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1));
    _textColor = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    _textFrame = std::make_shared<UXTextFrame>();
}

void UXLabel::updateTextFrame() const
{
    UXTextFrame &frame = *_textFrame;
    if (_attributedText) {
        frame.setText(QString());
        frame.setAttributedText(_attributedText);
    } else {
        frame.setText(_text);
        frame.setAttributedText(std::nullopt);
    }
    frame.setTextColor(_textColor);
    frame.setFont(_font);
    frame.setTextAlignment(_textAlignment);
    frame.setTextVerticalAlignment(UXTextFrame::VerticalAlignmentCenter);
    const bool oneLine = _numberOfLines == 1;
    frame.setIsOneLine(oneLine);
    frame.setLineTruncatingMode(oneLine ? 4 : 0);
    frame.setPreferredMaxLayoutWidth(_preferredMaxLayoutWidth);
}

QSizeF UXLabel::intrinsicContentSize() const
{
    updateTextFrame();
    if (_numberOfLines == 1)
        return _textFrame->intrinsicContentSize();
    return QSizeF(NoIntrinsicMetric, NoIntrinsicMetric);
}

QSizeF UXLabel::fittingSizeForWidth(double width) const
{
    updateTextFrame();
    return _textFrame->textSizeForProposedLayoutWidth(width);
}

QSize UXLabel::sizeHint() const
{
    const QSizeF size = intrinsicContentSize();
    if (size.width() < 0)
        return UXBaseView::sizeHint();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void UXLabel::drawRect(const QRectF &)
{
    updateTextFrame();
    // The current port is this view's painter, in the view's own space and flip sense.
    const auto context = UXGraphicsContext::graphicsContextInView(this);
    _textFrame->drawInRect(bounds(), *context);
}
