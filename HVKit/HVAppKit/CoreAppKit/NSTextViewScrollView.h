#pragma once

#include <QScrollArea>

// The scroll view of a text view. When it has no scroller it passes wheel events on, so that a
// text area that does not scroll lets the view around it scroll.
class NSTextViewScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit NSTextViewScrollView(QWidget *parent = nullptr);

    // Whether the scroll view scrolls along either axis.
    bool hasScroller() const;

protected:
    void wheelEvent(QWheelEvent *event) override;
};
