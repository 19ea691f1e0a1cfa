/*
 * Defines the constructor and destructor out of line, with default behaviour.
 */
#include "HVSyncMetadata.h"

HVSyncMetadata::HVSyncMetadata() = default;
HVSyncMetadata::~HVSyncMetadata() = default;
