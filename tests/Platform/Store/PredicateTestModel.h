#pragma once

// A small registered model for the predicate and sort descriptor tests: routes with plain keys
// of each kind and a to-many key of collections, for ANY and ALL.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace predicatetest {

class TestCollection : public platform::Object
{
public:
    QString identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    int rank() const { return _rank; }
    void setRank(int rank) { _rank = rank; }

    static std::shared_ptr<TestCollection> make(const QString &identifier, int rank = 0);

private:
    QString _identifier;
    int _rank = 0;
};

class TestRoute : public platform::Object
{
public:
    using CollectionList = QList<std::shared_ptr<TestCollection>>;

    QString name() const { return _name; }
    void setName(const QString &name) { _name = name; }
    double distance() const { return _distance; }
    void setDistance(double distance) { _distance = distance; }
    bool flagged() const { return _flagged; }
    void setFlagged(bool flagged) { _flagged = flagged; }
    qint64 index() const { return _index; }
    void setIndex(qint64 index) { _index = index; }
    // Nil until set.
    QVariant date() const { return _date; }
    void setDate(const QVariant &date) { _date = date; }
    CollectionList collections() const { return _collections; }
    void setCollections(const CollectionList &collections) { _collections = collections; }

private:
    QString _name;
    double _distance = 0;
    bool _flagged = false;
    qint64 _index = 0;
    QVariant _date;
    CollectionList _collections;
};

} // namespace predicatetest
