#include "shell/ini.h"
