#include "reader/base_splitter_file.h"
