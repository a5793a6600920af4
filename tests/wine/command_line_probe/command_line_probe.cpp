// command_line_probe --compare FILE
// command_line_probe --run PROGRAM FILE
//
// --compare: FILE holds command lines in UTF-8, one a line. Each is split by
// the launcher's splitWindowsCommandLine and by the system's
// CommandLineToArgvW; prints "same" or "differs" with both results, one
// line each, arguments as [..] with code units above 0x7e as \uXXXX.
// --run: starts PROGRAM with the command line "PROGRAM" followed by the
// UTF-8 text of FILE (one trailing line end dropped), exactly as given,
// through CreateProcessW; prints "exit N" when it ends.
// Exit status: 0 when done, 2 for a usage or start failure.
#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "os/os.h"

static std::wstring fromUtf8(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring wide((size_t)size, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], size);
    return wide;
}

static int readText(const char* path, std::string* text) {
    FILE* file = fopen(path, "rb");
    if (file == NULL)
        return -1;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, got);
    fclose(file);
    return 0;
}

static std::string shown(const std::vector<std::wstring>& arguments) {
    std::string text;
    char unit[16];
    for (const std::wstring& argument : arguments) {
        text += "[";
        for (wchar_t c : argument) {
            if (c >= 0x20 && c < 0x7f) {
                text += (char)c;
            } else {
                snprintf(unit, sizeof unit, "\\u%04x", (unsigned)c);
                text += unit;
            }
        }
        text += "]";
    }
    return text;
}

static std::vector<std::wstring> splitOurs(const std::wstring& line) {
    int count = 0;
    uint16_t** arguments = NULL;
    std::vector<std::wstring> result;
    if (splitWindowsCommandLine((const uint16_t*)line.c_str(), &count, &arguments) != 0)
        return result;
    for (int i = 0; i < count; i++)
        result.push_back((const wchar_t*)arguments[i]);
    return result;
}

// The system's answer without the program name.
static std::vector<std::wstring> splitSystems(const std::wstring& line) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> result;
    if (arguments == NULL)
        return result;
    for (int i = 1; i < count; i++)
        result.push_back(arguments[i]);
    LocalFree(arguments);
    return result;
}

static int compare(const char* path) {
    std::string text;
    if (readText(path, &text) != 0) {
        fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::wstring line = fromUtf8(text.substr(start, end - start));
        start = end + 1;
        std::string ours = shown(splitOurs(line));
        std::string systems = shown(splitSystems(line));
        if (ours == systems)
            printf("same %s\n", ours.c_str());
        else
            printf("differs %s | ours %s | system %s\n", shown({line}).c_str(), ours.c_str(),
                   systems.c_str());
    }
    return 0;
}

static int run(const char* program, const char* path) {
    std::string tail;
    if (readText(path, &tail) != 0) {
        fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }
    if (!tail.empty() && tail.back() == '\n')
        tail.pop_back();
    if (!tail.empty() && tail.back() == '\r')
        tail.pop_back();
    std::wstring programName = fromUtf8(program);
    std::wstring commandLine = L"\"" + programName + L"\" " + fromUtf8(tail);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(programName.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL,
                        &startup, &process)) {
        fprintf(stderr, "cannot start %s: error %lu\n", program, GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    printf("exit %lu\n", status);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--compare") == 0)
        return compare(argv[2]);
    if (argc == 4 && strcmp(argv[1], "--run") == 0)
        return run(argv[2], argv[3]);
    fprintf(stderr, "usage: command_line_probe --compare FILE | --run PROGRAM FILE\n");
    return 2;
}
