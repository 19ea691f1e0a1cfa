#include "HVCountedSet.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

// Registered so that the set describes itself by its class name and enumerates its objects
// for the key-value additions ("objectEnumerator", "count").
static const auto countedSetClass = platform::ClassRegistration<HVCountedSet>(QStringLiteral("HVCountedSet"))
                                        .operation(QStringLiteral("objectEnumerator"), &HVCountedSet::objectEnumerator)
                                        .operation(QStringLiteral("count"), &HVCountedSet::count);

std::shared_ptr<HVCountedSet> HVCountedSet::countedSet()
{
    return std::make_shared<HVCountedSet>();
}

QString HVCountedSet::keyForObject(const platform::Object *object) const
{
    return QString::asprintf("%p", static_cast<const void *>(object));
}

void HVCountedSet::addObject(const platform::ObjectPtr &object)
{
    if (!object)
        platform::AssertionHandler::current().handleFailure(QStringLiteral("-[HVCountedSet addObject:]"), description(),
                                                            QStringLiteral("External/HVKit/Foundation/HVCountedSet"),
                                                            __LINE__, QStringLiteral("attempt to add nil object"));
    const QString key = keyForObject(object.get());
    const std::size_t count = _objectCount.value(key, 0);
    if (count == 0)
        _objectStore.insert(key, object);
    _objectCount.insert(key, count + 1);
}

void HVCountedSet::removeObject(const platform::ObjectPtr &object)
{
    const QString key = keyForObject(object.get());
    const std::size_t count = _objectCount.value(key, 0);
    if (count < 2) {
        _objectStore.remove(key);
        _objectCount.remove(key);
    } else {
        _objectCount.insert(key, count - 1);
    }
}

void HVCountedSet::removeAllObjects()
{
    _objectStore.clear();
    _objectCount.clear();
}

std::size_t HVCountedSet::countForObject(const platform::ObjectPtr &object) const
{
    return _objectCount.value(keyForObject(object.get()), 0);
}

void HVCountedSet::setCount(std::size_t count, const platform::ObjectPtr &object)
{
    _objectCount.insert(keyForObject(object.get()), count);
}

bool HVCountedSet::containsObject(const platform::ObjectPtr &object) const
{
    return countForObject(object) != 0;
}

std::size_t HVCountedSet::count() const
{
    return std::size_t(_objectStore.size());
}

platform::ObjectList HVCountedSet::objectEnumerator() const
{
    platform::ObjectList objects;
    objects.reserve(_objectStore.size());
    for (auto it = _objectStore.cbegin(); it != _objectStore.cend(); ++it)
        objects.append(it.value());
    return objects;
}

platform::ObjectPtr HVCountedSet::objectForMaxCount() const
{
    platform::ObjectPtr best;
    std::size_t maximum = 0;
    for (auto it = _objectStore.cbegin(); it != _objectStore.cend(); ++it) {
        const std::size_t count = _objectCount.value(it.key(), 0);
        if (count > maximum) {
            maximum = count;
            best = it.value();
        }
    }
    return best;
}

QString HVCountedSet::description() const
{
    QString text = QStringLiteral("%1 objects:\n{").arg(platform::Object::description());
    for (auto it = _objectStore.cbegin(); it != _objectStore.cend(); ++it)
        text += QStringLiteral("\t<%1: %2> (%3),\n")
                    .arg(it.value()->className(), QString::asprintf("%p", static_cast<const void *>(it.value().get())))
                    .arg(qlonglong(_objectCount.value(it.key(), 0)));
    text += QStringLiteral("};\n");
    return text;
}
