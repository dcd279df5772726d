// The request handlers. Each runs on one of the server's connection threads.
#pragma once

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace nolt {

struct ServerContext;

// POST /v1/models/load
void handle_load_model(const httplib::Request& req, httplib::Response& res, ServerContext& context);
// POST /v1/audio/transcriptions
void handle_transcription(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                          ServerContext& context);
// GET /health
void handle_health(const httplib::Request& req, httplib::Response& res, const ServerContext& context);

}  // namespace nolt
