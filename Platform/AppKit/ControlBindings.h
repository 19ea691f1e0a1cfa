#pragma once

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/Object.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QWidget>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// Binding names of controls besides "value", "content" and "contentValues".
inline const QString EnabledBinding = QStringLiteral("enabled");
inline const QString SelectedObjectBinding = QStringLiteral("selectedObject");
inline const QString SelectedIndexBinding = QStringLiteral("selectedIndex");
// Options of control bindings: a popup's "content" puts an entry for "no value" first, titled
// with the null placeholder; a text field writes on every keystroke instead of when editing ends.
inline const QString InsertsNullPlaceholderBindingOption = QStringLiteral("NSInsertsNullPlaceholder");
inline const QString ContinuouslyUpdatesValueBindingOption = QStringLiteral("NSContinuouslyUpdatesValue");

// The bindings of one control: each keeps a piece of the control equal to a key path of a model
// object, shown at once and on every change, and writes what the user enters back to the model.
//
// - "value": the text of a QLineEdit (written when editing ends: Return, the focus leaving, or
//   commitEditing(); on every keystroke with ContinuouslyUpdatesValue), of a QLabel (shown
//   only) and of an editable QComboBox (written when editing ends or an entry is picked); the
//   check state of a QCheckBox; the value of a LevelIndicator; the selected index of a
//   SegmentedControl.
// - "content", "contentValues", "selectedObject" of a popup (a QComboBox that is not editable):
//   the objects the entries represent (kept as the entries' item data), their titles (without
//   them, an object's own text), and the model value the selected entry represents. "content"
//   of an editable QComboBox gives its entries; "selectedObject" of a Matrix selects the cell
//   representing the value.
// - "selectedIndex" of a SegmentedControl or a Matrix; "enabled" of any widget.
//
// A value that is nil or the null object shows as the NullPlaceholder option (the placeholder text
// of a field, the entry representing the null object in a popup or matrix); the reverse holds when
// the user edits: an empty field with a placeholder or a formatter, or the entry for the null
// object, writes nil. A selection marker (nothing selected, several different values, a key the
// selection does not have) shows as the binding's placeholder option for it, else as the platform's
// "No Selection" or "Multiple Values" of the main bundle's strings table, or nothing; a field left
// empty over a marker writes nothing. A ValueTransformer or ValueTransformerName option turns model
// values into control values and, when it allows, back; a transformer that does not is never
// written through. A formatter set on the control turns values into text and text back; text it
// cannot read is not written and the field shows the model's value again (parseFailed()).
//
// The bindings belong to the control (a child object of it) and end with it; a control's
// bindings keep their model objects alive until they are unbound. Main thread only.
class ControlBindings : public QObject
{
    Q_OBJECT

public:
    // The bindings of the control, made on first use; nullptr for no control.
    static ControlBindings *bindingsForControl(QWidget *control);
    // The bindings the control has, without making them.
    static ControlBindings *existingBindingsForControl(const QWidget *control);

    // ---- The calls on a control ----

    // Binding a name again replaces the earlier binding. A name the control does not have
    // (exposedBindings) is refused with a warning.
    static void bind(QWidget *control, const QString &binding, const ObjectPtr &object, const QString &keyPath,
                     const std::optional<QVariantMap> &options = std::nullopt);
    // A name that is not bound is ignored.
    static void unbind(QWidget *control, const QString &binding);
    static void unbindAll(QWidget *control);
    // The record of a bound name (ObservedObjectKey, ObservedKeyPathKey, OptionsKey); none
    // when it is not bound.
    static std::optional<QVariantMap> infoForBinding(const QWidget *control, const QString &binding);
    // The names the control can be bound by.
    static QStringList exposedBindings(const QWidget *control);

    // The formatter of a control showing text; setting it shows the current value anew.
    static void setFormatter(QWidget *control, const std::shared_ptr<Formatter> &formatter);
    static std::shared_ptr<Formatter> formatter(const QWidget *control);
    // The control's value as its "value" binding sees it (through the formatter for text), and
    // setting it as a model change would; for controls that are not bound as well.
    static QVariant objectValue(const QWidget *control);
    static void setObjectValue(QWidget *control, const QVariant &value);

    // Ends editing of the field that has the focus inside the view or its window: its text is
    // written to the model (or refused by its formatter). Answers whether nothing was refused.
    static bool commitEditing(QWidget *view);

    // ---- The instance ----

    ~ControlBindings() override;

    QWidget *control() const { return _control.data(); }
    void bind(const QString &binding, const ObjectPtr &object, const QString &keyPath,
              const std::optional<QVariantMap> &options);
    void unbind(const QString &binding);
    void unbindAll();
    std::optional<QVariantMap> infoForBinding(const QString &binding) const;
    bool isBound(const QString &binding) const { return infoForBinding(binding).has_value(); }

    // Writes the control's present value of the binding to the model, as a user edit does;
    // answers whether it was written (or there was nothing to write).
    bool updateModelForBinding(const QString &binding);
    // Shows the model's present value of the binding again.
    void updateControlForBinding(const QString &binding);

signals:
    // Text the formatter could not read, with its description; nothing was written.
    void parseFailed(const QString &text, const QString &errorDescription);

private:
    class Receiver;
    friend class Receiver;

    explicit ControlBindings(QWidget *control);

    void connectControl();
    void connectComboLineEdit();
    void valueEditingFinished();
    // Model to control: the observed value as it arrives, before any option is applied.
    void takeModelValue(const QString &binding, const QVariant &observed);
    void showValue(const QString &binding, const QVariant &value);
    void showPopupContent();
    // Control to model.
    void controlEdited(const QString &binding);
    bool writeBack(const QString &binding, const QVariant &controlValue);

    QVariantMap optionsForBinding(const QString &binding) const;
    QVariant transformed(const QString &binding, const QVariant &value) const;
    QVariant reverseTransformed(const QString &binding, const QVariant &value, bool *ok) const;
    QString nullPlaceholder(const QString &binding) const;
    QString textForValue(const QVariant &value) const;
    // Whether the text could be read; the value it gives in *value.
    bool valueForText(const QString &text, const QString &binding, QVariant *value);

    QPointer<QWidget> _control;
    std::shared_ptr<Receiver> _receiver;
    std::unique_ptr<KeyValueBindings> _bindings;
    std::shared_ptr<Formatter> _formatter;
    // The popup's pieces as last observed.
    QVariant _content;
    QVariant _contentValues;
    QVariant _selectedObject;
    // The binding being written to the model: its echo is not shown back mid-edit.
    QString _writingBinding;
    bool _showing = false;
    // The text a line edit was last given from the model: leaving the field with that text
    // unchanged writes nothing (a rounded text would otherwise replace the exact value).
    std::optional<QString> _shownText;
};

} // namespace platform
