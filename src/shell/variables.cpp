#include "shell/variables.h"
