// The simulator's files on the host's file system: reading a whole file, replacing one at once,
// and an advisory lock. One implementation per platform: sim_files_posix.cpp (flock, rename) and
// sim_files_windows.cpp (LockFileEx, MoveFileEx).
#ifndef OSTREL_SIM_FILES_H
#define OSTREL_SIM_FILES_H

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

enum class ReadOutcome { kRead, kMissing, kFailed };

// Reads all of path into text. Otherwise why holds the system's reason.
ReadOutcome ReadWholeFile(const std::string &path, std::string &text, std::string &why);

// Replaces path with text so that a reader sees either the old or the new file, whole, also
// after a crash: a temporary file beside it (path + ".tmp") is written, flushed to the disk and
// renamed over path. Returns an empty text, or the system's reason.
std::string ReplaceWholeFile(const std::string &path, const std::string &text);

// An exclusive advisory lock on a file, held until the object is destroyed or the process ends.
class FileLock {
  public:
    // Locks path, creating it when missing, without waiting. Null when it cannot: in_use when
    // another holder has it (another process, or another lock in this one), else the system's
    // reason in why.
    static std::unique_ptr<FileLock> Take(const std::string &path, bool &in_use, std::string &why);
    // Takes over handle, an open file this process has locked.
    explicit FileLock(intptr_t handle) : handle_(handle) {}
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

  private:
    intptr_t handle_;  // the open file: a descriptor, or a Windows HANDLE
};

}  // namespace ostrel

#endif  // OSTREL_SIM_FILES_H
