// KTR-7-Test.exe with its keys and entries from a pipe or a file instead of the console: every
// byte is a key, an entry is read from the same input without being shown, and the end of the
// input ends the program like Esc; input that cannot be read, or output that cannot be written,
// ends it with status 3 and one line on standard error. The program runs as a child process on
// the simulated adapter in quiet mode, its output into a file that is compared byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "support/windows_child.h"

namespace {

const char kProgram[] = KTR7_TEST_PROGRAM;
// The C runtime writes a line end to a file or a pipe as CR LF.
const std::string kVersionLine = "Firmware version: 2-03\r\n";
const std::string kSlotPrompt = "Enter the new QMB slot number: ";
const std::string kSlot5Line = "QMB slot number: 05h (5)\r\n";

using testsupport::TempPath;

// KTR-7-Test.exe in quiet mode, its keys from input.
class Child : public testsupport::WindowsChild {
  public:
    explicit Child(HANDLE input, HANDLE standard_output = nullptr)
        : WindowsChild(kProgram, "KTR-7-Test.exe -q", input, standard_output) {}
};

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    Pipe() { CreatePipe(&read, &write, nullptr, 0); }
};

void WriteAll(HANDLE handle, const std::string &bytes) {
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

enum class Source { kPipe, kFile };
const Source kSources[] = {
    Source::kPipe,
    Source::kFile,
};

// Standard input holding the bytes, already complete: a pipe whose writer has closed it, or a
// file.
HANDLE InputHolding(Source source, const std::string &bytes) {
    if (source == Source::kPipe) {
        Pipe pipe;
        WriteAll(pipe.write, bytes);
        CloseHandle(pipe.write);
        return pipe.read;
    }
    const std::string path = TempPath("in");
    std::ofstream(path, std::ios::binary) << bytes;
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

struct Case {
    const char *name;
    std::string input;
    std::string output;
};

void PrintTo(const Case &test, std::ostream *out) {
    *out << test.name;
}

class KeysFromInput : public testing::TestWithParam<std::tuple<Case, Source>> {};

TEST_P(KeysFromInput, RunsEachByteAsAKeyAndEndsWithTheInput) {
    const auto &[test, source] = GetParam();
    Child child(InputHolding(source, test.input));
    ASSERT_TRUE(child.started()) << kProgram;
    EXPECT_EQ(child.Wait(), 0) << "still running or failed; output so far:\n" << child.Output();
    EXPECT_EQ(child.Output(), test.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysFromInput,
    testing::Combine(testing::Values(Case{"EscEnds", "v\x1bv", kVersionLine},
                                     Case{"EndOfInputEnds", "v", kVersionLine},
                                     Case{"EntryNotShown", "O5\no", kSlotPrompt + kSlot5Line},
                                     Case{"EntryWithCrLfAfterBlankLine", "O\r\n5\r\no\x1b",
                                          kSlotPrompt + kSlot5Line},
                                     Case{"EntryEndedByTheInput", "O5", kSlotPrompt},
                                     Case{"NulIsAKeyOfItsOwn", std::string("\0v", 2),
                                          kVersionLine}),
                     testing::ValuesIn(kSources)),
    [](const testing::TestParamInfo<std::tuple<Case, Source>> &test) {
        return std::string(std::get<0>(test.param).name) +
               (std::get<1>(test.param) == Source::kPipe ? "FromPipe" : "FromFile");
    });

// An open pipe with nothing in it is no end of the input: the program waits for the next key.
TEST(KeysFromOpenPipe, WaitForTheNextKeyUntilEsc) {
    Pipe pipe;
    Child child(pipe.read);
    ASSERT_TRUE(child.started()) << kProgram;
    WriteAll(pipe.write, "v");
    ASSERT_TRUE(child.OutputReaches(kVersionLine)) << child.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(child.Running());
    WriteAll(pipe.write, "O");
    ASSERT_TRUE(child.OutputReaches(kSlotPrompt)) << child.Output();
    WriteAll(pipe.write, "5\n");
    WriteAll(pipe.write, "o\x1b");
    EXPECT_EQ(child.Wait(), 0);
    CloseHandle(pipe.write);
    EXPECT_EQ(child.Output(), kVersionLine + kSlotPrompt + kSlot5Line);
}

// Standard output a pipe whose reader has gone, or standard input a folder, which cannot be read:
// the program ends with status 3 and one line on standard error that names the stream.
TEST(FailedStreams, EndTheProgramWithStatusThreeAndOneLine) {
    Pipe output_gone;
    CloseHandle(output_gone.read);
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const struct {
        HANDLE input;
        HANDLE output;  // nullptr: the file that takes standard error
        const char *line;
    } cases[] = {
        {InputHolding(Source::kPipe, "v"), output_gone.write,
         "KTR-7-Test: cannot write standard output: "},
        {CreateFileA(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
         nullptr, "KTR-7-Test: cannot read standard input: "},
    };
    for (const auto &c : cases) {
        Child child(c.input, c.output);
        ASSERT_TRUE(child.started()) << kProgram;
        EXPECT_EQ(child.Wait(), 3) << child.Output();
        const std::string errors = child.Output();
        EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;  // one line
    }
}

}  // namespace
