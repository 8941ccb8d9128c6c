// The stand-in's results as docs/simulator.md lists them: every refusal with its number and name,
// in the order of the results' own table, and no row the table lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_results.h"

namespace {

using Row = std::pair<int32_t, std::string>;

// The rows of the documented table under "| Result | Name | Refusal |": each result and its name.
std::vector<Row> DocumentedRows() {
    std::ifstream document(KTR7_SIMULATOR_DOC);
    EXPECT_TRUE(document) << KTR7_SIMULATOR_DOC;
    std::string line;
    while (std::getline(document, line) && line != "| Result | Name | Refusal |") {
    }
    std::getline(document, line);  // the rule below the heading
    std::vector<Row> rows;
    while (std::getline(document, line) && line.rfind("| ", 0) == 0) {
        const std::size_t name = line.find(" | ") + 3;
        const std::size_t refusal = line.find(" | ", name);
        rows.emplace_back(std::stoi(line.substr(2)), line.substr(name, refusal - name));
    }
    return rows;
}

TEST(AdapterResults, TheReadmesTableNamesEveryRefusalAsTheCodeDoes) {
    std::vector<Row> expected;
    for (const ostrel::ResultName &entry : ostrel::kResultNames) {
        if (entry.result != ostrel::kOk) expected.emplace_back(entry.result, entry.name);
    }
    EXPECT_EQ(DocumentedRows(), expected);
}

}  // namespace
