/*
 * Folds numbers read from a collection's elements into a sum, average, minimum or maximum, and
 * separately announces a change of one key to an object's observers. Both folds first ask
 * MRKitLegacy for the receiver's elements and raise a failure when it answers nothing. They hold
 * no state between calls, so the result rests on the elements alone.
 */
#include "Object+MRVAdditions.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Object.h"

#include <cmath>
#include <exception>
#include <limits>

namespace MRVAdditions {

namespace {

const char *const sourcePath = "External/HVKit/Foundation/NSObject-MRVAdditions";

// Raises through the assertion handler.
void failInvalidReceiver(const char *method, int line)
{
    // The line reported is the caller's, passed in through __LINE__. Should the handler return, so
    // does this function, which is why the caller follows it with its own return.
    platform::AssertionHandler::current().handleFailure(QString::fromLatin1(method), QString(),
                                                        QString::fromLatin1(sourcePath), line,
                                                        QStringLiteral("invalid receiver for countValuesForKey"));
}

bool isMissing(double value)
{
    // A tolerance rather than equality lets a mark that went through single precision still match:
    // it becomes -10000000, which is 0.000001 away from the constant.
    return std::fabs(value - MRVMissingValue) < MRVValueTolerance;
}

} // namespace

double sumDoubleValuesForKey(const QVariant &receiver, const QString &key)
{
    const std::optional<QVariantList> elements = MRKitLegacy::objectEnumeratorElements(receiver);
    if (!elements) {
        failInvalidReceiver("-[NSObject sumDoubleValuesForKey:]", __LINE__);
        return 0;
    }
    double sum = 0;
    // Elements without a value for the key are passed over before the read. There is no catch
    // here, so an exception from reading a value ends the whole sum.
    for (const QVariant &element : *elements)
        if (hasValueForKey(element, key))
            sum += MRKitLegacy::doubleValueOfValue(platform::valueForKey(element, key));
    return sum;
}

double aggregateValueForkeyPath(const QVariant &receiver, const QString &keyPath, bool filterZero)
{
    const std::optional<QVariantList> elements = MRKitLegacy::objectEnumeratorElements(receiver);
    // Both failures raise through the assertion handler; the returns only keep the code honest.
    if (!elements) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [self respondsToSelector:@selector(count)]");
        return 0;
    }
    if (!keyPath.startsWith(QLatin1Char('@'))) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [keyPath hasPrefix:@\"@\"]");
        return 0;
    }
    if (elements->isEmpty())
        return 0;

    // "@avg.duration" gives the operator "@avg" and the path "duration". A bare "@sum" gives a
    // null path, because value(1) tolerates the absent part where at(1) would not.
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    const QString &op = parts.at(0);
    const QString valuePath = parts.value(1);

    // The start values are the largest single-precision number and its negative.
    const double largest = double(std::numeric_limits<float>::max());
    std::size_t count = 0;
    double sum = 0;
    double minimum = largest;
    double maximum = -largest;
    for (const QVariant &element : *elements) {
        double value = 0;
        // An unreadable element becomes 0 and still passes through the filters below. With 4, 8
        // and one unreadable element, "@avg" is 12 / 3 = 4, but 12 / 2 = 6 when filterZero drops
        // the zero.
        try {
            value = MRKitLegacy::doubleValueOfValue(platform::valueForKeyPath(element, valuePath));
        } catch (const std::exception &e) {
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("e"), QString::asprintf("%p", static_cast<const void *>(&e)),
                             QString::fromUtf8(e.what())));
            value = 0;
        } catch (...) {
            HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("e"), QStringLiteral("0x0"),
                                                   QStringLiteral("unknown exception")));
            value = 0;
        }
        if (filterZero && std::fabs(value) < MRVValueTolerance)
            continue;
        if (isMissing(value))
            continue;
        // Counts just the values that were taken, so "@avg" over 10, a missing mark and 20 is 30 /
        // 2 = 15.
        ++count;
        sum += value;
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
    }
    // Without this return "@avg" would divide by zero, and "@min" and "@max" would hand out their
    // start values.
    if (count == 0)
        return 0;
    if (op == QLatin1String("@sum"))
        return sum;
    if (op == QLatin1String("@avg"))
        return sum / double(count);
    if (op == QLatin1String("@min"))
        return minimum;
    if (op == QLatin1String("@max"))
        return maximum;
    return 0;
}

void triggerChangeValueForKey(platform::Object *receiver, const QString &key, const QVariant &oldValue)
{
    if (!platform::DispatchQueue::isMainThread()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [NSThread isMainThread]");
        return;
    }
    if (!receiver)
        return;
    // Nothing is assigned here, the observers are just told. The caller must have stored the new
    // value beforehand, or an observer that reads the key still sees the old one.
    platform::KeyValueChange change;
    change.kind = platform::KeyValueChangeKind::Setting;
    change.oldValue = oldValue;
    receiver->notifyObserversForKeyPath(key, change);
}

} // namespace MRVAdditions
