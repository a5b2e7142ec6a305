/*
 * Holds window and web view records in two maps keyed by label, and builds each record around a
 * resource table fed by the shared id source. A web view is tied to its window only by the label
 * stored in its record, which remove_window compares to find the ones to drop. Records live behind
 * unique_ptr, so adding other labels does not move them.
 */
#include "shell/registry.h"

#include "base/entropy.h"

namespace orvelin::shell {

Registry::Registry() : Registry(random_u32) {}

// m_ids is declared before m_app_resources and so is initialised first; the table must read the
// member, since `ids` has been moved from by then.
Registry::Registry(ResourceTable::IdSource ids) : m_ids(std::move(ids)), m_app_resources(m_ids) {}

WindowRecord* Registry::window(std::string_view label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

WebViewRecord* Registry::webview(std::string_view label) {
    auto it = m_webviews.find(label);
    return it == m_webviews.end() ? nullptr : it->second.get();
}

bool Registry::has_window(std::string_view label) const { return m_windows.contains(label); }

WindowRecord& Registry::add_window(std::string label, std::unique_ptr<NativeWindow> native) {
    // A resource table cannot be moved (it holds its lock), so the record is
    // built in place around a table made with this registry's id source.
    std::unique_ptr<WindowRecord> record(
        new WindowRecord{label, std::move(native), ResourceTable(m_ids)});
    // The record took a copy of the label above, so the original can now become the key. For a
    // label already in use, the assignment below destroys the earlier record.
    auto& slot = m_windows[std::move(label)];
    slot = std::move(record);
    return *slot;
}

WebViewRecord& Registry::add_webview(std::string label, std::string window_label,
                                     NativeWebView* native) {
    std::unique_ptr<WebViewRecord> record(
        new WebViewRecord{label, std::move(window_label), native, ResourceTable(m_ids)});
    auto& slot = m_webviews[std::move(label)];
    slot = std::move(record);
    return *slot;
}

std::unique_ptr<WindowRecord> Registry::remove_window(std::string_view label) {
    auto it = m_windows.find(label);
    if (it == m_windows.end()) return nullptr;
    // Taken out before the erase, which would otherwise destroy the record and its native window
    // with the map entry.
    auto record = std::move(it->second);
    m_windows.erase(it);
    // These records go while `record` still owns the native window, so none stays in the map
    // pointing at a web view that died with it.
    std::erase_if(m_webviews, [&](auto& entry) {
        if (entry.second->window_label != label) return false;
        entry.second->resources.clear();
        return true;
    });
    record->resources.clear();
    return record;
}

// Labels come in the map's sorted order, not in order of creation.
std::vector<std::string> Registry::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, record] : m_windows) labels.push_back(label);
    return labels;
}

std::vector<const WebViewRecord*> Registry::webviews() const {
    std::vector<const WebViewRecord*> out;
    for (const auto& [label, record] : m_webviews) out.push_back(record.get());
    return out;
}

// Only the tables are emptied; the records stay and can still be looked up.
void Registry::clear_resources() {
    m_app_resources.clear();
    for (auto& [label, record] : m_windows) record->resources.clear();
    for (auto& [label, record] : m_webviews) record->resources.clear();
}

}  // namespace orvelin::shell
