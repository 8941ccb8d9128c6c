// The stand-in adapter's configuration from the variables a test names, read as the adapter
// reads its environment.
#ifndef KTR7_TESTS_ADAPTER_CONFIG_H
#define KTR7_TESTS_ADAPTER_CONFIG_H

#include <map>
#include <string>

#include "config.h"

namespace testsupport {

inline ostrel::Config ConfigFrom(const std::map<std::string, std::string> &variables) {
    return ostrel::ParseConfig([&variables](const char *name) -> const char * {
        const auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
    });
}

}  // namespace testsupport

#endif  // KTR7_TESTS_ADAPTER_CONFIG_H
