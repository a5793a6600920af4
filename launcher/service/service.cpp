/*
 * Supplies the parts the service's entry puts together: settings read from the stored line, the
 * stop of the Java program, the rolling of logs and the access rights of their folder.
 * readServiceSettings fills a ServiceSettings; its stop fields later steer stopJavaProgram, and
 * its size and count go to rollLogWhenFull, which runs before the log is opened. The functions
 * keep no state between calls, so the settings' texts live until releaseServiceSettings or a later
 * word replaces them.
 */
#include "launcher/service/service.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "rules/rules.h"

static int isJavaNameStart(char c) {
    // Bytes from 0x80 up are accepted undecoded as parts of non-ASCII letters; the cast matters
    // where char is signed.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' ||
           (unsigned char)c >= 0x80;
}

static int isJavaNamePart(char c) {
    return isJavaNameStart(c) || (c >= '0' && c <= '9');
}

// Whether the first length bytes are dot-separated Java names, none empty.
static int isDottedJavaName(const char* text, size_t length) {
    // Set at the beginning and after each dot, when a name still has to start. "a..b" fails at the
    // second dot, and "a." ends with it set and fails in the return.
    int atStart = 1;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c == '.' && !atStart) {
            atStart = 1;
        } else if (atStart ? isJavaNameStart(c) : isJavaNamePart(c)) {
            atStart = 0;
        } else {
            return 0;
        }
    }
    return length > 0 && !atStart;
}

int splitStopMethod(const char* dotted, char** className, char** method) {
    const char* lastDot = strrchr(dotted, '.');
    // At least one dot is needed, so a bare "stop" is refused; the name check then ensures that
    // the class part is not empty.
    if (lastDot == nullptr || !isDottedJavaName(dotted, strlen(dotted)))
        return -1;
    size_t classLength = (size_t)(lastDot - dotted);
    char* slashed = (char*)malloc(classLength + 1);
    char* name = strdup(lastDot + 1);
    // One of the two may have been allocated, and free accepts null. The caller's pointers are set
    // only on success.
    if (slashed == nullptr || name == nullptr) {
        free(slashed);
        free(name);
        return -1;
    }
    for (size_t i = 0; i < classLength; i++)
        slashed[i] = dotted[i] == '.' ? '/' : dotted[i];
    slashed[classLength] = '\0';
    *className = slashed;
    *method = name;
    return 0;
}

// A whole number from 1 to most in digits alone; -1 otherwise.
static long long boundedCount(const char* text, long long most) {
    long long value = 0;
    if (*text == '\0')
        return -1;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9')
            return -1;
        value = value * 10 + (*c - '0');
        // Checking after each digit keeps the value near most, so a long run of digits cannot
        // overflow it.
        if (value > most)
            return -1;
    }
    return value >= 1 ? value : -1;
}

// Takes one word into the settings: 1 when it was none of them, 0 when
// taken, -1 when its value is not valid.
static int takeServiceWord(const char* word, ServiceSettings* settings) {
    const char* value;
    if ((value = settingValue(word, SERVICE_STOP_SETTING)) != nullptr) {
        free(settings->stopClass);
        free(settings->stopMethod);
        // Cleared before the split, because a failed split leaves them alone and
        // readServiceSettings then releases the settings, which would free the old texts twice.
        settings->stopClass = settings->stopMethod = nullptr;
        return splitStopMethod(value, &settings->stopClass, &settings->stopMethod);
    }
    if ((value = settingValue(word, SERVICE_LOGS_SETTING)) != nullptr) {
        free(settings->logsFolder);
        // A relative folder would depend on the manager's current one.
        settings->logsFolder = startsFromRoot(value) ? strdup(value) : nullptr;
        return settings->logsFolder != nullptr ? 0 : -1;
    }
    long long number;
    if ((value = settingValue(word, SERVICE_STOP_TIMEOUT_SETTING)) != nullptr) {
        number = boundedCount(value, SERVICE_STOP_TIMEOUT_MOST);
        settings->stopTimeoutSeconds = (int)number;
    } else if ((value = settingValue(word, SERVICE_LOG_SIZE_SETTING)) != nullptr) {
        number = boundedCount(value, SERVICE_LOG_SIZE_MOST_MB);
        // The product needs long long: the most allowed, 4096 MB, is 4294967296 bytes, beyond 32
        // bits.
        settings->logLimitBytes = number * 1024 * 1024;
    } else if ((value = settingValue(word, SERVICE_LOG_COUNT_SETTING)) != nullptr) {
        number = boundedCount(value, SERVICE_LOG_COUNT_MOST);
        settings->logCount = (int)number;
    } else {
        return 1;
    }
    // A refused count is -1 and has already been stored in its field, so the settings are not to
    // be used after this failure.
    return number > 0 ? 0 : -1;
}

int readServiceSettings(int count, const char* const* words, ServiceSettings* settings,
                        const char** bad) {
    *settings = {nullptr,
                 nullptr,
                 SERVICE_STOP_TIMEOUT_DEFAULT,
                 nullptr,
                 (long long)SERVICE_LOG_SIZE_DEFAULT_MB * 1024 * 1024,
                 SERVICE_LOG_COUNT_DEFAULT};
    for (int index = 0; index < count; index++) {
        // Words that are no service setting give 1 and are passed over here; they belong to the
        // launch itself.
        if (takeServiceWord(words[index], settings) < 0) {
            *bad = words[index];
            releaseServiceSettings(settings);
            return -1;
        }
    }
    return 0;
}

void releaseServiceSettings(ServiceSettings* settings) {
    free(settings->stopClass);
    free(settings->stopMethod);
    free(settings->logsFolder);
    settings->stopClass = settings->stopMethod = settings->logsFolder = nullptr;
}

// System.exit(status): the VM runs its shutdown hooks and ends the process.
static int exitThroughVm(JNIEnv* env, jint status) {
    jclass system = (*env)->FindClass(env, "java/lang/System");
    jmethodID exitMethod =
        system != nullptr ? (*env)->GetStaticMethodID(env, system, "exit", "(I)V") : nullptr;
    if (exitMethod == nullptr) {
        (*env)->ExceptionClear(env);
        return -1;
    }
    (*env)->CallStaticVoidMethod(env, system, exitMethod, status);
    // Reached only when the call came back instead of ending the process, as when System.exit
    // threw.
    return -1;
}

// The named stop method: 0 when it returned; -1, its failure described,
// when it is missing or threw.
static int callStopMethod(JNIEnv* env, const ServiceSettings* settings, FILE* messages) {
    jclass owner = (*env)->FindClass(env, settings->stopClass);
    jmethodID stop = owner != nullptr
                         ? (*env)->GetStaticMethodID(env, owner, settings->stopMethod, "()V")
                         : nullptr;
    if (stop != nullptr)
        (*env)->CallStaticVoidMethod(env, owner, stop);
    // A void call has no result to test, so a pending exception is the sign that the method threw;
    // a null stop means the lookup failed.
    if ((*env)->ExceptionOccurred(env) == nullptr && stop != nullptr)
        return 0;
    if (messages != nullptr)
        fprintf(messages, "The service's stop method %s.%s could not be called\n",
                settings->stopClass, settings->stopMethod);
    (*env)->ExceptionDescribe(env);
    (*env)->ExceptionClear(env);
    // The exception had to be cleared by now, since the caller goes on to exitThroughVm, whose
    // FindClass must not run with one pending.
    return -1;
}

int stopJavaProgram(JavaVM* vm, const ServiceSettings* settings, FILE* messages) {
    JNIEnv* env = nullptr;
    // The service's entry passes a null VM until main is about to be called; a stop before that
    // ends here with -1.
    if (vm == nullptr || (*vm)->AttachCurrentThread(vm, (void**)&env, nullptr) != JNI_OK)
        return -1;
    int result = 0;
    if (settings->stopClass == nullptr)
        result = exitThroughVm(env, 0);
    else if (callStopMethod(env, settings, messages) != 0)
        result = exitThroughVm(env, SERVICE_STOP_FAILED_STATUS);
    (*vm)->DetachCurrentThread(vm);
    return result;
}

char* rolledLogName(const char* log, int index) {
    // Room for the dot, an int of up to 11 characters and the terminator.
    size_t size = strlen(log) + 16;
    char* name = (char*)malloc(size);
    if (name != nullptr)
        snprintf(name, size, "%s.%d", log, index);
    return name;
}

// Moves log.index to log.index+1 (log itself for index 0); 0 also when
// there is none.
static int shiftLog(const char* log, int index) {
    char* from = index == 0 ? strdup(log) : rolledLogName(log, index);
    char* to = rolledLogName(log, index + 1);
    int result = from != nullptr && to != nullptr ? 0 : -1;
    // A missing log is no failure, so gaps in the numbering do not stop the roll.
    if (result == 0 && pathExists(from))
        result = moveIntoPlace(from, to);
    free(from);
    free(to);
    return result;
}

int rollLogWhenFull(const char* log, long long limit, int count) {
    FileStatus status;
    if (statEntry(log, &status) != 0 || !status.isRegular || status.size < limit)
        return 0;
    char* oldest = rolledLogName(log, count);
    if (oldest == nullptr)
        return -1;
    if (pathExists(oldest))
        removeFile(oldest);
    free(oldest);
    // From the highest index down, so that each move finds its target name vacated. With count 2,
    // log.2 is removed, log.1 becomes log.2, and log becomes log.1.
    for (int index = count - 1; index >= 0; index--)
        if (shiftLog(log, index) != 0)
            return -1;
    return 1;
}

// "S-" and then numbers separated by '-'.
static int isSidText(const char* text) {
    if (strncmp(text, "S-", 2) != 0)
        return 0;
    // Counts the digits of the current number, so none may be empty: "S-1-5-18" passes, while
    // "S-1--5" and "S-1-" do not.
    int digits = 0;
    for (const char* c = text + 2; *c != '\0'; c++) {
        if (*c == '-' && digits > 0)
            digits = 0;
        else if (*c >= '0' && *c <= '9')
            digits++;
        else
            return 0;
    }
    return digits > 0;
}

char* logsFolderDescriptor(const char* accountSid) {
    // The text goes into the descriptor as it stands; with digits and '-' alone after the "S-", it
    // cannot close the entry and add another.
    if (!isSidText(accountSid))
        return nullptr;
    static const char format[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;%s)";
    // sizeof already counts the terminator, and the replaced "%s" leaves two bytes over.
    size_t size = sizeof format + strlen(accountSid);
    char* text = (char*)malloc(size);
    if (text != nullptr)
        snprintf(text, size, format, accountSid);
    return text;
}
