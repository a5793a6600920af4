// The launcher keeps what it allocates until the process ends. A fuzz
// target runs it millions of times in one process, so it releases, after
// each input, every block the code under test allocated and did not free.
// State that lives across inputs (a stream and its buffer, say) must be
// set up before tracking starts, or it is released with the rest.
#ifndef TESTS_FUZZ_TRACKED_ALLOCATIONS_H
#define TESTS_FUZZ_TRACKED_ALLOCATIONS_H

// Blocks allocated from here on are recorded until they are freed.
void startTrackingAllocations(void);
// Stops recording; what was recorded stays so.
void stopTrackingAllocations(void);
// Frees every recorded block that is still allocated.
void releaseTrackedAllocations(void);

#endif
