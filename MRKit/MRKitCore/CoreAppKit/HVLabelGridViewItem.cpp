/*
 * Ties a grid row's popup or radio control to a model key path in both directions. A value binding
 * records the observed object and key path; a model change then passes through value() into
 * setValue(), which selects the matching entry, while takeValueFromMenu() writes a user's pick to
 * the model and refreshes the control. Both directions share _recursiveSetValue, which keeps the
 * model's echo away from the control during a write. The row's views sit in weak pointers and are
 * deleted here only while they have no parent widget.
 */
#include "HVLabelGridViewItem.h"

#include "HVDebug.h"
#include "HVLabelGridView.h"
#include "MenuItem+HVKitAdditions.h"

#include "Platform/AppKit/Matrix.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QWidget>

namespace HVLabelGridViewItemSupport {

// The failure texts name the expectation as the kit reports it everywhere.
bool ensure(bool condition, const char *expression, const hvdebug::CheckSite &site)
{
    if (condition)
        return true;
    return hvdebug::fail(site, QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(expression)));
}

// A view without a parent widget belongs to the item that holds it.
void deleteIfOwned(QPointer<QWidget> &view)
{
    // The QPointer reads null once the widget has been destroyed elsewhere, so a view its parent
    // already deleted is not deleted twice. A parented view is left to its parent; the pointer is
    // cleared either way.
    if (view && !view->parentWidget())
        delete view.data();
    view.clear();
}

const auto registration =
    platform::ClassRegistration<HVLabelGridViewItem, platform::Object>(QStringLiteral("HVLabelGridViewItem"))
        .property("identifier", &HVLabelGridViewItem::identifier, &HVLabelGridViewItem::setIdentifier)
        .property("value", &HVLabelGridViewItem::value, &HVLabelGridViewItem::setValue)
        .property("infoURLString", &HVLabelGridViewItem::infoURLString, &HVLabelGridViewItem::setInfoURLString)
        .property("infoURL", &HVLabelGridViewItem::infoURL, &HVLabelGridViewItem::setInfoURL);

} // namespace HVLabelGridViewItemSupport

// The cast admits smart pointers and other types whose conversion to bool is explicit. As a macro
// it expands HV_CHECK_SITE in the calling method instead of inside ensure().
#define HVGridItemEnsure(condition, text) \
    HVLabelGridViewItemSupport::ensure(static_cast<bool>(condition), text, HV_CHECK_SITE(false))

HVLabelGridViewItem::HVLabelGridViewItem() : _platformBindings(std::make_unique<platform::KeyValueBindings>(this))
{
}

HVLabelGridViewItem::~HVLabelGridViewItem()
{
    // The observations end with the item; a live model must not call a dead observer.
    if (_observedObject && !_observedKeyPath.isEmpty())
        _observedObject->removeObserver(this, _observedKeyPath);
    // Dropped while the item's other members still exist, because the bindings object was given a
    // raw pointer to this item.
    _platformBindings.reset();
    HVLabelGridViewItemSupport::deleteIfOwned(_labelView);
    HVLabelGridViewItemSupport::deleteIfOwned(_contentView);
    HVLabelGridViewItemSupport::deleteIfOwned(_adornerView);
    HVLabelGridViewItemSupport::deleteIfOwned(_helpView);
    // deleteIfOwned() takes a QPointer<QWidget> by reference, which the button's typed pointer
    // cannot bind to, hence the local copy. If the button is deleted, _infoButton turns null by
    // itself.
    QPointer<QWidget> button(_infoButton.data());
    HVLabelGridViewItemSupport::deleteIfOwned(button);
}

std::shared_ptr<HVLabelGridViewItem> HVLabelGridViewItem::labelGridViewItem()
{
    // A shared_ptr has to own the item, since takeValueFromMenu() calls shared_from_this().
    return std::make_shared<HVLabelGridViewItem>();
}

QString HVLabelGridViewItem::description() const
{
    return platform::Object::description() + QStringLiteral("identifier=%1").arg(_identifier);
}

// ---- Views ----

void HVLabelGridViewItem::setLabelView(QWidget *view)
{
    // Setting the same view again must not release it: a parentless view would be deleted and the
    // pointer then stored would dangle. The other view setters keep the same rule.
    if (_labelView != view)
        HVLabelGridViewItemSupport::deleteIfOwned(_labelView);
    _labelView = view;
}

void HVLabelGridViewItem::setContentView(QWidget *view)
{
    if (_contentView != view)
        HVLabelGridViewItemSupport::deleteIfOwned(_contentView);
    _contentView = view;
}

void HVLabelGridViewItem::setAdornerView(QWidget *view)
{
    if (_adornerView != view)
        HVLabelGridViewItemSupport::deleteIfOwned(_adornerView);
    _adornerView = view;
}

void HVLabelGridViewItem::setInfoButton(platform::Button *button)
{
    if (_infoButton != button) {
        QPointer<QWidget> old(_infoButton.data());
        HVLabelGridViewItemSupport::deleteIfOwned(old);
    }
    _infoButton = button;
}

void HVLabelGridViewItem::setHelpView(QWidget *view)
{
    if (_helpView != view)
        HVLabelGridViewItemSupport::deleteIfOwned(_helpView);
    _helpView = view;
}

HVLabelGridView *HVLabelGridViewItem::labelGridView() const
{
    return _labelGridView.data();
}

void HVLabelGridViewItem::setLabelGridView(HVLabelGridView *gridView)
{
    _labelGridView = gridView;
}

void HVLabelGridViewItem::setInfoURL(const QUrl &url)
{
    if (url == _infoURL)
        return;
    // The text key is computed from _infoURL, so its will/did pair has to enclose the change of
    // infoURL; otherwise observers of "infoURLString" would not hear of a new address.
    willChangeValueForKey(QStringLiteral("infoURLString"));
    changeValueForKey("infoURL", _infoURL, url);
    didChangeValueForKey(QStringLiteral("infoURLString"));
}

QString HVLabelGridViewItem::infoURLString() const
{
    if (_infoURL.isEmpty())
        return {};
    // The encoded form can be read back by the strict parse in setInfoURLString(): a space in the
    // path comes out as %20.
    return _infoURL.toString(QUrl::FullyEncoded);
}

void HVLabelGridViewItem::setInfoURLString(const QString &string)
{
    if (string.isNull()) {
        setInfoURL(QUrl());
        return;
    }
    // Like the platform's URL from text: text that is no URL (spaces, bad escapes, nothing)
    // gives none.
    const QUrl url(string, QUrl::StrictMode);
    setInfoURL(url.isValid() && !string.isEmpty() ? url : QUrl());
}

// ---- Value of popup and radio rows ----

QVariant HVLabelGridViewItem::value() const
{
    if (!_representedObject || _valueBindingKeyPath.isEmpty())
        return {};
    if (_contentViewType != HVModelDisplayPopupMenuType && _contentViewType != HVModelDisplayRadioMenuType)
        return {};
    // Read from the model on each call and never cached, so takeValueFromMenu() compares a pick
    // with the model's present state.
    return _representedObject->valueForKeyPath(_valueBindingKeyPath);
}

void HVLabelGridViewItem::setValue(const QVariant &value)
{
    // While takeValueFromMenu() writes to the model, the resulting notice arrives here through
    // observeValueForKeyPath() and is dropped; that method shows the pick itself afterwards.
    if (!_representedObject || _valueBindingKeyPath.isEmpty() || _recursiveSetValue > 0)
        return;
    // Entries store the null object for "no value", because an invalid variant already marks a
    // separator. A nil model value therefore has to be translated before the search.
    const QVariant shown = platform::isNil(value) ? platform::null() : value;

    if (_contentViewType == HVModelDisplayPopupMenuType) {
        auto *popup = qobject_cast<QComboBox *>(_contentView.data());
        if (!popup)
            return;
        // The first equal entry wins. With the entries null, separator, "a", the value "a" fails
        // at 0, skips 1 and gives index 2, while nil gives index 0.
        int index = -1;
        for (int i = 0; i < popup->count(); ++i) {
            const QVariant represented = popup->itemData(i);
            // Separators carry no value.
            if (!represented.isValid())
                continue;
            if (platform::isEqual(represented, shown)) {
                index = i;
                break;
            }
        }
        // A value without an entry is reported and the popup keeps its former selection.
        if (!HVGridItemEnsure(index != -1, "index != NSNotFound"))
            return;
        if (index != popup->currentIndex())
            popup->setCurrentIndex(index);
    } else if (_contentViewType == HVModelDisplayRadioMenuType) {
        auto *matrix = qobject_cast<platform::Matrix *>(_contentView.data());
        if (!matrix)
            return;
        // Each cell is set on or off, so a value that matches none leaves the whole matrix off,
        // without a report.
        for (QAbstractButton *cell : matrix->cells()) {
            const bool on = platform::isEqual(shown, platform::Matrix::representedObject(cell));
            // Several equal cells may be on together, so the cells are not exclusive here.
            const bool exclusive = cell->autoExclusive();
            // Qt refuses to uncheck the checked button of an auto-exclusive set, so the flag must
            // be off for setChecked(false) to work; it is restored right after.
            cell->setAutoExclusive(false);
            cell->setChecked(on);
            cell->setAutoExclusive(exclusive);
        }
    }
}

void HVLabelGridViewItem::takeValueFromMenu(QObject *)
{
    // The sender is ignored: the pick is read from the control, which must already have changed
    // its selection when this runs.
    if (!_representedObject || _valueBindingKeyPath.isEmpty())
        return;
    QVariant picked;
    if (_contentViewType == HVModelDisplayPopupMenuType) {
        if (auto *popup = qobject_cast<QComboBox *>(_contentView.data()); popup && popup->currentIndex() >= 0)
            picked = popup->itemData(popup->currentIndex());
    } else if (_contentViewType == HVModelDisplayRadioMenuType) {
        if (auto *matrix = qobject_cast<platform::Matrix *>(_contentView.data()); matrix && matrix->selectedCell())
            picked = platform::Matrix::representedObject(matrix->selectedCell());
    }
    // The null entry becomes nil for the model, the reverse of the translation in setValue(). A
    // control without a selection also ends up as nil.
    if (platform::isNull(picked))
        picked = QVariant();

    if (_contentViewType == HVModelDisplayPopupMenuType || _contentViewType == HVModelDisplayRadioMenuType) {
        // A counter instead of a flag, so that a nested call does not lift the block before the
        // outer write has ended.
        ++_recursiveSetValue;
        const QVariant current = value();
        const bool currentNil = platform::isNil(current);
        const bool pickedNil = platform::isNil(picked);
        // Values are compared only when neither is nil. With "a" in the model and the null entry
        // picked, the nil states differ and nil is written; nil against nil writes nothing.
        const bool differ = currentNil != pickedNil || (!currentNil && !platform::isEqual(current, picked));
        if (differ) {
            // Keep the item alive through the model's notifications.
            const auto keep = shared_from_this();
            // A second reference keeps the model alive during the call even if a notification
            // makes the row drop _representedObject.
            const platform::ObjectPtr model = _representedObject;
            model->setValueForKeyPath(picked, _valueBindingKeyPath);
        }
        --_recursiveSetValue;
    }
    // Needed because setValue() returned early during the write. In a radio row it also switches
    // on other cells equal to the pick.
    setValue(picked);
}

// ---- Bindings ----

void HVLabelGridViewItem::bind(const QString &binding, const platform::ObjectPtr &observable, const QString &keyPath,
                               const std::optional<QVariantMap> &options)
{
    if (!observable || keyPath.isEmpty()) {
        HVGridItemEnsure(observable && !keyPath.isEmpty(), "observable && keyPath");
        return;
    }
    // Must precede the registration below: its Initial option calls observeValueForKeyPath() at
    // once, and that method ignores notices that do not match these two fields.
    if (binding == platform::ValueBinding) {
        _representedObject = observable;
        _valueBindingKeyPath = keyPath;
    }
    if (_platformBindings)
        _platformBindings->bind(binding, observable, keyPath, options);
    HVGridItemEnsure(!_bindings.contains(binding), "[_bindings containsObject:binding] == 0");
    _bindings.insert(binding);

    // One registration of the item's own at a time; the last binding's key path wins.
    if (_observedObject && !_observedKeyPath.isEmpty())
        _observedObject->removeObserver(this, _observedKeyPath);
    _observedObject = observable;
    _observedKeyPath = keyPath;
    observable->addObserver(this, keyPath,
                            platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionInitial);
}

void HVLabelGridViewItem::unbind(const QString &binding)
{
    HVGridItemEnsure(_representedObject, "self.representedObject");
    HVGridItemEnsure(!_valueBindingKeyPath.isEmpty(), "self.valueBindingKeyPath");
    HVGridItemEnsure(_bindings.contains(binding), "[self.bindings containsObject:binding]");

    // Fetched before the platform's unbind() at the end, after which there is no record to read
    // the object and key path from.
    const std::optional<QVariantMap> info = infoForBinding(binding);
    const platform::ObjectPtr observedObject =
        info ? platform::objectFromVariant(info->value(platform::ObservedObjectKey)) : nullptr;
    const QString observedKeyPath = info ? info->value(platform::ObservedKeyPathKey).toString() : QString();
    const bool haveObject = HVGridItemEnsure(observedObject, "observedObject");
    const bool haveKeyPath = HVGridItemEnsure(!observedKeyPath.isEmpty(), "observedKeyPath");
    // The registration may belong to a later binding. If "value" was bound to key path "a" and
    // then "infoURLString" to "b", unbinding "value" leaves the registration for "b" in place.
    if (haveObject && haveKeyPath && observedObject == _observedObject && observedKeyPath == _observedKeyPath) {
        _observedObject->removeObserver(this, _observedKeyPath);
        _observedObject.reset();
        _observedKeyPath.clear();
    }
    _bindings.remove(binding);
    if (_platformBindings)
        _platformBindings->unbind(binding);
}

std::optional<QVariantMap> HVLabelGridViewItem::infoForBinding(const QString &binding) const
{
    if (!_platformBindings)
        return std::nullopt;
    return _platformBindings->infoForBinding(binding);
}

void HVLabelGridViewItem::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                 const platform::KeyValueChange &, void *)
{
    if (!object || object != _representedObject.get() || keyPath != _valueBindingKeyPath)
        return;
    // The notice is only a trigger; the value is read again from the model. For a row that is
    // neither popup nor radio, setValue() changes nothing.
    setValue(value());
}

// ---- Lifecycle ----

void HVLabelGridViewItem::dispose()
{
    // The set may also name bindings made on the content view; the check fails only for those the
    // item's own platform bindings still know.
    for (const QString &binding : std::as_const(_bindings)) {
        const std::optional<QVariantMap> info = infoForBinding(binding);
        HVGridItemEnsure(!info.has_value(), "info == ((void *)0)");
    }
    // Whatever is still bound ends here, so that no model keeps calling a disposed row.
    if (_observedObject && !_observedKeyPath.isEmpty())
        _observedObject->removeObserver(this, _observedKeyPath);
    _observedObject.reset();
    _observedKeyPath.clear();
    if (_platformBindings)
        _platformBindings->unbindAll();

    // Has to run before deleteIfOwned() below, which may delete the content view.
    if (auto *view = qobject_cast<HVBackgroundView *>(_contentView.data()))
        view->dispose();
    else if (auto *base = qobject_cast<UXBaseView *>(_contentView.data()))
        base->dispose();

    _disposingState = HVDisposingStateDisposed;
    _contentViewType = HVModelDisplayInvalidType;
    // Cleared directly instead of through setIdentifier(), so observers of "identifier" get no
    // change notice.
    _identifier.clear();
    _labelGridView.clear();
    _representedObject.reset();
    _valueBindingKeyPath.clear();
    HVLabelGridViewItemSupport::deleteIfOwned(_labelView);
    HVLabelGridViewItemSupport::deleteIfOwned(_contentView);
    _bindings.clear();
}

// ---- Menu items with represented values ----

QAction *HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(const QString &title,
                                                                          const QVariant &representedValue)
{
    return HVKitAdditions::menuItemWithTitle(title, representedValue);
}
