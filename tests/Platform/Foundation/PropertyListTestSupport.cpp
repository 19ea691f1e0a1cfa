/*
 * Helpers for the property list tests: they turn values into comparable text, run external
 * programs, build binary property lists byte by byte and measure how far containers are shared.
 * sharedArrays() and sharedDictionaries() encode their objects and pass them to assemble(), which
 * adds the header, offset table and trailer. sharedLevels() is the counterpart that checks such a
 * value once it has been read. The builders do not use the library's writer, so they give the
 * reader input that is independent of it.
 */
#include "PropertyListTestSupport.h"
#include "TestSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QFileInfo>
#include <QProcess>

namespace plisttest {

// Goes by the exact stored type and never converts: a QVariant holding a plain int gives
// "other:int", not "int:". Values expected from a reader must therefore be built as qint64, for
// instance with I().
QString describe(const QVariant &value)
{
    using platform::Date;
    using platform::OrderedDictionary;
    using platform::PropertyListUid;
    const QMetaType type = value.metaType();
    if (!value.isValid())
        return QStringLiteral("invalid");
    switch (type.id()) {
    case QMetaType::QString:
        return QStringLiteral("string:\"%1\"").arg(value.toString());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    case QMetaType::LongLong:
        return QStringLiteral("int:%1").arg(value.toLongLong());
    case QMetaType::ULongLong:
        return QStringLiteral("uint:%1").arg(value.toULongLong());
    case QMetaType::Double:
        // Seventeen significant digits tell any two doubles apart; 0.1 becomes
        // real:0.10000000000000001.
        return QStringLiteral("real:%1").arg(value.toDouble(), 0, 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("data:<%1>").arg(QString::fromLatin1(value.toByteArray().toHex()));
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(describe(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const QVariantMap map = value.toMap();
        // A QVariantMap iterates in key order, so equal maps give equal text however they were
        // filled.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items.append(it.key() + QLatin1Char('=') + describe(it.value()));
        return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        break;
    }
    // These types get their ids at run time and cannot be case labels, so they are compared after
    // the switch.
    if (type == QMetaType::fromType<Date>())
        return QStringLiteral("date:%1").arg(value.value<Date>().timeIntervalSinceReferenceDate(), 0, 'g', 17);
    if (type == QMetaType::fromType<PropertyListUid>())
        return QStringLiteral("uid:%1").arg(value.value<PropertyListUid>().value);
    if (type == QMetaType::fromType<OrderedDictionary>()) {
        const auto dictionary = value.value<OrderedDictionary>();
        QStringList items;
        for (qsizetype i = 0; i < dictionary.size(); ++i)
            items.append(dictionary.keyAt(i) + QLatin1Char('=') + describe(dictionary.valueAt(i)));
        // The prefix keeps an ordered dictionary from matching a map with the same entries, and
        // the entries stay in their own order.
        return QStringLiteral("ordered{") + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return QStringLiteral("other:%1").arg(QString::fromLatin1(type.name()));
}

int run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    // Error output is merged in, so a Python traceback ends up in the failure message of the test.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits at most 10 seconds for the start and 60 for the end. Running out of time counts as not
    // having run; the QProcess destructor then kills what is still going.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        if (output)
            *output = process.errorString();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // An exit code means something only after a normal exit, so a crash answers -1 too.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString sourceFolder()
{
    return moraveltest::sourcePath(QStringLiteral("tests/Platform/Foundation"));
}

// Writes the highest byte first: 0x0102 in two bytes takes shifts 8 and 0 and gives 01 02. Bytes
// above byteCount are dropped silently, so the caller must choose enough.
void appendBigEndian(QByteArray &out, quint64 value, int byteCount)
{
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// Lays out the header, the objects, their offsets and the trailer. The objects go in as they are,
// so refSize has to match the width of the references already encoded in them.
QByteArray assemble(const QList<QByteArray> &objects, int refSize, quint64 top)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(quint64(out.size()));
        out += object;
    }
    const quint64 table = quint64(out.size());
    // The table comes after the objects, so its position is above all offsets and decides their
    // width: a table at 300 needs two bytes per offset.
    const int offsetSize = table > 0xFFFF ? 4 : table > 0xFF ? 2 : 1;
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // Six zero bytes, the two sizes and three eight-byte numbers make up the 32 bytes of the
    // trailer.
    out += QByteArray(6, '\0');
    out += char(offsetSize);
    out += char(refSize);
    appendBigEndian(out, quint64(objects.size()), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, table, 8);
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Objects 0 to levels - 1 are the containers, `levels` the leaf, then the keys.
QByteArray sharedArrays(int levels, int width)
{
    // The width shares a byte with the array marker and must stay below 15, the value that
    // announces a separate count. References are single bytes: with 3 levels, arrays 0, 1 and 2
    // refer to objects 1, 2 and 3, the last being the leaf.
    QList<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects.append(char(0xA0 | width) + QByteArray(width, char(i + 1)));
    objects.append(bytes({0x54, 'l', 'e', 'a', 'f'}));
    return assemble(objects);
}

QByteArray sharedDictionaries(int levels, int width)
{
    QList<QByteArray> objects;
    for (int i = 0; i < levels; ++i) {
        // References to the keys come first, then those to the values. With 3 levels and width 12
        // the leaf is object 3 and the keys are 4 to 15, shared by the dictionaries of all levels.
        QByteArray dictionary(1, char(0xD0 | width));
        for (int k = 0; k < width; ++k)
            dictionary += char(levels + 1 + k);
        dictionary += QByteArray(width, char(i + 1));
        objects.append(dictionary);
    }
    objects.append(bytes({0x54, 'l', 'e', 'a', 'f'}));
    for (int k = 0; k < width; ++k)
        objects.append(bytes({0x52, 'k', '0' + k}));
    return assemble(objects);
}

int sharedLevels(const QVariant &value, int width, QVariant *leaf)
{
    using platform::PropertyListValue;
    QVariant walk = value;
    int levels = 0;
    for (;;) {
        const auto kind = PropertyListValue::kind(walk);
        QVariantList entries;
        if (kind == PropertyListValue::Kind::Array) {
            entries = PropertyListValue::arrayItems(walk);
        } else if (kind == PropertyListValue::Kind::Dictionary) {
            for (const auto &entry : PropertyListValue::dictionaryEntries(walk))
                entries.append(entry.second);
        } else {
            *leaf = walk;
            return levels;
        }
        // An unexpected entry count ends the walk. The width must be at least 1, because the first
        // entry is taken next.
        if (entries.size() != width)
            return -1;
        const auto storage = PropertyListValue::containerStorage(entries.first());
        for (const QVariant &entry : entries) {
            // Equal storage is the same container; scalars have none and compare as values.
            if (PropertyListValue::containerStorage(entry) != storage || (!storage && entry != entries.first()))
                return -1;
        }
        // All entries were found to be the same, so following the first stands for all of them.
        // Only this keeps a value with 10^30 leaves walkable.
        walk = entries.first();
        ++levels;
    }
}

} // namespace plisttest
