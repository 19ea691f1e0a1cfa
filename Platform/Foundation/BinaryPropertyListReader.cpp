#include "Platform/Foundation/BinaryPropertyListReader.h"

#include "Platform/Foundation/BinaryPropertyListView.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QHash>

#include <vector>

namespace platform {

namespace {

// Builds the value tree from the checked view: the view answers each object's kind and
// payload, the decoder adds what a whole tree needs (cycle refusal, a depth bound, and one
// decoded value per object however often it is referred to).
class Decoder
{
public:
    explicit Decoder(PropertyList::ReadOptions options)
        : _options(options)
    {
    }

    QVariant decode(const QByteArray &data, Error *error)
    {
        if (!_view.open(data))
            return fail(error);
        _state.assign(size_t(_view.objectCount()), State::Unread);
        QVariant top;
        if (!readObject(_view.topObject(), 0, &top))
            return fail(error);
        return top;
    }

private:
    using View = BinaryPropertyListView;
    enum class State : uchar { Unread, Reading, Read };

    QVariant fail(Error *error)
    {
        setError(error, PropertyListValue::readError(_view.message()));
        return {};
    }

    bool readObject(quint64 index, int depth, QVariant *out)
    {
        View::Object object;
        switch (_state[size_t(index)]) {
        case State::Read:
            *out = _objects.value(index);
            return true;
        case State::Reading:
            _view.object(index, &object);
            return _view.fail(QStringLiteral("object %1 contains itself").arg(index), object.offset);
        case State::Unread:
            break;
        }
        if (!_view.object(index, &object))
            return false;
        if (depth > PropertyList::MaximumDepth)
            return _view.fail(QStringLiteral("nesting deeper than %1").arg(PropertyList::MaximumDepth), object.offset);
        _state[size_t(index)] = State::Reading;
        QVariant value;
        if (!readValue(object, depth, &value))
            return false;
        _state[size_t(index)] = State::Read;
        _objects.insert(index, value);
        *out = std::move(value);
        return true;
    }

    bool readValue(const View::Object &object, int depth, QVariant *out)
    {
        switch (object.kind) {
        case View::Kind::Boolean:
            *out = object.boolean;
            return true;
        case View::Kind::Integer:
            *out = object.unsignedInteger ? PropertyListValue::integerVariant(quint64(object.integer), false)
                                          : QVariant::fromValue<qint64>(object.integer);
            return true;
        case View::Kind::Real:
            *out = object.real;
            return true;
        case View::Kind::Date:
            *out = QVariant::fromValue(Date(object.real));
            return true;
        case View::Kind::Data:
            *out = _view.data(object);
            return true;
        case View::Kind::String:
            *out = _view.string(object);
            return true;
        case View::Kind::Uid:
            *out = QVariant::fromValue(PropertyListUid{object.uid});
            return true;
        case View::Kind::Array:
        case View::Kind::Set: {
            QVariantList items;
            items.reserve(qsizetype(object.count));
            for (quint64 i = 0; i < object.count; ++i) {
                quint64 index;
                QVariant item;
                if (!_view.element(object, i, &index) || !readObject(index, depth + 1, &item))
                    return false;
                items.append(std::move(item));
            }
            *out = items;
            return true;
        }
        case View::Kind::Dictionary:
            return readDictionary(object, depth, out);
        }
        return false;
    }

    bool readDictionary(const View::Object &object, int depth, QVariant *out)
    {
        const bool ordered = _options.testFlag(PropertyList::OrderedDictionaries);
        QVariantMap map;
        OrderedDictionary dictionary;
        for (quint64 i = 0; i < object.count; ++i) {
            quint64 keyIndex = 0, valueIndex = 0;
            QVariant key, value;
            if (!_view.dictionaryKey(object, i, &keyIndex) || !readObject(keyIndex, depth + 1, &key))
                return false;
            if (key.metaType().id() != QMetaType::QString)
                return _view.fail(QStringLiteral("dictionary key is not a string"), object.payload);
            if (!_view.dictionaryValue(object, i, &valueIndex) || !readObject(valueIndex, depth + 1, &value))
                return false;
            if (ordered)
                dictionary.insert(key.toString(), value);
            else
                map.insert(key.toString(), value);
        }
        *out = ordered ? QVariant::fromValue(dictionary) : QVariant(map);
        return true;
    }

    PropertyList::ReadOptions _options;
    View _view;
    std::vector<State> _state;
    // Only the objects read so far, so that a trailer claiming many objects costs nothing.
    QHash<quint64, QVariant> _objects;
};

} // namespace

bool BinaryPropertyListReader::hasBinaryHeader(const QByteArray &data)
{
    return data.startsWith("bplist00");
}

QVariant BinaryPropertyListReader::read(const QByteArray &data, Error *error, PropertyList::ReadOptions options)
{
    return Decoder(options).decode(data, error);
}

} // namespace platform
