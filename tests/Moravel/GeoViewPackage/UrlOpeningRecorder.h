#pragma once

#include <QObject>
#include <QUrl>

// Stands in for the desktop's handler of one URL scheme (QDesktopServices::setUrlHandler), so
// that tests see which addresses the kit opens without starting a browser.
class UrlOpeningRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened.append(url); }
};
