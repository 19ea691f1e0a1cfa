#pragma once

#include "HVDisposing.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/AppKit/Document.h"

// The base of the application's documents: a disposable document that looks its keys up in the
// strings table named after its window's layout.
class HVDocument : public platform::Document, public HVDisposing, public HVStringLocalizerDelegate
{
public:
    HVDocument();
    ~HVDocument() override;

    // Gives up the document's notification registrations, delayed calls and the undo actions
    // aimed at it. No guard: a second call repeats the harmless clean-up.
    void dispose() override;

    QString localizedStringForKey(const QString &key) override;
};
