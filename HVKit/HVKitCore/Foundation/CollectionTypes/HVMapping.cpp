/*
 * Keeps two tables in step, one from left to right and one from right to left, so a lookup in
 * either direction is a single table read. Both public lookups go through one routine, which
 * answers nil keys from the configured values and not from the tables. Changes first report an
 * immutable mapping and then update both tables inside one synchronized block. Those blocks nest,
 * since insertion calls the lookups while already holding the lock, so the mutex has to be
 * recursive.
 */
#include "HVMapping.h"

#include "HVTraceLog.h"

#include "Platform/Foundation/Null.h"

const QString HVMappingNilToken = QStringLiteral("HVMappingNilToken");

namespace {

bool isNilToken(const QVariant &value)
{
    // The type is tested first, so a value of another type that merely converts to the same text
    // does not count as the token.
    return value.typeId() == QMetaType::QString && value.toString() == HVMappingNilToken;
}

QString describe(const QVariant &value)
{
    if (platform::isObject(value)) {
        const auto object = platform::objectFromVariant(value);
        return object ? object->description() : QStringLiteral("(null)");
    }
    if (!value.isValid())
        return QStringLiteral("(null)");
    return value.toString();
}

} // namespace

// Both tables are made here and never replaced, so the other methods use them without a null
// check.
HVMapping::HVMapping()
    : _leftTable(HVMapTable<>::mapTable())
    , _rightTable(HVMapTable<>::mapTable())
{
}

std::shared_ptr<HVMapping> HVMapping::mapping()
{
    return std::make_shared<HVMapping>();
}

void HVMapping::synchronized(const std::function<void()> &block) const
{
    if (_synchonizedAccess) {
        std::lock_guard lock(_lock);
        block();
    } else {
        block();
    }
}

QVariant HVMapping::lookUp(const QVariant &key, bool left) const
{
    const QVariant &nilAnswer = left ? _leftNilKeyReturnsRightKey : _rightNilKeyReturnsLeftKey;
    const QString keyName = left ? QStringLiteral("leftKey") : QStringLiteral("rightKey");
    // Only an invalid key is reported here; a null object passes and, with no nil answer set, is
    // reported further down.
    if (!key.isValid() && !nilAnswer.isValid())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(keyName));
    if (!platform::isNilOrNull(key)) {
        QVariant answer;
        synchronized([&] { answer = (left ? _leftTable : _rightTable)->objectForKeyedSubscript(key); });
        return answer;
    }
    if (isNilToken(nilAnswer))
        return {};
    if (!nilAnswer.isValid()) {
        const QString self = QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
        // Named after the public lookup that was asked.
        const QString selector = left ? QStringLiteral("valueForLeftKey") : QStringLiteral("valueForRightKey");
        // description() reads the tables directly and not through this lookup, so reporting cannot
        // recurse.
        _TraceLog(QStringLiteral("HVMapping"), selector, __FILE__, __LINE__,
                  QStringLiteral("%1 %2 %3").arg(QStringLiteral("self"), self, description()));
        _TraceLog(QStringLiteral("HVMapping"), selector, __FILE__, __LINE__,
                  QStringLiteral("%1 %2 %3").arg(keyName, QStringLiteral("0x0"), describe(key)));
        HVDebugBreak(left ? QStringLiteral("missing nil mapping for left") : QStringLiteral("missing nil mapping for right"));
        return {};
    }
    return nilAnswer;
}

QVariant HVMapping::valueForLeftKey(const QVariant &leftKey) const
{
    return lookUp(leftKey, true);
}

QVariant HVMapping::valueForRightKey(const QVariant &rightKey) const
{
    return lookUp(rightKey, false);
}

void HVMapping::reportIfImmutable() const
{
    if (_immutable)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(self.isImmutable)")));
}

void HVMapping::insertLeftValue(const QVariant &leftValue, const QVariant &rightValue)
{
    reportIfImmutable();
    // Inserting a pair that is already present is a silent no-op. The lookup honours nil answers
    // too: with a left nil answer of 5, inserting nil with 5 returns here and stores nothing.
    if (platform::isEqual(valueForLeftKey(leftValue), rightValue))
        return;
    synchronized([&] {
        if (valueForLeftKey(leftValue).isValid())
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("[self valueForLeftKey:leftKey]")));
        if (valueForRightKey(rightValue).isValid())
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("[self valueForRightKey:rightKey]")));
        _leftTable->setObjectForKeyedSubscript(rightValue, leftValue);
        _rightTable->setObjectForKeyedSubscript(leftValue, rightValue);
    });
}

void HVMapping::insertLeftInteger(qint64 leftValue, qint64 rightValue)
{
    reportIfImmutable();
    // The outer lock also covers the equality test that insertLeftValue makes before taking the
    // lock itself.
    synchronized([&] { insertLeftValue(QVariant(leftValue), QVariant(rightValue)); });
}

void HVMapping::removeObjectForLeftKey(const QVariant &leftKey)
{
    reportIfImmutable();
    synchronized([&] {
        // The partner must be read before the left entry goes, as that entry is what leads to the
        // right key. For an unknown key the right table stays untouched.
        const QVariant partner = _leftTable->objectForKeyedSubscript(leftKey);
        _leftTable->removeObjectForKey(leftKey);
        if (partner.isValid())
            _rightTable->removeObjectForKey(partner);
    });
}

void HVMapping::removeAllObjects()
{
    reportIfImmutable();
    synchronized([&] {
        _leftTable->removeAllObjects();
        _rightTable->removeAllObjects();
    });
}

std::size_t HVMapping::count() const
{
    std::size_t result = 0;
    synchronized([&] { result = _leftTable->count(); });
    return result;
}

QList<QVariant> HVMapping::allLeftKeys() const
{
    QList<QVariant> keys;
    synchronized([&] { keys = _leftTable->allKeys(); });
    return keys;
}

QList<QVariant> HVMapping::allRightKeys() const
{
    QList<QVariant> keys;
    synchronized([&] { keys = _rightTable->allKeys(); });
    return keys;
}

void HVMapping::dispose()
{
    HVObject::dispose();
    // An immutable mapping is therefore reported on disposal as well.
    removeAllObjects();
}

QString HVMapping::description() const
{
    QString text = HVObject::description();
    synchronized([&] {
        // Holding the lock for the whole walk keeps the key list and the lookups consistent. The
        // two-argument arg() substitutes both texts at once, so a "%1" inside a key is left alone.
        for (const QVariant &key : _leftTable->allKeys())
            text += QStringLiteral("\n%1 = %2").arg(describe(key), describe(_leftTable->objectForKeyedSubscript(key)));
    });
    if (_leftNilKeyReturnsRightKey.isValid())
        text += QStringLiteral("\nleftNilKey = %1").arg(describe(_leftNilKeyReturnsRightKey));
    if (_rightNilKeyReturnsLeftKey.isValid())
        text += QStringLiteral("\n%1 = rightNilKey").arg(describe(_rightNilKeyReturnsLeftKey));
    return text;
}
