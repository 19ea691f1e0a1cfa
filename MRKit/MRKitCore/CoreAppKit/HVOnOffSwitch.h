#pragma once

#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class HVKeyValueObserver;

// A two-segment ON/OFF control (segment 0 ON, segment 1 OFF) that follows a boolean model value
// and tells a block the new state on every user change. Bound, it shows ON while the model value
// is true (a number or boolean that is not zero; nil, the null object and values of other
// types show OFF) and writes the user's choice back as a boolean.
//
// Its owner unbinds it before letting it go (the forms do so when the row goes); destroying it
// unbinds as well, so no observation outlives the switch. Main thread only.
class HVOnOffSwitch : public platform::SegmentedControl
{
    Q_OBJECT

public:
    using ActionBlock = std::function<void(bool on)>;

    // Set up: label font of size 10, two 32-point segments "ON" and "OFF" (localised), its own
    // target for toggleAction().
    explicit HVOnOffSwitch(QWidget *parent = nullptr);
    ~HVOnOffSwitch() override;

    void setup();
    // A user's click: tells the block and writes the model value when bound.
    void toggleAction();

    // The binding name and options are not used; binding again replaces the earlier binding.
    void bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
              const std::optional<QVariantMap> &options = std::nullopt);
    // The binding name is not used; an unbound switch ignores it.
    void unbind(const QString &binding = QString());
    bool isBound() const { return _valueObserver != nullptr; }
    const QString &valueObserverKeyPath() const { return _valueObserverKeyPath; }

    const ActionBlock &actionBlock() const { return _actionBlock; }
    void setActionBlock(ActionBlock block) { _actionBlock = std::move(block); }
    // Stored only; the switch never reads it.
    const QVariant &value() const { return _value; }
    void setValue(const QVariant &value) { _value = value; }

private:
    void showModelValue(const QVariant &value);

    std::shared_ptr<HVKeyValueObserver> _valueObserver;
    QString _valueObserverKeyPath;
    ActionBlock _actionBlock;
    QVariant _value;
};
