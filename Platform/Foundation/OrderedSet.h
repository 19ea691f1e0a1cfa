#pragma once

#include <QHash>
#include <QList>
#include <QMap>

namespace platform {

// A set that hands its members back in the order they were first inserted. Sets of pointers
// iterate in the order of their addresses' hashes, which changes from run to run; wherever the
// order of iteration decides what is written (primary keys, rows of a file, the order of a
// notification's lists), the same edits must give the same result, so such sets keep insertion
// order. A member removed and inserted again goes to the end.
template <typename T>
class OrderedSet
{
public:
    using const_iterator = typename QMap<quint64, T>::const_iterator;

    // Answers whether the value was new.
    bool insert(const T &value)
    {
        if (_positions.contains(value))
            return false;
        _positions.insert(value, _next);
        _members.insert(_next++, value);
        return true;
    }
    // Answers whether the value was present.
    bool remove(const T &value)
    {
        const auto found = _positions.constFind(value);
        if (found == _positions.cend())
            return false;
        _members.remove(found.value());
        _positions.erase(found);
        return true;
    }
    bool contains(const T &value) const { return _positions.contains(value); }
    qsizetype size() const { return _positions.size(); }
    bool isEmpty() const { return _positions.isEmpty(); }
    void clear()
    {
        _positions.clear();
        _members.clear();
        _next = 0;
    }

    // Members in insertion order.
    const_iterator begin() const { return _members.cbegin(); }
    const_iterator end() const { return _members.cend(); }
    QList<T> values() const { return _members.values(); }

private:
    QHash<T, quint64> _positions;
    QMap<quint64, T> _members; // by insertion number
    quint64 _next = 0;
};

} // namespace platform
