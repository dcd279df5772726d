// The updater plug-in: "plugin:updater|check" asks the update feed and answers null or an update handle
// {rid, currentVersion, version, date, body, rawJson, installNote}; `download`, `install` and
// `download_and_install` {rid, onEvent} act on that handle. Progress goes to the calling window as events named
// by `onEvent`: {event: "Started", data: {contentLength}}, {event: "Progress", data: {chunkLength}},
// {event: "Finished"}. What an update is and how it installs is the caller's (UpdateCheck).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.hpp"
#include "platform/app_builder.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::plugins {

struct UpdateDownloadEvents {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> progress;
};

// One offered update. Any thread; its operations may block for the whole transfer.
class AvailableUpdate {
public:
    virtual ~AvailableUpdate() = default;
    // currentVersion, version, date, body, rawJson, installNote.
    virtual Json metadata() const = 0;
    virtual Result<void> download(const UpdateDownloadEvents& events) = 0;
    // Installs what `download` fetched and verified.
    virtual Result<void> install() = 0;
};

// Null when no newer version is offered.
using UpdateCheck = std::function<Result<std::shared_ptr<AvailableUpdate>>()>;

Plugin updater_plugin(UpdateCheck check);

// The plug-in's commands for what they declare; its check answers that updates are not available here.
Plugin updater_plugin();

}  // namespace orlavinth::platform::plugins
