/*
 * Gives workout importers their link to the import window: its widget, its nib name, its localized
 * texts for errors, and the local mode switch. Without a delegate these lookups fall back to null,
 * an empty string or the bare key.
 */
#include "AbstractWorkoutImporter.h"

#include "HistoryImporterDelegate.h"
#include "WorkoutImporterDelegate.h"

#include "Platform/AppKit/ModifierKeys.h"

#include <QWidget>

AbstractWorkoutImporter::AbstractWorkoutImporter() = default;

AbstractWorkoutImporter::~AbstractWorkoutImporter()
{
    _delegate.reset();
}

bool AbstractWorkoutImporter::inLocalMode()
{
    // Once on, the mode stays on for this importer, even after the Option key is released; until
    // then each call checks the key again.
    if (_inLocalMode)
        return true;
    _inLocalMode = HistoryImporterDelegate::isOptionKeyDown();
    return _inLocalMode;
}

platform::Error AbstractWorkoutImporter::errorForKey(const QString &key, const QString &detail) const
{
    const auto window = delegate();
    const QString description = window ? window->localizedStringForKey(key) : key;
    const QString detailKey = QStringLiteral("%1Detail").arg(key);
    QString suggestion = window ? window->localizedStringForKey(detailKey) : detailKey;
    // A null detail leaves the "%@" placeholder in the text, while an empty one removes it.
    if (!detail.isNull())
        suggestion = suggestion.replace(QStringLiteral("%@"), detail);
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey, description);
    userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey, suggestion);
    return platform::Error(className(), ErrorCode, userInfo);
}

QWidget *AbstractWorkoutImporter::window() const
{
    const auto window = delegate();
    QWidget *content = window ? window->contentView() : nullptr;
    return content ? content->window() : nullptr;
}

QString AbstractWorkoutImporter::windowNibName() const
{
    const auto window = delegate();
    return window ? window->windowNibName() : QString();
}
