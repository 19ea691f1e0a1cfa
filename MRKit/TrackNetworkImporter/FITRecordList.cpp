/*
 * Packs decoded records into one byte array and reads them back on demand. append writes a mask
 * and then the values of the set fields, with no length or padding, so a record's size is known
 * only by decoding it and the array is walked from the front. The iterator does that walk with the
 * same field list, and toVariantList runs it to build a dictionary per record. Iterators hold raw
 * pointers into the array, so appending or clearing while one is in use leaves it dangling.
 */
#include "FITRecordList.h"

#include "FITDictionaryValues.h"
#include "FITParseFile.h"

#include <cstring>
#include <mutex>
#include <type_traits>

// A namespace of its own: the sources of a library are compiled in batches.
namespace fitrecordlist {

using Mask = quint16;

// Hands each kept field of the record to f with its bit in the mask, in the order of the keys
// of the record's dictionary. Packing and unpacking both walk this one list.
template<typename Record, typename F>
void forEachField(Record &record, F &&f)
{
    // Bits 0 to 14 are taken, so the 16-bit mask has room for one more field; beyond that Mask
    // must be widened.
    f(0, record.altitude);
    f(1, record.cadence);
    f(2, record.calories);
    f(3, record.distance);
    f(4, record.grade);
    f(5, record.heartRate);
    f(6, record.positionLat);
    f(7, record.positionLong);
    f(8, record.power);
    f(9, record.resistance);
    f(10, record.speed);
    f(11, record.temperature);
    f(12, record.timestamp);
    f(13, record.verticalOscillation);
    f(14, record.verticalSpeed);
}

} // namespace fitrecordlist

using fitrecordlist::forEachField;
using fitrecordlist::Mask;

FITRecordList::const_iterator::const_iterator(const char *at, const char *end)
    : _at(at)
    , _next(at)
    , _end(end)
{
    // With at equal to end this leaves an empty record, which is how end() is made.
    unpack();
}

void FITRecordList::const_iterator::unpack()
{
    _at = _next;
    // Only fields whose bit is set are assigned below, so without this reset a value of the
    // previous record would show through.
    _record = FITRecordMesg();
    // _next stays at the end here, so a further step stays there too.
    if (_at == _end)
        return;
    const char *read = _at;
    Mask mask = 0;
    // Packed records start at unaligned addresses, so values are copied out rather than read
    // through a cast pointer.
    std::memcpy(&mask, read, sizeof mask);
    read += sizeof mask;
    forEachField(_record, [&](int bit, auto &field) {
        if (!(mask & (Mask(1) << bit)))
            return;
        typename std::remove_reference_t<decltype(field)>::value_type value {};
        std::memcpy(&value, read, sizeof value);
        read += sizeof value;
        field = value;
    });
    _next = read;
}

FITRecordList::const_iterator &FITRecordList::const_iterator::operator++()
{
    unpack();
    return *this;
}

FITRecordList::const_iterator FITRecordList::const_iterator::operator++(int)
{
    const_iterator before = *this;
    unpack();
    return before;
}

void FITRecordList::append(const FITRecordMesg &record)
{
    Mask mask = 0;
    qsizetype size = sizeof mask;
    // The first pass settles mask and size, so the array grows once per record. With only altitude
    // and heartRate present the mask is 1 + 32 = 33; a record without fields takes just the two
    // mask bytes.
    forEachField(record, [&](int bit, const auto &field) {
        if (field) {
            mask |= Mask(1) << bit;
            size += qsizetype(sizeof *field);
        }
    });
    const qsizetype at = _bytes.size();
    _bytes.resize(at + size);
    // Taken after the resize, which may move the bytes.
    char *write = _bytes.data() + at;
    std::memcpy(write, &mask, sizeof mask);
    write += sizeof mask;
    forEachField(record, [&](int, const auto &field) {
        if (!field)
            return;
        std::memcpy(write, &*field, sizeof *field);
        write += sizeof *field;
    });
    ++_count;
}

void FITRecordList::clear()
{
    _bytes.clear();
    _count = 0;
}

FITRecordList::const_iterator FITRecordList::begin() const
{
    return const_iterator(_bytes.constData(), _bytes.constData() + _bytes.size());
}

FITRecordList::const_iterator FITRecordList::end() const
{
    const char *end = _bytes.constData() + _bytes.size();
    return const_iterator(end, end);
}

QVariantMap FITRecordList::dictionaryOf(const FITRecordMesg &m)
{
    // In the order of the keys (see add).
    QVariantMap d;
    fitdictionary::addFloat(d, QStringLiteral("altitude"), m.altitude);
    fitdictionary::addInteger(d, QStringLiteral("cadence"), m.cadence);
    fitdictionary::addInteger(d, QStringLiteral("calories"), m.calories);
    fitdictionary::addFloat(d, QStringLiteral("distance"), m.distance);
    fitdictionary::addFloat(d, QStringLiteral("grade"), m.grade);
    fitdictionary::addInteger(d, QStringLiteral("heartRate"), m.heartRate);
    // An absent position or time is passed as its invalid value, which the called function leaves
    // out.
    CFDictionaryAddFITCoordinateValue(d, QStringLiteral("latitude"), m.positionLat.value_or(0x7FFFFFFF));
    CFDictionaryAddFITCoordinateValue(d, QStringLiteral("longitude"), m.positionLong.value_or(0x7FFFFFFF));
    fitdictionary::addInteger(d, QStringLiteral("power"), m.power);
    fitdictionary::addInteger(d, QStringLiteral("resistance"), m.resistance);
    fitdictionary::addFloat(d, QStringLiteral("speed"), m.speed);
    fitdictionary::addInteger(d, QStringLiteral("temperature"), m.temperature);
    CFDictionaryAddFITDateValue(d, QStringLiteral("time"), m.timestamp.value_or(0xFFFFFFFFu));
    fitdictionary::addFloat(d, QStringLiteral("verticalOscillation"), m.verticalOscillation);
    fitdictionary::addFloat(d, QStringLiteral("verticalSpeed"), m.verticalSpeed);
    return d;
}

QVariantList FITRecordList::toVariantList() const
{
    QVariantList list;
    list.reserve(_count);
    for (const FITRecordMesg &record : *this)
        list.append(dictionaryOf(record));
    return list;
}

void FITRecordList::registerConversion()
{
    static std::once_flag once;
    // Qt refuses a second converter for the same pair of types, so repeated or concurrent calls
    // register it once.
    std::call_once(once, [] { QMetaType::registerConverter<FITRecordList, QVariantList>(&FITRecordList::toVariantList); });
}
