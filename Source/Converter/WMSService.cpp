#include "WMSService.h"

WMSService::WMSService(QVariantMap contentDict)
    : _contentDict(std::move(contentDict))
{
}

WMSService::~WMSService() = default;

QVariant WMSService::valueForKey(const QString &key) const
{
    return _contentDict.value(key);
}

void WMSService::setValueForKey(const QString &key, const QVariant &value)
{
    if (value.isValid())
        _contentDict.insert(key, value);
    else
        _contentDict.remove(key);
}

QString WMSService::name() const
{
    return _contentDict.value(QStringLiteral("Name")).toString();
}

QString WMSService::identifier() const
{
    return _contentDict.value(QStringLiteral("Identifier")).toString();
}

QString WMSService::copyright() const
{
    const QVariant copyright = _contentDict.value(QStringLiteral("Copyright"));
    if (copyright.isValid())
        return copyright.toString();
    return _contentDict.value(QStringLiteral("Comment")).toString();
}

QString WMSService::termsAndConditionsURL() const
{
    return _contentDict.value(QStringLiteral("TermsURL")).toString();
}

long WMSService::quality() const
{
    return long(_contentDict.value(QStringLiteral("QualityLayer")).toLongLong());
}

CGSize WMSService::geoExtend() const
{
    // Read in single precision, as the service list has always been read.
    const float extend = _contentDict.value(QStringLiteral("WMSWGS84Extend")).toFloat();
    const double degrees = extend == 0 ? 0.04 : double(extend);
    return {degrees, degrees};
}
