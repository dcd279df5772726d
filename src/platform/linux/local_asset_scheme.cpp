/*
 * Answers WebKit's requests for the asset scheme. An empty or root path gets the media relay's
 * base URL. Other paths are decoded, checked against the permitted scope, required to be regular
 * files, and then answered whole, in part or with 416, depending on the Range header. Successful
 * answers and 416 go out through one function that sets the headers, while other failures finish
 * the request with a GError.
 */
#include "platform/linux/local_asset_scheme.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "platform/asset_protocol.hpp"
#include "platform/linux/gobject.hpp"
#include "platform/linux/media_relay.hpp"
#include "platform/permissions.hpp"

namespace orlavinth::platform::gtk {
namespace {

// Builds a temporary error for failures that GLib did not report itself; it is freed on return.
void finish_error(WebKitURISchemeRequest* request, GQuark domain, int code, const std::string& message) {
    GErrorPtr error(g_error_new_literal(domain, code, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// `length` counts the bytes of this answer's body, `size` those of the whole file. For 50 bytes
// out of a 1000-byte file they are 50 and 1000: the first becomes Content-Length, the second goes
// into Content-Range.
void respond(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status, const std::string& mime,
             const RangeAnswer& range, std::uint64_t size) {
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(body, length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Headers given here replace the response's own, its content type included.
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    // A local file is served as the type its name says, never sniffed into a page.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
    // Sent with 416 as well as 206, so a client whose range was refused gets this header too.
    if (range.kind != RangeAnswer::Kind::whole)
        soup_message_headers_append(headers, "Content-Range", content_range(range, size).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Bytes [first, first + length) of the file, read now: bounded ranges are small.
GObjectPtr<GInputStream> slice_of(GFileInputStream* file, std::uint64_t first, std::uint64_t length, GError** error) {
    // On failure the result is empty and `error` is set, which the caller passes on to WebKit.
    if (!g_seekable_seek(G_SEEKABLE(file), static_cast<goffset>(first), G_SEEK_SET, nullptr, error)) return {};
    GCharPtr buffer(static_cast<char*>(g_malloc(length)));
    gsize read = 0;
    if (!g_input_stream_read_all(G_INPUT_STREAM(file), buffer.get(), length, &read, nullptr, error)) return {};
    // The stream takes the buffer over.
    return GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(buffer.release(), static_cast<gssize>(read), g_free));
}

constexpr const char* k_relay_key = "orlavinth-media-relay";

// "asset://localhost/" names no file: it answers the media relay's base URL as text, starting the relay on
// first use. The relay lives as long as the web context.
void serve_relay_base(WebKitURISchemeRequest* request, WebKitWebContext* context) {
    // The relay is kept as data on the context itself, so each context has its own and no global
    // is needed.
    auto* relay = static_cast<MediaRelay*>(g_object_get_data(G_OBJECT(context), k_relay_key));
    if (relay == nullptr) {
        auto started = MediaRelay::start();
        // Nothing is stored on failure, so the next request for the base URL tries to start a
        // relay again.
        if (!started) return finish_error(request, G_IO_ERROR, G_IO_ERROR_FAILED, started.error().message());
        relay = started->release();
        // The context now owns the relay and runs the deleter when it is finalized or the key is
        // replaced.
        g_object_set_data_full(G_OBJECT(context), k_relay_key, relay,
                               [](gpointer p) { delete static_cast<MediaRelay*>(p); });
    }
    const std::string& base = relay->base_url();
    // The stream needs a buffer it can release with g_free, hence the duplicate of the relay's
    // string.
    auto body = GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(g_strdup(base.c_str()), static_cast<gssize>(base.size()), g_free));
    respond(request, body.get(), static_cast<gint64>(base.size()), 200, "text/plain", RangeAnswer{}, base.size());
}

// The order matters: the path is decoded first, the scope check works on the decoded path, and the
// file system is touched only after that check has passed.
void serve_local_file(WebKitURISchemeRequest* request, gpointer context) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    if (raw_path == nullptr || std::string_view(raw_path).empty() || std::string_view(raw_path) == "/")
        return serve_relay_base(request, static_cast<WebKitWebContext*>(context));
    auto path = local_asset_path(raw_path);
    if (!path) return finish_error(request, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, path.error().message());
    if (!allowed_asset_path(*path))
        return finish_error(request, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "forbidden path: " + path->string());

    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path->c_str()));
    GError* raw_error = nullptr;
    auto info = GObjectPtr<GFileInfo>::adopt(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                          G_FILE_QUERY_INFO_NONE, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!info) return webkit_uri_scheme_request_finish_error(request, error.get());
    // Asked before opening, because opening a named pipe for reading would block the main thread
    // until a writer came. The query follows symbolic links, so a link to a regular file is
    // accepted and a directory is not.
    if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR)
        return finish_error(request, G_IO_ERROR, G_IO_ERROR_NOT_REGULAR_FILE, "not a file: " + path->string());
    const auto size = static_cast<std::uint64_t>(g_file_info_get_size(info.get()));

    // GLib expects a null error slot before each call. The earlier pointer now belongs to `error`,
    // which is reset with the new one afterwards.
    raw_error = nullptr;
    auto stream = GObjectPtr<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, &raw_error));
    error.reset(raw_error);
    if (!stream) return webkit_uri_scheme_request_finish_error(request, error.get());

    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range_header =
        request_headers != nullptr ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
    // A missing header is passed as nullopt rather than as an empty text, so that the two stay
    // distinct.
    const RangeAnswer range =
        answer_range(range_header != nullptr ? std::optional<std::string_view>(range_header) : std::nullopt, size);
    const std::string mime = mime_for(*path);

    switch (range.kind) {
        case RangeAnswer::Kind::whole:
            // The stream is still at its start, so it can be handed over as it is, without reading
            // the file into memory.
            return respond(request, G_INPUT_STREAM(stream.get()), static_cast<gint64>(size), 200, mime, range, size);
        // The body is empty, so Content-Length is 0, while Content-Range is still made from the
        // real file size.
        case RangeAnswer::Kind::unsatisfiable: {
            auto empty = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
            return respond(request, empty.get(), 0, 416, mime, range, size);
        }
        case RangeAnswer::Kind::partial:
            break;
    }
    raw_error = nullptr;
    if (range.to_end) {
        // Streams from the file to its end: WebKit reads until the end, which is exactly the range.
        if (!g_seekable_seek(G_SEEKABLE(stream.get()), static_cast<goffset>(range.first), G_SEEK_SET, nullptr,
                             &raw_error)) {
            error.reset(raw_error);
            return webkit_uri_scheme_request_finish_error(request, error.get());
        }
        // With `first` 200 in a 1000-byte file, the stream now starts at byte 200 and `length` is
        // 800.
        return respond(request, G_INPUT_STREAM(stream.get()), static_cast<gint64>(range.length), 206, mime, range,
                       size);
    }
    // A range ending before the end of the file cannot use the file stream directly, as WebKit
    // would read past it. With `first` 100 and `length` 50, the slice holds bytes 100 to 149 and
    // then ends.
    auto slice = slice_of(stream.get(), range.first, range.length, &raw_error);
    error.reset(raw_error);
    if (!slice) return webkit_uri_scheme_request_finish_error(request, error.get());
    respond(request, slice.get(), static_cast<gint64>(range.length), 206, mime, range, size);
}

}  // namespace

void register_local_asset_scheme(WebKitWebContext* context) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Lets pages from secure origins load these URLs without their being treated as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(security, k_local_asset_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_local_asset_scheme);
    // The context is also passed as the callback's user data, which is how the handler reaches the
    // relay stored on it.
    webkit_web_context_register_uri_scheme(context, k_local_asset_scheme, serve_local_file, context, nullptr);
}

}  // namespace orlavinth::platform::gtk
