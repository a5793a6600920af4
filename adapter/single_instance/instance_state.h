// What the decision of a start leaves for serving the later ones.
#ifndef ADAPTER_SINGLE_INSTANCE_INSTANCE_STATE_H
#define ADAPTER_SINGLE_INSTANCE_INSTANCE_STATE_H

#include "os/os.h"

// The first start's listener, from its claim until the process ends.
extern OsInstanceServer* instanceServer;

// How long either side waits for the other, in milliseconds.
int instanceWaitMilliseconds(void);

#endif
