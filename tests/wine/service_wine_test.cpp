// The service launcher under Wine's service manager (services.exe): sc
// create, start, query and stop, with the recording runtime as javai.dll.
// The runtime's main waits for the stop method (or System.exit) called on
// an attached thread, and its report goes to a file a property names, as
// no environment of the test's reaches a service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/wine_fixture.h"
#include "tests/wine/wine_support.h"

namespace {

std::string serviceLauncher(const wine::WindowsBuild& build) {
    return build.directory + "/launcher/service/launcher-service.exe";
}

std::vector<std::string> neededFiles(int width) {
    const wine::WindowsBuild& b = wine::suiteBuild(width);
    return {serviceLauncher(b), b.runtime(), b.reader()};
}

// ERROR_SERVICE_SPECIFIC_ERROR: the service's own exit code says more.
const unsigned long serviceOwnError = 1066;

struct ServiceCase {
    std::string name;
    std::string settings; // the line's words before the main class
    bool stopped;         // sent a stop control once running
    unsigned long win32ExitCode;
    unsigned long serviceExitCode;
    std::vector<std::string> reported; // in this order in the runtime's report
    std::string absent;                // never in the report
    std::vector<std::string> logged;   // lines of the service's log
};

const ServiceCase serviceCases[] = {
    {"StopMethod",
     "-Drecording.emulate=main-waits -Djavalaunch.service.stop=com.example.Server.stop",
     true,
     0,
     0,
     {"javalaunch.reducesignals=on", "CallStaticVoidMethod com/example/Server main",
      "AttachCurrentThread", "GetStaticMethodID com/example/Server stop ()V",
      "stop called com/example/Server.stop", "DestroyJavaVM"},
     "System.exit",
     {}},
    {"SystemExitRunsShutdownHooks",
     "-Drecording.emulate=main-waits",
     true,
     0,
     0,
     {"AttachCurrentThread", "GetStaticMethodID java/lang/System exit (I)V", "System.exit 0",
      "shutdown hook"},
     "DestroyJavaVM",
     {}},
    {"StopTimeoutEndsTheProcess",
     "-Drecording.emulate=main-waits,stop-ignored "
     "-Djavalaunch.service.stop=com.example.Server.stop "
     "-Djavalaunch.service.stoptimeout=1",
     true,
     serviceOwnError,
     2,
     {"stop called com/example/Server.stop"},
     "DestroyJavaVM",
     {}},
    {"ClassMissingFailsTheService",
     "-Drecording.emulate=missing-class",
     false,
     serviceOwnError,
     1,
     {"FindClass com/example/Server"},
     "CallStaticVoidMethod",
     {"Error launching application: Class not found: com.example.Server"}},
    {"MainThrowingFailsTheService",
     "-Drecording.emulate=main-throws",
     false,
     serviceOwnError,
     1,
     {"CallStaticVoidMethod com/example/Server main", "DestroyJavaVM"},
     "AttachCurrentThread",
     // The runtime's own standard error reaches the log too.
     {"Exception in thread \"main\" recording.EmulatedException",
      "Java exception: recording.EmulatedException"}},
};

struct ServiceState {
    unsigned long state = 0;
    unsigned long win32ExitCode = 0;
    unsigned long serviceExitCode = 0;
    std::string raw;
};

unsigned long fieldOf(const std::string& text, const std::string& field) {
    size_t at = text.find(field);
    if (at == std::string::npos)
        return (unsigned long)-1;
    at = text.find(':', at);
    return at == std::string::npos ? (unsigned long)-1
                                   : strtoul(text.c_str() + at + 1, nullptr, 10);
}

ServiceState queryService(const wine::WineSession& session, const std::string& name) {
    ProcessResult result = wine::runWine(session, {"sc", "query", name}, {}, 60);
    ServiceState state;
    state.raw = result.out;
    state.state = fieldOf(result.out, "STATE");
    state.win32ExitCode = fieldOf(result.out, "WIN32_EXIT_CODE");
    state.serviceExitCode = fieldOf(result.out, "SERVICE_EXIT_CODE");
    return state;
}

const unsigned long stoppedState = 1;
const unsigned long runningState = 4;

// Waits, a bounded number of looks, until the service leaves its pending
// states; its state then.
ServiceState settledState(const wine::WineSession& session, const std::string& name) {
    ServiceState state;
    for (int look = 0; look < 120; look++) {
        state = queryService(session, name);
        if (state.state == stoppedState || state.state == runningState)
            break;
        usleep(250 * 1000);
    }
    return state;
}

struct ServiceParam {
    size_t index;
    int build;
};

void PrintTo(const ServiceParam& param, std::ostream* out) {
    *out << wine::suiteBuild(param.build).name << " " << serviceCases[param.index].name;
}

class ServiceUnderWine : public ::testing::TestWithParam<ServiceParam> {
  protected:
    void SetUp() override {
        wine::requireSuiteWidth(GetParam().build);
    }
};

// Whether the lines stand in the text in this order.
bool inOrder(const std::string& text, const std::vector<std::string>& lines, std::string* missing) {
    size_t at = 0;
    for (const std::string& line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos) {
            *missing = line;
            return false;
        }
        at += line.size();
    }
    return true;
}

TEST_P(ServiceUnderWine, Case) {
    const wine::WindowsBuild& build = wine::suiteBuild(GetParam().build);
    const wine::WineSession& session = wine::suiteWidth(GetParam().build).session;
    const ServiceCase& c = serviceCases[GetParam().index];
    const std::string name = "Svc" + c.name;
    const std::string home = "C:\\Services\\" + name;
    const std::string report = home + "\\report.txt";
    std::string homeHost = wine::wineHostPath(session, home);
    wine::removeTree(homeHost);
    wine::makeDirectories(homeHost + "/bin");
    wine::makeDirectories(homeHost + "/logs");
    wine::copyFile(build.runtime(), homeHost + "/bin/javai.dll");
    // A log left full by an earlier run is rolled before this one writes.
    ASSERT_EQ(wine::writeFile(homeHost + "/logs/" + name + ".log",
                              "earlier run\n" + std::string(1024 * 1024, '.')),
              0);
    std::string line = c.settings + " -Drecording.report=" + report +
                       " -Djavalaunch.service.logs=" + home + "\\logs" +
                       " -Djavalaunch.service.logsize=1 com.example.Server";
    ASSERT_EQ(wine::stampCopy(WINE_TEST_LAUNCHLINE, serviceLauncher(build),
                              homeHost + "/bin/" + name + ".exe", line),
              "");

    std::string program = home + "\\bin\\" + name + ".exe";
    ProcessResult created =
        wine::runWine(session, {"sc", "create", name, "binPath=", program}, {}, 60);
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    ProcessResult started = wine::runWine(session, {"sc", "start", name}, {}, 60);
    ServiceState state = settledState(session, name);
    if (c.stopped) {
        EXPECT_EQ(state.state, runningState) << started.out << state.raw;
        wine::runWine(session, {"sc", "stop", name}, {}, 60);
        state = settledState(session, name);
    }
    EXPECT_EQ(state.state, stoppedState) << state.raw;
    EXPECT_EQ(state.win32ExitCode, c.win32ExitCode) << state.raw;
    EXPECT_EQ(state.serviceExitCode, c.serviceExitCode) << state.raw;
    wine::runWine(session, {"sc", "delete", name}, {}, 60);

    std::string reported = readFile(homeHost + "/report.txt");
    std::string missing;
    EXPECT_TRUE(inOrder(reported, c.reported, &missing)) << missing << " not in:\n" << reported;
    EXPECT_EQ(reported.find(c.absent), std::string::npos) << reported;
    std::string log = readFile(homeHost + "/logs/" + name + ".log");
    EXPECT_TRUE(inOrder(log, c.logged, &missing)) << missing << " not in:\n" << log;
    EXPECT_EQ(readFile(homeHost + "/logs/" + name + ".log.1").substr(0, 12), "earlier run\n");
}

// Every case in 64-bit Wine; the 32-bit build, slow under emulation, runs
// the stop method's case alone.
std::vector<ServiceParam> serviceParams() {
    std::vector<ServiceParam> params;
    for (size_t i = 0; i < sizeof serviceCases / sizeof *serviceCases; i++)
        params.push_back({i, 0});
    params.push_back({0, 1});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceUnderWine, ::testing::ValuesIn(serviceParams()),
                         [](const ::testing::TestParamInfo<ServiceParam>& info) {
                             return wine::suiteBuild(info.param.build).name + "_" +
                                    serviceCases[info.param.index].name;
                         });

} // namespace

int main(int argc, char** argv) {
    return wine::runWineSuite(argc, argv, {"services under Wine", neededFiles, nullptr});
}
