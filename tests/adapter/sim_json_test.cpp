// The simulator's JSON values: a parsed file written back as nlohmann-json writes the same text
// (parsed into its own value type, whose objects hold their keys sorted too), on one line as
// messages show a value and indented as the state file is written: texts with every escape,
// numbers of each kind, nesting and empty objects and lists.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim_json.h"

namespace {

TEST(JsonValue, IsWrittenAsNlohmannJsonWritesIt) {
    const std::vector<std::string> texts = {
        "null",
        "true",
        "[false, true, null]",
        R"("quote \" backslash \\ slash \/ controls \b\f\n\r\t \u0000\u0001\u001f\u007f")",
        "\"raw \x7f, \xc3\xa9 and \xf0\x9f\x98\x80; escaped \\u00e9 and \\ud83d\\ude00\"",
        "[0, -0, 1, -1, 18446744073709551615, -9223372036854775808, 4294967296]",
        "[0.0, -0.0, 1.0, 1.5, -37.5, 0.1, 0.3, 1e2, 1E+2, -1e-7, 1e-5, 0.0001, 298.15, 4.9]",
        "[1e15, 1e16, 1e17, 123456789012345.6, 100000000000000000.0, 9007199254740993.0]",
        "[5e-324, 1.7976931348623157e308, 2.2250738585072014e-308, 18446744073709551616]",
        "{}",
        "[]",
        "[[], {}, [[]], {\"a\": {}}]",
        R"({"zeta": 1, "alpha": [1, {"y": 2, "x": [3]}], "Beta": "b", "": null, "\u00e9": 2})",
        "// a comment\n{ /* inside */ \"seed\": 42, \"slots\": [ { \"slot\": 0 } ] } // after",
    };
    for (const std::string &text : texts) {
        ostrel::JsonDocument document;
        std::string error;
        ASSERT_TRUE(ostrel::ParseJson(text, document, error)) << text << ": " << error;
        const nlohmann::json expected = nlohmann::json::parse(text, nullptr, true, true);
        for (const int indent : {-1, 0, 2, 4}) {
            EXPECT_EQ(document.root.Dump(indent), expected.dump(indent))
                << text << ", indent " << indent;
        }
    }
}

}  // namespace
