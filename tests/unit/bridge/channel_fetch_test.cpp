#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/channels/channel.h"
#include "unit/bridge/app_fixture.h"

namespace orvelin::bridge {
namespace {

// The fetch command as the page reaches it: through dispatch and the
// permission check, on the application's bridge and its channels.
class ChannelFetchTest : public ::testing::Test {
protected:
    std::optional<Answer> fetch(std::optional<std::string> id_header,
                                std::optional<std::string> origin = std::nullopt) {
        auto request = fixture.request("plugin:__BRIDGE_CHANNEL__|fetch", Json(nullptr), std::move(origin));
        if (id_header) request.headers.add("bridge-channel-id", *id_header);
        return fixture.send(std::move(request));
    }

    testing::AppFixture fixture;
    Channels& channels = *fixture.app->services().channels;
};

TEST_F(ChannelFetchTest, AnswersJsonAndBytesInTheirOwnKindOnce) {
    auto json_id = channels.store({ChannelData::Kind::Json, R"({"big":true})"});
    auto bytes_id = channels.store({ChannelData::Kind::Bytes, std::string("\x00\x01", 2)});

    auto json = fetch(std::to_string(json_id));
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->kind(), Answer::Kind::Json);
    EXPECT_EQ(json->data(), R"({"big":true})");

    auto bytes = fetch(std::to_string(bytes_id));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->kind(), Answer::Kind::Bytes);
    EXPECT_EQ(bytes->data(), std::string("\x00\x01", 2));

    // Fetching removes the entry: the second fetch of an id finds nothing.
    auto again = fetch(std::to_string(json_id));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->data(), "\"data not found\"");
    EXPECT_EQ(channels.queued(), 0u);
}

TEST_F(ChannelFetchTest, HeaderErrorsChangeNothing) {
    channels.store({ChannelData::Kind::Json, "1"});
    struct Case {
        std::optional<std::string> header;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, "missing channel id header"}, {"", "missing channel id header"},
        {"zero", "missing channel id header"},       {"-1", "missing channel id header"},
        {"4294967296", "missing channel id header"}, {"7", "data not found"},
    };
    for (const auto& c : cases) {
        auto answer = fetch(c.header);
        ASSERT_TRUE(answer.has_value());
        ASSERT_TRUE(answer->is_error()) << c.header.value_or("<absent>");
        EXPECT_EQ(Json::parse(answer->data()), c.text) << c.header.value_or("<absent>");
    }
    EXPECT_EQ(channels.queued(), 1u);
}

TEST_F(ChannelFetchTest, EveryPageMayFetch) {
    auto id = channels.store({ChannelData::Kind::Json, "[1]"});
    auto answer = fetch(std::to_string(id), "https://elsewhere.example");
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->is_error()) << answer->data();
    EXPECT_EQ(answer->data(), "[1]");
}

TEST_F(ChannelFetchTest, ALargeMessageReachesThePageThroughTheFetch) {
    auto channel = channels.open({21}, "main");
    const Json large(std::string(kInlineJsonMessageLimit, 'z'));
    ASSERT_TRUE(channel.send(large).has_value());
    fixture.platform.run_pending();

    const auto& script = fixture.webview().evaluated.back();
    EXPECT_NE(script.find(R"("Bridge-Channel-Id":"0")"), std::string::npos) << script;
    auto answer = fetch("0");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data(), large.dump());
}

}  // namespace
}  // namespace orvelin::bridge
