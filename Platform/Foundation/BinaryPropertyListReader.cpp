#include "Platform/Foundation/BinaryPropertyListReader.h"

#include "Platform/Foundation/BinaryPropertyListView.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <limits>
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
        _slots.assign(size_t(_view.objectCount()), Unread);
        QVariant top;
        if (!readObject(_view.topObject(), 0, &top))
            return fail(error);
        return top;
    }

private:
    using View = BinaryPropertyListView;
    // Per object: not read yet (or a scalar, which is decoded again wherever it is referred
    // to: cheaper than keeping it), being read, or read and kept at _values[slot - Kept].
    static constexpr quint32 Unread = 0;
    static constexpr quint32 Reading = 1;
    static constexpr quint32 Kept = 2;

    QVariant fail(Error *error)
    {
        setError(error, PropertyListValue::readError(_view.message()));
        return {};
    }

    static bool isKept(View::Kind kind)
    {
        return kind == View::Kind::String || kind == View::Kind::Data || kind == View::Kind::Array
               || kind == View::Kind::Set || kind == View::Kind::Dictionary;
    }

    bool readObject(quint64 index, int depth, QVariant *out)
    {
        View::Object object;
        const quint32 slot = _slots[size_t(index)];
        if (slot >= Kept) {
            *out = _values[slot - Kept];
            return true;
        }
        if (slot == Reading) {
            _view.object(index, &object);
            return _view.fail(QStringLiteral("object %1 contains itself").arg(index), object.offset);
        }
        if (!_view.object(index, &object))
            return false;
        if (depth > PropertyList::MaximumDepth)
            return _view.fail(QStringLiteral("nesting deeper than %1").arg(PropertyList::MaximumDepth), object.offset);
        if (!isKept(object.kind))
            return readValue(object, depth, out);
        // Each kept object takes at least a byte of the input, so the count stays far below
        // the slots' range for any input that fits in memory; the check keeps it so.
        if (_values.size() >= std::numeric_limits<quint32>::max() - Kept)
            return _view.fail(QStringLiteral("more than %1 objects").arg(_values.size()), object.offset);
        _slots[size_t(index)] = Reading;
        QVariant value;
        if (!readValue(object, depth, &value))
            return false;
        _slots[size_t(index)] = quint32(_values.size() + Kept);
        _values.push_back(value);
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
                quint64 index = 0;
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
            if (!_view.dictionaryKey(object, i, &keyIndex))
                return false;
            // A key read before is taken as the string it is, without a copy of its QVariant.
            QString text;
            const quint32 slot = _slots[size_t(keyIndex)];
            if (slot >= Kept && _values[slot - Kept].metaType().id() == QMetaType::QString) {
                text = *static_cast<const QString *>(_values[slot - Kept].constData());
            } else {
                QVariant key;
                if (!readObject(keyIndex, depth + 1, &key))
                    return false;
                if (key.metaType().id() != QMetaType::QString)
                    return _view.fail(QStringLiteral("dictionary key is not a string"), object.payload);
                text = *static_cast<const QString *>(key.constData());
            }
            QVariant value;
            if (!_view.dictionaryValue(object, i, &valueIndex) || !readObject(valueIndex, depth + 1, &value))
                return false;
            if (ordered)
                dictionary.insert(text, value);
            else // keys come sorted from the writers, so the end is where most go
                map.insert(map.cend(), text, value);
        }
        *out = ordered ? QVariant::fromValue(dictionary) : QVariant(map);
        return true;
    }

    PropertyList::ReadOptions _options;
    View _view;
    // Four bytes per entry of the offset table, which takes at least one byte of the input each.
    std::vector<quint32> _slots;
    // The strings, data and containers read so far, each once however often it is referred to.
    std::vector<QVariant> _values;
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
