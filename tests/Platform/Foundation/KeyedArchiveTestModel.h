#pragma once

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Object.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace archivetest {

// A small archivable class for the keyed-archive tests: scalars of each kind, a string,
// a reference to another node (for sharing and cycles), a list of children and a node held
// as a nested archive in data, as a section holds its track. Registered as "ArchiveNode",
// class version 2, written under "ArchiveNode_version".
class ArchiveNode : public platform::Object, public platform::Coding
{
public:
    qint64 archivedVersion = -1; // as read; -1 when the node was not decoded
    QString name;
    qint64 count = 0;
    double weight = 0;
    bool flag = false;
    std::shared_ptr<ArchiveNode> peer;
    QList<std::shared_ptr<ArchiveNode>> children;
    std::shared_ptr<ArchiveNode> nested;

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    // A node named "refuse" refuses itself, as a class does for input it cannot use.
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;
};

// A subclass, registered as "ArchiveLeaf".
class ArchiveLeaf : public ArchiveNode
{
};

// A registered class that does not archive itself, registered as "ArchivePlainObject".
class ArchivePlainObject : public platform::Object
{
};

std::shared_ptr<ArchiveNode> makeNode(const QString &name);

} // namespace archivetest
