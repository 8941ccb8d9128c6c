// The device server's exchanges with the shared adapter, on the simulated backplane: outcomes and
// their texts, the presence check before the first exchange and after a failure, the port opened
// until it opens, the flush after a failure, and exchanges of many threads that never interleave.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exchange.h"
#include "instance.h"
#include "quantities.h"
#include "support/adapter_config.h"

namespace {

using ktr7::Info;
using ktr7::Quantity;
using ktr7ds::DeviceLink;
using ktr7ds::Health;
using ktr7ds::Outcome;
using ktr7ds::SharedAdapter;

// A fresh simulated backplane, not yet opened, configured by the adapter variables given.
void Configure(const std::map<std::string, std::string> &variables = {}) {
    ostrel::ResetInstance(testsupport::ConfigFrom(variables));
}

Outcome ReadTemperature(DeviceLink &link) {
    ktr7::Reading reading;
    return link.Read(Info(Quantity::kTemperature), reading);
}

TEST(ParseSlot, TakesDecimalSlotsOnly) {
    const std::vector<std::pair<const char *, std::optional<uint8_t>>> cases = {
        {"0", 0},
        {"5", 5},
        {"255", 255},
        {"007", 7},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5x", std::nullopt},
        {"0x05", std::nullopt},
        {"1000", std::nullopt},
    };
    for (const auto &[text, slot] : cases)
        EXPECT_EQ(ktr7ds::ParseSlot(text), slot) << text;
}

TEST(DeviceLink, ReadsAndWritesThroughTheQuantityTable) {
    Configure();
    SharedAdapter adapter;
    DeviceLink link(adapter, 0);
    EXPECT_EQ(link.Last().health, Health::kAbsent) << "unchecked before the first exchange";

    ASSERT_TRUE(link.Write(Info(Quantity::kLaserIntensity), 12.5).ok());
    ktr7::Reading reading;
    ASSERT_TRUE(link.Read(Info(Quantity::kLaserIntensity), reading).ok());
    EXPECT_DOUBLE_EQ(reading.number, 12.5);
    EXPECT_TRUE(link.Last().ok());
}

TEST(DeviceLink, AFailedCallNamesTheFunctionWithTheAdapterTextsAndTheNextAccessRecovers) {
    Configure({{"OSTREL_FAULT", "receive:0x08@2"},
               {"OSTREL_FAULT_MESSAGE", "Bus glitch"},
               {"OSTREL_FAULT_IO_MESSAGE", "line stuck"}});
    SharedAdapter adapter;
    DeviceLink link(adapter, 0);
    ASSERT_TRUE(ReadTemperature(link).ok());

    const Outcome failed = ReadTemperature(link);
    EXPECT_EQ(failed.health, Health::kFailed);
    EXPECT_EQ(failed.text, "Error at KTR_7_GetTemp: Bus glitch, I/O Error Message: line stuck");
    EXPECT_EQ(link.Last().text, failed.text);

    EXPECT_TRUE(ReadTemperature(link).ok()) << "no restart needed once the device answers";
    EXPECT_TRUE(link.Last().ok());
}

TEST(DeviceLink, AFailureFlushesTheAdapter) {
    char trace[] = "/tmp/ktr7ds_exchange_traceXXXXXX";
    const int fd = mkstemp(trace);
    ASSERT_GE(fd, 0);
    close(fd);
    Configure({{"OSTREL_FAULT", "send:0x08@1"}, {"OSTREL_TRACE", trace}});
    {
        SharedAdapter adapter;
        DeviceLink link(adapter, 0);
        bool present = false;
        ASSERT_TRUE(link.Check(present).ok());
        EXPECT_EQ(ReadTemperature(link).health, Health::kFailed);
    }
    Configure();  // closes the trace
    std::ifstream file(trace);
    std::stringstream lines;
    lines << file.rdbuf();
    std::remove(trace);
    const std::string text = lines.str();
    const auto failed = text.find("\t-99\t");
    ASSERT_NE(failed, std::string::npos) << text;
    EXPECT_NE(text.find("Ostrel_Flush_LPT()\t0\t", failed), std::string::npos) << text;
}

TEST(DeviceLink, AnEmptySlotIsAbsentNotAFailedCommand) {
    Configure({{"OSTREL_SIM_SLOT", "0"}});
    SharedAdapter adapter;
    DeviceLink empty(adapter, 5);
    const Outcome read = ReadTemperature(empty);
    EXPECT_EQ(read.health, Health::kAbsent);
    EXPECT_EQ(read.text, "no KTR-7 at slot 5");

    bool present = true;
    EXPECT_EQ(empty.Check(present).health, Health::kAbsent);
    EXPECT_FALSE(present);
    EXPECT_TRUE(empty.Flush().ok());
    EXPECT_EQ(empty.Last().health, Health::kAbsent) << "a flush proves nothing about the device";

    DeviceLink occupied(adapter, 0);
    EXPECT_TRUE(occupied.Check(present).ok());
    EXPECT_TRUE(present);
    EXPECT_TRUE(ReadTemperature(occupied).ok()) << "the slot is selected for every exchange";
}

TEST(DeviceLink, APortThatDidNotOpenIsOpenedOnTheNextAccess) {
    Configure({{"OSTREL_FAULT", "open@1"}, {"OSTREL_FAULT_IO_MESSAGE", "port busy"}});
    SharedAdapter adapter;
    DeviceLink link(adapter, 0);
    EXPECT_EQ(ReadTemperature(link).text,
              "Error at Ostrel_Open: Injected fault, I/O Error Message: port busy");
    EXPECT_TRUE(ReadTemperature(link).ok());
}

TEST(DeviceLink, AFailedFlushIsTheDevicesFailure) {
    Configure({{"OSTREL_FAULT", "flush@1"}});
    SharedAdapter adapter;
    DeviceLink link(adapter, 0);
    ASSERT_TRUE(ReadTemperature(link).ok());
    EXPECT_EQ(link.Flush().health, Health::kFailed);
    EXPECT_EQ(link.Last().health, Health::kFailed);
}

// The simulated adapter refuses a receive whose send another thread made, or that another send
// followed: reads of devices in several threads fail unless each runs whole under the lock.
// With the bus emulated every call takes its bus time, so that threads queue at the adapter and
// without the lock one thread's send would slip between another's send and receive.
TEST(DeviceLink, ExchangesOfManyThreadsAndDevicesNeverInterleave) {
    Configure({{"OSTREL_BUS_KHZ", "400"}});
    SharedAdapter adapter;
    DeviceLink first(adapter, 0);
    DeviceLink second(adapter, 0);
    constexpr std::size_t kThreads = 4;
    constexpr int kExchanges = 200;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    std::atomic<std::size_t> waiting{kThreads};
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            DeviceLink &link = t % 2 == 0 ? first : second;
            // All threads start together, so that their exchanges overlap.
            --waiting;
            while (waiting > 0)
                std::this_thread::yield();
            for (int i = 0; i < kExchanges && failures[t].empty(); ++i) {
                ktr7::Reading reading;
                const Outcome outcome =
                    i % 4 == 0 ? link.Write(Info(Quantity::kDecoderXPlain), t % 2 == 0 ? 0.0 : 1.0)
                               : link.Read(Info(Quantity::kUptime), reading);
                if (!outcome.ok()) failures[t] = outcome.text;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &failure : failures)
        EXPECT_EQ(failure, "");
}

}  // namespace
