#pragma once

#include <QColor>

// A view with a background colour and a flip flag that callers may set without knowing its
// class: the kit's base view answers it, and code that styles views talks to this interface.
class UXViewBackgroundColorable
{
public:
    virtual ~UXViewBackgroundColorable() = default;

    // An invalid colour means no background.
    virtual const QColor &backgroundColor() const = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;
    // Whether the view's y grows downwards.
    virtual bool isFlipped() const = 0;
    virtual void setFlipped(bool flipped) = 0;
};
