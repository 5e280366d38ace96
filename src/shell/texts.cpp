#include "shell/texts.h"
