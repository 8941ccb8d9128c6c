// The stand-in adapter: what every Ostrel_* call does.
//
// Two layers. The Adapter is the frame every call passes through: it runs each call whole under
// its lock, keeps the error texts of each thread's last failed call and writes the trace. Behind
// it a Backend carries the calls out: on a bus (BusBackend: the arguments checked, the open port,
// the selected slot, the read transaction under way, injected faults, and a Bus that moves the
// bytes), or from a recorded trace played back (ReplayBackend), which answers Ostrel_Version and
// Ostrel_Open as the recording did too. Either way the frame traces the calls alike, so a replay
// can be traced again.
//
// Threads. Each call runs whole under the adapter's lock, so calls from several threads never
// see each other half done; the order between them is the host's to keep. A read transaction
// belongs to the thread whose send opened it: a receive from any other thread is refused as
// having no transaction under way. The error texts are kept per thread: the texts a thread
// fetches are those of its own last failed call, and stay in place until its next failure.
#ifndef OSTREL_ADAPTER_H
#define OSTREL_ADAPTER_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backend.h"
#include "config.h"

namespace ostrel {

class TraceFile;
namespace trace {
struct Line;
}

class Adapter {
  public:
    // The adapter on a bus, with the configuration's version word and faults.
    Adapter(const Config &config, std::unique_ptr<Bus> bus);
    // The adapter with any backend; config gives the trace and the version word of its header.
    Adapter(Config config, std::unique_ptr<Backend> backend);
    ~Adapter();
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    uint16_t Version();
    int32_t Open();
    int32_t Flush();
    const char *ErrorMessage();
    const char *IoErrorMessage();
    int32_t GetSlot(uint8_t *slot, int32_t one, int32_t zero);
    int32_t SetSlot(uint8_t slot, int32_t one, int32_t zero);
    int32_t Check(int32_t one, uint8_t *present);
    int32_t Send(int32_t one, const uint8_t *data, int32_t count, int32_t final);
    int32_t Receive(int32_t one, uint8_t *data, int32_t count, int32_t final);
    int32_t ReceiveString(int32_t one, char *text, int32_t max_length, int32_t final);

    // A call of this thread ended on an exception (what says which): its error texts say so, and
    // it returns kInternalError. Allocates nothing it cannot do without.
    int32_t FailInternally(const char *what) noexcept;

  private:
    int32_t Finish(const Status &status);
    // A trace line that could not be written is reported by the call after it, which is refused.
    int32_t ReportTraceLoss();
    // Stops the trace after a line could not be written, for the next call to report why.
    void LoseTrace(const std::string &why);
    // Writes the line that make() builds, when there is a trace; without one nothing is built.
    template <typename Make>
    void Trace(Make make) {
        if (trace_) WriteTrace(make());
    }
    void WriteTrace(trace::Line line);

    std::mutex mutex_;   // held for the whole of every call
    const uint64_t id_;  // tells this adapter's error texts in a thread from an earlier one's
    Config config_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<TraceFile> trace_;
    std::optional<std::string> trace_loss_;  // why a line was lost, until reported
    // What the trace's meanings need: when the port was first opened, the selected slot and the
    // code of the last read transaction opened (the one a successful receive answers).
    std::optional<std::chrono::steady_clock::time_point> opened_at_;
    uint8_t slot_ = 0;
    std::optional<uint8_t> read_code_;
};

}  // namespace ostrel

#endif  // OSTREL_ADAPTER_H
