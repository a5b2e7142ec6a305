/* The ceiling of the engine benchmark: the least a GTK 3 + WebKitGTK 4.1
 * program needs to answer calls from a page, with the engine set up as
 * Orvelin sets it up (custom scheme "ipc" registered as secure and
 * CORS-enabled, script message handlers, sandboxed web process).
 *
 * - Every request to the scheme is answered at once with the same fixed
 *   answer a small bridge call gets: status 200, the JSON string "0.34.24",
 *   Content-Type application/json, Bridge-Response ok and the CORS headers.
 *   The request itself (method, headers, body) is not looked at, except that
 *   a path ending in "/big" gets the big answer below instead.
 * - Every message to the handler "ipc" is answered by evaluating one fixed
 *   script, window.__rawAnswer("0.34.24"), in the page; the page matches
 *   answers to its calls in order. The message "big" gets the big answer.
 * - Every message to the handler "ipc_counted" is answered the same way, by
 *   a script with a count after the answer, window.__rawAnswer("0.34.24", N)
 *   (the page ignores N), so that no two answers are the same text. The
 *   engine keeps what it compiled of a script and reuses it when the same
 *   text comes again, which the fixed script above always does; a program
 *   answering real calls by script cannot, since each answer names its own
 *   call. The big answer gets the count too.
 * - Every message to the handler "reply" (registered with reply) is answered
 *   directly: its promise settles with the text "0.34.24", or with the big
 *   answer's text for the message "big".
 * - Every message to the handler "reply_error" (registered with reply) is
 *   answered directly too, as the reply's error message: its promise is
 *   rejected with an Error whose message is the same text. The engine carries
 *   such a reply as a plain text, with no script value made for it.
 * - Every message to the handler "drop" (registered with reply) is left
 *   unanswered, its value never read: what the engine alone holds of a
 *   posted text before a program looks at it (bench/bodies). The scheme's
 *   counterpart is the handler above, which never reads a request's body.
 *
 * The big answer is what "plugin:image|rgba" answers for a 256x256 image: a
 * JSON array of 262144 numbers (0.89 MiB of text), sent as the scheme body,
 * as JSON.parse('...') in the evaluated script, and as the reply's text.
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
static const char kReplyText[] = "0.34.24";

static GBytes* big_json;   /* [0,1,...] */
static char* big_json_text; /* the same, as a C string */
static GBytes* big_script; /* window.__rawAnswer(JSON.parse('[...]')) */
static GBytes* big_script_head; /* the same without its last ")" */
static unsigned answer_count;   /* of the "ipc_counted" handler */

static void make_big_answer(void)
{
    GString* json = g_string_sized_new(1024 * 1024);
    g_string_append_c(json, '[');
    for (int i = 0; i < 256 * 256 * 4; i++) {
        if (i)
            g_string_append_c(json, ',');
        g_string_append_printf(json, "%d", (i * 7) & 255);
    }
    g_string_append_c(json, ']');
    GString* script = g_string_new("window.__rawAnswer(JSON.parse('");
    g_string_append_len(script, json->str, (gssize)json->len);
    g_string_append(script, "')");
    big_script_head = g_bytes_new(script->str, script->len);
    g_string_append_c(script, ')');
    big_script = g_string_free_to_bytes(script);
    big_json_text = g_strndup(json->str, json->len);
    big_json = g_string_free_to_bytes(json);
}

static gboolean is_big(JSCValue* value)
{
    if (!jsc_value_is_string(value))
        return FALSE;
    char* text = jsc_value_to_string(value);
    gboolean big = g_strcmp0(text, "big") == 0;
    g_free(text);
    return big;
}

static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data)
{
    (void)data;
    GInputStream* body;
    gint64 length;
    if (g_str_has_suffix(webkit_uri_scheme_request_get_path(request), "/big")) {
        body = g_memory_input_stream_new_from_bytes(big_json);
        length = (gint64)g_bytes_get_size(big_json);
    } else {
        body = g_memory_input_stream_new_from_data(kAnswer, sizeof kAnswer - 1, NULL);
        length = sizeof kAnswer - 1;
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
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
    if (is_big(webkit_javascript_result_get_js_value(result))) {
        gsize size = 0;
        const char* script = g_bytes_get_data(big_script, &size);
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), script, (gssize)size, NULL, NULL,
                                            NULL, NULL, NULL);
        return;
    }
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), kAnswerScript,
                                        (gssize)strlen(kAnswerScript), NULL, NULL, NULL, NULL,
                                        NULL);
}

static void on_ipc_counted_message(WebKitUserContentManager* content,
                                   WebKitJavascriptResult* result, gpointer data)
{
    (void)content;
    ++answer_count;
    GString* script;
    if (is_big(webkit_javascript_result_get_js_value(result))) {
        gsize size = 0;
        const char* head = g_bytes_get_data(big_script_head, &size);
        script = g_string_sized_new(size + 16);
        g_string_append_len(script, head, (gssize)size);
        g_string_append_printf(script, ", %u)", answer_count);
    } else {
        script = g_string_new(NULL);
        g_string_printf(script, "window.__rawAnswer(\"0.34.24\", %u)", answer_count);
    }
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), script->str, (gssize)script->len,
                                        NULL, NULL, NULL, NULL, NULL);
    g_string_free(script, TRUE);
}

static gboolean on_reply_message(WebKitUserContentManager* content, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer data)
{
    (void)content;
    (void)data;
    JSCContext* context = jsc_value_get_context(value);
    JSCValue* answer = is_big(value) ? jsc_value_new_string_from_bytes(context, big_json)
                                     : jsc_value_new_string(context, kReplyText);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

static gboolean on_reply_error_message(WebKitUserContentManager* content, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer data)
{
    (void)content;
    (void)data;
    webkit_script_message_reply_return_error_message(reply, is_big(value) ? big_json_text : kReplyText);
    return TRUE;
}

static gboolean on_drop_message(WebKitUserContentManager* content, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data)
{
    (void)content;
    (void)value;
    (void)reply;
    (void)data;
    return TRUE;
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    gtk_init(&argc, &argv);
    make_big_answer();

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "ipc");
    webkit_user_content_manager_register_script_message_handler(content, "ipc_counted");
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "reply", NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "reply_error", NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "drop", NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc == 3 ? argv[2] : "raw");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, NULL));
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_ipc_message), view);
    g_signal_connect(content, "script-message-received::ipc_counted",
                     G_CALLBACK(on_ipc_counted_message), view);
    g_signal_connect(content, "script-message-with-reply-received::reply",
                     G_CALLBACK(on_reply_message), NULL);
    g_signal_connect(content, "script-message-with-reply-received::reply_error",
                     G_CALLBACK(on_reply_error_message), NULL);
    g_signal_connect(content, "script-message-with-reply-received::drop",
                     G_CALLBACK(on_drop_message), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(content);
    g_object_unref(context);
    g_bytes_unref(big_json);
    g_bytes_unref(big_script);
    g_bytes_unref(big_script_head);
    g_free(big_json_text);
    return 0;
}
