/*
 * Classifies the tags of a way into a mask of way-type bits and grades how well one means of
 * travel may use it. Built-in tables and parsed rule texts feed wayTypesForTags; matchesWayTypes
 * tests the mask it gives, and priorityAccessForRoutingType needs the right bit in that mask
 * before it looks at priorities. A highway tag that the routing rules open to travel switches off
 * the structure checks on both paths. Routing rules have to be loaded before the first lookup,
 * while the structure tags are pulled in by the first isStructureTag call, under a once flag.
 */
#include "OSMWayTypeRules.h"

#include "HVDebug.h"

#include "Platform/Foundation/Bundle.h"

#include <QFile>

#include <bit>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Both pointers must refer to null-terminated text that outlives the tables, because tagsHold
// reads up to the terminator. String literals meet both conditions.
struct TagPair
{
    const char16_t *key;
    const char16_t *value;
};

// The pairs are alternatives: one that holds is enough to set the bit.
struct TableRow
{
    OSMWayTypes bit;
    std::vector<TagPair> pairs;
};

// Railways, platforms and waterways: ways, but not for the router's means of travel.
const std::vector<TableRow> &transportTable()
{
    static const std::vector<TableRow> table{
        {OSMWayTypeTrain,
         {{u"railway", u"rail"},
          {u"railway", u"platform"},
          {u"railway", u"proposed"},
          {u"railway", u"light_rail"},
          {u"electrified", u"contact_line"},
          {u"highway", u"platform"},
          {u"subway", u"yes"},
          {u"public_transport", u"platform"}}},
        {OSMWayTypeBoat,
         {{u"waterway", u"river"},
          {u"waterway", u"ditch"},
          {u"waterway", u"riverbank"},
          {u"waterway", u"stream"},
          {u"waterway", u"drain"},
          {u"waterway", u"weir"},
          {u"waterway", u"canal"},
          {u"waterway", u"waterfall"},
          {u"natural", u"water"},
          {u"route", u"ferry"}}},
    };
    return table;
}

const std::vector<TableRow> &unknownTable()
{
    static const std::vector<TableRow> table{{OSMWayTypeUnknown, {{u"type", u"multipolygon"}}}};
    return table;
}

// The two rows weigh differently later: Limited is merely added to the mask, whereas Restricted
// also makes wayTypesForTags cut down what the routing rules grant. Moving a value such as
// "permissive" from one row to the other therefore changes who may use the way.
const std::vector<TableRow> &accessTable()
{
    static const std::vector<TableRow> table{
        {OSMWayTypeLimited,
         {{u"access", u"yes"},
          {u"access", u"unknown"},
          {u"access", u"delivery"},
          {u"access", u"designated"},
          {u"access", u"agricultural"},
          {u"access", u"forestry"},
          {u"access", u"destination"}}},
        {OSMWayTypeRestricted,
         {{u"access", u"no"},
          {u"access", u"permissive"},
          {u"access", u"restricted"},
          {u"access", u"private"},
          {u"access", u"customers"},
          {u"access", u"emergency"},
          {u"abandoned:highway", u"service"}}},
    };
    return table;
}

// A way with any of these keys, whatever the value, is no way to travel on.
const QSet<QString> &structureKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("boundary"),          QStringLiteral("building"),         QStringLiteral("building:part"),
        QStringLiteral("building:planned"),  QStringLiteral("building:levels"),  QStringLiteral("building:use"),
        QStringLiteral("proposed:building"), QStringLiteral("demolished:power"), QStringLiteral("historic"),
        QStringLiteral("tower"),             QStringLiteral("landuse"),          QStringLiteral("amenity"),
        QStringLiteral("leisure"),           QStringLiteral("shop"),             QStringLiteral("addr:interpolation"),
        QStringLiteral("addr:housenumber"),  QStringLiteral("tourism"),          QStringLiteral("embankment"),
        QStringLiteral("power"),             QStringLiteral("craft"),            QStringLiteral("man_made"),
        QStringLiteral("aeroway"),
    };
    return keys;
}

// A way whose only tag is one of these says nothing of what it is.
const QSet<QString> &annotationKeys()
{
    static const QSet<QString> keys{QStringLiteral("note:de"), QStringLiteral("note"),  QStringLiteral("source"),
                                    QStringLiteral("layer"),   QStringLiteral("level"), QStringLiteral("name")};
    return keys;
}

// The means of travel that a restricted way still allows when it says so.
const std::vector<std::pair<TagPair, OSMWayTypes>> &allowedWays()
{
    // Horse has no row here, so horse=yes does not reopen a restricted way.
    static const std::vector<std::pair<TagPair, OSMWayTypes>> pairs{
        {{u"foot", u"yes"}, OSMWayTypeFoot},
        {{u"bicycle", u"yes"}, OSMWayTypeBike},
        {{u"motorized", u"yes"}, OSMWayTypeMotorized},
    };
    return pairs;
}

// Keys that refine a way rather than define one: they are no clause of the Overpass query (a
// clause fetches every way that carries the key).
const QSet<QString> &leftOutKeys()
{
    // The keys are kept out of routableKeys() alone; their rules are stored and looked up like
    // those of other keys.
    static const QSet<QString> keys{QStringLiteral("foot"), QStringLiteral("sidewalk"), QStringLiteral("cycleway"),
                                    QStringLiteral("bicycle_road"), QStringLiteral("bicycle")};
    return keys;
}

// Picks the keys that outrank other tags in priorityAccessForRoutingType. For a bike that is
// "bicycle" alone: "cycleway" and "bicycle_road" count among the other keys. Motorized travel has
// no such key.
bool isSpecificKey(OSMRoutingType routingType, const QString &key)
{
    if (routingType == OSMRoutingTypeFoot)
        return key == u"foot" || key == u"sidewalk";
    if (routingType == OSMRoutingTypeBike)
        return key == u"bicycle";
    return false;
}

bool tagsHold(const OSMTags &tags, const TagPair &pair)
{
    const auto it = tags.constFind(QString::fromUtf16(pair.key));
    return it != tags.cend() && it.value() == QStringView(pair.value);
}

// Rows do not exclude one another: railway=rail together with waterway=canal yields both the Train
// and the Boat bit.
OSMWayTypes bitsOfTable(const std::vector<TableRow> &table, const OSMTags &tags)
{
    OSMWayTypes bits = OSMWayTypeNone;
    for (const TableRow &row : table)
        for (const TagPair &pair : row.pairs)
            if (tagsHold(tags, pair))
                bits |= row.bit;
    return bits;
}

// Position of the lowest set bit: foot 0x8 gives 3, bike 0x4 gives 2, motorized 0x2 gives 1. Zero
// is caught first because countr_zero would answer the width of the type, which is no bit
// position.
std::size_t slotOfBit(OSMWayTypes bit)
{
    return bit == 0 ? 0 : std::size_t(std::countr_zero(bit));
}

// The comparison is case-sensitive. An unknown word gives no bit instead of failing, so the other
// items of its rule still count.
OSMWayTypes bitOfWord(QStringView word)
{
    if (word == u"bike")
        return OSMWayTypeBike;
    if (word == u"foot")
        return OSMWayTypeFoot;
    if (word == u"moto")
        return OSMWayTypeMotorized;
    if (word == u"horse")
        return OSMWayTypeHorse;
    if (word == u"none")
        return OSMWayTypeIgnore;
    return OSMWayTypeNone;
}

// An unknown or empty word counts as normal. "foot@" thus stores a normal priority, while plain
// "foot" leaves the slot at -1.
signed char priorityOfWord(QStringView word)
{
    if (word == u"forbidden")
        return OSMRoutingPriorityForbidden;
    if (word == u"avoid")
        return OSMRoutingPriorityAvoid;
    if (word == u"normal")
        return OSMRoutingPriorityNormal;
    if (word == u"prefer")
        return OSMRoutingPriorityPrefer;
    return OSMRoutingPriorityNormal;
}

// Trims the characters from both ends.
QString trimmedOfCharacters(QStringView text, QStringView characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text[start]))
        ++start;
    while (end > start && characters.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

const QString Blanks = QStringLiteral(" \t");

// The lines of a resource text, trimmed of blanks and tabs, without the comment lines.
QStringList contentLines(const QString &text)
{
    // Empty lines stay in the list; both loaders drop them because they do not split into the
    // required number of parts.
    QStringList lines;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        QString content = trimmedOfCharacters(line, Blanks);
        // A file written on another system ends its lines with a carriage return too.
        if (content.endsWith(u'\r'))
            content = trimmedOfCharacters(QStringView(content).chopped(1), Blanks);
        // Tested after the trimming, so that an indented comment line is recognized as well.
        if (content.startsWith(u"//") || content.startsWith(u'#'))
            continue;
        lines.append(content);
    }
    return lines;
}

// The text of a resource of the framework; a null string when it is missing or unreadable.
QString resourceText(const QString &name)
{
    const QString path = platform::Bundle::named(QStringLiteral("MRKit")).pathForResource(name, QStringLiteral("conf"));
    if (path.isEmpty())
        return QString();
    // Opened without text translation, so carriage returns reach contentLines, which removes them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Gives -1 both for a bit without a priority and for a position beyond the array.
int OSMWayTypeRules::Entry::priorityForWayType(OSMWayTypes bit) const
{
    const std::size_t slot = slotOfBit(bit);
    return slot < priorities.size() ? priorities[slot] : -1;
}

// The initializer runs once even when several threads arrive together. The object is never
// deleted, so the reference stays valid until the process ends, static destruction included. The
// structure text is only handed over as a source, which leaves that file unread until a match asks
// for it.
const OSMWayTypeRules &OSMWayTypeRules::shared()
{
    static const OSMWayTypeRules *rules = [] {
        auto *made = new OSMWayTypeRules;
        made->loadRoutingRules(resourceText(QStringLiteral("OSMWayTypeRouting")));
        made->_structureSource = [] { return resourceText(QStringLiteral("OSMWayTypeStructure")); };
        return made;
    }();
    return *rules;
}

// The structure text is captured by value because it is parsed later, when the caller's string may
// be gone. The rules live behind a pointer since their once flag can be neither copied nor moved.
std::unique_ptr<OSMWayTypeRules> OSMWayTypeRules::rulesWithTexts(const QString &routingText,
                                                                  const QString &structureText)
{
    auto rules = std::make_unique<OSMWayTypeRules>();
    rules->loadRoutingRules(routingText);
    rules->_structureSource = [structureText] { return structureText; };
    return rules;
}

// Example: "highway / path / foot@prefer, bike" gives the way types 0x8 | 0x4 = 0xC, puts prefer
// into slot 3 and leaves slot 2 at -1. A line that does not have exactly three fields is skipped
// silently.
void OSMWayTypeRules::loadRoutingRules(const QString &text)
{
    const QString fieldTrim = QStringLiteral(" \"");
    for (QString line : contentLines(text)) {
        // Comments after the content.
        if (const qsizetype at = line.indexOf(u"//"); at >= 0)
            line.truncate(at);
        if (const qsizetype at = line.indexOf(u'#'); at >= 0)
            line.truncate(at);
        // Trailing comments must be gone before this split: the slashes of "// note" would add
        // fields, and the rule would be dropped. It also follows that neither a key nor a value
        // can contain a slash.
        const QList<QStringView> fields = QStringView(line).split(u'/');
        if (fields.size() != 3)
            continue;
        const QString key = trimmedOfCharacters(fields[0], fieldTrim);
        const QString value = trimmedOfCharacters(fields[1], fieldTrim);
        Entry entry;
        for (const QStringView rawItem : trimmedOfCharacters(fields[2], fieldTrim).split(u',')) {
            // Blanks are trimmed around the whole item but not around the "@": "foot @prefer"
            // gives the word "foot ", which matches no bit.
            const QString item = trimmedOfCharacters(rawItem, Blanks);
            const qsizetype at = item.indexOf(u'@');
            const OSMWayTypes bit = bitOfWord(QStringView(item).left(at < 0 ? item.size() : at));
            entry.wayTypes |= bit;
            if (at >= 0) {
                // The words of bitOfWord must map to bits below position 12, the size of this
                // array. A priority on an unknown word lands in slot 0, which the lookups for
                // foot, bike and motorized (slots 3, 2 and 1) do not read.
                entry.priorities[slotOfBit(bit)] = priorityOfWord(QStringView(item).mid(at + 1));
                entry.hasPriorities = true;
            }
        }
        // Replaces the whole entry: no means of travel or priority of an earlier rule for the tag
        // is merged in.
        _routableTree[key][value] = entry;
        if (!leftOutKeys().contains(key) && !_routableKeys.contains(key))
            _routableKeys.append(key);
    }
}

// Trimming takes off quotes and semicolons too, so "\"building\" = \"yes\";" lists yes under
// building. Unlike in routing rules, text after the value on the same line is not cut off but
// becomes part of the value. Values for one key accumulate.
void OSMWayTypeRules::loadStructureTags(const QString &text)
{
    const QString partTrim = QStringLiteral(" \";");
    for (const QString &line : contentLines(text)) {
        const QList<QStringView> parts = QStringView(line).split(u'=');
        if (parts.size() != 2)
            continue;
        _structureTags[trimmedOfCharacters(parts[0], partTrim)].insert(trimmedOfCharacters(parts[1], partTrim));
    }
}

// Threads that arrive during the first load wait until the table is filled, and later reads need
// no lock. The flag is spent even when there is no source, so the source must be set before the
// first lookup.
void OSMWayTypeRules::ensureStructureTags() const
{
    std::call_once(_structureOnce, [this] {
        if (_structureSource)
            const_cast<OSMWayTypeRules *>(this)->loadStructureTags(_structureSource());
    });
}

// The pointer leads into the table itself, so it must not be kept across another loadRoutingRules
// call.
const OSMWayTypeRules::Entry *OSMWayTypeRules::entryForTag(const QString &key, const QString &value) const
{
    const auto values = _routableTree.constFind(key);
    if (values == _routableTree.cend())
        return nullptr;
    const auto entry = values->constFind(value);
    return entry == values->cend() ? nullptr : &*entry;
}

bool OSMWayTypeRules::isStructureTag(const QString &key, const QString &value) const
{
    // Has to come before the lookup: until the first load the table would answer no for tags that
    // the text lists.
    ensureStructureTags();
    const auto values = _structureTags.constFind(key);
    return values != _structureTags.cend() && values->contains(value);
}

// None can mean that there is no rule, or that the rule names no known means of travel.
OSMWayTypes OSMWayTypeRules::wayTypesForTagKey(const QString &key, const QString &value) const
{
    const Entry *entry = entryForTag(key, value);
    return entry ? entry->wayTypes : OSMWayTypeNone;
}

// Access tags play no part here: a road closed by access=private still counts as a road and
// escapes the structure checks.
bool OSMWayTypeRules::hasRoutableHighway(const OSMTags &tags) const
{
    const auto highway = tags.constFind(QStringLiteral("highway"));
    return highway != tags.cend() && (wayTypesForTagKey(highway.key(), highway.value()) & OSMWayTypeTravel) != 0;
}

// Null tags give Unknown, whereas an empty map passes through every step without a match and gives
// None.
OSMWayTypes OSMWayTypeRules::wayTypesForTags(const OSMTags *tags) const
{
    if (!tags)
        return OSMWayTypeUnknown;
    // A road that is also mapped as something else (the line of a boundary, a pier, the
    // outline of a building it passes through) is still a road; only a way that is nothing
    // but such a thing is no way to travel on.
    if (!hasRoutableHighway(*tags))
        for (auto it = tags->cbegin(); it != tags->cend(); ++it)
            if (structureKeys().contains(it.key()))
                return OSMWayTypeStructure;
    // The tables are read before the loop so that Restricted is already in the mask when the first
    // routing rule is applied. Otherwise the result would depend on the order of the tags.
    OSMWayTypes bits = bitsOfTable(transportTable(), *tags) | bitsOfTable(unknownTable(), *tags)
                       | bitsOfTable(accessTable(), *tags);
    for (auto it = tags->cbegin(); it != tags->cend(); ++it) {
        // Example: a rule opens highway=path to foot and bike (0xC). With access=private and
        // foot=yes, the restriction reduces that to 0x8, and the result is Restricted plus foot.
        OSMWayTypes t = wayTypesForTagKey(it.key(), it.value());
        if (bits & OSMWayTypeRestricted)
            t = resolvedAccessRestrictionsForWayTypes(t, *tags);
        bits |= t;
        // A single ignore rule that gets this far outweighs all other tags; the bits gathered so
        // far are discarded.
        if (bits & OSMWayTypeIgnore)
            return OSMWayTypeIgnore;
    }
    return bits;
}

// Grants nothing by itself: a permission tag only keeps a bit that is already in wayTypes. With
// wayTypes 0x8, bicycle=yes adds nothing.
OSMWayTypes OSMWayTypeRules::resolvedAccessRestrictionsForWayTypes(OSMWayTypes wayTypes, const OSMTags &tags) const
{
    OSMWayTypes allowed = OSMWayTypeNone;
    for (const auto &[pair, bit] : allowedWays())
        if (tagsHold(tags, pair))
            allowed |= bit & wayTypes;
    return allowed;
}

// Checks the loaded structure tags by key and value first, then a lone annotation tag, and falls
// back on wayTypesForTags, which has its own check by key alone. An empty tag map ends as None and
// so matches no mask.
bool OSMWayTypeRules::matchesWayTypes(OSMWayTypes mask, const OSMTags *tags) const
{
    OSMWayTypes wayTypes = OSMWayTypeNone;
    bool structure = false;
    if (tags && !hasRoutableHighway(*tags))
        for (auto it = tags->cbegin(); it != tags->cend() && !structure; ++it)
            structure = isStructureTag(it.key(), it.value());
    if (structure)
        wayTypes = OSMWayTypeStructure;
    else if (tags && tags->size() == 1 && annotationKeys().contains(tags->firstKey()))
        wayTypes = OSMWayTypeUnknown;
    else
        wayTypes = wayTypesForTags(tags);
    return (wayTypes & mask) != 0;
}

OSMWayTypes OSMWayTypeRules::wayTypeForRoutingType(OSMRoutingType routingType)
{
    if (routingType == OSMRoutingTypeFoot)
        return OSMWayTypeFoot;
    if (routingType == OSMRoutingTypeBike)
        return OSMWayTypeBike;
    return OSMWayTypeMotorized;
}

// Among tags whose rule has a priority for this means of travel, a specific key beats other keys,
// and those beat highway. If highway=residential says normal for foot and sidewalk=both says
// prefer, the answer is prefer. Within one group the tag visited last wins, except that a
// forbidden specific key ends the search.
OSMRoutingPriority OSMWayTypeRules::priorityAccessForRoutingType(OSMRoutingType routingType,
                                                                 const OSMTags *tags) const
{
    const OSMWayTypes bit = wayTypeForRoutingType(routingType);
    // wayTypesForTags accepts null, so it may run before the null test; that test keeps null tags
    // forbidden whatever the mask says.
    if (!(wayTypesForTags(tags) & bit) || !tags)
        return OSMRoutingPriorityForbidden;
    std::optional<int> specific;
    std::optional<int> other;
    std::optional<int> highway;
    for (auto it = tags->cbegin(); it != tags->cend(); ++it) {
        const Entry *entry = entryForTag(it.key(), it.value());
        if (!entry || !entry->hasPriorities)
            continue;
        const int priority = entry->priorityForWayType(bit);
        // The rule has priorities, but for other means of travel; it must not overwrite one found
        // earlier.
        if (priority < 0)
            continue;
        if (it.key() == u"highway")
            highway = priority;
        else if (isSpecificKey(routingType, it.key()))
            specific = priority;
        else
            other = priority;
        // An empty optional never equals a value, so this fires only once a specific key has been
        // seen. A forbidden value in the other two groups can still be overridden.
        if (specific == OSMRoutingPriorityForbidden)
            return OSMRoutingPriorityForbidden;
    }
    if (specific)
        return *specific;
    if (other)
        return *other;
    if (highway)
        return *highway;
    // The way is open to this means of travel, but no matching rule graded it.
    return OSMRoutingPriorityNormal;
}
