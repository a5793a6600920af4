// The header under its former name, which launchline's bundle and the fuzz targets still include.
#ifndef ADAPTER_CLASS_DATA_CACHE_FORWARD_H
#define ADAPTER_CLASS_DATA_CACHE_FORWARD_H

#include "adapter/class_data_cache/class_data_cache.h"

#endif
