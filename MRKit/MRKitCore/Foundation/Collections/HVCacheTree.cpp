/*
 * Stores values at key paths by nesting HVCache levels below _rootNode, which the first store
 * creates. Storing walks down and adds the missing levels; reading goes through nodeForPath;
 * removing notes the nodes it passes so that it can prune them from the bottom up. The string
 * forms turn their text into a list path and call the list forms. enumerateUsingBlock drives both
 * mergeTree and description through recursiveCache. _count follows the ValueMarker entries that
 * are stored and removed, not the levels, and _lock is recursive because these methods call one
 * another while holding it.
 */
#include "HVCacheTree.h"

#include "HVCache.h"
#include "HVCacheDelegate.h"
#include "HVCacheTreeDelegate.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QThread>
#include <QUrl>

namespace {

const auto cacheTreeRegistration = platform::ClassRegistration<HVCacheTree, platform::Object>(QStringLiteral("HVCacheTree"));

} // namespace

// The delegate of every level cache: levels never report a limit, and name their keys through
// the tree's delegate. It holds the tree weakly, since the tree owns its levels.
class HVCacheTree::LevelDelegate : public HVCacheDelegate
{
public:
    explicit LevelDelegate(std::weak_ptr<const platform::Object> tree)
        : _tree(std::move(tree))
    {
    }
    void cacheDidReachLimit(HVCache *, quint64) override {}
    QString descriptionForKey(const QVariant &key) override
    {
        // The downcast holds because makeLevel is the one place that builds this delegate, and it
        // passes the tree itself. Once the tree is gone, or when it has no delegate, the null text
        // leaves the naming to the level cache.
        const auto tree = std::static_pointer_cast<const HVCacheTree>(_tree.lock());
        const auto delegate = tree ? tree->delegate() : nullptr;
        return delegate ? delegate->descriptionForKey(key) : QString();
    }
    QString descriptionForValue(const QVariant &value) override { return HVCacheTree::descriptionForValue(value); }

private:
    std::weak_ptr<const platform::Object> _tree;
};

std::shared_ptr<HVCacheTree> HVCacheTree::cacheTree()
{
    return std::make_shared<HVCacheTree>();
}

HVCacheTree::HVCacheTree()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

HVCacheTree::HVCacheTree(std::shared_ptr<HVCacheTreeDelegate> delegate, quint64 countLimit)
    : HVCacheTree()
{
    _countLimit = countLimit;
    _delegate = std::move(delegate);
}

HVCacheTree::~HVCacheTree()
{
    // An owner may have disposed the tree earlier, so the teardown is not repeated. Inside a
    // destructor the virtual call resolves to this class's own dispose().
    if (!isDisposed())
        dispose();
}

void HVCacheTree::synchonized(const std::function<void()> &block) const
{
    std::lock_guard lock(_lock);
    block();
}

std::shared_ptr<HVCache> HVCacheTree::makeLevel() const
{
    // Built with the first level and shared by all later ones. The constructor would be too early,
    // since weak_from_this() is still empty there. setObject calls this under _lock, which also
    // covers the write to the mutable field.
    if (!_levelDelegate)
        _levelDelegate = std::make_shared<LevelDelegate>(weak_from_this());
    return std::make_shared<HVCache>(_levelDelegate, 0);
}

QVariantList HVCacheTree::pathForStringPath(const QString &stringPath)
{
    QVariantList path;
    // Empty parts are kept, so "/a" gives an empty key followed by a, and "a//b" gives three keys.
    // A leading or doubled slash therefore leads to a different node.
    for (const QString &component : stringPath.split(QLatin1Char('/')))
        path.append(component);
    return path;
}

quint64 HVCacheTree::count() const
{
    std::lock_guard lock(_lock);
    return _count;
}

// ---- Array paths ----

void HVCacheTree::setObject(const QVariant &object, const QVariantList &path)
{
    if (!HVEnsureNotNil(object))
        return;
    std::lock_guard lock(_lock);
    if (!_rootNode)
        _rootNode = makeLevel();
    std::shared_ptr<HVCache> level = _rootNode;
    for (const QVariant &key : path) {
        auto child = platform::objectFromVariant<HVCache>(level->objectForKey(key));
        // A key that is absent, or whose entry is not a cache, gets a fresh level, so a store
        // creates every missing node along its path. With an empty path the loop does not run and
        // the value lands on the root node.
        if (!child) {
            child = makeLevel();
            level->setObject(platform::toVariant(child), key);
        }
        level = child;
    }
    // Must be tested before the store below: replacing a value leaves _count alone, and only a
    // node that had no value raises it.
    if (!level->objectForKey(ValueMarker).isValid())
        ++_count;
    level->setObject(object, ValueMarker);
    // Reads the value back by the public route as a self-check, taking the recursive lock a second
    // time on the same thread.
    if (!objectForPath(path).isValid()) {
        HVTrace(QStringLiteral("no value after storing at %1 levels").arg(path.size()));
        HVDebugBreak(QStringLiteral("#ensure failed for [self objectForPath:path]"));
    }
}

std::shared_ptr<HVCache> HVCacheTree::nodeForPath(const QVariantList &path) const
{
    std::lock_guard lock(_lock);
    std::shared_ptr<HVCache> level = _rootNode;
    for (const QVariant &key : path) {
        // A missing key makes level null, and the next turn stops here. When the last key is the
        // missing one, the loop ends and the null is returned below.
        if (!level)
            return nullptr;
        level = platform::objectFromVariant<HVCache>(level->objectForKey(key));
    }
    return level;
}

QVariant HVCacheTree::objectForPath(const QVariantList &path) const
{
    // Held across both steps, so that no other thread can remove the node's value between finding
    // the node and reading it.
    std::lock_guard lock(_lock);
    const auto node = nodeForPath(path);
    return node ? node->objectForKey(ValueMarker) : QVariant();
}

void HVCacheTree::removeObjectForPath(const QVariantList &path)
{
    std::lock_guard lock(_lock);
    if (!HVEnsureNotNil(_rootNode))
        return;
    HVEnsureGreater(_count, 0);
    // After the walk visitedCaches[i] is the node reached by path[i]. The root is not in the list,
    // which is why the pruning loop treats index 0 separately.
    QList<std::shared_ptr<HVCache>> visitedCaches;
    std::shared_ptr<HVCache> levelCache = _rootNode;
    for (const QVariant &key : path) {
        levelCache = platform::objectFromVariant<HVCache>(levelCache->objectForKey(key));
        if (!HVEnsureNotNil(levelCache))
            return;
        visitedCaches.append(levelCache);
    }
    // A node can exist just to carry children. Removing at such a path reports it and returns
    // before _count or any level has changed.
    if (!levelCache->objectForKey(ValueMarker).isValid()) {
        HVDebugBreak(QStringLiteral("#ensure failed for [levelCache objectForKey:HVCacheTreeValueMarker]"));
        return;
    }
    levelCache->removeObjectForKey(ValueMarker);
    --_count;
    if (path.isEmpty())
        return;
    // Prune the levels left empty, from the deepest up; the root node stays.
    if (!hvdebug::compareIntegers(path.size(), visitedCaches.size(), std::equal_to<long long>(), "[path count]", "==",
                                  "[visitedCaches count]", HV_CHECK_SITE(false)))
        return;
    // The value entry counts in count() too, so a node with a value or a child ends the climb.
    // With values at a and a/b/c, removing a/b/c drops c from b and then b from a, and stops at a
    // because its own value remains.
    for (qsizetype index = visitedCaches.size() - 1; index >= 0; --index) {
        if (visitedCaches[index]->count() > 0)
            break;
        const std::shared_ptr<HVCache> parent = index == 0 ? _rootNode : visitedCaches[index - 1];
        parent->removeObjectForKey(path[index]);
    }
}

// ---- String paths ----

void HVCacheTree::setObject(const QVariant &object, const QString &stringPath)
{
    setObject(object, pathForStringPath(stringPath));
}

QVariant HVCacheTree::objectForStringPath(const QString &stringPath) const
{
    return objectForPath(pathForStringPath(stringPath));
}

std::shared_ptr<HVCache> HVCacheTree::nodeForStringPath(const QString &stringPath) const
{
    return nodeForPath(pathForStringPath(stringPath));
}

void HVCacheTree::removeObjectForStringPath(const QString &stringPath)
{
    removeObjectForPath(pathForStringPath(stringPath));
}

void HVCacheTree::removeNodeForStringPath(const QString &stringPath)
{
    std::lock_guard lock(_lock);
    const QVariantList path = pathForStringPath(stringPath);
    const std::shared_ptr<HVCache> cache = nodeForPath(path);
    if (!HVEnsureNotNil(cache))
        return;
    // Empties the whole subtree first, so that _count drops by each value in it. A node below the
    // first level stays under its parent as an empty cache.
    removeAllObjectsRecursive(cache);
    if (path.size() == 1 && _rootNode)
        _rootNode->removeObjectForKey(path.first());
}

void HVCacheTree::setObjectForKeyedSubscript(const QVariant &object, const QString &stringPath)
{
    std::lock_guard lock(_lock);
    // Looks before removing, because removeObjectForPath treats a path without a value as a failed
    // check. The lock makes the look and the removal one step.
    if (object.isValid())
        setObject(object, stringPath);
    else if (objectForStringPath(stringPath).isValid())
        removeObjectForStringPath(stringPath);
}

// ---- Whole tree ----

void HVCacheTree::enumerateUsingBlock(const EnumerationBlock &block) const
{
    if (!HVEnsureNotNil(block))
        return;
    // Stays locked while the block runs. The block may call the tree again on this thread, but
    // other threads wait until the walk ends.
    std::lock_guard lock(_lock);
    if (!_rootNode)
        return;
    QVariantList workPath;
    recursiveCache(_rootNode, workPath, block);
}

bool HVCacheTree::recursiveCache(const std::shared_ptr<HVCache> &cache, QVariantList &workPath,
                                 const EnumerationBlock &block) const
{
    if (!HVEnsureNotNil(cache) || !HVEnsureNotNil(block))
        return false;
    // Reports the node's own value before its children, an order that description() relies on. A
    // true result means the block asked to stop, and every caller up the recursion passes it on at
    // once.
    const QVariant value = cache->objectForKey(ValueMarker);
    if (value.isValid()) {
        bool stop = false;
        block(workPath, value, &stop);
        if (stop)
            return true;
    }
    for (const QVariant &key : cache->allKeys()) {
        // The marker entry holds the value, not a child level. The type test comes first so that a
        // key of another type that merely converts to the same text is still visited as a child.
        if (key.typeId() == QMetaType::QString && key.toString() == ValueMarker)
            continue;
        const auto childCache = platform::objectFromVariant<HVCache>(cache->objectForKey(key));
        if (!HVEnsureNotNil(childCache))
            continue;
        // One list serves the whole walk: the key is added before the descent and taken off after
        // it. A block that wants to keep the path must copy it.
        workPath.append(key);
        if (recursiveCache(childCache, workPath, block))
            return true;
        workPath.removeLast();
    }
    return false;
}

void HVCacheTree::mergeTree(const HVCacheTree &tree)
{
    std::lock_guard lock(_lock);
    // Each value goes through setObject, so levels are created as needed, a value already at the
    // same path is replaced, and _count grows only for new paths.
    tree.enumerateUsingBlock([this](const QVariantList &path, const QVariant &value, bool *) { setObject(value, path); });
}

void HVCacheTree::setNode(const std::shared_ptr<HVCache> &node, const QVariant &key)
{
    std::lock_guard lock(_lock);
    if (_rootNode && node)
        _rootNode->setObject(platform::toVariant(node), key);
}

void HVCacheTree::removeAllObjects()
{
    std::lock_guard lock(_lock);
    if (_rootNode)
        removeAllObjectsRecursive(_rootNode);
}

void HVCacheTree::removeAllObjectsRecursive(const std::shared_ptr<HVCache> &cache)
{
    if (!HVEnsureNotNil(cache))
        return;
    std::lock_guard lock(_lock);
    // The value goes before the keys are listed below, so the loop meets child levels alone. Each
    // marker removed lowers _count by one.
    if (cache->objectForKey(ValueMarker).isValid()) {
        cache->removeObjectForKey(ValueMarker);
        --_count;
    }
    for (const QVariant &key : cache->allKeys()) {
        // Children are emptied before they are dropped, so that their values are counted off.
        // Anyone still holding such a level finds it empty.
        const auto childCache = platform::objectFromVariant<HVCache>(cache->objectForKey(key));
        if (HVEnsureNotNil(childCache))
            removeAllObjectsRecursive(childCache);
        cache->removeObjectForKey(key);
    }
    hvdebug::compareIntegers(cache->count(), 0, std::equal_to<long long>(), "[cache count]", "==", "0", HV_CHECK_SITE(false));
}

// ---- Description ----

QString HVCacheTree::descriptionForValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return value.toString();
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts.append(descriptionForValue(element));
        return parts.join(QStringLiteral(", "));
    }
    default:
        break;
    }
    // Other values are named by identity: an object by its class and address, anything else by its
    // type name and the address of its data.
    if (const auto object = platform::objectFromVariant(value))
        return QStringLiteral("<%1 0x%2>").arg(object->objectClass().name(), QString::number(quintptr(object.get()), 16));
    return QStringLiteral("<%1 0x%2>").arg(QString::fromLatin1(value.typeName()), QString::number(quintptr(value.constData()), 16));
}

QString HVCacheTree::description() const
{
    QStringList lines;
    // Optional, so that "no value seen yet" differs from an empty path, which is the path of a
    // value at the root.
    std::optional<QVariantList> previous;
    enumerateUsingBlock([&](const QVariantList &path, const QVariant &value, bool *) {
        const qsizetype n = path.size();
        qsizetype shared = 0;
        if (previous) {
            // Parent lines already printed for the previous value are not repeated. With values at
            // a/b and a/c, the first prints "a" and an indented "b: ...", the second shares one
            // key and prints just "c: ...".
            while (shared < n && shared < previous->size() && platform::isEqual(path[shared], previous->at(shared)))
                ++shared;
        }
        for (qsizetype j = shared; j <= n - 2; ++j)
            lines.append(QString(4 * int(j), QLatin1Char(' ')) + path[j].toString());
        // A copy is needed, since the walk goes on changing the list it handed over.
        previous = path;
        // The value at the root has no last element: its line is the value alone.
        const QString last = n > 0 ? path.last().toString() + QStringLiteral(": ") : QString();
        lines.append(QString(4 * int(std::max<qsizetype>(n - 1, 0)), QLatin1Char(' ')) + last + descriptionForValue(value));
    });
    return QStringLiteral("<%1 0x%2>\n%3")
        .arg(objectClass().name(), QString::number(quintptr(this), 16), lines.join(QLatin1Char('\n')));
}

void HVCacheTree::dispose()
{
    // The values go first, while the tree is otherwise intact; the emptied root node itself stays.
    removeAllObjects();
    _delegate.reset();
    _disposingState = HVDisposingStateDisposed;
    flush();
}
