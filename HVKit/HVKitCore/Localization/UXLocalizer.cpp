/*
 * Turns keys into display text in three stages: split off the suffix, search the tables in order,
 * then expand line-break markers and tokens. A lookup that finds nothing answers its own key or
 * token, and the callers compare the two to decide whether to try the next source. Token expansion
 * calls back into the key lookup, so the two recurse into each other, held in check by a
 * per-thread list of tokens in progress. The global token table is the shared state that can
 * change, and its lock must not be held while a key is looked up.
 */
#include "UXLocalizer.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDebug.h"
#include "Scanner+HVKitAdditions.h"

#include "Platform/Foundation/Bundle.h"

#include <QHash>

#include <mutex>

namespace {

const QString ellipsis = QStringLiteral("\u2026");
const QString tokenMarker = QStringLiteral("##");
// "Mac App Store" with no-break spaces, so that the name never breaks across lines.
const QString appStoreText = QStringLiteral("Mac\u00A0App\u00A0Store");

// The global token table. The platform's lookups may run on any thread, so the table is read
// and written under its lock.
struct GlobalTokens
{
    std::once_flag once;
    std::mutex mutex;
    QHash<QString, QString> table;
};

GlobalTokens &globalTokens()
{
    static GlobalTokens tokens;
    return tokens;
}

// The tokens whose texts this thread is looking up at the moment. A token met again inside its
// own text (directly or through other tokens) answers itself, which stops its replacement
// instead of recursing without end.
thread_local QStringList tokensBeingLookedUp;

// If the text of token A contains ##A##, the inner lookup finds A in the list and answers "A". The
// caller sees text equal to the token and leaves the marker in place. The list is per thread, so
// two threads may look up the same token at once.
QString lookUpTokenOnce(const QString &token, const std::function<QString(const QString &)> &lookup)
{
    if (tokensBeingLookedUp.contains(token))
        return token;
    tokensBeingLookedUp.append(token);
    const QString text = lookup(token);
    tokensBeingLookedUp.removeLast();
    return text;
}

} // namespace

UXLocalizer &UXLocalizer::sharedInstance()
{
    static std::once_flag once;
    static UXLocalizer *instance = nullptr;
    // The instance is never deleted, so it stays usable while static objects are destroyed at
    // exit.
    std::call_once(once, [] { instance = new UXLocalizer; });
    return *instance;
}

platform::Bundle &UXLocalizer::kitBundle()
{
    return platform::Bundle::named(QStringLiteral("HVKitCore"));
}

QString UXLocalizer::systemLocalizedStringForKey(const QString &key, const QString &table,
                                                 const platform::Bundle *bundle) const
{
    const platform::Bundle &source = bundle ? *bundle : platform::Bundle::main();
    const QString answer = source.localizedStringForKey(key, QString(), table);
    // A null answer becomes the key, so callers have a single sign for "not found": text equal to
    // the key.
    return answer.isNull() ? key : answer;
}

// Shortens the caller's key in place: "Open..." becomes "Open" and the answer is "…". Both
// spellings of the ellipsis thus share one table entry and one localised suffix.
QString UXLocalizer::suffixForKey(QString *key) const
{
    if (!HVEnsureParameterNotNil(key))
        return {};
    QString suffix;
    int length = 0;
    if (key->endsWith(ellipsis)) {
        suffix = ellipsis;
        length = 1;
    } else if (key->endsWith(QStringLiteral("..."))) {
        suffix = ellipsis;
        length = 3;
    } else if (key->endsWith(QLatin1Char(':'))) {
        suffix = QStringLiteral(":");
        length = 1;
    }
    if (suffix.isNull())
        return {};
    key->chop(length);
    return suffix;
}

QString UXLocalizer::localizedStringForKey(const QString &key, const QString &table,
                                           const platform::Bundle *bundle) const
{
    if (key.isNull())
        return {};
    QString shortKey = key;
    const QString suffix = suffixForKey(&shortKey);

    QString text = systemLocalizedStringForKey(shortKey, table, bundle);
    // Text equal to the key counts as a miss, also when a table really holds the key as its text;
    // the fallback tables are then asked.
    if (text == shortKey)
        text = localizedStringForKey(shortKey);

    // Tokens in the text are looked up with the same table and bundle as the key, before the
    // general fallback applies to them.
    text = stringByReplacingTokensInString(text, [this, table, bundle](const QString &token) {
        return lookUpTokenOnce(token, [&](const QString &name) { return localizedStringForKey(name, table, bundle); });
    });

    // The suffix keys need entries in the application's or the kit's table; without one the key
    // name itself would be appended.
    if (suffix == ellipsis)
        text += localizedStringForKey(QStringLiteral("suffix.ellipsis"));
    else if (suffix == QStringLiteral(":"))
        text += localizedStringForKey(QStringLiteral("suffix.colon"));
    return text;
}

QString UXLocalizer::localizedStringForKey(const QString &key) const
{
    QString text = key;
    if (!key.isNull()) {
        text = systemLocalizedStringForKey(key, QStringLiteral("Localizable"), nullptr);
        if (text == key)
            text = systemLocalizedStringForKey(key, QStringLiteral("UXLocalizable"), &kitBundle());
    }
    return stringByReplacingTokensInString(text, [this](const QString &token) {
        return lookUpTokenOnce(token, [this](const QString &name) { return localizedStringForKey(name); });
    });
}

QString UXLocalizer::stringByReplacingTokensInString(const QString &string, const LocalizationBlock &block) const
{
    if (!HVEnsureNotNil(string) || !HVEnsureNotNil(block))
        return {};

    QString text = string;
    // A marker at the very end lacks its closing blank. Adding one lets the replacements below
    // match it, so "Text //" becomes "Text" and a line break.
    if (text.endsWith(QStringLiteral("//")))
        text += QLatin1Char(' ');
    text.replace(QStringLiteral(" /// "), QStringLiteral("\n\n"));
    text.replace(QStringLiteral(" // "), QStringLiteral("\n"));

    // The two names are also recognised without markers when they are the whole text.
    if (text == QStringLiteral("applicationName"))
        text = HVKitAdditions::applicationBundleName();
    else if (text == QStringLiteral("appStore"))
        text = appStoreText;

    if (!text.contains(tokenMarker))
        return text;

    // Each pass handles one token, in all its places, and scans again from the start, so tokens
    // brought in by a replacement are expanded too. "About ##appStore##" is replaced in the first
    // pass, and the second finds no token and ends.
    QString previous;
    bool firstPass = true;
    long assertCount = 0;
    for (;;) {
        // The token is what lies between the first "##" and the next one.
        platform::Scanner scanner(text);
        QString token;
        if (!HVKitAdditions::scanContentsBetweenString(scanner, tokenMarker, tokenMarker, &token))
            break;
        token = token.trimmed();
        if (token.isEmpty())
            break;

        // The global table takes precedence; the block is asked only when the table answers the
        // token itself.
        QString tokenText = localizedStringForGlobalToken(token);
        if (tokenText == token)
            tokenText = block(token);
        if (tokenText != token)
            text.replace(tokenMarker + token + tokenMarker, tokenText);

        // A pass that changed nothing would find the same token again for ever, so an unresolved
        // token ends the loop with its markers still in the text.
        if (!firstPass && text == previous)
            break;
        // A text still changing after this many passes keeps bringing a token back: report it
        // once and answer the text of this pass.
        if (!HVEnsureLessOrEqual(assertCount, 50))
            break;
        ++assertCount;
        firstPass = false;
        previous = text;
    }
    return text;
}

void UXLocalizer::ensureGlobalTokens() const
{
    GlobalTokens &tokens = globalTokens();
    std::call_once(tokens.once, [&tokens] {
        std::lock_guard lock(tokens.mutex);
        tokens.table.insert(QStringLiteral("applicationName"), HVKitAdditions::applicationBundleName());
        tokens.table.insert(QStringLiteral("appStore"), appStoreText);
    });
}

QString UXLocalizer::localizedStringForGlobalToken(const QString &token) const
{
    ensureGlobalTokens();
    GlobalTokens &tokens = globalTokens();
    std::lock_guard lock(tokens.mutex);
    // An unknown token answers itself, which the replacement loop reads as "not found".
    return tokens.table.value(token, token);
}

void UXLocalizer::setLocalizationKey(const QString &key, const QString &token)
{
    // The built-in entries must go in first. Filled later, they would overwrite a text stored here
    // under the same token.
    ensureGlobalTokens();
    // Looked up before the lock is taken: expanding tokens in the text locks the same mutex, which
    // is not recursive, so holding it here would deadlock. The stored text is the one valid at
    // this call and does not follow later changes.
    const QString text = localizedStringForKey(key);
    GlobalTokens &tokens = globalTokens();
    std::lock_guard lock(tokens.mutex);
    tokens.table.insert(token, text);
}

QString UXLocalizedStringNotNeeded(const QString &text)
{
    return text;
}
