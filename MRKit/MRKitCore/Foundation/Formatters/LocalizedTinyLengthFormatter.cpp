#include "LocalizedTinyLengthFormatter.h"

LocalizedTinyLengthFormatter::LocalizedTinyLengthFormatter()
{
    // The bases' constructors ran their own set-up; this class's style comes on top.
    initValues();
}

void LocalizedTinyLengthFormatter::initValues()
{
    LocalizedLengthFormatter::initValues();
    setDistanceStyle(0);
}
