/*
 * Sets up libxml2 exactly once, however many threads ask for it.
 */
#include "Platform/XML/XMLTree.h"

#include <libxml/parser.h>

#include <mutex>

namespace platform {

void XMLTree::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace platform
