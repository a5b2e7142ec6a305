/*
 * Turns one local-content request into a complete HTTP response. The URL is reduced to a path, the
 * path is looked up in the content store, and the outcome picks the status, content type and body.
 * No state is kept here between requests.
 */
#include "app/local_content.h"

#include <utility>

#include "base/text.h"

namespace orvelin::app {

namespace {

// The media type of a served file, from its extension; unknown types are
// served as opaque bytes so that the engine does not guess.
std::string content_type_for(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
        {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
        {"svg", "image/svg+xml"},     {"png", "image/png"},          {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},          {"webp", "image/webp"},
        {"ico", "image/x-icon"},      {"wasm", "application/wasm"},  {"txt", "text/plain"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},       {"ttf", "font/ttf"},
    };
    // The dot is searched for in the last path segment alone. For "/v1.2/readme" that segment is
    // "readme", which has no dot, so the opaque type is returned; searching the whole name would
    // give "2/readme" as the extension.
    size_t slash = name.rfind('/');
    std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        // Lowered because the table is compared exactly and holds lowercase keys: "app.min.JS"
        // gives "js" and so "text/javascript".
        std::string extension;
        for (char c : file.substr(dot + 1)) extension += ascii_lower(c);
        for (const auto& [known, type] : kTypes)
            if (extension == known) return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace

// The result is a view into the caller's URL text and must not outlive it.
std::string_view local_content_path(std::string_view request_url) {
    size_t cut = request_url.find_first_of("?#");
    if (cut != std::string_view::npos) request_url = request_url.substr(0, cut);
    if (request_url.size() > kLocalContentUrl.size() && request_url.starts_with(kLocalContentUrl))
        return request_url.substr(kLocalContentUrl.size());
    return {};
}

shell::HttpResponse local_content_response(const identity::ContentStore& store,
                                           std::string_view request_url,
                                           std::string_view allowed_origin) {
    shell::HttpResponse response;
    auto found = identity::lookup_content(store, local_content_path(request_url));
    if (found) {
        response.status = 200;
        response.headers.set("Content-Type", content_type_for(found->name));
        response.body = std::move(found->bytes);
    } else {
        response.status = 500;
        response.headers.set("Content-Type", "text/plain");
        response.body = found.error().text;
    }
    // Set after both branches, so that a page at that origin can read the error text too; under
    // CORS the engine withholds a cross-origin response without it from scripts.
    response.headers.set("Access-Control-Allow-Origin", std::string(allowed_origin));
    return response;
}

}  // namespace orvelin::app
