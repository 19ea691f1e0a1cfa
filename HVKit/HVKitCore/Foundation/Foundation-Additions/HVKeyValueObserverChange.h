#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// One change of an observed key path, as handed to a change block.
class HVKeyValueObserverChange : public platform::Object
{
public:
    HVKeyValueObserverChange() = default;
    HVKeyValueObserverChange(const platform::ObjectPtr &object, const QString &keyPath, const QVariant &valueOld,
                             const QVariant &valueNew)
        : _object(object)
        , _keyPath(keyPath)
        , _valueOld(valueOld)
        , _valueNew(valueNew)
    {
    }

    platform::ObjectPtr object() const { return _object.lock(); }
    void setObject(const platform::ObjectPtr &object) { _object = object; }
    const QString &keyPath() const { return _keyPath; }
    void setKeyPath(const QString &keyPath) { _keyPath = keyPath; }
    const QVariant &valueOld() const { return _valueOld; }
    void setValueOld(const QVariant &value) { _valueOld = value; }
    const QVariant &valueNew() const { return _valueNew; }
    void setValueNew(const QVariant &value) { _valueNew = value; }
    // Free for callers; the kit leaves it empty.
    const QVariantMap &userInfo() const { return _userInfo; }
    void setUserInfo(const QVariantMap &userInfo) { _userInfo = userInfo; }

    // Whether old and new differ (neither the same object nor equal).
    bool hasChange() const { return !platform::isEqual(_valueNew, _valueOld); }

private:
    std::weak_ptr<platform::Object> _object;
    QString _keyPath;
    QVariant _valueOld;
    QVariant _valueNew;
    QVariantMap _userInfo;
};
