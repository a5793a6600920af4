// The Linux product's own desktop services, without the tests' stand-ins.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "os/os.h"

// On Linux, registry opens and value queries fail without yielding a handle, and the path reported
// for the running program is the fully resolved one.
TEST(DesktopOnLinux, TheRegistryHasNoKeys) {
    const char* const keys[] = {"Software", "Software\\JavaSoft\\Java Runtime Environment", ""};
    for (const char* key : keys) {
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened),
                  ERROR_FILE_NOT_FOUND)
            << key;
        EXPECT_EQ(opened, nullptr) << key;
    }
    DWORD type = 0, size = 0;
    EXPECT_NE(RegQueryValueExA(HKEY_LOCAL_MACHINE, "CurrentVersion", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
}

TEST(DesktopOnLinux, TheOwnPathIsTheRunningProgram) {
    char* path = nullptr;
    ASSERT_EQ(getOwnPath(&path), OWN_PATH_FOUND);
    // The kernel's link to the running executable gives the expected path independently of
    // getOwnPath; both strings are the caller's to free.
    char* real = realpath("/proc/self/exe", nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_STREQ(path, real);
    free(real);
    free(path);
}
