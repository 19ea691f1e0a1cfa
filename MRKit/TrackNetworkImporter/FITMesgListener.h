#pragma once

#include "FITMessages.h"

// Receives the messages that `FITDecoder::read` decodes, one call per message in file order,
// while the bytes are read: a listener keeps what it needs of each message and nothing more.
class FITMesgListener
{
public:
    virtual ~FITMesgListener() = default;
    virtual void OnMesg(const FITMesg &mesg) = 0;
};
