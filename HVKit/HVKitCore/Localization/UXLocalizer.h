#pragma once

#include "HVObject.h"

#include <QString>

#include <functional>

namespace platform {
class Bundle;
}

// The kit's lowest layer of localisation: turns a key into the text the user sees.
//
// A key is looked up in a strings table of a bundle, then in the application's "Localizable"
// table, then in the kit's own "UXLocalizable" table. A trailing ":" or ellipsis ("…" or "...")
// is split off before the lookup and appended afterwards in its localised form ("suffix.colon",
// "suffix.ellipsis"). Inside the text found, " // " becomes a line break, " /// " an empty line
// between paragraphs, and names between two "##" markers are tokens replaced by their own texts.
//
// Lookups keep no state and may run on any thread; nothing is cached here (the bundles cache
// their tables).
class UXLocalizer : public HVObject
{
public:
    // Takes one text (a key) and answers the text to show.
    using LocalizationBlock = std::function<QString(const QString &)>;

    static UXLocalizer &sharedInstance();
    // The bundle that holds the kit's own tables ("UXLocalizable", "HVMainMenu").
    static platform::Bundle &kitBundle();

    // The text of the key in the table (null: "Localizable") of the bundle (null: the main
    // bundle), falling back to the application's and the kit's tables; a null key gives null.
    QString localizedStringForKey(const QString &key, const QString &table, const platform::Bundle *bundle) const;
    // The text of the key in the application's "Localizable", else the kit's "UXLocalizable";
    // no suffix handling.
    QString localizedStringForKey(const QString &key) const;
    // The bundle's own text for the key, or the key itself.
    QString systemLocalizedStringForKey(const QString &key, const QString &table,
                                        const platform::Bundle *bundle) const;
    // Splits a trailing "…", "..." (answered as "…") or ":" off the key; null without one.
    QString suffixForKey(QString *key) const;
    // Line-break markers and tokens replaced; tokens not in the global table are asked of the block.
    QString stringByReplacingTokensInString(const QString &string, const LocalizationBlock &block) const;

    // The global token table: "applicationName" and "appStore" from the start.
    QString localizedStringForGlobalToken(const QString &token) const;
    // Stores the one-argument lookup of the key under the token.
    void setLocalizationKey(const QString &key, const QString &token);
    void ensureGlobalTokens() const;

private:
    UXLocalizer() = default;
};

// Marks a text that is shown as it is, without localisation; answers it unchanged.
QString UXLocalizedStringNotNeeded(const QString &text);
