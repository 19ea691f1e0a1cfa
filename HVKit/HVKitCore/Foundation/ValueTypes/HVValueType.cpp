/*
 * Implements the defaults of a value type and finds the type that belongs to a key. Two
 * process-wide tables, each under its own mutex, hold the shared instances and the class
 * operations. A lookup asks the object first, then its class chain, and ends at
 * valueTypeForUndefinedKey. Conversions between text and stored values pass through the
 * overridable type-value steps, so a subclass changes those and not the helpers.
 */
#include "HVValueType.h"


#include "HVDebug.h"
#include "String+TBExtensions.h"
#include "UXTextFrame.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/Null.h"

#include <QHash>

#include <map>
#include <mutex>

namespace {

std::mutex registryMutex;
std::map<std::type_index, std::shared_ptr<HVValueType>> &registry()
{
    // Allocated once and never deleted, so the table is still there for code that runs during
    // static destruction.
    static auto *const instances = new std::map<std::type_index, std::shared_ptr<HVValueType>>();
    return *instances;
}

std::mutex classOperationsMutex;
QHash<QString, HVValueType::ClassOperation> &classOperations()
{
    // Kept on the heap for the life of the process, like the instance registry; callers hold
    // classOperationsMutex while they use it.
    static auto *const operations = new QHash<QString, HVValueType::ClassOperation>();
    return *operations;
}

QString classOperationKey(const QString &className, const QString &operationName)
{
    // The space keeps the two parts apart: class Track and operation ratingValueType give the key
    // "Track ratingValueType".
    return className + QLatin1Char(' ') + operationName;
}

// The class operation of the class or its nearest superclass that has one.
HVValueType::ClassOperation classOperation(const platform::ClassInfo &objectClass, const QString &name)
{
    // Held for the whole walk up the chain. The operation is returned as a copy, so the caller
    // runs it after the lock is released, and it may itself look up or register operations without
    // a deadlock.
    std::lock_guard lock(classOperationsMutex);
    for (const platform::ClassInfo *cls : objectClass.classChain()) {
        const auto it = classOperations().constFind(classOperationKey(cls->name(), name));
        if (it != classOperations().cend())
            return *it;
    }
    return {};
}

// With the suffix "ValueType" the key rating gives ratingValueType, the name under which a class
// registers its operation.
QString operationName(const QString &key, const char *suffix)
{
    return TBSelectorByExtendingKey(key, nullptr, 0, suffix, int(qstrlen(suffix)));
}

} // namespace

HVValueType::HVValueType() = default;
HVValueType::~HVValueType() = default;

std::shared_ptr<HVValueType> HVValueType::sharedInstance(std::type_index type,
                                                         const std::function<std::shared_ptr<HVValueType>()> &create)
{
    // The mutex is not recursive and stays locked while create() runs, so the constructor of a
    // value type must not ask for the shared instance of any type.
    std::lock_guard lock(registryMutex);
    // For a type not seen before, operator[] inserts an empty pointer; the reference lets the new
    // instance be stored in that same entry.
    std::shared_ptr<HVValueType> &instance = registry()[type];
    if (!instance)
        instance = create();
    return instance;
}

QMetaType HVValueType::valueClass() const
{
    return QMetaType::fromType<platform::Null>();
}

unsigned HVValueType::valueAttributeType() const
{
    return UndefinedAttributeType;
}

int HVValueType::editorControlType() const
{
    return 0;
}

QVariantList HVValueType::typicalValues() const
{
    return {};
}

QList<unsigned> HVValueType::predicateOperatorTypes() const
{
    return {EqualTo};
}

std::shared_ptr<platform::Formatter> HVValueType::formatterWithOptions(const QVariant &) const
{
    return nullptr;
}

// Takes the largest width and the largest height separately, so they may come from different
// samples: 40 by 12 and 30 by 15 give 40 by 15. A type without samples gives 0 by 0.
QSizeF HVValueType::textSizeForProposedLayoutWidth(double width, const QFont &font, const QVariant &options) const
{
    const std::shared_ptr<platform::Formatter> formatter = formatterWithOptions(options);
    UXTextFrame frame;
    frame.setIsOneLine(true);
    frame.setFont(font);
    QSizeF size(0, 0);
    for (const QVariant &value : typicalValues()) {
        // Without a formatter the sample is measured as QVariant itself writes it.
        frame.setText(formatter ? formatter->stringForObjectValue(value) : value.toString());
        const QSizeF needed = frame.textSizeForProposedLayoutWidth(width);
        size = QSizeF(std::max(size.width(), needed.width()), std::max(size.height(), needed.height()));
    }
    return size;
}

QString HVValueType::stringForValue(const QVariant &) const
{
    return QStringLiteral("");
}

QVariant HVValueType::valueForString(const QString &) const
{
    return platform::null();
}

// Stored and type values are the same by default. A subclass that stores another form must
// override this and typeValueForStoredValue as a pair that undo each other, or text and stored
// values no longer convert back and forth.
QVariant HVValueType::storedValueForTypeValue(const QVariant &value) const
{
    return value;
}

QVariant HVValueType::typeValueForStoredValue(const QVariant &storedValue) const
{
    return storedValue;
}

// Converts to the type value first and then to text; storedValueForString takes the same two steps
// in the opposite order.
QString HVValueType::stringForStoredValue(const QVariant &storedValue) const
{
    return stringForValue(typeValueForStoredValue(storedValue));
}

QVariant HVValueType::storedValueForString(const QString &string) const
{
    return storedValueForTypeValue(valueForString(string));
}

int HVValueType::compareStoredValue(const QVariant &storedValue1, const QVariant &storedValue2) const
{
    const QVariant typeValue1 = typeValueForStoredValue(storedValue1);
    const QVariant typeValue2 = typeValueForStoredValue(storedValue2);
    if (!HVEnsureNotNil(typeValue1) || !HVEnsureNotNil(typeValue2))
        return 0;
    const QPartialOrdering order = QVariant::compare(typeValue1, typeValue2);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    // Equal and unordered values both end here, so 0 does not prove equality: comparing NaN with
    // 1.0 also gives 0.
    return 0;
}

HVValueType::Comparator HVValueType::storedValueComparator() const
{
    // The lambda owns a shared pointer, so the comparator keeps working after the caller lets go
    // of the type. The object must already be held by a shared_ptr, or shared_from_this throws.
    auto self = std::static_pointer_cast<const HVValueType>(shared_from_this());
    return [self](const QVariant &a, const QVariant &b) { return self->compareStoredValue(a, b); };
}

HVValueType::Comparator HVValueType::storedValueComparatorReverse() const
{
    const Comparator forward = storedValueComparator();
    // Swaps the arguments instead of negating the result; values that compare as 0 still do so in
    // reverse.
    return [forward](const QVariant &a, const QVariant &b) { return forward(b, a); };
}

QVariant HVValueType::valueTypeForKey(const platform::Object &object, const QString &key)
{
    const QString name = operationName(key, "ValueType");
    QVariant valueType;
    // An operation on the object itself takes the place of the class lookup: if it answers nil,
    // the class is not asked and the undefined-key answer applies. The const is cast away only
    // because performOperation is not a const method.
    if (object.respondsToOperation(name))
        valueType = const_cast<platform::Object &>(object).performOperation(name);
    else
        valueType = valueTypeForKey(object.objectClass(), key);
    if (platform::isNil(valueType))
        return valueTypeForUndefinedKey(object, key);
    return valueType;
}

// Resolves one key per call. For "album.artist.name" it reads album, then artist from that object,
// and asks the last object for the type of name. Only the final key is looked up as a value type;
// the earlier ones are read as plain values.
QVariant HVValueType::valueTypeForKeyPath(const platform::Object &object, const QString &keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueTypeForKey(object, keyPath);
    const QVariant value = object.valueForKey(keyPath.left(dot));
    if (platform::isNil(value))
        return {};
    const platform::ObjectPtr next = platform::objectFromVariant(value);
    if (!next)
        return platform::null(); // a value that declares no value types
    return valueTypeForKeyPath(*next, keyPath.mid(dot + 1));
}

QVariant HVValueType::valueTypeForUndefinedKey(const platform::Object &, const QString &)
{
    return platform::null();
}

QVariant HVValueType::valueTypeForKey(const platform::ClassInfo &objectClass, const QString &key)
{
    const ClassOperation operation = classOperation(objectClass, operationName(key, "ValueType"));
    // Nil here means either that no class in the chain declares the key or that its operation
    // answered nil.
    return operation ? operation(QVariant()) : QVariant();
}

QVariant HVValueType::valueTypeForKey(const platform::ClassInfo &objectClass, const QString &key, const QVariant &context)
{
    const ClassOperation operation = classOperation(objectClass, operationName(key, "ValueTypeInContext:"));
    if (operation) {
        const QVariant valueType = operation(context);
        // A context operation that answers nil does not end the search; the declaration without a
        // context is tried next.
        if (!platform::isNil(valueType))
            return valueType;
    }
    return valueTypeForKey(objectClass, key);
}

void HVValueType::registerClassOperation(const QString &className, const QString &operationName, ClassOperation operation)
{
    std::lock_guard lock(classOperationsMutex);
    // A second registration for the same class and operation name replaces the first.
    classOperations().insert(classOperationKey(className, operationName), std::move(operation));
}

std::shared_ptr<HVValueType> HVValueType::fromVariant(const QVariant &value)
{
    return platform::objectFromVariant<HVValueType>(value);
}
