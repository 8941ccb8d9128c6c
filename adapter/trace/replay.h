// A recorded trace played back (OSTREL_BUS=replay, OSTREL_REPLAY=FILE): each call must match the
// next recorded call (function, arguments, bytes sent), and then returns what the recording
// holds: the result, the error texts of a failure, and what the call stored. Ostrel_Version
// returns the version word of the trace's header.
//
// The first call that differs fails with kReplayDiverged and texts that name the recording's line
// and what differed; the replay stops there, and every later call fails with the same texts. A
// call after the recording's last one fails the same way, naming the end.
#ifndef OSTREL_REPLAY_H
#define OSTREL_REPLAY_H

#include <cstddef>
#include <optional>
#include <string>

#include "backend.h"
#include "trace.h"

namespace ostrel {

// Reads the trace at path. Returns false with an error text naming OSTREL_REPLAY, the file and,
// where the trace is wrong, the line.
bool LoadRecording(const std::string &path, trace::Recording &recording, std::string &error);

class ReplayBackend final : public Backend {
  public:
    ReplayBackend(std::string path, trace::Recording recording);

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
    // The recorded line that called matches, which the replay then passes; null when there is
    // none, with the refusal in refusal.
    const trace::Line *Match(const trace::Call &called, Status &refusal);
    // The recorded call's outcome, and what it stored copied into storage of count bytes.
    static Status Replayed(const trace::Line &line, void *storage = nullptr, std::size_t count = 0);

    const std::string path_;
    const trace::Recording recording_;
    std::size_t next_ = 0;  // index of the next recorded call
    std::optional<Status> divergence_;
};

}  // namespace ostrel

#endif  // OSTREL_REPLAY_H
