#pragma once

#include "HVDisposing.h"
#include "HVModelDisplayType.h"

#include "Platform/AppKit/Button.h"
#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class HVLabelGridView;
class QAction;
class QObject;
class QWidget;

// How a row of a label grid places its label.
enum HVLabelGridLayout : qint32 {
    // Label in the left column, right-aligned; content to its right.
    HVLabelGridLayoutLabelBeside = 0,
    // Label on its own line; content below it, as wide as the row, vertically flexible.
    HVLabelGridLayoutLabelAbove = 1,
    // No label column; content spans the row.
    HVLabelGridLayoutFullWidth = 2,
};

// One row of a label grid: its identifier and kind, the views that make it up (label, control,
// adorner, help text, accessory button), the hints the layout reads and the names of the
// bindings made for it.
//
// Popup and radio rows are bound on the item itself: it observes the model key path, selects
// the entry that represents the model's value (NSNull standing for nil) and writes the
// represented value of the entry the user picks back into the model.
//
// Views: a view the row made belongs to the grid while it is the grid's subview; a view without
// a parent widget belongs to the item, which deletes it when it lets it go (labelView and
// contentView in dispose(), the others when the item goes).
//
// Keys (for bindings and observers): "value", "infoURLString", "identifier".
class HVLabelGridViewItem : public platform::Object, public platform::KeyValueObserver, public HVDisposing
{
public:
    HVLabelGridViewItem();
    ~HVLabelGridViewItem() override;

    static std::shared_ptr<HVLabelGridViewItem> labelGridViewItem();
    // Items are never copied.
    std::shared_ptr<HVLabelGridViewItem> copy() const { return nullptr; }

    // The base description followed by "identifier=<identifier>".
    QString description() const override;

    // ---- Row fields ----

    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { changeValueForKey("identifier", _identifier, identifier); }
    // Space added below the row; a spacer keeps its height here.
    double bottomMargin() const { return _bottomMargin; }
    void setBottomMargin(double margin) { _bottomMargin = margin; }
    // Space above the row; may be negative.
    double topMargin() const { return _topMargin; }
    void setTopMargin(double margin) { _topMargin = margin; }
    // The observed model object of the row's value binding.
    const platform::ObjectPtr &representedObject() const { return _representedObject; }
    void setRepresentedObject(const platform::ObjectPtr &object) { _representedObject = object; }
    const QString &valueBindingKeyPath() const { return _valueBindingKeyPath; }
    void setValueBindingKeyPath(const QString &keyPath) { _valueBindingKeyPath = keyPath; }
    // Every binding made for the row, on the item or on its content view.
    const QSet<QString> &bindings() const { return _bindings; }
    QSet<QString> &mutableBindings() { return _bindings; }
    void setBindings(const QSet<QString> &bindings) { _bindings = bindings; }

    QWidget *labelView() const { return _labelView.data(); }
    void setLabelView(QWidget *view);
    // An HVLabelGridLayout value.
    qint32 labelAlignment() const { return _labelAlignment; }
    void setLabelAlignment(qint32 alignment) { _labelAlignment = alignment; }
    HVModelDisplayType contentViewType() const { return _contentViewType; }
    void setContentViewType(HVModelDisplayType type) { _contentViewType = type; }
    QWidget *contentView() const { return _contentView.data(); }
    void setContentView(QWidget *view);
    // Shift of the content: x moves its left edge, y its bottom edge.
    const QPointF &contentViewOffset() const { return _contentViewOffset; }
    void setContentViewOffset(const QPointF &offset) { _contentViewOffset = offset; }
    // Preferred content size; the layout reads only the height.
    const QSizeF &contentViewSize() const { return _contentViewSize; }
    void setContentViewSize(const QSizeF &size) { _contentViewSize = size; }
    QWidget *adornerView() const { return _adornerView.data(); }
    void setAdornerView(QWidget *view);
    // The accessory button: help or info toggle, link button or update-action button.
    platform::Button *infoButton() const { return _infoButton.data(); }
    void setInfoButton(platform::Button *button);
    const QUrl &infoURL() const { return _infoURL; }
    void setInfoURL(const QUrl &url);
    // The help or info text shown below the row while the accessory toggle is on.
    QWidget *helpView() const { return _helpView.data(); }
    void setHelpView(QWidget *view);
    bool isVerticallyFlexible() const { return _verticallyFlexible; }
    void setVerticallyFlexible(bool flexible) { _verticallyFlexible = flexible; }
    // A back reference that the grid's own operations never set; dispose() clears it.
    // Out of line: the grid's header includes this one.
    HVLabelGridView *labelGridView() const;
    void setLabelGridView(HVLabelGridView *gridView);

    // ---- Derived values ----

    // The link's address as text; a null string without a URL. Setting text that is no URL
    // leaves no URL.
    QString infoURLString() const;
    void setInfoURLString(const QString &string);

    // The bound model value of a popup or radio row; invalid (nil) for any other row.
    QVariant value() const;
    // Shows the value in the popup or radio control (nil as the NSNull entry).
    void setValue(const QVariant &value);
    // The action of every popup entry and of the radio matrix: writes the picked value.
    void takeValueFromMenu(QObject *sender = nullptr);

    // ---- Bindings ----

    // The platform's binding of the item's key named like the binding; a value binding makes
    // the observable and key path the row's represented object and value key path and shows the
    // model's current value at once.
    void bind(const QString &binding, const platform::ObjectPtr &observable, const QString &keyPath,
              const std::optional<QVariantMap> &options = std::nullopt);
    void unbind(const QString &binding);
    // The platform's record of a binding of the item; none when it is not bound.
    std::optional<QVariantMap> infoForBinding(const QString &binding) const;
    bool hasBindings() const { return !_bindings.isEmpty(); }

    void observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context) override;

    // Expects every binding to be undone already; disposes of the content view when it can be,
    // and drops the row's identity, model and label and content views.
    void dispose() override;

private:
    QString _identifier;
    double _bottomMargin = 0;
    double _topMargin = 0;
    platform::ObjectPtr _representedObject;
    QString _valueBindingKeyPath;
    QSet<QString> _bindings;
    // Above 0 while the row itself writes a picked value into the model.
    qint64 _recursiveSetValue = 0;
    QPointer<QWidget> _labelView;
    qint32 _labelAlignment = HVLabelGridLayoutLabelBeside;
    HVModelDisplayType _contentViewType = HVModelDisplayInvalidType;
    QPointer<QWidget> _contentView;
    QPointF _contentViewOffset;
    QSizeF _contentViewSize;
    QPointer<QWidget> _adornerView;
    QPointer<platform::Button> _infoButton;
    QUrl _infoURL;
    QPointer<QWidget> _helpView;
    bool _verticallyFlexible = false;
    QPointer<HVLabelGridView> _labelGridView;
    // The platform's bindings of the item's keys ("value", "infoURLString").
    std::unique_ptr<platform::KeyValueBindings> _platformBindings;
    // The model object and key path the item observes for its value, as registered.
    platform::ObjectPtr _observedObject;
    QString _observedKeyPath;
};

// Menu items that carry a represented value for popup and radio rows; the null object
// (platform::null()) stands for the absence of a value.
namespace HVLabelGridViewItemSelectionMenuItemAdditions {

// A new menu item with the title and the value as its data; the caller owns it (the popup row
// takes the items it is given).
QAction *menuItemWithTitle(const QString &title, const QVariant &representedValue);

} // namespace HVLabelGridViewItemSelectionMenuItemAdditions
