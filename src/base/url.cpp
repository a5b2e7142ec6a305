/*
 * Turns URL text into its parts in canonical form and writes them back as text. parse_url cleans
 * the input, takes the scheme, cuts off fragment and query, and lets the scheme and leading
 * slashes decide how the rest splits into authority and path. Outside the file scheme,
 * parse_authority takes the authority apart and hands its pieces to parse_host and parse_port;
 * parse_path resolves dot segments. The scheme must be stored in the Url first, since is_special()
 * and the default port depend on it. The first error ends the parse and is returned in place of a
 * Url.
 */
#include "base/url.h"

#include <array>
#include <cstddef>
#include <vector>

#include "base/text.h"

namespace orvelin {
namespace {

constexpr bool is_ascii_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex(unsigned char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that is_ascii_hex accepts: there is no error value, and anything else falls
// through to the 'A' arithmetic.
constexpr int hex_value(unsigned char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool is_separator(char c, bool special) { return c == '/' || (special && c == '\\'); }

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The sets build on each other: Query is part of SpecialQuery and Path, and Path is part of
// Userinfo. "%" is in none of them, so an escape already in the input, such as %20, passes through
// and is not encoded twice.
bool needs_encoding(unsigned char c, EncodeSet set) {
    // Bytes from 0x7F up are encoded in every set, so a UTF-8 character becomes one escape per
    // byte: é gives %C3%A9.
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::SpecialQuery:
            return needs_encoding(c, EncodeSet::Query) || c == '\'';
        case EncodeSet::Path:
            return needs_encoding(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' ||
                   c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return needs_encoding(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' ||
                   c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
    }
    return true;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (needs_encoding(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

// A "%" that is not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Index i + 2 has to exist, so a trailing "%4" is copied as it stands. Decoding is a
        // single pass: "%2541" becomes "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) &&
            is_ascii_hex(text[i + 2])) {
            out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool is_forbidden_host_code_point(unsigned char c) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the literal's full length; without it the view would end at the leading
    // NUL and be empty.
    static constexpr std::string_view kForbidden = "\0\t\n\r #/:<>?@[\\]^|"sv;
    return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Gives one part more than there are separators, so callers may use back() without a check: ""
// gives one empty part and "1." gives "1" and an empty part. The parts are views into the caller's
// text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// One part of an IPv4 address: decimal, "0x" hex or "0" octal. Values above
// 2^32 are clamped, which is enough to reject them.
std::optional<uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int radix = 10;
    // The length test leaves a lone "0" decimal. "010" is 8, and "0x" with no digits after it
    // gives 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        int digit = -1;
        if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
        if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
        if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        if (digit < 0) return std::nullopt;
        value = value * radix + digit;
        // Clamping in each round keeps value * radix + digit within 64 bits however long the part
        // is.
        if (value > (uint64_t{1} << 32)) value = uint64_t{1} << 32;
    }
    return value;
}

bool ends_in_a_number(std::string_view host) {
    auto parts = split(host, '.');
    // One trailing dot is ignored, so "1.2.3.4." still counts as ending in a number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    // All digits counts even where the number does not parse: "09" is bad octal, but it still goes
    // to parse_ipv4 and fails there instead of passing as a domain name.
    return all_digits || parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
    const Error failure{"invalid IPv4 address"};
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return failure;
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number) return failure;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return failure;
    }
    const std::size_t count = numbers.size();
    // The last part fills the bytes the others leave. With "127.1" count is 2, so the last part
    // must be below 2^24, and the address is (127 << 24) + 1, written 127.0.0.1. count is 1 to 4
    // here, which keeps the shift between 8 and 32.
    if (numbers.back() >= (uint64_t{1} << (8 * (5 - count)))) return failure;
    uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));

    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

// The standard's IPv6 parser: eight 16-bit pieces, one "::" at most, and an
// optional dotted IPv4 tail. The text is what lies between the brackets.
Result<std::string> parse_ipv6(std::string_view text) {
    const Error failure{"invalid IPv6 address"};
    std::array<uint32_t, 8> pieces{};
    int piece_index = 0;
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = text.size();
    // Gives -1 past the end, which equals no character, so the comparisons below need no bounds
    // check of their own.
    auto at = [&](std::size_t i) -> int {
        return i < n ? static_cast<unsigned char>(text[i]) : -1;
    };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return failure;
        p += 2;
        // compress is the index just after the zero piece that "::" stands for, so "::" uses up at
        // least one piece.
        compress = ++piece_index;
    }
    while (p < n) {
        if (piece_index == 8) return failure;
        if (at(p) == ':') {
            if (compress != -1) return failure;
            ++p;
            compress = ++piece_index;
            continue;
        }
        uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && p < n && is_ascii_hex(text[p])) {
            value = value * 16 + hex_value(text[p]);
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return failure;
            // The digits just read as hex were the start of an IPv4 part, so step back and read
            // them again as decimal.
            p -= length;
            // The tail fills two pieces, so index 6 is the last where it can start.
            if (piece_index > 6) return failure;
            int numbers_seen = 0;
            while (p < n) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return failure;
                    }
                }
                if (p >= n || !is_ascii_digit(text[p])) return failure;
                while (p < n && is_ascii_digit(text[p])) {
                    int number = text[p] - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        // A further digit after 0 means a leading zero: "01" fails while "0" alone
                        // is accepted.
                        return failure;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return failure;
                    ++p;
                }
                pieces[piece_index] = pieces[piece_index] * 0x100 + ipv4_piece;
                ++numbers_seen;
                // Two parts share one piece: 192.168 gives 192 * 0x100 + 168 = 0xC0A8, and the
                // index moves on after the second and the fourth part.
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return failure;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something; the second colon of "::" is left for
            // the next round.
            if (p >= n) return failure;
        } else if (p < n) {
            return failure;
        }
        pieces[piece_index++] = value;
    }
    if (compress != -1) {
        // Moves the pieces read after "::" to the end, last one first, leaving zeros between. For
        // "::1" compress is 1 and piece_index is 2, so one swap takes the 1 from index 1 to index
        // 7.
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(pieces[piece_index], pieces[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return failure;
    }

    // Serialise: lower-case hex without leading zeros, the first longest run
    // of two or more zero pieces written as "::".
    int best_start = -1;
    int best_length = 1;
    for (int i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            // After index 0 the previous piece has already written one ":", so a single one
            // completes the "::". The loop's own ++i then steps past the last zero of the run.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::string piece;
        uint32_t v = pieces[i];
        do {
            piece.insert(piece.begin(), kHex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

Result<std::string> parse_host(std::string_view text, bool special) {
    if (!text.empty() && text.front() == '[') {
        if (text.back() != ']' || text.size() < 2) return Error{"invalid IPv6 address"};
        return parse_ipv6(text.substr(1, text.size() - 2));
    }
    if (!special) {
        // An opaque host: kept as written, only controls and non-ASCII encoded.
        for (char c : text) {
            if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
                return Error{"invalid host character"};
            }
        }
        return percent_encode(text, EncodeSet::C0Control);
    }
    // Decoding comes before the checks so that they see the final characters: "a%2Fb" becomes
    // "a/b" and is refused, while "ex%41mple" ends up as "example".
    std::string host = percent_decode(text);
    for (char& c : host) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return Error{"international domain names are not supported"};
        if (is_forbidden_domain_code_point(u)) return Error{"invalid domain character"};
        c = ascii_lower(c);
    }
    if (host.empty()) return Error{"empty host"};
    // Numbers are recognised after decoding, so an address with escaped digits also reaches
    // parse_ipv4: "%3127.1" gives 127.0.0.1.
    if (ends_in_a_number(host)) return parse_ipv4(host);
    return host;
}

bool is_single_dot(std::string_view segment) {
    return segment == "." || to_lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
    // The longest accepted spelling, "%2e%2e", has six characters, so longer segments skip the
    // lower-case copy.
    if (segment.size() > 6) return false;
    std::string s = to_lower(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Builds the serialized hierarchical path from the text after the authority
// (or after "scheme:"), resolving "." and ".." segments.
std::string parse_path(std::string_view text, bool special) {
    // This separator only opens the path; left in, it would add an empty first segment.
    if (!text.empty() && is_separator(text.front(), special)) text.remove_prefix(1);
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Empty text still makes one round and pushes one empty segment, which is how a special URL
    // without a path gets "/".
    while (true) {
        std::size_t end = start;
        while (end < text.size() && !is_separator(text[end], special)) ++end;
        std::string_view segment = text.substr(start, end - start);
        bool last = end >= text.size();
        // A dot segment at the end leaves an empty segment behind, which keeps the closing slash:
        // "/a/b/.." becomes "/a/", and so does "/a/.". A ".." with nothing left to remove has no
        // effect.
        if (is_double_dot(segment)) {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(percent_encode(segment, EncodeSet::Path));
        }
        if (last) break;
        start = end + 1;
    }
    std::string path;
    for (const std::string& segment : segments) {
        path += '/';
        path += segment;
    }
    return path;
}

Result<std::optional<uint16_t>> parse_port(std::string_view text, std::string_view scheme) {
    if (text.empty()) return std::optional<uint16_t>{};
    uint32_t value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return Error{"invalid port number"};
        value = value * 10 + (c - '0');
        // Checking after each digit means value never exceeds 655359, so a long run of digits
        // cannot overflow it.
        if (value > 65535) return Error{"invalid port number"};
    }
    auto port = static_cast<uint16_t>(value);
    // Port 443 under https is stored as absent, so URLs with and without the default port compare
    // equal.
    if (default_port(scheme) == port) return std::optional<uint16_t>{};
    return std::optional<uint16_t>{port};
}

// "user:pass@host:port" of a URL whose scheme is not "file".
Result<void> parse_authority(std::string_view authority, Url& url) {
    const bool special = url.is_special();
    std::string_view host_port = authority;
    // The last "@" splits, so earlier ones belong to the user info and are encoded: "a@b:c@h"
    // gives username "a%40b", password "c" and host "h".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        host_port = authority.substr(at + 1);
        std::size_t colon = userinfo.find(':');
        url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::Userinfo);
        if (colon != std::string_view::npos) {
            url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::Userinfo);
        }
        if (host_port.empty()) return Error{"empty host"};
    }

    std::string_view host_text = host_port;
    std::optional<std::string_view> port_text;
    // The colons inside a bracketed address do not start a port, so a port is looked for only
    // after the "]".
    if (!host_port.empty() && host_port.front() == '[') {
        std::size_t close = host_port.find(']');
        if (close == std::string_view::npos) return Error{"invalid IPv6 address"};
        host_text = host_port.substr(0, close + 1);
        std::string_view after = host_port.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return Error{"invalid IPv6 address"};
            port_text = after.substr(1);
        }
    } else if (std::size_t colon = host_port.find(':'); colon != std::string_view::npos) {
        host_text = host_port.substr(0, colon);
        port_text = host_port.substr(colon + 1);
    }
    if (host_text.empty() && (special || port_text)) return Error{"empty host"};

    if (host_text.empty()) {
        // Present but empty, which differs from absent: serialize() still writes "//" for it.
        url.host = std::string();
    } else {
        ORVELIN_TRY(std::string host, parse_host(host_text, special));
        url.host = std::move(host);
    }
    if (port_text) {
        ORVELIN_TRY(std::optional<uint16_t> port, parse_port(*port_text, url.scheme));
        url.port = port;
    }
    return {};
}

// Leading and trailing controls and spaces go; tabs and line breaks go everywhere.
std::string clean_input(std::string_view input) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
    // would be trimmed as well.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

}  // namespace

// The comparison is case-sensitive, so the scheme must already be in lower case.
std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// "file" has no default port, so it has to be named separately.
bool Url::is_special() const { return scheme == "file" || default_port(scheme).has_value(); }

std::string Url::serialize() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // A password without a username is written as ":pass@".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) {
                out += ':';
                out += password;
            }
            out += '@';
        }
        out += *host;
        if (port) {
            out += ':';
            out += std::to_string(*port);
        }
    } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
        // Without this, the path's leading "//" would read back as an authority.
        out += "/.";
    }
    out += path;
    // An empty query is not the same as an absent one: "?" with nothing after it is written back.
    // The same holds for the fragment.
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

Result<Url> parse_url(std::string_view input) {
    // rest and the slices taken from it are views into this string, so it must outlive them.
    const std::string cleaned = clean_input(input);
    std::string_view rest = cleaned;

    std::size_t scheme_end = 0;
    if (!rest.empty() && is_ascii_alpha(rest[0])) {
        scheme_end = 1;
        while (scheme_end < rest.size()) {
            auto c = static_cast<unsigned char>(rest[scheme_end]);
            if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') break;
            ++scheme_end;
        }
    }
    // The scheme characters must run right up to a colon: "example.com/x" and "/x" end here, while
    // "localhost:80" goes on with the scheme "localhost".
    if (scheme_end == 0 || scheme_end >= rest.size() || rest[scheme_end] != ':') {
        return Error{"relative URL without a base"};
    }

    Url url;
    url.scheme = to_lower(rest.substr(0, scheme_end));
    rest.remove_prefix(scheme_end + 1);
    const bool special = url.is_special();

    // "#" ends everything before it and "?" ends the authority and the path,
    // so both can be cut off first.
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        // The fragment has to go before the query is looked for, because it may contain "?"
        // itself: "#a?b" is one fragment and leaves no query.
        url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = percent_encode(rest.substr(question + 1),
                                   special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest = rest.substr(0, question);
    }

    auto authority_end = [&](std::string_view text) {
        std::size_t end = 0;
        while (end < text.size() && !is_separator(text[end], special)) ++end;
        return end;
    };

    if (url.scheme == "file") {
        url.host = std::string();
        if (rest.size() >= 2 && is_separator(rest[0], true) && is_separator(rest[1], true)) {
            rest.remove_prefix(2);
            std::size_t end = authority_end(rest);
            std::string_view host_text = rest.substr(0, end);
            rest.remove_prefix(end);
            if (!host_text.empty()) {
                ORVELIN_TRY(std::string host, parse_host(host_text, true));
                if (host != "localhost") url.host = std::move(host);
            }
        }
        url.path = parse_path(rest, true);
    } else if (special) {
        // Special schemes take any number of slashes (or none) before the host.
        while (!rest.empty() && is_separator(rest.front(), true)) rest.remove_prefix(1);
        std::size_t end = authority_end(rest);
        // parse_authority fills url as it goes and may leave it half filled when it fails, so only
        // the error is passed on.
        if (auto parsed = parse_authority(rest.substr(0, end), url); !parsed) return parsed.error();
        url.path = parse_path(rest.substr(end), true);
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t end = authority_end(rest);
        if (auto parsed = parse_authority(rest.substr(0, end), url); !parsed) return parsed.error();
        rest.remove_prefix(end);
        if (!rest.empty()) url.path = parse_path(rest, false);
    } else if (rest.starts_with("/")) {
        // The host stays absent, and resolving dots can leave a path that begins with two slashes:
        // "foo:/.//x" gives "//x", the case for which serialize() writes "/." first.
        url.path = parse_path(rest, false);
    } else {
        url.opaque_path = true;
        // Slashes and dot segments mean nothing in an opaque path, so it is kept as one string,
        // and "mailto:a b" keeps its space.
        url.path = percent_encode(rest, EncodeSet::C0Control);
    }
    return url;
}

}  // namespace orvelin
