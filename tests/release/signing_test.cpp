// The flow a publisher follows to ship a signed launcher: a code-signing
// certificate from a CA of the test's own (made with openssl), sign with
// osslsigncode, give the launcher its command line with launchline (which
// warns that the signature no longer holds), sign again, verify.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "tests/release/release_commands.h"
#include "tests/support/other_builds.h"
#include "tools/launchline/image/image.h"

namespace {

const std::string work = SIGNING_TEST_WORK_DIR;

// The test CA and a publisher certificate it issued for code signing.
const char certificateConfig[] = R"([req]
distinguished_name = name
prompt = no
[name]
CN = Release Test Root
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[publisher]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

class Signing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (OPENSSL_PROGRAM[0] == '\0' || OSSLSIGNCODE_PROGRAM[0] == '\0')
            GTEST_SKIP() << "needs openssl and osslsigncode (make dist-deps installs them)";
        NEED_BUILT_FILE(SIGNING_TEST_LAUNCHER, "make windows");
        directory = freshDirectory(work + "/" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        makeCertificates(directory, "Release Test Root", "");
    }

    // ca.pem, publisher.p12 (password "secret") under dir; the publisher's
    // subject gets the suffix.
    void makeCertificates(const std::string& dir, const std::string& root,
                          const std::string& suffix) {
        FILE* config = fopen((dir + "/certificates.cnf").c_str(), "w");
        ASSERT_NE(config, nullptr);
        fputs(certificateConfig, config);
        fclose(config);
        std::string cnf = dir + "/certificates.cnf";
        run({OPENSSL_PROGRAM, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=" + root, "-config", cnf, "-extensions", "root", "-keyout",
             dir + "/ca.key", "-out", dir + "/ca.pem"});
        run({OPENSSL_PROGRAM, "req", "-newkey", "rsa:2048", "-nodes", "-subj",
             "/CN=Release Test Publisher" + suffix, "-keyout", dir + "/publisher.key", "-out",
             dir + "/publisher.csr"});
        run({OPENSSL_PROGRAM, "x509", "-req", "-in", dir + "/publisher.csr", "-CA", dir + "/ca.pem",
             "-CAkey", dir + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", cnf,
             "-extensions", "publisher", "-out", dir + "/publisher.pem"});
        run({OPENSSL_PROGRAM, "pkcs12", "-export", "-inkey", dir + "/publisher.key", "-in",
             dir + "/publisher.pem", "-certfile", dir + "/ca.pem", "-passout", "pass:secret",
             "-out", dir + "/publisher.p12"});
    }

    std::string run(const std::vector<std::string>& argv, int expected = 0) {
        std::string output;
        int status = runCommand(argv, &output);
        EXPECT_EQ(status, expected) << argv[0] << " " << argv[1] << ":\n" << output;
        return output;
    }

    void sign(const std::string& in, const std::string& out) {
        // The password from a file, as the documented flow does: -pass would
        // show it to anyone listing the processes.
        std::string password = directory + "/password.txt";
        FILE* file = fopen(password.c_str(), "w");
        ASSERT_NE(file, nullptr) << password;
        fputs("secret\n", file);
        fclose(file);
        chmod(password.c_str(), 0600);
        run({OSSLSIGNCODE_PROGRAM, "sign", "-pkcs12", directory + "/publisher.p12", "-readpass",
             password, "-n", "Release Test", "-h", "sha256", "-in", in, "-out", out});
    }

    // osslsigncode's status: 0 when the signature holds with ca as the
    // trusted root.
    int verify(const std::string& file, const std::string& ca, std::string* output) {
        return runCommand({OSSLSIGNCODE_PROGRAM, "verify", "-CAfile", ca, "-in", file}, output);
    }

    std::string directory;
};

TEST_F(Signing, StampingInvalidatesTheSignatureAndSigningAgainMakesItHold) {
    std::string unsignedCopy = directory + "/launcher.exe";
    run({"cp", SIGNING_TEST_LAUNCHER, unsignedCopy});
    std::string signedFile = directory + "/signed.exe";
    sign(unsignedCopy, signedFile);
    std::string output;
    ASSERT_EQ(verify(signedFile, directory + "/ca.pem", &output), 0) << output;
    EXPECT_NE(output.find("Signature verification: ok"), std::string::npos) << output;

    // The stamp changes signed bytes: launchline says so, and it is true.
    std::string stamped = run({LAUNCHLINE_PROGRAM, "set", signedFile, "-cp app.jar demo.Main"});
    EXPECT_NE(stamped.find("warning: this Windows executable carries a signature; the new command "
                           "line invalidates it, so sign the file again"),
              std::string::npos)
        << stamped;
    EXPECT_NE(verify(signedFile, directory + "/ca.pem", &output), 0) << output;
    EXPECT_NE(output.find("MISMATCH"), std::string::npos) << output;

    // Signed again: one signature, over the new line.
    std::string resigned = directory + "/resigned.exe";
    sign(signedFile, resigned);
    ASSERT_EQ(verify(resigned, directory + "/ca.pem", &output), 0) << output;
    EXPECT_NE(output.find("Number of verified signatures: 1"), std::string::npos) << output;
    EXPECT_EQ(run({LAUNCHLINE_PROGRAM, "show", resigned}), "-cp app.jar demo.Main\n");
    EXPECT_EQ(output.find("MISMATCH"), std::string::npos) << output;
    // The header checksum the signer leaves is the image's true one.
    std::string image = readFile(resigned);
    const unsigned char* bytes = (const unsigned char*)image.data();
    size_t checksumAt = 0;
    ASSERT_EQ(findPeChecksum(bytes, image.size(), &checksumAt), 0);
    uint32_t stored = (uint32_t)bytes[checksumAt] | (uint32_t)bytes[checksumAt + 1] << 8 |
                      (uint32_t)bytes[checksumAt + 2] << 16 | (uint32_t)bytes[checksumAt + 3] << 24;
    EXPECT_EQ(stored, computePeChecksum(bytes, image.size(), checksumAt));
}

TEST_F(Signing, UnsignedStampingDoesNotWarn) {
    std::string copy = directory + "/launcher.exe";
    run({"cp", SIGNING_TEST_LAUNCHER, copy});
    std::string output = run({LAUNCHLINE_PROGRAM, "set", copy, "-cp app.jar demo.Main"});
    EXPECT_EQ(output.find("signature"), std::string::npos) << output;
    EXPECT_NE(verify(copy, directory + "/ca.pem", &output), 0) << "an unsigned file verified";
}

TEST_F(Signing, ASignatureFromAnotherRootDoesNotVerify) {
    std::string copy = directory + "/launcher.exe";
    run({"cp", SIGNING_TEST_LAUNCHER, copy});
    std::string signedFile = directory + "/signed.exe";
    sign(copy, signedFile);
    std::string other = freshDirectory(directory + "/other");
    makeCertificates(other, "Some Other Root", " Elsewhere");
    std::string output;
    EXPECT_NE(verify(signedFile, other + "/ca.pem", &output), 0) << output;
    EXPECT_EQ(verify(signedFile, directory + "/ca.pem", &output), 0) << output;
}

// The installer is signed the same way: the package of a folder made by
// launchline bundle around the 64-bit launcher verifies once signed, and
// fails to once a byte of it changes.
TEST_F(Signing, AnInstallerSignedVerifiesAndAChangedOneDoesNot) {
    if (WIXL_PROGRAM[0] == '\0')
        GTEST_SKIP() << "needs wixl (make deps installs it)";
    std::string runtime = directory + "/runtime";
    run({"mkdir", "-p", runtime + "/bin/server"});
    run({"cp", SIGNING_TEST_LAUNCHER, runtime + "/bin/server/jvm.dll"});
    run({"cp", SIGNING_TEST_LAUNCHER, directory + "/app.jar"});
    run({LAUNCHLINE_PROGRAM, "bundle", "--runtime", runtime, "--main", "demo.Main", "--name",
         "MyApp", "--output", directory + "/MyApp", "--launcher", SIGNING_TEST_LAUNCHER,
         "--adapter", SIGNING_TEST_LAUNCHER, directory + "/app.jar"});
    std::string package = directory + "/MyApp.msi";
    run({LAUNCHLINE_PROGRAM, "installer", directory + "/MyApp", "--name", "MyApp", "--version",
         "1.0.0", "--publisher", "Release Test", "--output", package});
    std::string signedPackage = directory + "/MyApp-signed.msi";
    sign(package, signedPackage);
    std::string output;
    ASSERT_EQ(verify(signedPackage, directory + "/ca.pem", &output), 0) << output;
    EXPECT_NE(output.find("Signature verification: ok"), std::string::npos) << output;
    EXPECT_NE(verify(package, directory + "/ca.pem", &output), 0) << "an unsigned package verified";

    // The signed content: a byte of the embedded cabinet changed.
    std::string bytes = readFile(signedPackage);
    size_t cabinet = bytes.find("MSCF");
    ASSERT_NE(cabinet, std::string::npos);
    bytes[cabinet + 200] ^= 0x55;
    std::string changed = directory + "/MyApp-changed.msi";
    FILE* file = fopen(changed.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    EXPECT_NE(verify(changed, directory + "/ca.pem", &output), 0) << output;
}

} // namespace
