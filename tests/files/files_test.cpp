// The file layer: a replacement leaves the new file whole and nothing beside it, also when it
// fails, and says which step failed; it follows a symbolic link to the file it leads to and
// replaces that file in its own folder, and refuses anything but a regular file, touching nothing;
// a whole file is read byte for byte, a missing one is told from one that cannot be read; a lock
// is held against every other taker until it is let go.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"

namespace {

namespace files = ktr7::files;
using files::Temporary;

class Files : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::TempDir() + "files_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(std::filesystem::create_directory(dir_));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Contents(const std::string &path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // A system's reason as the layer gives it: some text, without the line end and full stop
    // that Windows' own texts carry.
    static void ExpectReason(const std::string &reason) {
        ASSERT_FALSE(reason.empty());
        EXPECT_EQ(std::string(".\r\n ").find(reason.back()), std::string::npos) << reason;
    }

    std::string dir_;
};

constexpr Temporary kBothTemporaries[] = {Temporary::kSuffixed, Temporary::kHidden};

TEST_F(Files, AReplacementLeavesTheNewTextWholeAndNothingBesideIt) {
    const std::string path = Path("state.json");
    const std::string binary("line\r\nzero \0 byte\n", 18);  // written as it is, on Windows too
    for (const Temporary temporary : kBothTemporaries) {
        EXPECT_FALSE(
            files::ReplaceWholeFile(path, "first, and longer than the second\n", temporary));
        EXPECT_FALSE(files::ReplaceWholeFile(path, binary, temporary));
        EXPECT_EQ(Contents(path), binary);
        EXPECT_EQ(Names(), std::vector<std::string>{"state.json"});
    }
}

TEST_F(Files, AFailedReplacementNamesTheTemporaryItCouldNotWriteAndLeavesNothing) {
    const std::string path = Path("missing/ktr7.prom");
    const auto suffixed = files::ReplaceWholeFile(path, "text\n", Temporary::kSuffixed);
    ASSERT_TRUE(suffixed);
    EXPECT_EQ(suffixed->temporary, path + ".tmp");
    ExpectReason(suffixed->reason);

    // Hidden, in the same folder, and never taken for a file that ends in .prom.
    const auto hidden = files::ReplaceWholeFile(path, "text\n", Temporary::kHidden);
    ASSERT_TRUE(hidden);
    const std::string start = Path("missing/.ktr7.prom.");
    EXPECT_EQ(hidden->temporary.rfind(start, 0), 0u) << hidden->temporary;
    EXPECT_EQ(hidden->temporary.substr(hidden->temporary.size() - 4), ".tmp");
    ExpectReason(hidden->reason);
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(Files, ARenameThatFailsIsToldFromAWriteAndTheTemporaryGoes) {
    // A folder in the file's place: the temporary is written, the rename over the folder fails.
    const std::string path = Path("taken");
    ASSERT_TRUE(std::filesystem::create_directory(path));
    ASSERT_TRUE(std::filesystem::create_directory(path + "/inside"));
    for (const Temporary temporary : kBothTemporaries) {
        const auto failure = files::ReplaceWholeFile(path, "text\n", temporary);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->temporary, "");
        ExpectReason(failure->reason);
        EXPECT_EQ(Names(), std::vector<std::string>{"taken"});
        EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
    }
}

#ifndef _WIN32
TEST_F(Files, ALinkIsFollowedAndItsTargetReplacedInItsOwnFolder) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::create_directory(Path("managed")));
    ASSERT_TRUE(fs::create_directory(Path("metrics")));
    std::ofstream(Path("managed/ktr7.prom")) << "old\n";
    struct Case {
        const char *what;
        std::string link;  // in metrics/
        std::string target;
        std::string replaced;  // the file that receives the text
    };
    const Case cases[] = {
        {"relative, from the link's folder", "relative.prom", "../managed/ktr7.prom",
         Path("metrics/../managed/ktr7.prom")},
        {"absolute", "absolute.prom", Path("managed/ktr7.prom"), Path("managed/ktr7.prom")},
        {"a link to a link", "chain.prom", "relative.prom", Path("metrics/../managed/ktr7.prom")},
        {"to a file not there yet", "new.prom", "../managed/new.prom",
         Path("metrics/../managed/new.prom")},
    };
    for (const Case &c : cases) {
        const std::string link = Path("metrics/" + c.link);
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0) << c.what;
        std::string why;
        EXPECT_EQ(files::ReplacedFile(link, why).value_or(why), c.replaced) << c.what;
        for (const Temporary temporary : kBothTemporaries) {
            const std::string text = std::string(c.what) + "\n";
            EXPECT_FALSE(files::ReplaceWholeFile(link, text, temporary)) << c.what;
            EXPECT_TRUE(fs::is_symlink(link)) << c.what;  // the link stays
            EXPECT_EQ(Contents(c.replaced), text) << c.what;
        }
    }
    // Each temporary went where its file is, and none is left.
    std::vector<std::string> managed;
    for (const auto &entry : fs::directory_iterator(Path("managed")))
        managed.push_back(entry.path().filename().string());
    std::sort(managed.begin(), managed.end());
    EXPECT_EQ(managed, (std::vector<std::string>{"ktr7.prom", "new.prom"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("metrics")), fs::directory_iterator()), 4);
}

TEST_F(Files, AnythingButARegularFileIsRefusedAndLeftAsItWas) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::create_directory(Path("folder")));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = Path("socket");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // A device node of our own where we may make one (as root); a link to /dev/null anyway.
    const bool device = ::mknod(Path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    ASSERT_EQ(::symlink("/dev/null", Path("to-device").c_str()), 0);
    ASSERT_EQ(::symlink("fifo", Path("to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b", Path("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", Path("loop-b").c_str()), 0);

    struct Case {
        std::string name;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"folder", "it is a folder, not a regular file"},
        {"fifo", "it is a FIFO, not a regular file"},
        {"socket", "it is a socket, not a regular file"},
        {"to-device", "'/dev/null' is a character device, not a regular file"},
        {"to-fifo", "'" + Path("fifo") + "' is a FIFO, not a regular file"},
        {"loop-a", "Too many levels of symbolic links"},
    };
    if (device) cases.push_back({"null", "it is a character device, not a regular file"});
    const auto before = Names();
    for (const Case &c : cases) {
        const std::string path = Path(c.name);
        struct stat status_before {};
        ASSERT_EQ(::lstat(path.c_str(), &status_before), 0) << c.name;
        for (const Temporary temporary : kBothTemporaries) {
            const auto failure = files::ReplaceWholeFile(path, "text\n", temporary);
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(failure->temporary, "") << c.name;
            EXPECT_EQ(failure->reason, c.reason) << c.name;
        }
        struct stat status_after {};
        ASSERT_EQ(::lstat(path.c_str(), &status_after), 0) << c.name;
        EXPECT_EQ(status_after.st_mode, status_before.st_mode) << c.name;
        EXPECT_EQ(status_after.st_ino, status_before.st_ino) << c.name;
    }
    EXPECT_EQ(Names(), before);  // nothing written beside them
    ::close(server);
    if (!device) GTEST_SKIP() << "a device node of its own needs root; only a link to one tried";
}
#endif

TEST_F(Files, AWholeFileIsReadByteForByteAndAMissingOneIsToldApart) {
    const std::string binary("a\r\nb\0c", 6);
    std::ofstream(Path("file"), std::ios::binary) << binary;
    std::string text = "before";
    std::string why;
    EXPECT_EQ(files::ReadWholeFile(Path("file"), text, why), files::ReadOutcome::kRead);
    EXPECT_EQ(text, binary);

    struct Case {
        std::string path;
        files::ReadOutcome outcome;
    };
    for (const Case &c : {Case{Path("absent"), files::ReadOutcome::kMissing},
                          Case{dir_, files::ReadOutcome::kFailed}}) {
        text = "before";
        why.clear();
        EXPECT_EQ(files::ReadWholeFile(c.path, text, why), c.outcome) << c.path;
        EXPECT_EQ(text, "before");  // left as it was
        ExpectReason(why);
    }
}

TEST_F(Files, ALockIsRefusedToEveryOtherTakerUntilItIsLetGo) {
    const std::string path = Path("state.lock");
    bool in_use = true;
    std::string why;
    auto first = files::FileLock::Take(path, in_use, why);
    ASSERT_TRUE(first) << why;
    EXPECT_FALSE(in_use);

    EXPECT_FALSE(files::FileLock::Take(path, in_use, why));  // a second one, in this process too
    EXPECT_TRUE(in_use);

    first.reset();
    auto again = files::FileLock::Take(path, in_use, why);
    EXPECT_TRUE(again) << why;

    why.clear();
    EXPECT_FALSE(files::FileLock::Take(Path("missing/state.lock"), in_use, why));
    EXPECT_FALSE(in_use);  // not in use: it cannot be made
    ExpectReason(why);
}

}  // namespace
