// Feeds arbitrary header values and bodies to the scheme-request parser.
// Input layout: lines "Name: value" up to an empty line, then the body.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/scheme_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    orvelin::shell::SchemeRequest request;
    request.method = "POST";
    auto split = input.find("\n\n");
    std::string_view head = input.substr(0, split);
    request.body = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 2));
    bool first = true;
    while (!head.empty()) {
        auto end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        if (first) {
            request.path = std::string(line);  // the first line is the path
            first = false;
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.add(std::string(line.substr(0, colon)), std::string(value));
    }
    auto call = orvelin::bridge::parse_scheme_request(request);
    if (call) {
        // A parsed call must survive being answered on both transports.
        (void)orvelin::bridge::encode_scheme_answer(orvelin::bridge::Answer::error(call->command_key));
    }
    return 0;
}
