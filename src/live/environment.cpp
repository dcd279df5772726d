/*
 * Supplies the functions of Environment that reach the real system, and picks the Environment a
 * session gets. Members with a default in the struct keep it; the folder, builder and sidecar
 * functions are assigned here. One registered with the application wins over the shared standard
 * one.
 */
#include "live/environment.hpp"

#include <thread>
#include <variant>

#include "app_env/paths.hpp"
#include "sidecar_client/nolt.hpp"

namespace orlavinth::live {

Environment Environment::standard() {
    Environment env;
    env.temp_folder = [] { return app_env::day_temp_folder(); };
    env.build_offline = [](const std::filesystem::path& models, const std::string& engine,
                           const std::optional<std::string>& variant) {
        return engines::build_live_offline_recognizer(models, engine, variant);
    };
    env.build_streaming = [](const std::filesystem::path& folder, const std::string& label) {
        return engines::build_streaming_recognizer(folder, "cpu", label);
    };
    env.sidecar = [](sidecar_client::NoltState& state) -> std::optional<SidecarAddress> {
        auto data = state.lock();
        if (!data->process) return std::nullopt;
        return SidecarAddress{data->process->client(), data->process->base_url()};
    };
    env.transcribe = [](const SidecarAddress& address, const sidecar_client::TranscribeOptions& options,
                        const ItemSink& on_item, const std::shared_ptr<std::atomic<bool>>& abort) -> Result<void> {
        // The request yields one of three things: a refusal, a failure or an event stream. The
        // first two become this call's error before any item is delivered.
        sidecar_client::TranscribeRequest request =
            sidecar_client::nolt_transcribe_request(address.client, address.base_url, options, abort);
        if (auto* refused = std::get_if<sidecar_client::NoltApiError>(&request)) return Error(refused->text());
        if (auto* failed = std::get_if<Error>(&request)) return std::move(*failed);
        auto& stream = std::get<sidecar_client::NoltEventStream>(request);
        while (std::optional<sidecar_client::NoltItem> item = stream.next()) on_item(*item);
        // Success means the stream was opened and read to its end; error items within it went to
        // the sink and do not change this result.
        return {};
    };
    return env;
}

std::shared_ptr<const Environment> environment(const platform::AppHandle& app) {
    if (std::shared_ptr<Environment> managed = app.states().get<Environment>()) return managed;
    // Built on first use and then shared by later callers.
    static const auto standard = std::make_shared<const Environment>(Environment::standard());
    return standard;
}

}  // namespace orlavinth::live
