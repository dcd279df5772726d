/*
 * Collects the request body in memory up to the limit, turns it into a load request and has the
 * shared registry load the model on this same thread, so the answer goes out only once the load
 * has ended. Each stage runs only if the one before it succeeded; a failure is logged and answered
 * as an error.
 */
#include <httplib.h>

#include <limits>

#include "http/connection_server.hpp"
#include "http/error_response.hpp"
#include "http/routes.hpp"
#include "http/server_context.hpp"
#include "json_text.hpp"
#include "log.hpp"

namespace nolt {
namespace {

using Json = nlohmann::json;

Error bad_member(const char* name, const char* expected) {
    return make_error(ErrorCode::invalid_request,
                      std::string("Invalid '") + name + "' in the load request: expected " + expected + ".");
}

// The unsigned test comes first because is_number_integer() is true for unsigned values too, and a
// huge one would wrap when read as int64. 2147483647 passes, 2147483648 does not, and 1.0 is
// refused as a float.
bool is_int32(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    }
    return false;
}

Result<ModelLoadRequest> parse_load_request(const std::string& body) {
    // With exceptions turned off, malformed or empty text gives a discarded value instead of a
    // throw.
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return make_error(ErrorCode::invalid_request, "The load request body must be a JSON object.");
    }
    ModelLoadRequest request;
    const auto path = json.find("path");
    if (path == json.end() || !path->is_string()) return bad_member("path", "a string");
    request.path = path->get<std::string>();

    // A true no_gpu wins over the device: with gpu_device 1 the index is still stored, but the
    // placement is cpu. A null member counts as absent for both.
    bool no_gpu = false;
    if (const auto flag = json.find("no_gpu"); flag != json.end() && !flag->is_null()) {
        if (!flag->is_boolean()) return bad_member("no_gpu", "true or false");
        no_gpu = flag->get<bool>();
    }
    if (const auto gpu = json.find("gpu_device"); gpu != json.end() && !gpu->is_null()) {
        if (!is_int32(*gpu)) return bad_member("gpu_device", "a 32-bit integer");
        request.gpu_index = gpu->get<int>();
    }
    // -1 is the front end's "CPU"; 0 ("Auto") and listed indexes ask for that GPU.
    request.placement = (no_gpu || request.gpu_index < 0) ? Placement::cpu : Placement::gpu;
    return request;
}

}  // namespace

void handle_load_model(const httplib::Request& /*req*/, httplib::Response& res, const httplib::ContentReader& reader,
                       ServerContext& context, std::size_t max_body) {
    std::string request_body;
    bool too_large = false;
    reader([&](const char* data, std::size_t size) {
        // The body never grows past max_body, so the subtraction cannot wrap. With a limit of
        // 65536 and 65000 bytes held, a chunk of 536 fits and one of 537 stops the read without
        // being appended.
        too_large = size > max_body - request_body.size();
        if (!too_large) request_body.append(data, size);
        return !too_large;
    });
    if (too_large) {
        // The rest of the body is still on its way: the connection cannot carry another request.
        close_connection_after_answer();
        log_error("model load failed: the request body is larger than {} bytes", max_body);
        send_error(res, make_error(ErrorCode::invalid_request, "The load request is too large."));
        // Set after send_error() so that 413 is the status that stands.
        res.status = 413;
        return;
    }
    auto request = parse_load_request(request_body);
    if (request) {
        log_debug("loading model {}", shortened_path(request->path));
        auto model = context.models.load(*request);
        if (model) {
            const nlohmann::ordered_json body = {
                {"status", "loaded"}, {"path", (*model)->path()}, {"gpu", (*model)->on_gpu()}};
            res.status = 200;
            res.set_content(dump_json(body), "application/json");
            return;
        }
        log_error("model load failed: {}", model.error().message);
        send_error(res, model.error());
        return;
    }
    log_error("model load failed: {}", request.error().message);
    send_error(res, request.error());
}

}  // namespace nolt
