#pragma once

#include "HVApplication.h"

// The application class the program makes; it behaves as HVApplication.
class MyApplication : public HVApplication
{
public:
    using HVApplication::HVApplication;
};
