#include "platform/plugins/store_plugin.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "base/logging.hpp"
#include "base/utf8_text.hpp"
#include "platform/app_folders.hpp"
#include "platform/args.hpp"
#include "platform/plugin_commands.hpp"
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

namespace orlavinth {
template <>
struct RecordTraits<platform::plugins::StoreLoadOptions> {
    using T = platform::plugins::StoreLoadOptions;
    static constexpr std::string_view name = "StoreOptions";
    static constexpr auto fields =
        std::tuple{field("defaults", &T::defaults), field("autoSave", &T::auto_save),
                   field("createNew", &T::create_new), field("overrideDefaults", &T::override_defaults)};
};
}  // namespace orlavinth

namespace orlavinth::platform::plugins {
namespace {

namespace fs = std::filesystem;

// One loaded store and the defaults that `reset` returns it to. Any thread.
class LoadedStore final : public Resource {
public:
    LoadedStore(std::shared_ptr<Store> store, Json defaults)
        : m_store(std::move(store)), m_defaults(std::move(defaults)) {}

    // A delayed save may hold the store past the end of the run on the timer thread; what was set must be on disk
    // by the time the id is closed, so the save happens here and waits for one already under way.
    void on_close() override {
        Result<void> saved = m_store->save();
        if (!saved) logging::warn("orlavinth::platform::store", saved.error().message());
    }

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

// The loaded store of the `rid` argument, looked up with the arguments: an id this window was not given is
// refused before the other arguments are read.
struct StoreArg {
    using Value = std::shared_ptr<LoadedStore>;
    std::string_view key;

    std::string signature() const { return std::string(key) + " " + JsonRead<ResourceId>::signature(); }
    Result<Value> extract(const Call& call, const Payload& payload) const {
        auto rid = ORL_TRY(commands::read_required<ResourceId>(payload, call.command, key));
        return resource_table(call.app)->get<LoadedStore>(call.window, rid);
    }
};

constexpr StoreArg store_arg{"rid"};

Result<void> set(const Call& /*call*/, const std::shared_ptr<LoadedStore>& store, std::string key, Json value) {
    store->store().set(std::move(key), std::move(value));
    return {};
}

Result<Json> get(const Call& /*call*/, const std::shared_ptr<LoadedStore>& store, const std::string& key) {
    const std::optional<Json> value = store->store().get(key);
    return Json::array({value.value_or(nullptr), value.has_value()});
}

Result<bool> has(const Call& /*call*/, const std::shared_ptr<LoadedStore>& store, const std::string& key) {
    return store->store().has(key);
}

Result<void> clear(const Call& /*call*/, const std::shared_ptr<LoadedStore>& store) {
    store->store().clear();
    return {};
}

Result<void> reset(const Call& /*call*/, const std::shared_ptr<LoadedStore>& store) {
    store->store().clear();
    store->fill_defaults();
    return {};
}

Result<void> save(const Call& /*call*/, const std::shared_ptr<LoadedStore>& store) {
    return store->store().save();
}

}  // namespace

StoreContext default_store_context() {
    return StoreContext{[] { return config_folder(); }};
}

Plugin store_plugin(StoreContext context) {
    auto shared = std::make_shared<const StoreContext>(std::move(context));
    auto registry = std::make_shared<StoreRegistry>();
    auto load = [shared, registry](const Call& call, const std::string& path,
                                   const std::optional<StoreLoadOptions>& options) -> Result<ResourceId> {
        StoreLoadOptions opts = options.value_or(StoreLoadOptions{});
        if (opts.defaults && !opts.defaults->is_object())
            return Error(commands::invalid_args("options", call.command, "defaults must be an object"));
        if (opts.auto_save && !opts.auto_save->is_boolean() && !opts.auto_save->is_number_unsigned())
            return Error(commands::invalid_args("options", call.command,
                                                "autoSave must be a boolean or a number of milliseconds"));
        auto file = ORL_TRY(store_file(*shared, path));
        // Saving is always automatic (shortly after the last change), so `autoSave` asks for nothing more.
        auto loaded = ORL_TRY(load_store(*registry, file, opts));
        return resource_table(call.app)->add(call.window, std::move(loaded));
    };
    auto get_store = [shared, registry](const Call& call, const std::string& path) -> Result<Json> {
        auto file = ORL_TRY(store_file(*shared, path));
        std::shared_ptr<LoadedStore> loaded;
        {
            const std::lock_guard lock(registry->mutex);
            if (const auto it = registry->loaded.find(file); it != registry->loaded.end()) loaded = it->second.lock();
        }
        if (!loaded) return Json(nullptr);
        return Json(resource_table(call.app)->add(call.window, std::move(loaded)));
    };
    return plugin(
        "store",
        {
            command("load", Kind::async)
                .args(required<std::string>("path"), optional<StoreLoadOptions>("options"))
                .run(load),
            command("get_store", Kind::sync).args(required<std::string>("path")).run(get_store),
            command("set", Kind::sync).args(store_arg, required<std::string>("key"), required<Json>("value")).run(set),
            command("get", Kind::sync).args(store_arg, required<std::string>("key")).run(get),
            command("has", Kind::sync).args(store_arg, required<std::string>("key")).run(has),
            command("clear", Kind::sync).args(store_arg).run(clear),
            command("reset", Kind::sync).args(store_arg).run(reset),
            command("save", Kind::async).args(store_arg).run(save),
        });
}

}  // namespace orlavinth::platform::plugins
