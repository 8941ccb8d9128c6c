// Prints the quantity table, one tab-separated line per quantity in the table's order: name,
// unit, unit in words, kind, decimals, notation, lower and upper bound. The Python package's
// table is generated from the same rows and committed (it installs without a build); its test
// compares the committed table with this, field by field.
#include <array>
#include <cstdio>

#include "quantities.h"

namespace {

// In the order of the enumerations.
constexpr std::array<const char *, 4> kKindNames = {"flag", "integer", "real", "text"};
constexpr std::array<const char *, 3> kNotationNames = {"read-only", "integral", "decimal"};

}  // namespace

int main() {
    for (const ktr7::QuantityInfo &info : ktr7::Quantities()) {
        std::printf("%s\t%s\t%s\t%s\t%d\t%s\t%.17g\t%.17g\n", info.name, info.unit, info.unit_name,
                    kKindNames.at(static_cast<std::size_t>(info.kind)), info.decimals,
                    kNotationNames.at(static_cast<std::size_t>(info.notation)), info.lower,
                    info.upper);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
