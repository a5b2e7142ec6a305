#pragma once

// The application's window table and web view table, keyed by label, with
// the resource tables that belong to each, and the application's own
// resource table. Touched on the main thread only (the resource tables have
// their own locks).

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/resource_table.h"
#include "shell/platform.h"

namespace orvelin::shell {

struct WindowRecord {
    std::string label;
    std::unique_ptr<NativeWindow> native;
    ResourceTable resources;
};

struct WebViewRecord {
    std::string label;
    std::string window_label;
    NativeWebView* native = nullptr;  // owned by its window
    ResourceTable resources;
};

class Registry {
public:
    Registry();
    // Every resource table of this registry draws its ids from `ids`, so that
    // tests can give two tables the same id and see which one a lookup reaches.
    explicit Registry(ResourceTable::IdSource ids);

    WindowRecord* window(std::string_view label);
    WebViewRecord* webview(std::string_view label);
    bool has_window(std::string_view label) const;

    WindowRecord& add_window(std::string label, std::unique_ptr<NativeWindow> native);
    WebViewRecord& add_webview(std::string label, std::string window_label, NativeWebView* native);
    // Removes the window and its web views; their resource tables are cleared.
    // Returns the removed record so the caller decides when the native window dies.
    std::unique_ptr<WindowRecord> remove_window(std::string_view label);

    std::vector<std::string> window_labels() const;
    std::vector<const WebViewRecord*> webviews() const;
    size_t window_count() const { return m_windows.size(); }

    ResourceTable& app_resources() { return m_app_resources; }

    // Clean-up before exit: every resource table, application, windows, web views.
    void clear_resources();

private:
    ResourceTable::IdSource m_ids;
    std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> m_windows;
    std::map<std::string, std::unique_ptr<WebViewRecord>, std::less<>> m_webviews;
    ResourceTable m_app_resources;
};

}  // namespace orvelin::shell
