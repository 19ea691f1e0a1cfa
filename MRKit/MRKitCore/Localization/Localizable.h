#pragma once

class HVApplicationLocalizer;

// A view that localises its own texts: the application localiser hands itself to the view, which
// looks its texts up through the localiser's operations (localizedString(), localizeMenu(),
// localizeTableColumn()). The localiser's own steps for the view's kind still follow.
class Localizable
{
public:
    virtual ~Localizable() = default;
    virtual void localize(HVApplicationLocalizer &localizer) = 0;
};
