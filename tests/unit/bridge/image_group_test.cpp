/*
 * Drives the image commands and the resources group's close command through their handlers,
 * without an application behind them. An image made by `new` goes into the resource table of the
 * calling web view and is known from then on by its id; `rgba` and `size` look it up there, and
 * `close` removes it. The tests follow that life, then check argument errors, the exact text of
 * byte answers, and that a lookup never finds a resource of another kind, table or web view. Most
 * failures are checked by their full text, so a change of wording breaks these tests.
 */
#include "bridge/groups/image_group.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/groups/resources_group.h"
#include "unit/bridge/group_fixture.h"

namespace orvelin::bridge {
namespace {

// A resource of another kind, as menus are.
class OtherResource : public Resource {};

// Sets up two windows, "main" and "second", each with a web view of the same label. The shared
// label matters because call() passes one string as both the web view and the window label.
class ImageGroupTest : public ::testing::Test {
protected:
    ImageGroupTest() {
        m_registry.add_window("main", nullptr);
        m_registry.add_webview("main", "main", nullptr);
        m_registry.add_window("second", nullptr);
        m_registry.add_webview("second", "second", nullptr);
    }

    Answer call(const CommandGroup& group, std::string_view command, CallBody body,
                std::string webview = "main") {
        return testing::run_command(group, command, std::move(body), m_bare.services, webview, webview);
    }
    // Runs an image command that should succeed and returns its parsed answer. An error answer is
    // recorded as a failure but does not stop the test, so the caller then gets the parsed error
    // text instead.
    Json ok(std::string_view command, Json body, std::string webview = "main") {
        auto answer = call(*m_images, command, std::move(body), std::move(webview));
        EXPECT_FALSE(answer.is_error()) << answer.data();
        return Json::parse(answer.data());
    }
    // Counterpart of ok() for refusals. The error must be a JSON string, since get<std::string>()
    // throws on any other kind of value.
    std::string error(std::string_view command, CallBody body, std::string webview = "main") {
        auto answer = call(*m_images, command, std::move(body), std::move(webview));
        EXPECT_TRUE(answer.is_error()) << answer.data();
        return Json::parse(answer.data()).get<std::string>();
    }
    // Runs as web view "main", so it closes ids from that web view's table and not those of
    // "second".
    Answer close(ResourceId rid) { return call(*m_resources, "close", Json{{"rid", rid}}); }
    // Dereferences the registry's lookup, so the label must be one the constructor added.
    ResourceTable& webview_table(std::string_view label = "main") {
        return m_registry.webview(label)->resources;
    }

    // Ids come from a counter the tests can set, so that two tables can be
    // made to hold the same id.
    ResourceId m_next_id = 1;
    std::unique_ptr<CommandGroup> m_images = make_image_group();
    std::unique_ptr<CommandGroup> m_resources = make_resources_group();
    // The source hands out the current m_next_id and then raises it, so the first id is 1 and an
    // assignment to m_next_id picks the id given next.
    testing::BareServices m_bare{[this]() -> Result<uint32_t> { return m_next_id++; }};
    // Must stay declared after m_bare, since members are initialized in declaration order and this
    // refers to a part of it.
    shell::Registry& m_registry = m_bare.registry;
};

// The expected text for an id the calling web view cannot use. It is the same whether the id was
// closed, names another kind of resource or belongs to another table.
std::string invalid(uint64_t rid) {
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

TEST_F(ImageGroupTest, ImageLivesFromNewUntilClose) {
    EXPECT_EQ(m_images->name(), "image");
    auto rid_json = ok("new", {{"rgba", {1, 2, 3, 255}}, {"width", 1}, {"height", 1}});
    ASSERT_TRUE(rid_json.is_number_unsigned());
    auto rid = rid_json.get<ResourceId>();
    EXPECT_EQ(webview_table().size(), 1u);

    EXPECT_EQ(ok("size", {{"rid", rid}}), (Json{{"width", 1}, {"height", 1}}));
    EXPECT_EQ(ok("rgba", {{"rid", rid}}), (Json{1, 2, 3, 255}));

    auto closed = close(rid);
    ASSERT_FALSE(closed.is_error()) << closed.data();
    EXPECT_EQ(closed.data(), "null");
    EXPECT_EQ(webview_table().size(), 0u);

    // A closed id stays invalid: a second close, `rgba` and `size` all give the same error.
    auto again = close(rid);
    ASSERT_TRUE(again.is_error());
    EXPECT_EQ(Json::parse(again.data()), invalid(rid));
    EXPECT_EQ(error("rgba", Json{{"rid", rid}}), invalid(rid));
    EXPECT_EQ(error("size", Json{{"rid", rid}}), invalid(rid));
}

TEST_F(ImageGroupTest, BytesAreStoredAsReceived) {
    // At four bytes a pixel a 10 by 10 image takes 400 bytes. Only three are sent, yet `new`
    // stores them unchanged, and the shortfall shows only in is_complete().
    auto rid =
        ok("new", {{"rgba", {0, 128, 255}}, {"width", 10}, {"height", 10}}).get<ResourceId>();
    EXPECT_EQ(ok("rgba", {{"rid", rid}}), (Json{0, 128, 255}));
    EXPECT_EQ(ok("size", {{"rid", rid}}), (Json{{"width", 10}, {"height", 10}}));
    auto image = webview_table().get_as<ImageResource>(rid);
    ASSERT_TRUE(image);
    EXPECT_FALSE((*image)->is_complete());

    // Both sides are the largest u32. Their product times four does not fit in 64 bits, so this
    // also shows that `new` does not refuse an image over its computed byte count.
    auto big =
        ok("new", {{"rgba", Json::array()}, {"width", 4294967295u}, {"height", 4294967295u}});
    EXPECT_EQ(ok("size", {{"rid", big}}), (Json{{"width", 4294967295u}, {"height", 4294967295u}}));
    EXPECT_EQ(ok("rgba", {{"rid", big}}), Json::array());
}

TEST_F(ImageGroupTest, RgbaAnswersEveryByteValueAsThePlainJsonArray) {
    // Every value once (one, two and three digits), in an order that puts
    // each length next to each other length.
    std::vector<uint8_t> bytes;
    // 97 is odd and so shares no factor with 256, which makes the 256 results all different: 13,
    // 110, 207, then 304, which wraps to 48.
    for (int i = 0; i < 256; ++i) bytes.push_back(uint8_t(i * 97 + 13));
    auto rid = ok("new", {{"rgba", bytes}, {"width", 8}, {"height", 8}}).get<ResourceId>();
    auto answer = call(*m_images, "rgba", Json{{"rid", rid}});
    ASSERT_FALSE(answer.is_error()) << answer.data();
    EXPECT_EQ(answer.data(), Answer::dump(Json(bytes)));

    auto empty = ok("new", {{"rgba", Json::array()}, {"width", 0}, {"height", 0}});
    EXPECT_EQ(call(*m_images, "rgba", Json{{"rid", empty}}).data(), "[]");
}

TEST_F(ImageGroupTest, NewRejectsBadArgumentsAndAddsNothing) {
    // 256 is one past the largest u8 and 4294967296 one past the largest u32. A key that is absent
    // and a key that is null give different errors.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"rgba", {1, 256}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
        {{{"rgba", {-1}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid value: integer `-1`, expected u8"},
        {{{"rgba", {1.5}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid type: floating point `1.5`, expected u8"},
        {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid type: string \"AAAA\", expected a "
         "sequence"},
        {{{"rgba", {1}}, {"height", 1}},
         "invalid args `width` for command `new`: command new missing required key width"},
        {{{"rgba", {1}}, {"width", 1}, {"height", 4294967296u}},
         "invalid args `height` for command `new`: invalid value: integer `4294967296`, expected "
         "u32"},
        {{{"rgba", {1}}, {"width", 1}, {"height", nullptr}},
         "invalid args `height` for command `new`: invalid type: null, expected u32"},
    };
    for (const auto& [body, text] : cases) EXPECT_EQ(error("new", body), text) << body.dump();
    // A raw body has no keys at all, so the refusal names `rgba`.
    EXPECT_EQ(error("new", RawBytes{"\x01\x02"}),
              "invalid args `rgba` for command `new`: command new expected a value for key rgba "
              "but the IPC "
              "call used a bytes payload");
    EXPECT_EQ(webview_table().size(), 0u);
}

TEST_F(ImageGroupTest, LookupsSeeOnlyImagesOfTheCallingWebView) {
    auto other = webview_table().add(std::make_shared<OtherResource>());
    ASSERT_TRUE(other);
    EXPECT_EQ(error("rgba", Json{{"rid", *other}}), invalid(*other));
    EXPECT_EQ(error("size", Json{{"rid", *other}}), invalid(*other));
    EXPECT_EQ(webview_table().size(), 1u);

    // An image under the same id in the window's table, or in another web
    // view's, is not the calling web view's: the lookup must not fall through.
    m_next_id = *other;
    // The counter was set back to the id that "main" already uses, so the window's table now holds
    // a real image under that id.
    auto in_window = m_registry.window("main")->resources.add(
        std::make_shared<ImageResource>(std::vector<uint8_t>{1, 2, 3, 4}, 1, 1));
    ASSERT_TRUE(in_window);
    ASSERT_EQ(*in_window, *other);
    // Set back once more, because the add above raised the counter.
    m_next_id = *other;
    EXPECT_EQ(ok("new", {{"rgba", {9}}, {"width", 1}, {"height", 1}}, "second"), *other);
    EXPECT_EQ(error("rgba", Json{{"rid", *other}}), invalid(*other));
    EXPECT_EQ(error("size", Json{{"rid", *other}}), invalid(*other));
    // Json{9} is the array [9], not the number 9.
    EXPECT_EQ(ok("rgba", {{"rid", *other}}, "second"), Json{9});

    EXPECT_EQ(error("rgba", Json{{"rid", -1}}),
              "invalid args `rid` for command `rgba`: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(error("size", Json::object()),
              "invalid args `rid` for command `size`: command size missing required key rid");
}

TEST_F(ImageGroupTest, DecodingCommandsAlwaysAnswerTheirFixedError) {
    // An empty object, an object with bytes, a raw body and a plain string all get the same
    // answer, so the body's content and shape make no difference.
    for (CallBody body : {CallBody(Json::object()), CallBody(Json{{"bytes", {1, 2}}}),
                          CallBody(RawBytes{"\x89PNG"}), CallBody(Json("x"))}) {
        EXPECT_EQ(error("from_bytes", body),
                  "from_bytes is only supported if the `image-ico` or `image-png` build features "
                  "are enabled");
        EXPECT_EQ(error("from_path", body),
                  "from_path is only supported if the `image-ico` or `image-png` build features "
                  "are enabled");
    }
    EXPECT_EQ(webview_table().size(), 0u);
}

TEST_F(ImageGroupTest, AWebViewThatIsGoneGetsAnErrorAndNothingIsAdded) {
    EXPECT_EQ(error("new", Json{{"rgba", {1}}, {"width", 1}, {"height", 1}}, "gone"),
              "failed to acquire webview reference");
    // The error is about the web view and not about id 1, so a missing web view is reported ahead
    // of an unknown id.
    EXPECT_EQ(error("rgba", Json{{"rid", 1}}, "gone"), "failed to acquire webview reference");
}

}  // namespace
}  // namespace orvelin::bridge
