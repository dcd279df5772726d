// Local files for <audio> and <video> over loopback HTTP. WebKitGTK's media player (GStreamer) loads only http,
// https and blob URLs, never a custom scheme, so the asset protocol's files reach it through this relay:
// "http://127.0.0.1:<port>/<token>/<percent-encoded absolute path>", the same paths and scope as the asset
// protocol, with byte ranges. It binds 127.0.0.1 only; a random 256-bit token per run, known only to our own
// pages, authorises every request, and the Host header must name the bound address.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform::gtk {

class MediaRelay {
public:
    // Listens on a free port and serves on threads of its own until destroyed. Any thread.
    static Result<std::unique_ptr<MediaRelay>> start();
    ~MediaRelay();
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

    // "http://127.0.0.1:<port>/<token>/": a page appends the percent-encoded absolute path. Any thread.
    const std::string& base_url() const;

private:
    struct State;
    explicit MediaRelay(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace orlavinth::platform::gtk
