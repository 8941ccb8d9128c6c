/*
 * Output writes to standard output unless OpenFile has switched it to a file, which it then owns
 * and closes. The first write failure is kept in error_, and every later Write fails at once. Both
 * free functions report a failure as "cannot write path: reason", and an empty string means
 * success.
 */
#include "output.h"

#include <cerrno>

#include "files.h"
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
    // errno is cleared first, so a failure that leaves it unset is reported as EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        error_ = "cannot write " + name_ + ": " + ErrorText(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

std::string CheckReplaceable(const std::string &path) {
    std::string why;
    return ktr7::files::ReplacedFile(path, why) ? "" : "cannot write " + path + ": " + why;
}

std::string ReplaceFile(const std::string &path, const std::string &text) {
    // A hidden temporary file, which no reader of *.prom files takes for one.
    const auto failure = ktr7::files::ReplaceWholeFile(path, text, ktr7::files::Temporary::kHidden);
    return failure ? "cannot write " + path + ": " + failure->reason : "";
}

}  // namespace ktr7cli
