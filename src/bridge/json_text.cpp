#include "bridge/json_text.h"

#include "base/text.h"

namespace orvelin::bridge {

namespace {

// Depth of the deepest array/object, counted outside strings.
int max_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > kMaxJsonDepth) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] parse
// error at line 1, column 2: "; keep the part a page developer can act on.
std::string clean_message(const std::string& what) {
    auto text = what;
    if (auto bracket = text.find("] "); !text.empty() && text[0] == '[' && bracket != std::string::npos)
        text = text.substr(bracket + 2);
    return text;
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    if (max_depth(text) > kMaxJsonDepth)
        return make_error("recursion limit exceeded while parsing JSON");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // The message may quote the offending bytes, which need not be UTF-8.
        return make_error(to_valid_utf8(clean_message(e.what())));
    }
}

}  // namespace orvelin::bridge
