#include "platform/linux/web_runtime.hpp"

#include <cstring>

#include "platform/asset_routing.hpp"
#include "platform/assets.hpp"
#include "platform/linux/local_asset_scheme.hpp"

namespace orlavinth::platform::gtk {
namespace {

// Defence in depth beside the command permissions: the page runs only the scripts of our own origin (no inline
// script, no eval), so text that ever reached the page as HTML could not run. Local files come from the asset
// scheme, media from the loopback relay; inline styles stay allowed for the components' style attributes.
constexpr const char* k_content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: data: blob:; "
    "media-src 'self' asset: blob: http://127.0.0.1:*; connect-src 'self' asset:; font-src 'self' data:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'";

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Serves the embedded front end. Runs on the main thread; decoding is fast enough not to matter.
void serve_asset(WebKitURISchemeRequest* request, gpointer /*unused*/) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    const assets::EmbeddedAsset* asset = resolve_asset(path != nullptr ? path : "");
    if (asset == nullptr) return finish_with_error(request, "the front end is not embedded");
    auto bytes = assets::decompress(*asset);
    if (!bytes) return finish_with_error(request, bytes.error().message());

    auto* body = new std::string(std::move(*bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(gbytes));
    g_bytes_unref(gbytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body->size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    const std::string mime(asset->mime);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Headers given here replace the response's own, its content type included.
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", k_content_security_policy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

bool is_own_origin(const char* uri) {
    if (uri == nullptr) return false;
    const size_t n = std::strlen(k_asset_origin);
    return std::strncmp(uri, k_asset_origin, n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

WebRuntime::WebRuntime(const WebRuntimeOptions& options)
    : m_automation(options.automation),
      m_app_name(options.app_name),
      m_app_version(options.app_version),
      m_page_script(options.page_script) {
    m_data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(), nullptr));
    m_context =
        GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(m_data_manager.get()));

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, k_asset_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_asset_scheme);
    webkit_web_context_register_uri_scheme(m_context.get(), k_asset_scheme, serve_asset, nullptr, nullptr);
    // Local files (recordings, imported media) for <audio> and the like.
    register_local_asset_scheme(m_context.get());

    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        m_automation_started =
            connect_signal(m_context.get(), "automation-started", &WebRuntime::on_automation_started, this);
    }
}

void WebRuntime::on_automation_started(WebKitWebContext* /*ctx*/, WebKitAutomationSession* session, gpointer self) {
    auto* rt = static_cast<WebRuntime*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, rt->m_app_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session lives as long as the context; the handler needs no disconnect of its own.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&WebRuntime::on_create_web_view), rt);
}

WebKitWebView* WebRuntime::on_create_web_view(WebKitAutomationSession* /*session*/, gpointer self) {
    auto* rt = static_cast<WebRuntime*>(self);
    return rt->m_automation_view ? rt->m_automation_view() : nullptr;
}

}  // namespace orlavinth::platform::gtk
