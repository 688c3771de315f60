#include "table/dbf.h"
