// One running instance per user: a later start hands its command line to the running one and ends. The instances
// meet at a Unix socket in a folder only this user may enter, and each side checks that the other runs as this
// user, so no other account can hand links to ours.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/app_builder.hpp"

namespace orlavinth::platform {

struct SecondStart {
    std::vector<std::string> argv;  // the program as it was started first
    std::string cwd;
};

// The message on the wire: {"argv": [...], "cwd": "..."}. Bytes that are not UTF-8 are replaced.
std::string encode_second_start(const SecondStart& start);
// nullopt when the text is not such a message.
std::optional<SecondStart> decode_second_start(std::string_view text);

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter, else the private temporary folder.
std::filesystem::path instance_folder();

// The running instance: holds the instance lock and listens on the socket while it lives; removes the socket when
// it goes away.
class PrimaryInstance {
public:
    class Impl;
    explicit PrimaryInstance(std::unique_ptr<Impl> impl);
    ~PrimaryInstance();
    PrimaryInstance(const PrimaryInstance&) = delete;
    PrimaryInstance& operator=(const PrimaryInstance&) = delete;

    const std::filesystem::path& socket_path() const;

    // Answers later starts from the GLib default main context: each start whose peer runs as this user is
    // acknowledged and handed to `handler` there; others are closed unanswered. Main thread; call once.
    void serve(std::function<void(SecondStart)> handler);

private:
    std::unique_ptr<Impl> m_impl;
};

// Makes this process the running instance in `folder`, or hands `start` to the one that already is and returns
// null. Fails when neither can be done (no folder, or a running instance that does not answer).
Result<std::unique_ptr<PrimaryInstance>> claim_instance(const std::filesystem::path& folder, const SecondStart& start);

// Hands `start` to the instance listening on `socket`; succeeds once that instance acknowledged it.
Result<void> hand_over(const std::filesystem::path& socket, const SecondStart& start);

// The single-instance plug-in: from its init the primary instance answers later starts, and `handler` gets each
// on the main thread. It is then also a managed state, so that work which must know that no other instance runs
// can ask; without a primary instance (the claim failed) there is none.
using SecondStartHandler = std::function<void(const AppHandle&, const SecondStart&)>;
Plugin single_instance_plugin(std::shared_ptr<PrimaryInstance> primary, SecondStartHandler handler);

}  // namespace orlavinth::platform
