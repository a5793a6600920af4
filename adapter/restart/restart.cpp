/*
 * Decides whether an exiting program is started again, and carries the tally of restarts from one
 * process to the next in an environment variable. takeRestartSetting pulls the wanted status out
 * of the VM options; armRestart then stores it with the inherited tally in two static variables,
 * which restartOnExit reads, so arming must come first. Until then no exit status leads to a
 * restart.
 */
#include "adapter/restart/restart.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "rules/rules.h"

static bool expired(RestartCount count, long long now) {
    // A start of 100 still counts at 159 and has run out at 160. A start after now, as when the
    // clock was set back, would otherwise stretch its window.
    return count.start > now || now - count.start >= RESTART_WINDOW_SECONDS;
}

RestartCount readRestartCount(const char* text, long long now) {
    RestartCount fresh = {0, now};
    long long count = 0;
    long long start = 0;
    char rest = 0;
    // The trailing %c catches leftovers: "2 1000" converts two items and is taken, "2 1000x"
    // converts three and is refused.
    if (text == nullptr || sscanf(text, "%lld %lld%c", &count, &start, &rest) != 2) {
        return fresh;
    }
    RestartCount carried = {count < 0               ? 0
                            : count > RESTART_LIMIT ? RESTART_LIMIT
                                                    : (int)count,
                            start};
    return expired(carried, now) ? fresh : carried;
}

void writeRestartCount(RestartCount count, char* text, unsigned long size) {
    snprintf(text, size, "%d %lld", count.count, count.start);
}

bool restartAllowed(RestartCount count, RestartCount* next) {
    if (count.count >= RESTART_LIMIT) {
        return false;
    }
    next->count = count.count + 1;
    // The start is carried unchanged, so the window does not slide forward with each restart.
    next->start = count.start;
    return true;
}

// Digits only, 0 to RESTART_STATUS_LIMIT; -1 else.
static int parseStatus(const char* text) {
    int status = 0;
    if (text[0] == '\0' || strlen(text) > 3) {
        return -1;
    }
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') {
            return -1;
        }
        status = status * 10 + (*c - '0');
    }
    return status <= RESTART_STATUS_LIMIT ? status : -1;
}

int takeRestartSetting(VmOptionList* options, int first, int* status, const char** bad) {
    *status = -1;
    *bad = nullptr;
    int kept = first;
    for (int index = first; index < options->count; index++) {
        JavaVMOption option = options->items[index];
        const char* value = settingValue(option.optionString, RESTART_STATUS_SETTING);
        if (value == nullptr) {
            options->items[kept++] = option;
            continue;
        }
        *status = parseStatus(value);
        if (*status < 0 && *bad == nullptr) {
            *bad = value;
            // The first refused option stays in the list instead of being freed, as *bad may point
            // into its text.
            options->items[kept++] = option;
            continue;
        }
        free(option.optionString);
    }
    options->count = kept;
    return *bad != nullptr ? -1 : 0;
}

static int armedStatus = -1;
static RestartCount carriedCount;

void armRestart(int status) {
    armedStatus = status;
    if (status < 0) {
        return;
    }
    char* text = environmentUtf8(RESTART_COUNT_VARIABLE);
    carriedCount = readRestartCount(text, currentTime());
    free(text);
    clearEnvironmentVariable(RESTART_COUNT_VARIABLE);
}

void beforeRestart(void) {}

int restartOnExit(int code) {
    RestartCount next;
    if (armedStatus < 0 || code != armedStatus || !restartAllowed(carriedCount, &next)) {
        return 0;
    }
    beforeRestart();
    char text[48];
    writeRestartCount(next, text, sizeof text);
    return startOwnExecutableAgain(RESTART_COUNT_VARIABLE, text) == 0 ? 1 : 0;
}
