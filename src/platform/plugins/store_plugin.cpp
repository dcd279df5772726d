#include "platform/plugins/store_plugin.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "base/utf8_text.hpp"
#include "platform/app_folders.hpp"
#include "platform/args.hpp"
#include "platform/plugins/plugin_support.hpp"
#include "platform/plugins/resource_table.hpp"
#include "platform/store.hpp"

namespace orlavinth::platform::plugins {

struct StoreLoadOptions {
    std::optional<Json> defaults;
    std::optional<Json> auto_save;
    std::optional<bool> create_new;
    std::optional<bool> override_defaults;
};

}  // namespace orlavinth::platform::plugins

namespace orlavinth::cmd {
template <>
struct RecordTraits<platform::plugins::StoreLoadOptions> {
    using T = platform::plugins::StoreLoadOptions;
    static constexpr std::string_view name = "StoreOptions";
    static constexpr auto fields =
        std::tuple{field("defaults", &T::defaults), field("autoSave", &T::auto_save),
                   field("createNew", &T::create_new), field("overrideDefaults", &T::override_defaults)};
};
}  // namespace orlavinth::cmd

namespace orlavinth::platform::plugins {
namespace {

namespace fs = std::filesystem;

// One loaded store and the defaults that `reset` returns it to. Any thread.
class LoadedStore final : public Resource {
public:
    LoadedStore(std::shared_ptr<Store> store, Json defaults)
        : m_store(std::move(store)), m_defaults(std::move(defaults)) {}

    Store& store() const { return *m_store; }
    Json defaults() const {
        const std::lock_guard lock(m_mutex);
        return m_defaults;
    }
    void set_defaults(Json defaults) {
        const std::lock_guard lock(m_mutex);
        m_defaults = std::move(defaults);
    }
    // Keys the store lacks take their default values.
    void fill_defaults() const {
        const Json all = defaults();
        for (const auto& [key, value] : all.items())
            if (!m_store->has(key)) m_store->set(key, value);
    }

private:
    const std::shared_ptr<Store> m_store;
    mutable std::mutex m_mutex;
    Json m_defaults;  // an object; guarded by m_mutex
};

// The stores loaded in this run by file, so `load` and `get_store` of one path share one instance. Resource ids
// hold them; a store whose ids are all closed is loaded afresh next time.
struct StoreRegistry {
    std::mutex mutex;
    std::map<fs::path, std::weak_ptr<LoadedStore>> loaded;  // guarded by mutex
};

struct StoreCall {
    const StoreContext& context;
    const AppHandle& app;
    std::shared_ptr<StoreRegistry> registry;
};

// A store path: relative, without "..", inside the configuration folder.
Result<fs::path> store_file(const StoreContext& context, std::string_view path) {
    const fs::path relative{std::string(path)};
    if (relative.empty() || relative.filename().empty()) return Error("a store path must name a file");
    if (relative.is_absolute()) return Error("a store path must be relative: " + lossy_utf8(path));
    for (const fs::path& part : relative)
        if (part == "..") return Error("a store path must not contain `..`: " + lossy_utf8(path));
    auto folder = ORL_TRY(context.folder());
    return (folder / relative).lexically_normal();
}

Result<std::shared_ptr<LoadedStore>> load_store(StoreRegistry& registry, const fs::path& file,
                                                const StoreLoadOptions& options) {
    Json defaults = options.defaults.value_or(Json::object());
    const std::lock_guard lock(registry.mutex);
    std::shared_ptr<LoadedStore> loaded = registry.loaded[file].lock();
    if (loaded) {
        if (options.override_defaults.value_or(false)) loaded->set_defaults(std::move(defaults));
    } else {
        auto store = ORL_TRY(open_store(file));
        loaded = std::make_shared<LoadedStore>(std::move(store), std::move(defaults));
        registry.loaded[file] = loaded;
    }
    if (options.create_new.value_or(false)) loaded->store().clear();
    loaded->fill_defaults();
    return loaded;
}

Result<std::shared_ptr<LoadedStore>> store_of(const StoreCall& call, const Invocation& inv, std::string_view command) {
    auto rid = ORL_TRY(read_rid(inv.payload, command));
    return resource_table(call.app)->get<LoadedStore>(inv.window, rid);
}

void load(const StoreCall& call, Invocation& inv) {
    auto path = commands::read_required<std::string>(inv.payload, "load", "path");
    if (refuse(inv, path)) return;
    auto options = commands::read_optional<StoreLoadOptions>(inv.payload, "load", "options");
    if (refuse(inv, options)) return;
    const StoreLoadOptions opts = options->value_or(StoreLoadOptions{});
    if (opts.defaults && !opts.defaults->is_object())
        return inv.reply.error(Json(commands::invalid_args("options", "load", "defaults must be an object")));
    if (opts.auto_save && !opts.auto_save->is_boolean() && !opts.auto_save->is_number_unsigned())
        return inv.reply.error(
            Json(commands::invalid_args("options", "load", "autoSave must be a boolean or a number of milliseconds")));
    auto file = store_file(call.context, *path);
    if (refuse(inv, file)) return;
    reply_later(inv,
                [registry = call.registry, table = resource_table(call.app), file = std::move(*file), opts,
                 window = inv.window]() -> Result<Json> {
                    // Saving is always automatic (shortly after the last change), so `autoSave` asks for nothing more.
                    auto loaded = ORL_TRY(load_store(*registry, file, opts));
                    return Json(table->add(window, std::move(loaded)));
                });
}

void get_store(const StoreCall& call, Invocation& inv) {
    auto path = commands::read_required<std::string>(inv.payload, "get_store", "path");
    if (refuse(inv, path)) return;
    auto file = store_file(call.context, *path);
    if (refuse(inv, file)) return;
    std::shared_ptr<LoadedStore> loaded;
    {
        const std::lock_guard lock(call.registry->mutex);
        if (const auto it = call.registry->loaded.find(*file); it != call.registry->loaded.end())
            loaded = it->second.lock();
    }
    if (!loaded) return inv.reply.ok(nullptr);
    inv.reply.ok(Json(resource_table(call.app)->add(inv.window, std::move(loaded))));
}

void set(const StoreCall& call, Invocation& inv) {
    auto store = store_of(call, inv, "set");
    if (refuse(inv, store)) return;
    auto key = commands::read_required<std::string>(inv.payload, "set", "key");
    if (refuse(inv, key)) return;
    auto value = commands::read_required<Json>(inv.payload, "set", "value");
    if (refuse(inv, value)) return;
    (*store)->store().set(std::move(*key), std::move(*value));
    inv.reply.ok(nullptr);
}

void get(const StoreCall& call, Invocation& inv) {
    auto store = store_of(call, inv, "get");
    if (refuse(inv, store)) return;
    auto key = commands::read_required<std::string>(inv.payload, "get", "key");
    if (refuse(inv, key)) return;
    const std::optional<Json> value = (*store)->store().get(*key);
    inv.reply.ok(Json::array({value.value_or(nullptr), value.has_value()}));
}

void has(const StoreCall& call, Invocation& inv) {
    auto store = store_of(call, inv, "has");
    if (refuse(inv, store)) return;
    auto key = commands::read_required<std::string>(inv.payload, "has", "key");
    if (refuse(inv, key)) return;
    inv.reply.ok((*store)->store().has(*key));
}

void clear(const StoreCall& call, Invocation& inv) {
    auto store = store_of(call, inv, "clear");
    if (refuse(inv, store)) return;
    (*store)->store().clear();
    inv.reply.ok(nullptr);
}

void reset(const StoreCall& call, Invocation& inv) {
    auto store = store_of(call, inv, "reset");
    if (refuse(inv, store)) return;
    (*store)->store().clear();
    (*store)->fill_defaults();
    inv.reply.ok(nullptr);
}

void save(const StoreCall& call, Invocation& inv) {
    auto store = store_of(call, inv, "save");
    if (refuse(inv, store)) return;
    reply_later(inv, [store = std::move(*store)]() -> Result<Json> {
        if (auto saved = store->store().save(); !saved) return std::move(saved).error();
        return Json(nullptr);
    });
}

constexpr CommandSpec<StoreCall> k_commands[] = {
    {"load", load}, {"get_store", get_store}, {"set", set},     {"get", get},
    {"has", has},   {"clear", clear},         {"reset", reset}, {"save", save},
};

}  // namespace

StoreContext default_store_context() {
    return StoreContext{[] { return config_folder(); }};
}

Plugin store_plugin(StoreContext context) {
    auto shared = std::make_shared<const StoreContext>(std::move(context));
    auto registry = std::make_shared<StoreRegistry>();
    return Plugin{"store", nullptr, [shared, registry](const AppHandle& app, Invocation& inv) {
                      const StoreCall call{*shared, app, registry};
                      return dispatch<StoreCall>("store", k_commands, call, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
