/*
 * Registers the two bindable test classes under string names while static objects are initialised,
 * tying each key to its getter and setter. Both constants have internal linkage, so other files
 * get just the effect of their constructors.
 */
#include "BindingTestModel.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace {

const auto modelRegistration =
    platform::ClassRegistration<bindingtest::Model, platform::Object>(QStringLiteral("BindingTestModel"))
        .property("title", &bindingtest::Model::title, &bindingtest::Model::setTitle);

const auto controllerRegistration =
    platform::ClassRegistration<bindingtest::TitleController, HVController>(QStringLiteral("BindingTestTitleController"))
        .property("title", &bindingtest::TitleController::title, &bindingtest::TitleController::setTitle)
        .property("subtitle", &bindingtest::TitleController::subtitle, &bindingtest::TitleController::setSubtitle);

} // namespace
