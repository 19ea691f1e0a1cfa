#pragma once

#include <memory>
#include <mutex>

// The root of the kit's view styles. One instance serves the whole process: the class asked
// first makes it, and every later caller, of whatever class, gets that instance.
class UXViewStyle
{
public:
    virtual ~UXViewStyle() = default;

    static UXViewStyle *sharedDefaultStyle() { return sharedDefaultStyleOfClass<UXViewStyle>(); }

    // The shared instance, made as a T when none exists yet.
    template<typename T>
    static UXViewStyle *sharedDefaultStyleOfClass()
    {
        std::call_once(sharedOnce(), [] { sharedInstance().reset(new T()); });
        return sharedInstance().get();
    }

private:
    static std::once_flag &sharedOnce();
    static std::unique_ptr<UXViewStyle> &sharedInstance();
};
