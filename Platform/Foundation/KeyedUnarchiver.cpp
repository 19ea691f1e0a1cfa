/*
 * Decodes keyed archives back into values and object graphs. Opening checks the outer layout, puts
 * the archive in binary form and makes "$top" the bottom entry of a stack of frames; a decode call
 * looks up its key in the topmost frame. References go through decodeUid, which reads an entry of
 * "$objects" on first use and answers later uses from its slot. Records of registered classes push
 * their own frame and run initWithCoder, which calls the decode methods again. The first error is
 * kept and stops further decoding, so callers test hasFailed to tell a missing key or nil from a
 * failure.
 */
#include "Platform/Foundation/KeyedUnarchiver.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/PropertyList.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Nesting of objects being read on this thread, over every unarchiver: an archive that holds
// an archive as data is read by a second unarchiver from within the first.
thread_local int t_readDepth = 0;

// Counts one level for as long as it lives, so early returns on failure also give the level back.
// With counted false it adds and subtracts 0, which lets the caller create it unconditionally.
struct ReadDepthGuard
{
    explicit ReadDepthGuard(bool counted) : counted(counted) { t_readDepth += counted; }
    ~ReadDepthGuard() { t_readDepth -= counted; }
    bool counted;
    ReadDepthGuard(const ReadDepthGuard &) = delete;
    ReadDepthGuard &operator=(const ReadDepthGuard &) = delete;
};

// Guards the process-wide table of default classes. As a function-local static it is built on
// first use, so it also works when called while other static objects are being initialized.
std::mutex &defaultClassesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out the table itself, not a copy, so the caller must hold defaultClassesMutex for as long
// as it uses the reference.
QHash<QString, const ClassInfo *> &defaultClasses()
{
    static QHash<QString, const ClassInfo *> classes;
    return classes;
}

// "{x, y}" as the platform writes points; what does not scan reads as 0, as the platform's
// own parsing does.
QPointF pointFromString(const QString &text)
{
    // Traced for "{3, 4.5}": the braces go, the comma splits the rest into "3" and " 4.5", and
    // trimming gives (3, 4.5). Without a comma the whole text is x, so "7" reads as (7, 0). In
    // "{1, 2, 3}" the y part is "2, 3", which is no number, so the result is (1, 0).
    QStringView view(text);
    view = view.trimmed();
    if (view.startsWith(QLatin1Char('{')))
        view = view.mid(1);
    if (view.endsWith(QLatin1Char('}')))
        view.chop(1);
    const qsizetype comma = view.indexOf(QLatin1Char(','));
    const QStringView x = comma < 0 ? view : view.left(comma);
    const QStringView y = comma < 0 ? QStringView() : view.mid(comma + 1);
    return QPointF(x.trimmed().toDouble(), y.trimmed().toDouble());
}

// Converts toward zero and clamps to the range of qint64: 2.9 gives 2, -2.9 gives -2, 1e19 gives
// the maximum. The tests come first because casting NaN or an out-of-range double to an integer is
// undefined in C++.
qint64 truncatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this literal rounds up to 2^63, the first value that no longer fits, so >= is
    // the exact test.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

} // namespace

// What the unarchiver knows of one entry of "$objects".
struct KeyedUnarchiver::Slot
{
    // A record goes from Unread through Reading to Read; plain values go straight from Unread to
    // Read. A record whose reading fails stays at Reading, and the recorded error keeps decodeUid
    // from looking at it again.
    enum State : unsigned char { Unread, Reading, Read };
    State state = Unread;
    // An index into _classes, or -1 while the class is not known yet.
    int classId = -1;
    // For an object of a registered class this is set before the object has decoded its keys; for
    // other entries, once reading is complete.
    QVariant value;
    // For collections: the classes of everything they contain, so that a later reference to
    // the same collection is checked against its allowed classes without walking it again.
    std::unique_ptr<QList<int>> members;
};

// One class as this unarchiver sees it. Its position in _classes is the class number that slots,
// class records and memos store, so entries are only appended and never moved to another position.
struct KeyedUnarchiver::ResolvedClass
{
    // Registered means the class is described by info and chain stays empty; the other kinds use
    // chain and leave info null. checkAllowed picks the way to test ancestry from that.
    enum Builtin { Registered, String, Number, Data, Date, Array, Set, Dictionary, Value, Null };
    QString name;
    Builtin builtin = Registered;
    QStringList chain;                 // the platform's classes
    const ClassInfo *info = nullptr;   // registered classes
};

// The allowed classes of one decodeObjectForKey call. Nested collections are checked against the
// same list, while an object of a registered class passes its own lists when it decodes its keys.
struct KeyedUnarchiver::Allowed
{
    // Only a reference to the list is kept, so the list has to outlive this object.
    explicit Allowed(const QStringList &n) : names(n) {}
    const QStringList &names;
    // The answers so far, by class number; a call meets a handful of classes.
    std::pair<int, bool> memo[8];
    // Once the eight places are taken, further classes are still checked correctly, just by
    // walking the names again each time.
    int memoCount = 0;
};

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data)
{
    _open = openArchive(data);
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

// The missing root is reported here because decodeObjectForKey treats an absent key as nil, not as
// an error. A root that is present but nil therefore returns an invalid QVariant with no error.
QVariant KeyedUnarchiver::unarchivedObject(const QByteArray &data, const QStringList &allowedClasses, Error *error)
{
    KeyedUnarchiver unarchiver(data);
    if (!unarchiver.hasFailed() && !unarchiver.containsValueForKey(KeyedArchiver::RootKey))
        unarchiver.fail(QStringLiteral("The archive has no root object"));
    QVariant root = unarchiver.decodeObjectForKey(KeyedArchiver::RootKey, allowedClasses);
    if (unarchiver.hasFailed()) {
        setError(error, unarchiver.error());
        return {};
    }
    return root;
}

// The pointer is kept, so cls must outlive the unarchiver. Call this before the first object of
// that class is decoded: resolveClass remembers the class it found for a record and does not ask
// again. The constructor resolves no classes, so setting it right after construction is early
// enough.
void KeyedUnarchiver::setClass(const ClassInfo &cls, const QString &archivedName)
{
    _classSubstitutions.insert(archivedName, &cls);
}

// The unarchiver's own setting comes before the process-wide one. Null means neither exists, and
// resolveClass then tries the built-in and registered classes.
const ClassInfo *KeyedUnarchiver::classForClassName(const QString &archivedName) const
{
    const auto it = _classSubstitutions.constFind(archivedName);
    return it != _classSubstitutions.cend() ? *it : defaultClassForClassName(archivedName);
}

// Stores the address for the whole process, so cls has to stay alive as long as any unarchiver may
// look it up. Setting the same archived name again replaces the earlier class.
void KeyedUnarchiver::setDefaultClass(const ClassInfo &cls, const QString &archivedName)
{
    std::lock_guard lock(defaultClassesMutex());
    defaultClasses().insert(archivedName, &cls);
}

const ClassInfo *KeyedUnarchiver::defaultClassForClassName(const QString &archivedName)
{
    std::lock_guard lock(defaultClassesMutex());
    return defaultClasses().value(archivedName);
}

// Keeps the first error, since later ones are mostly its consequences. It returns false so that a
// method can report and leave in one statement.
bool KeyedUnarchiver::fail(const QString &message)
{
    if (_error.isNull())
        _error = Error::withDescription(Error::CocoaDomain, ReadCorruptError, message);
    return false;
}

// For reads that the property-list view refused: its own message becomes the error, unless one is
// already recorded.
bool KeyedUnarchiver::damaged()
{
    return fail(_view.message());
}

void KeyedUnarchiver::failWithError(const Error &error)
{
    if (_error.isNull())
        _error = error;
}

// Runs once, from the constructor. The order matters: lookUp needs the view opened and _keyNumbers
// sized, entry needs _objectsArray, and decoding needs the slots and the first frame. When it
// returns false, _open stays false and valueForKey finds nothing.
bool KeyedUnarchiver::openArchive(const QByteArray &data)
{
    if (PropertyList::detectFormat(data) == PropertyList::Format::Xml) {
        // The XML form is rare (hand-made and test archives): it is read as a whole and
        // written out in the binary form, so that one checked reader serves both.
        Error error;
        const QVariant plist = PropertyList::read(data, &error);
        if (!plist.isValid())
            return fail(error.localizedDescription());
        _data = PropertyList::write(plist, PropertyList::Format::Binary, &error);
        if (_data.isEmpty())
            return fail(error.localizedDescription());
    } else {
        _data = data;
    }
    if (!_view.open(_data))
        return damaged();
    // One place per object of the property list, not per entry of "$objects", because lookUp
    // indexes it by the number of the key object.
    _keyNumbers.assign(size_t(_view.objectCount()), UnreadKey);

    const quint64 top = _view.topObject();
    View::Object object;
    if (!_view.object(top, &object))
        return damaged();
    if (object.kind != View::Kind::Dictionary)
        return fail(QStringLiteral("The archive is not a keyed archive: its top object is not a dictionary"));
    quint64 index = 0;
    // lookUp returns false both for an absent key and for damaged data. Where an error is already
    // recorded it is left alone; otherwise the more specific message is set here and in the checks
    // that follow.
    if (!lookUp(top, QStringLiteral("$archiver"), &index) || !_view.object(index, &object)
        || !_view.stringEquals(object, u"NSKeyedArchiver"))
        return hasFailed() ? false : fail(QStringLiteral("The archive is not a keyed archive: \"$archiver\" is not \"NSKeyedArchiver\""));
    if (!lookUp(top, QStringLiteral("$version"), &index) || !_view.object(index, &object) || object.kind != View::Kind::Integer)
        return hasFailed() ? false : fail(QStringLiteral("The archive has no \"$version\""));
    quint64 topIndex = 0;
    if (!lookUp(top, QStringLiteral("$top"), &topIndex) || !_view.object(topIndex, &object) || object.kind != View::Kind::Dictionary)
        return hasFailed() ? false : fail(QStringLiteral("The archive has no \"$top\" dictionary"));
    if (!lookUp(top, QStringLiteral("$objects"), &_objectsIndex) || !_view.object(_objectsIndex, &_objectsArray)
        || _objectsArray.kind != View::Kind::Array || _objectsArray.count == 0)
        return hasFailed() ? false : fail(QStringLiteral("The archive has no \"$objects\" array"));
    // Entry 0 has to be "$null" because decodeUid answers reference 0 with nil without reading the
    // entry.
    if (!entry(0, &object))
        return false;
    if (!_view.stringEquals(object, u"$null"))
        return fail(QStringLiteral("The archive's first object is not \"$null\""));
    // The slots get their final size here. decodeUid holds a reference to a slot while it reads
    // nested objects, so resizing later would leave that reference dangling.
    _slots.resize(size_t(_objectsArray.count));
    _classOfRecord.assign(size_t(_objectsArray.count), -1);
    View::Object topRecord;
    if (!_view.object(topIndex, &topRecord))
        return damaged();
    // The bottom frame, which stays for the unarchiver's lifetime: decode calls made outside any
    // initWithCoder read the keys of "$top".
    _frames.push_back({topIndex, topRecord});
    return true;
}

// Both overloads take the property-list number of the dictionary, not its position in "$objects";
// entry translates between the two. False with no recorded error means the key is absent.
bool KeyedUnarchiver::lookUp(quint64 dictionaryIndex, const QString &key, quint64 *valueIndex)
{
    View::Object dictionary;
    if (!_view.object(dictionaryIndex, &dictionary))
        return damaged();
    return lookUp(dictionaryIndex, dictionary, key, valueIndex);
}

bool KeyedUnarchiver::lookUp(quint64 dictionaryIndex, const View::Object &dictionary, const QString &key,
                             quint64 *valueIndex)
{
    if (dictionary.kind != View::Kind::Dictionary)
        return fail(QStringLiteral("object %1 is not a dictionary").arg(dictionaryIndex));
    // Objects have a few keys, searched in place. A large dictionary gets an index once, so
    // that input repeating references to it cannot make every lookup walk it again.
    if (dictionary.count > 16) {
        // 16 entries are still scanned below; 17 come here. The index is built in a local hash and
        // stored after the loop, so a damaged or non-string key leaves no partial index behind.
        auto known = _keyIndexes.constFind(dictionaryIndex);
        if (known == _keyIndexes.cend()) {
            QHash<QString, quint64> keys;
            keys.reserve(qsizetype(dictionary.count));
            for (quint64 i = 0; i < dictionary.count; ++i) {
                quint64 keyIndex, index;
                View::Object keyObject;
                if (!_view.dictionaryKey(dictionary, i, &keyIndex) || !_view.object(keyIndex, &keyObject)
                    || !_view.dictionaryValue(dictionary, i, &index))
                    return damaged();
                if (keyObject.kind != View::Kind::String)
                    return fail(QStringLiteral("a key of dictionary %1 is not a string").arg(dictionaryIndex));
                keys.insert(_view.string(keyObject), index); // the first of equal keys wins below
            }
            known = _keyIndexes.insert(dictionaryIndex, keys);
        }
        const auto it = known->constFind(key);
        if (it == known->cend())
            return false;
        *valueIndex = *it;
        return true;
    }
    // Keys are compared by number: each key object of the property list is read once and its
    // text numbered, and so is the key asked for.
    const qint32 wanted = keyNumber(key);
    for (quint64 i = 0; i < dictionary.count; ++i) {
        quint64 keyIndex;
        if (!_view.dictionaryKey(dictionary, i, &keyIndex))
            return damaged();
        // The reference stays valid across the keyNumber call, which touches the cache and the
        // text table but not this vector.
        qint32 &number = _keyNumbers[size_t(keyIndex)];
        if (number == UnreadKey) {
            View::Object keyObject;
            if (!_view.object(keyIndex, &keyObject))
                return damaged();
            // A key that is not a string is marked once and then passed over. NotAKey and
            // UnreadKey must stay outside the numbers that keyNumberByText hands out, which start
            // at 0; otherwise such a key could match a requested one.
            number = keyObject.kind == View::Kind::String ? keyNumber(_view.string(keyObject)) : NotAKey;
        }
        if (number == wanted)
            return _view.dictionaryValue(dictionary, i, valueIndex) || damaged();
    }
    return false;
}

// The shift leaves the top 8 of 64 bits, so the cache index runs from 0 to 255. Two texts that
// fall on the same place simply replace each other: the number then comes from keyNumberByText
// again and is the same as before.
qint32 KeyedUnarchiver::keyNumber(const QString &text)
{
    // Classes ask for the same few keys, mostly string literals, again and again: a small
    // cache by the text's storage spares hashing it. An entry keeps its text alive, so equal
    // storage means equal text.
    KeyCacheEntry &cached = _keyCache[(quint64(quintptr(text.constData())) * 0x9E3779B97F4A7C15ULL) >> 56];
    if (cached.text.constData() == text.constData() && cached.text.size() == text.size() && !text.isNull())
        return cached.number;
    cached.text = text;
    cached.number = keyNumberByText(text);
    return cached.number;
}

// Numbers texts in the order they are first seen: the first gets 0, the next new one 1, and equal
// text gets its old number back. Entries are never removed, so numbers already stored in
// _keyNumbers stay correct.
qint32 KeyedUnarchiver::keyNumberByText(const QString &text)
{
    const auto it = _keyNumbersByText.constFind(text);
    if (it != _keyNumbersByText.cend())
        return *it;
    const qint32 number = qint32(_keyNumbersByText.size());
    _keyNumbersByText.insert(text, number);
    return number;
}

// Looks in the topmost frame, that is, in the object whose initWithCoder is running, or in "$top".
// A true result with found false means the key is absent; a false result means the archive did not
// open or has failed.
bool KeyedUnarchiver::valueForKey(const QString &key, View::Object *value, bool *found)
{
    *found = false;
    if (!_open || hasFailed())
        return false;
    quint64 index;
    if (!lookUp(_frames.back().first, _frames.back().second, key, &index))
        return !hasFailed();
    if (!_view.object(index, value))
        return damaged();
    *found = true;
    return true;
}

// Turns a position in "$objects" into the object itself and, if asked, its property-list number.
// The two numberings differ: uid 3 is the fourth element of the array, while index says where that
// element stands in the property list, which is what lookUp takes.
bool KeyedUnarchiver::entry(quint64 uid, View::Object *object, quint64 *index)
{
    quint64 i;
    if (uid >= _objectsArray.count)
        return fail(QStringLiteral("reference to object %1 of %2 in \"$objects\"").arg(uid).arg(_objectsArray.count));
    if (!_view.element(_objectsArray, uid, &i) || !_view.object(i, object))
        return damaged();
    if (index)
        *index = i;
    return true;
}

// Checks the range here so that callers can index _slots with the result, as that has one slot per
// entry of "$objects".
bool KeyedUnarchiver::referredUid(const View::Object &value, quint64 *uid)
{
    if (value.kind != View::Kind::Uid)
        return fail(QStringLiteral("a reference to an object is not a UID"));
    if (value.uid >= _objectsArray.count)
        return fail(QStringLiteral("reference to object %1 of %2 in \"$objects\"").arg(value.uid).arg(_objectsArray.count));
    *uid = value.uid;
    return true;
}

// Returns the class number of a platform class that is read without registration, adding it to
// _classes on first use, or -1 for another name.
int KeyedUnarchiver::builtinClassId(const QString &name)
{
    const auto known = _builtinClassIds.constFind(name);
    if (known != _builtinClassIds.cend())
        return *known;
    using B = ResolvedClass::Builtin;
    struct Builtin
    {
        const char16_t *name;
        B kind;
        const char16_t *superclass;
    };
    // The third column is the direct superclass where it is not NSObject. NSMutableArray gets the
    // chain NSMutableArray, NSArray, NSObject: allowing NSArray admits it, while allowing
    // NSMutableArray does not admit a plain NSArray.
    static const Builtin builtins[] = {
        {u"NSString", B::String, nullptr},        {u"NSMutableString", B::String, u"NSString"},
        {u"NSNumber", B::Number, u"NSValue"},     {u"NSData", B::Data, nullptr},
        {u"NSMutableData", B::Data, u"NSData"},   {u"NSDate", B::Date, nullptr},
        {u"NSArray", B::Array, nullptr},          {u"NSMutableArray", B::Array, u"NSArray"},
        {u"NSSet", B::Set, nullptr},              {u"NSMutableSet", B::Set, u"NSSet"},
        {u"NSDictionary", B::Dictionary, nullptr}, {u"NSMutableDictionary", B::Dictionary, u"NSDictionary"},
        {u"NSValue", B::Value, nullptr},          {u"NSNull", B::Null, nullptr},
    };
    for (const Builtin &builtin : builtins) {
        if (name != QStringView(builtin.name))
            continue;
        ResolvedClass cls;
        cls.name = name;
        cls.builtin = builtin.kind;
        cls.chain.append(name);
        if (builtin.superclass)
            cls.chain.append(QString::fromUtf16(builtin.superclass));
        cls.chain.append(QStringLiteral("NSObject"));
        _classes.push_back(std::move(cls));
        const int id = int(_classes.size() - 1);
        _builtinClassIds.insert(name, id);
        return id;
    }
    return -1;
}

// Finds the class number for a class record and remembers it by the record's uid, so each record
// is examined once. Ancestry comes from the built-in table or from ClassInfo; the "$classes" list
// in the archive is not consulted.
bool KeyedUnarchiver::resolveClass(quint64 classUid, int *classId)
{
    if (classUid < _classOfRecord.size() && _classOfRecord[size_t(classUid)] >= 0) {
        *classId = _classOfRecord[size_t(classUid)];
        return true;
    }
    View::Object record;
    quint64 recordIndex, nameIndex;
    if (!entry(classUid, &record, &recordIndex))
        return false;
    if (record.kind != View::Kind::Dictionary)
        return fail(QStringLiteral("\"$class\" of an object refers to object %1, which is not a class").arg(classUid));
    View::Object nameObject;
    if (!lookUp(recordIndex, QStringLiteral("$classname"), &nameIndex))
        return hasFailed() ? false
                           : fail(QStringLiteral("\"$class\" of an object refers to object %1, which is not a class").arg(classUid));
    if (!_view.object(nameIndex, &nameObject))
        return damaged();
    if (nameObject.kind != View::Kind::String)
        return fail(QStringLiteral("the class name of object %1 is not a string").arg(classUid));
    const QString name = _view.string(nameObject);

    int id = -1;
    // The order decides who wins: a substitution, then a built-in class, then the registry. A
    // substitution for "NSArray" thus replaces the built-in reading, while a class merely
    // registered under that name is not reached.
    const ClassInfo *info = classForClassName(name);
    if (!info) {
        id = builtinClassId(name);
        if (id < 0)
            info = ClassRegistry::classNamed(name);
    }
    if (id < 0) {
        if (!info)
            return fail(QStringLiteral("cannot decode object of class (%1); the class is not registered").arg(name));
        // Several records, or several archived names, can lead to the same ClassInfo and then
        // share one number. Built-in entries have a null info and cannot match here, as info is
        // not null at this point.
        for (size_t i = 0; i < _classes.size(); ++i)
            if (_classes[i].info == info)
                id = int(i);
        if (id < 0) {
            ResolvedClass cls;
            // The name of the class actually used, so after a substitution error messages show it
            // and not the archived name.
            cls.name = info->name();
            cls.info = info;
            _classes.push_back(std::move(cls));
            id = int(_classes.size() - 1);
        }
    }
    _classOfRecord[size_t(classUid)] = id;
    *classId = id;
    return true;
}

// Passes when the class or one of its superclasses is in the list; a class that does not pass
// fails the whole archive. An empty list admits nothing, though nil still decodes, because
// decodeUid returns it before any check.
bool KeyedUnarchiver::checkAllowed(int classId, Allowed &allowed)
{
    bool ok = false;
    bool known = false;
    for (int i = 0; i < allowed.memoCount; ++i) {
        if (allowed.memo[i].first == classId) {
            ok = allowed.memo[i].second;
            known = true;
            break;
        }
    }
    if (!known) {
        const ResolvedClass &cls = _classes[size_t(classId)];
        ok = false;
        for (const QString &name : allowed.names) {
            if (cls.info ? cls.info->isSubclassOf(name) : cls.chain.contains(name)) {
                ok = true;
                break;
            }
        }
        if (allowed.memoCount < int(std::size(allowed.memo)))
            allowed.memo[allowed.memoCount++] = {classId, ok};
    }
    if (!ok)
        fail(QStringLiteral("value for key '%1' was of unexpected class '%2'. Allowed classes are '{(%3)}'.")
                 .arg(_currentKey ? *_currentKey : QString(), _classes[size_t(classId)].name, allowed.names.join(QStringLiteral(", "))));
    return ok;
}

// Repeats the check for everything inside a collection that was already read. Suppose an array of
// numbers was first read with NSArray and NSNumber allowed: a later call that allows NSArray and
// NSString must still fail, although the array's own class passes.
bool KeyedUnarchiver::checkCachedMembers(const Slot &slot, Allowed &allowed)
{
    if (slot.members)
        for (int member : *slot.members)
            if (!checkAllowed(member, allowed))
                return false;
    return true;
}

// The one way to the value behind a reference. Each entry is decoded at most once, so several
// references to an object yield the same instance. The class check is made on every call, because
// each caller brings its own list.
bool KeyedUnarchiver::decodeUid(quint64 uid, Allowed &allowed, QVariant *out)
{
    if (hasFailed())
        return false;
    // Nil has no class, so it passes any list of allowed classes, also as an element of a
    // collection.
    if (uid == 0) {
        out->clear();
        return true;
    }
    if (uid >= _slots.size())
        return fail(QStringLiteral("reference to object %1 of %2 in \"$objects\"").arg(uid).arg(_slots.size()));
    Slot &slot = _slots[size_t(uid)];
    switch (slot.state) {
    case Slot::Read:
        if (!checkAllowed(slot.classId, allowed) || !checkCachedMembers(slot, allowed))
            return false;
        *out = slot.value;
        return true;
    case Slot::Reading:
        // A reference back to an object being read gets the instance; a collection cannot
        // contain itself.
        if (slot.classId >= 0 && _classes[size_t(slot.classId)].info) {
            if (!checkAllowed(slot.classId, allowed))
                return false;
            *out = slot.value;
            return true;
        }
        return fail(QStringLiteral("object %1 in \"$objects\" contains itself").arg(uid));
    case Slot::Unread:
        break;
    }

    View::Object object;
    quint64 index;
    if (!entry(uid, &object, &index))
        return false;
    QVariant value;
    switch (object.kind) {
    case View::Kind::String:
        slot.classId = builtinClassId(QStringLiteral("NSString"));
        value = _view.string(object);
        break;
    case View::Kind::Integer:
        slot.classId = builtinClassId(QStringLiteral("NSNumber"));
        // The integer field holds 64 bits, and unsignedInteger says how to read them. With all
        // bits set it gives 18446744073709551615 when the flag is set and -1 when it is not.
        value = object.unsignedInteger ? QVariant::fromValue(quint64(object.integer)) : QVariant::fromValue(object.integer);
        break;
    case View::Kind::Real:
        slot.classId = builtinClassId(QStringLiteral("NSNumber"));
        value = object.real;
        break;
    case View::Kind::Boolean:
        slot.classId = builtinClassId(QStringLiteral("NSNumber"));
        value = object.boolean;
        break;
    case View::Kind::Data:
        slot.classId = builtinClassId(QStringLiteral("NSData"));
        value = _view.data(object);
        break;
    case View::Kind::Date:
        slot.classId = builtinClassId(QStringLiteral("NSDate"));
        value = QVariant::fromValue(Date(object.real));
        break;
    case View::Kind::Dictionary: {
        quint64 classIndex, classUid;
        View::Object classReference;
        if (!lookUp(index, QStringLiteral("$class"), &classIndex))
            return hasFailed() ? false : fail(QStringLiteral("object %1 in \"$objects\" has no \"$class\"").arg(uid));
        if (!_view.object(classIndex, &classReference))
            return damaged();
        int classId;
        if (!referredUid(classReference, &classUid) || !resolveClass(classUid, &classId))
            return false;
        // Checked before anything is created or read, so an object of a class the caller did not
        // allow is never instantiated.
        if (!checkAllowed(classId, allowed))
            return false;
        // Objects and collections count towards the nesting depth; records without contents
        // of their own (dates, data, points) do not.
        const auto builtin = _classes[size_t(classId)].builtin;
        const bool nests = builtin == ResolvedClass::Registered || builtin == ResolvedClass::Array
                           || builtin == ResolvedClass::Set || builtin == ResolvedClass::Dictionary;
        if (nests && t_readDepth >= MaximumDepth)
            return fail(QStringLiteral("objects nested deeper than %1").arg(MaximumDepth));
        ReadDepthGuard depth(nests);
        slot.classId = classId;
        // Must be set before the contents are read: a reference back to this entry then meets the
        // Reading case above instead of starting to decode the entry again without end.
        slot.state = Slot::Reading;
        if (!decodeRecord(uid, index, classId, allowed, &value))
            return false;
        slot.state = Slot::Read;
        // An object's slot holds it already.
        if (_classes[size_t(classId)].builtin != ResolvedClass::Registered)
            slot.value = value;
        *out = std::move(value);
        return true;
    }
    default:
        return fail(QStringLiteral("object %1 in \"$objects\" is neither a value nor an object").arg(uid));
    }
    if (!checkAllowed(slot.classId, allowed))
        return false;
    slot.state = Slot::Read;
    slot.value = value;
    *out = std::move(value);
    return true;
}

// Reads one list of references of a collection into out, in archive order, and adds the classes
// met to memberClasses without duplicates. The caller may pass the same memberClasses for several
// lists, as the dictionary case does for keys and values.
bool KeyedUnarchiver::decodeReferences(quint64 recordIndex, const QString &key, Allowed &allowed, QVariantList *out,
                                       QList<int> *memberClasses)
{
    quint64 index;
    if (!lookUp(recordIndex, key, &index))
        return hasFailed() ? false : fail(QStringLiteral("a collection has no \"%1\"").arg(key));
    View::Object list;
    if (!_view.object(index, &list))
        return damaged();
    if (list.kind != View::Kind::Array)
        return fail(QStringLiteral("\"%1\" of a collection is not an array").arg(key));
    // Reserves at most 1048576 places up front, so a huge count in the input does not by itself
    // cause a huge allocation. Longer lists are still read; out just grows as elements arrive.
    out->reserve(qsizetype(qMin<quint64>(list.count, 1u << 20)));
    for (quint64 i = 0; i < list.count; ++i) {
        quint64 elementIndex, uid;
        View::Object element;
        if (!_view.element(list, i, &elementIndex) || !_view.object(elementIndex, &element))
            return damaged();
        QVariant value;
        if (!referredUid(element, &uid) || !decodeUid(uid, allowed, &value))
            return false;
        // Nil elements are appended as invalid QVariants and have no class to record. A nested
        // collection contributes its own class and its members, so an array of arrays of strings
        // records NSArray and NSString. What a registered object holds is not added, since that
        // object checks its own keys.
        if (uid != 0) {
            const Slot &slot = _slots[size_t(uid)];
            if (!memberClasses->contains(slot.classId))
                memberClasses->append(slot.classId);
            if (slot.members)
                for (int member : *slot.members)
                    if (!memberClasses->contains(member))
                        memberClasses->append(member);
        }
        out->append(std::move(value));
    }
    return true;
}

// Builds the value of a record whose class is already resolved and allowed. Collections pass the
// caller's allowed list down to their elements; the simple classes read one or two fields and
// check their type.
bool KeyedUnarchiver::decodeRecord(quint64 uid, quint64 index, int classId, Allowed &allowed, QVariant *out)
{
    const ResolvedClass &cls = _classes[size_t(classId)];
    using B = ResolvedClass::Builtin;
    // Stored once the whole collection has been read, for checkCachedMembers to use on later
    // references.
    auto keepMembers = [&](QList<int> members) {
        _slots[size_t(uid)].members = std::make_unique<QList<int>>(std::move(members));
    };
    switch (cls.builtin) {
    case B::Registered:
        return decodeObjectOfRegisteredClass(uid, index, cls, out);
    // Sets come back as lists too, with the elements in the order of the archive and nothing
    // removed.
    case B::Array:
    case B::Set: {
        QVariantList elements;
        QList<int> members;
        if (!decodeReferences(index, QStringLiteral("NS.objects"), allowed, &elements, &members))
            return false;
        keepMembers(std::move(members));
        *out = elements;
        return true;
    }
    case B::Dictionary: {
        // Keys are checked against the allowed classes like values: a dictionary with string keys
        // and number values needs NSString in the list besides NSDictionary and NSNumber.
        QVariantList keys, values;
        QList<int> members;
        if (!decodeReferences(index, QStringLiteral("NS.keys"), allowed, &keys, &members)
            || !decodeReferences(index, QStringLiteral("NS.objects"), allowed, &values, &members))
            return false;
        if (keys.size() != values.size())
            return fail(QStringLiteral("dictionary %1 has %2 keys and %3 objects").arg(uid).arg(keys.size()).arg(values.size()));
        QVariantMap map;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // This also turns away a nil key, whose QVariant is invalid. If two keys are equal,
            // the later value replaces the earlier one in the map.
            if (keys[i].metaType().id() != QMetaType::QString)
                return fail(QStringLiteral("a key of dictionary %1 is not a string").arg(uid));
            map.insert(keys[i].toString(), values[i]);
        }
        keepMembers(std::move(members));
        *out = map;
        return true;
    }
    default:
        break;
    }

    // The remaining classes keep their value in the record itself.
    auto field = [&](const QString &key, View::Object *value) {
        quint64 valueIndex;
        if (!lookUp(index, key, &valueIndex))
            return hasFailed() ? false : fail(QStringLiteral("%1 %2 has no \"%3\"").arg(cls.name, QString::number(uid), key));
        return _view.object(valueIndex, value) || damaged();
    };
    // Reused by the cases below; each field call overwrites it, so a case must finish with one
    // field before it asks for the next.
    View::Object value;
    switch (cls.builtin) {
    case B::Date:
        if (!field(QStringLiteral("NS.time"), &value))
            return false;
        if (value.kind == View::Kind::Real)
            *out = QVariant::fromValue(Date(value.real));
        else if (value.kind == View::Kind::Integer)
            *out = QVariant::fromValue(Date(double(value.integer)));
        else
            return fail(QStringLiteral("\"NS.time\" of date %1 is not a number").arg(uid));
        return true;
    case B::Data:
        if (!field(QStringLiteral("NS.data"), &value))
            return false;
        if (value.kind != View::Kind::Data)
            return fail(QStringLiteral("\"NS.data\" of data %1 is not data").arg(uid));
        *out = _view.data(value);
        return true;
    case B::String:
        if (!field(QStringLiteral("NS.string"), &value))
            return false;
        if (value.kind != View::Kind::String)
            return fail(QStringLiteral("\"NS.string\" of string %1 is not a string").arg(uid));
        *out = _view.string(value);
        return true;
    case B::Null:
        *out = null();
        return true;
    case B::Value:
        if (!field(QStringLiteral("NS.special"), &value))
            return false;
        if (value.kind != View::Kind::Integer || value.integer != 1)
            return fail(QStringLiteral("value %1 is not a point; only points are read").arg(uid));
        if (!field(QStringLiteral("NS.pointval"), &value))
            return false;
        if (value.kind != View::Kind::String)
            return fail(QStringLiteral("\"NS.pointval\" of value %1 is not a string").arg(uid));
        *out = pointFromString(_view.string(value));
        return true;
    case B::Number:
        return fail(QStringLiteral("number %1 is stored as a record").arg(uid));
    default:
        return fail(QStringLiteral("object %1 cannot be read").arg(uid));
    }
}

// Creates the instance and lets it fill itself through initWithCoder, with its record as the
// topmost frame. A class that cannot create instances or does not implement Coding fails the
// archive.
bool KeyedUnarchiver::decodeObjectOfRegisteredClass(quint64 uid, quint64 index, const ResolvedClass &cls,
                                                    QVariant *out)
{
    ObjectPtr object = cls.info->createInstance();
    if (!object)
        return fail(QStringLiteral("objects of class %1 cannot be created").arg(cls.name));
    auto *coding = dynamic_cast<Coding *>(object.get());
    if (!coding)
        return fail(QStringLiteral("objects of class %1 cannot be read: the class does not decode itself").arg(cls.name));
    Slot &slot = _slots[size_t(uid)];
    // Registered before its keys are read, so that references back to it get this instance.
    slot.value = QVariant::fromValue(object);
    View::Object record;
    if (!_view.object(index, &record))
        return damaged();
    // Pops the frame on every way out of the function, so the caller's keys are current again
    // afterwards. It refers to the vector and not to an element, because nested objects push more
    // frames and may move the elements.
    struct FrameGuard
    {
        std::vector<std::pair<quint64, View::Object>> &frames;
        FrameGuard(std::vector<std::pair<quint64, View::Object>> &f, quint64 index, const View::Object &record)
            : frames(f)
        {
            frames.emplace_back(index, record);
        }
        ~FrameGuard() { frames.pop_back(); }
    } frame(_frames, index, record);
    const bool accepted = coding->initWithCoder(*this);
    // Tested before the result of initWithCoder: an error from any decode call inside it fails the
    // object, even if the class ignored the error and returned true.
    if (hasFailed())
        return false;
    if (accepted)
        *out = _slots[size_t(uid)].value;
    else
        out->clear();
    return true;
}

// A key that refers to nil counts as present, which decodeObjectForKey alone cannot tell from an
// absent one. False can also mean that the archive has failed.
bool KeyedUnarchiver::containsValueForKey(const QString &key)
{
    View::Object value;
    bool found = false;
    valueForKey(key, &value, &found);
    return found;
}

// Returns an invalid QVariant for an absent key, for nil and on failure; only the last leaves an
// error. The value itself and, for collections, everything in them must be of the allowed classes.
QVariant KeyedUnarchiver::decodeObjectForKey(const QString &key, const QStringList &allowedClasses)
{
    View::Object value;
    bool found = false;
    if (!valueForKey(key, &value, &found) || !found)
        return {};
    Allowed allowed(allowedClasses);
    // Makes key the one that checkAllowed names in its message and puts the previous one back at
    // the end. Decoding an object runs nested calls with keys of their own, and without the
    // restore a later message for the outer collection would point to a key that is already gone.
    struct KeyGuard
    {
        const QString *&current;
        // Receives the old pointer from std::exchange, which stores the new one in the same step.
        const QString *outer;
        ~KeyGuard() { current = outer; }
    } keyGuard{_currentKey, std::exchange(_currentKey, &key)};
    QVariant result;
    quint64 uid;
    if (value.kind != View::Kind::Uid) {
        // A plain value in place of a reference, as old archives hold some numbers and strings.
        int classId;
        switch (value.kind) {
        case View::Kind::String:
            classId = builtinClassId(QStringLiteral("NSString"));
            result = _view.string(value);
            break;
        case View::Kind::Integer:
        case View::Kind::Real:
        case View::Kind::Boolean:
            classId = builtinClassId(QStringLiteral("NSNumber"));
            result = value.kind == View::Kind::Real      ? QVariant(value.real)
                     : value.kind == View::Kind::Boolean ? QVariant(value.boolean)
                     : value.unsignedInteger             ? QVariant::fromValue(quint64(value.integer))
                                                         : QVariant::fromValue(value.integer);
            break;
        case View::Kind::Data:
            classId = builtinClassId(QStringLiteral("NSData"));
            result = _view.data(value);
            break;
        default:
            fail(QStringLiteral("value for key '%1' is not an object").arg(key));
            return {};
        }
        // These values have no slot, so each call reads and checks them afresh.
        if (!checkAllowed(classId, allowed))
            return {};
        return result;
    }
    if (!referredUid(value, &uid) || !decodeUid(uid, allowed, &result))
        return {};
    return result;
}

QString KeyedUnarchiver::decodeStringForKey(const QString &key)
{
    // Strings are read over and over (names, identifiers): one already read is answered
    // straight from its slot.
    View::Object value;
    bool found = false;
    if (!valueForKey(key, &value, &found) || !found)
        return {};
    if (value.kind == View::Kind::Uid && value.uid < _slots.size()) {
        const Slot &slot = _slots[size_t(value.uid)];
        // The class check can be left out here, as both built-in string classes have NSString in
        // their chain. Other states go the full way below, including reference 0, whose slot stays
        // Unread and which gives a null string.
        if (slot.state == Slot::Read && slot.classId >= 0
            && _classes[size_t(slot.classId)].builtin == ResolvedClass::String && !slot.members)
            return slot.value.toString();
    }
    static const QStringList strings{QStringLiteral("NSString")};
    return decodeObjectForKey(key, strings).toString();
}

QByteArray KeyedUnarchiver::decodeDataForKey(const QString &key)
{
    static const QStringList datas{QStringLiteral("NSData")};
    return decodeObjectForKey(key, datas).toByteArray();
}

// Accepts a point record as well as a plain string such as "{3, 4.5}". An absent key gives (0, 0).
QPointF KeyedUnarchiver::decodePointForKey(const QString &key)
{
    static const QStringList points{QStringLiteral("NSString"), QStringLiteral("NSValue")};
    const QVariant value = decodeObjectForKey(key, points);
    if (value.metaType().id() == QMetaType::QString)
        return pointFromString(value.toString());
    return value.toPointF();
}

// Common part of the scalar decoders: true means number holds an integer, a real or a boolean. An
// absent key returns false but leaves ok true, so the decoders answer 0 or false without an error.
// A value of another type sets ok to false if the caller passed it, and otherwise fails the
// archive.
bool KeyedUnarchiver::numberForKey(const QString &key, View::Object *number, bool *found, bool *ok)
{
    if (ok)
        *ok = true;
    if (!valueForKey(key, number, found) || !*found)
        return false;
    if (number->kind == View::Kind::Uid) {
        // A number stored as an object.
        quint64 uid;
        // Reads the entry directly, without a slot or a list of allowed classes, and follows a
        // single reference. Nil leads to the "$null" string and so counts as not a number; a bad
        // reference fails the archive whether or not ok was passed.
        if (!referredUid(*number, &uid) || !entry(uid, number))
            return false;
    }
    if (number->kind == View::Kind::Integer || number->kind == View::Kind::Real || number->kind == View::Kind::Boolean)
        return true;
    if (ok)
        *ok = false;
    else
        fail(QStringLiteral("value for key '%1' is not a number").arg(key));
    return false;
}

bool KeyedUnarchiver::decodeBoolForKey(const QString &key, bool *ok)
{
    View::Object number;
    // Needs no initial value, because valueForKey sets it to false before doing anything else.
    bool found;
    if (!numberForKey(key, &number, &found, ok))
        return false;
    switch (number.kind) {
    case View::Kind::Boolean:
        return number.boolean;
    case View::Kind::Integer:
        return number.integer != 0;
    default:
        // Any nonzero real is true, so 0.5 gives true here while the integer decoders truncate it
        // to 0.
        return number.real != 0;
    }
}

qint64 KeyedUnarchiver::decodeInt64ForKey(const QString &key, bool *ok)
{
    View::Object number;
    bool found;
    if (!numberForKey(key, &number, &found, ok))
        return 0;
    switch (number.kind) {
    case View::Kind::Boolean:
        return number.boolean ? 1 : 0;
    case View::Kind::Integer:
        return number.integer;
    default:
        // Reals lose their fraction and are clamped: 2.9 gives 2, and 1e19 gives the largest
        // qint64.
        return truncatedInteger(number.real);
    }
}

// Unlike the 64-bit version, this does not clamp to its own range: 3000000000 sets ok to false or,
// without ok, fails the archive, and the result is 0. Reals are truncated before the test, so
// 2147483647.5 still fits.
qint32 KeyedUnarchiver::decodeInt32ForKey(const QString &key, bool *ok)
{
    View::Object number;
    bool found;
    if (!numberForKey(key, &number, &found, ok))
        return 0;
    const qint64 value = number.kind == View::Kind::Boolean   ? (number.boolean ? 1 : 0)
                         : number.kind == View::Kind::Integer ? number.integer
                                                              : truncatedInteger(number.real);
    // The unsigned flag is tested separately because value holds the raw bits:
    // 18446744073709551615 appears here as -1 and would pass the range test.
    if (!number.unsignedInteger && value >= std::numeric_limits<qint32>::min()
        && value <= std::numeric_limits<qint32>::max())
        return qint32(value);
    if (ok)
        *ok = false;
    else
        fail(QStringLiteral("value (%1) for key (%2) too large to fit in 32-bit integer")
                 .arg(number.unsignedInteger ? QString::number(quint64(value)) : QString::number(value), key));
    return 0;
}

double KeyedUnarchiver::decodeDoubleForKey(const QString &key, bool *ok)
{
    View::Object number;
    bool found;
    if (!numberForKey(key, &number, &found, ok))
        return 0;
    switch (number.kind) {
    case View::Kind::Boolean:
        return number.boolean ? 1 : 0;
    case View::Kind::Integer:
        // The bits must be taken as unsigned before the conversion, or the largest values would
        // come out negative. Integers beyond 2^53 may be rounded, as a double cannot hold each of
        // them exactly.
        return number.unsignedInteger ? double(quint64(number.integer)) : double(number.integer);
    default:
        return number.real;
    }
}

// Handles absent keys and wrong types exactly as decodeDoubleForKey does, since it passes ok on.
float KeyedUnarchiver::decodeFloatForKey(const QString &key, bool *ok)
{
    const double value = decodeDoubleForKey(key, ok);
    // Converting a finite double beyond the range of float is undefined in C++, so the overflow is
    // spelled out: 1e39 gives infinity and -1e39 negative infinity, with ok unaffected. Infinities
    // and NaN skip this branch and convert as they are.
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(value);
}

} // namespace platform
