/*
 * Keeps the provider in a function-local static; shared() calls it at each request and answers
 * nullptr while none is set.
 */
#include "MRRouteActivityAdding.h"

namespace {

std::function<std::shared_ptr<MRRouteActivityAdding>()> &provider()
{
    static std::function<std::shared_ptr<MRRouteActivityAdding>()> provider;
    return provider;
}

} // namespace

std::shared_ptr<MRRouteActivityAdding> MRRouteActivityAdding::shared()
{
    return provider() ? provider()() : nullptr;
}

void MRRouteActivityAdding::setSharedProvider(std::function<std::shared_ptr<MRRouteActivityAdding>()> provider)
{
    ::provider() = std::move(provider);
}
