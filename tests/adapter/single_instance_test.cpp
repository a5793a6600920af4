// One instance without a VM: the settings, the messages between starts,
// and the claim of the endpoint in a runtime folder of the test's own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "adapter/single_instance/single_instance.h"

namespace fs = std::filesystem;

// Exercises the one-instance feature from its settings to its messages, with real Unix sockets in
// place of a VM. The first tests are tables over plain functions that read settings, split a
// receiver name and name an executable. InstanceEndpoints then gives each case its own
// XDG_RUNTIME_DIR, where one claim serves and a later one forwards to it. InstanceMessages extends
// that fixture with a connected pair of channels, through which bytes are sent on the client and
// read on the accepted end. Both ends live in one process, so a claim that forwards has to come
// before acceptInstanceStart, which then finds the connection waiting.
struct SettingsCase {
    const char* name;
    std::vector<const char*> lines;
    int result;
    InstanceMode mode;
    const char* receiver;
    // Lines the VM still gets.
    int left;
};

// Every text is a heap copy, so the code under test and releaseOptionsFile work on the file's own
// memory and not on the table's literals. Both arrays have one zeroed slot more than the count,
// which leaves a null after the last option. Line numbers start at 1.
static OptionsFile fileOf(const std::vector<const char*>& lines) {
    OptionsFile file = {strdup("app.vmoptions"), (int)(lines.size()),
                        (char**)(calloc(lines.size() + 1, sizeof(char*))),
                        (int*)(calloc(lines.size() + 1, sizeof(int)))};
    for (size_t index = 0; index < lines.size(); index++) {
        file.options[index] = strdup(lines[index]);
        file.lineNumbers[index] = (int)(index) + 1;
    }
    return file;
}

TEST(InstanceSettings, AreTakenOutAndTheLastWins) {
    // A line that is understood leaves the file, a refused one stays. "session then user" loses
    // both lines, so left is 0 and the later mode stands; "unknown mode" returns -1, keeps its one
    // line and leaves the mode off.
    static const SettingsCase cases[] = {
        {"none", {"-Xmx64m"}, 0, INSTANCE_OFF, nullptr, 1},
        {"user", {"-Djavalaunch.instance=user", "-Xmx64m"}, 0, INSTANCE_ONE_PER_USER, nullptr, 1},
        {"session then user",
         {"-Djavalaunch.instance=session", "-Djavalaunch.instance=user"},
         0,
         INSTANCE_ONE_PER_USER,
         nullptr,
         0},
        {"session with a receiver",
         {"-Djavalaunch.instance.receiver=com.example.App.openFiles",
          "-Djavalaunch.instance=session"},
         0,
         INSTANCE_ONE_PER_SESSION,
         "com.example.App.openFiles",
         0},
        {"a look-alike name is the VM's",
         {"-Djavalaunch.instances=user"},
         0,
         INSTANCE_OFF,
         nullptr,
         1},
        {"unknown mode", {"-Djavalaunch.instance=on"}, -1, INSTANCE_OFF, nullptr, 1},
        {"bare mode", {"-Djavalaunch.instance"}, -1, INSTANCE_OFF, nullptr, 1},
        {"receiver without a class",
         {"-Djavalaunch.instance.receiver=openFiles"},
         -1,
         INSTANCE_OFF,
         nullptr,
         1},
        {"receiver with a JNI name",
         {"-Djavalaunch.instance.receiver=com/example/App.open"},
         -1,
         INSTANCE_OFF,
         nullptr,
         1},
    };
    for (const SettingsCase& row : cases) {
        SCOPED_TRACE(row.name);
        OptionsFile file = fileOf(row.lines);
        InstanceSettings settings = {INSTANCE_OFF, nullptr};
        Diagnostics diagnostics;
        startDiagnostics(&diagnostics, 0, nullptr);
        EXPECT_EQ(row.result, takeInstanceSettings(&file, &settings, &diagnostics));
        EXPECT_EQ(row.mode, settings.mode);
        EXPECT_STREQ(row.receiver, settings.receiver);
        EXPECT_EQ(row.left, file.count);
        // Only accepted rows are searched, because a refused setting is still among the options.
        // The "=" in the pattern keeps the look-alike "javalaunch.instances=user" from matching.
        for (int index = 0; row.result == 0 && index < file.count; index++) {
            EXPECT_EQ(nullptr, strstr(file.options[index], "javalaunch.instance="));
        }
        releaseInstanceSettings(&settings);
        releaseOptionsFile(&file);
    }
}

TEST(InstanceSettings, ReceiverNamesSplitIntoClassAndMethod) {
    struct Row {
        const char* receiver;
        const char* className;
        const char* methodName;
    };
    // The last dot divides class from method, and the dots before it become slashes:
    // "com.example.App.openFiles" gives "com/example/App" and "openFiles". Bytes beyond ASCII pass
    // through unchanged. Refused are an empty class, method or package part, and characters of JNI
    // signatures such as "(" or "[".
    static const Row rows[] = {
        {"com.example.App.openFiles", "com/example/App", "openFiles"},
        {"App.open", "App", "open"},
        {"p.\xC3\xA9t\xC3\xA9.Open", "p/\xC3\xA9t\xC3\xA9", "Open"},
        {"App.", nullptr, nullptr},
        {".open", nullptr, nullptr},
        {"com..App.open", nullptr, nullptr},
        {"App.open()", nullptr, nullptr},
        {"[LApp;.open", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.receiver);
        char* className = nullptr;
        char* methodName = nullptr;
        // On a refusal both outputs must still be null: EXPECT_STREQ takes two null pointers as
        // equal, and a null expectation against any text fails.
        EXPECT_EQ(row.className != nullptr ? 0 : -1,
                  splitReceiverName(row.receiver, &className, &methodName));
        EXPECT_STREQ(row.className, className);
        EXPECT_STREQ(row.methodName, methodName);
        free(className);
        free(methodName);
    }
}

TEST(InstanceSettings, NamesDifferByExecutableAndStayInTheirCharacters) {
    char* first = instanceNameOf("/opt/app/bin/app");
    char* second = instanceNameOf("/opt/app/bin/app2");
    char* again = instanceNameOf("/opt/app/bin/app");
    ASSERT_NE(nullptr, first);
    EXPECT_STRNE(first, second);
    EXPECT_STREQ(first, again);
    // The prefix has 11 characters and 16 follow it, 27 in all, however long the executable's path
    // is.
    EXPECT_EQ(strlen("javalaunch-") + 16, strlen(first));
    // strspn counts the leading characters found in the set, which holds the prefix's letters, the
    // dash and the hexadecimal digits. A slash or dot from the path would end the count early and
    // make it shorter than the name.
    EXPECT_EQ(strspn(first, "javlunch-0123456789abcdef"), strlen(first)) << first;
    free(first);
    free(second);
    free(again);
}

// A runtime folder of the case's own (cases run side by side), and the
// variable pointing at it.
class InstanceEndpoints : public testing::Test {
  protected:
    // The variable has to be set before instanceEndpoint is asked, since the endpoint lies in the
    // folder it names. The path is kept in socketPath so that cases can place files of their own
    // exactly where a claim will look.
    void SetUp() override {
        // Short, as a socket's path is: the temporary folder, not the
        // build tree.
        std::string pattern = (fs::temp_directory_path() / "instance-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in pattern itself, so folder is assigned
        // only afterwards. It also creates the folder for its owner alone, and a claim refuses a
        // runtime folder that is open to others.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder = pattern;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        name = "javalaunch-test";
        const char* why = nullptr;
        char* path = instanceEndpoint(name.c_str(), 0, &why);
        ASSERT_NE(nullptr, path) << why;
        socketPath = path;
        free(path);
    }
    void TearDown() override {
        fs::remove_all(folder);
    }
    // Claims the user's endpoint, not a session's, with a wait of 2000. The reason is kept in
    // lastWhy for the failure messages; a null reason becomes an empty text, because a std::string
    // cannot be made from null.
    int claim(OsInstanceServer** server, OsInstanceChannel** channel) {
        const char* why = nullptr;
        int claimed = claimInstance(name.c_str(), 0, 2000, server, channel, &why);
        lastWhy = why != nullptr ? why : "";
        return claimed;
    }
    // A socket file with nobody listening: what a first start that died
    // leaves.
    void leaveDeadSocket(void) {
        int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The path must fit the fixed array sun_path with its terminator; strcpy does not check,
        // so this relies on the short folder from SetUp.
        strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(0, bind(descriptor, (struct sockaddr*)&address, sizeof address));
        // Closing the descriptor does not remove the name that bind created. The file stays
        // behind, and since listen was never called, a connect to it is refused.
        close(descriptor);
    }
    fs::path folder;
    std::string name;
    std::string socketPath;
    std::string lastWhy;
};

TEST_F(InstanceEndpoints, TheSecondClaimReachesTheFirst) {
    OsInstanceServer* server = nullptr;
    OsInstanceChannel* channel = nullptr;
    ASSERT_EQ(INSTANCE_SERVE, claim(&server, &channel)) << lastWhy;
    struct stat status;
    // lstat looks at the entry itself, so a link that leads to a socket would not pass as one.
    ASSERT_EQ(0, lstat(socketPath.c_str(), &status));
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask keeps the permission bits of group and others: 0600 & 077 is 0, while 0660 & 077 is
    // 060 and would fail.
    EXPECT_EQ(0u, status.st_mode & 077) << "others may reach the socket";

    OsInstanceServer* secondServer = nullptr;
    OsInstanceChannel* client = nullptr;
    // The forwarding claim returns before anything is accepted: a connect on a listening Unix
    // socket completes once the connection is queued. That lets one thread play both starts in
    // turn.
    ASSERT_EQ(INSTANCE_FORWARD, claim(&secondServer, &client)) << lastWhy;
    EXPECT_EQ(nullptr, secondServer);
    EXPECT_EQ(getpid(), instancePeerProcess(client));
    OsInstanceChannel* accepted = nullptr;
    long user = -1;
    ASSERT_EQ(0, acceptInstanceStart(server, &accepted, &user));
    EXPECT_EQ((long)(geteuid()), user);
    closeInstanceChannel(accepted);
    closeInstanceChannel(client);
    releaseInstanceServer(server);
    // Releasing the server takes the socket file with it. symlink_status does not follow links, so
    // even a dangling link left at the path would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
}

// A session's instance is another endpoint than the user's, so the two
// never meet; each is a socket in the runtime folder.
TEST_F(InstanceEndpoints, ASessionsEndpointIsNotTheUsers) {
    const char* why = nullptr;
    char* session = instanceEndpoint(name.c_str(), 1, &why);
    ASSERT_NE(nullptr, session) << why;
    EXPECT_NE(socketPath, session);
    // A position of 0 means the path begins with the folder, the name and "-s"; what follows is
    // left open, as it depends on the session.
    EXPECT_EQ(0u, std::string(session).find(folder.string() + "/" + name + "-s")) << session;
    OsInstanceServer* userServer = nullptr;
    OsInstanceChannel* channel = nullptr;
    ASSERT_EQ(INSTANCE_SERVE, claim(&userServer, &channel)) << lastWhy;
    OsInstanceServer* sessionServer = nullptr;
    // INSTANCE_SERVE while the user's server is still running is the proof that the two are apart:
    // on a shared endpoint this claim would have been forwarded.
    EXPECT_EQ(INSTANCE_SERVE, claimInstance(name.c_str(), 1, 2000, &sessionServer, &channel, &why));
    EXPECT_TRUE(fs::exists(fs::symlink_status(session)));
    releaseInstanceServer(sessionServer);
    releaseInstanceServer(userServer);
    free(session);
}

// A hung first start whose queue of connections is full: the claim gives
// up after its wait instead of blocking in connect, and so does a claim
// while another start holds the lock.
TEST_F(InstanceEndpoints, AListenerThatTakesNoConnectionIsNoAnswer) {
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(0, bind(listener, (struct sockaddr*)&address, sizeof address));
    // A backlog of 0 asks for the shortest queue, but how many connections still fit is up to the
    // kernel, so the loop below finds out by trying.
    ASSERT_EQ(0, listen(listener, 0));
    std::vector<int> queued;
    for (int index = 0; index < 8; index++) {
        // Non-blocking, because a connect to a full queue would otherwise wait for an accept that
        // never comes. The first failure is taken as the sign that the queue is full.
        int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(client, (struct sockaddr*)&address, sizeof address) != 0) {
            close(client);
            break;
        }
        queued.push_back(client);
    }
    ASSERT_FALSE(queued.empty());
    OsInstanceServer* server = nullptr;
    OsInstanceChannel* channel = nullptr;
    const char* why = nullptr;
    EXPECT_EQ(INSTANCE_NO_ANSWER, claimInstance(name.c_str(), 0, 300, &server, &channel, &why));
    EXPECT_EQ(nullptr, channel);
    // Opened without O_CREAT, so this also shows that the claim above left its lock file beside
    // the socket.
    int lock = open((socketPath + ".lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    // flock belongs to the open file description and not to the process, so this lock holds off
    // the next claim although both are made by the same process. Closing the descriptor gives it
    // up.
    ASSERT_EQ(0, flock(lock, LOCK_EX));
    EXPECT_EQ(INSTANCE_NO_ANSWER, claimInstance(name.c_str(), 0, 300, &server, &channel, &why));
    close(lock);
    for (int client : queued) {
        close(client);
    }
    close(listener);
}

TEST_F(InstanceEndpoints, ADeadFirstStartsSocketIsTakenOver) {
    leaveDeadSocket();
    OsInstanceServer* server = nullptr;
    OsInstanceChannel* channel = nullptr;
    ASSERT_EQ(INSTANCE_SERVE, claim(&server, &channel)) << lastWhy;
    OsInstanceServer* other = nullptr;
    OsInstanceChannel* client = nullptr;
    // Being forwarded shows that the new server really listens at the old path, beyond the
    // INSTANCE_SERVE it reported.
    EXPECT_EQ(INSTANCE_FORWARD, claim(&other, &client)) << lastWhy;
    closeInstanceChannel(client);
    releaseInstanceServer(server);
}

TEST_F(InstanceEndpoints, WhatIsNoSocketOfOursIsNeverRemoved) {
    struct Row {
        const char* name;
        bool foreign;
    };
    // Both rows put something at the socket's path that a claim must not replace: the answer is
    // INSTANCE_UNAVAILABLE and the entry is still there afterwards. This is the counterpart to the
    // dead socket of one's own, which is taken over.
    for (const Row& row : {Row{"a plain file", false}, Row{"another user's socket", true}}) {
        SCOPED_TRACE(row.name);
        if (row.foreign && geteuid() != 0) {
            printf("another user's socket is left out: only root can give one away\n");
            continue;
        }
        // The path must be free before each row, as bind fails on a name that exists. In the first
        // row there is nothing to remove, which fs::remove does not treat as an error.
        fs::remove(socketPath);
        if (row.foreign) {
            leaveDeadSocket();
            ASSERT_EQ(0, lchown(socketPath.c_str(), 65534, 65534));
        } else {
            FILE* file = fopen(socketPath.c_str(), "w");
            ASSERT_NE(nullptr, file);
            fclose(file);
        }
        OsInstanceServer* server = nullptr;
        OsInstanceChannel* channel = nullptr;
        EXPECT_EQ(INSTANCE_UNAVAILABLE, claim(&server, &channel));
        EXPECT_NE(std::string::npos, lastWhy.find("socket")) << lastWhy;
        EXPECT_TRUE(fs::exists(fs::symlink_status(socketPath)));
    }
}

TEST_F(InstanceEndpoints, ARuntimeFolderOthersCouldReachIsRefused) {
    struct Row {
        const char* name;
        const char* reason;
    };
    static const Row rows[] = {
        {"unset", "not set"},
        {"open to others", "open to other users"},
        {"a link", "is a link"},
        {"a file", "not a folder"},
    };
    fs::path target = folder / "target";
    fs::create_directories(target);
    // The link's target is a folder that would be accepted by itself, so the "a link" row can only
    // be refused for being a link.
    chmod(target.c_str(), 0700);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path place = folder / "place";
        // Clears what the row before left. For a link this removes the link and not the target,
        // and the "unset" row leaves nothing at all.
        fs::remove_all(place);
        if (strcmp(row.name, "open to others") == 0) {
            fs::create_directories(place);
            // Set by chmod because the mode of a newly created folder depends on the umask, which
            // could already have closed it to others.
            chmod(place.c_str(), 0755);
        } else if (strcmp(row.name, "a link") == 0) {
            fs::create_directory_symlink(target, place);
        } else if (strcmp(row.name, "a file") == 0) {
            fclose(fopen(place.c_str(), "w"));
        }
        if (strcmp(row.name, "unset") == 0) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", place.c_str(), 1);
        }
        OsInstanceServer* server = nullptr;
        OsInstanceChannel* channel = nullptr;
        EXPECT_EQ(INSTANCE_UNAVAILABLE, claim(&server, &channel));
        EXPECT_NE(std::string::npos, lastWhy.find(row.reason)) << lastWhy;
        EXPECT_EQ(nullptr, server);
        EXPECT_EQ(nullptr, channel);
    }
}

// What one start sends and the first reads back, over a real endpoint.
struct Exchange {
    OsInstanceServer* server = nullptr;
    OsInstanceChannel* client = nullptr;
    OsInstanceChannel* accepted = nullptr;
};

class InstanceMessages : public InstanceEndpoints {
  protected:
    // The order matters: the base class makes the folder, the first claim serves, the second is
    // forwarded to it, and only then is there a connection to accept. TearDown goes the other way
    // and removes the folder last.
    void SetUp() override {
        InstanceEndpoints::SetUp();
        OsInstanceChannel* none = nullptr;
        ASSERT_EQ(INSTANCE_SERVE, claim(&exchange.server, &none)) << lastWhy;
        OsInstanceServer* other = nullptr;
        ASSERT_EQ(INSTANCE_FORWARD, claim(&other, &exchange.client)) << lastWhy;
        long user = -1;
        ASSERT_EQ(0, acceptInstanceStart(exchange.server, &exchange.accepted, &user));
    }
    void TearDown() override {
        closeInstanceChannel(exchange.client);
        closeInstanceChannel(exchange.accepted);
        releaseInstanceServer(exchange.server);
        InstanceEndpoints::TearDown();
    }
    Exchange exchange;
};

TEST_F(InstanceMessages, TextsArriveWholeWithEmptyOnesAndAnyBytes) {
    // The text with a zero byte is given its length of 3, as it would otherwise end at its first
    // byte. The empty texts, one of them between others, must keep their places in the count.
    const std::vector<std::string> texts = {
        "/home/user/documents", "", "a\xC3\xA9\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",     "", std::string("\x00\x01\xFF", 3),
        std::string(70000, 'x')};
    std::vector<InstanceText> frames;
    for (const std::string& text : texts) {
        // A frame only points into texts, so texts must stay unchanged until the message is
        // encoded.
        frames.push_back({text.data(), text.size()});
    }
    unsigned char* message = nullptr;
    size_t size = 0;
    ASSERT_EQ(0, encodeInstanceMessage(frames.data(), (int)(frames.size()), &message, &size));
    // Sent from a thread of its own: the message is larger than what the
    // socket holds unread.
    std::thread sender(
        [&] { EXPECT_EQ(0, sendInstanceBytes(exchange.client, message, size, 10000)); });
    InstanceMessage received;
    ASSERT_EQ(0, receiveInstanceMessage(exchange.accepted, 10000, &received));
    // The message may be freed only after the join, since the sender reads from it until its last
    // byte is out.
    sender.join();
    free(message);
    ASSERT_EQ((int)(texts.size()), received.count);
    for (size_t index = 0; index < texts.size(); index++) {
        SCOPED_TRACE(index);
        EXPECT_EQ(texts[index], std::string(received.texts[index], received.sizes[index]));
        // Two zero bytes follow each text and are not part of its size; for an empty text they are
        // bytes 0 and 1.
        EXPECT_EQ(0, received.texts[index][received.sizes[index]]);
        EXPECT_EQ(0, received.texts[index][received.sizes[index] + 1]);
    }
    releaseInstanceMessage(&received);
}

// Four bytes of a count, little-endian.
static std::string countBytes(uint32_t count) {
    std::string bytes;
    for (int index = 0; index < 4; index++) {
        // Shifting gives the same order on any host: 258 becomes 02 01 00 00.
        bytes += (char)((count >> (8 * index)) & 0xFF);
    }
    return bytes;
}

// A frame is a length and then that many bytes: "one" becomes 03 00 00 00 and its three letters. A
// message is the mark's frame, a frame holding the number of texts, then a frame for each text.
static std::string frame(const std::string& bytes) {
    return countBytes((uint32_t)(bytes.size())) + bytes;
}

TEST_F(InstanceMessages, OtherBytesOrTooMuchAreRefusedAndSilenceEndsTheWait) {
    struct Row {
        const char* name;
        std::string bytes;
        bool closeAfter;
        int result;
    };
    const std::string mark = frame(INSTANCE_MESSAGE_MARK);
    // The rows over a limit stop right after the number that breaks it and leave the channel open.
    // Getting -1 and not 1 shows that the number is refused as soon as it is read, without waiting
    // for the bytes it announces. The two "cut short" rows send the same bytes: a closed channel
    // gives -1, a silent one 1.
    const Row rows[] = {
        {"another mark", frame("javalaunch instance 2") + frame(countBytes(0)), false, -1},
        {"too many texts", mark + frame(countBytes(INSTANCE_TEXT_COUNT_LIMIT + 1)), false, -1},
        {"a text beyond the limit",
         mark + frame(countBytes(1)) + countBytes(INSTANCE_TEXT_LIMIT + 1), false, -1},
        {"cut short, then closed", mark + frame(countBytes(2)) + frame("one"), true, -1},
        {"cut short, then silent", mark + frame(countBytes(2)) + frame("one"), false, 1},
        {"nothing at all", "", false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row uses the pair from SetUp; each later one connects anew to the same server,
        // so no unread bytes carry over between rows.
        if (exchange.client == nullptr) {
            OsInstanceServer* other = nullptr;
            ASSERT_EQ(INSTANCE_FORWARD, claim(&other, &exchange.client)) << lastWhy;
            long user = -1;
            ASSERT_EQ(0, acceptInstanceStart(exchange.server, &exchange.accepted, &user));
        }
        ASSERT_EQ(0, sendInstanceBytes(exchange.client, row.bytes.data(), row.bytes.size(), 2000));
        if (row.closeAfter) {
            closeInstanceChannel(exchange.client);
            exchange.client = nullptr;
        }
        InstanceMessage received;
        EXPECT_EQ(row.result, receiveInstanceMessage(exchange.accepted, 200, &received));
        // A message that did not arrive leaves no texts behind, which is why received is not
        // released here.
        EXPECT_EQ(0, received.count);
        EXPECT_EQ(nullptr, received.texts);
        closeInstanceChannel(exchange.client);
        closeInstanceChannel(exchange.accepted);
        exchange.client = exchange.accepted = nullptr;
    }
}

TEST(InstanceMessageLimits, TooLargeAMessageIsNeverBuilt) {
    std::string big(INSTANCE_TEXT_LIMIT + 1, 'x');
    InstanceText text = {big.data(), big.size()};
    unsigned char* message = nullptr;
    size_t size = 0;
    EXPECT_EQ(-1, encodeInstanceMessage(&text, 1, &message, &size));
    EXPECT_EQ(nullptr, message);
    std::string part(INSTANCE_TEXT_LIMIT, 'x');
    // Each part is exactly as long as a text may be, so only the sum is too much. One more than
    // the whole quotient exceeds any limit: with 10 and 4 it would be 3 parts, 12 in all. The
    // parts share the same bytes, which keeps the test's own memory small.
    std::vector<InstanceText> parts(INSTANCE_MESSAGE_LIMIT / INSTANCE_TEXT_LIMIT + 1,
                                    InstanceText{part.data(), part.size()});
    EXPECT_EQ(-1, encodeInstanceMessage(parts.data(), (int)(parts.size()), &message, &size));
    EXPECT_EQ(nullptr, message);
}

// The Windows pipe's access rules as text: Wine keeps no access lists, so
// what they say is checked here, fact by fact.
TEST(InstancePipeAccess, AdmitsTheUserOrTheLogonSessionAlone) {
    struct Row {
        const char* name;
        const char* logonSid;
        const char* admitted;
    };
    const char* user = "S-1-5-21-1004336348-1177238915-682003330-1001";
    const Row rows[] = {
        {"one a user", nullptr, user},
        {"one a logon session", "S-1-5-5-0-429317", "S-1-5-5-0-429317"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null logon SID asks for the rules of one instance a user. With one, the user is still
        // the owner, but the single entry admits the logon session.
        char* text = instancePipeAccessText(user, row.logonSid);
        ASSERT_NE(nullptr, text);
        std::string rules = text;
        free(text);
        // Owned by the user; "P": no entry inherited from anywhere.
        EXPECT_EQ(0u, rules.find(std::string("O:") + user + "D:P(")) << rules;
        // One entry only, full access, for the one admitted.
        EXPECT_EQ(rules.find('('), rules.rfind('(')) << rules;
        // The fields of an entry are type, flags, rights, two object ids and the account; flags
        // and both ids are empty here, hence the runs of semicolons.
        EXPECT_NE(std::string::npos, rules.find(std::string("(A;;GA;;;") + row.admitted + ")"))
            << rules;
        // SDDL's short names for wide groups: everyone, authenticated users, built-in users,
        // anonymous, network and interactive logons.
        for (const char* other : {"WD", "AU", "BU", "AN", "NU", "IU"}) {
            EXPECT_EQ(std::string::npos, rules.find(std::string(";;;") + other + ")")) << other;
        }
    }
}
