#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>

class HVCache;
class HVCacheTreeDelegate;

// Values at paths: a path is a list of keys and the tree keeps one value per path. Every node
// is an HVCache (the level cache) whose entries are the node's children under their keys and
// the node's own value under "HVCacheTreeValueMarker". Paths come as lists or as strings split
// at "/" ("a/b" is the path a, b; the empty string the path of one empty key, not the root).
// Nodes left empty by a removal are pruned; the root node stays. Every operation runs under the
// tree's recursive lock, so the tree may be used from any thread.
class HVCacheTree : public platform::Object, public HVDisposing
{
public:
    static inline const QString ValueMarker = QStringLiteral("HVCacheTreeValueMarker");
    using EnumerationBlock = std::function<void(const QVariantList &path, const QVariant &value, bool *stop)>;

    static std::shared_ptr<HVCacheTree> cacheTree();
    HVCacheTree();
    HVCacheTree(std::shared_ptr<HVCacheTreeDelegate> delegate, quint64 countLimit);
    ~HVCacheTree() override;

    void setObject(const QVariant &object, const QVariantList &path);
    QVariant objectForPath(const QVariantList &path) const;
    // The level cache of the path; the empty path answers the root node.
    std::shared_ptr<HVCache> nodeForPath(const QVariantList &path) const;
    void removeObjectForPath(const QVariantList &path);

    void setObject(const QVariant &object, const QString &stringPath);
    QVariant objectForStringPath(const QString &stringPath) const;
    std::shared_ptr<HVCache> nodeForStringPath(const QString &stringPath) const;
    void removeObjectForStringPath(const QString &stringPath);
    // Clears the node (its own value too); a one-component node also leaves the root.
    void removeNodeForStringPath(const QString &stringPath);
    // A nil value removes the value at the path when there is one.
    void setObjectForKeyedSubscript(const QVariant &object, const QString &stringPath);
    QVariant objectForKeyedSubscript(const QString &stringPath) const { return objectForStringPath(stringPath); }

    // Depth-first, a node's value before its children; the path handed over changes afterwards.
    void enumerateUsingBlock(const EnumerationBlock &block) const;
    bool recursiveCache(const std::shared_ptr<HVCache> &cache, QVariantList &workPath,
                        const EnumerationBlock &block) const;
    // Stores every value of the other tree at the same path here (values shared).
    void mergeTree(const HVCacheTree &tree);
    // A level cache as a child of the root node; nothing without a root node.
    void setNode(const std::shared_ptr<HVCache> &node, const QVariant &key);
    void removeAllObjects();
    void removeAllObjectsRecursive(const std::shared_ptr<HVCache> &cache);
    void synchonized(const std::function<void()> &block) const;

    quint64 count() const;
    quint64 countLimit() const { return _countLimit; }
    void setCountLimit(quint64 limit) { _countLimit = limit; }
    std::shared_ptr<HVCacheTreeDelegate> delegate() const { return _delegate; }
    void setDelegate(std::shared_ptr<HVCacheTreeDelegate> delegate) { _delegate = std::move(delegate); }

    QString description() const override;
    // How the tree names a value in its description.
    static QString descriptionForValue(const QVariant &value);

    void flush() override {}
    void dispose() override;

    // The path of a string path.
    static QVariantList pathForStringPath(const QString &stringPath);

private:
    class LevelDelegate;
    std::shared_ptr<HVCache> makeLevel() const;

    std::shared_ptr<HVCache> _rootNode;
    quint64 _count = 0;
    quint64 _countLimit = 0;
    std::shared_ptr<HVCacheTreeDelegate> _delegate;
    mutable std::shared_ptr<LevelDelegate> _levelDelegate;
    mutable std::recursive_mutex _lock;
};
