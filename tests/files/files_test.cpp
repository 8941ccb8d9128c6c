// The file layer: a replacement leaves the new file whole and nothing beside it, also when it
// fails, and says which step failed; a whole file is read byte for byte, a missing one is told
// from one that cannot be read; a lock is held against every other taker until it is let go.
#include <gtest/gtest.h>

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
