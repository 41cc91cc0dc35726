// limits, slots, slot: the chassis limits and every numbering of slots
// (relative, absolute within the chassis, global across chassis).
#include <array>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "args.h"
#include "commands.h"
#include "format.h"
#include "orvexctl.h"
#include "output.h"
#include "system_units.h"

namespace orvexctl {
namespace {

// The bound for chassis, absolute and global numbers read from the command line. It keeps the
// casts to int16_t and int that follow parse_unsigned from changing the value.
constexpr uint64_t kMaxSlotNumber = INT16_MAX;

// Slots each FRU type has reserved per chassis in the numberings.
struct Reservation {
    orvex_fru_t fru;
    // A function rather than a number, so the table can be constexpr while the library is first
    // asked when run_limits runs, after main has prepared the environment.
    unsigned (*slots)(void);
};
constexpr Reservation kReservations[] = {{ORVEX_FRU_RP, orvex_chassis_max_rps_pf},
                                         {ORVEX_FRU_FP, orvex_chassis_max_fps_pf},
                                         {ORVEX_FRU_CC, orvex_chassis_max_ccs_pf},
                                         {ORVEX_FRU_FC, orvex_chassis_max_fcs_pf},
                                         {ORVEX_FRU_BP, orvex_chassis_max_bps_pf}};

// A negative number means there is none and becomes null; 0 is a real slot number and is kept.
Json slot_number(int16_t value) { return value < 0 ? Json() : Json(value); }

// {0, 1} gives "0, 1": the separator is left out only while the result is still empty. An empty
// list gives "-".
std::string join(const std::vector<int> &numbers) {
    std::string out;
    for (int n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out.empty() ? "-" : out;
}

// Columns of the limits table that hold the start and end of a numbering.
constexpr size_t kAbsoluteStartColumn = 3;
// Both constants index the value list built in run_limits, where each end directly follows its
// start. Moving a column there means changing them too.
constexpr size_t kGlobalStartColumn = 5;

// No ends (null, shown "-") for a numbering that holds no slot, in both
// forms of the table.
void blank_empty_range(std::vector<Json> &values, std::vector<std::string> &texts, size_t start) {
    // These refer into values itself, so both must be read before the assignments below overwrite
    // them.
    const Json &first = values[start], &last = values[start + 1];
    // No start means no block (FC has no absolute block, whatever its end
    // computes to); a start past the end, a block of no slots.
    const bool no_block = !first.is_number();
    // A start of 4 with an end of 3 is blanked, while 4 and 4 is one slot and stays. The end is
    // checked for being a number before it is compared, as it may be null.
    if (no_block || (last.is_number() && first.get<int>() > last.get<int>())) {
        texts[start] = texts[start + 1] = "-";
        values[start] = values[start + 1] = Json();
    }
}

// Shows only the first and last number, so {0, 1, 2, 3} reads "0-3"; this relies on the list being
// ascending and without gaps.
std::string range_text(const std::vector<int> &slots) {
    if (slots.empty()) return "-";
    if (slots.size() == 1) return std::to_string(slots.front());
    return std::to_string(slots.front()) + "-" + std::to_string(slots.back());
}

// The address follows the active RP, resolved through the thread's store
// context, which creating a handle opens.
Json address_of(const orvex_loc_t &loc) {
    service_handle();
    uint32_t addr = 0;
    // A failed lookup gives null instead of ending the command, so one slot without an address
    // does not cost the rest of the table.
    if (orvex_location_get_addr(&loc, &addr) != 0) return Json();
    return host_addr_text(addr);
}

// Global numbers need a chassis on multi-chassis platforms; an explicit
// chassis there is the only form the address plan has.
std::vector<int16_t> chassis_to_show(const std::string &given) {
    if (!given.empty()) {
        const auto chassis =
            static_cast<int16_t>(parse_unsigned(given, "chassis number", kMaxSlotNumber));
        // Checked before the multi-chassis test, so a number that is no chassis is reported as not
        // found on every system, and the usage error is left for a valid number on a
        // single-chassis one.
        if (!orvex_chassis_number_valid(chassis))
            fail_not_found("chassis " + given + " is not a chassis of this system");
        if (!multi_chassis()) fail_usage("--chassis applies to multi-chassis systems only");
        return {chassis};
    }
    // One entry of -1, "not given", makes run_slots go through the slots once and leave out the
    // chassis column.
    if (!multi_chassis()) return {-1};
    std::vector<int16_t> out;
    for (int c : valid_chassis_numbers()) out.push_back(static_cast<int16_t>(c));
    return out;
}

void run_limits() {
    Fields reserved;
    for (const Reservation &r : kReservations) reserved.add(fru_short_name(r.fru), r.slots());
    Fields head;
    head.add("multi_chassis", multi_chassis())
        .add("chassis_count", orvex_max_chassis_count_per_pf())
        .add("chassis_numbers", Json(valid_chassis_numbers()), join(valid_chassis_numbers()))
        .add("reserved_per_chassis", reserved)
        .add("max_slots_per_pf", orvex_max_slots_per_pf())
        .add("max_pfus", orvex_chassis_max_pfus())
        .add("cc_slots_real", orvex_chassis_max_ccs_real())
        .add("bays_per_cc", orvex_get_chassis_max_pads_per_cc())
        .add("global_slots", orvex_max_abs_slot_number());
    Table table({"fru", "slots", "relative_end", "absolute_start", "absolute_end", "global_start",
                 "global_end", "bays"});
    for (orvex_fru_t fru : kFruTypes) {
        const std::vector<int> slots = relative_slots(fru);
        std::vector<Json> values = {fru_short_name(fru),
                                    Json(slots),
                                    slot_number(orvex_slot_relative_end(fru)),
                                    slot_number(orvex_slot_start(fru)),
                                    slot_number(orvex_slot_end(fru)),
                                    slot_number(orvex_global_slot_start(fru)),
                                    slot_number(orvex_global_slot_end(fru)),
                                    orvex_chassis_fru_type_max_bays(fru)};
        // The table and the JSON differ in the first two columns: the table shows the upper-case
        // name and a range, the JSON keeps the short name and the full list of slots.
        std::vector<std::string> texts;
        for (const Json &value : values) texts.push_back(json_text(value));
        texts[0] = fru_upper_name(fru);
        texts[1] = range_text(slots);
        // Has to come after texts is filled, since it overwrites the cells in both lists.
        blank_empty_range(values, texts, kAbsoluteStartColumn);
        blank_empty_range(values, texts, kGlobalStartColumn);
        table.row(values, texts);
    }
    emit(head, "fru_types", table);
}

void run_slots(const std::string &chassis_arg) {
    const std::vector<int16_t> chassis_list = chassis_to_show(chassis_arg);
    // The list holds either the single -1 or real chassis numbers, so its first entry decides for
    // all rows.
    const bool show_chassis = chassis_list.front() >= 0;
    std::vector<std::string> keys = {"location", "fru",  "slot",   "absolute",
                                     "global",   "bays", "address"};
    // Goes in right after the location; the row below inserts its chassis at the same position,
    // and the two must stay in step.
    if (show_chassis) keys.insert(keys.begin() + 1, "chassis");
    Table table(keys);
    for (int16_t chassis : chassis_list) {
        for (orvex_fru_t fru : kFruTypes) {
            for (int s : relative_slots(fru)) {
                const orvex_loc_t loc{fru, static_cast<int16_t>(s), -1, chassis, 0};
                const int16_t abs = orvex_slot_absolute(fru, s);
                // The count per slot is looked up by absolute number. A slot without one, such as
                // an FC, takes the maximum of its FRU type instead.
                const uint32_t bays = abs >= 0 ? orvex_get_max_pads_per_slot(abs)
                                               : orvex_chassis_fru_type_max_bays(fru);
                std::vector<Json> row = {location_text(loc),
                                         fru_short_name(fru),
                                         s,
                                         slot_number(abs),
                                         slot_number(orvex_global_location_to_absolute(&loc)),
                                         bays,
                                         address_of(loc)};
                if (show_chassis) row.insert(row.begin() + 1, chassis);
                table.row(row);
            }
        }
    }
    emit(table);
}

// Every form of the slot command ends here, so the numbers are worked out again from the location,
// whichever number the user gave.
Fields slot_fields(const orvex_loc_t &loc) {
    Fields fields = location_fields(loc);
    const int16_t abs = orvex_slot_absolute(loc.fru, loc.slotnum);
    fields.add("absolute", slot_number(abs))
        .add("global", slot_number(orvex_global_location_to_absolute(&loc)))
        .add("bays",
             abs >= 0 ? orvex_get_max_pads_per_slot(abs) : orvex_chassis_fru_type_max_bays(loc.fru))
        .add("address", address_of(loc));
    char chassis_text[32];
    // On a negative result the field is left out altogether, unlike the numbers above, which
    // become null.
    if (orvex_loc_get_chassis_string(chassis_text, sizeof chassis_text, &loc) >= 0)
        fields.add("chassis_text", chassis_text);
    return fields;
}

void run_slot(const std::string &loc_text, const std::string &absolute, const std::string &global) {
    // Each non-empty argument counts as 1, so "R0 --global 3" gives 2 and is refused, as is giving
    // none. An option with an empty value counts as not given.
    const int given = !loc_text.empty() + !absolute.empty() + !global.empty();
    if (given != 1) fail_usage("slot takes one of LOC, --absolute N or --global N");
    if (!absolute.empty()) {
        const int abs = static_cast<int>(parse_unsigned(absolute, "absolute slot", kMaxSlotNumber));
        const orvex_fru_t fru = orvex_fru_absolute(abs);
        if (!orvex_fru_valid(fru))
            fail_not_found("absolute slot " + absolute + " belongs to no FRU");
        // An absolute number is counted within a chassis and names none, so the chassis stays -1.
        const orvex_loc_t loc{fru, orvex_slot_relative(abs), -1, -1, 0};
        emit(slot_fields(loc));
        return;
    }
    if (!global.empty()) {
        const int g = static_cast<int>(parse_unsigned(global, "global slot", kMaxSlotNumber));
        orvex_loc_t loc{};
        // A global number runs across chassis, so the library fills in the whole location here;
        // the FRU type then tells whether the number belongs to a slot.
        orvex_global_absolute_to_location(g, &loc);
        if (!orvex_fru_valid(loc.fru))
            fail_not_found("global slot " + global + " belongs to no FRU");
        emit(slot_fields(loc));
        return;
    }
    emit(slot_fields(parse_explicit_location(loc_text)));
}

}  // namespace

void register_slot_commands(CLI::App &app) {
    // The callbacks run inside app.parse, so a Failure thrown by a command reaches the handlers
    // around it in main.cc.
    app.add_subcommand("limits",
                       "Chassis limits: slots, bays and chassis the platform provides for")
        ->callback(run_limits);

    auto *slots = app.add_subcommand(
        "slots", "Table of every slot of the chassis: relative, absolute and global numbers");
    // Static because CLI11 keeps a reference and writes the value during parsing, after this
    // function has returned.
    static std::string chassis;
    slots->add_option("--chassis", chassis, "only this chassis (multi-chassis systems)");
    slots->callback([] { run_slots(chassis); });

    auto *slot = app.add_subcommand("slot", "One slot: its numbers, bays and address");
    // CLI11 leaves these empty when not given and is not told that they exclude each other;
    // run_slot enforces that.
    static std::string loc, absolute, global;
    slot->add_option("LOC", loc, "location: R1, F0, 3 (CC 3), FC1, B0, rp/1, 2:R0");
    slot->add_option("--absolute", absolute, "decode an absolute slot number of this chassis");
    slot->add_option("--global", global, "decode a global slot number");
    slot->callback([] { run_slot(loc, absolute, global); });
}

}  // namespace orvexctl
