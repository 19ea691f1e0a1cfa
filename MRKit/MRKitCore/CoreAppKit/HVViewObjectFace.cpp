/*
 * Stands in for a view in keyed access: keys the face doesn't know itself are passed to its owner,
 * and writes are wrapped in change notifications. The static functions are separate from that path
 * and read, write and describe a QObject's declared properties by name.
 */
#include "HVViewObjectFace.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QMetaProperty>
#include <QObject>

namespace HVViewObjectFaceFile {

const auto registration =
    platform::ClassRegistration<HVViewObjectFace, platform::Object>(QStringLiteral("HVViewObjectFace"));

// Finds declared properties, inherited ones included, but not dynamic ones. The result is -1 if
// there is no object, key or match.
int propertyIndex(const QObject *object, const QString &key)
{
    if (!object || key.isEmpty())
        return -1;
    return object->metaObject()->indexOfProperty(key.toLatin1().constData());
}

} // namespace HVViewObjectFaceFile

// The owner is held as a plain pointer and not owned, so it must stay alive while the face can
// still call it.
HVViewObjectFace::HVViewObjectFace(Owner *owner)
    : _owner(owner)
{
}

HVViewObjectFace::~HVViewObjectFace() = default;

bool HVViewObjectFace::isDisposed() const
{
    return !_owner || _owner->isViewDisposed();
}

QString HVViewObjectFace::description() const
{
    const QString name = _owner ? _owner->viewClassName() : className();
    return QStringLiteral("<%1: 0x%2>").arg(name, QString::number(reinterpret_cast<quintptr>(this), 16));
}

QVariant HVViewObjectFace::valueForUndefinedKey(const QString &key) const
{
    if (!_owner)
        return {};
    return _owner->valueForViewKey(key);
}

// A null value arrives here too, through setNilValueForKey(), so clearing a key notifies its
// observers as well. Without an owner nothing is written or announced.
void HVViewObjectFace::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    if (!_owner)
        return;
    // Set through the face, the key tells its observers as a registered key would.
    willChangeValueForKey(key);
    _owner->setValueForViewKey(value, key);
    didChangeValueForKey(key);
}

void HVViewObjectFace::setNilValueForKey(const QString &key)
{
    setValueForUndefinedKey(QVariant(), key);
}

QVariant HVViewObjectFace::propertyValue(const QObject *object, const QString &key, bool *found)
{
    const int index = HVViewObjectFaceFile::propertyIndex(object, key);
    // The flag tells a missing property from one whose value is itself an invalid variant.
    if (found)
        *found = index >= 0;
    if (index < 0)
        return {};
    return object->metaObject()->property(index).read(object);
}

bool HVViewObjectFace::setPropertyValue(QObject *object, const QVariant &value, const QString &key)
{
    const int index = HVViewObjectFaceFile::propertyIndex(object, key);
    if (index < 0)
        return false;
    QMetaProperty property = object->metaObject()->property(index);
    if (!property.isWritable())
        return false;
    // An empty value resets a property that can be reset, and otherwise sets the type's empty value.
    if (!value.isValid() || platform::isNull(value)) {
        if (property.isResettable())
            return property.reset(object);
        // A variant built from the type alone holds its default value, such as 0 for an int or an
        // empty string for a QString.
        return property.write(object, QVariant(property.metaType()));
    }
    return property.write(object, value);
}

QMetaType HVViewObjectFace::propertyType(const QObject *object, const QString &key)
{
    const int index = HVViewObjectFaceFile::propertyIndex(object, key);
    return index < 0 ? QMetaType() : object->metaObject()->property(index).metaType();
}
