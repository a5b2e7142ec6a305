#pragma once

// Channels: message streams from the native side to one page callback. A
// command receives a channel as the argument string "__CHANNEL__:<id>", <id>
// being a callback the page registered to stay (not once), and sends any
// number of messages on it. Every message carries the channel's next index,
// so the page can put messages back in order; the last one says the native
// end is gone.
//
// Small messages are evaluated inline. Large ones would make a script the
// engine parses slowly, so they wait in the channel data queue until the page
// fetches them with "plugin:__BRIDGE_CHANNEL__|fetch".

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/args.h"
#include "bridge/call.h"

namespace orvelin::shell {
class Platform;
class Registry;
}  // namespace orvelin::shell

namespace orvelin::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
// JSON messages shorter than this many bytes of text are evaluated inline.
inline constexpr size_t kInlineJsonMessageLimit = 8192;
// Raw messages shorter than this many bytes are evaluated inline.
inline constexpr size_t kInlineBytesMessageLimit = 1024;
// The header that names a queued message in a fetch.
inline constexpr std::string_view kChannelIdHeader = "Bridge-Channel-Id";

// The page's name for a channel, read from a command argument.
struct ChannelRef {
    uint32_t id = 0;
    bool operator==(const ChannelRef&) const = default;
};

// Fails with the reader's type error for anything but a string, and with
//   invalid channel value `<value>`, expected a string in the `__CHANNEL__:ID` format
// for a string without the prefix or with a bad number.
template <>
struct JsonReader<ChannelRef> {
    static Result<ChannelRef> read(const Json& value);
};

// A message waiting in the channel data queue.
struct ChannelData {
    enum class Kind { Json, Bytes };
    Kind kind = Kind::Json;
    std::string data;  // JSON text, or the raw bytes
};

class Channels;
namespace detail {
struct ChannelsShared;
}

// The native end of one channel. Copies share the end: its index counter and
// its state. The page receives the end message once, when close() is called
// or when the last copy goes away, whichever comes first.
//
// Safe to use from any thread; the scripts are evaluated on the main thread,
// in the order the messages were sent.
class Channel {
public:
    uint32_t id() const;
    const std::string& webview_label() const;

    // Sends one JSON message. Fails when the channel was closed, or when the
    // value cannot be written as JSON text (a string that is not UTF-8).
    Result<void> send(const OrderedJson& message);
    // Sends raw bytes; the page receives an ArrayBuffer.
    Result<void> send_bytes(std::string bytes);

    // Sends the end message; later sends fail. Closing again does nothing.
    void close();
    bool closed() const;

private:
    friend class Channels;
    struct Endpoint;
    explicit Channel(std::shared_ptr<Endpoint> endpoint) : m_endpoint(std::move(endpoint)) {}

    std::shared_ptr<Endpoint> m_endpoint;
};

// The channel service: opens channels and keeps the channel data queue.
class Channels {
public:
    // Hands a script to the web view with that label. Must be safe to call from
    // any thread, and must evaluate scripts in the order it received them.
    using Evaluator = std::function<void(const std::string& webview_label, std::string script)>;

    explicit Channels(Evaluator evaluator);
    // Posts every script to the platform's main thread and evaluates it there
    // in the registry's web view of that label, if it still exists then. The
    // registry must outlive this object.
    Channels(shell::Platform& platform, shell::Registry& registry);
    ~Channels();

    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    // Binds the page's channel to the web view that named it.
    Channel open(ChannelRef ref, std::string webview_label);

    // The channel data queue. Ids come from one counter that starts at 0.
    uint32_t store(ChannelData data);
    // Removes and returns the message, or nullopt when the id is not queued.
    std::optional<ChannelData> take(uint32_t data_id);
    size_t queued() const;

private:
    // Set to null by the destructor; posted scripts check it before they run.
    std::shared_ptr<int> m_alive;
    std::shared_ptr<detail::ChannelsShared> m_shared;
};

}  // namespace orvelin::bridge
