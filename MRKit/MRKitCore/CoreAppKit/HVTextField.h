#pragma once

#include <QColor>
#include <QLineEdit>

// A text field that reads as plain text until it is clicked while its view hierarchy has the
// keyboard focus, and then turns into a white, framed editing field with all its text selected.
//
// Display look: not editable, not selectable (a click neither selects nor takes the focus), no
// background, text in the default colour. Editing look: editable, selectable, white background,
// black text, a frame in the selection colour. Editing ends when the field loses the focus to
// another view, or when its editing ends (Return) while another view has the focus.
//
// The default colour is the first text colour set outside editing, or one set while editing;
// it returns when editing ends. Main thread only.
class HVTextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit HVTextField(QWidget *parent = nullptr);
    HVTextField(const QString &text, QWidget *parent = nullptr);
    ~HVTextField() override;

    bool refusesFirstResponder() const { return _refusesFirstResponder; }
    void setRefusesFirstResponder(bool refuses);
    bool acceptsFirstResponder() const;

    QColor textColor() const;
    void setTextColor(const QColor &color);
    const QColor &defaultColor() const { return _defaultColor; }
    // Black when the default colour is white (within 0.1 per component), otherwise white.
    QColor inverseDefaultColor() const;

    bool isEditing() const { return _isEditing; }
    void setIsEditing(bool editing);
    bool isEditable() const { return !isReadOnly(); }
    bool isSelectable() const { return _selectable; }
    // Whether the background colour is drawn.
    bool drawsBackground() const { return autoFillBackground(); }
    QColor backgroundColor() const;

    // Enters the editing look when the field or one of its ancestors has the focus of its window
    // and the field does not refuse it.
    void mayStartEditing();
    void textDidEndEditing();
    // Selects all the text, taking the focus as the editor does.
    void selectText();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void commonInit();
    // Applies the display or editing look, whether or not it is the present one.
    void applyLook(bool editing);
    // The base's colour setter: applied without touching the default colour.
    void applyTextColor(const QColor &color);
    void updateFocusPolicy();

    bool _isEditing = false;
    bool _selectable = false;
    QColor _defaultColor;
    bool _refusesFirstResponder = false;
};
