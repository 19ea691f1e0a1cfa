#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QString>

class QMenu;

namespace platform {

// A menu tree described in a layout file, as the platform's nib described the main menu: a JSON
// object with the root menu's "title" and its "items". Each item is one of
//   {"separator": true}
//   {"title": key, "items": [...]}                            a submenu
//   {"title": key, "action": "name:", "key": ..., "tag": n,   a command
//    "identifier": text}
// The title is the key the localisation turns into the text shown. "key" names a standard key
// of the platform ("Save", "Undo", "Preferences": QKeySequence's StandardKey names) or a key
// sequence in portable text ("Ctrl+Shift+E", "W"); a standard key that this desktop does not bind
// (or a key this Qt cannot read) falls back to "fallbackKey" when the item has one. With "keyForView": true the key belongs
// to the view that has the keyboard focus (a map tool's letter): the menu shows it, and the key
// keeps going to that view. "checkable": true makes an item that shows a check mark. The action
// is sent through the responder chain (ResponderChain::setItemAction).
class MenuLayout
{
public:
    MenuLayout() = delete;

    // The menu made from the layout, owned by the caller; nullptr with the reason in error when
    // the text is not a layout. Unknown keys of an item are refused, so a misspelt field shows
    // at once instead of leaving an item without its shortcut.
    static QMenu *menuFromJSON(const QByteArray &json, QString *error = nullptr);
    static QMenu *menuFromFile(const QString &path, QString *error = nullptr);

    // The key sequences a "key" text stands for, else those of the fallback (see above); empty
    // when neither names a key.
    static QList<QKeySequence> keySequences(const QString &key, const QString &fallbackKey = {});
    // Whether the text names one of the platform's standard keys ("Save", "Undo").
    static bool isStandardKeyName(const QString &key);

    // The identifier an item got from its layout ("identifier"), kept as the item's property.
    static inline const char *IdentifierProperty = "identifier";
};

} // namespace platform
