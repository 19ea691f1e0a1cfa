/*
 * Shows a value by looking up its key in the mapping and localising that key, and remembers the
 * text with its value in _valuesByText. Reading asks that memory first and the mapping's right
 * keys second, so a localised text that differs from the keys is readable only after this instance
 * has written it. Instances come from the factory functions, which check the arguments before the
 * constructor runs.
 */
#include "HVValueMappingFormatter.h"

#include "HVDebug.h"
#include "HVMapping.h"
#include "HVStringLocalizer.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/Foundation/Null.h"

#include <QThread>

std::shared_ptr<HVValueMappingFormatter>
HVValueMappingFormatter::formatterWithValueMapping(std::shared_ptr<HVMapping> mapping,
                                                   std::shared_ptr<HVStringLocalizerDelegate> delegate)
{
    return initWithValueMapping(std::move(mapping), std::move(delegate));
}

std::shared_ptr<HVValueMappingFormatter>
HVValueMappingFormatter::initWithValueMapping(std::shared_ptr<HVMapping> mapping,
                                              std::shared_ptr<HVStringLocalizerDelegate> delegate)
{
    // The constructor calls _mapping->count() without a test, so a missing mapping has to stop
    // here.
    if (!HVEnsureNotNil(mapping) || !HVEnsureNotNil(delegate))
        return nullptr;
    for (const QVariant &key : mapping->allRightKeys()) {
        if (key.metaType() != QMetaType::fromType<QString>()) {
            hvdebug::fail(HV_CHECK_SITE(false),
                          QStringLiteral("%1 contains object not of class %2")
                              .arg(QStringLiteral("[mapping allRightKeys]"), QStringLiteral("[NSString class]")));
        }
    }
    return std::make_shared<HVValueMappingFormatter>(Checked{}, std::move(mapping), std::move(delegate));
}

HVValueMappingFormatter::HVValueMappingFormatter(Checked, std::shared_ptr<HVMapping> mapping,
                                                 std::shared_ptr<HVStringLocalizerDelegate> delegate)
    : _mapping(std::move(mapping))
    , _delegate(std::move(delegate))
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
    _valuesByText.reserve(qsizetype(_mapping->count()));
}

HVValueMappingFormatter::~HVValueMappingFormatter()
{
    // An owner may have called dispose() already, and the dispose handler should not run a second
    // time. From a destructor the call reaches this class's dispose(), not a subclass's.
    if (!isDisposed())
        dispose();
}

QString HVValueMappingFormatter::stringForObjectValue(const QVariant &value)
{
    if (platform::isNil(value))
        return QString();
    const QVariant key = _mapping->valueForLeftKey(value);
    if (platform::isNil(key))
        return QString();
    const QString text = HVStringLocalizer::localize(key.toString(), _delegate.get());
    // Two values with the same text share one entry, so reading gives the one shown last.
    _valuesByText.insert(text, value);
    return text;
}

bool HVValueMappingFormatter::getObjectValue(QVariant *value, const QString &string, NSRange *, platform::Error *error)
{
    // A text not in the table gives an invalid QVariant, which leads on to the raw key lookup.
    QVariant found = _valuesByText.value(string);
    if (platform::isNil(found))
        found = _mapping->valueForRightKey(string);
    if (platform::isNil(found)) {
        if (error)
            *error = platform::Error::withDescription(platform::Error::CocoaDomain, 0,
                                                      QStringLiteral("missing value for key"));
        return false;
    }
    if (value)
        *value = found;
    return true;
}

bool HVValueMappingFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    // The four-argument form does the work and only the description of its error is passed on;
    // errorDescription is left alone on success.
    platform::Error error;
    if (getObjectValue(value, string, nullptr, &error))
        return true;
    if (errorDescription)
        *errorDescription = error.localizedDescription();
    return false;
}

void HVValueMappingFormatter::dispose()
{
    // The state changes first, and the handler still runs with the delegate and the texts in
    // place; they go afterwards.
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
    _delegate.reset();
    _valuesByText.clear();
}
