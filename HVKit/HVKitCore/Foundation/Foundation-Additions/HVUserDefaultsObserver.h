#pragma once

#include "HVKeyValueObserver.h"

// An observer of the standard user defaults with asynchronous callbacks on the main queue; the
// application and its frameworks watch defaults keys through it.
class HVUserDefaultsObserver : public HVKeyValueObserver
{
public:
    using HVKeyValueObserver::HVKeyValueObserver;
    static std::shared_ptr<HVUserDefaultsObserver> userDefaultsObserver();
};
