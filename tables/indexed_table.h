// A compile-time check for the tables that are indexed by an enumeration: row i of the table
// must be the row of the enumerator whose value is i, so that a lookup by enumerator is a plain
// index. Used in a static_assert beside each such table.
#ifndef KTR7_INDEXED_TABLE_H
#define KTR7_INDEXED_TABLE_H

#include <array>
#include <cstddef>

namespace ktr7 {

// Whether every row's key, the member `key`, equals the row's index, and the table has `count`
// rows (the number of enumerators).
template <typename Row, std::size_t N, typename Key>
constexpr bool IsIndexedBy(const std::array<Row, N> &table, Key Row::*key, std::size_t count = N) {
    if (N != count) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].*key) != i) return false;
    }
    return true;
}

}  // namespace ktr7

#endif  // KTR7_INDEXED_TABLE_H
