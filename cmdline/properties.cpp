#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"

PropertyList propertyList;

static void moveItems(int newCapacity) {
    char** items = (char**)callocOrExit(sizeof(char*) * (size_t)newCapacity);
    if (propertyList.items != NULL) {
        memcpy(items, propertyList.items, sizeof(char*) * (size_t)propertyList.count);
        free(propertyList.items);
    }
    propertyList.items = items;
}

void addProperty(char* text) {
    if (propertyList.count >= propertyList.capacity) {
        propertyList.capacity = propertyList.items == NULL ? 4 : propertyList.capacity * 2;
        moveItems(propertyList.capacity);
    }
    propertyList.items[propertyList.count++] = text;
}

char** finishPropertyList(void) {
    if (propertyList.items == NULL)
        return NULL;
    // The list must end in a null entry; a full array gets exactly one slot
    // more (capacity stays as it was, it is not read again).
    if (propertyList.count == propertyList.capacity)
        moveItems(propertyList.count + 1);
    propertyList.items[propertyList.count] = NULL;
    return propertyList.items;
}

void releasePropertyList(void) {
    free(propertyList.items);
    propertyList.items = NULL;
    propertyList.count = 0;
    propertyList.capacity = 0;
}
