#pragma once

#include <QString>

// What the route document asks of the application's delegate about the web: whether the
// network can be reached (telling the user when not), and showing a web page. The document
// finds it on the application's delegate; without one it opens pages through the desktop.
class MRWebSiteShowing
{
public:
    virtual ~MRWebSiteShowing() = default;

    virtual bool isInternetAvailable(bool tellUser) = 0;
    virtual void showWebSiteWithURL(const QString &address) = 0;
};
