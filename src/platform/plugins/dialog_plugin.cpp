/*
 * Turns the front end's dialog calls into dialogs whose answers arrive later. A call's JSON is
 * read into the option records and the message kind through the trait specialisations, which have
 * to sit in the outer namespace and so split the anonymous one in two. Each handler then moves the
 * call's reply into shared ownership, starts a dialog with a callback holding that reply, and
 * returns Deferred; the callback sends the answer. Cancelling a file or folder dialog is answered
 * with null, not with an error.
 */
#include "platform/plugins/dialog_plugin.hpp"

#include <memory>

#include "platform/args.hpp"
#include "platform/dialog_prompts.hpp"
#include "platform/dialogs.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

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

// The message kind, named by the front end.
struct KindName {
    // This default also serves a call that names no kind, since prompt falls back to a fresh
    // KindName.
    MessageKind kind = MessageKind::info;
};

}  // namespace
}  // namespace orlavinth::platform::plugins

namespace orlavinth {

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
    // The texts are the JSON keys and differ from the members where those have an underscore:
    // `defaultPath` fills default_path.
    static constexpr auto fields =
        std::tuple{field("title", &O::title), field("filters", &O::filters), field("defaultPath", &O::default_path),
                   field("multiple", &O::multiple), field("directory", &O::directory)};
};

// Matching is exact, so "Warning" with a capital is refused with the list of accepted names. A
// value that is not text fails earlier, in the string reader.
template <>
struct JsonRead<platform::plugins::KindName> {
    static std::string signature() { return "info, warning or error"; }
    static Result<platform::plugins::KindName> read(const Json& value) {
        std::string k = ORL_TRY(JsonRead<std::string>::read(value));
        if (k == "info") return platform::plugins::KindName{platform::MessageKind::info};
        if (k == "warning") return platform::plugins::KindName{platform::MessageKind::warning};
        if (k == "error") return platform::plugins::KindName{platform::MessageKind::error};
        return Error("unknown variant `" + k + "`, expected one of `info`, `warning`, `error`");
    }
};

}  // namespace orlavinth

namespace orlavinth::platform::plugins {
namespace {

// A reply that outlives the handler until the dialog answers.
std::shared_ptr<Reply> keep(const Call& call) {
    // The callbacks capture this pointer by value, so copies of a callback share one reply instead
    // of each needing its own.
    return std::make_shared<Reply>(call.take_reply());
}

Json path_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path->string()) : Json(nullptr);
}

Result<Deferred> open_dialog(const Call& call, const std::optional<DialogOptions>& given) {
    const DialogOptions options = given.value_or(DialogOptions{});
    const bool multiple = options.multiple.value_or(false);
    auto reply = keep(call);
    auto done = [reply, multiple](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return reply->ok(nullptr);
        reply->ok(multiple ? Json::array({chosen->string()}) : Json(chosen->string()));
    };
    if (options.directory.value_or(false)) {
        FolderDialogOptions folder{options.title.value_or(""), std::nullopt};
        if (options.default_path) folder.start_folder = *options.default_path;
        dialog_prompts(call.app)->pick_folder(folder, done);
        return Deferred{};
    }
    OpenDialogOptions open_options;
    // value_or returns a temporary list here, which the range-for keeps alive until the loop ends;
    // absent filters simply give no rounds.
    for (const Filter& f : options.filters.value_or(std::vector<Filter>{}))
        open_options.filters.push_back(FileFilter{f.name, f.extensions});
    dialogs(call.app)->pick_file(open_options, done);
    return Deferred{};
}

Result<Deferred> save_dialog(const Call& call, std::optional<DialogOptions> options) {
    SaveDialogOptions save_options;
    // The last component of the default path becomes the suggested name: "/home/u/notes.txt" gives
    // "notes.txt", and a path ending in a slash gives an empty name.
    if (options && options->default_path)
        save_options.default_name = std::filesystem::path(*options->default_path).filename();
    auto reply = keep(call);
    dialogs(call.app)->save_file(
        save_options, [reply](const std::optional<std::filesystem::path>& chosen) { reply->ok(path_or_null(chosen)); });
    return Deferred{};
}

// `message` shows one button; `ask` and `confirm` two, and answer which was pressed.
template <MessageButtons Buttons>
Result<Deferred> prompt(const Call& call, std::string message, const std::optional<std::string>& title,
                        std::optional<KindName> kind, const std::optional<std::string>& accept,
                        const std::optional<std::string>& reject) {
    // An absent title or button label is passed on as empty text.
    MessageOptions options{title.value_or(""),  std::move(message), kind.value_or(KindName{}).kind, Buttons,
                           accept.value_or(""), reject.value_or("")};
    auto reply = keep(call);
    // Being constexpr, this is usable in the callback without a capture. `message` answers null
    // however it was closed.
    constexpr bool answers = Buttons != MessageButtons::ok;
    dialog_prompts(call.app)->message(options,
                                      [reply](bool accepted) { reply->ok(answers ? Json(accepted) : Json(nullptr)); });
    return Deferred{};
}

// The arguments are declared in the order of prompt's parameters after the call, and the two must
// change together. `message` declares a reject label as well, so that one handler template fits
// all three commands.
template <MessageButtons Buttons>
CommandEntry prompt_command(std::string name, std::string_view accept_key, std::string_view reject_key) {
    return command(std::move(name), Kind::sync)
        .args(required<std::string>("message"), optional<std::string>("title"), optional<KindName>("kind"),
              optional<std::string>(accept_key), optional<std::string>(reject_key))
        .run(prompt<Buttons>)
        .allowed_by_default();
}

}  // namespace

// With nulls_absent, a null `options` or `title` is treated like one left out, and the handlers'
// fallbacks apply.
Plugin dialog_plugin() {
    return plugin(
        "dialog",
        {
            command("open", Kind::sync).args(optional<DialogOptions>("options")).run(open_dialog).allowed_by_default(),
            command("save", Kind::sync).args(optional<DialogOptions>("options")).run(save_dialog).allowed_by_default(),
            prompt_command<MessageButtons::ok>("message", "okButtonLabel", "cancelButtonLabel"),
            prompt_command<MessageButtons::yes_no>("ask", "yesButtonLabel", "noButtonLabel"),
            prompt_command<MessageButtons::ok_cancel>("confirm", "okButtonLabel", "cancelButtonLabel"),
        },
        PluginArgs::nulls_absent);
}

}  // namespace orlavinth::platform::plugins
