#include "db/erp_objects.h"
