#pragma once
// The shared services every window uses.

#include "shell/desktop.h"
#include "shell/keys.h"
#include "shell/log.h"
#include "shell/notifications.h"
#include "shell/texts.h"
#include "shell/ui_call.h"
