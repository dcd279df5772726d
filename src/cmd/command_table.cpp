/*
 * Keeps commands both by name, for lookup, and in the order of adding, for listing. The two
 * containers share the same immutable entries. The application's table is filled once from the
 * listed families, and a name used twice ends the process instead of leaving one of the commands
 * unreachable.
 */
#include "cmd/command_table.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/core.h>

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

Result<void> CommandTable::add(CommandEntry entry) {
    auto shared = std::make_shared<const CommandEntry>(std::move(entry));
    // try_emplace leaves an existing entry alone, and the list is extended only afterwards, so a
    // refused duplicate changes neither container.
    if (!m_by_name.try_emplace(shared->name, shared).second) {
        return Error(fmt::format("command `{}` is registered twice", shared->name));
    }
    m_entries.push_back(std::move(shared));
    return {};
}

std::shared_ptr<const CommandEntry> CommandTable::find(std::string_view name) const {
    // The map is keyed by std::string and has no lookup by view, hence the temporary copy.
    const auto it = m_by_name.find(std::string(name));
    // The caller shares ownership, so the entry stays valid for as long as the pointer is held.
    return it == m_by_name.end() ? nullptr : it->second;
}

namespace {

CommandTable build_application_table() {
    CommandTable table;
    const std::vector<std::vector<CommandEntry> (*)()> families = {
        &app::commands,        &files::commands,      &permissions::commands,     &dictation::commands,
        &ui::commands,         &audio::commands,      &audio_chunk_cmd::commands, &nolt_cmd::commands,
        &transcribe::commands, &sherpa_cmd::commands, &qwen3_cmd::commands,       &diarize_cmd::commands,
        &voice_cmd::commands,  &live::commands,       &catalog::commands,         &download::commands,
        &archive::commands,    &ytdlp::commands,      &summary::commands,         &llm_cmd::commands,
        &translate::commands,  &auth::commands,
    };
    // The order of families, and of commands within each, becomes the order of entries().
    for (const auto family : families) {
        for (CommandEntry& entry : family()) {
            Result<void> added = table.add(std::move(entry));
            if (!added) {
                // A programming error in the table: no call could be answered reliably.
                std::fprintf(stderr, "orlavinth::cmd: %s\n", added.error().message().c_str());
                std::abort();
            }
        }
    }
    return table;
}

}  // namespace

const CommandTable& CommandTable::application() {
    // Threads that arrive during the first build wait for it; afterwards the table is handed out
    // as const and read without a lock.
    static const CommandTable table = build_application_table();
    return table;
}

}  // namespace orlavinth::cmd
