#pragma once

#include <QString>
#include <QStringList>

// Records a named routing event with the usage statistic: "Routing" and the arguments up to the
// first null text, joined by "/" ("Routing/unavailable/…"). Nothing is recorded while a debugger
// traces the process, and the statistic itself records nothing unless the user agreed to it.
// Answers the event name.
QString TrackEvent_Routing(const QStringList &arguments);
