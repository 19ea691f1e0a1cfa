/*
 * Registers the archive test classes by name and moves a node's fields to and from a keyed
 * archive. Writing and reading use the same keys with matching kinds, so a change on one side
 * needs its counterpart on the other. The nested node travels as the bytes of a complete archive,
 * which means a second archiver or unarchiver runs inside the outer one.
 */
#include "KeyedArchiveTestModel.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

namespace archivetest {

using namespace platform;

namespace {

const auto nodeRegistration = ClassRegistration<ArchiveNode>(QStringLiteral("ArchiveNode")).version(2);
const auto leafRegistration = ClassRegistration<ArchiveLeaf, ArchiveNode>(QStringLiteral("ArchiveLeaf"));
const auto plainRegistration = ClassRegistration<ArchivePlainObject>(QStringLiteral("ArchivePlainObject"));

} // namespace

void ArchiveNode::encodeWithCoder(KeyedArchiver &coder) const
{
    // Asks for the version of ArchiveNode by name, not of the object's own class, so an
    // ArchiveLeaf writes 2 here as well, although its registration sets no version.
    coder.encodeInt64ForKey(ClassRegistry::classNamed(QStringLiteral("ArchiveNode"))->version(),
                            QStringLiteral("ArchiveNode_version"));
    coder.encodeObjectForKey(name, QStringLiteral("name"));
    coder.encodeInt64ForKey(count, QStringLiteral("count"));
    coder.encodeDoubleForKey(weight, QStringLiteral("weight"));
    coder.encodeBoolForKey(flag, QStringLiteral("flag"));
    coder.encodeObjectForKey(peer, QStringLiteral("peer"));
    // An empty list leaves no key behind; reading the missing key gives an empty list again.
    if (!children.isEmpty())
        coder.encodeObjectForKey(children, QStringLiteral("children"));
    if (nested)
        coder.encodeObjectForKey(KeyedArchiver::archivedData(nested), QStringLiteral("nested"));
}

bool ArchiveNode::initWithCoder(KeyedUnarchiver &coder)
{
    archivedVersion = coder.decodeInt64ForKey(QStringLiteral("ArchiveNode_version"));
    name = coder.decodeStringForKey(QStringLiteral("name"));
    count = coder.decodeInt64ForKey(QStringLiteral("count"));
    weight = coder.decodeDoubleForKey(QStringLiteral("weight"));
    flag = coder.decodeBoolForKey(QStringLiteral("flag"));
    peer = coder.decodeObjectOfClass<ArchiveNode>(QStringLiteral("peer"));
    children = coder.decodeArrayOfObjectsOfClass<ArchiveNode>(QStringLiteral("children"));
    const QByteArray data = coder.decodeDataForKey(QStringLiteral("nested"));
    // Without the key the data is empty and nested stays null, which is no error.
    if (!data.isEmpty()) {
        Error error;
        nested = KeyedUnarchiver::unarchivedObjectOfClass<ArchiveNode>(data, &error);
        // The inner unarchiver has an error of its own. Handing it on makes the outer decoding
        // fail too; otherwise a damaged nested archive would look like a node without one.
        if (!nested)
            coder.failWithError(error);
    }
    // Returning false drops this object without failing the coder, so the rest of the archive is
    // still read.
    return name != QLatin1String("refuse");
}

std::shared_ptr<ArchiveNode> makeNode(const QString &name)
{
    auto node = std::make_shared<ArchiveNode>();
    node->name = name;
    return node;
}

} // namespace archivetest
