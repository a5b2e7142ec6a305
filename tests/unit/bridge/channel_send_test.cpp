#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/args.h"
#include "bridge/channels/channel.h"
#include "unit/bridge/app_fixture.h"

namespace orvelin::bridge {
namespace {

// Records what would be evaluated, in order, with the web view it was meant for.
struct Recorder {
    struct Script {
        std::string label;
        std::string text;
    };
    Channels::Evaluator evaluator() {
        return [this](const std::string& label, std::string script) {
            std::lock_guard lock(mutex);
            scripts.push_back({label, std::move(script)});
        };
    }
    std::mutex mutex;
    std::vector<Script> scripts;
};

std::string inline_message(uint32_t channel, const std::string& message, uint32_t index) {
    return "window.__BRIDGE_INTERNALS__.runCallback(" + std::to_string(channel) +
           ", { message: " + message + ", index: " + std::to_string(index) + " })";
}

std::string fetch_message(uint32_t channel, uint32_t data_id, uint32_t index) {
    return "window.__BRIDGE_INTERNALS__.invoke(\"plugin:__BRIDGE_CHANNEL__|fetch\", null, { "
           "headers: "
           "{\"Bridge-Channel-Id\":\"" +
           std::to_string(data_id) + "\"} }).then((response) => " +
           inline_message(channel, "response", index) + ").catch(console.error)";
}

std::string end_message(uint32_t channel, uint32_t index) {
    return "window.__BRIDGE_INTERNALS__.runCallback(" + std::to_string(channel) +
           ", { end: true, index: " + std::to_string(index) + " })";
}

TEST(ChannelArgument, ReadsOnlyTheChannelFormat) {
    const std::string bad_format = "expected a string in the `__CHANNEL__:ID` format";
    struct Case {
        Json value;
        std::optional<uint32_t> id;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"__CHANNEL__:0", 0, ""},
        {"__CHANNEL__:4294967295", 4294967295u, ""},
        {"__CHANNEL__:4294967296", std::nullopt,
         "invalid channel value `__CHANNEL__:4294967296`, " + bad_format},
        {"__CHANNEL__:", std::nullopt, "invalid channel value `__CHANNEL__:`, " + bad_format},
        {"__CHANNEL__:12a", std::nullopt, "invalid channel value `__CHANNEL__:12a`, " + bad_format},
        {"__CHANNEL__:-1", std::nullopt, "invalid channel value `__CHANNEL__:-1`, " + bad_format},
        {"__channel__:5", std::nullopt, "invalid channel value `__channel__:5`, " + bad_format},
        {"5", std::nullopt, "invalid channel value `5`, " + bad_format},
        {5, std::nullopt, "invalid type: integer `5`, expected a string"},
        {nullptr, std::nullopt, "invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        auto read = JsonReader<ChannelRef>::read(c.value);
        if (c.id) {
            ASSERT_TRUE(read.has_value()) << c.value.dump() << ": " << read.error().text;
            EXPECT_EQ(read->id, *c.id);
        } else {
            ASSERT_FALSE(read.has_value()) << c.value.dump();
            EXPECT_EQ(read.error().text, c.reason);
        }
    }
    // Inside a command, the reason is wrapped in the argument error.
    CallBody body = Json{{"handler", "nope"}};
    auto read = Args(body, "new").required<ChannelRef>("handler");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(
        read.error().text,
        "invalid args `handler` for command `new`: invalid channel value `nope`, " + bad_format);
}

TEST(ChannelSend, JsonBelowTheLimitIsInlineAndAtTheLimitIsFetched) {
    Recorder recorder;
    Channels channels(recorder.evaluator());
    auto channel = channels.open({42}, "main");

    // A JSON string of n characters is n + 2 bytes of text.
    const Json below(std::string(kInlineJsonMessageLimit - 3, 'a'));
    const Json at(std::string(kInlineJsonMessageLimit - 2, 'b'));
    ASSERT_EQ(below.dump().size(), 8191u);
    ASSERT_EQ(at.dump().size(), 8192u);

    ASSERT_TRUE(channel.send(below).has_value());
    ASSERT_TRUE(channel.send(at).has_value());
    ASSERT_EQ(recorder.scripts.size(), 2u);
    EXPECT_EQ(recorder.scripts[0].label, "main");
    EXPECT_EQ(recorder.scripts[0].text, inline_message(42, below.dump(), 0));
    EXPECT_EQ(recorder.scripts[1].text, fetch_message(42, 0, 1));

    ASSERT_EQ(channels.queued(), 1u);
    auto data = channels.take(0);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->kind, ChannelData::Kind::Json);
    EXPECT_EQ(data->data, at.dump());
}

TEST(ChannelSend, BytesBelowTheLimitAreInlineAndAtTheLimitAreFetched) {
    Recorder recorder;
    Channels channels(recorder.evaluator());
    auto channel = channels.open({3}, "main");

    ASSERT_TRUE(channel.send_bytes(std::string("\x00\x7f\xff", 3)).has_value());
    std::string below(kInlineBytesMessageLimit - 1, '\x01');
    std::string at(kInlineBytesMessageLimit, '\x02');
    ASSERT_TRUE(channel.send_bytes(below).has_value());
    ASSERT_TRUE(channel.send_bytes(at).has_value());

    ASSERT_EQ(recorder.scripts.size(), 3u);
    EXPECT_EQ(recorder.scripts[0].text, inline_message(3, "new Uint8Array([0,127,255]).buffer", 0));
    EXPECT_TRUE(recorder.scripts[1].text.starts_with(
        "window.__BRIDGE_INTERNALS__.runCallback(3, { message: new Uint8Array([1,1,"));
    EXPECT_TRUE(recorder.scripts[1].text.ends_with(", index: 1 })"));
    EXPECT_EQ(recorder.scripts[2].text, fetch_message(3, 0, 2));
    auto data = channels.take(0);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->kind, ChannelData::Kind::Bytes);
    EXPECT_EQ(data->data, at);
}

TEST(ChannelSend, DataIdsComeFromOneCounterAcrossChannels) {
    Recorder recorder;
    Channels channels(recorder.evaluator());
    auto a = channels.open({1}, "main");
    auto b = channels.open({2}, "other");
    const Json large(std::string(kInlineJsonMessageLimit, 'x'));
    ASSERT_TRUE(a.send(large).has_value());
    ASSERT_TRUE(b.send(large).has_value());
    EXPECT_EQ(channels.store({ChannelData::Kind::Bytes, "raw"}), 2u);
    EXPECT_EQ(recorder.scripts[0].text, fetch_message(1, 0, 0));
    EXPECT_EQ(recorder.scripts[1].label, "other");
    EXPECT_EQ(recorder.scripts[1].text, fetch_message(2, 1, 0));
    EXPECT_EQ(channels.queued(), 3u);
}

TEST(ChannelEnd, CloseSendsTheNextIndexOnceAndLaterSendsFail) {
    Recorder recorder;
    Channels channels(recorder.evaluator());
    auto channel = channels.open({9}, "main");
    ASSERT_TRUE(channel.send("one").has_value());
    ASSERT_TRUE(channel.send_bytes("2").has_value());
    channel.close();
    channel.close();
    EXPECT_TRUE(channel.closed());
    auto late = channel.send("late");
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().text, "the channel is closed");

    ASSERT_EQ(recorder.scripts.size(), 3u);
    EXPECT_EQ(recorder.scripts[2].text, end_message(9, 2));
}

TEST(ChannelEnd, DroppingTheLastCopyEndsTheChannel) {
    Recorder recorder;
    Channels channels(recorder.evaluator());
    {
        auto channel = channels.open({5}, "main");
        {
            auto copy = channel;
            ASSERT_TRUE(copy.send("from the copy").has_value());
        }
        // A copy going away is not the end: the indexes are shared.
        EXPECT_EQ(recorder.scripts.size(), 1u);
        ASSERT_TRUE(channel.send("from the original").has_value());
        EXPECT_EQ(recorder.scripts[1].text, inline_message(5, "\"from the original\"", 1));
    }
    ASSERT_EQ(recorder.scripts.size(), 3u);
    EXPECT_EQ(recorder.scripts[2].text, end_message(5, 2));
}

TEST(ChannelSend, IndexesAreUniqueAcrossThreads) {
    Recorder recorder;
    Channels channels(recorder.evaluator());
    auto channel = channels.open({1}, "main");
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) (void)channel.send(i);
        });
    for (auto& thread : threads) thread.join();

    std::set<std::string> indexes;
    for (const auto& script : recorder.scripts) {
        auto at = script.text.rfind("index: ");
        indexes.insert(script.text.substr(at));
    }
    EXPECT_EQ(indexes.size(), size_t(kThreads * kEach));
}

TEST(ChannelSend, TextThatIsNotUtf8FailsAndSendsNothing) {
    Recorder recorder;
    Channels channels(recorder.evaluator());
    auto channel = channels.open({1}, "main");
    auto sent = channel.send(Json(std::string("\xff\xfe", 2)));
    EXPECT_FALSE(sent.has_value());
    EXPECT_TRUE(recorder.scripts.empty());
    ASSERT_TRUE(channel.send("next").has_value());
    EXPECT_EQ(recorder.scripts[0].text, inline_message(1, "\"next\"", 0));
}

TEST(ChannelService, ScriptsRunOnTheMainLoopInTheirWebViewOnly) {
    testing::AppFixture fixture;
    auto& evaluated = fixture.webview().evaluated;
    evaluated.clear();
    std::optional<Channel> survivor;
    {
        Channels channels(fixture.platform, fixture.app->registry());
        auto channel = channels.open({11}, "main");
        ASSERT_TRUE(channel.send("first").has_value());
        ASSERT_TRUE(channels.open({12}, "no-such-webview").send("lost").has_value());
        // Nothing runs until the main loop does.
        EXPECT_TRUE(evaluated.empty());
        fixture.platform.run_pending();
        ASSERT_EQ(evaluated.size(), 1u);
        EXPECT_EQ(evaluated[0], inline_message(11, "\"first\"", 0));

        ASSERT_TRUE(channel.send("posted, then the service goes").has_value());
        survivor = channel;
    }
    // The service is gone: what it had posted, and what the survivor sends or
    // its end message, reach nothing.
    EXPECT_FALSE(survivor->send("after").has_value());
    survivor.reset();
    fixture.platform.run_pending();
    EXPECT_EQ(evaluated.size(), 1u);
}

}  // namespace
}  // namespace orvelin::bridge
