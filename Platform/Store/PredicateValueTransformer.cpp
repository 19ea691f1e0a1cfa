/*
 * Writes a predicate out as UTF-8 text and rebuilds it by parsing that text; what cannot make the
 * trip becomes an invalid variant.
 */
#include "Platform/Store/PredicateValueTransformer.h"

#include <QByteArray>

#include <mutex>

namespace platform {

void PredicateValueTransformer::ensureRegistered()
{
    // Threads that arrive together wait here until the one registration is done.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<PredicatePtr>();
        ValueTransformer::setValueTransformer(std::make_shared<PredicateValueTransformer>(), transformerName());
    });
}

QVariant PredicateValueTransformer::transformedValue(const QVariant &value) const
{
    const PredicatePtr predicate = value.value<PredicatePtr>();
    if (!predicate)
        return {};
    // A block's format starts with the word tested below, and such text could not be parsed back.
    const QString format = predicate->predicateFormat();
    if (format.startsWith(QStringLiteral("BLOCKPREDICATE")))
        return {};
    return format.toUtf8();
}

QVariant PredicateValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QByteArray data = value.toByteArray();
    if (data.isEmpty())
        return {};
    PredicatePtr predicate = Predicate::withFormat(QString::fromUtf8(data));
    if (!predicate)
        return {};
    return QVariant::fromValue(predicate);
}

} // namespace platform
