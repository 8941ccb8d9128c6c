// The adapter's calls carried out on a bus: the arguments checked, the open port, the selected
// slot, the read transaction under way and the configured faults; the Bus moves the bytes.
#ifndef OSTREL_BUS_BACKEND_H
#define OSTREL_BUS_BACKEND_H

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "backend.h"
#include "config.h"

namespace ostrel {

class BusBackend final : public Backend {
  public:
    BusBackend(const Config &config, std::unique_ptr<Bus> bus);

    uint16_t Version() override;
    Status Open() override;
    Status Flush() override;
    Status GetSlot(uint8_t *slot, int32_t one, int32_t zero) override;
    Status SetSlot(uint8_t slot, int32_t one, int32_t zero) override;
    Status Check(int32_t one, uint8_t *present) override;
    Status Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) override;
    Status Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) override;
    Status ReceiveString(int32_t one, char *text, int32_t max_length, int32_t final) override;

  private:
    struct RuleState {
        FaultRule rule;
        uint32_t seen = 0;
    };
    // The read transaction under way: its command code and the thread whose send opened it.
    struct PendingRead {
        uint8_t code;
        std::thread::id thread;
    };

    std::optional<Status> InjectedFault(Call call, std::optional<uint8_t> code,
                                        const char *function);
    Status TransferAllowed(const char *function, int32_t one) const;
    Status ReceiveInto(const char *function, int32_t one, uint8_t *data, int32_t count,
                       int32_t final, bool text);

    const uint16_t version_;
    const std::string fault_message_;
    const std::string fault_io_message_;
    std::unique_ptr<Bus> bus_;
    std::vector<RuleState> rules_;
    bool open_ = false;
    uint8_t slot_ = 0;
    std::optional<PendingRead> pending_;
};

}  // namespace ostrel

#endif  // OSTREL_BUS_BACKEND_H
