#pragma once

#include <QString>

// Answered by the window controllers, documents, view controllers and views that look up their
// own keys. The string localiser asks it before any strings table; an answer equal to the key
// (or a null answer) counts as "not known here", and the tables decide.
class HVStringLocalizerDelegate
{
public:
    virtual ~HVStringLocalizerDelegate() = default;
    virtual QString localizedStringForKey(const QString &key) = 0;
};
