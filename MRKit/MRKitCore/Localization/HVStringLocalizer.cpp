#include "HVStringLocalizer.h"

#include "HVDebug.h"
#include "HVStringLocalizerDelegate.h"
#include "String+Components.h"
#include "UXLocalizer.h"

#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Bundle.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace {

const QString defaultTable = QStringLiteral("Localizable");
const QString frameworkTable = QStringLiteral("HVStringLocalizer");
const QString applicationNameKey = QStringLiteral("applicationName");
const QString tokenMarker = QStringLiteral("##");
const QString ellipsis = QStringLiteral("\u2026");

// The suffixes every key is first tried with, in the order they were added. Changed without a
// lock: they are added at start-up, before lookups run on other threads.
QStringList &alternateTokens()
{
    static QStringList tokens;
    return tokens;
}

// The tokens this thread is looking up at the moment. A token met again inside its own text
// (directly or through other tokens) answers its own name, which ends the replacement instead of
// recursing without end.
thread_local QStringList tokensBeingLookedUp;

QString lookUpToken(const QString &token, const QString &table, const platform::Bundle *bundle)
{
    if (tokensBeingLookedUp.contains(token))
        return token;
    tokensBeingLookedUp.append(token);
    const QString text = HVStringLocalizer::localize(token, table, bundle);
    tokensBeingLookedUp.removeLast();
    return text;
}

QString lookUpInTable(const platform::Bundle &bundle, const QString &key, const QString &table)
{
    return bundle.localizedStringForKey(key, QString(), table);
}

} // namespace

platform::Bundle &HVStringLocalizer::frameworkBundle()
{
    return platform::Bundle::named(QStringLiteral("MRKit"));
}

QString HVStringLocalizer::applicationName()
{
    // Qt answers the program file's name until the application sets a name of its own.
    return QCoreApplication::applicationName();
}

void HVStringLocalizer::addAlternateToken(const QString &token)
{
    QStringList &tokens = alternateTokens();
    if (!tokens.contains(token))
        tokens.append(token);
}

QString HVStringLocalizer::localize(const QString &key, const QString &tableName, const platform::Bundle *givenBundle)
{
    const QString table = tableName.isNull() ? defaultTable : tableName;
    const platform::Bundle &bundle = givenBundle ? *givenBundle : platform::Bundle::main();
    if (key.isEmpty())
        return key;

    QString text = key;
    const auto found = [&] { return text != key; };

    if (key == applicationNameKey) {
        text = applicationName();
    } else {
        for (const QString &token : std::as_const(alternateTokens())) {
            if (found())
                break;
            if (key.endsWith(token))
                continue;
            const QString answer = localize(key + token, table, &bundle);
            if (!answer.endsWith(token))
                text = answer;
        }
        if (!found())
            text = lookUpInTable(bundle, key, table);

        const QString shortKey = key.left(key.size() - 1);
        if (!found() && key.endsWith(QLatin1Char(':'))) {
            // The colon comes back as it is; a short key found nowhere yields the key again.
            text = localize(shortKey, table, &bundle) + QLatin1Char(':');
        }
        if (!found() && (key.endsWith(QLatin1Char('_')) || key.endsWith(ellipsis))) {
            const QString shortText = localize(shortKey, table, &bundle);
            if (shortText != shortKey)
                text = shortText + ellipsis;
        }
        if (!found())
            text = UXLocalizer::sharedInstance().localizedStringForKey(key);
        if (!found() && table != frameworkTable)
            text = lookUpInTable(frameworkBundle(), key, frameworkTable);
        if (!found() && table != defaultTable)
            text = lookUpInTable(bundle, key, defaultTable);
    }

    if (!found())
        return key;
    return stringWithReplacedTokensforString(text, table, &bundle);
}

QString HVStringLocalizer::stringWithReplacedTokensforString(const QString &string)
{
    return stringWithReplacedTokensforString(string, QString(), nullptr);
}

QString HVStringLocalizer::stringWithReplacedTokensforString(const QString &string, const QString &table,
                                                             const platform::Bundle *bundle)
{
    if (!HVEnsureNotNil(string))
        return string;

    QString text = string;
    if (text.endsWith(QStringLiteral("//")))
        text += QLatin1Char(' ');
    text.replace(QStringLiteral(" /// "), QStringLiteral("\n\n"));
    text.replace(QStringLiteral(" // "), QStringLiteral("\n"));

    long assertCount = 0;
    while (text.contains(tokenMarker)) {
        if (assertCount > 50)
            HVEnsureLessOrEqual(assertCount, 50);
        // Markers that do not close, or an empty pair, leave no token: the rest stays as it is.
        const QString token = Components::contentsBetweenString(text, tokenMarker, tokenMarker);
        if (token.isEmpty())
            break;
        const QString tokenText = token == applicationNameKey ? applicationName() : lookUpToken(token, table, bundle);
        const QString before = text;
        text.replace(tokenMarker + token + tokenMarker, tokenText);
        // A pass that changes nothing would be repeated without end.
        if (text == before)
            break;
        ++assertCount;
    }
    return text;
}

QString HVStringLocalizer::localize(const QString &key, HVStringLocalizerDelegate *controller)
{
    if (key.isEmpty())
        return key;
    if (!controller)
        return localize(key, defaultTable, &platform::Bundle::main());

    const QString answer = controller->localizedStringForKey(key);
    if (!answer.isNull() && answer != key)
        return stringWithReplacedTokensforString(answer);

    // Window controllers and documents name their window layout; a window controller without
    // one is not asked for a view layout.
    QString table;
    const platform::Bundle *bundle = nullptr;
    if (auto *windowController = dynamic_cast<platform::WindowController *>(controller)) {
        table = windowController->windowNibName();
    } else if (auto *document = dynamic_cast<platform::Document *>(controller)) {
        table = document->windowNibName();
    } else if (auto *viewController = dynamic_cast<platform::ViewController *>(controller)) {
        table = viewController->nibName();
        bundle = viewController->nibBundle();
    }
    if (table.isNull())
        table = defaultTable;
    return localize(key, table, bundle ? bundle : &platform::Bundle::main());
}

void HVStringLocalizer::localizeView(QWidget *view, HVStringLocalizerDelegate *controller)
{
    if (!view)
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(view)) {
        button->setText(localize(button->text(), controller));
    } else if (auto *field = qobject_cast<QLineEdit *>(view)) {
        field->setText(localize(field->text(), controller));
        field->setPlaceholderText(localize(field->placeholderText(), controller));
    } else if (auto *label = qobject_cast<QLabel *>(view)) {
        // Labels are the platform's non-editable text fields.
        label->setText(localize(label->text(), controller));
    }
    const QList<QWidget *> subviews = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *subview : subviews)
        localizeView(subview, controller);
}
