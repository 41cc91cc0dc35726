// sid, sid-decode, service-name, services: the service directory through
// service identifiers, and back from a port to its service.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "directory/entry_grammar.h"
#include "format.h"
#include "orvex_platform.h"
#include "orvexctl.h"
#include "output.h"
#include "services_file.h"
#include "sim_env.h"

namespace orvexctl {
namespace {

// Identifier layout, as the public header documents it.
constexpr int kSidIdxBits = 13;
// The fields lie end to end from bit 0: index 0-12, transport 13-15, bay 16-21, slot 22-27, FRU
// 28-31, offset 32-47, peer instance 48-53, peer flag 54. Widening one field moves all those above
// it. Bit 63 stands apart and changes how the rest is read.
constexpr int kSidTransportShift = 13, kSidTransportBits = 3;
constexpr int kSidBayShift = 16, kSidBayBits = 6;
constexpr int kSidSlotShift = 22, kSidSlotBits = 6;
constexpr int kSidFruShift = 28, kSidFruBits = 4;
constexpr int kSidOffsetShift = 32, kSidOffsetBits = 16;
constexpr int kSidPeerShift = 48, kSidPeerBits = 6;
constexpr int kSidPeerFlagShift = 54;
constexpr int kSidReservedShift = 63;

// The longest name accepted, counted in bytes. The message in check_service_name spells the number
// out, so the two must change together.
constexpr size_t kMaxServiceName = 35;
// The largest value that the 6 peer bits of an identifier can hold.
constexpr int kMaxPeerInstance = 63;
constexpr size_t kKeyBufLen = 64;
// An entry port that is assigned at run time under dynamic launch.
constexpr const char *kRunTimePort = "65535";

// The width must stay below 64, as shifting a 64-bit value by 64 is undefined. For sid
// 0x0000012310812000, shift 22 and width 6 give slot 2.
uint64_t bits(orvex_sid_t sid, int shift, int width) {
    return (sid >> shift) & ((uint64_t{1} << width) - 1);
}

// With this bit set the identifier carries just an index, so decoded_fields shows no location and
// entry_of looks up no entry.
bool reserved(orvex_sid_t sid) { return bits(sid, kSidReservedShift, 1) != 0; }

// Splits the identifier by arithmetic alone, without asking the library. 0x0000012310812000 gives
// FRU 1, slot 2, bay 1, transport 1, offset 0x123 = 291 and no peer instance.
Fields decoded_fields(orvex_sid_t sid) {
    Fields f;
    if (reserved(sid)) {
        f.add("reserved_index", bits(sid, 0, kSidIdxBits));
        return f;
    }
    const auto fru = static_cast<orvex_fru_t>(bits(sid, kSidFruShift, kSidFruBits));
    const auto ipct = static_cast<orvex_ipct_t>(bits(sid, kSidTransportShift, kSidTransportBits));
    // Instance 0 is a valid peer, so zero bits cannot mean "none"; the flag decides, and without
    // it peer_instance is null.
    const bool peer = bits(sid, kSidPeerFlagShift, 1) != 0;
    f.add("fru", fru, std::to_string(fru) + " (" + fru_short_name(fru) + ")")
        .add("slot", bits(sid, kSidSlotShift, kSidSlotBits))
        .add("bay", bits(sid, kSidBayShift, kSidBayBits))
        .add("transport", ipct, std::to_string(ipct) + " (" + orvex_ipct_to_str(ipct) + ")")
        .add("offset", bits(sid, kSidOffsetShift, kSidOffsetBits))
        .add("peer_instance", peer ? Json(bits(sid, kSidPeerShift, kSidPeerBits)) : Json());
    return f;
}

// Under dynamic launch the port resolution reads its settings from the
// environment and stops the process when they are missing.
void require_dynamic_settings(const std::optional<ServiceEntry> &entry) {
    // Outside dynamic launch nothing is required. Within it, base and range are checked whatever
    // the entry, and the port file only when the entry asks for a run-time port. Callers must come
    // here before orvex_sid_get_port.
    if (!env_is_orvex_dynamic_launch()) return;
    for (const char *name : {"ORVEX_SRVCONF_PORT_BASE", "ORVEX_SRVCONF_PORT_RANGE"}) {
        const char *value = getenv(name);
        if (!value) fail_not_found(std::string(name) + " is not set (needed under dynamic launch)");
        // The library's own rule for these numbers.
        uint16_t port = 0;
        // Zero is refused as well as text that is no port number, so the variable must hold at
        // least 1.
        if (!orvex::port_word_value(value, strlen(value), &port) || port == 0)
            fail_not_found(std::string(name) + " is not a port number: '" + value + "'");
    }
    if (!entry || entry->port != kRunTimePort) return;
    const std::string path = dynamic_port_file();
    if (path.empty())
        fail_not_found("ORVEX_SRVCONF_PORT_DYNAMIC is not set (needed for run-time ports)");
    if (access(path.c_str(), R_OK) != 0) fail_errno("dynamic port file " + path, errno);
}

// Finds the services file line that an identifier points to by its byte offset. No result is a
// normal answer here: callers go on without the entry's key, line and owner name.
std::optional<ServiceEntry> entry_of(orvex_sid_t sid) {
    if (reserved(sid) || sid == ORVEX_SID_INVALID) return std::nullopt;
    const ServicesText file = ServicesText::load(services_file_path());
    const auto offset = static_cast<size_t>(bits(sid, kSidOffsetShift, kSidOffsetBits));  // 16 bits
    // Only an offset where an entry line begins names an entry: a comment
    // or the middle of a line names none (and the library refuses it).
    const std::vector<size_t> entries = file.entry_offsets();
    // The offset comes from the identifier, which sid-decode takes from the command line, so it is
    // compared with the real line starts before parse_at is given it.
    if (std::find(entries.begin(), entries.end(), offset) == entries.end()) return std::nullopt;
    ServiceEntry entry = file.parse_at(offset);
    // A line with fewer than three words is treated as no entry, even though an entry line begins
    // at that offset.
    if (entry.words < 3) return std::nullopt;
    return entry;
}

// The JSON form keeps the record as it is, zeros and empty strings included, and the mode as a
// plain number. port_fields is its text twin with the same keys; add a new member to both.
Json port_json(const orvex_svc_port_t &rec) {
    return Json{{"port", rec.port},
                {"portname", rec.portname},
                {"group", rec.grp},
                {"mode", rec.mode},
                {"peer_instance_flag", rec.peer_inst_id_flag}};
}

Fields port_fields(const orvex_svc_port_t &rec) {
    Fields f;
    char mode[16];
    // Octal with a leading 0, as file modes are written: 432 becomes "0660". The 16 bytes suffice,
    // since a 32-bit value takes at most 11 octal digits.
    snprintf(mode, sizeof mode, "0%o", static_cast<unsigned>(rec.mode));
    // In text, a dash stands for a zero or empty member, while the value beside it stays
    // unchanged.
    f.add("port", rec.port, rec.port ? std::to_string(rec.port) : "-")
        .add("portname", rec.portname, rec.portname[0] ? rec.portname : "-")
        .add("group", rec.grp, rec.grp[0] ? rec.grp : "-")
        .add("mode", rec.mode, rec.mode ? mode : "-")
        .add("peer_instance_flag", rec.peer_inst_id_flag);
    return f;
}

// The name comes from the services file and the number from the library. The name is added only
// when it maps back to the same number; otherwise the number stands alone, so a mismatch never
// shows a wrong name.
std::string owner_text(orvex_proct_t owner, const std::optional<ServiceEntry> &entry) {
    int err = 0;
    if (entry && !entry->owner.empty() &&
        orvex_owner_string_to_proct(entry->owner.c_str(), &err) == owner)
        return std::to_string(owner) + " (" + entry->owner + ")";
    return std::to_string(owner);
}

// Everything the identifier answers: its fields, the entry it names, the
// port record and the accessors. A refused port lookup is shown and makes
// the exit status 1.
void show_sid(Fields head, orvex_sid_t sid) {
    // The order matters: the entry tells whether a run-time port is involved, the settings check
    // needs that answer, and the port lookup may only follow the check, because the library would
    // stop the process on missing settings.
    orvex_svcs_handle_t *handle = service_handle();
    const std::optional<ServiceEntry> entry = entry_of(sid);
    require_dynamic_settings(entry);
    head.add("sid", sid_text(sid)).add("decoded", decoded_fields(sid));
    if (entry) head.add("entry", entry->key).add("line", entry->line);
    orvex_svc_port_t rec{};
    clear_library_error();
    const int rc = orvex_sid_get_port(handle, sid, &rec);
    if (rc == 0) {
        const Fields port = port_fields(rec);
        if (context().json)
            head.add("endpoint", port_json(rec));
        else
            head.add("endpoint", port);
    } else {
        // Adds the library's own message, if it left one since the clear above, after passing it
        // through printable.
        std::string why = strerror(rc);
        if (!last_library_error().empty()) why += " [" + printable(last_library_error()) + "]";
        head.add("endpoint", Json{{"error", strerror(rc)}, {"errno", rc}}, "refused: " + why);
        // Sets the status without ending the command, so the accessors below are still asked and
        // all that was found is emitted.
        set_exit_status(kExitNotFound);
    }
    orvex_proct_t owner = 0, peer = 0;
    orvex_ipct_t ipct = 0;
    // Each accessor is asked on its own, and one that fails merely leaves its field out. These are
    // the library's answers, whereas "decoded" above comes from the bits.
    if (orvex_sid_get_owner(handle, sid, &owner) == 0)
        head.add("owner", owner, owner_text(owner, entry));
    if (orvex_sid_get_ipctype(handle, sid, &ipct) == 0)
        head.add("transport", orvex_ipct_to_shortstring(ipct), orvex_ipct_to_str(ipct));
    if (orvex_sid_get_peer(handle, sid, &peer) == 0) head.add("peer", peer);
    emit(head);
}

// For display only: when the local FRU cannot be resolved the text falls back to plain "local",
// and the lookup's own result decides what is reported.
std::string local_text(orvex_svcs_handle_t *handle) {
    orvex_loc_t loc{};
    return orvex_resolve_local(handle, &loc) == 0 ? location_text(loc) + " (local)" : "local";
}

void check_service_name(const std::string &name) {
    if (name.empty()) fail_usage("empty service name");
    if (name.size() > kMaxServiceName)
        fail_usage("service name '" + name + "' is longer than 35 characters");
    // The casts are needed because isspace and iscntrl are undefined for negative values, which a
    // plain char can hold for bytes above 127.
    for (char c : name)
        if (isspace(static_cast<unsigned char>(c)) || iscntrl(static_cast<unsigned char>(c)))
            fail_usage("service name '" + name + "' contains white space or control characters");
}

// The peer instance of --peer, -1 when not given. Read as text: the
// option parser took "" as instance 0.
int peer_instance(const std::string &text) {
    // An empty text means "not given" here. run_sid has already refused an option that was given
    // but empty, as this function cannot tell the two apart.
    if (text.empty()) return -1;
    // The limit of 63 also keeps the value within the int8_t that run_sid casts it to.
    return static_cast<int>(parse_unsigned(text, "peer instance", kMaxPeerInstance));
}

// All arguments are checked before the library handle is requested, so a mistyped command line is
// reported as such and not as a platform error. The identifier found then goes to show_sid, as in
// sid-decode.
void run_sid(const std::string &name, const std::string &transport, const std::string &where,
             const std::string &peer_text, bool peer_given) {
    check_service_name(name);
    const orvex_ipct_t ipct = parse_transport(transport);
    LocArg arg = parse_location(where);
    if (peer_given && peer_text.empty()) fail_usage("empty peer instance");
    const int peer = peer_instance(peer_text);
    // A location without a bay asks for bay 0, the bay every FRU has.
    if (!arg.local && arg.loc.baynum < 0) arg.loc.baynum = 0;
    orvex_svcs_handle_t *handle = service_handle();
    int err = 0;
    clear_library_error();
    // For "local" the library gets its own marker and works out the location itself; arg.loc is
    // not used then.
    const orvex_sid_t sid = orvex_get_sid_ext(arg.local ? ORVEX_LOC_LOCAL : &arg.loc, name.c_str(),
                                              ipct, static_cast<int8_t>(peer), handle, &err);
    const std::string at = arg.local ? local_text(handle) : location_text(arg.loc);
    // EINVAL is taken as "no such service here" and gets a message naming the service, transport,
    // location and file. Any other error is reported by its code.
    if (sid == ORVEX_SID_INVALID && err == EINVAL)
        fail_not_found("no service '" + name + "' over " + orvex_ipct_to_shortstring(ipct) +
                       " for " + at + " in " + services_file_path());
    if (sid == ORVEX_SID_INVALID) fail_errno("cannot look up service '" + name + "'", err);
    Fields head;
    head.add("service", name).add("location", at);
    show_sid(head, sid);
}

void run_sid_decode(const std::string &text) {
    // The whole 64-bit range is accepted, since bit 63 is a meaningful flag. Only the invalid
    // identifier is turned away, before show_sid.
    const orvex_sid_t sid = parse_unsigned(text, "service identifier", UINT64_MAX);
    if (sid == ORVEX_SID_INVALID) fail_not_found(text + " is the invalid identifier");
    show_sid(Fields(), sid);
}

void run_service_name(const std::string &what, const std::string &fru_text) {
    const orvex_fru_t fru = parse_fru(fru_text);
    // All digits is a port number; anything else an endpoint name ("9pfs").
    const bool numeric = !what.empty() && std::all_of(what.begin(), what.end(), [](char c) {
        return isdigit(static_cast<unsigned char>(c)) != 0;
    });
    // "7010" becomes a port number and is passed with a null name; "9pfs" is passed as a name with
    // port 0. The emptiness test in numeric matters, as all_of is true for an empty string.
    const unsigned port = numeric ? parse_port(what) : 0;
    if (what.empty()) fail_usage("empty port name");
    // Called for its effect alone: the lookup below takes no handle.
    service_handle();
    char key[kKeyBufLen] = {};
    clear_library_error();
    const int rc =
        orvex_port_get_service_name(key, sizeof key, fru, port, numeric ? nullptr : what.c_str());
    if (rc == EINVAL)
        fail_not_found("no " + fru_short_name(fru) + " service uses " + (numeric ? "port " : "") +
                       what);
    if (rc != 0) fail_errno("cannot look up " + what, rc);
    Fields fields;
    fields.add("fru", fru_short_name(fru))
        .add(numeric ? "port" : "portname", numeric ? Json(port) : Json(what))
        .add("entry", key);
    emit(fields);
}

// The endpoint of a service at a location, or null when refused.
Json resolve_endpoint(const std::string &name, orvex_ipct_t ipct, orvex_loc_t loc) {
    // loc is a copy, so the default bay stays within this call and the caller's location keeps its
    // -1.
    if (loc.baynum < 0) loc.baynum = 0;
    orvex_svcs_handle_t *handle = service_handle();
    int err = 0;
    const orvex_sid_t sid = orvex_get_sid_ext(&loc, name.c_str(), ipct, -1, handle, &err);
    // A refused lookup makes one null cell and leaves the exit status alone, so a single bad
    // service does not spoil the listing. A missing dynamic setting, by contrast, still ends the
    // command in require_dynamic_settings.
    if (sid == ORVEX_SID_INVALID) return Json();
    const std::optional<ServiceEntry> entry = entry_of(sid);
    require_dynamic_settings(entry);
    orvex_svc_port_t rec{};
    if (orvex_sid_get_port(handle, sid, &rec) != 0) return Json();
    // A run-time port under dynamic launch: the recorded port, none while
    // nothing is recorded (its portname is the entry key it was looked up
    // by, not an endpoint).
    if (env_is_orvex_dynamic_launch() && entry && entry->port == kRunTimePort)
        return rec.port != 0 ? Json(rec.port) : Json();
    // A port number wins over a name: port 7010 gives 7010, port 0 with a name gives the name, and
    // a record with neither gives 0. The run-time case has to be handled before this, or an
    // unrecorded port would show the entry key as its endpoint.
    if (rec.port != 0 || !rec.portname[0]) return rec.port;
    return rec.portname;
}

// Entries of the services file that answer requests for the FRU type of
// `target`; for a location, each one resolved there through the library.
void run_services(const std::string &target) {
    // The target is tried as a FRU type first and read as a location only when that fails.
    const bool is_fru = orvex_fru_valid(fru_by_name(target));
    // For a bare type only the fru member is used, as the filter below; the -1 members are never
    // resolved, because the endpoint column is left out.
    const orvex_loc_t loc =
        is_fru ? orvex_loc_t{parse_fru(target), -1, -1, -1, 0} : parse_explicit_location(target);
    const ServicesText file = ServicesText::load(services_file_path());
    std::vector<std::string> keys = {"service", "transport", "port", "placement", "owner", "line"};
    if (!is_fru) keys.push_back("endpoint");
    Table table(keys);
    // Name and transport pairs already listed. One entry can answer several requests, so
    // duplicates are judged by request and not by entry.
    std::vector<std::pair<std::string, orvex_ipct_t>> seen;
    for (size_t offset : file.entry_offsets()) {
        const ServiceEntry e = file.parse_at(offset);
        for (const ServiceRequest &r : entry_requests(e)) {
            const orvex_ipct_t ipct = entry_transport(e);
            // Filtered before the duplicate check, so a request for another FRU type cannot hide
            // one for this type.
            if (r.fru != loc.fru) continue;
            const auto request = std::make_pair(r.name, ipct);
            // The first entry in file order wins; a later one for the same name and transport is
            // skipped.
            if (std::find(seen.begin(), seen.end(), request) != seen.end()) continue;
            seen.push_back(request);
            std::vector<Json> row = {r.name,
                                     orvex_ipct_to_shortstring(ipct),
                                     e.port,
                                     e.placement.empty() ? Json() : Json(e.placement),
                                     e.owner.empty() ? Json() : Json(e.owner),
                                     e.line};
            // Must match the condition that added the "endpoint" key, or the row and its header
            // differ in length.
            if (!is_fru) row.push_back(resolve_endpoint(r.name, ipct, loc));
            table.row(row);
        }
    }
    if (table.empty()) fail_not_found("no services for " + target + " in " + file.path());
    emit(table);
}

}  // namespace

void register_service_commands(CLI::App &app) {
    auto *sid = app.add_subcommand(
        "sid", "Service identifier of a service over a transport at a location, with its port");
    // Static, here and in the blocks below, because CLI11 keeps references to these variables and
    // runs the callbacks after this function has returned. "local" stays in place when LOC is not
    // given.
    static std::string name, transport, where = "local", peer;
    sid->add_option("SERVICE", name, "service name, e.g. hub")->required();
    sid->add_option("TRANSPORT", transport, "lipc, ripc, mqipc, cipc, websocket, ...")->required();
    sid->add_option("LOC", where, "location (default: local); no bay means bay 0");
    // The option itself is kept so that its count can tell an empty --peer from an absent one;
    // both leave the text empty.
    static CLI::Option *peer_option =
        sid->add_option("--peer", peer, "peer instance 0 to 63")->type_name("INT");
    sid->callback([] { run_sid(name, transport, where, peer, peer_option->count() != 0); });

    auto *decode = app.add_subcommand("sid-decode", "Decode a service identifier and look it up");
    static std::string sid_value;
    // Bound as text, so that parse_unsigned in run_sid_decode reads the number and reports a bad
    // one.
    decode->add_option("SID", sid_value, "identifier, e.g. 0x0000012310812000")->required();
    decode->callback([] { run_sid_decode(sid_value); });

    auto *by_port =
        app.add_subcommand("service-name", "Service that owns a port number or endpoint name");
    static std::string what, fru;
    by_port->add_option("PORT", what, "port number or endpoint name")->required();
    by_port->add_option("--fru", fru, "FRU type whose entries are searched")->required();
    by_port->callback([] { run_service_name(what, fru); });

    auto *list = app.add_subcommand(
        "services", "Services of a FRU type (or, for a location, with their endpoints there)");
    static std::string target;
    list->add_option("TARGET", target, "FRU type (rp, fp, ...) or a location (F1, 3:0)")
        ->required();
    list->callback([] { run_services(target); });
}

}  // namespace orvexctl
