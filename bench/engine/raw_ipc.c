/* The ceiling of the engine benchmark: the least a GTK 3 + WebKitGTK 4.1
 * program needs to answer calls from a page, with the engine set up as
 * Orvelin sets it up (custom scheme "ipc" registered as secure and
 * CORS-enabled, script message handler "ipc", sandboxed web process).
 *
 * - Every request to the scheme is answered at once with the same fixed
 *   answer a small bridge call gets: status 200, the JSON string "0.34.24",
 *   Content-Type application/json, Bridge-Response ok and the CORS headers.
 *   The request itself (method, headers, body) is not looked at.
 * - Every message to the handler is answered by evaluating one fixed script,
 *   window.__rawAnswer("0.34.24"), in the page; the page matches answers to
 *   its calls in order.
 *
 * No bridge, no permission check, no parsing: what is left is the engine's
 * own cost of a round trip. One window titled "raw", the URL from the command
 * line; it prints nothing and ends with status 0 when its window is closed.
 *
 * Usage: orvelin_bench_raw_ipc URL [TITLE]
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string.h>

static const char kAnswer[] = "\"0.34.24\"";
static const char kAnswerScript[] = "window.__rawAnswer(\"0.34.24\")";

static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data)
{
    (void)data;
    GInputStream* body = g_memory_input_stream_new_from_data(kAnswer, sizeof kAnswer - 1, NULL);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, sizeof kAnswer - 1);
    webkit_uri_scheme_response_set_status(response, 200, NULL);

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "application/json");
    soup_message_headers_append(headers, "Bridge-Response", "ok");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Bridge-Response");
    webkit_uri_scheme_response_set_http_headers(response, headers); /* takes ownership */

    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

static void on_ipc_message(WebKitUserContentManager* content, WebKitJavascriptResult* result,
                           gpointer data)
{
    (void)content;
    (void)result;
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), kAnswerScript,
                                        (gssize)strlen(kAnswerScript), NULL, NULL, NULL, NULL,
                                        NULL);
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc == 3 ? argv[2] : "raw");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, NULL));
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_ipc_message), view);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(content);
    g_object_unref(context);
    return 0;
}
