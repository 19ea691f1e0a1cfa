#include "HVGraphRow.h"
