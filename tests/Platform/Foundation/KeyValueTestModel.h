#pragma once

// Small model classes for the object runtime tests: a point with plain and dependent keys, a
// way point that inherits them, a track with to-many keys, a route reaching into its track, and
// an observer that records what it hears.

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <thread>
#include <vector>

namespace kvotest {

class TestPoint : public platform::Object
{
public:
    QString name() const { return _name; }
    void setName(const QString &name) { changeValueForKey("name", _name, name); }
    double altitude() const { return _altitude; }
    void setAltitude(double altitude) { changeValueForKey("altitude", _altitude, altitude); }
    int type() const { return _type; }
    void setType(int type) { changeValueForKey("type", _type, type); }
    double latitude() const { return _latitude; }
    void setLatitude(double latitude) { changeValueForKey("latitude", _latitude, latitude); }

    // Depends on name and type.
    QString displayName() const { return QStringLiteral("%1/%2").arg(_name).arg(_type); }
    // Depends on displayName, and so on name and type as well.
    QString label() const { return QStringLiteral("[%1]").arg(displayName()); }

    void resetType() { setType(0); }

    // nil for "type" means 0; other scalar keys raise as usual.
    void setNilValueForKey(const QString &key) override
    {
        if (key == QLatin1String("type"))
            setType(0);
        else
            platform::Object::setNilValueForKey(key);
    }

private:
    QString _name;
    double _altitude = 0;
    int _type = 0;
    double _latitude = 0;
};

class TestWayPoint : public TestPoint
{
public:
    double perimeter() const { return _perimeter; }
    void setPerimeter(double perimeter) { changeValueForKey("perimeter", _perimeter, perimeter); }
    double bounds() const { return latitude() + _perimeter; }

private:
    double _perimeter = 20.0;
};

// Not registered: answers the keys and the class of TestWayPoint.
class UnregisteredWayPoint : public TestWayPoint
{
};

class TestTrack : public platform::Object
{
public:
    using PointList = QList<std::shared_ptr<TestPoint>>;

    PointList points() const { return _points; }
    void setPoints(const PointList &points) { changeValueForKey("points", _points, points); }
    void insertPoints(const PointList &points, qsizetype at);
    void removePointsAt(const platform::IndexList &indexes);
    void replacePointAt(qsizetype index, const std::shared_ptr<TestPoint> &point);

    // Unordered: the order of the list means nothing.
    platform::ObjectList tags() const { return _tags; }
    void setTags(const platform::ObjectList &tags) { _tags = tags; }
    void changeTags(platform::KeyValueSetMutation mutation, const platform::ObjectList &objects);

    // Announced by hand, and only by setDistanceAnnounced.
    double distance() const { return _distance; }
    void setDistance(double distance) { _distance = distance; }
    void setDistanceAnnounced(double distance)
    {
        willChangeValueForKey(QStringLiteral("distance"));
        _distance = distance;
        didChangeValueForKey(QStringLiteral("distance"));
    }

    std::shared_ptr<TestPoint> owner() const { return _owner; }
    void setOwner(const std::shared_ptr<TestPoint> &owner) { changeValueForKey("owner", _owner, owner); }

private:
    PointList _points;
    platform::ObjectList _tags;
    double _distance = 0;
    std::shared_ptr<TestPoint> _owner;
};

class TestRoute : public platform::Object
{
public:
    std::shared_ptr<TestTrack> track() const { return _track; }
    void setTrack(const std::shared_ptr<TestTrack> &track) { changeValueForKey("track", _track, track); }
    QString name() const { return _name; }
    void setName(const QString &name) { changeValueForKey("name", _name, name); }
    // Depends on the key path "track.distance".
    double summary() const { return _track ? _track->distance() * 2 : -1; }

private:
    std::shared_ptr<TestTrack> _track;
    QString _name;
};

// Keys it does not know are kept in a table instead of raising.
class TestFlexible : public platform::Object
{
public:
    QVariant valueForUndefinedKey(const QString &key) const override { return _extra.value(key); }
    void setValueForUndefinedKey(const QVariant &value, const QString &key) override { _extra.insert(key, value); }

private:
    QHash<QString, QVariant> _extra;
};

// Equal by value: two tags of the same text are the same tag.
class TestTag : public platform::Object
{
public:
    explicit TestTag(QString text = {}) : _text(std::move(text)) {}
    QString text() const { return _text; }
    bool isEqual(const platform::Object *other) const override
    {
        const auto *tag = dynamic_cast<const TestTag *>(other);
        return tag && tag->_text == _text;
    }
    size_t hash() const override { return qHash(_text); }

private:
    QString _text;
};

// Registered, but abstract: no factory.
class TestShape : public platform::Object
{
public:
    virtual double area() const = 0;
};

// What one notification brought.
struct Heard
{
    QString keyPath;
    platform::Object *object = nullptr;
    platform::KeyValueChange change;
    void *context = nullptr;
    std::thread::id thread;
};

class Recorder : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context) override
    {
        heard.push_back({keyPath, object, change, context, std::this_thread::get_id()});
        if (onHeard)
            onHeard(heard.back());
    }

    std::vector<Heard> heard;
    std::function<void(const Heard &)> onHeard;
};

} // namespace kvotest
