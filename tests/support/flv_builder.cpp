#include "tests/support/flv_builder.h"
