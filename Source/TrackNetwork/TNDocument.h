#pragma once

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class TrackNetworkModelManager;

// The track network's document: its store of routes in the application-support folder and the
// model manager that edits it.
class TNDocument
{
public:
    virtual ~TNDocument() = default;

    // Opens the store (migrating it when it is older), then calls the completion with no error
    // or with the one that stopped it.
    virtual void configureMainDocument(const std::function<void(const platform::Error &error)> &completion) = 0;
    virtual std::shared_ptr<TrackNetworkModelManager> modelManager() const = 0;
};
