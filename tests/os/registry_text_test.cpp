// Reading a registry value as text, over the tests' in-memory registry.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "os/os.h"
#include "tests/support/os_stand_in.h"

// Checks how readRegistryText turns one stored value into text. Each row is written to a freshly
// cleared in-memory registry, read back through an opened key and compared. A null expected means
// that no text may come back, which differs from an empty string.
struct RegistryTextCase {
    const char* label;
    DWORD type;
    std::string data;
    const char* expected;
};

TEST(RegistryText, ReadsTextValuesAtAnyLength) {
    const std::string longPath = "C:\\" + std::string(1000, 'a');
    // Data holding a NUL is built with an explicit length, since std::string would otherwise stop
    // at it: "C:\jdk" is 6 characters, so 7 bytes with its terminator.
    const RegistryTextCase cases[] = {
        {"a text", REG_SZ, std::string("C:\\jdk\0", 7), "C:\\jdk"},
        {"unexpanded", REG_EXPAND_SZ, std::string("%ProgramFiles%\\jdk\0", 19),
         "%ProgramFiles%\\jdk"},
        {"longer than a path", REG_SZ, longPath + '\0', longPath.c_str()},
        {"without its terminator", REG_SZ, "C:\\jdk", "C:\\jdk"},
        {"up to the first NUL", REG_SZ, std::string("C:\\a\0C:\\b\0", 10), "C:\\a"},
        {"empty", REG_SZ, std::string("\0", 1), ""},
        {"no bytes", REG_SZ, "", nullptr},
        {"a number", REG_DWORD, std::string("\1\0\0\0", 4), nullptr},
        {"bytes", REG_BINARY, "C:\\jdk", nullptr},
    };
    for (const RegistryTextCase& test : cases) {
        hostRegistryClear();
        hostRegistrySetValue("Software\\Vendor", "JavaHome", test.type, test.data.data(),
                             (DWORD)test.data.size());
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        char* text = readRegistryText(key, "JavaHome");
        if (test.expected == nullptr)
            EXPECT_EQ(text, nullptr) << test.label;
        else
            EXPECT_STREQ(text, test.expected) << test.label;
        // The text belongs to the caller; free also takes the null of the rejected rows.
        free(text);
        EXPECT_EQ(readRegistryText(key, "Path"), nullptr) << "a missing value, " << test.label;
        RegCloseKey(key);
    }
    // Open keys are counted after the loop, so one unclosed key in any row shows here.
    EXPECT_EQ(hostRegistryOpenKeys(), 0);
    hostRegistryClear();
}
