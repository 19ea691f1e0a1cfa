#include "HVOnOffSwitch.h"

#include "Font+UXFont.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVStringLocalizer.h"

#include "Platform/Foundation/PropertyListValue.h"

#include <QPointer>

#include <exception>

HVOnOffSwitch::HVOnOffSwitch(QWidget *parent)
    : platform::SegmentedControl(parent)
{
    setup();
}

HVOnOffSwitch::~HVOnOffSwitch()
{
    unbind();
}

void HVOnOffSwitch::setup()
{
    setSegmentFont(UXFont::labelFontOfSize(10));
    setSegmentCount(2);
    // The switch has no window layout of its own: its texts come from the main "Localizable".
    setLabel(HVStringLocalizer::localize(QStringLiteral("ON"), nullptr), 0);
    setLabel(HVStringLocalizer::localize(QStringLiteral("OFF"), nullptr), 1);
    setWidth(32, 0);
    setWidth(32, 1);
    sizeToFit();
    connect(this, &platform::SegmentedControl::actionTriggered, this, &HVOnOffSwitch::toggleAction,
            Qt::UniqueConnection);
}

void HVOnOffSwitch::toggleAction()
{
    const bool on = selectedSegment() == 0;
    if (_actionBlock)
        _actionBlock(on);
    if (!_valueObserver)
        return;
    const platform::ObjectPtr object = _valueObserver->observedObject();
    if (!HVEnsureNotNil(object))
        return;
    try {
        // The observation answers with the same segment.
        object->setValueForKeyPath(on, _valueObserverKeyPath);
    } catch (const std::exception &error) {
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for %1 (%2)")
                                                .arg(QStringLiteral("setValue:forKeyPath:"), QString::fromUtf8(error.what())));
    }
}

void HVOnOffSwitch::bind(const QString &, const platform::ObjectPtr &object, const QString &keyPath,
                         const std::optional<QVariantMap> &)
{
    unbind();
    if (!HVEnsureParameterNotNil(object.get()) || !HVEnsure(!keyPath.isEmpty()))
        return;
    _valueObserver = HVKeyValueObserver::observerOnObject(object);
    _valueObserverKeyPath = keyPath;
    // The observation holds the switch weakly: a switch destroyed without unbinding is not
    // reached (and its destructor unbinds anyway).
    QPointer<HVOnOffSwitch> view(this);
    _valueObserver->observeKeyPath(keyPath, 3,
                                   [view](const platform::ObjectPtr &, const QString &, const QVariant &,
                                          const QVariant &valueNew) {
                                       if (view)
                                           view->showModelValue(valueNew);
                                   });
}

void HVOnOffSwitch::unbind(const QString &)
{
    if (_valueObserver) {
        const std::shared_ptr<HVKeyValueObserver> observer = std::move(_valueObserver);
        observer->dispose();
    }
    _valueObserverKeyPath.clear();
}

void HVOnOffSwitch::showModelValue(const QVariant &value)
{
    // Only numbers and booleans say ON; anything else counts as no value.
    const bool on = platform::PropertyListValue::isNumber(value) && value.toBool();
    setSelectedSegment(on ? 0 : 1);
}
