#pragma once

#include "Platform/AppKit/ActionTarget.h"

#include <QAbstractButton>
#include <QIcon>
#include <QString>

namespace platform {

// A control button as the kit's views use it: an image (and an alternate image), an optional
// title, a tag, and an action sent when it is clicked, to its target or, without one, along the
// responder chain (ResponderChain::sendAction). The target is held weakly.
//
// The images are the properties "image" and "alternateImage", the same the button additions of
// the UI layer (UXKitButtonAdditions::setImageForState) write, so either way of setting them
// shows. The image is drawn centred, scaled down proportionally when it is larger than the
// button, never enlarged.
//
// Clicking does not take the keyboard focus from the view the user works in; the button is
// reached by Tab only.
class Button : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QIcon image READ image WRITE setImage)
    Q_PROPERTY(QIcon alternateImage READ alternateImage WRITE setAlternateImage)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    // The platform's button types, by their numbers. The type decides what shows while the
    // button is pressed.
    enum ButtonType : unsigned {
        MomentaryLightButton = 0,
        PushOnPushOffButton = 1,
        ToggleButton = 2,
        SwitchButton = 3,
        RadioButton = 4,
        // The alternate image shows while the button is pressed.
        MomentaryChangeButton = 5,
        OnOffButton = 6,
        MomentaryPushInButton = 7,
    };
    enum FocusRingType : unsigned { FocusRingTypeDefault = 0, FocusRingTypeNone = 1, FocusRingTypeExterior = 2 };

    explicit Button(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's coordinates.
    explicit Button(const QRectF &frame, QWidget *parent = nullptr);
    ~Button() override;

    const QIcon &image() const { return _image; }
    void setImage(const QIcon &image);
    const QIcon &alternateImage() const { return _alternateImage; }
    void setAlternateImage(const QIcon &image);

    QString title() const { return text(); }
    void setTitle(const QString &title) { setText(title); }

    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    // The action's name ("zoomIn:"); an empty name sends nothing.
    QString action() const;
    void setAction(const QString &action);
    ActionTarget target() const;
    void setTarget(const ActionTarget &target);
    // Sends the action as a click does; answers whether a target performed it.
    bool sendAction();

    ButtonType buttonType() const { return _buttonType; }
    void setButtonType(ButtonType type);
    // A bordered button draws the style's push-button bezel behind its image and title.
    bool isBordered() const { return _bordered; }
    void setBordered(bool bordered);
    FocusRingType focusRingType() const { return _focusRingType; }
    void setFocusRingType(FocusRingType type);

    // The image that shows now: the alternate image while a momentary-change button is pressed
    // (when it has one), otherwise the image.
    QIcon displayedImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon _image;
    QIcon _alternateImage;
    int _tag = 0;
    ButtonType _buttonType = MomentaryPushInButton;
    bool _bordered = true;
    FocusRingType _focusRingType = FocusRingTypeDefault;
};

} // namespace platform
