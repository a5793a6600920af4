// The header under its former name, which the fuzz targets still include.
#ifndef ADAPTER_OPTIONS_FILE_FORWARD_H
#define ADAPTER_OPTIONS_FILE_FORWARD_H

#include "adapter/options_file/options_file.h"

#endif
