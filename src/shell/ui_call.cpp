#include "shell/ui_call.h"
