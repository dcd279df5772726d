/*
 * Answers 200 with or without a model: "model" is null while the registry has no current one,
 * otherwise that model's path.
 */
#include <httplib.h>

#include "http/routes.hpp"
#include "http/server_context.hpp"
#include "json_text.hpp"

namespace nolt {

void handle_health(const httplib::Request& /*req*/, httplib::Response& res, const ServerContext& context) {
    const auto model = context.models.current();
    nlohmann::ordered_json body = {{"status", "ok"}, {"model", nullptr}};
    if (model) body["model"] = model->path();
    res.status = 200;
    res.set_content(dump_json(body), "application/json");
}

}  // namespace nolt
