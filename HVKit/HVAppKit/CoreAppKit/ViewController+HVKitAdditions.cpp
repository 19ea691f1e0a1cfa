/*
 * Finds the window of a controller's loaded view, and derives a controller's layout name and
 * resource bundle from its C++ type, so that a controller can be built from its class alone.
 */
#include "ViewController+HVKitAdditions.h"

#include "Image+UXKit.h"

#include "Platform/Foundation/Bundle.h"

#include <cxxabi.h>

#include <cstdlib>

namespace HVKitViewControllerAdditions {

QWidget *window(const platform::ViewController *controller)
{
    if (!controller || !controller->isViewLoaded())
        return nullptr;
    // view() would build a missing view; a loaded one is simply answered.
    QWidget *view = const_cast<platform::ViewController *>(controller)->view();
    if (!view || !platform::ViewController::viewHasWindow(view))
        return nullptr;
    return view->window();
}

QString nibNameForClass(const std::type_info &cls)
{
    int status = 0;
    // The demangled name is allocated with malloc and must be freed here; on failure it is null,
    // which free() accepts, and the raw type name is used.
    char *demangled = abi::__cxa_demangle(cls.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : cls.name());
    std::free(demangled);
    // For "App::PageController" the last "::" is at 3, so the name starts at 5: "PageController".
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

platform::Bundle *nibBundleForClass(const std::type_info &cls)
{
    const platform::Bundle *found = UXKit::bundleForClass(cls);
    if (!found || found == &platform::Bundle::main())
        return &platform::Bundle::main();
    // The lookup answers a const bundle; asking for it by name gives the mutable one that callers
    // need.
    return &platform::Bundle::named(found->name());
}

} // namespace HVKitViewControllerAdditions
