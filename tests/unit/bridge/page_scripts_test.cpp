/*
 * Checks text substitution in script templates and the order in which a page's scripts come out.
 * The template tests fill markers from two maps: values are written as JSON literals, raws go in
 * unchanged. The page script test renders a list from one set of inputs, sets two flags and
 * renders again, so its last checks build on the inputs filled in at the start.
 */
#include <gtest/gtest.h>

#include "bridge/page_scripts.h"

namespace orvelin::bridge {
namespace {

TEST(Templates, ValuesBecomeJsonLiteralsAndRawsStayVerbatim) {
    TemplateValues values;
    values.values["key"] = "a\"b";
    values.values["flag"] = true;
    values.raws["code"] = "f()";
    // The marker for "other" has no entry in either map, so it stays in the output instead of
    // becoming empty or null.
    EXPECT_EQ(render_template("k=__TEMPLATE_key__; f=__TEMPLATE_flag__; __RAW_code__; __TEMPLATE_other__", values),
              "k=\"a\\\"b\"; f=true; f(); __TEMPLATE_other__");
}

TEST(Templates, AFilledValueIsNeverFilledAgain) {
    TemplateValues values;
    values.values["first"] = "__TEMPLATE_second__";
    values.values["second"] = "x";
    values.raws["code"] = "__RAW_code__";
    EXPECT_EQ(render_template("__TEMPLATE_first__ __RAW_code__", values), "\"__TEMPLATE_second__\" __RAW_code__");
}

TEST(PageScripts, OrderAndTheKeyOnlyInTheBridgeWorldScript) {
    PageScriptInputs inputs;
    inputs.invoke_script = render_invoke_script("linux", true);
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.group_scripts = {"/* path */", "", "/* window */"};
    inputs.zoom_script = "/* zoom */";
    auto scripts = page_scripts(inputs);
    // Four built-in scripts come first, then the two group scripts that are not empty: 4 + 2 = 6.
    // The zoom script is left out until zoom_hotkeys is set.
    ASSERT_EQ(scripts.size(), 6u);
    EXPECT_NE(scripts[0].find("isNativeShell"), std::string::npos);
    EXPECT_NE(scripts[1].find("const osName = \"linux\""), std::string::npos);
    EXPECT_NE(scripts[1].find("\"plugin:__BRIDGE_CHANNEL__|fetch\""), std::string::npos);
    EXPECT_EQ(scripts[1].find("__RAW_"), std::string::npos);
    EXPECT_NE(scripts[2].find("currentWindow: { label: \"main\" }"), std::string::npos);
    EXPECT_NE(scripts[3].find("{\"pattern\":\"brownfield\"}"), std::string::npos);
    EXPECT_NE(scripts[3].find("__internal_unstable_listeners_function_id__"), std::string::npos);
    EXPECT_EQ(scripts[3].find("Object.freeze(Object.prototype)"), std::string::npos);
    EXPECT_EQ(scripts[4], "/* path */");
    EXPECT_EQ(scripts[5], "/* window */");
    EXPECT_EQ(scripts[1].find("invokeKey"), std::string::npos);
    EXPECT_EQ(scripts[1].find("__TEMPLATE_"), std::string::npos);

    const std::string world = render_bridge_world_script("KEY_0123456789abcdef");
    EXPECT_NE(world.find("const invokeKey = \"KEY_0123456789abcdef\""), std::string::npos);
    EXPECT_EQ(world.find("__TEMPLATE_"), std::string::npos);

    inputs.freeze_prototype = true;
    inputs.zoom_hotkeys = true;
    scripts = page_scripts(inputs);
    EXPECT_NE(scripts[3].find("Object.freeze(Object.prototype)"), std::string::npos);
    EXPECT_EQ(scripts.back(), "/* zoom */");
}

}  // namespace
}  // namespace orvelin::bridge
