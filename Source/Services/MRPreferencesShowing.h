#pragma once

#include <QString>

// Opens the preferences window at one of its panes (MRPreferencesPersonalIdentifier ...), for
// the windows that send the user there to complete a setting. The preferences window controller
// defines it, making the window with the first request.
void MRShowPreferencesPane(const QString &paneIdentifier);
