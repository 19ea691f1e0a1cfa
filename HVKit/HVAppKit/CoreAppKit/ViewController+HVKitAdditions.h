#pragma once

#include "HVDebug.h"

#include "Platform/AppKit/ViewController.h"

#include <QString>
#include <QWidget>

#include <typeinfo>

// Window lookup and construction by class of view controllers.
//
// This platform has no interface files: a controller builds its view in code (loadView()). What
// the interface file's name still means is the controller's layout name, which names its
// strings table, and the bundle its resources come from. A controller made "from its nib" gets
// both from its class: the class's own name and the bundle of the library that holds it.
namespace HVKitViewControllerAdditions {

// nullptr while the controller's view is not loaded (asking does not load it), otherwise the
// window the view is in, nullptr when it is in none.
QWidget *window(const platform::ViewController *controller);

// The class's own name, without namespaces: the layout name of its controllers.
QString nibNameForClass(const std::type_info &cls);
// The bundle of the library that holds the class; the main bundle for a class of the program or
// one outside any bundle.
platform::Bundle *nibBundleForClass(const std::type_info &cls);

// A new controller of the class, made with the layout named like the class from the class's
// bundle. The class takes (layout name, bundle, parent) as platform::ViewController does.
template<typename T>
T *initWithNib(QWidget *parent = nullptr)
{
    T *result = new T(nibNameForClass(typeid(T)), nibBundleForClass(typeid(T)), parent);
    HVEnsureNotNil(result);
    return result;
}

template<typename T>
T *viewControllerFromNib(QWidget *parent = nullptr)
{
    return initWithNib<T>(parent);
}

} // namespace HVKitViewControllerAdditions
