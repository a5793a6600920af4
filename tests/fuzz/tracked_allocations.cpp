// Recording through the sanitizer allocator's hooks: no allocation of its
// own, since the hooks run inside malloc and free.
#include "tests/fuzz/tracked_allocations.h"

#include <sanitizer/allocator_interface.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define SLOT_COUNT (1u << 16)
#define REMOVED ((const volatile void*)1)

static const volatile void* slots[SLOT_COUNT];
static unsigned recordedCount;
// Every slot filled since the last release, so releasing skips the rest.
static unsigned filledSlots[SLOT_COUNT / 2];
static unsigned filledCount;
static int tracking;
static int hooksInstalled;

static unsigned slotOf(const volatile void* block) {
    uintptr_t value = (uintptr_t)block;
    return (unsigned)((value >> 4) ^ (value >> 20)) & (SLOT_COUNT - 1);
}

static void recordBlock(const volatile void* block, size_t) {
    if (!tracking || block == NULL)
        return;
    // Keep the table at most half full, so probes stay short and end.
    if (filledCount >= SLOT_COUNT / 2) {
        fputs("tracked allocations: too many live blocks for one input\n", stderr);
        abort();
    }
    unsigned slot = slotOf(block);
    while (slots[slot] != NULL && slots[slot] != REMOVED)
        slot = (slot + 1) & (SLOT_COUNT - 1);
    slots[slot] = block;
    filledSlots[filledCount++] = slot;
    recordedCount++;
}

static void forgetBlock(const volatile void* block) {
    if (recordedCount == 0 || block == NULL)
        return;
    for (unsigned slot = slotOf(block); slots[slot] != NULL; slot = (slot + 1) & (SLOT_COUNT - 1))
        if (slots[slot] == block) {
            slots[slot] = REMOVED;
            recordedCount--;
            return;
        }
}

void startTrackingAllocations(void) {
    if (!hooksInstalled) {
        __sanitizer_install_malloc_and_free_hooks(recordBlock, forgetBlock);
        hooksInstalled = 1;
    }
    tracking = 1;
}

void stopTrackingAllocations(void) {
    tracking = 0;
}

void releaseTrackedAllocations(void) {
    tracking = 0;
    // Cleared before freeing, so the free hook finds nothing to forget.
    recordedCount = 0;
    for (unsigned index = 0; index < filledCount; index++) {
        const volatile void* block = slots[filledSlots[index]];
        slots[filledSlots[index]] = NULL;
        if (block != NULL && block != REMOVED)
            free((void*)block);
    }
    filledCount = 0;
}
