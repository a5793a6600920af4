// The class-data cache's policy: which facts keep the cache off, in which
// order they are weighed, and which mechanism each runtime gets.
#include <gtest/gtest.h>

#include <string>

#include "adapter/class_data_cache/class_data_cache.h"

namespace {

// Runs the class-data cache's decision against tables of cases and compares the whole outcome: on
// or off, the mechanism and the exact reason. Each row changes a shared set of good facts through
// its own small function. A test hands its table to expectDecisions, which has decideFor build
// fresh facts for every row, so no row sees another's changes. Rows that break several facts at
// once pin the order of weighing, because only the reason that wins is expected.
struct PolicyCase {
    const char* name;
    // A plain function pointer, so the lambdas in the tables cannot capture anything; a row's
    // values have to be written inside its lambda.
    void (*change)(ClassDataCacheFacts* facts);
    bool on;
    // Compared for off rows too: Java 17 switched off still expects CLASS_DATA_ARCHIVE_AT_EXIT,
    // while a runtime too old or without a version expects CLASS_DATA_NONE.
    ClassDataMechanism mechanism;
    // The whole reason when off.
    const char* reason;
};

// Starts from facts with which the cache is on, applies one row's change and returns the decision.
// The rows rely on that start: one that sets only the version to 18 expects the cache on.
ClassDataCacheDecision decideFor(void (*change)(ClassDataCacheFacts*)) {
    ClassDataCacheFacts facts;
    startClassDataCacheFacts(&facts);
    // 17 lies in the range 13 to 18, so a row that leaves the version alone expects
    // CLASS_DATA_ARCHIVE_AT_EXIT.
    facts.runtimeVersion = 17;
    // The reason for a missing base archive quotes this place in parentheses, so the expected
    // texts below change with it.
    facts.baseArchivePlace = "lib/server/classes.jsa";
    // Has to come after the defaults above, or they would overwrite a row's own version.
    change(&facts);
    ClassDataCacheDecision decision;
    decideClassDataCache(&facts, &decision);
    // The decision outlives the local facts, so nothing in it may point into them.
    return decision;
}

void expectDecisions(const PolicyCase* cases, size_t count) {
    for (size_t index = 0; index < count; index++) {
        const PolicyCase& row = cases[index];
        ClassDataCacheDecision decision = decideFor(row.change);
        EXPECT_EQ(row.on, decision.on) << row.name;
        EXPECT_EQ(row.mechanism, decision.mechanism) << row.name;
        // An on decision must carry an empty reason, whatever the row says. The std::string makes
        // this a comparison of text, not of pointers.
        EXPECT_EQ(std::string(row.on ? "" : row.reason), decision.reason) << row.name;
    }
}

} // namespace

// Tests both sides of each boundary: 12 is off, 13 and 18 archive at exit, 19 and 24 archive
// automatically, 25 takes the AOT cache.
TEST(ClassDataCachePolicy, EachRuntimeGetsItsMechanism) {
    static const PolicyCase cases[] = {
        {"13", [](ClassDataCacheFacts* f) { f->runtimeVersion = 13; }, true,
         CLASS_DATA_ARCHIVE_AT_EXIT, ""},
        {"18", [](ClassDataCacheFacts* f) { f->runtimeVersion = 18; }, true,
         CLASS_DATA_ARCHIVE_AT_EXIT, ""},
        {"19", [](ClassDataCacheFacts* f) { f->runtimeVersion = 19; }, true,
         CLASS_DATA_AUTO_ARCHIVE, ""},
        {"24", [](ClassDataCacheFacts* f) { f->runtimeVersion = 24; }, true,
         CLASS_DATA_AUTO_ARCHIVE, ""},
        {"25", [](ClassDataCacheFacts* f) { f->runtimeVersion = 25; }, true, CLASS_DATA_AOT_CACHE,
         ""},
        {"25 without its java",
         [](ClassDataCacheFacts* f) {
             // Without its java program, 25 falls back to the mechanism of 19 to 24 and the cache
             // stays on.
             f->runtimeVersion = 25;
             f->hasJavaProgram = false;
         },
         true, CLASS_DATA_AUTO_ARCHIVE, ""},
        {"12", [](ClassDataCacheFacts* f) { f->runtimeVersion = 12; }, false, CLASS_DATA_NONE,
         "the runtime is older than Java 13"},
        {"8", [](ClassDataCacheFacts* f) { f->runtimeVersion = 8; }, false, CLASS_DATA_NONE,
         "the runtime is older than Java 13"},
        {"no version", [](ClassDataCacheFacts* f) { f->runtimeVersion = 0; }, false,
         CLASS_DATA_NONE,
         "the runtime's version cannot be read (no JAVA_VERSION in its release file)"},
    };
    expectDecisions(cases, sizeof cases / sizeof cases[0]);
}

TEST(ClassDataCachePolicy, TheSwitchAndTheOptionsComeFirst) {
    static const PolicyCase cases[] = {
        {"switched off", [](ClassDataCacheFacts* f) { f->switchedOn = false; }, false,
         CLASS_DATA_ARCHIVE_AT_EXIT, "it is not switched on (-Djavalaunch.cache=on)"},
        {"switched off, before everything",
         [](ClassDataCacheFacts* f) {
             // Three facts would each keep the cache off here; the switch gives the reason. The
             // mechanism is NONE because version 0 has none, unlike the row above at 17.
             f->switchedOn = false;
             f->optionsManageSharing = true;
             f->runtimeVersion = 0;
         },
         false, CLASS_DATA_NONE, "it is not switched on (-Djavalaunch.cache=on)"},
        {"sharing managed by the options",
         [](ClassDataCacheFacts* f) {
             // Version 8 would be refused too, so this shows that the options are weighed before
             // the version.
             f->optionsManageSharing = true;
             f->runtimeVersion = 8;
         },
         false, CLASS_DATA_NONE, "the options manage class-data sharing themselves"},
        {"too old weighs before the class path",
         [](ClassDataCacheFacts* f) {
             f->runtimeVersion = 11;
             f->classFolder = "classes";
             f->classFolderBeforeJar = true;
         },
         false, CLASS_DATA_NONE, "the runtime is older than Java 13"},
    };
    expectDecisions(cases, sizeof cases / sizeof cases[0]);
}

TEST(ClassDataCachePolicy, TheClassPathAndTheRuntimesArchive) {
    static const PolicyCase cases[] = {
        {"a class folder after the last jar",
         [](ClassDataCacheFacts* f) { f->classFolder = "classes"; }, true,
         CLASS_DATA_ARCHIVE_AT_EXIT, ""},
        {"a class folder before a jar",
         [](ClassDataCacheFacts* f) {
             // The name alone leaves the cache on, as the row above shows; it is the flag that
             // turns it off here. The name then opens the reason.
             f->classFolder = "classes";
             f->classFolderBeforeJar = true;
         },
         false, CLASS_DATA_ARCHIVE_AT_EXIT,
         "classes is a folder of classes before a jar; put it last or ship the classes as a jar"},
        {"any class folder with the AOT cache",
         [](ClassDataCacheFacts* f) {
             // The flag for a folder before a jar stays unset, so with the AOT cache the folder's
             // mere presence is enough.
             f->runtimeVersion = 25;
             f->classFolder = "classes";
         },
         false, CLASS_DATA_AOT_CACHE,
         "classes is a folder of classes, and the cache of Java 25 on takes jars only; ship the "
         "classes as a jar"},
        {"a class folder on 25 without its java, after the last jar",
         [](ClassDataCacheFacts* f) {
             // The folder rule follows the mechanism, not the version: the same folder on 25 is
             // accepted once the automatic archive is chosen.
             f->runtimeVersion = 25;
             f->hasJavaProgram = false;
             f->classFolder = "classes";
         },
         true, CLASS_DATA_AUTO_ARCHIVE, ""},
        {"no base archive", [](ClassDataCacheFacts* f) { f->hasBaseArchive = false; }, false,
         CLASS_DATA_ARCHIVE_AT_EXIT,
         "the runtime has no base archive (lib/server/classes.jsa); make the image with jlink "
         "--generate-cds-archive"},
        {"no base archive, which the AOT cache does not need",
         [](ClassDataCacheFacts* f) {
             f->runtimeVersion = 25;
             f->hasBaseArchive = false;
         },
         true, CLASS_DATA_AOT_CACHE, ""},
        {"no base archive on 25 without its java",
         [](ClassDataCacheFacts* f) {
             // Falling back from the AOT cache brings the need for a base archive back, though the
             // version is the same as in the row above.
             f->runtimeVersion = 25;
             f->hasJavaProgram = false;
             f->hasBaseArchive = false;
         },
         false, CLASS_DATA_AUTO_ARCHIVE,
         "the runtime has no base archive (lib/server/classes.jsa); make the image with jlink "
         "--generate-cds-archive"},
        {"an agent with a dynamic archive",
         [](ClassDataCacheFacts* f) { f->hasAgentOption = true; }, false,
         CLASS_DATA_ARCHIVE_AT_EXIT,
         "an agent option (-javaagent:, -agentlib:, -agentpath:) is given, and the archive of "
         "Java 13 to 24 is not made with one"},
        {"an agent with the AOT cache",
         [](ClassDataCacheFacts* f) {
             f->runtimeVersion = 25;
             f->hasAgentOption = true;
         },
         true, CLASS_DATA_AOT_CACHE, ""},
    };
    expectDecisions(cases, sizeof cases / sizeof cases[0]);
}

TEST(ClassDataCachePolicy, TheCachesFolderAndTheStart) {
    static const PolicyCase cases[] = {
        {"a root the VM cannot be given",
         [](ClassDataCacheFacts* f) { f->cacheRootNameable = false; }, false,
         CLASS_DATA_ARCHIVE_AT_EXIT,
         "the user's cache folder holds the path separator, so the VM cannot be given its name"},
        {"a root of someone else's", [](ClassDataCacheFacts* f) { f->cacheRootUsable = false; },
         false, CLASS_DATA_ARCHIVE_AT_EXIT,
         "the user's cache folder is not the user's own, or the cache's folder cannot be made in "
         "it"},
        {"the runtime weighs before the folder",
         [](ClassDataCacheFacts* f) {
             // Both facts are bad, and the missing base archive must be the one reported.
             f->hasBaseArchive = false;
             f->cacheRootNameable = false;
         },
         false, CLASS_DATA_ARCHIVE_AT_EXIT,
         "the runtime has no base archive (lib/server/classes.jsa); make the image with jlink "
         "--generate-cds-archive"},
        {"another start training", [](ClassDataCacheFacts* f) { f->anotherStartTraining = true; },
         false, CLASS_DATA_ARCHIVE_AT_EXIT, "another start is writing the cache"},
        {"training with a byte too few",
         [](ClassDataCacheFacts* f) {
             // One byte under the minimum refuses; the row with exactly the minimum passes, so the
             // limit is inclusive.
             f->trainingStart = true;
             f->freeBytes = CLASS_DATA_CACHE_MIN_FREE_BYTES - 1;
         },
         false, CLASS_DATA_ARCHIVE_AT_EXIT,
         "less than 256 MiB is free for the cache to be written"},
        {"training with free space unknown",
         [](ClassDataCacheFacts* f) {
             // Unknown space is -1 and must count as too little; compared as an unsigned number it
             // would look huge and pass.
             f->trainingStart = true;
             f->freeBytes = -1;
         },
         false, CLASS_DATA_ARCHIVE_AT_EXIT,
         "less than 256 MiB is free for the cache to be written"},
        {"training with just enough",
         [](ClassDataCacheFacts* f) {
             f->trainingStart = true;
             f->freeBytes = CLASS_DATA_CACHE_MIN_FREE_BYTES;
         },
         true, CLASS_DATA_ARCHIVE_AT_EXIT, ""},
        {"using a cache on a full disk", [](ClassDataCacheFacts* f) { f->freeBytes = 0; }, true,
         CLASS_DATA_ARCHIVE_AT_EXIT, ""},
    };
    // The last row has 0 bytes free yet stays on, since space is weighed only for a training
    // start.
    expectDecisions(cases, sizeof cases / sizeof cases[0]);
}
