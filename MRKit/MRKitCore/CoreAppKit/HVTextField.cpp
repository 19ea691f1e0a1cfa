#include "HVTextField.h"

#include "Color+SDKAvailability.h"
#include "View+HVKitAdditions.h"

#include "Platform/Graphics/Color.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

HVTextField::HVTextField(QWidget *parent)
    : QLineEdit(parent)
{
    commonInit();
}

HVTextField::HVTextField(const QString &text, QWidget *parent)
    : QLineEdit(text, parent)
{
    commonInit();
}

HVTextField::~HVTextField() = default;

void HVTextField::commonInit()
{
    // The editing frame is drawn by the field itself.
    setFrame(false);
    applyLook(false);
    connect(this, &QLineEdit::editingFinished, this, &HVTextField::textDidEndEditing);
}

void HVTextField::setRefusesFirstResponder(bool refuses)
{
    _refusesFirstResponder = refuses;
    updateFocusPolicy();
}

bool HVTextField::acceptsFirstResponder() const
{
    return focusPolicy() != Qt::NoFocus;
}

void HVTextField::updateFocusPolicy()
{
    // Like a field that is neither editable nor selectable, the display look takes no focus
    // from a click: the click only starts editing when the focus is already in the hierarchy.
    const bool accepts = !_refusesFirstResponder && (_isEditing || _selectable);
    setFocusPolicy(accepts ? Qt::StrongFocus : Qt::NoFocus);
}

QColor HVTextField::textColor() const
{
    return palette().color(QPalette::Text);
}

void HVTextField::applyTextColor(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

void HVTextField::setTextColor(const QColor &color)
{
    if (_isEditing) {
        // The field keeps its editing colour; this one shows when editing ends.
        _defaultColor = color;
        return;
    }
    applyTextColor(color);
    if (!_defaultColor.isValid())
        _defaultColor = color;
}

QColor HVTextField::inverseDefaultColor() const
{
    return SDKAvailability::isEqualToColor(_defaultColor, Qt::white, 0.1) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor HVTextField::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void HVTextField::applyLook(bool editing)
{
    _isEditing = editing;
    _selectable = editing;
    setReadOnly(!editing);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, editing ? QColor(Qt::white) : QColor(Qt::transparent));
    colors.setColor(QPalette::Window, editing ? QColor(Qt::white) : QColor(Qt::transparent));
    setPalette(colors);
    setAutoFillBackground(editing);
    if (editing)
        applyTextColor(Qt::black);
    else if (_defaultColor.isValid())
        applyTextColor(_defaultColor);
    updateFocusPolicy();
}

void HVTextField::setIsEditing(bool editing)
{
    if (editing == _isEditing)
        return;
    applyLook(editing);
    if (editing) {
        update();
        selectText();
    } else {
        if (hasFocus())
            clearFocus();
        update();
    }
}

void HVTextField::selectText()
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void HVTextField::mayStartEditing()
{
    if (HVKitViewAdditions::anySuperViewIsFirstResponder(this) && !_refusesFirstResponder)
        setIsEditing(true);
}

void HVTextField::textDidEndEditing()
{
    if (window()->focusWidget() != this)
        setIsEditing(false);
    deselect();
    setCursorPosition(0);
}

void HVTextField::mousePressEvent(QMouseEvent *event)
{
    // A field that cannot be selected leaves the click to the view below.
    if (_selectable || _isEditing)
        QLineEdit::mousePressEvent(event);
    else
        event->ignore();
    mayStartEditing();
}

void HVTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A window going to the background or a menu opening does not end the editing.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setIsEditing(false);
}

void HVTextField::paintEvent(QPaintEvent *event)
{
    if (_isEditing) {
        QPainter background(this);
        background.fillRect(event->rect(), backgroundColor());
    }
    QLineEdit::paintEvent(event);
    if (_isEditing) {
        QPainter frame(this);
        // The frame goes round the whole field: Qt repaints small parts (the blinking cursor),
        // and a frame round each would draw lines through the text.
        const QRectF bounds(0, 0, width(), height());
        const QColor color = platform::alternateSelectedControlColor();
        // The platform's frame: a one-point line inside the edges.
        frame.fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), 1), color);
        frame.fillRect(QRectF(bounds.left(), bounds.bottom() - 1, bounds.width(), 1), color);
        frame.fillRect(QRectF(bounds.left(), bounds.top(), 1, bounds.height()), color);
        frame.fillRect(QRectF(bounds.right() - 1, bounds.top(), 1, bounds.height()), color);
    }
}
