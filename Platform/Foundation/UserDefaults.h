#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

// The user's settings of one application: a persistent domain, kept as an XML property list in
// the user's config folder ("<domain>.plist"), over a registration domain of default values that
// lives only in memory. Values are property-list values.
//
// Instances of one domain share its values, so a write through one is read through the others
// at once. Every key is observable through key-value observing on every instance of the domain
// (valueForKey answers objectForKey); a write notifies on the writing thread. Safe to use from
// any thread.
//
// Writes reach the disk in synchronize(), atomically (a temporary file renamed into place);
// nothing else writes the file.
class UserDefaults : public Object
{
public:
    static inline const QString DidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");

    // The shared instance of the application's domain.
    static UserDefaults &standard();
    // The application's domain: the main bundle's identifier, else the application's name.
    static QString applicationDomainName();
    // Where a domain is kept: "<config folder>/<domain>.plist".
    static QString pathForDomain(const QString &domainName);

    // A new instance of the domain (the application's when empty).
    explicit UserDefaults(const QString &domainName = {});
    ~UserDefaults() override;

    const QString &domainName() const { return _domainName; }

    // The value of the persistent domain, else of the registration domain; nil when neither has one.
    QVariant objectForKey(const QString &key) const;
    // Typed reads, with the platform's conversions: numbers and texts such as "YES" or "12"
    // answer as booleans and numbers; nil, or a value of another kind, answers the empty value.
    QString stringForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QStringList stringArrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;

    // Stores the value in the persistent domain; nil removes the key. A value that is not a
    // property-list value is refused with InvalidArgumentException, as the platform does.
    void setObject(const QVariant &value, const QString &key);
    void setString(const QString &value, const QString &key) { setObject(value, key); }
    void setInteger(qint64 value, const QString &key) { setObject(value, key); }
    void setDouble(double value, const QString &key) { setObject(value, key); }
    void setBool(bool value, const QString &key) { setObject(value, key); }
    void removeObjectForKey(const QString &key) { setObject(QVariant(), key); }

    // Adds default values; they never reach the disk and announce nothing.
    void registerDefaults(const QVariantMap &defaults);
    // The registration domain overlaid with the persistent domain.
    QVariantMap dictionaryRepresentation() const;
    QVariantMap persistentDomain() const;
    QVariantMap registeredDefaults() const;

    // Writes the persistent domain when it changed since the last write; answers whether the
    // disk holds what the domain holds.
    bool synchronize(Error *error = nullptr);

    // Key-value coding reaches the settings.
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

    class Domain;

private:
    friend class Domain;
    std::shared_ptr<Domain> _domain;
    QString _domainName;
};

} // namespace platform
