#pragma once

#include <QString>

// A slide of one view in over another, as a container controller draws it when it swaps the
// view it shows: the new view comes in from the side the subtype names while the old one
// leaves on the opposite side.
struct UXViewTransition
{
    enum Subtype { FromRight, FromLeft };

    QString type = QStringLiteral("push");
    Subtype subtype = FromRight;
    double duration = 0.25;
};
