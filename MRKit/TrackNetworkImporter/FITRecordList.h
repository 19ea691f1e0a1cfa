#pragma once

#include "FITMessages.h"

#include <QByteArray>
#include <QMetaType>
#include <QVariantList>
#include <QVariantMap>

#include <iterator>

// The record messages (track points) of a FIT file in file order, packed: each record is kept
// as a mask of the fields it carries followed by their values, so that it costs about the bytes
// it had in the file. A dictionary per record cost dozens of times the file's size (a million
// records near a gigabyte, a few megabytes of records without fields over a hundred
// megabytes); packed, no file costs more than a few times its own size. Copies share the bytes.
//
// Kept per record: the fields of the "trackPoints" dictionaries (see dictionaryOf). The
// enhanced speed and altitude are not kept: the decoder has put them into speed and altitude
// where the file wrote only those.
class FITRecordList
{
public:
    // Reads the records in order, unpacking one at a time.
    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = FITRecordMesg;
        using difference_type = std::ptrdiff_t;
        using pointer = const FITRecordMesg *;
        using reference = const FITRecordMesg &;

        const_iterator() = default;
        reference operator*() const { return _record; }
        pointer operator->() const { return &_record; }
        const_iterator &operator++();
        const_iterator operator++(int);
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a._at == b._at; }

    private:
        friend class FITRecordList;
        const_iterator(const char *at, const char *end);
        void unpack();

        const char *_at = nullptr;   // the packed record that _record holds
        const char *_next = nullptr; // the packed record after it
        const char *_end = nullptr;
        FITRecordMesg _record;
    };

    void append(const FITRecordMesg &record);
    void clear();
    // Gives back the room that appending left beyond the records (up to as much again).
    void squeeze() { _bytes.squeeze(); }

    qsizetype size() const { return _count; }
    bool isEmpty() const { return _count == 0; }
    // The bytes the records take.
    qsizetype packedSize() const { return _bytes.size(); }

    const_iterator begin() const;
    const_iterator end() const;

    // The record as the dictionary of the "trackPoints" array: "altitude", "cadence",
    // "calories", "distance", "grade", "heartRate", "latitude" and "longitude" (degrees),
    // "power", "resistance", "speed", "temperature", "time" (a date), "verticalOscillation",
    // "verticalSpeed", each only when the record carries the field.
    static QVariantMap dictionaryOf(const FITRecordMesg &record);
    // Every record's dictionary, in order: the form for readers that want the plain dictionary.
    // A variant holding the list converts to it (toList()) once registerConversion has run.
    QVariantList toVariantList() const;
    static void registerConversion();

    // The same records, field for field (variants holding lists compare by it).
    friend bool operator==(const FITRecordList &a, const FITRecordList &b)
    {
        return a._count == b._count && a._bytes == b._bytes;
    }

private:
    QByteArray _bytes;
    qsizetype _count = 0;
};

Q_DECLARE_METATYPE(FITRecordList)
