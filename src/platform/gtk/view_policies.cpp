#include "platform/gtk/view_policies.h"

#include "base/url.h"
#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer) {
    return guarded_or<gboolean>(FALSE, [&]() -> gboolean {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(navigation);
                WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                // Any site may be loaded; only what does not parse as a URL is refused.
                if (uri && parse_url(uri))
                    webkit_policy_decision_use(decision);
                else
                    webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                // target="_blank" links and forms: no second window, nothing loaded.
                webkit_policy_decision_ignore(decision);
                return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                // The engine would turn a type it cannot show into a download;
                // here it is shown (or not) in place, never saved.
                webkit_policy_decision_use(decision);
                return TRUE;
        }
        return FALSE;
    });
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // window.open gets null and nothing is created
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    // No dialog is shown; the page's call returns at once.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            break;  // unanswered: prompt() returns null
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // Nobody can be asked whether to stay, so the page is left.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
    }
    return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                           WebKitHitTestResult*, gpointer) {
    guarded([&] {
        GList* items = webkit_context_menu_get_items(menu);
        std::vector<WebKitContextMenuItem*> inspect;
        for (GList* item = items; item; item = item->next) {
            auto* menu_item = static_cast<WebKitContextMenuItem*>(item->data);
            if (webkit_context_menu_item_get_stock_action(menu_item) ==
                WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)
                inspect.push_back(menu_item);
        }
        for (WebKitContextMenuItem* item : inspect) webkit_context_menu_remove(menu, item);
    });
    return FALSE;
}

}  // namespace

void connect_view_policies(WebKitWebView* view, std::vector<SignalConnection>& connections) {
    connections.emplace_back(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    connections.emplace_back(view, "create", G_CALLBACK(on_create), nullptr);
    connections.emplace_back(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    connections.emplace_back(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace orvelin::gtk
