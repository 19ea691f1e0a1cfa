#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace moraveltest {

// Whether pictures are taken: a test waits for its window to settle only for a picture.
inline bool takesShots()
{
    return !qEnvironmentVariableIsEmpty("MORAVEL_SHOT_DIR");
}

// Saves the window as it is drawn off screen to "<MORAVEL_SHOT_DIR>/<name>.png" when that
// variable names a folder, so that a reviewer can look at what a test drove; nothing otherwise.
inline void saveShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("MORAVEL_SHOT_DIR");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace moraveltest
