#include "HVUserDefaultsObserver.h"

#include "TBDispatchQueue.h"

#include "Platform/Foundation/UserDefaults.h"

std::shared_ptr<HVUserDefaultsObserver> HVUserDefaultsObserver::userDefaultsObserver()
{
    // The standard defaults live until the process ends; the observer only refers to them.
    platform::ObjectPtr defaults(std::shared_ptr<platform::Object>(), &platform::UserDefaults::standard());
    return std::make_shared<HVUserDefaultsObserver>(defaults, HVKeyValueObserverCallbackModeAsynchronous,
                                                    TBDispatchQueue::mainQueue());
}
