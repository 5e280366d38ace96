#include "shell/notifications.h"
