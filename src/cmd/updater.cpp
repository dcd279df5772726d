/*
 * Joins the platform's updater plug-in to the update domain: one callback looks for an update, and
 * the init hook tidies up at start.
 */
#include "cmd/updater.hpp"

#include "platform/plugins/updater_plugin.hpp"
#include "updates/updater.hpp"

namespace orlavinth::cmd {

platform::Plugin updater_plugin() {
    platform::Plugin plugin =
        platform::plugins::updater_plugin([]() -> Result<std::shared_ptr<platform::plugins::AvailableUpdate>> {
            std::shared_ptr<platform::plugins::AvailableUpdate> update =
                ORL_TRY(updates::check_for_update(updates::settings_from_build()));
            return update;
        });
    plugin.init = [](const platform::AppHandle&) -> Result<void> {
        // Init reports success whatever the removal achieves, so leftover copies do not block the
        // start.
        updates::remove_replaced_copies(updates::settings_from_build().executable);
        return {};
    };
    return plugin;
}

}  // namespace orlavinth::cmd
