#include "platform/gtk/page_permissions.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/web_context.h"

namespace orvelin::gtk {

namespace {

using shell::PermissionKind;
using shell::PermissionState;

// The origin of a document at `uri` (scheme, host and port), as the engine
// serializes it; empty for a document without one (about:blank, data:).
std::string origin_of_uri(const char* uri) {
    if (!uri) return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    if (!origin) return {};
    g_autofree char* text = webkit_security_origin_to_string(origin);
    webkit_security_origin_unref(origin);
    return text ? text : "";
}

// The kinds the person is asked about for a request; empty for any other
// request, which is denied.
shell::PermissionKinds kinds_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::Screen;
        shell::PermissionKinds kinds;
        if (webkit_user_media_permission_is_for_video_device(media)) kinds = kinds | PermissionKind::Camera;
        if (webkit_user_media_permission_is_for_audio_device(media)) kinds = kinds | PermissionKind::Microphone;
        return kinds;
    }
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
    return {};
}

std::optional<PermissionKind> kind_named(const char* name) {
    const std::string_view text = name ? name : "";
    if (text == "camera") return PermissionKind::Camera;
    if (text == "microphone") return PermissionKind::Microphone;
    if (text == "display-capture") return PermissionKind::Screen;
    if (text == "notifications") return PermissionKind::Notifications;
    return std::nullopt;
}

gboolean deny(WebKitPermissionRequest* request) {
    webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

PagePermissions::PagePermissions(WebKitWebView* view, WebContextHost& host) : m_view(view), m_host(host) {
    m_signals.emplace_back(view, "permission-request", G_CALLBACK(on_permission_request), this);
    m_signals.emplace_back(view, "query-permission-state", G_CALLBACK(on_query_permission_state), this);
    m_signals.emplace_back(view, "load-changed", G_CALLBACK(on_load_changed), this);
    m_signals.emplace_back(view, "show-notification", G_CALLBACK(on_show_notification), this);
}

PagePermissions::~PagePermissions() {
    m_signals.clear();
    withdraw();
}

void PagePermissions::withdraw() { m_host.permissions().withdraw(m_view); }

void PagePermissions::forget_document() { m_origin.reset(); }

// Every request gets an answer here, never the engine's default: a kind
// nobody thought of is denied, as is anything asked while the document's
// origin is not known.
gboolean PagePermissions::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                                gpointer data) {
    auto* self = static_cast<PagePermissions*>(data);
    const bool handled = guarded_or<bool>(false, [&] {
        if (!self->m_origin) return deny(request) != FALSE;
        const std::string& origin = *self->m_origin;
        shell::PermissionBroker& broker = self->m_host.permissions();

        // Device labels (enumerateDevices) are given to a page that the
        // person has let use a camera or microphone in this run.
        if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
            if (broker.state(origin, PermissionKind::Camera) == PermissionState::Granted ||
                broker.state(origin, PermissionKind::Microphone) == PermissionState::Granted) {
                webkit_permission_request_allow(request);
                return true;
            }
            return deny(request) != FALSE;
        }

        const shell::PermissionKinds kinds = kinds_of(request);
        if (kinds.empty()) return deny(request) != FALSE;  // geolocation, pointer lock and the rest
        // The engine waits for an answer as long as the request lives, so
        // the answer holds a reference until it is given.
        std::shared_ptr<WebKitPermissionRequest> held(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)),
                                                      [](WebKitPermissionRequest* r) { g_object_unref(r); });
        broker.request(view, origin, kinds, [held](shell::PermissionDecision decision) {
            if (decision == shell::PermissionDecision::Allow)
                webkit_permission_request_allow(held.get());
            else
                webkit_permission_request_deny(held.get());
        });
        return true;
    });
    if (!handled) deny(request);
    return TRUE;
}

// navigator.permissions.query() answers what a request would get now:
// "prompt" until the person has answered.
gboolean PagePermissions::on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                                    gpointer data) {
    auto* self = static_cast<PagePermissions*>(data);
    return guarded_or<gboolean>(FALSE, [&]() -> gboolean {
        auto kind = kind_named(webkit_permission_state_query_get_name(query));
        WebKitSecurityOrigin* security = webkit_permission_state_query_get_security_origin(query);
        if (!kind || !security) return FALSE;
        g_autofree char* origin = webkit_security_origin_to_string(security);
        if (!origin) return FALSE;
        WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
        switch (self->m_host.permissions().state(origin, *kind)) {
            case PermissionState::Granted: state = WEBKIT_PERMISSION_STATE_GRANTED; break;
            case PermissionState::Denied: state = WEBKIT_PERMISSION_STATE_DENIED; break;
            case PermissionState::Prompt: break;
        }
        webkit_permission_state_query_finish(query, state);
        return TRUE;
    });
}

// A load that starts replaces the page once it commits: what the old page
// asked for is no longer wanted. The new document's origin is known from
// its commit on; until then the old document is still the one that asks.
void PagePermissions::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<PagePermissions*>(data);
    guarded([&] {
        if (event == WEBKIT_LOAD_STARTED) self->withdraw();
        if (event == WEBKIT_LOAD_COMMITTED) {
            // What the old document asked after the load started goes with it.
            self->withdraw();
            self->m_origin = origin_of_uri(webkit_web_view_get_uri(view));
        }
    });
}

gboolean PagePermissions::on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                               gpointer data) {
    auto* self = static_cast<PagePermissions*>(data);
    guarded([&] { self->m_host.notifications().show(notification, view, self->m_origin.value_or("")); });
    return TRUE;
}

}  // namespace orvelin::gtk
