#include "tracking/timer_service.h"
