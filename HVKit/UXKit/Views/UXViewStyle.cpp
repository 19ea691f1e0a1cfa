#include "UXViewStyle.h"

std::once_flag &UXViewStyle::sharedOnce()
{
    static std::once_flag once;
    return once;
}

std::unique_ptr<UXViewStyle> &UXViewStyle::sharedInstance()
{
    static std::unique_ptr<UXViewStyle> instance;
    return instance;
}
