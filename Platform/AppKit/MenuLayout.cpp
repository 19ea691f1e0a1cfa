/*
 * Builds a QMenu tree from JSON text and refuses the whole layout at the first mistake.
 * menuFromFile() reads the bytes and hands them to menuFromJSON(), which checks the outer object
 * and lets fillMenu() walk the items, calling itself for each submenu. Key texts go through
 * keySequences(), which tries a standard key name, then portable text, then the fallback. An error
 * string travels back up unchanged from the level that found the problem.
 */
#include "Platform/AppKit/MenuLayout.h"

#include "Platform/AppKit/ResponderChain.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMetaEnum>
#include <QSet>

namespace MenuLayoutReading {

// Deeper than any menu a person can use; a layout nested further is a mistake.
constexpr int MaximumDepth = 8;

// The fields an item may have; one added to the format must be listed here too, or fillMenu()
// refuses the layouts that use it.
const QSet<QString> &itemFields()
{
    static const QSet<QString> fields{
        QStringLiteral("title"),      QStringLiteral("items"), QStringLiteral("action"),
        QStringLiteral("key"),        QStringLiteral("fallbackKey"), QStringLiteral("tag"),
        QStringLiteral("identifier"), QStringLiteral("separator"), QStringLiteral("checkable"),
        QStringLiteral("keyForView"),
    };
    return fields;
}

// Returns false so that a caller can report and leave in one statement. The error string is
// written on failure only; after a success it keeps what it held before.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Adds the items to the menu in order. On false the menu is left partly filled, and menuFromJSON()
// deletes it from the root down.
bool fillMenu(QMenu *menu, const QJsonArray &items, int depth, const QString &path, QString *error)
{
    // The root's items are at depth 0, so eight levels of submenus pass and a ninth is refused.
    if (depth > MaximumDepth)
        return fail(error, QStringLiteral("%1: menus nested too deeply").arg(path));
    for (qsizetype index = 0; index < items.size(); ++index) {
        // Tells the author of a layout where a mistake is: the second item in the submenu "File",
        // itself the root's first item, is "/0 File/1".
        const QString where = QStringLiteral("%1/%2").arg(path).arg(index);
        if (!items.at(index).isObject())
            return fail(error, QStringLiteral("%1: an item is not an object").arg(where));
        const QJsonObject item = items.at(index).toObject();
        for (auto field = item.begin(); field != item.end(); ++field) {
            if (!itemFields().contains(field.key()))
                return fail(error, QStringLiteral("%1: unknown field \"%2\"").arg(where, field.key()));
        }
        // A separator takes nothing else from its object: a title or key beside it is ignored,
        // though an unknown field has already been refused above.
        if (item.value(QStringLiteral("separator")).toBool()) {
            menu->addSeparator();
            continue;
        }
        const QString title = item.value(QStringLiteral("title")).toString();
        if (title.isEmpty())
            return fail(error, QStringLiteral("%1: an item without title").arg(where));
        QAction *action = nullptr;
        if (item.contains(QStringLiteral("items"))) {
            // The parent is given here because addMenu() does not take ownership of a menu. It
            // also means that a submenu abandoned by a failure goes when the root is deleted.
            auto *submenu = new QMenu(title, menu);
            if (!fillMenu(submenu, item.value(QStringLiteral("items")).toArray(), depth + 1, where + QLatin1Char(' ') + title,
                          error))
                return false;
            action = menu->addMenu(submenu);
        } else {
            action = menu->addAction(title);
        }
        const QString name = item.value(QStringLiteral("action")).toString();
        if (!name.isEmpty())
            platform::ResponderChain::setItemAction(action, name);
        if (item.contains(QStringLiteral("key"))) {
            const QString key = item.value(QStringLiteral("key")).toString();
            // An empty or non-text "key" gives no sequences and is no standard name, so it is
            // refused below even when a fallback is present. To have no shortcut, an item leaves
            // the field out.
            const QList<QKeySequence> keys =
                platform::MenuLayout::keySequences(key, item.value(QStringLiteral("fallbackKey")).toString());
            // A standard key that this desktop leaves unbound is no mistake: the item goes without.
            if (keys.isEmpty() && !platform::MenuLayout::isStandardKeyName(key))
                return fail(error, QStringLiteral("%1: unknown key \"%2\"").arg(where, key));
            action->setShortcuts(keys);
            // The key stays with the view that has the keyboard focus, which handles it itself
            // (a map tool's letter, Delete): the menu shows it, and only an open menu takes it.
            if (item.value(QStringLiteral("keyForView")).toBool())
                action->setShortcutContext(Qt::WidgetShortcut);
        }
        // Set only when the field is present, so an item without a tag can be told from one whose
        // tag is 0.
        if (item.contains(QStringLiteral("tag")))
            action->setProperty("tag", item.value(QStringLiteral("tag")).toInt());
        if (item.contains(QStringLiteral("identifier")))
            action->setProperty(platform::MenuLayout::IdentifierProperty, item.value(QStringLiteral("identifier")).toString());
        if (item.value(QStringLiteral("checkable")).toBool())
            action->setCheckable(true);
    }
    return true;
}

} // namespace MenuLayoutReading

namespace platform {

QMenu *MenuLayout::menuFromJSON(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        MenuLayoutReading::fail(error, parseError.errorString());
        return nullptr;
    }
    if (!document.isObject() || !document.object().value(QStringLiteral("items")).isArray()) {
        MenuLayoutReading::fail(error, QStringLiteral("not a menu layout"));
        return nullptr;
    }
    const QJsonObject root = document.object();
    auto *menu = new QMenu(root.value(QStringLiteral("title")).toString());
    // Deleting the root takes the submenus and items made so far with it, so the caller gets a
    // whole menu or none.
    if (!MenuLayoutReading::fillMenu(menu, root.value(QStringLiteral("items")).toArray(), 0, QString(), error)) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QMenu *MenuLayout::menuFromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MenuLayoutReading::fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    // Only a failure to open names the file in the error; parse and layout errors come back
    // without the path.
    return menuFromJSON(file.readAll(), error);
}

bool MenuLayout::isStandardKeyName(const QString &key)
{
    bool standard = false;
    QMetaEnum::fromType<QKeySequence::StandardKey>().keyToValue(key.toLatin1().constData(), &standard);
    return standard && !key.isEmpty();
}

// "Save" gives every binding the desktop has for it, while "Ctrl+Shift+E" is no standard name and
// is read as one sequence. A text that is both, such as "Delete", counts as the standard key.
QList<QKeySequence> MenuLayout::keySequences(const QString &key, const QString &fallbackKey)
{
    if (key.isEmpty())
        return {};
    bool standard = false;
    const int value = QMetaEnum::fromType<QKeySequence::StandardKey>().keyToValue(key.toLatin1().constData(), &standard);
    QList<QKeySequence> keys;
    if (standard) {
        keys = QKeySequence::keyBindings(QKeySequence::StandardKey(value));
    } else {
        const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
        // Text that cannot be read may still give a sequence, one holding Key_unknown, so testing
        // for empty alone is not enough.
        if (!sequence.isEmpty() && sequence[0].key() != Qt::Key_unknown)
            keys = {sequence};
    }
    // The inner call passes no fallback of its own, so this goes one step deep at most. The
    // fallback may itself be a standard name.
    if (keys.isEmpty() && !fallbackKey.isEmpty())
        keys = keySequences(fallbackKey);
    return keys;
}

} // namespace platform
