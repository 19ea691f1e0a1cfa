#pragma once

#include <QString>

#include <functional>

// Opens the preferences window at one of its panes (MRPreferencesPersonalIdentifier ...), for
// the windows that send the user there to complete a setting. The preferences window controller
// installs what opens it (it stands above every window that asks), making the window with the
// first request; until then a request does nothing.
void MRShowPreferencesPane(const QString &paneIdentifier);
void MRSetPreferencesPaneShowing(std::function<void(const QString &paneIdentifier)> showing);
