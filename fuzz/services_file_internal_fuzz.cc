// Services file of the current format: the image built from any input, and
// every query on it (identifier by name, port by identifier, accessors,
// forged identifiers, service name by port). The input is the file.
//
// Invariants: nothing crashes or reads outside the text; an identifier
// points at the start of an entry line holding the key asked for; every
// record and name handed out is terminated within its buffer; an entry
// found by name is found back by its port word; and the answers, and the
// error traces, are the same with debug traces on and off.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "services_fuzz_support.h"

namespace {

using orvex::SvcText;

constexpr unsigned kSlotChoices = 20;  // beyond the 16 reserved slots too
constexpr unsigned kBayChoices = 20;   // beyond 15 too
constexpr unsigned kPeerChoices = 66;  // -1, 0..63 and the refused 64
constexpr unsigned kNameBufChoices = 40;
constexpr size_t kNameRoom = 64;

struct KeyParts {
    std::string name;
    orvex_fru_t fru;
    orvex_ipct_t ipct;
};

// Splits an entry key "<svc>[-<fru>]__<transport>" into its request.
bool split_key(const std::string &key, KeyParts *out) {
    const size_t sep = key.rfind("__");
    if (sep == std::string::npos) return false;
    int err = 0;
    out->ipct = orvex_string_to_ipct(key.c_str() + sep + 2, &err);
    if (err != 0 || !orvex_ipct_valid(out->ipct)) return false;
    std::string svc = key.substr(0, sep);
    out->fru = ORVEX_FRU_RP;
    for (orvex_fru_t fru : {ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC, ORVEX_FRU_BP}) {
        const std::string suffix = std::string("-") + orvex_fru_to_shortstring(fru, &err);
        if (svc.size() > suffix.size() &&
            svc.compare(svc.size() - suffix.size(), suffix.size(), suffix) == 0) {
            svc.resize(svc.size() - suffix.size());
            out->fru = fru;
            break;
        }
    }
    out->name = svc;
    return !svc.empty();
}

// The key the library forms for the request (transport in its short name).
std::string expected_key(const KeyParts &k) {
    int err = 0;
    std::string key = k.name;
    if (k.fru != ORVEX_FRU_RP) key += std::string("-") + orvex_fru_to_shortstring(k.fru, &err);
    return key + "__" + orvex_ipct_to_shortstring(k.ipct);
}

std::string field(const orvex::ServiceImage &image, const orvex::EntryRecord &r,
                  orvex::EntryField f) {
    const orvex::WordSpan span = orvex::entry_field(image, r, f);
    return std::string(image.base.text.data + span.pos, span.len);
}

// The packed record gives back every span its line's parse reads.
void check_spans(const orvex::ServiceImage &image, const orvex::EntryRecord &r) {
    const orvex::EntryParse parse = orvex::parse_entry(image.base.text, r.offset);
    FUZZ_CHECK(parse.words == r.words);
    for (int f = 0; f < orvex::kEntryFieldCount; ++f) {
        const orvex::WordSpan got = orvex::entry_field(image, r, static_cast<orvex::EntryField>(f));
        FUZZ_CHECK(got.len == parse.field[f].len);
        FUZZ_CHECK(got.len == 0 || got.pos == parse.field[f].pos);
    }
    FUZZ_CHECK(static_cast<int>(r.diag_count) == parse.diag_count);
    for (int i = 0; i < parse.diag_count; ++i) {
        FUZZ_CHECK(orvex::entry_diag(r, i) == parse.diag[i]);
        FUZZ_CHECK(orvex::entry_diag_conversions(r, i) == parse.diag_conversions[i]);
    }
}

// Everything the queries answer, in order: compared across trace levels.
struct Answers {
    std::string all;
    void add(uint64_t v) { all += std::to_string(v) + ","; }
    void add(const char *text, size_t cap) {
        FUZZ_CHECK(memchr(text, '\0', cap) != nullptr);
        all += std::string(text) + ",";
    }
    void add(const orvex_svc_port_t &rec) {
        orvex_fuzz::check_port_record(rec);
        add(rec.port);
        add(rec.portname, sizeof rec.portname);
        add(rec.grp, sizeof rec.grp);
        add(static_cast<uint64_t>(static_cast<uint32_t>(rec.mode)));
        add(rec.peer_inst_id_flag);
    }
};

void ask_identifier(const orvex::ServiceImage &image, orvex_svcs_handle_t *h, orvex_sid_t sid,
                    Answers *out) {
    orvex_svc_port_t rec;
    out->add(static_cast<uint64_t>(orvex_sid_get_port(h, sid, &rec)));
    out->add(rec);
    orvex_proct_t owner = 0, peer = 0;
    orvex_ipct_t ipct = 0;
    out->add(static_cast<uint64_t>(orvex_sid_get_owner(h, sid, &owner)));
    out->add(static_cast<uint64_t>(orvex_sid_get_ipctype(h, sid, &ipct)));
    out->add(static_cast<uint64_t>(orvex_sid_get_peer(h, sid, &peer)));
    out->add(owner);
    out->add(ipct);
    out->add(peer);
    (void)image;
}

// The forward lookup of the entry's own key, and its way back by port.
void ask_by_name(const orvex::ServiceImage &image, const orvex::EntryRecord &r,
                 orvex_fuzz::Picker &pick, Answers *out) {
    const SvcText &text = image.base.text;
    KeyParts k;
    if (!split_key(field(image, r, orvex::kFieldKey), &k)) return;
    orvex_svcs_handle_t *h = orvex_fuzz::services_world().handle;
    const orvex_loc_t loc{k.fru, static_cast<int16_t>(pick.next(kSlotChoices)),
                          static_cast<int16_t>(pick.next(kBayChoices)), -1, 0};
    const auto peer = static_cast<int8_t>(static_cast<int>(pick.next(kPeerChoices)) - 1);
    int err = -1;
    const orvex_sid_t sid = orvex_get_sid_ext(&loc, k.name.c_str(), k.ipct, peer, h, &err);
    out->add(sid);
    out->add(static_cast<uint64_t>(err));
    FUZZ_CHECK((sid == ORVEX_SID_INVALID) == (err != 0));
    if (sid == ORVEX_SID_INVALID) return;
    ask_identifier(image, h, sid, out);
    uint32_t offset = 0;
    if (!orvex_fuzz::identifier_offset(text, sid, &offset)) return;
    const int rec = orvex::record_at(image.base, offset);
    FUZZ_CHECK(rec >= 0);
    const orvex::EntryRecord &found = image.records[rec];
    FUZZ_CHECK(field(image, found, orvex::kFieldKey) == expected_key(k));
    // Found by name, found back by its port word, unless the walk of the
    // reverse lookup stops before its line.
    if (found.offset >= image.base.bounds[k.fru].end) return;
    char name[kNameRoom];
    const std::string word = field(image, found, orvex::kFieldPort);
    FUZZ_CHECK(orvex_port_get_service_name(name, sizeof name, k.fru, 0, word.c_str()) == 0);
}

void ask_reverse(const orvex::ServiceImage &image, const orvex::EntryRecord &r,
                 orvex_fuzz::Picker &pick, Answers *out) {
    const std::string word = field(image, r, orvex::kFieldPort);
    const size_t len = 1 + pick.next(kNameBufChoices);
    std::string answer(len, '\x7f');
    const orvex_fru_t frus[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC,
                                ORVEX_FRU_FC, ORVEX_FRU_BP, ORVEX_FRU_NONE};
    const orvex_fru_t fru = frus[pick.next(sizeof frus / sizeof frus[0])];
    const int rc = orvex_port_get_service_name(
        &answer[0], len, fru, static_cast<unsigned>(strtoull(word.c_str(), nullptr, 10)),
        pick.next(2) ? word.c_str() : nullptr);
    FUZZ_CHECK(rc == 0 || rc == EINVAL);
    out->add(static_cast<uint64_t>(rc));
    if (rc == 0) out->add(answer.data(), len);
}

void ask_line(const orvex::ServiceImage &image, size_t pos, orvex_fuzz::Picker &pick, bool reverse,
              Answers *out) {
    // A forged identifier at any line start: refused or answered.
    orvex_svcs_handle_t *h = orvex_fuzz::services_world().handle;
    const orvex_loc_t cc{ORVEX_FRU_CC, 1, 2, -1, 0};
    ask_identifier(image, h, orvex::sid_encode(cc, ORVEX_IPCT_RIPC, static_cast<uint32_t>(pos), -1),
                   out);
    const int rec = orvex::record_at(image.base, static_cast<uint32_t>(pos));
    if (rec < 0) return;
    const orvex::EntryRecord &r = image.records[rec];
    check_spans(image, r);
    if (r.words < orvex::kEntryMinWords) return;
    ask_by_name(image, r, pick, out);
    if (reverse) ask_reverse(image, r, pick, out);
}

Answers ask_everything(const orvex::ServiceImage &image, const uint8_t *data, size_t size) {
    Answers out;
    orvex_fuzz::check_each_line(image.base.text, data, size,
                                [&](const SvcText &, size_t pos, orvex_fuzz::Picker &pick,
                                    bool reverse) { ask_line(image, pos, pick, reverse, &out); });
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    (void)orvex_fuzz::services_world();
    orvex_fuzz::count_traces();
    orvex_fuzz::tallied_level() = TRACE_LEVEL_ERROR;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const orvex::ServiceImage *image = orvex_fuzz::load_services(data, size);
    if (!image) return 0;
    // Answers and error traces with debug traces off, then on.
    orvex_fuzz::TraceTally &tally = orvex_fuzz::trace_tally();
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    tally = orvex_fuzz::TraceTally{};
    const Answers quiet = ask_everything(*image, data, size);
    const orvex_fuzz::TraceTally quiet_traces = tally;
    trace_sim_set_level(TRACE_LEVEL_DEBUG);
    tally = orvex_fuzz::TraceTally{};
    const Answers chatty = ask_everything(*image, data, size);
    FUZZ_CHECK(chatty.all == quiet.all);
    FUZZ_CHECK(tally == quiet_traces);
    return 0;
}
