// The argument checking of the front end's calls. Input: the command's name ("plugin:fs|read_text_file" for a
// plug-in's, "#N" for the Nth of all the real commands, so that the fuzzer reaches them all), "\n", its
// arguments: JSON, or raw bytes when the rest is not JSON.
//
// The application's and the plug-ins' own tables only read the arguments (their commands' prepare step) and never
// run a handler, which could touch files, devices or the network; they are there when the target links the whole
// core (the regular build's replay, or the fuzz build with ORLAVINTH_FUZZ_WHOLE_CORE). A table of commands made
// here with the same builder, whose handlers only hand their arguments back, goes through the whole dispatch: as
// the application's commands and as a plug-in's in each of its argument modes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_app.hpp"
#include "fuzz_input.hpp"
#include "platform/dispatcher.hpp"
#include "platform/plugin_commands.hpp"
#ifdef ORLAVINTH_FUZZ_WHOLE_CORE
#include "cmd/application_commands.hpp"
#include "platform/plugins/plugin_table.hpp"
#endif

using namespace orlavinth;
using platform::commands::CommandEntry;
using platform::commands::CommandTable;
using platform::commands::Kind;
using platform::commands::optional;
using platform::commands::required;

namespace {

using Call = platform::commands::Call;
using Json = platform::Json;

struct Span {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;
};

}  // namespace

template <>
struct orlavinth::RecordTraits<Span> {
    static constexpr std::string_view name = "Span";
    static constexpr auto fields = std::tuple{field("start", &Span::start), field("end", &Span::end)};
};

namespace {

std::vector<CommandEntry> echo_commands() {
    std::vector<CommandEntry> entries;
    entries.push_back(
        platform::commands::command("none", Kind::sync).run([](const Call&) -> Result<void> { return {}; }));
    entries.push_back(platform::commands::command("text", Kind::sync)
                          .args(required<std::string>("path"), optional<std::string>("label"))
                          .run([](const Call&, std::string path, std::optional<std::string> label) -> Result<Json> {
                              return Json{{"path", path}, {"label", label.value_or("")}};
                          }));
    entries.push_back(
        platform::commands::command("numbers", Kind::sync)
            .args(required<std::uint16_t>("port"), required<std::int32_t>("count"), optional<std::uint64_t>("size"),
                  optional<std::int64_t>("offset"), required<float>("gain"), optional<double>("seconds"))
            .run([](const Call&, std::uint16_t port, std::int32_t count, std::optional<std::uint64_t> size,
                    std::optional<std::int64_t> offset, float gain, std::optional<double> seconds) -> Result<Json> {
                return Json{port, count, size.value_or(0), offset.value_or(0), gain, seconds.value_or(0.0)};
            }));
    entries.push_back(platform::commands::command("lists", Kind::sync)
                          .args(required<std::vector<std::string>>("names"), optional<std::vector<float>>("samples"),
                                required<bool>("recursive"))
                          .run([](const Call&, std::vector<std::string> names, std::optional<std::vector<float>>,
                                  bool recursive) -> Result<Json> {
                              return Json{names.size(), recursive};
                          }));
    entries.push_back(platform::commands::command("record", Kind::sync)
                          .args(required<Span>("span"), optional<std::vector<Span>>("more"), required<Json>("extra"))
                          .run([](const Call&, Span span, std::optional<std::vector<Span>>, Json extra) -> CodedResult {
                              return Json{span.start, span.end.value_or(0), extra};
                          }));
    return entries;
}

// A real command: the application's own (no plug-in) or a plug-in's.
struct RealCommand {
    const platform::PluginCommands* plugin = nullptr;
    std::shared_ptr<const CommandEntry> entry;
};

struct Tables {
    fuzz::DiscardingApp app;
    CommandTable echo = CommandTable::of(echo_commands());
    std::vector<platform::PluginCommands> echo_plugins;
    std::vector<RealCommand> real;
#ifdef ORLAVINTH_FUZZ_WHOLE_CORE
    platform::plugins::PluginCatalogue catalogue = platform::plugins::plugin_catalogue();
#endif

    Tables() {
        for (const auto mode :
             {platform::PluginArgs::as_sent, platform::PluginArgs::nulls_absent, platform::PluginArgs::object}) {
            echo_plugins.push_back(platform::PluginCommands{"echo", CommandTable::of(echo_commands()), mode, {}});
        }
#ifdef ORLAVINTH_FUZZ_WHOLE_CORE
        for (const auto& entry : cmd::application_commands().entries()) real.push_back({nullptr, entry});
        for (const auto* group : {&catalogue.core, &catalogue.plugins}) {
            for (const platform::Plugin& plugin : *group) {
                if (!plugin.commands) continue;
                for (const auto& entry : plugin.commands->table.entries())
                    real.push_back({plugin.commands.get(), entry});
            }
        }
#endif
    }

    std::optional<RealCommand> find(std::string_view name) const {
        if (real.empty()) return std::nullopt;
        if (name.starts_with('#')) {
            std::size_t index = 0;
            for (const char c : name.substr(1)) index = index * 10 + static_cast<std::size_t>(c - '0') % 10;
            return real[index % real.size()];
        }
        for (const RealCommand& command : real) {
            const std::string key =
                command.plugin ? "plugin:" + command.plugin->name + "|" + command.entry->name : command.entry->name;
            if (key == name) return command;
        }
        return std::nullopt;
    }
};

platform::Payload payload_of(std::string_view text) {
    Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Runs one sync call of the echo table: it must be answered exactly once, before the dispatch returns.
void dispatch_echo(const std::function<bool(platform::Invocation&)>& dispatch, const std::string& command,
                   const platform::Payload& payload) {
    int answers = 0;
    platform::Invocation inv{command, payload, "main", platform::Reply([&answers](bool, const Json&) { ++answers; })};
    if (!dispatch(inv)) return;
    fuzz::check(answers == 1, "a sync call is answered once");
}

// Reads the arguments of a real command without running it.
void read_arguments(const CommandEntry& entry, const Tables& tables, std::string_view plugin,
                    const platform::Payload& payload) {
    const Call call{tables.app.handle, entry.name, "main", plugin};
    try {
        const platform::commands::PreparedCall prepared = entry.prepare(call, payload);
        if (prepared.refused) {
            fuzz::check(!prepared.refused->ok && prepared.refused->value.is_string(), "a refusal is an error text");
        } else {
            fuzz::check(static_cast<bool>(prepared.run), "arguments that read leave a handler to run");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", entry.name.c_str(), e.what());
        fuzz::violated("reading arguments throws");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tables tables;
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 2);
    const std::string name(parts[0]);
    const platform::Payload payload = payload_of(parts[1]);

    if (tables.echo.find(name)) {
        dispatch_echo(
            [&](platform::Invocation& inv) {
                return platform::commands::dispatch(tables.echo, tables.app.handle, inv);
            },
            name, payload);
        for (const platform::PluginCommands& plugin : tables.echo_plugins) {
            dispatch_echo(
                [&](platform::Invocation& inv) { return platform::dispatch_plugin(plugin, tables.app.handle, inv); },
                "plugin:echo|" + name, payload);
        }
        return 0;
    }

    const auto real = tables.find(name);
    if (!real) return 0;
    platform::Payload arguments = payload;
    if (real->plugin) {
        if (platform::plugin_arguments(real->plugin->args, real->entry->name, arguments)) return 0;
        read_arguments(*real->entry, tables, real->plugin->name, arguments);
    } else {
        read_arguments(*real->entry, tables, {}, arguments);
    }
    return 0;
}
