#pragma once

// The scripts placed into every page, in the order they must run.
//
// Script texts are plain .js files embedded at build time. Two kinds of
// placeholder are filled before registration: __TEMPLATE_<name>__ becomes the
// value written as a JSON literal, __RAW_<name>__ becomes another text verbatim.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvelin::bridge {

struct TemplateValues {
    std::map<std::string, nlohmann::json, std::less<>> values;  // __TEMPLATE_<name>__
    std::map<std::string, std::string, std::less<>> raws;       // __RAW_<name>__
};

// Fills every placeholder whose name is given; others stay as written.
std::string render_template(std::string_view text, const TemplateValues& values);

inline constexpr std::string_view kChannelFetchCommand = "plugin:__BRIDGE_CHANNEL__|fetch";

// The invoke script for one launch: rendered once, shared by every web view.
// It runs in the page's world and holds no key: it hands every call to the
// bridge's own world (below). `answers_call_messages`: the back end answers
// calls posted to the message handler directly, so the script sends them
// that way first.
std::string render_invoke_script(std::string_view os_name, bool answers_call_messages);

// The script of the bridge's own world for one launch, the only one that
// holds the invoke key: the back end runs it at document start in the top
// frame, in a script world where page scripts cannot reach, and registers
// the message handler "ipc" in that world only (WindowAttributes).
std::string render_bridge_world_script(std::string_view invoke_key);

struct PageScriptInputs {
    std::string invoke_script;             // from render_invoke_script
    std::string window_label;
    std::string webview_label;
    bool freeze_prototype = false;
    std::vector<std::string> group_scripts;  // in group registration order
    std::vector<std::string> webview_scripts;  // the web view's own initialisation scripts
    bool zoom_hotkeys = false;
    std::string zoom_script;
};

// Every bridge script, in order. The web view itself puts its `window.ipc`
// definition before them.
std::vector<std::string> page_scripts(const PageScriptInputs& inputs);

}  // namespace orvelin::bridge
