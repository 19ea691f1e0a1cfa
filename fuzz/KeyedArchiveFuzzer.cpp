// libFuzzer target for the keyed-archive decoder and the archiver: any input must give an
// object graph, nil or an error, never a crash, a hang or unbounded memory, and a graph read
// must archive again and read back. A small archivable class stands in for the application's
// model classes, so that inputs reach the object decoding as well: it reads a key of every
// kind, references (shared objects, cycles), arrays of itself and a nested archive. The saved
// inputs in corpus/KeyedArchive are replayed by the normal test suite too. The class holds
// the objects it refers to weakly: inputs are full of cycles, and objects that keep each
// other alive would hide real leaks from the leak check.

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Keys and class name as the tests' archives use them, so their archives seed the corpus.
class ArchiveNode : public platform::Object, public platform::Coding
{
public:
    void encodeWithCoder(platform::KeyedArchiver &coder) const override
    {
        coder.encodeObjectForKey(name, QStringLiteral("name"));
        coder.encodeInt64ForKey(count, QStringLiteral("count"));
        coder.encodeDoubleForKey(weight, QStringLiteral("weight"));
        coder.encodeBoolForKey(flag, QStringLiteral("flag"));
        coder.encodeObjectForKey(peer.lock(), QStringLiteral("peer"));
        platform::ObjectList list;
        for (const auto &child : children)
            list.append(child.lock());
        coder.encodeObjectForKey(QVariant::fromValue(list), QStringLiteral("children"));
    }

    bool initWithCoder(platform::KeyedUnarchiver &coder) override
    {
        coder.decodeInt32ForKey(QStringLiteral("ArchiveNode_version"));
        name = coder.decodeStringForKey(QStringLiteral("name"));
        count = coder.decodeInt64ForKey(QStringLiteral("count"));
        weight = coder.decodeDoubleForKey(QStringLiteral("weight"));
        flag = coder.decodeBoolForKey(QStringLiteral("flag"));
        coder.decodeFloatForKey(QStringLiteral("ratio"));
        coder.decodePointForKey(QStringLiteral("WGS84Location"));
        peer = coder.decodeObjectOfClass<ArchiveNode>(QStringLiteral("peer"));
        children.clear();
        for (const auto &child : coder.decodeArrayOfObjectsOfClass<ArchiveNode>(QStringLiteral("children")))
            children.push_back(child);
        other = coder.decodeObjectForKey(QStringLiteral("other"), {QStringLiteral("NSObject")}).isValid();
        const QByteArray nested = coder.decodeDataForKey(QStringLiteral("nested"));
        if (!nested.isEmpty()) {
            platform::Error error;
            const QVariant inner =
                platform::KeyedUnarchiver::unarchivedObject(nested, {QStringLiteral("NSObject")}, &error);
            if (!error.isNull())
                coder.failWithError(error);
        }
        return true;
    }

    QString name;
    qint64 count = 0;
    double weight = 0;
    bool flag = false;
    std::weak_ptr<ArchiveNode> peer;
    std::vector<std::weak_ptr<ArchiveNode>> children;
    bool other = false;
};

const auto registration = platform::ClassRegistration<ArchiveNode>(QStringLiteral("ArchiveNode"));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QStringList &allowed : {QStringList{QStringLiteral("NSObject")},
                                       QStringList{QStringLiteral("NSDictionary"), QStringLiteral("NSString"),
                                                   QStringLiteral("NSArray"), QStringLiteral("ArchiveNode")}}) {
        platform::Error error;
        const QVariant value = platform::KeyedUnarchiver::unarchivedObject(input, allowed, &error);
        if (value.isValid() && !error.isNull())
            std::abort(); // never a value and an error
        if (!value.isValid())
            continue;
        // What was read archives again, as small as it came (shared collections once), and
        // reads back. (The stand-in class drops what it held weakly, so the archive read back
        // need not archive to the same bytes.)
        const QByteArray written = platform::KeyedArchiver::archivedData(value);
        if (written.isEmpty())
            std::abort();
        platform::Error readError;
        platform::KeyedUnarchiver::unarchivedObject(written, allowed, &readError);
        if (!readError.isNull())
            std::abort();
    }
    return 0;
}
