#pragma once

#include "Platform/Foundation/UserDefaults.h"

#include <QString>
#include <QVariant>

// Sets one user default for the length of a test and puts the earlier value back afterwards.
class UserDefaultScope
{
public:
    UserDefaultScope(const QString &key, const QVariant &value)
        : _key(key)
        , _previous(platform::UserDefaults::standard().objectForKey(key))
    {
        platform::UserDefaults::standard().setObject(value, key);
    }
    ~UserDefaultScope() { platform::UserDefaults::standard().setObject(_previous, _key); }
    UserDefaultScope(const UserDefaultScope &) = delete;
    UserDefaultScope &operator=(const UserDefaultScope &) = delete;

private:
    QString _key;
    QVariant _previous;
};
