#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the user's browser as the desktop's handler of a URL scheme
// (QDesktopServices::setUrlHandler): the links the program opens are kept, nothing starts.
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> links;

public slots:
    void openUrl(const QUrl &url) { links.append(url); }
};
