// The I2C backend of the stand-in adapter, driven through the adapter with a fake in place of
// i2c-dev's system calls: the messages each call puts on the bus, the held code of a read
// transaction, the slot-to-address mapping, the probe, and the error texts. Also the bus
// variables' parsing and the real system calls where they need no hardware.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Ostrel.h"
#include "i2c_bus.h"
#include "instance.h"
#include "support/adapter_config.h"
#include "support/trace_text.h"

namespace {

using ostrel::Adapter;
using ostrel::Config;
using ostrel::I2cConfig;

// One message of a transfer as the fake saw it; bytes are those of a write message.
struct Message {
    // The fields mirror those of an i2c_msg, so a transfer the fake recorded can be compared with
    // one a test builds from WriteOf and ReadOf.
    uint16_t addr;
    uint16_t flags;
    // For a read message this is the length asked for; bytes then stay empty, because the fake
    // records only what a write message carries.
    uint16_t len;
    std::vector<uint8_t> bytes;

    // All four fields must match, so EXPECT_EQ on whole vectors of transfers catches a wrong
    // address, a lost I2C_M_RD flag, a wrong length or a wrong byte.
    bool operator==(const Message &other) const {
        return addr == other.addr && flags == other.flags && len == other.len &&
               bytes == other.bytes;
    }
};

// googletest finds this printer by argument-dependent lookup and uses it in failure output. The
// address and flags are printed in hex and the length in decimal.
void PrintTo(const Message &m, std::ostream *os) {
    *os << "{addr 0x" << std::hex << m.addr << ", flags 0x" << m.flags << std::dec << ", len "
        << m.len << ", bytes [";
    // int{b} makes each byte print as a number; a uint8_t on its own would go to the stream as a
    // character.
    for (const uint8_t b : m.bytes)
        *os << ' ' << int{b};
    *os << " ]}";
}

using Messages = std::vector<Message>;  // one transfer

// A write message's length comes from its bytes: WriteOf(0x20, {0x0E, 0x01}) gives {0x20, 0, 2,
// [14 1]}. With no bytes it gives the zero-length write that the probe expects.
Message WriteOf(uint16_t addr, std::vector<uint8_t> bytes) {
    const auto len = static_cast<uint16_t>(bytes.size());
    return {addr, 0, len, std::move(bytes)};
}
// A read carries I2C_M_RD and no bytes, the same shape in which FakeI2c::Transfer records a read.
Message ReadOf(uint16_t addr, uint16_t len) {
    return {addr, I2C_M_RD, len, {}};
}

// The descriptor the fake's Open hands out by default. Functionality and Transfer check that they
// are called with it, and the close tests compare closed against it.
constexpr int kFd = 7;

// i2c-dev as the backend sees it: scripted results, every call recorded.
class FakeI2c final : public ostrel::I2cSystem {
  public:
    int open_result = kFd;
    // 0 means the ioctl succeeded and funcs is reported as the mask; a negative errno makes the
    // call fail and leaves the mask as it was.
    int funcs_result = 0;
    unsigned long funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_QUICK;
    // Each transfer takes the front value and returns it unchanged. A negative errno or a count
    // below the number of messages imitates the bus's failures.
    std::deque<int> results;      // of the next transfers; when empty, all messages went
    // Byte b of every read message gets answer[b]. A 16-byte read with a 6-byte answer therefore
    // receives 0xEE in bytes 6 to 15.
    std::vector<uint8_t> answer;  // what read messages receive, then 0xEE

    // What the backend did, so that a test can check which device it opened, what it closed and
    // the messages of each transfer.
    std::vector<std::string> opened;
    std::vector<int> closed;
    std::vector<Messages> transfers;

    int Open(const std::string &path) override {
        opened.push_back(path);
        return open_result;
    }
    int Functionality(int fd, unsigned long &mask) override {
        EXPECT_EQ(fd, kFd);
        if (funcs_result == 0) mask = funcs;
        return funcs_result;
    }
    // The messages are recorded and the read buffers filled before the scripted result is chosen.
    // A transfer that is made to fail is still listed in transfers.
    int Transfer(int fd, i2c_rdwr_ioctl_data &data) override {
        EXPECT_EQ(fd, kFd);
        Messages seen;
        for (uint32_t i = 0; i < data.nmsgs; ++i) {
            i2c_msg &m = data.msgs[i];
            const bool read = (m.flags & I2C_M_RD) != 0;
            seen.push_back(
                {m.addr, m.flags, m.len,
                 read ? std::vector<uint8_t>{} : std::vector<uint8_t>(m.buf, m.buf + m.len)});
            // The `read &&` in the condition skips write messages, whose buffers are the backend's
            // own data.
            for (uint16_t b = 0; read && b < m.len; ++b)
                m.buf[b] = b < answer.size() ? answer[b] : 0xEE;
        }
        transfers.push_back(seen);
        // With nothing scripted, every message counts as transferred, so each device acknowledges.
        if (results.empty()) return static_cast<int>(data.nmsgs);
        const int result = results.front();
        results.pop_front();
        return result;
    }
    void Close(int fd) override { closed.push_back(fd); }
};

class I2cAdapter : public testing::Test {
  protected:
    // Each test starts with an opened adapter on the default bus /dev/i2c-1, with no address
    // table.
    void SetUp() override { Make(I2cConfig{}); }

    // A fresh adapter on the fake bus, opened unless told otherwise.
    void Make(I2cConfig i2c, bool open = true, Config config = {}) {
        // The old adapter is destroyed first, and it closes its bus through the fake. Clearing
        // transfers next leaves only the new adapter's transfers for the test to check.
        adapter.reset();
        fake.transfers.clear();
        if (i2c.device.empty()) i2c.device = "/dev/i2c-1";
        config.bus = ostrel::BusKind::kI2c;
        config.i2c = i2c;
        // The adapter owns the I2cBus, while the bus works through fake, which this fixture owns.
        adapter = std::make_unique<Adapter>(config, std::make_unique<ostrel::I2cBus>(i2c, fake));
        // ASSERT inside a helper returns only from Make. A test that calls it goes on with an
        // adapter that did not open, so its later checks fail as well.
        if (open) {
            ASSERT_EQ(adapter->Open(), ostrel::kOk) << Texts();
        }
    }

    // Slot 0 at the given address.
    void MakeAt(uint8_t address) {
        // With the default base, the selected slot 0 would be at 0x20; the table moves it to the
        // given address, and the probe tests use that.
        I2cConfig i2c;
        i2c.addresses = {{0, address}};
        Make(i2c);
    }

    // A one-byte send is what a read transaction starts with. The backend holds the code until
    // Receive instead of putting it on the bus.
    int32_t SendCode(uint8_t code) { return adapter->Send(1, &code, 1, 0); }
    // A send of several bytes is a write transaction; the tests below show it going out at once as
    // one message.
    int32_t Write(std::vector<uint8_t> bytes) {
        return adapter->Send(1, bytes.data(), static_cast<int32_t>(bytes.size()), 1);
    }
    // Both messages are joined with " / ", the form in which every expected text below is written.
    std::string Texts() {
        return std::string(adapter->ErrorMessage()) + " / " + adapter->IoErrorMessage();
    }

    FakeI2c fake;  // outlives the adapter, which closes the bus through it
    std::unique_ptr<Adapter> adapter;
};

struct OpenCase {
    const char *name;
    int open_result;
    int funcs_result;
    unsigned long funcs;
    // A non-empty value is the expected result of Texts after the failed Open.
    std::string texts;  // empty: opened
};

TEST_F(I2cAdapter, OpenNeedsTheDeviceAndPlainI2cTransfers) {
    const std::vector<OpenCase> cases = {
        {"opened", kFd, 0, I2C_FUNC_I2C, ""},
        {"no device file", -ENOENT, 0, I2C_FUNC_I2C,
         "Cannot open the I2C bus / open(/dev/i2c-1): No such file or directory"},
        {"no permission", -EACCES, 0, I2C_FUNC_I2C,
         "Cannot open the I2C bus / open(/dev/i2c-1): Permission denied"},
        {"not an i2c-dev file", kFd, -ENOTTY, 0,
         "Cannot open the I2C bus / ioctl(I2C_FUNCS) on /dev/i2c-1: Inappropriate ioctl for "
         "device"},
        {"SMBus-only adapter", kFd, 0, I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE_DATA,
         "The I2C adapter cannot do plain I2C transfers / ioctl(I2C_FUNCS) on /dev/i2c-1: "
         "functionality 0x00190000 lacks I2C_FUNC_I2C"},
    };
    // The fake's scripted results are set before Make, because Open asks the fake for its open and
    // functionality results.
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        adapter.reset();
        fake.open_result = c.open_result;
        fake.funcs_result = c.funcs_result;
        fake.funcs = c.funcs;
        fake.opened.clear();
        fake.closed.clear();
        // Made without opening, so the Open below is the call under test.
        Make(I2cConfig{}, false);
        const int32_t result = adapter->Open();
        // opened was cleared above, so this proves that each case tried the device exactly once.
        EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/i2c-1"});
        uint8_t present = 0;
        if (c.texts.empty()) {
            EXPECT_EQ(result, ostrel::kOk) << Texts();
            EXPECT_TRUE(fake.closed.empty());
            // The port is usable after a successful Open. Check then makes the one transfer
            // counted at the end of the loop.
            EXPECT_EQ(adapter->Check(1, &present), ostrel::kOk);
        } else {
            EXPECT_EQ(result, ostrel::kBusError);
            EXPECT_EQ(Texts(), c.texts);
            // A descriptor that was opened is closed again; the port stays closed.
            EXPECT_EQ(fake.closed, c.open_result >= 0 ? std::vector<int>{kFd} : std::vector<int>{});
            EXPECT_EQ(adapter->Check(1, &present), ostrel::kNotOpen);
        }
        // Open itself puts nothing on the bus. The single transfer in the success case is the
        // probe that Check makes.
        EXPECT_EQ(fake.transfers.size(), c.texts.empty() ? 1u : 0u);
    }
}

TEST_F(I2cAdapter, OpensTheBusOnceAndClosesItWithTheAdapter) {
    // A second Open of an open adapter does not open the device again.
    EXPECT_EQ(adapter->Open(), ostrel::kOk);
    EXPECT_EQ(fake.opened.size(), 1u);
    EXPECT_TRUE(fake.closed.empty());
    // Destroying the adapter closes the descriptor it opened, exactly once.
    adapter.reset();
    EXPECT_EQ(fake.closed, std::vector<int>{kFd});
}

TEST_F(I2cAdapter, ReadTransactionIsOneCombinedTransferAtTheReceive) {
    struct Read {
        uint8_t code;
        int32_t count;
    };
    fake.answer = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // The counts differ from the answer's length. Each receive gets only its first count bytes,
    // from 1 up to all 6.
    for (const Read read : {
             Read{0x05, 6},
             Read{0x0E, 1},
             Read{0x00, 2},
             Read{0x09, 4},
         }) {
        SCOPED_TRACE(testing::Message() << "code " << int{read.code});
        fake.transfers.clear();
        ASSERT_EQ(SendCode(read.code), ostrel::kOk) << Texts();
        // Sending the code puts nothing on the bus yet; the code waits for its receive.
        EXPECT_TRUE(fake.transfers.empty()) << "the code went out before its receive";
        std::vector<uint8_t> data(static_cast<std::size_t>(read.count), 0);
        ASSERT_EQ(adapter->Receive(1, data.data(), read.count, 1), ostrel::kOk) << Texts();
        const auto len = static_cast<uint16_t>(read.count);
        // The held code and the read go out as one transfer of two messages at slot 0's address
        // 0x20. For code 0x05 and count 6 this is [write 0x20 [05], read 0x20 len 6].
        EXPECT_EQ(fake.transfers,
                  (std::vector<Messages>{{WriteOf(0x20, {read.code}), ReadOf(0x20, len)}}));
        EXPECT_EQ(data, std::vector<uint8_t>(fake.answer.begin(), fake.answer.begin() + len));
    }
}

TEST_F(I2cAdapter, WriteTransactionIsOneMessage) {
    ASSERT_EQ(Write({0x0F, 0xD0, 0x07}), ostrel::kOk) << Texts();
    ASSERT_EQ(Write({0x0E, 0x01}), ostrel::kOk) << Texts();
    // Each write send is a transfer of its own, one message holding all its bytes in order.
    EXPECT_EQ(fake.transfers, (std::vector<Messages>{{WriteOf(0x20, {0x0F, 0xD0, 0x07})},
                                                     {WriteOf(0x20, {0x0E, 0x01})}}));
}

TEST_F(I2cAdapter, HeldCodeNeverOutlivesItsTransaction) {
    uint8_t data[6];
    uint8_t present = 0;
    // What comes between the send of code 0x05 and its receive, and the transfers it makes.
    struct Between {
        const char *name;
        std::function<int32_t()> call;
        std::vector<Messages> transfers;
    };
    // Each call between the send and the receive drops the held code, so the receive finds none.
    // The transfers list holds only what that call put on the bus itself: nothing for a flush or
    // slot change, one message for a write, and a zero-length probe for a check.
    const std::vector<Between> cases = {
        {"flush", [&] { return adapter->Flush(); }, {}},
        {"write",
         [&] {
             return Write({0x0E, 0x01});
         },
         {{WriteOf(0x20, {0x0E, 0x01})}}},
        {"check", [&] { return adapter->Check(1, &present); }, {{WriteOf(0x20, {})}}},
        {"slot change", [&] { return adapter->SetSlot(0, 1, 0); }, {}},
    };
    for (const Between &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh adapter for each case, so that no held code or transfer carries over from the
        // case before.
        Make(I2cConfig{});
        ASSERT_EQ(SendCode(0x05), ostrel::kOk);
        ASSERT_EQ(c.call(), 0) << Texts();
        EXPECT_EQ(adapter->Receive(1, data, 6, 1), ostrel::kNoReadPending);
        EXPECT_EQ(fake.transfers, c.transfers);
    }

    // A second code replaces the first.
    Make(I2cConfig{});
    ASSERT_EQ(SendCode(0x05), ostrel::kOk);
    ASSERT_EQ(SendCode(0x06), ostrel::kOk);
    ASSERT_EQ(adapter->Receive(1, data, 2, 1), ostrel::kOk);
    // Only the second code reached the bus, paired with the read.
    EXPECT_EQ(fake.transfers, (std::vector<Messages>{{WriteOf(0x20, {0x06}), ReadOf(0x20, 2)}}));

    // The bus itself refuses a receive that its held code does not match.
    I2cConfig i2c;
    i2c.device = "/dev/i2c-1";
    // The bus is driven here without the adapter, to show that the refusal is the bus's own. Open,
    // Send and Flush return a value that tests false when they succeed.
    ostrel::I2cBus bus(i2c, fake);
    ASSERT_FALSE(bus.Open());
    fake.transfers.clear();
    const uint8_t code = 0x05;
    // No code has been sent yet.
    EXPECT_EQ(bus.Receive(0, code, data, 6, false).result, ostrel::kNoReadPending);
    ASSERT_FALSE(bus.Send(0, &code, 1, false));
    // The code is held for slot 0, but the receive asks for slot 1.
    EXPECT_EQ(bus.Receive(1, code, data, 6, false).result, ostrel::kNoReadPending);  // slot
    ASSERT_FALSE(bus.Send(0, &code, 1, false));
    EXPECT_EQ(bus.Receive(0, 0x06, data, 6, false).result, ostrel::kNoReadPending);  // code
    ASSERT_FALSE(bus.Send(0, &code, 1, false));
    // A flush drops the held code just as an adapter call does.
    ASSERT_FALSE(bus.Flush());
    EXPECT_EQ(bus.Receive(0, code, data, 6, false).result, ostrel::kNoReadPending);
    // Neither the refused receives nor the held sends reached the bus.
    EXPECT_TRUE(fake.transfers.empty());
}

struct MappingCase {
    std::optional<uint8_t> base;
    std::map<uint8_t, uint8_t> table;
    uint8_t slot;
    // -1 means the slot has no address and every transfer on it is refused.
    int address;         // -1: none
    std::string reason;  // the I/O error text when there is none
};

TEST_F(I2cAdapter, SlotsMapToAddressesOrAreRefusedAtTheTransfer) {
    const std::string kNotListed =
        "has no I2C address: OSTREL_I2C_ADDRESSES does not list it and OSTREL_I2C_BASE is none";
    // A table entry wins. Otherwise the address is base + slot, if that is from 0x08 to 0x77 and
    // belongs to no slot in the table. With base 0x20, slot 87 gives 0x77 and slot 88 gives 0x78,
    // which is refused. With base 0x00, slot 7 gives 0x07, which is too low. With table {5: 0x20},
    // slot 0 is refused because 0x20 is slot 5's, and slot 1 gets 0x21.
    const std::vector<MappingCase> cases = {
        {0x20, {}, 0, 0x20, ""},
        {0x20, {}, 87, 0x77, ""},
        {0x20,
         {},
         88,
         -1,
         "QMB slot 88 has no I2C address: 0x20 + 88 = 0x78 is not a device address (0x08 to "
         "0x77)"},
        {0x20,
         {},
         255,
         -1,
         "QMB slot 255 has no I2C address: 0x20 + 255 = 0x11F is not a device address (0x08 to "
         "0x77)"},
        {0x00,
         {},
         7,
         -1,
         "QMB slot 7 has no I2C address: 0x00 + 7 = 0x07 is not a device address (0x08 to "
         "0x77)"},
        {0x00, {}, 8, 0x08, ""},
        {0x20, {{5, 0x31}}, 5, 0x31, ""},
        {0x20, {{5, 0x31}}, 6, 0x26, ""},
        {0x20, {{200, 0x50}}, 200, 0x50, ""},
        {std::nullopt, {{200, 0x50}}, 200, 0x50, ""},
        {std::nullopt, {{200, 0x50}}, 0, -1, "QMB slot 0 " + kNotListed},
        // The table wins: the base's address for slot 0 is slot 5's.
        {0x20, {{5, 0x20}}, 5, 0x20, ""},
        {0x20,
         {{5, 0x20}},
         0,
         -1,
         "QMB slot 0 has no I2C address: 0x20 + 0 = 0x20 belongs to QMB slot 5 in "
         "OSTREL_I2C_ADDRESSES"},
        {0x20, {{5, 0x20}}, 1, 0x21, ""},
    };
    for (const MappingCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << int{c.slot});
        I2cConfig i2c;
        i2c.base = c.base;
        i2c.addresses = c.table;
        Make(i2c);
        ASSERT_EQ(adapter->SetSlot(c.slot, 1, 0),
                  ostrel::kOk);  // selecting a slot is always allowed
        // Seeded so that a refused Check is seen to leave present untouched.
        uint8_t present = 0xAA;
        if (c.address >= 0) {
            const auto addr = static_cast<uint16_t>(c.address);
            ASSERT_EQ(Write({0x0E, 0x01}), ostrel::kOk) << Texts();
            ASSERT_EQ(adapter->Check(1, &present), ostrel::kOk) << Texts();
            // The write, then the probe of Check, both at the mapped address.
            ASSERT_EQ(fake.transfers.size(), 2u);
            EXPECT_EQ(fake.transfers[0][0].addr, addr);
            EXPECT_EQ(fake.transfers[1][0].addr, addr);
            continue;
        }
        const std::string texts = "No I2C address for the QMB slot / " + c.reason;
        // Although a code is only held, its send is already refused for lack of an address, with
        // the same texts as the transfers.
        EXPECT_EQ(SendCode(0x05), ostrel::kNoAddress);
        EXPECT_EQ(Texts(), texts);
        EXPECT_EQ(Write({0x0E, 0x01}), ostrel::kNoAddress);
        EXPECT_EQ(adapter->Check(1, &present), ostrel::kNoAddress);
        EXPECT_EQ(Texts(), texts);
        EXPECT_EQ(present, 0xAA);
        // No refused call touched the bus.
        EXPECT_TRUE(fake.transfers.empty());
    }
}

TEST_F(I2cAdapter, ProbesAsI2cdetectDoes) {
    const unsigned long kWithQuick = I2C_FUNC_I2C | I2C_FUNC_SMBUS_QUICK;
    struct ProbeCase {
        uint8_t address;
        unsigned long funcs;
        bool read;  // a 1-byte read rather than a quick write
    };
    const std::vector<ProbeCase> cases = {
        // A quick write, except a read at 0x30 to 0x37 and 0x50 to 0x5F, where a quick write
        // is known to harm devices (EEPROMs and their write protection).
        {0x20, kWithQuick, false},
        {0x2F, kWithQuick, false},
        {0x30, kWithQuick, true},
        {0x37, kWithQuick, true},
        {0x38, kWithQuick, false},
        {0x4F, kWithQuick, false},
        {0x50, kWithQuick, true},
        {0x5F, kWithQuick, true},
        {0x60, kWithQuick, false},
        {0x08, kWithQuick, false},
        {0x77, kWithQuick, false},
        // An adapter without the quick command: the read everywhere.
        {0x20, I2C_FUNC_I2C, true},
    };
    for (const ProbeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "address 0x" << std::hex << int{c.address});
        // Set before MakeAt, because Open is what asks the fake for the adapter's functions.
        fake.funcs = c.funcs;
        MakeAt(c.address);
        uint8_t present = 0;
        ASSERT_EQ(adapter->Check(1, &present), ostrel::kOk) << Texts();
        // Nothing is scripted, so the probe's transfer succeeds and the device counts as present.
        EXPECT_EQ(present, 1);
        // The quick write is a zero-length write message; the read is a 1-byte read message at the
        // same address.
        EXPECT_EQ(fake.transfers,
                  std::vector<Messages>{{c.read ? ReadOf(c.address, 1) : WriteOf(c.address, {})}});
    }
}

TEST_F(I2cAdapter, ProbeTellsAnAbsentDeviceFromABrokenBus) {
    struct Outcome {
        int result;
        int32_t returned;
        uint8_t present;  // 0xAA: left alone
        std::string texts;
    };
    // A transfer that goes through means present. ENXIO or EREMOTEIO means no device answered: the
    // call succeeds and reports absent. Any other error is a bus failure, which leaves present
    // alone.
    const std::vector<Outcome> cases = {
        {1, 0, 1, ""},
        {-ENXIO, 0, 0, ""},
        {-EREMOTEIO, 0, 0, ""},
        {-ETIMEDOUT, ostrel::kBusError, 0xAA,
         "I2C transfer failed / ioctl(I2C_RDWR) on /dev/i2c-1, address 0x20: Connection timed "
         "out"},
        {-EOPNOTSUPP, ostrel::kBusError, 0xAA,
         "I2C transfer failed / ioctl(I2C_RDWR) on /dev/i2c-1, address 0x20: Operation not "
         "supported"},
    };
    for (const Outcome &c : cases) {
        SCOPED_TRACE(c.result);
        // A fresh adapter for each case, so the texts checked come from this case's Check alone.
        Make(I2cConfig{});
        fake.results = {c.result};
        uint8_t present = 0xAA;
        EXPECT_EQ(adapter->Check(1, &present), c.returned);
        EXPECT_EQ(present, c.present);
        if (!c.texts.empty()) {
            EXPECT_EQ(Texts(), c.texts);
        }
    }
}

struct ErrorCase {
    bool write;
    int result;
    int32_t returned;
    std::string texts;
};

TEST_F(I2cAdapter, TransferFailuresNameTheStepAndTheSystemsReason) {
    // Address 0x21 because SetSlot(1) maps slot 1 to the default base 0x20 + 1.
    const std::string kStep = "ioctl(I2C_RDWR) on /dev/i2c-1, address 0x21: ";
    // ENXIO and EREMOTEIO mean no acknowledge. Any other negative result is a bus failure carrying
    // the system's text. A non-negative result below the message count is a partial transfer: a
    // read transaction has 2 messages (code and read), and a write has 1.
    const std::vector<ErrorCase> cases = {
        {false, -ENXIO, ostrel::kNoAcknowledge,
         "No acknowledge / " + kStep + "No such device or address"},
        {false, -EREMOTEIO, ostrel::kNoAcknowledge,
         "No acknowledge / " + kStep + "Remote I/O error"},
        {true, -EREMOTEIO, ostrel::kNoAcknowledge,
         "No acknowledge / " + kStep + "Remote I/O error"},
        {false, -ETIMEDOUT, ostrel::kBusError,
         "I2C transfer failed / " + kStep + "Connection timed out"},
        {true, -EAGAIN, ostrel::kBusError,
         "I2C transfer failed / " + kStep + "Resource temporarily unavailable"},
        {false, 1, ostrel::kBusError,
         "I2C transfer failed / " + kStep + "1 of 2 messages transferred"},
        {true, 0, ostrel::kBusError,
         "I2C transfer failed / " + kStep + "0 of 1 messages transferred"},
        {false, INT_MIN, ostrel::kBusError,
         "I2C transfer failed / " + kStep + "Input/output error"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.write ? "write " : "read ") << c.result);
        Make(I2cConfig{});
        ASSERT_EQ(adapter->SetSlot(1, 1, 0), ostrel::kOk);
        fake.results = {c.result};
        int32_t returned = 0;
        if (c.write) {
            returned = Write({0x0E, 0x00});
        } else {
            uint8_t data[2];
            // A read needs a held code first. Its receive is then the transfer that takes the
            // scripted result.
            ASSERT_EQ(SendCode(0x0F), ostrel::kOk);
            returned = adapter->Receive(1, data, 2, 1);
        }
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(Texts(), c.texts);
    }
}

TEST_F(I2cAdapter, TextReadIsMaxLengthBytesCutAtTheDevicesZero) {
    struct TextCase {
        std::string answer;  // what the device clocks out
        std::string text;    // what the caller gets
    };
    // The first answer has a zero after ten characters and then 0xFF bytes, which the cut must
    // drop. The last starts with a zero, so the caller gets an empty text.
    const std::vector<TextCase> cases = {
        {std::string("2015-08-17\0\xFF\xFF\xFF\xFF\xFF", 16), "2015-08-17"},
        {"0123456789ABCDEFGHIJ", "0123456789ABCDEF"},  // no zero in 16 bytes: the adapter's ends it
        {std::string("\0abc", 4), ""},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.text);
        Make(I2cConfig{});
        fake.answer.assign(c.answer.begin(), c.answer.end());
        // The buffer is longer than needed and filled with '#', so the checks below can see
        // exactly which bytes the adapter wrote.
        char text[24];
        std::memset(text, '#', sizeof text);
        ASSERT_EQ(SendCode(0x04), ostrel::kOk);
        ASSERT_EQ(adapter->ReceiveString(1, text, 16, 1), ostrel::kOk) << Texts();
        // The text is read as one transfer of maxlen bytes, 16, whatever length the device's text
        // has.
        EXPECT_EQ(fake.transfers,
                  (std::vector<Messages>{{WriteOf(0x20, {0x04}), ReadOf(0x20, 16)}}));
        EXPECT_EQ(std::string(text), c.text);
        // Everything from the device's first zero up to text[16] is zero. For a 20-character
        // answer, bytes 0 to 15 are kept and text[16] is the zero the adapter adds.
        EXPECT_EQ(std::string(text, 17), c.text + std::string(17 - c.text.size(), '\0'));
        // Exactly 17 bytes are written, the 16 read and a terminating zero; text[17] keeps its
        // '#'.
        EXPECT_EQ(text[17], '#');
    }

    // A read of no bytes is not put on the bus.
    char text[1];
    ASSERT_EQ(SendCode(0x04), ostrel::kOk);
    fake.transfers.clear();
    // A maximum length of 0 is refused before any transfer.
    EXPECT_EQ(adapter->ReceiveString(1, text, 0, 1), ostrel::kWrongLength);
    EXPECT_TRUE(fake.transfers.empty());
}

TEST_F(I2cAdapter, FaultInjectionAndTraceWorkOnTheI2cBus) {
    const std::string path = testing::TempDir() + "ostrel_i2c_trace.txt";
    Config config;
    // As the calls below show, this rule fails the first Receive for code 0x05 and lets the second
    // through.
    ASSERT_TRUE(ostrel::ParseFaultRules("receive:0x05@1", config.faults));
    config.trace_path = path;
    Make(I2cConfig{}, true, config);
    uint8_t data[6];
    fake.answer = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(SendCode(0x05), ostrel::kOk);
    EXPECT_EQ(adapter->Receive(1, data, 6, 1), ostrel::kDefaultFaultResult);
    // The injected failure is returned before the backend is reached, so the code and its read
    // never went out.
    EXPECT_TRUE(fake.transfers.empty());  // the injected failure stopped the transfer
    ASSERT_EQ(SendCode(0x05), ostrel::kOk);
    EXPECT_EQ(adapter->Receive(1, data, 6, 1), ostrel::kOk);
    EXPECT_EQ(fake.transfers.size(), 1u);
    adapter.reset();  // closes the trace

    // WithoutTimes strips the time column, so the trace can be compared as fixed text. The
    // injected call appears with result -99 and both messages, just as a real failure would.
    EXPECT_EQ(testsupport::WithoutTimes(testsupport::ReadWholeFile(path)),
              "# Ostrel adapter trace, format 1, adapter version 0x0102\n"
              "# time_us\tcall\tresult\treceived\terror\tio_error\tmeaning\n"
              "Ostrel_Open()\t0\t-\t-\t-\topen the port\n"
              "Ostrel_Send(1, [05], 1, 0)\t0\t-\t-\t-\tread uptime\n"
              "Ostrel_Receive(1, ->, 6, 1)\t-99\t-\t\"Injected fault\"\t"
              "\"injected failure of Ostrel_Receive for command code 0x05\"\tno answer\n"
              "Ostrel_Send(1, [05], 1, 0)\t0\t-\t-\t-\tread uptime\n"
              "Ostrel_Receive(1, ->, 6, 1)\t0\t[01 02 03 04 05 06]\t-\t-\tuptime 67305986.505 s\n");
}

// Configuration through the environment.
Config Parse(const std::map<std::string, std::string> &env) {
    // The configuration is built from the given variables rather than from the process's
    // environment. An empty error means it was accepted.
    return testsupport::ConfigFrom(env);
}

TEST(I2cConfig, ParsesTheBusVariablesAndNamesTheOneThatDoesNot) {
    const std::string kTable =
        "is not a list of SLOT:ADDRESS, one address (0x08 to 0x77) for each slot (0 to 255)";
    // A bare number is a bus number up to 1048575; the cases below show 1048576 and longer numbers
    // refused, along with a blank value.
    const std::string kDevice =
        "is not an I2C bus device (/dev/i2c-N, or a bus number N from 0 to 1048575)";
    // With OSTREL_BUS=i2c and a device added where a case names neither.
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
        {{{"OSTREL_BUS", "sim"}}, ""},
        {{{"OSTREL_BUS", " I2C "}, {"OSTREL_I2C_DEVICE", "/dev/i2c-3"}}, ""},
        {{{"OSTREL_I2C_BASE", "none"}, {"OSTREL_I2C_ADDRESSES", "0:0x20, 5:0x31,"}}, ""},
        {{{"OSTREL_I2C_BASE", "0"}, {"OSTREL_I2C_ADDRESSES", ""}}, ""},
        {{{"OSTREL_BUS", "usb"}}, "OSTREL_BUS='usb' is not sim, i2c or replay"},
        {{{"OSTREL_BUS", "i2c"}},
         "OSTREL_I2C_DEVICE is not set: OSTREL_BUS=i2c needs the bus device (/dev/i2c-N, see "
         "i2cdetect -l)"},
        {{{"OSTREL_I2C_DEVICE", " "}}, "OSTREL_I2C_DEVICE=' ' " + kDevice},
        {{{"OSTREL_I2C_DEVICE", "1048576"}}, "OSTREL_I2C_DEVICE='1048576' " + kDevice},
        {{{"OSTREL_I2C_DEVICE", "1234567890"}}, "OSTREL_I2C_DEVICE='1234567890' " + kDevice},
        {{{"OSTREL_I2C_DEVICE", "99999999999999999999999"}},
         "OSTREL_I2C_DEVICE='99999999999999999999999' " + kDevice},
        {{{"OSTREL_I2C_BASE", "0x78"}},
         "OSTREL_I2C_BASE='0x78' is not a 7-bit I2C address from 0 to 0x77 or none"},
        {{{"OSTREL_I2C_BASE", "-1"}},
         "OSTREL_I2C_BASE='-1' is not a 7-bit I2C address from 0 to 0x77 or none"},
        {{{"OSTREL_I2C_ADDRESSES", "5"}}, "OSTREL_I2C_ADDRESSES='5' " + kTable},
        {{{"OSTREL_I2C_ADDRESSES", "5:"}}, "OSTREL_I2C_ADDRESSES='5:' " + kTable},
        {{{"OSTREL_I2C_ADDRESSES", "256:0x20"}}, "OSTREL_I2C_ADDRESSES='256:0x20' " + kTable},
        {{{"OSTREL_I2C_ADDRESSES", "1:0x07"}}, "OSTREL_I2C_ADDRESSES='1:0x07' " + kTable},
        {{{"OSTREL_I2C_ADDRESSES", "1:0x78"}}, "OSTREL_I2C_ADDRESSES='1:0x78' " + kTable},
        {{{"OSTREL_I2C_ADDRESSES", "1:0x20,1:0x21"}},
         "OSTREL_I2C_ADDRESSES='1:0x20,1:0x21' " + kTable},
        {{{"OSTREL_I2C_ADDRESSES", "7:0x31, 0:0x20, 3:49"}},
         "OSTREL_I2C_ADDRESSES='7:0x31, 0:0x20, 3:49' gives address 0x31 to two QMB slots, 7 "
         "and 3"},
        // The simulator's variables do not apply to a real bus, nor the bus's to the simulator.
        {{{"OSTREL_SIM_SLOT", "300"}, {"OSTREL_SIM_UPTIME", "x"}, {"OSTREL_BUS_KHZ", "fast"}}, ""},
        {{{"OSTREL_BUS", "sim"},
          {"OSTREL_I2C_DEVICE", " "},
          {"OSTREL_I2C_BASE", "0x78"},
          {"OSTREL_I2C_ADDRESSES", "5"}},
         ""},
    };
    // The structured binding copies each case, so one that names no bus can have OSTREL_BUS=i2c
    // and a default device added. emplace keeps a device that the case sets itself.
    for (auto [env, error] : cases) {
        if (!env.count("OSTREL_BUS")) {
            env["OSTREL_BUS"] = "i2c";
            env.emplace("OSTREL_I2C_DEVICE", "/dev/i2c-1");
        }
        EXPECT_EQ(Parse(env).error, error);
    }

    // With nothing set, the bus is the simulator and the base defaults to 0x20.
    EXPECT_EQ(Parse({}).bus, ostrel::BusKind::kSimulated);
    EXPECT_EQ(Parse({}).i2c.base, 0x20);
    // Addresses and slots take hex or decimal: "0x10:77" is slot 16 at address 77. For the same
    // reason "3:49" above clashes with "7:0x31", since 49 is 0x31.
    const Config config = Parse({{"OSTREL_BUS", "i2c"},
                                 {"OSTREL_I2C_DEVICE", "4"},
                                 {"OSTREL_I2C_BASE", "0x40"},
                                 {"OSTREL_I2C_ADDRESSES", "0:0x20,0x10:77"}});
    EXPECT_EQ(config.bus, ostrel::BusKind::kI2c);
    EXPECT_EQ(config.i2c.device, "/dev/i2c-4");
    EXPECT_EQ(config.i2c.base, 0x40);
    EXPECT_EQ(config.i2c.addresses, (std::map<uint8_t, uint8_t>{{0, 0x20}, {16, 77}}));

    // A bare number is a bus number, whatever its length; anything else is a path.
    const std::vector<std::pair<std::string, std::string>> devices = {
        {"0", "/dev/i2c-0"},
        {" 007 ", "/dev/i2c-7"},
        {"1048575", "/dev/i2c-1048575"},
        {"/dev/i2c-12", "/dev/i2c-12"},
        {"i2c-3", "i2c-3"},
    };
    // Surrounding blanks and leading zeros are dropped from a bus number: " 007 " gives
    // /dev/i2c-7. A value that is not a bare number is kept as a path, even "i2c-3".
    for (const auto &[value, device] : devices) {
        const Config parsed = Parse({{"OSTREL_BUS", "i2c"}, {"OSTREL_I2C_DEVICE", value}});
        EXPECT_EQ(parsed.error, "") << value;
        EXPECT_EQ(parsed.i2c.device, device) << value;
    }
}

// The process's adapter on the real system calls, where no I2C hardware is needed.
TEST(I2cSystemCalls, OpenReportsTheFailingCallAndTheSystemsReason) {
    // A missing path fails at open with ENOENT. /dev/null opens, but the I2C_FUNCS ioctl then
    // fails, so each step is shown failing with its own call named.
    ostrel::ResetInstance(
        Parse({{"OSTREL_BUS", "i2c"}, {"OSTREL_I2C_DEVICE", "/nonexistent/i2c-9"}}));
    EXPECT_EQ(Ostrel_Open(), ostrel::kBusError);
    EXPECT_STREQ(Ostrel_IO_ErrorMessage(), "open(/nonexistent/i2c-9): No such file or directory");

    ostrel::ResetInstance(Parse({{"OSTREL_BUS", "i2c"}, {"OSTREL_I2C_DEVICE", "/dev/null"}}));
    EXPECT_EQ(Ostrel_Open(), ostrel::kBusError);
    EXPECT_STREQ(Ostrel_IO_ErrorMessage(),
                 "ioctl(I2C_FUNCS) on /dev/null: Inappropriate ioctl for device");
    // The process's adapter goes back to a default configuration, so tests that run later do not
    // find the I2C bus set.
    ostrel::ResetInstance(Config{});
}

}  // namespace
