#pragma once

#include "Platform/AppKit/ActionTarget.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QWidgetAction>

class QIcon;

namespace platform {

// One item of a window toolbar: an identifier, a label shown under the image, a palette label
// shown in the customisation dialog, a tool tip and either an image (the toolbar shows a button
// sending the item's action) or a view (the toolbar shows the view itself, sized between the
// item's minimum and maximum size).
//
// The item does not own its view: when the item leaves the toolbar the view goes back, hidden, to
// the parent it had before any toolbar item took it, so it can be shown again by a new item of the same
// identifier. A line edit as view sends
// the item's action when Return is pressed. The action goes through the responder chain to the
// item's target (or the first responder that performs it). Main thread only.
class ToolbarItem : public QWidgetAction
{
    Q_OBJECT

public:
    explicit ToolbarItem(const QString &identifier, QObject *parent = nullptr);
    ~ToolbarItem() override;

    const QString &itemIdentifier() const { return _identifier; }

    QString label() const { return text(); }
    void setLabel(const QString &label);
    const QString &paletteLabel() const { return _paletteLabel; }
    void setPaletteLabel(const QString &label) { _paletteLabel = label; }
    void setImage(const QIcon &image) { setIcon(image); }

    // The view shown in place of a button; nullptr for a button item.
    QWidget *view() const { return _view.data(); }
    void setView(QWidget *view);
    QSize minSize() const { return _minSize; }
    void setMinSize(const QSize &size);
    QSize maxSize() const { return _maxSize; }
    void setMaxSize(const QSize &size);

    // The action sent when the item is clicked, and its receiver (none: the responder chain).
    QString itemAction() const;
    void setItemAction(const QString &action);
    ActionTarget target() const;
    void setTarget(const ActionTarget &target);

protected:
    QWidget *createWidget(QWidget *parent) override;
    void deleteWidget(QWidget *widget) override;

private:
    void applySizes();

    QString _identifier;
    QString _paletteLabel;
    QPointer<QWidget> _view;
    QSize _minSize;
    QSize _maxSize;
};

} // namespace platform
