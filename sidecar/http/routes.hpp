// The request handlers. Each runs on one of the server's connection threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace nolt {

struct ServerContext;

// POST /v1/models/load; a body over `max_body` bytes is refused unread.
void handle_load_model(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                       ServerContext& context, std::size_t max_body);
// POST /v1/audio/transcriptions; a body over `max_body` bytes is refused.
void handle_transcription(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                          ServerContext& context, std::uint64_t max_body);
// GET /health
void handle_health(const httplib::Request& req, httplib::Response& res, const ServerContext& context);

}  // namespace nolt
