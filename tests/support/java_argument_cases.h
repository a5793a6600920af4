// What the java command's main receives on Windows for a command line's
// arguments (the text after the program name): OpenJDK's table of cases
// for its launcher (quotes, backslashes, blanks, wildcards), which the
// launcher's %* must match. The unit tests split each one; the Wine tests
// hand all of them to a launcher at once.
#ifndef TESTS_SUPPORT_JAVA_ARGUMENT_CASES_H
#define TESTS_SUPPORT_JAVA_ARGUMENT_CASES_H

#include <string>
#include <vector>

struct JavaArgumentCase {
    const char* arguments; // as typed after the program name
    std::vector<std::string> received;
};

// The one case that leaves a quoted part open stands last, so the cases can
// also be joined into one command line.
inline const std::vector<JavaArgumentCase>& javaArgumentCases() {
    static const std::vector<JavaArgumentCase> cases = {
        {R"(a b c d)", {"a", "b", "c", "d"}},
        {R"("a b c d")", {"a b c d"}},
        {R"(""a b c d"")", {"a", "b", "c", "d"}},
        {R"("""a b c d""")", {R"("a b c d")"}},
        {R"("a"b c d"e")", {"ab", "c", "de"}},
        {R"(""a"b c d"e"")", {"ab c de"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"("a b c d\\")", {R"(a b c d\)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {"a b", {"a", "b"}},
        {"a\tb", {"a", "b"}},
        {"a \t b", {"a", "b"}},
        {R"("C:\TEST A\\")", {R"(C:\TEST A\)"}},
        {R"(""C:\TEST A\\"")", {R"(C:\TEST)", R"(A\)"}},
        {R"(a\\\d)", {R"(a\\\d)"}},
        {R"("a\\\d")", {R"(a\\\d)"}},
        {R"(X\Y\Z)", {R"(X\Y\Z)"}},
        {R"(\X\Y\Z)", {R"(\X\Y\Z)"}},
        {R"("a b c" d e)", {"a b c", "d", "e"}},
        {R"("ab\"c"  "\\"  d)", {R"(ab"c)", R"(\)", "d"}},
        {R"(a\\\c d"e f"g h)", {R"(a\\\c)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"g c" d e)", {R"(a\\g c)", "d", "e"}},
        {R"(*\)", {R"(*\)"}},
        {R"(*/)", {R"(*/)"}},
        {R"(.\*)", {R"(.\*)"}},
        {R"(./*)", {R"(./*)"}},
        {R"(..\..\*)", {R"(..\..\*)"}},
        {R"(../../*)", {R"(../../*)"}},
        {R"(..\..\)", {R"(..\..\)"}},
        {R"(../../)", {R"(../../)"}},
        {R"(a b\ c)", {"a", R"(b\)", "c"}},
        {R"(\\?)", {R"(\\?)"}},
        {R"(\\\?)", {R"(\\\?)"}},
        {R"(\\\\?)", {R"(\\\\?)"}},
        {R"(\\\\\?)", {R"(\\\\\?)"}},
        {R"(\\\\\\?)", {R"(\\\\\\?)"}},
        {R"(f1/ f3\ f4/)", {"f1/", R"(f3\)", "f4/"}},
        {R"(f1/ f2' ' f3/ f4/)", {"f1/", "f2'", "'", "f3/", "f4/"}},
        {R"(a\*\b)", {R"(a\*\b)"}},
        {R"("a b c"")", {R"(a b c")"}},
    };
    return cases;
}

#endif
