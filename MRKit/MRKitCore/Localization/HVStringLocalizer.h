#pragma once

#include <QString>

class HVStringLocalizerDelegate;
class QWidget;

namespace platform {
class Bundle;
}

// The lookup through which the application and the framework turn keys into the texts the user
// sees. A key is asked, in this order, of the given table, of the key without a trailing ":",
// "_" or "…", of the kit localiser's tables, of the framework's own "HVStringLocalizer" table and
// of the bundle's "Localizable" table; the text found has its " // " markers turned into line
// breaks and its tokens (names between two "##") replaced. A key found nowhere comes back as it
// is, so an untranslated window shows its keys.
//
// Nothing is cached and no lock is taken: lookups may run on any thread. The alternate tokens are
// to be added at start-up, before lookups run on other threads.
class HVStringLocalizer
{
public:

    // The text of the key in the table (null: "Localizable") of the bundle (null: the main
    // bundle), with the fallbacks above; the key itself when nothing knows it.
    static QString localize(const QString &key, const QString &table, const platform::Bundle *bundle);
    // The text of the key for a controller: its own answer (tokens replaced) when it knows the key,
    // else the table named after its window layout (window controllers and documents) or its view
    // layout (view controllers) in its layout's bundle; "Localizable" of the main bundle without
    // a controller or a layout name.
    static QString localize(const QString &key, HVStringLocalizerDelegate *controller);
    // Replaces the titles of the buttons and the texts and placeholders of the text fields of the
    // view tree, to the bottom, through localize(key, controller).
    static void localizeView(QWidget *view, HVStringLocalizerDelegate *controller);

    // Line-break markers and tokens of the text replaced; tokens are looked up with the table and
    // bundle. Every token is replaced, a token found nowhere by its own name without the markers.
    static QString stringWithReplacedTokensforString(const QString &string, const QString &table,
                                                     const platform::Bundle *bundle);
    static QString stringWithReplacedTokensforString(const QString &string);
    // Adds a suffix that every key is first tried with ("key" + suffix).
    static void addAlternateToken(const QString &token);

    // The bundle of the framework: its "HVStringLocalizer", "TNDropboxSync", "SportActivities"
    // and "TNValueTypes" tables.
    static platform::Bundle &frameworkBundle();
    // The name of the application: the one it set at start, else its program file's name.
    static QString applicationName();

protected:
    // Only the application localiser makes instances, one per localisation run.
    HVStringLocalizer() = default;
};
