// parse_json reads the bodies pages send. It takes a quick path for the
// JSON page scripts write and leaves the rest to nlohmann's parser: whichever
// path a text takes, the value (down to the kind of each number) and the
// error text must be the ones nlohmann's parser gives.

#include <gtest/gtest.h>

#include <string>

#include "bridge/json_text.h"

namespace orvelin::bridge {
namespace {

// The value with the kind of every number spelled out.
std::string typed(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_unsigned: return "u" + value.dump();
        case Json::value_t::number_integer: return "i" + value.dump();
        case Json::value_t::number_float: return "f" + value.dump();
        case Json::value_t::array: {
            std::string out = "[";
            for (const auto& element : value) out += typed(element) + ",";
            return out + "]";
        }
        case Json::value_t::object: {
            std::string out = "{";
            for (const auto& [name, member] : value.items()) out += Json(name).dump() + ":" + typed(member) + ",";
            return out + "}";
        }
        default: return value.dump();
    }
}

TEST(ParseJson, GivesWhatTheFullParserGives) {
    const char* texts[] = {
        // values of every kind the quick path reads
        "{}", "[]", " [ 1 , 2 ,3 ] ", "0", "-0", "7", "-7", "255", "123456789012345678",
        "-123456789012345678", "true", "false", "null", R"("")", R"("plain")",
        R"({"rgba":[0,1,255,128],"width":2,"height":1})", R"({"a":{"b":[[],[{}],null]}})",
        R"({"a":1,"a":2})", R"("esc \" \\ \/ \b \f \n \r \t")", R"("\u0000\u0041\u00e9\u20ac")",
        R"("\ud834\udd1e")", "\t\r\n{\"x\" : [ true , false ] }\n",
        // what it leaves to the full parser, valid or not
        "1.5", "-0.0", "1e3", "2E-2", "1234567890123456789", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "\"caf\xc3\xa9\"",
        "\"\xff\"", R"("\ud800")", R"("\udc00x")", R"("\ud800\u0041")", "01", "-", "+1", "[1,]",
        "{\"a\"}", "{\"a\":1,}", "[1 2]", "tru", "nul", "\"open", "\"tab\there\"", "", "   ",
        "{} x", "[1]]", R"("\x")", R"("\u12G4")", "[-]", "{1:2}", "[1,\n2",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string expected;
        try {
            expected = typed(Json::parse(text));
        } catch (const Json::exception&) {
            expected = "error";
        }
        auto parsed = parse_json(text);
        EXPECT_EQ(parsed ? typed(*parsed) : "error", expected);
    }
    // A failure's text is the full parser's, as before.
    EXPECT_EQ(parse_json("[1,]").error().text,
              "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; "
              "expected '[', '{', or a literal");
}

TEST(ParseJson, NestingBeyondTheLimitIsRefusedOnEitherPath) {
    std::string deep(kMaxJsonDepth + 1, '[');
    deep += std::string(kMaxJsonDepth + 1, ']');
    EXPECT_EQ(parse_json(deep).error().text, "recursion limit exceeded while parsing JSON");
    std::string deepest(kMaxJsonDepth, '[');
    deepest += std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parse_json(deepest));
}

// A raw NUL byte is not JSON anywhere in a text. The full parser would stop at
// one outside a string and take what came before as the whole value.
TEST(ParseJson, ARawNulByteIsRefusedWhereverItStands) {
    using namespace std::string_literals;
    for (const std::string& text : {"1\0"s, "1\r\0x"s, "{\"a\":1}\0{\"b\":2}"s, "[1,\0 2]"s, "\"a\0b\""s, "\0"s,
                                    "1.5\0"s, "\"caf\xc3\xa9\"\0"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(parse_json(text));
    }
    EXPECT_EQ(parse_json("[1]\0[2]"s).error().text,
              "syntax error while parsing value - unexpected NUL byte; expected end of input");
}

// Values as deep as the parser allows, mixed and wide, are taken apart
// without trouble and left empty.
TEST(ReleaseJson, TakesApartAnythingTheParserGives) {
    std::string deepest;
    for (int i = 0; i < kMaxJsonDepth; ++i) deepest += i % 2 ? "{\"k\":" : "[1,\"s\",";
    deepest += "0";
    for (int i = kMaxJsonDepth - 1; i >= 0; --i) deepest += i % 2 ? "}" : "]";
    std::string wide = "[";
    for (int i = 0; i < 100000; ++i) wide += (i ? "," : "") + std::to_string(i % 256);
    wide += R"(,{"a":[[]],"b":{}},"x"])";
    for (const std::string& text : {deepest, wide, std::string(R"({"rgba":[1,2],"width":1})"), std::string("7")}) {
        auto value = parse_json(text);
        ASSERT_TRUE(value) << text.substr(0, 40);
        release_json(*value);
        EXPECT_TRUE(!value->is_structured() || value->empty() || value->is_object()) << text.substr(0, 40);
    }
}

}  // namespace
}  // namespace orvelin::bridge
