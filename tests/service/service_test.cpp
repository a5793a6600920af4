/*
 * Drives the service helpers and the reduced-signals switch from outside, mostly through tables of
 * inputs and expected results. The stop tests read settings from command words, then hand them to
 * stopJavaProgram with a VM whose function tables hold the fakes below. Those fakes receive no
 * test data of their own, so they share the global fake pointer, which setUpFake must set before
 * the VM is used. The log tests work on real files in a temporary folder, and the last tests build
 * an option list, filter it and free it by hand.
 */
#include "launcher/service/service.h"
#include "adapter/reduced_signals/reduced_signals.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/os.h"
#include "tests/support/files.h"

namespace {

// The words given to the reader and the settings they must yield. A null string means that setting
// stays unset, since EXPECT_STREQ takes null as equal only to null.
struct SettingsRow {
    std::vector<const char*> words;
    const char* stopClass;
    const char* stopMethod;
    int timeout;
    const char* logs;
    // In bytes, while the logsize word counts in units of 1024 * 1024: logsize=2 must give
    // 2097152.
    long long limit;
    int count;
};

// A repeated setting is won by the later word, so stoptimeout=5 followed by stoptimeout=7 gives 7.
// The stop value is split at its last dot and the class part gets slashes, the form FindClass
// takes: com.example.Server.stop becomes com/example/Server and stop. Words that are not settings
// are passed over without an error.
TEST(ServiceSettings, ReadsTheLastOfEachSettingAndKeepsDefaultsForTheRest) {
    const long long mb = 1024 * 1024;
    const SettingsRow rows[] = {
        {{"-Xmx64m", "com.example.Server", "arg"}, nullptr, nullptr, 30, nullptr, 10 * mb, 5},
        {{"-Djavalaunch.service.stop=com.example.Server.stop", "com.example.Server"},
         "com/example/Server",
         "stop",
         30,
         nullptr,
         10 * mb,
         5},
        {{"-Djavalaunch.service.stop=Main.halt", "-Djavalaunch.service.stoptimeout=5",
          "-Djavalaunch.service.stoptimeout=7"},
         "Main",
         "halt",
         7,
         nullptr,
         10 * mb,
         5},
        {{"-Djavalaunch.service.logs=/var/log/app", "-Djavalaunch.service.logsize=2",
          "-Djavalaunch.service.logcount=3"},
         nullptr,
         nullptr,
         30,
         "/var/log/app",
         2 * mb,
         3},
        // Another property that only starts like a setting is the program's.
        {{"-Djavalaunch.service.stopper=x", "-Djavalaunch.service"},
         nullptr,
         nullptr,
         30,
         nullptr,
         10 * mb,
         5},
    };
    for (const SettingsRow& row : rows) {
        ServiceSettings settings;
        const char* bad = nullptr;
        // A failed read ends the whole test here, so the comparisons below never look at settings
        // that were not filled in.
        ASSERT_EQ(readServiceSettings((int)row.words.size(), row.words.data(), &settings, &bad), 0)
            << row.words[0];
        EXPECT_STREQ(settings.stopClass, row.stopClass) << row.words[0];
        EXPECT_STREQ(settings.stopMethod, row.stopMethod) << row.words[0];
        EXPECT_EQ(settings.stopTimeoutSeconds, row.timeout) << row.words[0];
        EXPECT_STREQ(settings.logsFolder, row.logs) << row.words[0];
        EXPECT_EQ(settings.logLimitBytes, row.limit) << row.words[0];
        EXPECT_EQ(settings.logCount, row.count) << row.words[0];
        releaseServiceSettings(&settings);
    }
}

TEST(ServiceSettings, RefusesAValueOutsideItsFormNamingTheWord) {
    // These cover the edges of each form: empty values, empty name parts, a name starting with a
    // digit, a relative logs folder, trailing text after a number, numbers just past a limit
    // (logcount=101), and twenty nines, which overflow even 64 bits.
    const char* refused[] = {
        "-Djavalaunch.service.stop=Server",
        "-Djavalaunch.service.stop=",
        "-Djavalaunch.service.stop=com..Server.stop",
        "-Djavalaunch.service.stop=com.Server.",
        "-Djavalaunch.service.stop=1com.Server.stop",
        "-Djavalaunch.service.stop=com.Server.stop()",
        "-Djavalaunch.service.stop=com.Server.st op",
        "-Djavalaunch.service.stoptimeout=0",
        "-Djavalaunch.service.stoptimeout=-3",
        "-Djavalaunch.service.stoptimeout=10s",
        "-Djavalaunch.service.stoptimeout=",
        "-Djavalaunch.service.stoptimeout=99999999999999999999",
        "-Djavalaunch.service.logs=logs",
        "-Djavalaunch.service.logs=",
        "-Djavalaunch.service.logsize=0",
        "-Djavalaunch.service.logsize=5000",
        "-Djavalaunch.service.logcount=0",
        "-Djavalaunch.service.logcount=101",
    };
    for (const char* word : refused) {
        // The refused word follows a valid stop setting, so the reader has already met a good
        // class name when it fails.
        const char* words[] = {"-Djavalaunch.service.stop=a.b", word, "Main"};
        ServiceSettings settings;
        const char* bad = nullptr;
        EXPECT_EQ(readServiceSettings(3, words, &settings, &bad), -1) << word;
        // Compares pointers, not text: the reader must hand back the very word it was given.
        EXPECT_EQ(bad, word);
        // A refusal must leave no class name behind from the valid first word, which is why
        // nothing is released in this loop.
        EXPECT_EQ(settings.stopClass, nullptr) << word;
    }
}

// A VM of calls on record: the classes and methods looked up, the static
// methods called, with the status System.exit was given.
struct FakeVm {
    // Only the entries filled by setUpFake are set. If the code under test starts to use another
    // JNI function, it needs a fake here too, or the call goes through a null pointer.
    JNINativeInterface native;
    JNIInvokeInterface invoke;
    // Holds the address of native, as vm holds that of invoke. A FakeVm must therefore stay where
    // it is once set up, as a copy would still point into the first one.
    JNIEnv env;
    JavaVM vm;
    bool attachFails;
    bool stopClassMissing;
    bool stopThrows;
    int attached;
    int detached;
    // Stands for the exception a JNI call leaves pending: set by a failed class lookup or a
    // throwing stop method, and reset by exceptionClear.
    bool pending;
    std::vector<std::string> calls;
};

// Points at a FakeVm local to the running test, so it is good only until that test returns.
FakeVm* fake;

// Made-up handles that the fakes compare and never follow: 1 is java/lang/System, 2 is the class
// with the stop method.
jclass classFor(int index) {
    return (jclass)(uintptr_t)(0x100 + index);
}

jint JNICALL attach(JavaVM*, void** env, void*) {
    // Fails before the count and env are touched, so a failed attach leaves attached at 0.
    if (fake->attachFails)
        return JNI_ERR;
    fake->attached++;
    *env = &fake->env;
    return JNI_OK;
}

jint JNICALL detach(JavaVM*) {
    fake->detached++;
    return JNI_OK;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
    // Looking up System is neither recorded nor affected by stopClassMissing, so the fallback to
    // System.exit still works when the stop class is gone. Its first trace in calls is the lookup
    // of the exit method.
    if (strcmp(name, "java/lang/System") == 0)
        return classFor(1);
    if (fake->stopClassMissing) {
        fake->pending = true;
        return nullptr;
    }
    fake->calls.push_back(std::string("class ") + name);
    return classFor(2);
}

jmethodID JNICALL getStaticMethodId(JNIEnv*, jclass owner, const char* name,
                                    const char* signature) {
    fake->calls.push_back(std::string("method ") + name + signature);
    // The ID depends on the owner alone, which lets callStaticVoid tell System.exit from the stop
    // method without knowing names.
    return (jmethodID)(uintptr_t)(owner == classFor(1) ? 0x201 : 0x202);
}

void JNICALL_VARARGS callStaticVoid(JNIEnv*, jclass, jmethodID method, ...) {
    // Only exit has an argument to read. The stop method's signature is ()V, so reading a value
    // for it would be undefined.
    if (method == (jmethodID)(uintptr_t)0x201) {
        va_list values;
        va_start(values, method);
        fake->calls.push_back("System.exit " + std::to_string(va_arg(values, jint)));
        va_end(values);
        return;
    }
    fake->calls.push_back("stop called");
    fake->pending = fake->stopThrows;
}

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
    return fake->pending ? (jthrowable)(uintptr_t)0x300 : nullptr;
}

void JNICALL exceptionDescribe(JNIEnv*) {}

void JNICALL exceptionClear(JNIEnv*) {
    fake->pending = false;
}

void setUpFake(FakeVm* vm) {
    // Clears the tables first, so that a function without a fake is null and a call to it fails
    // loudly.
    memset(&vm->native, 0, sizeof vm->native);
    memset(&vm->invoke, 0, sizeof vm->invoke);
    vm->native.FindClass = findClass;
    vm->native.GetStaticMethodID = getStaticMethodId;
    vm->native.CallStaticVoidMethod = callStaticVoid;
    vm->native.ExceptionOccurred = exceptionOccurred;
    vm->native.ExceptionDescribe = exceptionDescribe;
    vm->native.ExceptionClear = exceptionClear;
    vm->invoke.AttachCurrentThread = attach;
    vm->invoke.DetachCurrentThread = detach;
    vm->env = &vm->native;
    vm->vm = &vm->invoke;
    fake = vm;
}

struct StopRow {
    const char* name;
    const char* stopSetting;
    bool stopClassMissing;
    bool stopThrows;
    int result;
    std::vector<std::string> calls;
};

// The result is 0 only when the stop method ran without throwing. Otherwise System.exit is called
// and the result is -1, with status 0 if no stop method was named and 1 if its class was missing
// or it threw. The real System.exit does not return, but the fake does, so the detach after it can
// be checked too.
TEST(ServiceStop, CallsTheStopMethodOrSystemExitOnAnAttachedThread) {
    const StopRow rows[] = {
        {"stop method",
         "-Djavalaunch.service.stop=com.example.Server.stop",
         false,
         false,
         0,
         {"class com/example/Server", "method stop()V", "stop called"}},
        {"no stop method named", nullptr, false, false, -1, {"method exit(I)V", "System.exit 0"}},
        {"stop class missing",
         "-Djavalaunch.service.stop=com.example.Gone.stop",
         true,
         false,
         -1,
         {"method exit(I)V", "System.exit 1"}},
        {"stop method throws",
         "-Djavalaunch.service.stop=com.example.Server.stop",
         false,
         true,
         -1,
         {"class com/example/Server", "method stop()V", "stop called", "method exit(I)V",
          "System.exit 1"}},
    };
    for (const StopRow& row : rows) {
        FakeVm vm = {};
        setUpFake(&vm);
        vm.stopClassMissing = row.stopClassMissing;
        vm.stopThrows = row.stopThrows;
        const char* words[] = {row.stopSetting};
        ServiceSettings settings;
        const char* bad;
        // Without a setting the count is 0, which keeps the null entry of words out of the range
        // passed.
        ASSERT_EQ(readServiceSettings(row.stopSetting != nullptr ? 1 : 0, words, &settings, &bad),
                  0);
        EXPECT_EQ(stopJavaProgram(&vm.vm, &settings, nullptr), row.result) << row.name;
        // Compares the whole list, so an extra call or a changed order fails as well.
        EXPECT_EQ(vm.calls, row.calls) << row.name;
        EXPECT_EQ(vm.attached, 1) << row.name;
        EXPECT_EQ(vm.detached, 1) << row.name;
        releaseServiceSettings(&settings);
    }
}

// Both ways of having no thread give -1 without trying System.exit, and a thread that was never
// attached must not be detached.
TEST(ServiceStop, CallsNothingWithoutAThreadAttachedOrAVm) {
    FakeVm vm = {};
    setUpFake(&vm);
    vm.attachFails = true;
    ServiceSettings settings;
    const char* bad;
    ASSERT_EQ(readServiceSettings(0, nullptr, &settings, &bad), 0);
    EXPECT_EQ(stopJavaProgram(&vm.vm, &settings, nullptr), -1);
    EXPECT_EQ(stopJavaProgram(nullptr, &settings, nullptr), -1);
    EXPECT_TRUE(vm.calls.empty());
    EXPECT_EQ(vm.detached, 0);
}

class ServiceLog : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs this writable string, which
        // then holds the folder's real name.
        std::string pattern = ::testing::TempDir() + "service-log-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder = pattern;
        log = folder + "/app.log";
    }
    void TearDown() override {
        removeFolderTree(folder.c_str());
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the file's size equal to the text's length on every platform, which
        // the size limits in these tests depend on.
        FILE* file = fopen(name.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    std::string folder;
    std::string log;
};

// The text is exactly 16 bytes, so a log that has just reached its limit counts as full. With a
// count of 2, .1 moves to .2 and the log to .1, while the old .2 is lost and no .3 appears. The
// log itself is gone afterwards, not left as an empty file.
TEST_F(ServiceLog, RollsAFullLogShiftingTheOthersAndDroppingThePastCount) {
    write(log, "newest run, full");
    write(log + ".1", "one before");
    write(log + ".2", "two before");
    EXPECT_EQ(rollLogWhenFull(log.c_str(), 16, 2), 1);
    bool exists = true;
    readFile(log, &exists);
    EXPECT_FALSE(exists);
    EXPECT_EQ(readFile(log + ".1"), "newest run, full");
    EXPECT_EQ(readFile(log + ".2"), "one before");
    readFile(log + ".3", &exists);
    EXPECT_FALSE(exists);
}

// One byte below the limit (15 of 16) nothing moves, and a missing log is no error: both give 0.
TEST_F(ServiceLog, LeavesALogBelowItsLimitAndAMissingOne) {
    EXPECT_EQ(rollLogWhenFull(log.c_str(), 16, 2), 0);
    write(log, "fifteen bytes..");
    write(log + ".1", "older");
    EXPECT_EQ(rollLogWhenFull(log.c_str(), 16, 2), 0);
    EXPECT_EQ(readFile(log), "fifteen bytes..");
    EXPECT_EQ(readFile(log + ".1"), "older");
}

// In the descriptor, D:P is an access list cut off from what the parent folder would pass down,
// and OICI hands each entry on to files and folders made inside. FA is full access, given to
// SYSTEM (SY), the administrators (BA) and the account's SID. The caller owns the text and frees
// it.
TEST(ServiceLogFolder, GrantsTheAccountSystemAndAdministratorsAlone) {
    char* text = logsFolderDescriptor("S-1-5-19");
    EXPECT_STREQ(text, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-19)");
    free(text);
    text = logsFolderDescriptor("S-1-5-80-3232712927-1625117661-2590453128-1738570065-3637376297");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(strstr(text, ";;;S-1-5-80-3232712927-1625117661-2590453128-1738570065-3637376297)"),
              nullptr);
    free(text);
    // Anything else could widen the list: a second entry, a well-known
    // group's abbreviation.
    const char* refused[] = {"", "S-", "S-1-", "WD", "S-1-5-19)(A;;FA;;;WD", "S-1--5", "s-1-5-19"};
    for (const char* sid : refused)
        EXPECT_EQ(logsFolderDescriptor(sid), nullptr) << sid;
}

} // namespace

namespace {

std::vector<std::string> optionTexts(const VmOptionList& list) {
    std::vector<std::string> texts;
    for (int index = 0; index < list.count; index++)
        texts.push_back(list.items[index].optionString);
    return texts;
}

struct SignalsRow {
    std::vector<const char*> options;
    std::vector<std::string> passed;
};

// Each form of the switch is taken out, and -Xrs is added at the end only if the last one says on:
// on then off leaves an empty list. The bare word without a value is removed too and turns nothing
// on, while the longer name reducesignalsnow is another property and passes through.
TEST(ReducedSignals, TheLastSwitchDecidesAndNoneReachesTheVm) {
    const SignalsRow rows[] = {
        {{"-Xmx64m", "-Djavalaunch.reducesignals=on", "-Dx=y"}, {"-Xmx64m", "-Dx=y", "-Xrs"}},
        {{"-Djavalaunch.reducesignals=off", "-Dx=y"}, {"-Dx=y"}},
        {{"-Djavalaunch.reducesignals=on", "-Djavalaunch.reducesignals=off"}, {}},
        {{"-Djavalaunch.reducesignals=off", "-Djavalaunch.reducesignals=on"}, {"-Xrs"}},
        {{"-Djavalaunch.reducesignals"}, {}},
        {{"-Djavalaunch.reducesignalsnow=on"}, {"-Djavalaunch.reducesignalsnow=on"}},
    };
    for (const SignalsRow& row : rows) {
        VmOptionList list = {};
        for (const char* option : row.options)
            ASSERT_EQ(addVmOption(&list, option, nullptr), 0);
        EXPECT_EQ(takeReducedSignalsSwitch(&list, 0), 0);
        EXPECT_EQ(optionTexts(list), row.passed) << row.options[0];
        // Each text is freed on its own, -Xrs included, so whatever is put into the list must be
        // allocated with malloc.
        for (int index = 0; index < list.count; index++)
            free(list.items[index].optionString);
        free(list.items);
    }
}

// The second argument is the index to start from. With 1, the switch at index 0 is neither removed
// nor obeyed, so no -Xrs appears.
TEST(ReducedSignals, LeavesTheOptionsBeforeTheLaunchsAlone) {
    VmOptionList list = {};
    for (const char* option : {"-Djavalaunch.reducesignals=on", "-Dfirst=1"})
        ASSERT_EQ(addVmOption(&list, option, nullptr), 0);
    EXPECT_EQ(takeReducedSignalsSwitch(&list, 1), 0);
    EXPECT_EQ(optionTexts(list),
              (std::vector<std::string>{"-Djavalaunch.reducesignals=on", "-Dfirst=1"}));
    for (int index = 0; index < list.count; index++)
        free(list.items[index].optionString);
    free(list.items);
}

} // namespace
