// The stand-in adapter called from two threads: every call is atomic, a read transaction belongs
// to the thread whose send opened it, and each thread fetches its own error texts. CI runs these
// under ThreadSanitizer too, which sees any state the adapter leaves unguarded.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KTR-7.h"
#include "Ostrel.h"
#include "instance.h"

namespace {

// Results of the host's own checks, apart from every adapter result.
constexpr int32_t kWrongValue = -1000;
constexpr int32_t kBackwards = -1001;

class AdapterThreads : public testing::Test {
  protected:
    void SetUp() override {
        ostrel::ResetInstance(ostrel::Config{});
        ASSERT_EQ(Ostrel_Open(), ostrel::kOk);
    }

    static int32_t SendCode(uint8_t code) { return Ostrel_Send(1, &code, 1, 0); }

    // The calling thread's two error texts.
    static std::string Texts() {
        const char *io = Ostrel_IO_ErrorMessage();
        const char *message = Ostrel_ErrorMessage();
        return std::string(message) + " / " + io;
    }

    // Runs body on a thread of its own, to its end.
    static void OnOtherThread(const std::function<void()> &body) { std::thread(body).join(); }
};

TEST_F(AdapterThreads, AReceiveBelongsToTheThreadWhoseSendOpenedTheTransaction) {
    uint8_t answer[6];
    ASSERT_EQ(SendCode(0x05), ostrel::kOk);
    int32_t result = 0;
    std::string texts;
    OnOtherThread([&] {
        uint8_t stolen[6];
        result = Ostrel_Receive(1, stolen, 6, 1);
        texts = Texts();
    });
    EXPECT_EQ(result, ostrel::kNoReadPending);
    EXPECT_EQ(texts,
              "No read transaction under way / Ostrel_Receive: the read transaction under way "
              "was opened by another thread");
    EXPECT_EQ(Texts(), "No error / No error");  // the other thread's failure, not ours
    EXPECT_EQ(Ostrel_Receive(1, answer, 6, 1),
              ostrel::kOk);  // the transaction was left to its owner

    // Another thread's send ends the transaction, and its own goes to nobody else.
    ASSERT_EQ(SendCode(0x05), ostrel::kOk);
    OnOtherThread([&] { result = SendCode(0x00); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Ostrel_Receive(1, answer, 2, 1), ostrel::kNoReadPending);
}

TEST_F(AdapterThreads, EachThreadKeepsItsOwnErrorTextsUntilItsNextFailure) {
    ASSERT_EQ(SendCode(0x42), ostrel::kUnknownCode);
    const char *io = Ostrel_IO_ErrorMessage();
    const char *message = Ostrel_ErrorMessage();
    const std::string ours = "Unknown command code / the KTR-7 does not know command code 0x42";

    std::string theirs;
    OnOtherThread([&] {
        EXPECT_EQ(Texts(), "No error / No error");
        EXPECT_EQ(Ostrel_Flush_LPT(), ostrel::kOk);
        EXPECT_EQ(Ostrel_SetSlot(9, 1, 0), ostrel::kOk);
        EXPECT_EQ(SendCode(0x05), ostrel::kNoAcknowledge);
        theirs = Texts();
    });
    EXPECT_EQ(theirs, "No acknowledge / no device answers at QMB slot 9");
    // The texts fetched before, still in place, and fetched again.
    EXPECT_EQ(std::string(message) + " / " + io, ours);
    EXPECT_EQ(Texts(), ours);
}

// Without a lock of the host's, the two threads' transactions interleave: each receive then
// either gets the answer to its own thread's code or is refused, never the other thread's.
TEST_F(AdapterThreads, WithoutAHostLockAReceiveGetsItsOwnAnswerOrIsRefused) {
    struct Reader {
        uint8_t code;
        std::vector<uint8_t> answer;  // the simulated device's, 2 bytes
    };
    const std::vector<Reader> readers = {
        {0x00, {0x58, 0x96}},
        {0x03, {0x03, 0x02}},
    };
    std::vector<std::vector<std::string>> wrong(readers.size());
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < readers.size(); ++r) {
        threads.emplace_back([&, r] {
            const Reader &reader = readers[r];
            for (int i = 0; i < 2000; ++i) {
                std::vector<uint8_t> answer(2, 0xAA);
                if (SendCode(reader.code) != ostrel::kOk) {
                    wrong[r].push_back("send: " + Texts());
                    continue;
                }
                const int32_t result = Ostrel_Receive(1, answer.data(), 2, 1);
                if (result == ostrel::kOk && answer == reader.answer) continue;
                if (result == ostrel::kNoReadPending &&
                    Texts().rfind("No read transaction under way / ", 0) == 0) {
                    continue;
                }
                wrong[r].push_back("receive " + std::to_string(result) + ": " + Texts() + ", " +
                                   std::to_string(answer[0]) + " " + std::to_string(answer[1]));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t r = 0; r < readers.size(); ++r) {
        EXPECT_EQ(wrong[r], std::vector<std::string>{}) << "code " << int{readers[r].code};
    }
}

// A host that holds one lock around each whole device-library call and the error-text fetch
// after a failure, as docs/library.md shows, gets every call right from any thread.
TEST_F(AdapterThreads, WithAHostLockEveryLibraryCallSucceeds) {
    std::mutex device;
    std::vector<std::string> failures;
    auto call = [&](const char *name, const std::function<int32_t()> &body) {
        const std::lock_guard<std::mutex> lock(device);
        if (const int32_t result = body(); result != ostrel::kOk) {
            failures.push_back(std::string(name) + " " + std::to_string(result) + ": " + Texts());
        }
    };
    std::thread setter([&] {
        for (int i = 0; i < 500; ++i) {
            const float percent = static_cast<float>(1 + i % 100);
            call("KTR_7_SetLaserIntensity", [&] { return KTR_7_SetLaserIntensity(percent); });
            call("KTR_7_GetLaserIntensity", [&] {
                float read = 0.0f;
                const int32_t result = KTR_7_GetLaserIntensity(&read);
                return result != ostrel::kOk ? result : read == percent ? ostrel::kOk : kWrongValue;
            });
        }
    });
    std::thread reader([&] {
        double last = 0.0;
        for (int i = 0; i < 500; ++i) {
            call("KTR_7_GetUptime", [&] {
                double seconds = -1.0;
                const int32_t result = KTR_7_GetUptime(&seconds);
                const bool forward = seconds >= last;
                last = seconds;
                return result != ostrel::kOk ? result : forward ? ostrel::kOk : kBackwards;
            });
        }
    });
    setter.join();
    reader.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
