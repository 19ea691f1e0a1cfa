#include "HVAlignmentFeedbackToken.h"
