/*
 * Sends a stream of messages from native code to a callback in a page. Copies of a Channel share
 * one Endpoint, which numbers the messages and announces the end once, on close or when the last
 * copy goes. Small messages are written into a script; larger ones wait in a queue until the page
 * fetches them by data id through Channels::take. Channels owns the queue and the evaluator, and
 * endpoints reach both through a weak pointer that must be locked for each use.
 */
#include "bridge/channels/channel.h"

#include <map>
#include <mutex>

#include "bridge/page_scripts.h"
#include "bridge/scheme_transport.h"
#include "shell/platform.h"
#include "shell/registry.h"

namespace orvelin::bridge {

namespace detail {

// What channels share with the service: the way scripts reach the page and
// the queue. Endpoints hold it weakly, so a channel that outlives the
// service sends nothing.
struct ChannelsShared {
    explicit ChannelsShared(Channels::Evaluator e) : evaluate(std::move(e)) {}

    // Ids wrap to 0 after 2^32 messages; insert_or_assign then replaces an entry still waiting
    // under the same id.
    uint32_t store(ChannelData data) {
        uint32_t data_id = next_data_id.fetch_add(1);
        std::lock_guard lock(queue_mutex);
        queue.insert_or_assign(data_id, std::move(data));
        return data_id;
    }

    Channels::Evaluator evaluate;
    mutable std::mutex queue_mutex;
    std::map<uint32_t, ChannelData> queue;
    std::atomic<uint32_t> next_data_id{0};
};

}  // namespace detail

namespace {

// Also returned when the service is gone, so a sender sees one error for both cases.
constexpr const char* kClosedText = "the channel is closed";

std::string invalid_channel_text(std::string_view value) {
    return "invalid channel value `" + std::string(value) +
           "`, expected a string in the `__CHANNEL__:ID` format";
}

// The body is placed in the script as it stands, so it must be valid JavaScript object members.
// For channel 7, "end: true, index: 2" gives runCallback(7, { end: true, index: 2 }).
std::string run_callback(uint32_t channel_id, std::string_view body) {
    std::string script = "window.__BRIDGE_INTERNALS__.runCallback(";
    script += std::to_string(channel_id);
    script += ", { ";
    script.append(body);
    script += " })";
    return script;
}

// The message is a JavaScript expression, not text to be quoted: JSON, a buffer expression, or the
// name of a variable in the surrounding script.
std::string message_script(uint32_t channel_id, std::string_view message, uint32_t index) {
    std::string body = "message: ";
    body.append(message);
    body += ", index: " + std::to_string(index);
    return run_callback(channel_id, body);
}

std::string bytes_array(std::string_view bytes) {
    std::string out = "[";
    // A byte takes at most four characters, as in "255,", and the brackets take two.
    out.reserve(bytes.size() * 4 + 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        // Without the cast, bytes above 127 would come out negative where char is signed.
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    out.push_back(']');
    return out;
}

// Pulls a queued message with the fetch command, then delivers it like an
// inline one. The page keeps its own order by index, so the fetch's delay
// does not matter.
std::string fetch_script(uint32_t channel_id, uint32_t data_id, uint32_t index) {
    Json headers = Json::object();
    // The header carries the id of the queued message, not that of the channel, which appears only
    // in the callback below.
    headers[std::string(kChannelIdHeader)] = std::to_string(data_id);
    std::string script = "window.__BRIDGE_INTERNALS__.invoke(";
    script += Json(std::string(kChannelFetchCommand)).dump();
    script += ", null, { headers: " + headers.dump() + " }).then((response) => ";
    // "response" is the parameter of the arrow function opened just above, so the fetched value
    // becomes the message.
    script += message_script(channel_id, "response", index);
    script += ").catch(console.error)";
    return script;
}

}  // namespace

Result<ChannelRef> JsonReader<ChannelRef>::read(const Json& value) {
    if (!value.is_string())
        return make_error("invalid type: " + describe_json(value) + ", expected a string");
    const auto& text = value.get_ref<const std::string&>();
    std::string_view view = text;
    // The prefix must match and the rest must parse as a u32; either failure gives the same error,
    // quoting the whole string.
    if (!view.starts_with(kChannelPrefix)) return make_error(invalid_channel_text(text));
    auto id = parse_u32_decimal(view.substr(kChannelPrefix.size()));
    if (!id) return make_error(invalid_channel_text(text));
    return ChannelRef{*id};
}

// ---- Channel ----

struct Channel::Endpoint {
    Endpoint(uint32_t channel_id, std::string label, std::weak_ptr<detail::ChannelsShared> s)
        : id(channel_id), webview_label(std::move(label)), shared(std::move(s)) {}
    // A copied endpoint would send its own end when destroyed, closing the channel while others
    // still use it.
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    // The last copy of the channel is gone: the page learns that nothing more comes.
    ~Endpoint() { finish(); }

    // False when the service is gone: then nothing can reach the page.
    bool evaluate(std::string script) const {
        // The locked pointer keeps the evaluator alive until the call returns, even if the service
        // is destroyed meanwhile.
        auto service = shared.lock();
        if (!service) return false;
        service->evaluate(webview_label, std::move(script));
        return true;
    }

    // Queues a message too large to evaluate inline and has the page fetch it.
    bool send_queued(ChannelData data, uint32_t index) const {
        auto service = shared.lock();
        if (!service) return false;
        // Stored before the script goes out, so the entry is there when the page asks for it.
        uint32_t data_id = service->store(std::move(data));
        service->evaluate(webview_label, fetch_script(id, data_id, index));
        return true;
    }

    void finish() {
        // The exchange lets one caller through, so an explicit close followed by the destructor
        // sends a single end.
        if (ended.exchange(true)) return;
        // The end takes a number from the same sequence as the messages: after messages 0, 1 and 2
        // it is sent as 3, which tells the page where it belongs.
        uint32_t index = next_index.fetch_add(1);
        (void)evaluate(run_callback(id, "end: true, index: " + std::to_string(index)));
    }

    const uint32_t id;
    const std::string webview_label;
    const std::weak_ptr<detail::ChannelsShared> shared;
    std::atomic<uint32_t> next_index{0};
    std::atomic<bool> ended{false};
};

uint32_t Channel::id() const { return m_endpoint->id; }

const std::string& Channel::webview_label() const { return m_endpoint->webview_label; }

Result<void> Channel::send(const OrderedJson& message) {
    if (m_endpoint->ended) return make_error(kClosedText);
    std::string text;
    try {
        // dump throws on invalid UTF-8. It runs before an index is taken, because a number used up
        // by a failed message would leave a gap in the page's order.
        text = message.dump();
    } catch (const OrderedJson::exception& e) {
        return make_error(e.what());
    }
    uint32_t index = m_endpoint->next_index.fetch_add(1);
    // A text exactly at the limit is already queued. The text is moved only in that branch.
    bool delivered =
        text.size() < kInlineJsonMessageLimit
            ? m_endpoint->evaluate(message_script(m_endpoint->id, text, index))
            : m_endpoint->send_queued({ChannelData::Kind::Json, std::move(text)}, index);
    // Without the service nothing reaches the page: as good as closed.
    if (!delivered) return make_error(kClosedText);
    return {};
}

Result<void> Channel::send_bytes(std::string bytes) {
    if (m_endpoint->ended) return make_error(kClosedText);
    uint32_t index = m_endpoint->next_index.fetch_add(1);
    // The limit applies to the raw byte count, though the script spends up to four characters on
    // each byte.
    bool delivered =
        bytes.size() < kInlineBytesMessageLimit
            ? m_endpoint->evaluate(message_script(
                  m_endpoint->id, "new Uint8Array(" + bytes_array(bytes) + ").buffer", index))
            : m_endpoint->send_queued({ChannelData::Kind::Bytes, std::move(bytes)}, index);
    if (!delivered) return make_error(kClosedText);
    return {};
}

// Closes the channel for all its copies, since they share the endpoint.
void Channel::close() { m_endpoint->finish(); }

bool Channel::closed() const { return m_endpoint->ended; }

// ---- Channels ----

Channels::Channels(Evaluator evaluator)
    : m_alive(std::make_shared<int>(0)),
      m_shared(std::make_shared<detail::ChannelsShared>(std::move(evaluator))) {}

Channels::Channels(shell::Platform& platform, shell::Registry& registry)
    : m_alive(std::make_shared<int>(0)) {
    // A posted task may run after this service is destroyed. It holds this weak pointer to find
    // that out before touching the registry reference.
    std::weak_ptr<int> alive = m_alive;
    m_shared = std::make_shared<detail::ChannelsShared>(
        [&platform, &registry, alive](const std::string& label, std::string script) {
            // The label and script are captured by value because the task outlives this call.
            platform.post_to_main([&registry, alive, label, script = std::move(script)]() mutable {
                // The registry is only known to be valid while this service lives.
                if (alive.expired()) return;
                // Looked up when the task runs, as the web view may have closed since the message
                // was sent.
                auto* webview = registry.webview(label);
                if (webview && webview->native) webview->native->evaluate_script(std::move(script));
            });
        });
}

// Dropping the shared state first makes endpoints fail to lock it, so they post nothing new;
// expiring the token then turns tasks already posted into no-ops.
Channels::~Channels() {
    m_shared.reset();
    m_alive.reset();
}

// Each call creates a new endpoint whose index starts at 0. To continue one sequence, copy the
// Channel instead of opening the same ref again.
Channel Channels::open(ChannelRef ref, std::string webview_label) {
    return Channel(std::make_shared<Channel::Endpoint>(ref.id, std::move(webview_label), m_shared));
}

uint32_t Channels::store(ChannelData data) { return m_shared->store(std::move(data)); }

// Hands a message over once: it is moved out and erased under the lock, so a second take of the
// same id gives nullopt, as does an unknown id.
std::optional<ChannelData> Channels::take(uint32_t data_id) {
    std::lock_guard lock(m_shared->queue_mutex);
    auto it = m_shared->queue.find(data_id);
    if (it == m_shared->queue.end()) return std::nullopt;
    ChannelData data = std::move(it->second);
    m_shared->queue.erase(it);
    return data;
}

size_t Channels::queued() const {
    std::lock_guard lock(m_shared->queue_mutex);
    return m_shared->queue.size();
}

}  // namespace orvelin::bridge
