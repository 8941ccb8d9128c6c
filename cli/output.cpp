#include "output.h"

#include <cerrno>

#include "platform.h"

namespace ktr7cli {

Output::Output() : file_(stdout) {}

Output::~Output() {
    if (owned_) std::fclose(file_);
}

bool Output::OpenFile(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error_ = "cannot create " + path + ": " + ErrorText(errno);
        return false;
    }
    file_ = file;
    owned_ = true;
    name_ = path;
    return true;
}

bool Output::Write(const std::string &text) {
    if (!error_.empty()) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        error_ = "cannot write " + name_ + ": " + ErrorText(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

std::string ReplaceFile(const std::string &path, const std::string &text) {
    const std::string temporary = TemporaryPathBeside(path);
    std::FILE *file = std::fopen(temporary.c_str(), "wb");  // "\n" stays "\n" on Windows too
    if (file == nullptr) return "cannot write " + path + ": " + ErrorText(errno);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool synced = written && SyncFile(file);
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    std::string reason;
    if (!written || !synced || !closed) {
        reason = ErrorText(write_error != 0 ? write_error : EIO);
    } else {
        reason = RenameReplacing(temporary, path);
    }
    if (reason.empty()) return "";
    std::remove(temporary.c_str());
    return "cannot write " + path + ": " + reason;
}

}  // namespace ktr7cli
