#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QFlags>
#include <QVariant>

namespace platform {

// Property lists: the platform's file format for trees of plain values.
//
// Values are QVariants of these types:
//   string      QString
//   integer     qint64, or quint64 for values above the signed 64-bit range (writers accept
//               every Qt integer type)
//   real        double (writers accept float)
//   boolean     bool
//   date        platform::Date (writers accept QDateTime)
//   data        QByteArray
//   array       QVariantList (writers accept QStringList)
//   dictionary  QVariantMap, or platform::OrderedDictionary when asked for or when key order
//               matters (writers accept QVariantHash and write its keys sorted)
//   UID         platform::PropertyListUid (what keyed archives refer to objects by)
//
// Three forms are read: XML, binary ("bplist00") and the old text form ("OpenStep", where
// every scalar is a string). XML and binary are written. Reading detects the form by itself.
class PropertyList
{
public:
    enum class Format { OpenStep, Xml, Binary };

    enum ReadOption {
        NoReadOptions = 0,
        // Dictionaries come back as platform::OrderedDictionary in the order of the input.
        OrderedDictionaries = 0x1,
    };
    Q_DECLARE_FLAGS(ReadOptions, ReadOption)

    // Error codes in Error::CocoaDomain, as the platform numbers them.
    static constexpr qint64 ReadCorruptError = 3840;
    static constexpr qint64 WriteInvalidError = 3852;

    // Containers nested deeper than this are refused by readers and writers alike, so that
    // hostile input cannot exhaust the stack.
    static constexpr int MaximumDepth = 512;

    // The value of the data, or an invalid QVariant with the error set. The error's
    // description says where the input went wrong: the line for the text forms, the byte
    // offset for the binary form.
    static QVariant read(const QByteArray &data, Error *error = nullptr, Format *format = nullptr,
                         ReadOptions options = NoReadOptions);

    // The most bytes a writer puts out unless told otherwise; more is refused with an error.
    // The binary form writes a list or dictionary that several places share once, so its
    // output grows with the value's parts: its limit, about eight times the largest documents
    // the system writes, only stops a runaway graph before it takes all memory. The XML form
    // cannot share and writes every use in full: its limit, far above any XML document the
    // system writes, refuses a value whose text would unfold far beyond its size (thirty
    // levels that each hold the next ten times take a few hundred bytes and would be 10^30
    // lines of text) before anything is written.
    static constexpr qint64 DefaultMaximumBinarySize = qint64(1) << 30;
    static constexpr qint64 DefaultMaximumXmlSize = qint64(256) << 20;
    static constexpr qint64 defaultMaximumSize(Format format)
    {
        return format == Format::Xml ? DefaultMaximumXmlSize : DefaultMaximumBinarySize;
    }

    // The value written in the form (XML or binary), or an empty QByteArray with the error
    // set when the value holds something a property list cannot or the output would take
    // more than the form's default limit. The output is the same for the same value every
    // time.
    static QByteArray write(const QVariant &value, Format format, Error *error = nullptr);
    // The same with a limit of its own.
    static QByteArray write(const QVariant &value, Format format, Error *error, qint64 maximumSize);

    // Whether write() would succeed for the value in the form.
    static bool isValid(const QVariant &value, Format format);

    // The form of the data, judged by its first bytes; the old text form when it is neither
    // binary nor XML.
    static Format detectFormat(const QByteArray &data);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PropertyList::ReadOptions)

} // namespace platform
