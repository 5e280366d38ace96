#include "tracking/autocomplete_combobox.h"
