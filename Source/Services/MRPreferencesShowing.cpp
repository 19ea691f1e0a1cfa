#include "MRPreferencesShowing.h"

namespace MRPreferencesShowingFile {
// Set once at start, used on the main thread.
std::function<void(const QString &)> &showing()
{
    static std::function<void(const QString &)> installed;
    return installed;
}
} // namespace MRPreferencesShowingFile

void MRShowPreferencesPane(const QString &paneIdentifier)
{
    if (const auto &showing = MRPreferencesShowingFile::showing())
        showing(paneIdentifier);
}

void MRSetPreferencesPaneShowing(std::function<void(const QString &paneIdentifier)> showing)
{
    MRPreferencesShowingFile::showing() = std::move(showing);
}
