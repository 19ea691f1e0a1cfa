#include "Geocoder.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <mutex>

namespace platform {

namespace GeocoderDetail {

// What runs where no geocoder is installed: nothing to ask, so every request ends with the
// network error, which callers take as "use your web service instead".
class UnavailableGeocoder final : public Geocoder
{
public:
    bool isAvailable() const override { return false; }
    void reverseGeocodeLocation(const Location &, CompletionHandler completionHandler) override
    {
        answer(std::move(completionHandler));
    }
    void geocodeAddressString(const QString &, CompletionHandler completionHandler) override
    {
        answer(std::move(completionHandler));
    }

private:
    static void answer(CompletionHandler completionHandler)
    {
        if (!completionHandler)
            return;
        DispatchQueue::main()->async([completionHandler = std::move(completionHandler)] {
            completionHandler({}, makeError(ErrorNetwork, QStringLiteral("No geocoding service is available.")));
        });
    }
};

std::mutex &factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

Geocoder::Factory &installedFactory()
{
    static Geocoder::Factory factory;
    return factory;
}

} // namespace GeocoderDetail

std::shared_ptr<Geocoder> Geocoder::create()
{
    Factory factory;
    {
        std::lock_guard lock(GeocoderDetail::factoryMutex());
        factory = GeocoderDetail::installedFactory();
    }
    if (factory) {
        if (std::shared_ptr<Geocoder> geocoder = factory())
            return geocoder;
    }
    return std::make_shared<GeocoderDetail::UnavailableGeocoder>();
}

void Geocoder::setFactory(Factory factory)
{
    std::lock_guard lock(GeocoderDetail::factoryMutex());
    GeocoderDetail::installedFactory() = std::move(factory);
}

Error Geocoder::makeError(qint64 code, const QString &description)
{
    return Error::withDescription(ErrorDomain, code, description);
}

} // namespace platform
