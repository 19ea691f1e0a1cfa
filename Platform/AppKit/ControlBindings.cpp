/*
 * Ties the state of Qt widgets to key paths of model objects, in both directions. One
 * ControlBindings object lives as a named child of its control and is found again by that name;
 * the static calls look it up or make it, then forward to it. A model value reaches the Receiver,
 * goes through takeModelValue and the value transformer, and ends in showValue, which sets the
 * widget. A user's edit goes from a widget signal through controlEdited and updateModelForBinding
 * to writeBack, which reverses the transformer and sets the key path. Two pieces of state keep the
 * directions from feeding each other: _showing mutes edits while a widget is being set, and
 * _writingBinding drops the echo of a write in progress.
 */
#include "Platform/AppKit/ControlBindings.h"

#include "Platform/AppKit/LevelIndicator.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/Foundation/SelectionMarkers.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QWidget>

#include <exception>

namespace platform {

namespace ControlBindingsSupport {

Q_LOGGING_CATEGORY(bindingsLog, "platform.bindings")

const QString ChildName = QStringLiteral("platform.ControlBindings");

// The editable flag is read at each call, so the same combo box can count as a pop-up at one time
// and as a value field later. A null control gives false, since qobject_cast passes null through.
bool isPopup(const QWidget *control)
{
    const auto *combo = qobject_cast<const QComboBox *>(control);
    return combo && !combo->isEditable();
}

bool isEditableCombo(const QWidget *control)
{
    const auto *combo = qobject_cast<const QComboBox *>(control);
    return combo && combo->isEditable();
}

bool isTextView(const QWidget *control)
{
    return qobject_cast<const QTextEdit *>(control) || qobject_cast<const QPlainTextEdit *>(control);
}

// Gives a null string for a widget that is neither kind of text view.
QString plainText(const QWidget *control)
{
    if (const auto *edit = qobject_cast<const QTextEdit *>(control))
        return edit->toPlainText();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(control))
        return edit->toPlainText();
    return {};
}

// The model's value at the key path; nil when the object cannot answer it.
QVariant modelValue(const ObjectPtr &object, const QString &keyPath, bool *ok)
{
    *ok = true;
    // The catch keeps a key path the object cannot answer from unwinding into Qt's event handling.
    // The ok flag tells that failure from a value that really is nil; a null object counts as a
    // successful read of nil.
    try {
        return object ? object->valueForKeyPath(keyPath) : QVariant();
    } catch (const std::exception &error) {
        qCWarning(bindingsLog) << "reading" << keyPath << "failed:" << error.what();
        *ok = false;
        return {};
    }
}

// The binding option that names the placeholder for the selection marker.
QString placeholderOptionForMarker(const QString &marker)
{
    if (marker == NoSelectionMarker)
        return NoSelectionPlaceholderBindingOption;
    if (marker == MultipleValuesMarker)
        return MultipleValuesPlaceholderBindingOption;
    // Whatever is not one of the two markers above ends here, so callers test isSelectionMarker
    // first.
    return NotApplicablePlaceholderBindingOption;
}

// What a control shows for a selection marker: the binding's placeholder option for that marker
// when it has one, else the platform's text in the application's language ("No Selection",
// "Multiple Values"); a key the selection does not have shows nothing.
QString placeholderForMarker(const QVariantMap &options, const QString &marker)
{
    const QString option = placeholderOptionForMarker(marker);
    // The test is for the key's presence, not its value: an option given as null asks for an empty
    // placeholder and keeps the platform's text from appearing.
    if (options.contains(option)) {
        const QVariant placeholder = options.value(option);
        return isNilOrNull(placeholder) ? QString() : placeholder.toString();
    }
    if (marker == NoSelectionMarker)
        return Bundle::main().localizedStringForKey(QStringLiteral("NoSelectionPlaceholder"),
                                                    QStringLiteral("No Selection"));
    if (marker == MultipleValuesMarker)
        return Bundle::main().localizedStringForKey(QStringLiteral("MultipleValuesPlaceholder"),
                                                    QStringLiteral("Multiple Values"));
    return {};
}

// Ends a text view's editing when it loses the focus, as a field does.
class FocusOutFilter : public QObject
{
public:
    // The parent owns the filter, so it goes away together with the bindings its callback
    // captures.
    FocusOutFilter(QObject *parent, std::function<void()> focusLost)
        : QObject(parent)
        , _focusLost(std::move(focusLost))
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            _focusLost();
        // False lets the event go on to the view, which still has to handle its own loss of focus.
        return false;
    }

private:
    std::function<void()> _focusLost;
};

} // namespace ControlBindingsSupport

using namespace ControlBindingsSupport;

// The receiver of the platform's bindings: every value they set under a binding's name goes to
// the control's bindings, which show it.
class ControlBindings::Receiver : public Object
{
public:
    explicit Receiver(ControlBindings *owner)
        : _owner(owner)
    {
    }
    // Cuts the raw pointer back to the owner. Values that arrive afterwards are dropped in
    // setValueForKey.
    void detach() { _owner = nullptr; }

    // Values only flow into the receiver, so every key reads as nil.
    QVariant valueForKey(const QString &) const override { return {}; }
    void setValueForKey(const QVariant &value, const QString &key) override
    {
        if (_owner)
            _owner->takeModelValue(key, value);
    }

private:
    ControlBindings *_owner;
};

// ---- The calls on a control ----

ControlBindings *ControlBindings::bindingsForControl(QWidget *control)
{
    if (!control)
        return nullptr;
    if (ControlBindings *existing = existingBindingsForControl(control))
        return existing;
    // The control is the new object's parent and deletes it, so callers must not.
    return new ControlBindings(control);
}

ControlBindings *ControlBindings::existingBindingsForControl(const QWidget *control)
{
    // Only direct children count. A search of the whole tree could return the bindings of a
    // control nested inside this one.
    return control ? control->findChild<ControlBindings *>(ChildName, Qt::FindDirectChildrenOnly) : nullptr;
}

void ControlBindings::bind(QWidget *control, const QString &binding, const ObjectPtr &object, const QString &keyPath,
                           const std::optional<QVariantMap> &options)
{
    if (!control)
        return;
    // The name is checked before bindingsForControl runs, so a refused binding leaves no bindings
    // object behind on the control.
    if (!exposedBindings(control).contains(binding)) {
        qCWarning(bindingsLog) << control->metaObject()->className() << "has no binding" << binding;
        return;
    }
    bindingsForControl(control)->bind(binding, object, keyPath, options);
}

void ControlBindings::unbind(QWidget *control, const QString &binding)
{
    // Looks up without creating: a control that was never bound stays untouched.
    if (ControlBindings *bindings = existingBindingsForControl(control))
        bindings->unbind(binding);
}

void ControlBindings::unbindAll(QWidget *control)
{
    if (ControlBindings *bindings = existingBindingsForControl(control))
        bindings->unbindAll();
}

std::optional<QVariantMap> ControlBindings::infoForBinding(const QWidget *control, const QString &binding)
{
    const ControlBindings *bindings = existingBindingsForControl(control);
    // A control without a bindings object gives nullopt, so the caller need not check for one
    // first.
    return bindings ? bindings->infoForBinding(binding) : std::nullopt;
}

QStringList ControlBindings::exposedBindings(const QWidget *control)
{
    if (!control)
        return {};
    // Any widget can be enabled or disabled; the rest depends on its kind. For a combo box the
    // answer changes with its editable flag, so that flag has to be set before binding "value" to
    // it.
    QStringList names{EnabledBinding};
    if (isPopup(control))
        names << ContentBinding << ContentValuesBinding << SelectedObjectBinding << SelectedIndexBinding;
    else if (isEditableCombo(control))
        names << ValueBinding << ContentBinding;
    else if (qobject_cast<const QLineEdit *>(control) || qobject_cast<const QLabel *>(control)
             || qobject_cast<const QCheckBox *>(control) || qobject_cast<const LevelIndicator *>(control)
             || isTextView(control))
        names << ValueBinding;
    else if (qobject_cast<const SegmentedControl *>(control))
        names << SelectedIndexBinding;
    else if (qobject_cast<const Matrix *>(control))
        names << SelectedIndexBinding << SelectedObjectBinding;
    return names;
}

void ControlBindings::setFormatter(QWidget *control, const std::shared_ptr<Formatter> &formatter)
{
    ControlBindings *bindings = bindingsForControl(control);
    if (!bindings)
        return;
    // Read before the formatter is replaced, because objectValue parses the shown text with the
    // current one. If the old formatter reads "12.50" as 12.5, the new one is then given 12.5 to
    // format, not the old text.
    const QVariant shown = objectValue(control);
    bindings->_formatter = formatter;
    // A bound control is refreshed from the model, which may hold more than the text shows; an
    // unbound one has only the value just read from it.
    if (bindings->isBound(ValueBinding))
        bindings->updateControlForBinding(ValueBinding);
    else
        bindings->showValue(ValueBinding, shown);
}

std::shared_ptr<Formatter> ControlBindings::formatter(const QWidget *control)
{
    const ControlBindings *bindings = existingBindingsForControl(control);
    return bindings ? bindings->_formatter : nullptr;
}

// Reads the control's own state, never the model. Controls with a typed state answer directly;
// text goes through the formatter, so the result is what the text means, not how it looks.
QVariant ControlBindings::objectValue(const QWidget *control)
{
    if (!control)
        return {};
    if (const auto *check = qobject_cast<const QCheckBox *>(control))
        return check->isChecked();
    if (const auto *indicator = qobject_cast<const LevelIndicator *>(control))
        return indicator->doubleValue();
    if (const auto *segments = qobject_cast<const SegmentedControl *>(control))
        return segments->selectedSegment();
    if (const auto *matrix = qobject_cast<const Matrix *>(control))
        return Matrix::representedObject(matrix->selectedCell());
    // The data of the current entry is the object it represents, not its title. An editable combo
    // box falls through to the text branch below.
    if (const auto *popup = qobject_cast<const QComboBox *>(control); popup && !popup->isEditable())
        return popup->currentData();
    QString text;
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        text = edit->text();
    else if (const auto *label = qobject_cast<const QLabel *>(control))
        text = label->text();
    else if (const auto *combo = qobject_cast<const QComboBox *>(control))
        text = combo->currentText();
    else if (isTextView(control))
        text = plainText(control);
    else
        return control->property("text");
    ControlBindings *bindings = existingBindingsForControl(control);
    // Without a bindings object there can be no formatter, so the text is the value.
    if (!bindings)
        return text;
    QVariant value;
    // Text the formatter rejects reads as nil, and valueForText emits parseFailed on the way, so
    // even this read can raise that signal.
    if (!bindings->valueForText(text, ValueBinding, &value))
        return {};
    return value;
}

// Changes only what the control shows; nothing is written to a bound model. A bindings object is
// made if needed, as showValue belongs to it.
void ControlBindings::setObjectValue(QWidget *control, const QVariant &value)
{
    if (ControlBindings *bindings = bindingsForControl(control))
        bindings->showValue(ValueBinding, value);
}

// Writes the edit in progress to the model without waiting for the field to lose the focus. False
// means the edit was refused or its write failed; nothing to commit counts as success.
bool ControlBindings::commitEditing(QWidget *view)
{
    if (!view)
        return true;
    // The window remembers its focus widget even while another window is active, so that is asked
    // before the application.
    QWidget *focus = view->window() ? view->window()->focusWidget() : nullptr;
    if (!focus)
        focus = QApplication::focusWidget();
    // The field being edited, or the editable combo box whose line edit it is.
    for (QWidget *control = focus; control; control = control->parentWidget()) {
        ControlBindings *bindings = existingBindingsForControl(control);
        if (bindings && bindings->isBound(ValueBinding))
            return bindings->updateModelForBinding(ValueBinding);
        // The walk goes up only from a part of a combo box to the combo box. With the focus in the
        // inner line edit, the first turn finds no bindings there and the second finds those of
        // the combo box; a plain field stops after one turn.
        if (!qobject_cast<QComboBox *>(control->parentWidget()))
            break;
    }
    return true;
}

// ---- The instance ----

ControlBindings::ControlBindings(QWidget *control)
    : QObject(control)
    , _control(control)
    , _receiver(std::make_shared<Receiver>(this))
    , _bindings(std::make_unique<KeyValueBindings>(_receiver.get()))
{
    // existingBindingsForControl searches by this name. Without it each call would make another
    // bindings object for the same control.
    setObjectName(ChildName);
    connectControl();
}

ControlBindings::~ControlBindings()
{
    // The control may be half destroyed here: end the observations without showing anything.
    _receiver->detach();
    _bindings->unbindAll();
}

// Listens to the signals of user actions where the widget has them, so that setting a widget from
// the model does not come back as an edit. It runs once, from the constructor.
void ControlBindings::connectControl()
{
    QWidget *control = _control.data();
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // editingFinished also comes when the focus merely leaves the field. If a formatter
            // shows 3.14159 as "3.14", writing the untouched text back would cut the model's value
            // to 3.14.
            if (_shownText && edit->text() == *_shownText)
                return;
            controlEdited(ValueBinding);
        });
        // textEdited comes from typing and not from setText. The option is looked up at each
        // keystroke, so rebinding with other options takes effect at once.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (optionsForBinding(ValueBinding).value(ContinuouslyUpdatesValueBindingOption).toBool())
                controlEdited(ValueBinding);
        });
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        connect(combo, &QComboBox::activated, this, [this] {
            // Decided when the signal arrives, since the editable flag may have changed after
            // connecting. Both selection bindings are tried because either may be bound;
            // controlEdited skips the one that is not.
            if (isPopup(_control)) {
                controlEdited(SelectedObjectBinding);
                controlEdited(SelectedIndexBinding);
            } else {
                controlEdited(ValueBinding);
            }
        });
        connectComboLineEdit();
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        connect(check, &QCheckBox::clicked, this, [this] { controlEdited(ValueBinding); });
    } else if (auto *indicator = qobject_cast<LevelIndicator *>(control)) {
        connect(indicator, &LevelIndicator::valueEditedByUser, this, [this] { controlEdited(ValueBinding); });
    } else if (auto *segments = qobject_cast<SegmentedControl *>(control)) {
        connect(segments, &SegmentedControl::actionTriggered, this, [this] { controlEdited(SelectedIndexBinding); });
    } else if (auto *matrix = qobject_cast<Matrix *>(control)) {
        connect(matrix, &Matrix::actionTriggered, this, [this] {
            controlEdited(SelectedObjectBinding);
            controlEdited(SelectedIndexBinding);
        });
    } else if (isTextView(control)) {
        // Text views have no editingFinished signal, so the loss of focus stands in for it.
        control->installEventFilter(new FocusOutFilter(this, [this] { controlEdited(ValueBinding); }));
    }
}

void ControlBindings::connectComboLineEdit()
{
    auto *combo = qobject_cast<QComboBox *>(_control.data());
    // Called again at every bind, so the connection must not pile up. Qt::UniqueConnection cannot
    // detect duplicate lambdas, which is why the target is the member function
    // valueEditingFinished.
    if (QLineEdit *edit = combo ? combo->lineEdit() : nullptr)
        connect(edit, &QLineEdit::editingFinished, this, &ControlBindings::valueEditingFinished, Qt::UniqueConnection);
}

void ControlBindings::valueEditingFinished()
{
    controlEdited(ValueBinding);
}

void ControlBindings::bind(const QString &binding, const ObjectPtr &object, const QString &keyPath,
                           const std::optional<QVariantMap> &options)
{
    if (!_control)
        return;
    // Both are needed later to read and to write back. A refused call leaves an earlier binding of
    // the same name in place.
    if (!object || keyPath.isEmpty()) {
        qCWarning(bindingsLog) << "binding" << binding << "needs an object and a key path";
        return;
    }
    // The line edit of a combo box comes with its editable flag, which may be set after the
    // bindings were made.
    connectComboLineEdit();
    // The new record replaces the old before the first value arrives, which reads its options.
    _bindings->bind(binding, object, keyPath, options);
}

void ControlBindings::unbind(const QString &binding)
{
    _bindings->unbind(binding);
    // showPopupContent builds the entries from these cached values whichever binding triggers it,
    // so a value kept after unbinding could show up in a later rebuild.
    if (binding == ContentBinding)
        _content = QVariant();
    else if (binding == ContentValuesBinding)
        _contentValues = QVariant();
    else if (binding == SelectedObjectBinding)
        _selectedObject = QVariant();
}

void ControlBindings::unbindAll()
{
    _bindings->unbindAll();
    _content = _contentValues = _selectedObject = QVariant();
}

std::optional<QVariantMap> ControlBindings::infoForBinding(const QString &binding) const
{
    return _bindings->infoForBinding(binding);
}

QVariantMap ControlBindings::optionsForBinding(const QString &binding) const
{
    const std::optional<QVariantMap> info = infoForBinding(binding);
    // An unbound name gives an empty map, in which every option reads as absent or false. Callers
    // can therefore look options up without checking isBound.
    return info ? info->value(OptionsKey).toMap() : QVariantMap();
}

// The empty string stands for "no placeholder"; valueForText relies on that to decide what an
// emptied field means.
QString ControlBindings::nullPlaceholder(const QString &binding) const
{
    const QVariant placeholder = optionsForBinding(binding).value(NullPlaceholderBindingOption);
    return isNilOrNull(placeholder) ? QString() : placeholder.toString();
}

QVariant ControlBindings::transformed(const QString &binding, const QVariant &value) const
{
    const QVariantMap options = optionsForBinding(binding);
    ValueTransformerPtr transformer = options.value(ValueTransformerBindingOption).value<ValueTransformerPtr>();
    // A transformer given as an object wins over one given by name, and the name is then not
    // looked up.
    if (!transformer && options.contains(ValueTransformerNameBindingOption)) {
        const QString name = options.value(ValueTransformerNameBindingOption).toString();
        transformer = ValueTransformer::valueTransformerForName(name);
        if (!transformer) {
            qCWarning(bindingsLog) << "no value transformer named" << name << "for binding" << binding;
        }
    }
    // With an unknown name the value is still shown, untransformed. The way back is stricter:
    // reverseTransformed refuses to write in that case.
    return transformer ? transformer->transformedValue(value) : value;
}

QVariant ControlBindings::reverseTransformed(const QString &binding, const QVariant &value, bool *ok) const
{
    *ok = true;
    const QVariantMap options = optionsForBinding(binding);
    ValueTransformerPtr transformer = options.value(ValueTransformerBindingOption).value<ValueTransformerPtr>();
    if (!transformer && options.contains(ValueTransformerNameBindingOption))
        transformer = ValueTransformer::valueTransformerForName(options.value(ValueTransformerNameBindingOption).toString());
    // No transformer asked for passes the value through. One named but not found sets ok to false,
    // so that a value in the control's form is not stored where the model expects another.
    if (!transformer)
        return options.contains(ValueTransformerNameBindingOption) ? (*ok = false, QVariant()) : value;
    // A one-way transformer makes the binding display-only: writeBack reports failure and shows
    // the model's value again.
    if (!transformer->allowsReverseTransformation()) {
        *ok = false;
        return {};
    }
    return transformer->reverseTransformedValue(value);
}

// Nil is settled before the formatter is asked, so the formatter never receives it. After that the
// order is formatter, then an object's own description, then plain string conversion.
QString ControlBindings::textForValue(const QVariant &value) const
{
    if (isNilOrNull(value))
        return {};
    if (_formatter)
        return _formatter->stringForObjectValue(value);
    if (const ObjectPtr object = objectFromVariant(value))
        return object->description();
    return value.toString();
}

// The inverse of textForValue. It returns false only when the formatter rejects the text, and then
// leaves the output untouched.
bool ControlBindings::valueForText(const QString &text, const QString &binding, QVariant *value)
{
    // An emptied field means "no value" where nil has a face of its own or text must be read.
    if (text.isEmpty() && (_formatter || !nullPlaceholder(binding).isEmpty())) {
        *value = QVariant();
        return true;
    }
    // Emptied text gets here only when the binding has no null placeholder and there is no
    // formatter; it is then an ordinary value, the empty string. With a null placeholder of "None"
    // the same edit would give nil.
    if (!_formatter) {
        *value = text;
        return true;
    }
    QString errorDescription;
    QVariant parsed;
    if (!_formatter->getObjectValue(&parsed, text, &errorDescription)) {
        emit parseFailed(text, errorDescription);
        return false;
    }
    *value = parsed;
    return true;
}

// ---- Model to control ----

void ControlBindings::takeModelValue(const QString &binding, const QVariant &observed)
{
    // While writeBack sets the model, the change notification for that binding comes back here. It
    // is dropped, and writeBack refreshes the control itself once the write is over.
    if (!_control || binding == _writingBinding)
        return;
    if (binding == ContentBinding) {
        // Content is kept as observed, without the value transformer, because the two lists may
        // arrive in either order and each arrival rebuilds the entries from both.
        _content = observed;
        showPopupContent();
    } else if (binding == ContentValuesBinding) {
        _contentValues = observed;
        showPopupContent();
    } else {
        const QVariant value = transformed(binding, observed);
        // Kept after transforming, even if no entry matches yet: the selection may arrive before
        // the content, and showPopupContent selects from this value once the entries exist.
        if (binding == SelectedObjectBinding)
            _selectedObject = value;
        showValue(binding, value);
    }
}

// Pulls the model's current value and sends it down the same path as an observed one, so the
// transformer and placeholders apply alike. If the read fails, the control keeps what it shows.
void ControlBindings::updateControlForBinding(const QString &binding)
{
    const std::optional<QVariantMap> info = infoForBinding(binding);
    if (!info)
        return;
    bool ok = true;
    const QVariant value = modelValue(info->value(ObservedObjectKey).value<ObjectPtr>(),
                                      info->value(ObservedKeyPathKey).toString(), &ok);
    if (ok)
        takeModelValue(binding, value);
}

// The one place where a value is put into the control, for every binding but the two content
// lists. It works for unbound controls too, as setObjectValue and setFormatter use it with no
// options present.
void ControlBindings::showValue(const QString &binding, const QVariant &value)
{
    QWidget *control = _control.data();
    if (!control)
        return;
    // Setters can emit signals that lead to controlEdited, which ignores them while this is true.
    // The rollback restores the previous value, not false, so the nested call from
    // showPopupContent does not end the outer guard early.
    const QScopedValueRollback<bool> showing(_showing, true);
    // A selection marker is no value of the model: it shows as its placeholder, never by name.
    const bool marker = isSelectionMarker(value);
    const bool absent = marker || isNilOrNull(value);
    // A state or a number of another type shows as no value.
    const bool noNumber = !PropertyListValue::isNumber(value);
    const QString placeholder = marker ? placeholderForMarker(optionsForBinding(binding), value.toString())
                                       : nullPlaceholder(binding);
    // States and numbers take a marker's placeholder only when the binding names one.
    const QString statePlaceholder =
        marker && !optionsForBinding(binding).contains(placeholderOptionForMarker(value.toString())) ? QString()
                                                                                                     : placeholder;
    const QString text = marker ? QString() : textForValue(value);

    if (binding == EnabledBinding) {
        // A string converts to false when it is empty, "0" or "false", otherwise to true. The
        // default text "No Selection" would thus enable the control; since statePlaceholder is
        // empty unless the option is given, a marker disables it by default, and an option of "1"
        // enables it.
        control->setEnabled(noNumber ? QVariant(statePlaceholder).toBool() : value.toBool());
        return;
    }
    if (binding == SelectedIndexBinding) {
        const int index = noNumber ? -1 : value.toInt();
        if (auto *combo = qobject_cast<QComboBox *>(control))
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        else if (auto *segments = qobject_cast<SegmentedControl *>(control))
            segments->setSelectedSegment(index);
        else if (auto *matrix = qobject_cast<Matrix *>(control))
            matrix->selectCellAtRow(index);
        return;
    }
    if (binding == SelectedObjectBinding) {
        // The entry representing the value; for no value, the entry representing the null object.
        auto matches = [&](const QVariant &represented) {
            // An absent value matches only an entry that holds the null object, such as the one
            // showPopupContent inserts. Without such an entry nothing is found and the selection
            // is cleared.
            return absent ? isNull(represented) : isEqual(represented, value);
        };
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            int found = -1;
            // The loop stops at the first match, so of several equal entries the topmost is
            // selected.
            for (int i = 0; i < combo->count() && found < 0; ++i) {
                if (matches(combo->itemData(i)))
                    found = i;
            }
            combo->setCurrentIndex(found);
        } else if (auto *matrix = qobject_cast<Matrix *>(control)) {
            int found = -1;
            for (int i = 0; i < matrix->numberOfRows() && found < 0; ++i) {
                if (matches(Matrix::representedObject(matrix->cellAtRow(i))))
                    found = i;
            }
            matrix->selectCellAtRow(found);
        }
        return;
    }

    // "value"
    if (auto *check = qobject_cast<QCheckBox *>(control)) {
        check->setChecked(noNumber ? QVariant(statePlaceholder).toBool() : value.toBool());
    } else if (auto *indicator = qobject_cast<LevelIndicator *>(control)) {
        // An empty placeholder converts to 0, so an absent value empties the indicator unless the
        // binding names a number.
        indicator->setDoubleValue(noNumber ? statePlaceholder.toDouble() : value.toDouble());
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // Qt draws the placeholder only while the text is empty. That is why nil and markers both
        // become empty text and leave their wording to the placeholder.
        edit->setPlaceholderText(placeholder);
        _shownText = text;
        edit->setText(*_shownText);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        // A label has no placeholder of its own, so the wording becomes its text.
        label->setText(absent ? placeholder : text);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        if (combo->lineEdit())
            combo->lineEdit()->setPlaceholderText(placeholder);
        // In a combo box that is not editable this selects the entry with that text, and changes
        // nothing when there is none.
        combo->setCurrentText(text);
    } else if (isTextView(control)) {
        if (auto *textEdit = qobject_cast<QTextEdit *>(control)) {
            textEdit->setPlaceholderText(placeholder);
            textEdit->setPlainText(text);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
            plain->setPlaceholderText(placeholder);
            plain->setPlainText(text);
        }
    } else if (auto *segments = qobject_cast<SegmentedControl *>(control)) {
        segments->setSelectedSegment(noNumber ? -1 : value.toInt());
    } else if (control->metaObject()->indexOfProperty("text") >= 0) {
        control->setProperty("text", marker ? placeholder : text);
    }
}

// Rebuilds all entries from the two cached lists and then restores the selection or the typed
// text, which clearing the combo box loses. It runs when either list arrives.
void ControlBindings::showPopupContent()
{
    auto *combo = qobject_cast<QComboBox *>(_control.data());
    if (!combo)
        return;
    const bool contentBound = isBound(ContentBinding);
    const bool valuesBound = isBound(ContentValuesBinding);
    const QVariantList titles = listElements(_contentValues);
    // With only the titles bound, each title also serves as the object its entry represents.
    const QVariantList objects = contentBound ? listElements(_content) : titles;

    const QScopedValueRollback<bool> showing(_showing, true);
    // Clearing and refilling moves the current index. Blocking the combo box's signals hides these
    // passing states from every listener, where _showing would only mute this class.
    const QSignalBlocker blocker(combo);
    const QString typed = combo->isEditable() ? combo->currentText() : QString();
    combo->clear();
    // The entry carries the null object as its data, which showValue finds for an absent value and
    // updateModelForBinding turns back into nil. It takes index 0, so the first real object then
    // has index 1 for "selectedIndex".
    if (optionsForBinding(ContentBinding).value(InsertsNullPlaceholderBindingOption).toBool() && !combo->isEditable()) {
        const QString title = nullPlaceholder(ContentBinding);
        combo->addItem(title.isEmpty() ? nullPlaceholder(SelectedObjectBinding) : title, null());
    }
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Titles are matched to objects by position. With 3 objects and 2 titles, the third entry
        // shows its object's own text; surplus titles are ignored.
        const QString title = valuesBound && i < titles.size() ? textForValue(titles.at(i)) : textForValue(objects.at(i));
        combo->addItem(title, objects.at(i));
    }
    if (combo->isEditable()) {
        combo->setCurrentText(typed);
    } else if (isBound(SelectedObjectBinding)) {
        // The cached value is already transformed, so it goes straight to showValue.
        showValue(SelectedObjectBinding, _selectedObject);
    } else if (isBound(SelectedIndexBinding)) {
        // An index is not cached, so it has to be read from the model again now that the entries
        // it counts exist.
        updateControlForBinding(SelectedIndexBinding);
    }
}

// ---- Control to model ----

void ControlBindings::controlEdited(const QString &binding)
{
    // Stops changes made by showValue and showPopupContent from being written back as if the user
    // had made them.
    if (_showing || !isBound(binding))
        return;
    updateModelForBinding(binding);
}

// Reads the control in the form the binding needs and hands the value to writeBack. True also
// covers the cases with nothing to write; false means the text could not be read or the write
// failed.
bool ControlBindings::updateModelForBinding(const QString &binding)
{
    QWidget *control = _control.data();
    if (!control || !isBound(binding))
        return true;
    QVariant value;
    if (binding == ValueBinding) {
        const bool isText = qobject_cast<QLineEdit *>(control) || isEditableCombo(control) || isTextView(control);
        if (isText) {
            QString text;
            if (auto *edit = qobject_cast<QLineEdit *>(control))
                text = edit->text();
            else if (auto *combo = qobject_cast<QComboBox *>(control))
                text = combo->currentText();
            else
                text = plainText(control);
            // A field left empty over a selection marker was not edited: writing it would give
            // every selected object the empty value, or write into no selection at all.
            if (text.isEmpty()) {
                // The field looks just as empty for a marker as for an empty value, so only the
                // model can tell them apart. With objects named "A" and "B" selected it answers
                // with the multiple-values marker, and both names stay as they are.
                const std::optional<QVariantMap> info = infoForBinding(binding);
                bool readable = true;
                const QVariant current = info ? modelValue(info->value(ObservedObjectKey).value<ObjectPtr>(),
                                                           info->value(ObservedKeyPathKey).toString(), &readable)
                                              : QVariant();
                if (readable && isSelectionMarker(current))
                    return true;
            }
            if (!valueForText(text, binding, &value)) {
                // Unreadable text is not written: the field shows the model's value again.
                updateControlForBinding(binding);
                return false;
            }
        } else {
            // Controls without editable text need no parsing of typed input here; their state is
            // the value.
            value = objectValue(control);
        }
    } else if (binding == SelectedObjectBinding) {
        if (auto *combo = qobject_cast<QComboBox *>(control))
            value = combo->currentIndex() >= 0 ? combo->currentData() : QVariant();
        else if (auto *matrix = qobject_cast<Matrix *>(control))
            value = Matrix::representedObject(matrix->selectedCell());
        // The entry standing for no value writes nil.
        if (isNull(value))
            value = QVariant();
    } else if (binding == SelectedIndexBinding) {
        // No selection is written as -1, the same number showValue uses for it.
        if (auto *combo = qobject_cast<QComboBox *>(control))
            value = combo->currentIndex();
        else if (auto *segments = qobject_cast<SegmentedControl *>(control))
            value = segments->selectedSegment();
        else if (auto *matrix = qobject_cast<Matrix *>(control))
            value = matrix->selectedRow();
    } else {
        // "enabled", "content" and "contentValues" only show the model.
        return true;
    }
    return writeBack(binding, value);
}

// Takes the value as the control has it, reverses the transformer, and sets the model only if that
// makes a difference. After an attempted write, or a refused one, the control is shown the model's
// value again.
bool ControlBindings::writeBack(const QString &binding, const QVariant &controlValue)
{
    const std::optional<QVariantMap> info = infoForBinding(binding);
    if (!info)
        return true;
    const ObjectPtr object = info->value(ObservedObjectKey).value<ObjectPtr>();
    const QString keyPath = info->value(ObservedKeyPathKey).toString();
    bool ok = true;
    const QVariant value = reverseTransformed(binding, controlValue, &ok);
    if (!ok) {
        qCWarning(bindingsLog) << "binding" << binding << "cannot write through its value transformer";
        updateControlForBinding(binding);
        return false;
    }
    bool readable = true;
    const QVariant current = modelValue(object, keyPath, &readable);
    // Nil is compared apart, so isEqual is only asked about two present values. An unchanged value
    // is not set, which spares the model a needless change notification; a value that could not be
    // read is still written.
    const bool bothAbsent = isNil(current) && isNil(value);
    if (readable && (bothAbsent || (!isNil(current) && !isNil(value) && isEqual(current, value))))
        return true;

    bool written = true;
    {
        // The inner block ends this guard before the refresh below. If it still held the name,
        // takeModelValue would take the refresh for an echo and drop it.
        const QScopedValueRollback<QString> writing(_writingBinding, binding);
        try {
            object->setValueForKeyPath(value, keyPath);
        } catch (const std::exception &error) {
            // A setter that throws, for instance to reject the value, counts as a failed write,
            // and the refresh below then takes the rejected input off the control.
            qCWarning(bindingsLog) << "writing" << keyPath << "failed:" << error.what();
            written = false;
        }
    }
    // The model may have taken the value in its own way (or not at all): show what it holds,
    // except in a field the user is still typing into.
    const bool typing = optionsForBinding(binding).value(ContinuouslyUpdatesValueBindingOption).toBool()
        && _control && _control->hasFocus();
    // Setting the text at each keystroke would move the cursor and could reformat a half-typed
    // number such as "1." under the user's hands.
    if (!typing)
        updateControlForBinding(binding);
    // False only if setting the value threw. A model that stored an adjusted value still counts as
    // written.
    return written;
}

} // namespace platform
