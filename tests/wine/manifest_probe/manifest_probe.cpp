// manifest_probe: prints, one "name value" a line, what this process gets
// from the system that a manifest changes. Built twice, with the
// launchers' manifest and without one, so a test can tell what the
// manifest does on the system it runs on.
//   version MAJOR.MINOR.BUILD      as GetVersionExW reports it (what a
//                                  program reading it, as a JVM does, sees)
//   true-version MAJOR.MINOR.BUILD as ntdll's RtlGetVersion reports it
//   dpi-aware 0|1                  IsProcessDPIAware
//   dpi-awareness N                the thread's DPI awareness (0 unaware,
//                                  1 system, 2 per monitor), or "unknown"
//   run-level N                    the requested execution level (0 unset,
//                                  1 asInvoker ...), or "unknown"
//   supported-os GUID              one line per supportedOS entry
//   dpi-aware-setting TEXT         the manifest's dpiAware setting, or "none"
//   dpi-awareness-setting TEXT     its dpiAwareness setting, or "none"
//   long-path-aware TEXT           its longPathAware setting, or "none"
//   comctl32 PATH                  the common controls loaded by name
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef LONG(WINAPI* RtlGetVersionFunction)(OSVERSIONINFOW*);
typedef void*(WINAPI* GetThreadDpiAwarenessContextFunction)(void);
typedef int(WINAPI* GetAwarenessFromDpiAwarenessContextFunction)(void*);
typedef BOOL(WINAPI* IsProcessDPIAwareFunction)(void);

// Looked up at run time, so the probe starts on systems that lack them.
static FARPROC entryPoint(const char* library, const char* name) {
    HMODULE module = GetModuleHandleA(library);
    if (module == NULL)
        module = LoadLibraryA(library);
    return module == NULL ? NULL : GetProcAddress(module, name);
}

static void printVersions(void) {
    OSVERSIONINFOW reported = {};
    reported.dwOSVersionInfoSize = sizeof reported;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(&reported))
#pragma GCC diagnostic pop
        printf("version %lu.%lu.%lu\n", reported.dwMajorVersion, reported.dwMinorVersion,
               reported.dwBuildNumber);
    RtlGetVersionFunction rtlGetVersion =
        (RtlGetVersionFunction)(void*)entryPoint("ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOW actual = {};
    actual.dwOSVersionInfoSize = sizeof actual;
    if (rtlGetVersion != NULL && rtlGetVersion(&actual) == 0)
        printf("true-version %lu.%lu.%lu\n", actual.dwMajorVersion, actual.dwMinorVersion,
               actual.dwBuildNumber);
}

static void printDpiAwareness(void) {
    IsProcessDPIAwareFunction isAware =
        (IsProcessDPIAwareFunction)(void*)entryPoint("user32.dll", "IsProcessDPIAware");
    printf("dpi-aware %d\n", isAware != NULL && isAware() ? 1 : 0);
    GetThreadDpiAwarenessContextFunction threadContext =
        (GetThreadDpiAwarenessContextFunction)(void*)entryPoint("user32.dll",
                                                                "GetThreadDpiAwarenessContext");
    GetAwarenessFromDpiAwarenessContextFunction awareness =
        (GetAwarenessFromDpiAwarenessContextFunction)(void*)entryPoint(
            "user32.dll", "GetAwarenessFromDpiAwarenessContext");
    if (threadContext != NULL && awareness != NULL)
        printf("dpi-awareness %d\n", awareness(threadContext()));
    else
        printf("dpi-awareness unknown\n");
}

static void printRunLevel(void) {
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    SIZE_T written = 0;
    if (QueryActCtxW(0, NULL, NULL, RunlevelInformationInActivationContext, &level, sizeof level,
                     &written))
        printf("run-level %d\n", (int)level.RunLevel);
    else
        printf("run-level unknown\n");
}

static void printGuid(const char* label, const unsigned char* bytes) {
    GUID id;
    memcpy(&id, bytes, sizeof id);
    printf("%s {%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n", label, id.Data1, id.Data2,
           id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
           id.Data4[6], id.Data4[7]);
}

// The entries are read by their size: systems since Windows 10 add a
// 64-bit field to each (and so align the array to 8 bytes), older ones and
// older headers do not.
static void printSupportedOs(void) {
    unsigned char buffer[4096] = {};
    SIZE_T written = 0;
    if (!QueryActCtxW(0, NULL, NULL, CompatibilityInformationInActivationContext, buffer,
                      sizeof buffer, &written) ||
        written < 4)
        return;
    DWORD count;
    memcpy(&count, buffer, sizeof count);
    if (count == 0)
        return;
    size_t start = (written - 4) % count == 0 && (written - 4) / count == 20 ? 4 : 8;
    size_t stride = (written - start) / count;
    for (DWORD i = 0; i < count && start + (i + 1) * stride <= written; i++) {
        const unsigned char* element = buffer + start + i * stride;
        DWORD type;
        memcpy(&type, element + 16, sizeof type);
        if (type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
            printGuid("supported-os", element);
    }
}

static void printSetting(const char* label, const wchar_t* settingsNamespace, const wchar_t* name) {
    WCHAR value[128] = {};
    SIZE_T written = 0;
    if (QueryActCtxSettingsW(0, NULL, settingsNamespace, name, value, 128, &written))
        printf("%s %ls\n", label, value);
    else
        printf("%s none\n", label);
}

static void printWindowsSettings(void) {
    const wchar_t* settings2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
    const wchar_t* settings2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    printSetting("dpi-aware-setting", settings2005, L"dpiAware");
    printSetting("dpi-awareness-setting", settings2016, L"dpiAwareness");
    printSetting("long-path-aware", settings2016, L"longPathAware");
}

// Which common controls the loader picks for the name: with the manifest's
// dependency the side-by-side version 6, otherwise the system directory's.
static void printCommonControls(void) {
    HMODULE module = LoadLibraryA("comctl32.dll");
    char path[MAX_PATH] = "";
    if (module != NULL && GetModuleFileNameA(module, path, sizeof path) > 0)
        printf("comctl32 %s\n", path);
    else
        printf("comctl32 unknown\n");
}

int main() {
    printVersions();
    printDpiAwareness();
    printRunLevel();
    printSupportedOs();
    printWindowsSettings();
    printCommonControls();
    return 0;
}
