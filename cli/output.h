// Where ktr7's results go: standard output, a file that receives a watch's samples as they come
// (or a FIFO, or a device), or a file replaced whole for every sample (the metrics).
#ifndef KTR7_CLI_OUTPUT_H
#define KTR7_CLI_OUTPUT_H

#include <cstdio>
#include <string>

namespace ktr7cli {

// A stream of results. Every write is flushed at once: a reader (tail -f, a pipe) has each line
// whole as soon as it is written, and a failed write is noticed at the write that failed.
class Output {
  public:
    // Standard output.
    Output();
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // Writes to what path opens instead: a file, emptied first (through a link, the file it
    // leads to), or a FIFO or a device, written to as it is; false when it cannot be opened
    // (error() says why; a folder cannot).
    bool OpenFile(const std::string &path);

    // False when the text could not be written whole (error() says why); later writes fail too.
    bool Write(const std::string &text);

    // "cannot write standard output: No space left on device"
    const std::string &error() const { return error_; }

  private:
    std::FILE *file_;
    std::string name_ = "standard output";
    bool owned_ = false;
    std::string error_;
};

// Replaces the file at path with text in one step: written beside it, put on the disk, then
// renamed over it, so that a reader sees the old file whole or the new one whole. A symbolic link
// is followed, and the file it leads to replaced beside itself; anything but a regular file (a
// FIFO, a device, a socket, a folder) is refused and left as it is. Returns "" on success, else
// why not ("cannot write FILE: reason"); no temporary file is left behind either way.
std::string ReplaceFile(const std::string &path, const std::string &text);

// Whether ReplaceFile may write at path: "" when it may, else why not, in its words.
std::string CheckReplaceable(const std::string &path);

}  // namespace ktr7cli

#endif  // KTR7_CLI_OUTPUT_H
