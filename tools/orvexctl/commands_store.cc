// store load, store dump: the property stores of a simulated chassis on a
// Redis server (the layout of DESIGN.md), copied in by the platform's own
// loader and listed as the directories would hold them.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <set>
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "orvex_platform.h"
#include "orvexctl.h"
#include "output.h"
#include "sim_env.h"

namespace orvexctl {
namespace {

constexpr const char *kUrlVar = "ORVEX_PROPDIR_URL";
constexpr const char *kStoreDirName = "propdir";

// Callers see an unset variable and one set to nothing alike, as an empty string.
std::string env_or_empty(const char *name) {
    const char *value = getenv(name);
    return value ? value : "";
}

// The library writes the path into a local buffer and returns an errno value; a nonzero one throws
// through fail_errno, so callers get a path or no return at all.
std::string global_store_dir() {
    char buf[PATH_MAX];
    const int rc = propdir_sim_global_store_dir(buf, sizeof buf);
    if (rc) fail_errno("global store path", rc);
    return buf;
}

// Stores the library opens by path: the chassis store, and every
// directory named "propdir" (the per-chassis FRU stores, the CC store).
std::set<std::string> path_stores(const std::string &sim, const std::string &global) {
    namespace fs = std::filesystem;
    // The set holds a path once even if the chassis directory is also met in the walk under the
    // same spelling, and its sorted order fixes the order of loading and of the table rows.
    std::set<std::string> stores;
    const std::string chassis = env_or_empty("ORVEX_CHASSIS_PATH");
    std::error_code ec;
    if (!chassis.empty() && fs::is_directory(chassis, ec)) stores.insert(chassis);
    // Errors that the tests in the body leave in ec do not end the walk, because increment sets ec
    // again before the condition reads it. An error from the constructor or from increment does
    // end it, and the stores found so far are returned. The global store is left out by file
    // identity and not by spelling, since run_load loads it separately.
    for (auto it = fs::recursive_directory_iterator(sim, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_directory(ec) && it->path().filename() == kStoreDirName &&
            !fs::equivalent(it->path(), global, ec))
            stores.insert(it->path().string());
    return stores;
}

// A URL the Redis backend can use: an empty one would load every store
// onto its own files and touch no server at all.
void require_store_url(const std::string &url) {
    char checked[PATH_MAX];
    if (url.empty() || propdir_sim_url_with_db(url.c_str(), 0, checked, sizeof checked) == EINVAL)
        fail_usage("bad store URL '" + url + "'");
}

void run_load(const std::string &sim, const std::string &url) {
    require_store_url(url);
    EnvOptions options;
    options.sim_dir = sim;
    options.sim_given_as = "SIM";
    prepare_environment(options);
    setenv(kUrlVar, url.c_str(), 1);
    const std::string root = env_or_empty("ORVEX_SYSROOT");
    const std::string global = global_store_dir();
    Table table({"store", "directory"});
    int rc = propdir_sim_load(global.c_str(), nullptr);
    if (rc) fail_errno("cannot load " + global, rc);
    table.row({"global", global});
    for (const std::string &dir : path_stores(root, global)) {
        rc = propdir_sim_load(dir.c_str(), dir.c_str());
        if (rc) fail_errno("cannot load " + dir, rc);
        table.row({dir, dir});
    }
    emit(Fields().add("url", url), "stores", table);
}

// Callback of propdir_sim_dump; `user` is the Table of run_dump. Store "/a/propdir", object "x/1"
// and property "p" give "/a/propdir/x/1/p". Object "." adds no path part, and a null property
// gives a row ending in "/" with no value.
void add_dump_row(const char *store, const char *object, const char *property, const void *value,
                  size_t len, void *user) {
    auto *table = static_cast<Table *>(user);
    std::string path = store;
    if (strcmp(object, ".") != 0) path += std::string("/") + object;
    if (!property) {
        table->row({path + "/", nullptr}, {path + "/", "-"});
        return;
    }
    // Built from pointer and length, so a value may hold NUL bytes. JSON gets the bytes as they
    // are, the text table the printable form.
    const std::string text(static_cast<const char *>(value), len);
    table->row({path + "/" + property, text}, {path + "/" + property, printable(text)});
}

void run_dump(const std::string &url) {
    require_store_url(url);
    Table table({"file", "value"});
    const int rc = propdir_sim_dump(url.c_str(), add_dump_row, &table);
    if (rc) fail_errno("cannot dump " + url, rc);
    emit(Fields().add("url", url), "files", table);
}

}  // namespace

void register_store_commands(CLI::App &app) {
    auto *store = app.add_subcommand("store", "The property stores on a Redis server");
    store->require_subcommand(1);

    auto *load = store->add_subcommand(
        "load", "Copy a simulated chassis's property stores into the server of URL");
    // Static because CLI11 writes to these during parsing, after this function has returned, and
    // the callback reads them without a capture.
    static std::string sim, load_url;
    load->add_option("SIM", sim, "simulated chassis directory, e.g. examples/single-chassis")
        ->required();
    load->add_option("URL", load_url, "redis://HOST:PORT[/DB] or unix:///PATH[?db=N]")->required();
    load->callback([] { run_load(sim, load_url); });

    auto *dump = store->add_subcommand(
        "dump", "Every property on the server of URL, as the directories would hold it");
    static std::string dump_url;
    dump->add_option("URL", dump_url, "redis://HOST:PORT[/DB] or unix:///PATH[?db=N]")->required();
    dump->callback([] { run_dump(dump_url); });
}

}  // namespace orvexctl
