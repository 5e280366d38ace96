#include "tracking/ui.h"
