#include "platform/plugins/dialog_plugin.hpp"

#include <memory>

#include "platform/dialog_prompts.hpp"
#include "platform/dialogs.hpp"
#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_plugin = "dialog";

struct Filter {
    std::string name;
    std::vector<std::string> extensions;
};

struct DialogOptions {
    std::optional<std::string> title;
    std::optional<std::vector<Filter>> filters;
    std::optional<std::string> default_path;
    std::optional<bool> multiple;
    std::optional<bool> directory;
};

}  // namespace
}  // namespace orlavinth::platform::plugins

namespace orlavinth::cmd {

template <>
struct RecordTraits<platform::plugins::Filter> {
    static constexpr std::string_view name = "DialogFilter";
    static constexpr auto fields = std::tuple{field("name", &platform::plugins::Filter::name),
                                              field("extensions", &platform::plugins::Filter::extensions)};
};

template <>
struct RecordTraits<platform::plugins::DialogOptions> {
    using O = platform::plugins::DialogOptions;
    static constexpr std::string_view name = "DialogOptions";
    static constexpr auto fields =
        std::tuple{field("title", &O::title), field("filters", &O::filters), field("defaultPath", &O::default_path),
                   field("multiple", &O::multiple), field("directory", &O::directory)};
};

}  // namespace orlavinth::cmd

namespace orlavinth::platform::plugins {
namespace {

// A reply that outlives the handler until the dialog answers.
std::shared_ptr<Reply> keep(Invocation& inv) {
    return std::make_shared<Reply>(std::move(inv.reply));
}

Json path_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path->string()) : Json(nullptr);
}

Result<DialogOptions> read_options(const Args& args) {
    auto options = args.optional<DialogOptions>("options");
    if (!options) return std::move(options).error();
    return options->value_or(DialogOptions{});
}

void open(const AppHandle& app, Invocation& inv) {
    const Args args(inv, "open");
    auto options = read_options(args);
    if (refuse(inv, options)) return;
    const bool multiple = options->multiple.value_or(false);
    auto reply = keep(inv);
    auto done = [reply, multiple](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return reply->ok(nullptr);
        reply->ok(multiple ? Json::array({chosen->string()}) : Json(chosen->string()));
    };
    if (options->directory.value_or(false)) {
        FolderDialogOptions folder{options->title.value_or(""), std::nullopt};
        if (options->default_path) folder.start_folder = *options->default_path;
        return dialog_prompts(app)->pick_folder(folder, done);
    }
    OpenDialogOptions open_options;
    for (const Filter& f : options->filters.value_or(std::vector<Filter>{}))
        open_options.filters.push_back(FileFilter{f.name, f.extensions});
    dialogs(app)->pick_file(open_options, done);
}

void save(const AppHandle& app, Invocation& inv) {
    const Args args(inv, "save");
    auto options = read_options(args);
    if (refuse(inv, options)) return;
    SaveDialogOptions save_options;
    if (options->default_path) save_options.default_name = std::filesystem::path(*options->default_path).filename();
    auto reply = keep(inv);
    dialogs(app)->save_file(save_options,
                            [reply](std::optional<std::filesystem::path> chosen) { reply->ok(path_or_null(chosen)); });
}

Result<MessageKind> read_kind(const Args& args) {
    auto kind = args.optional<std::string>("kind");
    if (!kind) return std::move(kind).error();
    const std::string k = kind->value_or("info");
    if (k == "info") return MessageKind::info;
    if (k == "warning") return MessageKind::warning;
    if (k == "error") return MessageKind::error;
    return args.fail("kind", "unknown variant `" + k + "`, expected one of `info`, `warning`, `error`");
}

void prompt(const AppHandle& app, Invocation& inv) {
    const std::string_view command = command_of(k_plugin, inv.command);
    const Args args(inv, command);
    auto message = args.required<std::string>("message");
    if (refuse(inv, message)) return;
    auto title = args.optional<std::string>("title");
    if (refuse(inv, title)) return;
    auto kind = read_kind(args);
    if (refuse(inv, kind)) return;
    MessageOptions options{title->value_or(""), *message, *kind, MessageButtons::ok, {}, {}};
    const char* accept_key = "okButtonLabel";
    const char* reject_key = "cancelButtonLabel";
    if (command == "ask") {
        options.buttons = MessageButtons::yes_no;
        accept_key = "yesButtonLabel";
        reject_key = "noButtonLabel";
    } else if (command == "confirm") {
        options.buttons = MessageButtons::ok_cancel;
    }
    auto accept = args.optional<std::string>(accept_key);
    if (refuse(inv, accept)) return;
    auto reject = args.optional<std::string>(reject_key);
    if (refuse(inv, reject)) return;
    options.accept_label = accept->value_or("");
    options.reject_label = reject->value_or("");
    auto reply = keep(inv);
    const bool answers = options.buttons != MessageButtons::ok;
    dialog_prompts(app)->message(
        options, [reply, answers](bool accepted) { reply->ok(answers ? Json(accepted) : Json(nullptr)); });
}

const CommandSpec<AppHandle> k_commands[] = {
    {"open", open}, {"save", save}, {"message", prompt}, {"ask", prompt}, {"confirm", prompt}};

}  // namespace

Plugin dialog_plugin() {
    return Plugin{std::string(k_plugin), nullptr, [](const AppHandle& app, Invocation& inv) {
                      return dispatch<AppHandle>(k_plugin, k_commands, app, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
