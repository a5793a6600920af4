// What os/os.h gives alike on every system.
#include <time.h>

#include "os/os.h"

const char* osTrustReason(OsTrust verdict) {
    switch (verdict) {
    case OS_TRUSTED:
        return "it may be trusted";
    case OS_TRUST_MISSING:
        return "it does not exist or cannot be examined";
    case OS_TRUST_LINK:
        return "it is a link";
    case OS_TRUST_FOREIGN_OWNER:
        return "it belongs to another user";
    case OS_TRUST_OTHERS_MAY_WRITE:
        return "other users may change it";
    }
    return "it cannot be examined";
}

static int ownerAllowed(OsPrincipal owner, unsigned rules) {
    if (owner == OS_PRINCIPAL_USER)
        return 1;
    if ((rules & OS_TRUST_OWNED_BY_USER) != 0)
        return 0;
    return owner == OS_PRINCIPAL_SYSTEM || owner == OS_PRINCIPAL_ADMINISTRATORS;
}

// Denying entries only take rights away, and an inherit-only one does not
// apply to the object itself: neither can let anyone in.
static int letsOthersWrite(const OsAccessEntry* entry) {
    return entry->allows && !entry->inheritOnly && entry->principal == OS_PRINCIPAL_OTHER &&
           (entry->mask & OS_WRITE_ACCESS_RIGHTS) != 0;
}

OsTrust osJudgeWindowsSecurity(const OsSecurityFacts* facts, unsigned rules) {
    if (facts->isReparsePoint && (rules & OS_TRUST_REFUSE_LINK) != 0)
        return OS_TRUST_LINK;
    if (!ownerAllowed(facts->owner, rules))
        return OS_TRUST_FOREIGN_OWNER;
    if (!facts->hasAccessList)
        return OS_TRUST_OTHERS_MAY_WRITE;
    for (int index = 0; index < facts->entryCount; index++)
        if (letsOthersWrite(&facts->entries[index]))
            return OS_TRUST_OTHERS_MAY_WRITE;
    return OS_TRUSTED;
}

// Processes, environment and system services

OsMachine ownMachine(void) {
#if defined(__x86_64__)
    return OS_MACHINE_X64;
#elif defined(__i386__)
    return OS_MACHINE_X86;
#elif defined(__aarch64__)
    return OS_MACHINE_ARM64;
#else
    return OS_MACHINE_OTHER;
#endif
}

long long currentTime(void) {
    return (long long)time(NULL);
}
