// The trusted-file check: on this system with real files, and the Windows
// rules through the facts a security descriptor gives.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"

// Makes real files, folders and links in a scratch folder under /tmp, sets their modes and owners,
// and compares the verdicts of osCheckTrusted, osCheckFolderChain and loadTrustedLibrary with
// tables of cases. The Windows rules need no such files: osJudgeWindowsSecurity gets hand-filled
// OsSecurityFacts, so they run here too. TrustFolder owns the scratch folder, and its destructor
// removes it even when an ASSERT leaves the test early. Cases that give something to another user
// need root and are skipped without it; the test of root's own folder needs the opposite and drops
// root in a child process.
struct TrustFolder {
    std::string path;
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array, not
    // a pointer to a literal. The name is copied into path before the array goes out of scope.
    TrustFolder() {
        char pattern[] = "/tmp/os-trust-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TrustFolder() {
        std::string command = "rm -rf '" + path + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // The mode is set by chmod after creation because fopen's own mode passes through the umask.
    // With a umask of 022 a 0620 file could not come out of creation alone. EXPECT is used since
    // ASSERT returns void and would not compile here.
    std::string file(const char* name, mode_t mode) const {
        std::string file = path + "/" + name;
        FILE* stream = fopen(file.c_str(), "w");
        EXPECT_NE(stream, nullptr);
        fclose(stream);
        EXPECT_EQ(chmod(file.c_str(), mode), 0);
        return file;
    }
    // mkdir's mode is cut by the umask as well: 0770 under 022 would become 0750 and the case
    // would test nothing. chmod sets the exact bits, the sticky one included.
    std::string folder(const char* name, mode_t mode) const {
        std::string folder = path + "/" + name;
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
        EXPECT_EQ(chmod(folder.c_str(), mode), 0);
        return folder;
    }
};

// The write bits for group and others (0022) decide: 0644 has neither, 0620 has the group's, 0602
// the others'. The three rule sets must agree, since these entries are no links and belong to the
// user running the test.
TEST(TrustedFile, ModeBitsDecideForTheUsersOwnFilesAndFolders) {
    struct Case {
        const char* name;
        bool isFolder;
        mode_t mode;
        OsTrust expected;
    } cases[] = {
        {"private-file", false, 0600, OS_TRUSTED},
        {"readable-file", false, 0644, OS_TRUSTED},
        {"read-only-file", false, 0400, OS_TRUSTED},
        {"group-writable-file", false, 0620, OS_TRUST_OTHERS_MAY_WRITE},
        {"world-writable-file", false, 0602, OS_TRUST_OTHERS_MAY_WRITE},
        {"private-folder", true, 0700, OS_TRUSTED},
        {"shared-readable-folder", true, 0755, OS_TRUSTED},
        {"group-writable-folder", true, 0770, OS_TRUST_OTHERS_MAY_WRITE},
        // Others may still add entries to a sticky folder.
        {"sticky-shared-folder", true, 01777, OS_TRUST_OTHERS_MAY_WRITE},
    };
    // One folder serves all rows, so their names must differ. It lies in /tmp, which is normally
    // open to everyone, and private files in it are still expected to be trusted: osCheckTrusted
    // judges the entry itself, not the folders above.
    TrustFolder folder;
    for (const Case& c : cases) {
        std::string path = c.isFolder ? folder.folder(c.name, c.mode) : folder.file(c.name, c.mode);
        EXPECT_EQ(osCheckTrusted(path.c_str(), 0), c.expected) << c.name;
        EXPECT_EQ(osCheckTrusted(path.c_str(), OS_TRUST_REFUSE_LINK), c.expected) << c.name;
        EXPECT_EQ(osCheckTrusted(path.c_str(), OS_TRUST_OWNED_BY_USER), c.expected) << c.name;
    }
}

// Without the flag the verdict is that of the target; with it the link is refused whatever it
// leads to, even when it leads nowhere.
TEST(TrustedFile, ALinkIsFollowedUnlessLinksAreRefused) {
    TrustFolder folder;
    std::string own = folder.file("own", 0600);
    std::string open = folder.file("open", 0666);
    struct Case {
        const char* name;
        std::string target;
        OsTrust followed;
        OsTrust refused;
    } cases[] = {
        {"to-own", own, OS_TRUSTED, OS_TRUST_LINK},
        {"to-open", open, OS_TRUST_OTHERS_MAY_WRITE, OS_TRUST_LINK},
        {"dangling", folder.path + "/nothing", OS_TRUST_MISSING, OS_TRUST_LINK},
    };
    for (const Case& c : cases) {
        std::string link = folder.path + "/" + c.name;
        // symlink does not look at its target, which is how the dangling row can be made. A
        // failure has to stop the test, or the checks below would report a missing path for the
        // wrong reason.
        ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
        EXPECT_EQ(osCheckTrusted(link.c_str(), 0), c.followed) << c.name;
        EXPECT_EQ(osCheckTrusted(link.c_str(), OS_TRUST_REFUSE_LINK), c.refused) << c.name;
    }
    EXPECT_EQ(osCheckTrusted((folder.path + "/nothing").c_str(), 0), OS_TRUST_MISSING);
}

// Mode 0600 shuts out everybody but the owner, yet the file is refused: its owner can write it and
// change its mode at will. Only root may give a file away, and chown takes a bare number, so no
// account with that id has to exist.
TEST(TrustedFile, AnotherUsersFileIsForeign) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TrustFolder folder;
    std::string theirs = folder.file("theirs", 0600);
    ASSERT_EQ(chown(theirs.c_str(), 12345, 12345), 0);
    EXPECT_EQ(osCheckTrusted(theirs.c_str(), 0), OS_TRUST_FOREIGN_OWNER);
    EXPECT_EQ(osCheckTrusted(theirs.c_str(), OS_TRUST_REFUSE_LINK), OS_TRUST_FOREIGN_OWNER);
}

// The verdict on path as seen by a process of an unprivileged user: this
// one when it is not root, a child that becomes nobody otherwise.
static int verdictAsUnprivileged(const char* path, unsigned rules) {
    if (geteuid() != 0)
        return osCheckTrusted(path, rules);
    // The change of user cannot be undone in this process, so a child makes it and hands the
    // verdict back as its exit status. A status carries only eight bits, so verdicts must stay
    // within 0 to 255.
    pid_t child = fork();
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid would no longer be
        // permitted.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        // _exit ends the child at once. A return would let a second copy of the test program go on
        // with the remaining tests, and exit would flush output buffers copied from the parent.
        _exit(osCheckTrusted(path, rules));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status; -1 makes that case fail the comparison
    // instead of passing for a verdict.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The asserts state what the verdicts rest on: "/" belongs to root and neither group nor others
// may write it. Root as owner is accepted by default, but not when the user must be the owner. Run
// as root the second check would find its own folder, hence the unprivileged helper.
TEST(TrustedFile, RootsFolderIsTrustedUnlessTheUserMustOwnIt) {
    struct stat status;
    ASSERT_EQ(stat("/", &status), 0);
    ASSERT_EQ(status.st_uid, 0u);
    ASSERT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u);
    EXPECT_EQ(verdictAsUnprivileged("/", 0), OS_TRUSTED);
    EXPECT_EQ(verdictAsUnprivileged("/", OS_TRUST_OWNED_BY_USER), OS_TRUST_FOREIGN_OWNER);
}

// The set drops duplicates, so two verdicts sharing one text would leave 4 entries instead of 5.
TEST(TrustedFile, EachVerdictHasItsOwnReason) {
    std::set<std::string> reasons;
    for (OsTrust verdict : {OS_TRUSTED, OS_TRUST_MISSING, OS_TRUST_LINK, OS_TRUST_FOREIGN_OWNER,
                            OS_TRUST_OTHERS_MAY_WRITE})
        reasons.insert(osTrustReason(verdict));
    EXPECT_EQ(reasons.size(), 5u);
}

// Access masks as Windows writes them.
#define READ_AND_EXECUTE 0x001200A9u
// This mask contains each of the single rights to change something defined below, from
// FILE_WRITE_DATA to WRITE_OWNER, while READ_AND_EXECUTE contains none of them.
#define FULL_CONTROL 0x001F01FFu
#define FILE_WRITE_DATA 0x00000002u
#define FILE_APPEND_DATA 0x00000004u
#define FILE_WRITE_ATTRIBUTES 0x00000100u
#define FILE_DELETE_CHILD 0x00000040u
#define DELETE 0x00010000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
// The generic rights are separate high bits that FULL_CONTROL does not include, so a judge testing
// only the specific bits would miss an entry that grants GENERIC_WRITE or GENERIC_ALL.
#define GENERIC_WRITE 0x40000000u
#define GENERIC_ALL 0x10000000u
#define GENERIC_READ 0x80000000u

// A list that must pass: full control is no fault as long as it goes to these three principals.
// Tests that pass it give its length, 3, by hand, so an added entry means changing those counts.
static const OsAccessEntry usual[] = {
    {1, 0, OS_PRINCIPAL_USER, FULL_CONTROL},
    {1, 0, OS_PRINCIPAL_SYSTEM, FULL_CONTROL},
    {1, 0, OS_PRINCIPAL_ADMINISTRATORS, FULL_CONTROL},
};

// The access list is the same harmless one throughout, so only the owner and the rule can change
// the verdict. SYSTEM and the administrators pass by default and turn foreign once the user must
// be the owner.
TEST(TrustedFileOnWindows, TheOwnerMustBeTheUserSystemOrTheAdministrators) {
    struct Case {
        OsPrincipal owner;
        unsigned rules;
        OsTrust expected;
    } cases[] = {
        {OS_PRINCIPAL_USER, 0, OS_TRUSTED},
        {OS_PRINCIPAL_SYSTEM, 0, OS_TRUSTED},
        {OS_PRINCIPAL_ADMINISTRATORS, 0, OS_TRUSTED},
        {OS_PRINCIPAL_OTHER, 0, OS_TRUST_FOREIGN_OWNER},
        {OS_PRINCIPAL_USER, OS_TRUST_OWNED_BY_USER, OS_TRUSTED},
        {OS_PRINCIPAL_SYSTEM, OS_TRUST_OWNED_BY_USER, OS_TRUST_FOREIGN_OWNER},
        {OS_PRINCIPAL_ADMINISTRATORS, OS_TRUST_OWNED_BY_USER, OS_TRUST_FOREIGN_OWNER},
    };
    for (const Case& c : cases) {
        OsSecurityFacts facts = {0, c.owner, 1, usual, 3};
        EXPECT_EQ(osJudgeWindowsSecurity(&facts, c.rules), c.expected)
            << "owner " << c.owner << ", rules " << c.rules;
    }
}

// Each right that allows a change is granted alone in its own row, so a judge that forgets one bit
// fails exactly that row. The reading row combines specific and generic bits to show that neither
// kind is refused by mistake.
TEST(TrustedFileOnWindows, AnyRightToChangeItGivenToOthersIsRefused) {
    struct Case {
        const char* name;
        OsAccessEntry entry;
        OsTrust expected;
    } cases[] = {
        {"others read", {1, 0, OS_PRINCIPAL_OTHER, READ_AND_EXECUTE | GENERIC_READ}, OS_TRUSTED},
        {"others write data",
         {1, 0, OS_PRINCIPAL_OTHER, FILE_WRITE_DATA},
         OS_TRUST_OTHERS_MAY_WRITE},
        {"others append", {1, 0, OS_PRINCIPAL_OTHER, FILE_APPEND_DATA}, OS_TRUST_OTHERS_MAY_WRITE},
        {"others attributes",
         {1, 0, OS_PRINCIPAL_OTHER, FILE_WRITE_ATTRIBUTES},
         OS_TRUST_OTHERS_MAY_WRITE},
        {"others delete child",
         {1, 0, OS_PRINCIPAL_OTHER, FILE_DELETE_CHILD},
         OS_TRUST_OTHERS_MAY_WRITE},
        {"others delete", {1, 0, OS_PRINCIPAL_OTHER, DELETE}, OS_TRUST_OTHERS_MAY_WRITE},
        {"others access list", {1, 0, OS_PRINCIPAL_OTHER, WRITE_DAC}, OS_TRUST_OTHERS_MAY_WRITE},
        {"others owner", {1, 0, OS_PRINCIPAL_OTHER, WRITE_OWNER}, OS_TRUST_OTHERS_MAY_WRITE},
        {"others generic write",
         {1, 0, OS_PRINCIPAL_OTHER, GENERIC_WRITE},
         OS_TRUST_OTHERS_MAY_WRITE},
        {"others generic all", {1, 0, OS_PRINCIPAL_OTHER, GENERIC_ALL}, OS_TRUST_OTHERS_MAY_WRITE},
        {"others full control",
         {1, 0, OS_PRINCIPAL_OTHER, FULL_CONTROL},
         OS_TRUST_OTHERS_MAY_WRITE},
        // A denial takes rights away; it never grants them.
        {"others denied writing", {0, 0, OS_PRINCIPAL_OTHER, FULL_CONTROL}, OS_TRUSTED},
        // Only what is created below inherits it.
        {"others inherit only", {1, 1, OS_PRINCIPAL_OTHER, FULL_CONTROL}, OS_TRUSTED},
    };
    for (const Case& c : cases) {
        // The entry under test comes last, behind three harmless ones, so the judge has to go
        // through all 4 to find it.
        OsAccessEntry entries[] = {usual[0], usual[1], usual[2], c.entry};
        OsSecurityFacts facts = {0, OS_PRINCIPAL_USER, 1, entries, 4};
        EXPECT_EQ(osJudgeWindowsSecurity(&facts, 0), c.expected) << c.name;
    }
}

// Both facts have a null pointer and a count of 0; only the third field, 0 or 1, tells a missing
// list from an empty one. The judge must therefore read that flag and not conclude from the
// pointer.
TEST(TrustedFileOnWindows, NoAccessListLetsEveryoneWrite) {
    OsSecurityFacts none = {0, OS_PRINCIPAL_USER, 0, nullptr, 0};
    EXPECT_EQ(osJudgeWindowsSecurity(&none, 0), OS_TRUST_OTHERS_MAY_WRITE);
    // An empty list lets nobody in at all.
    OsSecurityFacts empty = {0, OS_PRINCIPAL_USER, 1, nullptr, 0};
    EXPECT_EQ(osJudgeWindowsSecurity(&empty, 0), OS_TRUSTED);
}

// The foreign link has two faults at once. With links refused, the link is reported before the
// owner; without that rule, the reparse point is ignored and the owner decides.
TEST(TrustedFileOnWindows, AReparsePointCountsOnlyWhenLinksAreRefused) {
    OsSecurityFacts link = {1, OS_PRINCIPAL_USER, 1, usual, 3};
    EXPECT_EQ(osJudgeWindowsSecurity(&link, 0), OS_TRUSTED);
    EXPECT_EQ(osJudgeWindowsSecurity(&link, OS_TRUST_REFUSE_LINK), OS_TRUST_LINK);
    OsSecurityFacts foreignLink = {1, OS_PRINCIPAL_OTHER, 1, usual, 3};
    EXPECT_EQ(osJudgeWindowsSecurity(&foreignLink, OS_TRUST_REFUSE_LINK), OS_TRUST_LINK);
    EXPECT_EQ(osJudgeWindowsSecurity(&foreignLink, 0), OS_TRUST_FOREIGN_OWNER);
}

// Where no access list is kept (Wine), the single file's extraction
// folders are judged by their owner alone: another owner is told before
// the missing list, so that it is never taken for the list's fault.
TEST(TrustedFileOnWindows, AnotherOwnerIsToldBeforeAMissingAccessList) {
    struct Case {
        OsPrincipal owner;
        int isReparsePoint;
        OsTrust expected;
    } cases[] = {
        {OS_PRINCIPAL_OTHER, 0, OS_TRUST_FOREIGN_OWNER},
        {OS_PRINCIPAL_OTHER, 1, OS_TRUST_LINK},
        {OS_PRINCIPAL_USER, 0, OS_TRUST_OTHERS_MAY_WRITE},
        {OS_PRINCIPAL_ADMINISTRATORS, 0, OS_TRUST_OTHERS_MAY_WRITE},
        {OS_PRINCIPAL_USER, 1, OS_TRUST_LINK},
    };
    for (const Case& c : cases) {
        // The order is link, owner, list. The row with another owner and a reparse point has all
        // three faults and yields the link; without the reparse point it yields the owner; with an
        // accepted owner only the missing list is left.
        OsSecurityFacts facts = {c.isReparsePoint, c.owner, 0, nullptr, 0};
        EXPECT_EQ(osJudgeWindowsSecurity(&facts, OS_TRUST_REFUSE_LINK), c.expected)
            << "owner " << c.owner << ", reparse point " << c.isReparsePoint;
    }
}

// The chain of a folder the VM is handed by path: the folder and every
// folder above it, judged on the handles they were opened as.
struct ChainCase {
    const char* name;
    // Made below the scratch folder, in order: "a/" a folder, "a>b" a link
    // a to b; each with its mode, and owned by nobody when foreign.
    std::vector<std::pair<std::string, mode_t>> made;
    // Must be true in each row that fills foreign, because the chown below is asserted and fails
    // without root.
    bool foreignNeedsRoot;
    std::vector<std::string> foreign;
    const char* checked;
    // Empty when the chain holds; else the refused folder below the scratch
    // folder and the verdict.
    const char* refused;
    OsTrust verdict;
};

// Unlike osCheckTrusted, the chain accepts a sticky open folder above the checked one, provided
// the next folder down is ours: others may add entries there but cannot rename or remove ours.
// Without this no scratch folder in /tmp could pass. When an open folder is also another user's,
// the owner is reported.
TEST(FolderChain, EveryFolderAboveTheCheckedOneDecides) {
    const ChainCase cases[] = {
        {"a private chain", {{"a/", 0755}, {"a/b/", 0700}}, false, {}, "a/b", "", OS_TRUSTED},
        {"a folder anyone may write above",
         {{"a/", 0777}, {"a/b/", 0700}},
         false,
         {},
         "a/b",
         "a",
         OS_TRUST_OTHERS_MAY_WRITE},
        {"a folder its group may write above",
         {{"a/", 0775}, {"a/b/", 0700}},
         false,
         {},
         "a/b",
         "a",
         OS_TRUST_OTHERS_MAY_WRITE},
        {"a sticky open folder above a folder of ours",
         {{"a/", 01777}, {"a/b/", 0700}, {"a/b/c/", 0700}},
         false,
         {},
         "a/b/c",
         "",
         OS_TRUSTED},
        {"a sticky open folder above a folder not ours",
         {{"a/", 01777}, {"a/b/", 0755}, {"a/b/c/", 0700}},
         true,
         {"a/b"},
         "a/b/c",
         "a/b",
         OS_TRUST_FOREIGN_OWNER},
        {"another user's folder above",
         {{"a/", 0755}, {"a/b/", 0700}},
         true,
         {"a"},
         "a/b",
         "a",
         OS_TRUST_FOREIGN_OWNER},
        {"the folder itself open to anyone",
         {{"a/", 0755}, {"a/b/", 0777}},
         false,
         {},
         "a/b",
         "a/b",
         OS_TRUST_OTHERS_MAY_WRITE},
        {"the folder itself another user's, open",
         {{"a/", 0755}, {"a/b/", 0777}},
         true,
         {"a/b"},
         "a/b",
         "a/b",
         OS_TRUST_FOREIGN_OWNER},
        {"a link on the way",
         {{"real/", 0755}, {"real/b/", 0700}, {"a>real", 0}},
         false,
         {},
         "a/b",
         "a",
         OS_TRUST_LINK},
        {"the folder a link", {{"real/", 0700}, {"a>real", 0}}, false, {}, "a", "a", OS_TRUST_LINK},
        {"nothing there", {{"a/", 0755}}, false, {}, "a/b", "a/b", OS_TRUST_MISSING},
    };
    for (const ChainCase& c : cases) {
        // GTEST_SKIP would return from the test and drop the remaining rows too, so a single row
        // is skipped by hand with a line in the same style.
        if (c.foreignNeedsRoot && geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.name
                      << ": giving a folder to another user needs root\n";
            continue;
        }
        // Rows reuse names such as "a", so each needs a scratch folder of its own.
        TrustFolder scratch;
        for (const auto& [entry, mode] : c.made) {
            // "a>real" splits at index 1 into the link "a" and the target "real". Its mode is not
            // used.
            size_t arrow = entry.find('>');
            if (arrow != std::string::npos) {
                ASSERT_EQ(symlink((scratch.path + "/" + entry.substr(arrow + 1)).c_str(),
                                  (scratch.path + "/" + entry.substr(0, arrow)).c_str()),
                          0);
                continue;
            }
            // Drops the closing slash: "a/b/" becomes "a/b". mkdir makes one level only, so a row
            // has to list parents before children.
            std::string folder = scratch.path + "/" + entry.substr(0, entry.size() - 1);
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
            ASSERT_EQ(chmod(folder.c_str(), mode), 0) << folder;
        }
        for (const std::string& entry : c.foreign)
            ASSERT_EQ(chown((scratch.path + "/" + entry).c_str(), 65534, 65534), 0);
        std::string checked = scratch.path + "/" + c.checked;
        char* refused = nullptr;
        OsTrust verdict = OS_TRUSTED;
        // The result is a held folder or OS_NO_HELD_FOLDER; in the latter case refused receives an
        // allocated path that the caller frees.
        OsHeldFolder held = osCheckFolderChain(checked.c_str(), &refused, &verdict);
        if (std::string(c.refused).empty()) {
            EXPECT_NE(held, OS_NO_HELD_FOLDER) << c.name << ": " << (refused ? refused : "");
            EXPECT_EQ(refused, nullptr) << c.name;
            EXPECT_EQ(osIsHeldFolder(held, checked.c_str()), 1) << c.name;
        } else {
            EXPECT_EQ(held, OS_NO_HELD_FOLDER) << c.name;
            // "(none)" stands in for null, from which no std::string may be built. For a link on
            // the way, the expected path is the link's own, not that of its target.
            EXPECT_EQ(std::string(refused != nullptr ? refused : "(none)"),
                      scratch.path + "/" + c.refused)
                << c.name;
            EXPECT_EQ(verdict, c.verdict) << c.name;
        }
        free(refused);
        // Also reached by refused rows, so releasing OS_NO_HELD_FOLDER has to be harmless, as free
        // is with null.
        osReleaseHeldFolder(held);
    }
}

TEST(FolderChain, AFolderSwappedAfterTheCheckIsNoLongerTheHeldOne) {
    TrustFolder scratch;
    std::string checked = scratch.folder("checked", 0700);
    char* refused = nullptr;
    OsTrust verdict = OS_TRUSTED;
    OsHeldFolder held = osCheckFolderChain(checked.c_str(), &refused, &verdict);
    ASSERT_NE(held, OS_NO_HELD_FOLDER) << refused;
    EXPECT_EQ(osIsHeldFolder(held, checked.c_str()), 1);
    // The new folder gets the same path, mode and owner as the old one, so only the identity of
    // the folder can tell them apart. The held one keeps its identity through the rename and is
    // recognised under its new name.
    ASSERT_EQ(rename(checked.c_str(), (checked + "-moved").c_str()), 0);
    ASSERT_EQ(mkdir(checked.c_str(), 0700), 0);
    EXPECT_EQ(osIsHeldFolder(held, checked.c_str()), 0) << "another folder in its place";
    EXPECT_EQ(osIsHeldFolder(held, (checked + "-moved").c_str()), 1);
    osReleaseHeldFolder(held);
    EXPECT_EQ(osIsHeldFolder(OS_NO_HELD_FOLDER, checked.c_str()), 0);
}

// What "tmp" means depends on the working directory, so it is refused outright. The verdict starts
// as OS_TRUSTED to show that the call overwrites it.
TEST(FolderChain, ARelativePathIsNeverTrusted) {
    char* refused = nullptr;
    OsTrust verdict = OS_TRUSTED;
    EXPECT_EQ(osCheckFolderChain("tmp", &refused, &verdict), OS_NO_HELD_FOLDER);
    EXPECT_EQ(verdict, OS_TRUST_MISSING);
    free(refused);
}

#ifndef _WIN32
// A library is loaded from a folder only when neither it nor its folder
// could have been changed by anyone else; the loader's own search is never
// asked.
TEST(TrustedLibrary, LoadsOnlyWhereNobodyElseMayWrite) {
    // The first row proves that the library can be loaded at all, so a null in the later ones
    // comes from the modes. A sticky folder is refused here although a chain may pass through one:
    // others could still put files beside the library.
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        bool loads;
    } cases[] = {
        {"private", 0755, 0644, true},
        {"open-folder", 0777, 0644, false},
        {"sticky-folder", 01777, 0644, false},
        {"group-writable-file", 0755, 0664, false},
        {"world-writable-file", 0755, 0646, false},
    };
    TrustFolder scratch;
    std::string source = std::string(OS_TEST_LIBRARY);
    for (const Case& row : cases) {
        std::string folder = scratch.folder(row.name, 0700);
        std::string copy = folder + "/library.so";
        std::string command = "cp '" + source + "' '" + copy + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        // cp derives the copy's mode from the source and the umask, so both modes are set after
        // copying.
        ASSERT_EQ(chmod(copy.c_str(), row.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), row.folderMode), 0);
        HMODULE library = loadTrustedLibrary(folder.c_str(), "library.so");
        EXPECT_EQ(library != nullptr, row.loads) << row.name;
        if (library != nullptr)
            FreeLibrary(library);
    }
    // The scratch folder itself is private, as mkdtemp makes it with mode 0700, so this null is
    // due to the absent file.
    EXPECT_EQ(loadTrustedLibrary(scratch.path.c_str(), "missing.so"), nullptr);
}
#endif
