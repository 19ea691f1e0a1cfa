#pragma once

// A small observable model for the observer, binder and undo tests: an item with a number and a
// title, both notifying their observers on every set (equal values included).

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace observertest {

class ObservedItem : public platform::Object
{
public:
    static std::shared_ptr<ObservedItem> make(int count = 0, const QString &title = {})
    {
        auto item = std::make_shared<ObservedItem>();
        item->_count = count;
        item->_title = title;
        return item;
    }

    int count() const { return _count; }
    void setCount(int count) { changeValueForKey("count", _count, count); }
    QString title() const { return _title; }
    void setTitle(const QString &title) { changeValueForKey("title", _title, title); }
    double weight() const { return _weight; }
    void setWeight(double weight) { changeValueForKey("weight", _weight, weight); }

private:
    int _count = 0;
    QString _title;
    double _weight = 0;
};

} // namespace observertest
