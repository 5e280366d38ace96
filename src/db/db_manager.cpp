#include "db/db_manager.h"
