/*
 * Gathers the commands of the listed families into one table that lives for the rest of the
 * process. The first call runs each family's function in turn and hands the collected entries to
 * the table; later calls return the same object.
 */
#include "cmd/application_commands.hpp"

#include <vector>

#include "cmd/app.hpp"
#include "cmd/archive.hpp"
#include "cmd/audio.hpp"
#include "cmd/audio_chunk_cmd.hpp"
#include "cmd/auth.hpp"
#include "cmd/catalog.hpp"
#include "cmd/diarize_cmd.hpp"
#include "cmd/dictation.hpp"
#include "cmd/download.hpp"
#include "cmd/files.hpp"
#include "cmd/live.hpp"
#include "cmd/llm_cmd.hpp"
#include "cmd/nolt_cmd.hpp"
#include "cmd/permissions.hpp"
#include "cmd/qwen3_cmd.hpp"
#include "cmd/sherpa_cmd.hpp"
#include "cmd/summary.hpp"
#include "cmd/transcribe.hpp"
#include "cmd/translate.hpp"
#include "cmd/ui.hpp"
#include "cmd/voice_cmd.hpp"
#include "cmd/ytdlp.hpp"

namespace orlavinth::cmd {

const CommandTable& application_commands() {
    // Initialization of a local static runs once even when several threads arrive together; the
    // others wait for it.
    static const CommandTable table = [] {
        std::vector<CommandEntry> entries;
        // A new family has to be listed here, since nothing registers itself.
        const std::vector<std::vector<CommandEntry> (*)()> families = {
            &app::commands,        &files::commands,      &permissions::commands,     &dictation::commands,
            &ui::commands,         &audio::commands,      &audio_chunk_cmd::commands, &nolt_cmd::commands,
            &transcribe::commands, &sherpa_cmd::commands, &qwen3_cmd::commands,       &diarize_cmd::commands,
            &voice_cmd::commands,  &live::commands,       &catalog::commands,         &download::commands,
            &archive::commands,    &ytdlp::commands,      &summary::commands,         &llm_cmd::commands,
            &translate::commands,  &auth::commands,
        };
        // The vector returned by family() lives until its inner loop ends, so its entries can be
        // moved out.
        for (const auto family : families)
            for (CommandEntry& entry : family()) entries.push_back(std::move(entry));
        return CommandTable::of(std::move(entries));
    }();
    return table;
}

}  // namespace orlavinth::cmd
