// The file the trace goes to: opened without ever waiting, written a whole line at a time, and
// never the cause of a signal.
#ifndef OSTREL_TRACE_FILE_H
#define OSTREL_TRACE_FILE_H

#include <cstdio>
#include <memory>
#include <string>

namespace ostrel {

class TraceFile {
  public:
    // Opens path for writing; null with the reason in why when it cannot be opened at once.
    static std::unique_ptr<TraceFile> Open(const std::string &path, std::string &why);
    // A file open for writing: a file descriptor, written directly with one write per line; on
    // Windows a FILE.
#ifdef _WIN32
    using Handle = std::FILE *;
#else
    using Handle = int;
#endif
    // Takes over handle.
    explicit TraceFile(Handle handle);
    ~TraceFile();
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    // Writes text whole, waiting for room as long as a reader is there. False with the reason in
    // why when it cannot (a full disk, a FIFO whose reader has gone): the write raises no
    // SIGPIPE.
    bool Write(const std::string &text, std::string &why);

  private:
    Handle handle_;
};

}  // namespace ostrel

#endif  // OSTREL_TRACE_FILE_H
