#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"

static void moveItems(PropertyList* list, int newCapacity) {
    char** items = (char**)callocOrExit(sizeof(char*) * (size_t)newCapacity);
    if (list->items != nullptr) {
        memcpy(items, list->items, sizeof(char*) * (size_t)list->count);
        free(list->items);
    }
    list->items = items;
}

void addProperty(PropertyList* list, char* text) {
    if (list->count >= list->capacity) {
        list->capacity = list->items == nullptr ? 4 : list->capacity * 2;
        moveItems(list, list->capacity);
    }
    list->items[list->count++] = text;
}

char** finishPropertyList(PropertyList* list) {
    if (list->items == nullptr)
        return nullptr;
    // The list must end in a null entry; a full array gets exactly one slot
    // more (capacity stays as it was, it is not read again).
    if (list->count == list->capacity)
        moveItems(list, list->count + 1);
    list->items[list->count] = nullptr;
    return list->items;
}

void releasePropertyList(PropertyList* list) {
    free(list->items);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}
