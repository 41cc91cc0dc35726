// Services file of the current format: the entry parser at every line,
// and the lookups over the mapped file (identifier by name, port by
// identifier, accessors, service name by port). The input is the file.
// An identifier must point at the start of a line holding the key it was
// asked for; every record and name handed out must be terminated within
// its buffer; forged identifiers must be refused or answered, never
// followed out of the file.
//
// The lookups answer from what start-up builds over the file (the line
// index, the parsed entries, the reverse-lookup index); each input is then
// asked again without them, and both ways must give the same answers,
// buffers and traces: the reverse lookup against its line walk, the lookup
// by name and the port request against the walk and the parse they fall
// back to without memory.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "directory/service_entry.h"
#include "services_fuzz_support.h"
#include "runtime/handle.h"
#include "directory/backend_tables.h"

namespace {

using orvex::ServiceEntry;
using orvex::SvcText;

constexpr unsigned kSlotChoices = 20;  // beyond the 16 reserved slots too
constexpr unsigned kBayChoices = 20;   // beyond 15 too
constexpr unsigned kPeerChoices = 66;  // -1, 0..63 and the refused 64
constexpr unsigned kNameBufChoices = 40;
constexpr int kTraceLevels[] = {TRACE_LEVEL_FATAL, TRACE_LEVEL_ERROR};
constexpr size_t kTraceLevelCount = sizeof kTraceLevels / sizeof kTraceLevels[0];

struct KeyParts {
    std::string name;
    orvex_fru_t fru;
    orvex_ipct_t ipct;
};

// Splits an entry key "<svc>[-<fru>]__<transport>" into its request.
bool split_key(const char *key, KeyParts *out) {
    const char *sep = strstr(key, "__");
    if (!sep) return false;
    while (const char *later = strstr(sep + 1, "__")) sep = later;
    int err = 0;
    out->ipct = orvex_string_to_ipct(sep + 2, &err);
    if (err != 0) return false;
    std::string svc(key, static_cast<size_t>(sep - key));
    out->fru = ORVEX_FRU_RP;
    static const struct {
        const char *suffix;
        orvex_fru_t fru;
    } kSuffixes[] = {
        {"-fp", ORVEX_FRU_FP}, {"-cc", ORVEX_FRU_CC}, {"-fc", ORVEX_FRU_FC}, {"-bp", ORVEX_FRU_BP}};
    for (const auto &s : kSuffixes) {
        const size_t n = strlen(s.suffix);
        if (svc.size() > n && svc.compare(svc.size() - n, n, s.suffix) == 0) {
            svc.resize(svc.size() - n);
            out->fru = s.fru;
            break;
        }
    }
    out->name = svc;
    return !svc.empty();
}

std::string expected_key(const KeyParts &k) {
    int err = 0;
    std::string key = k.name;
    if (k.fru != ORVEX_FRU_RP) key += std::string("-") + orvex_fru_to_shortstring(k.fru, &err);
    return key + "__" + orvex_ipct_to_shortstring(k.ipct);
}

void check_identifier(const SvcText &text, orvex_svcs_handle_t *h, const KeyParts &k,
                      orvex_sid_t sid) {
    uint32_t offset = 0;
    if (!orvex_fuzz::identifier_offset(text, sid, &offset)) return;
    ServiceEntry entry;
    FUZZ_CHECK(orvex::parse_service_entry(text, offset, &entry) >= orvex::kEntryMinWords);
    FUZZ_CHECK(expected_key(k) == entry.key);
    FUZZ_CHECK(strcasecmp(entry.transport, orvex_ipct_to_shortstring(k.ipct)) == 0);

    orvex_svc_port_t rec;
    const int rc = orvex_sid_get_port(h, sid, &rec);
    FUZZ_CHECK(rc == 0 || rc == EINVAL);
    orvex_fuzz::check_port_record(rec);
    orvex_proct_t owner;
    orvex_ipct_t ipct;
    FUZZ_CHECK(orvex_sid_get_owner(h, sid, &owner) == rc);
    FUZZ_CHECK(orvex_sid_get_ipctype(h, sid, &ipct) == rc);
    if (rc == 0) FUZZ_CHECK(ipct == k.ipct && owner < OPROC_COUNT);
}

void check_line(const SvcText &text, size_t pos, orvex_fuzz::Picker &pick, bool reverse) {
    orvex_svcs_handle_t *h = orvex_fuzz::services_world().handle;
    ServiceEntry entry;
    const int words = orvex::parse_service_entry(text, pos, &entry);
    FUZZ_CHECK(words >= orvex::kScanEof && words <= orvex::kEntrySectionWords);
    if (words < orvex::kEntryMinWords) return;

    KeyParts k;
    if (split_key(entry.key, &k)) {
        const orvex_loc_t loc{k.fru, static_cast<int16_t>(pick.next(kSlotChoices)),
                              static_cast<int16_t>(pick.next(kBayChoices)), -1, 0};
        const auto peer = static_cast<int8_t>(static_cast<int>(pick.next(kPeerChoices)) - 1);
        int err = -1;
        const orvex_sid_t sid = orvex_get_sid_ext(&loc, k.name.c_str(), k.ipct, peer, h, &err);
        if (sid == ORVEX_SID_INVALID)
            FUZZ_CHECK(err == EINVAL);
        else
            check_identifier(text, h, k, sid);
    }

    // Reverse lookup by the entry's own port and port name.
    if (!reverse) return;
    const size_t len = 1 + pick.next(kNameBufChoices);
    std::string name(len, '\x7f');
    const orvex_fru_t fru = k.name.empty() ? orvex_fru_t{ORVEX_FRU_RP} : k.fru;
    const int rc = orvex_port_get_service_name(&name[0], len, fru,
                                               orvex::port_word_number(entry.port), entry.port);
    FUZZ_CHECK(rc == 0 || rc == EINVAL);
    if (rc == 0) FUZZ_CHECK(memchr(name.data(), '\0', len) != nullptr);
}

// Identifiers forged from the input's bytes.
void check_forged(const uint8_t *data, size_t size) {
    orvex_svcs_handle_t *h = orvex_fuzz::services_world().handle;
    for (size_t at = 0; at + sizeof(orvex_sid_t) <= size && at < 8 * sizeof(orvex_sid_t);
         at += sizeof(orvex_sid_t)) {
        orvex_sid_t sid;
        memcpy(&sid, data + at, sizeof sid);
        orvex_svc_port_t rec;
        const int rc = orvex_sid_get_port(h, sid, &rec);
        FUZZ_CHECK(rc == 0 || rc == EINVAL);
        orvex_fuzz::check_port_record(rec);
        orvex_proct_t peer;
        const int peer_rc = orvex_sid_get_peer(h, sid, &peer);
        FUZZ_CHECK(peer_rc == 0 || peer_rc == EINVAL);
    }
}

// ---- The same requests with and without what start-up builds. ----

using orvex_fuzz::TraceTally;

constexpr size_t kDiffLines = 8;      // lines whose words make the requests
constexpr size_t kDiffPortWords = 2;  // port words asked for, by number and name
constexpr size_t kWalkBudget = 32 * 1024;  // bytes the reverse walks of an input may read
constexpr size_t kRawNameMax = 12;    // a name cut from the input's bytes
constexpr size_t kForgedOffsets = 6;
constexpr size_t kNameRoom = 64;
constexpr char kUnwritten = '\x7f';
constexpr unsigned kBoundChoices = 4;  // 0: the bounds start-up sets
constexpr unsigned kByteChoices = 256;
constexpr unsigned kBitsPerByte = 8;
constexpr size_t kWideChoices = size_t{1} << 16;
constexpr unsigned kIpctChoices = ORVEX_IPCT_NOT_FOUND + 1;  // the refused codes too
// FRU codes asked for: the valid ones, NONE between them and one past.
constexpr orvex_fru_t kFruCodes = ORVEX_FRU_COUNT + 1;

// A number below `bound` (up to 16 bits) drawn from two bytes.
unsigned pick_wide(orvex_fuzz::Picker &pick, size_t bound) {
    const unsigned high = pick.next(kByteChoices);
    const unsigned wide = high << kBitsPerByte | pick.next(kByteChoices);
    return bound ? static_cast<unsigned>(wide % bound) : 0;
}

TraceTally take_traces() {
    const TraceTally t = orvex_fuzz::trace_tally();
    orvex_fuzz::trace_tally() = TraceTally{};
    return t;
}

// What the first lines of the text offer to ask for.
struct TextWords {
    std::vector<uint32_t> lines;  // line starts, walked or not
    std::vector<std::string> port_words;
    std::vector<KeyParts> keys;
};

TextWords words_of(const SvcText &text) {
    TextWords w;
    orvex::services_for_each_line(text, [&](uint32_t offset) {
        if (w.lines.size() >= kDiffLines) return;
        w.lines.push_back(offset);
        ServiceEntry e;
        bool errors = false;
        if (orvex::parse_service_entry_quietly(text, offset, &e, &errors) < orvex::kEntryMinWords)
            return;
        w.port_words.push_back(e.port);
        KeyParts k;
        if (split_key(e.key, &k)) w.keys.push_back(k);
    });
    return w;
}

// Per FRU type, bounds that cut the walks short or start the lookups by
// name late: a line start of the text, the byte after it, or 0.
void pick_bounds(const TextWords &w, orvex_fuzz::Picker &pick) {
    if (pick.next(kBoundChoices) == 0 || w.lines.empty()) return;
    auto bound = [&]() -> uint16_t {
        const uint32_t line = w.lines[pick.next(static_cast<unsigned>(w.lines.size()))];
        switch (pick.next(kBoundChoices)) {
        case 0:
            return 0;
        case 1:
            return static_cast<uint16_t>(std::min<uint32_t>(line + 1, orvex::kSidMaxOffset));
        default:
            return static_cast<uint16_t>(line);
        }
    };
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru) {
        if (!orvex_fru_valid(fru)) continue;
        if (pick.next(2)) orvex_svc_fru_index[fru].end = bound();
        if (pick.next(2)) orvex_svc_fru_index[fru].start = bound();
    }
}

// ---- Reverse lookup: the index, and the public call, against the walk. ----

struct ReverseQuery {
    orvex_fru_t fru;
    unsigned port;
    const char *portname;  // into TextWords, or nullptr
    size_t len;
};

struct ReverseAnswer {
    int rc;
    char name[kNameRoom];
    TraceTally traces;
};

// Base requests, the most telling first: a port word by name alone, then
// by number with another line's name (which may come first in the file),
// then a number drawn from the input. Each is asked on every FRU code.
std::vector<ReverseQuery> reverse_bases(const TextWords &w, orvex_fuzz::Picker &pick) {
    std::vector<ReverseQuery> bases;
    const ReverseQuery drawn{0, pick_wide(pick, kWideChoices), nullptr, 0};
    const size_t words = std::min(w.port_words.size(), kDiffPortWords);
    for (size_t i = 0; i < words; ++i) {
        const size_t at = pick.next(static_cast<unsigned>(w.port_words.size()));
        const std::string &word = w.port_words[at];
        const auto number = static_cast<unsigned>(strtoull(word.c_str(), nullptr, 10));
        bases.push_back({0, 0, word.c_str(), 0});
        bases.push_back({0, number, w.port_words[(at + 1) % w.port_words.size()].c_str(), 0});
        if (i == 0) bases.push_back(drawn);
    }
    if (bases.empty()) bases.push_back(drawn);
    return bases;
}

// A walk reads up to the whole text: a larger input gets fewer requests,
// at least one, so that its cost stays bounded.
std::vector<ReverseQuery> reverse_queries(const TextWords &w, const SvcText &text,
                                          orvex_fuzz::Picker &pick) {
    std::vector<ReverseQuery> bases = reverse_bases(w, pick);
    const size_t walks_per_base = ORVEX_FRU_COUNT - 1;  // the valid codes
    const size_t affordable = kWalkBudget / (walks_per_base * std::max<size_t>(text.size, 1));
    bases.resize(std::min(bases.size(), std::max<size_t>(affordable, 1)));
    std::vector<ReverseQuery> out;
    for (const ReverseQuery &b : bases)
        for (orvex_fru_t fru = 0; fru < kFruCodes; ++fru)
            out.push_back({fru, b.port, b.portname, 1 + pick.next(kNameRoom)});
    return out;
}

template <class Lookup>
ReverseAnswer ask_reverse(const ReverseQuery &q, Lookup lookup) {
    ReverseAnswer a;
    memset(a.name, kUnwritten, sizeof a.name);
    take_traces();
    a.rc = lookup(a.name, q.len, q.fru, q.port, q.portname);
    a.traces = take_traces();
    return a;
}

bool same_answer(const ReverseAnswer &a, const ReverseAnswer &b) {
    return a.rc == b.rc && memcmp(a.name, b.name, sizeof a.name) == 0;
}

struct ReverseFast {
    ReverseAnswer indexed;
    ReverseAnswer served;  // the public call: the index, or the walk where it declines
};

ReverseFast ask_reverse_fast(const ReverseQuery &q) {
    return {ask_reverse(q, orvex::reverse_lookup_by_index),
            ask_reverse(q, orvex_port_get_service_name)};
}

// The walk is the reference: the public call gives its answer and traces;
// the index traces nothing, gives the walk's answer, and declines exactly
// where the walk traces.
void check_reverse(const ReverseQuery &q, const ReverseFast &fast, const ReverseAnswer &walked) {
    FUZZ_CHECK(same_answer(fast.served, walked) && fast.served.traces == walked.traces);
    FUZZ_CHECK(fast.indexed.traces.count == 0);
    const bool declined = fast.indexed.rc == orvex::kReverseIndexDeclined;
    if (!orvex_fru_valid(q.fru)) {
        FUZZ_CHECK(declined);
        return;
    }
    FUZZ_CHECK(declined == (walked.traces.count != 0));
    if (!declined) FUZZ_CHECK(same_answer(fast.indexed, walked));
}

// ---- Lookup by name and port request: the line index and the parsed
// entries against the walk and the parse. ----

struct NameQuery {
    std::string name;
    orvex_loc_t loc;
    orvex_ipct_t ipct;
    int8_t peer;
};

struct NameAnswer {
    orvex_sid_t sid;
    int err;
    int lookup_rc;
    orvex_svcs_handle_t after;  // the handle after it: its result fields are compared
    TraceTally traces;
};

NameQuery name_query(std::string name, orvex_fru_t fru, orvex_ipct_t ipct,
                     orvex_fuzz::Picker &pick) {
    const orvex_loc_t loc{fru, static_cast<int16_t>(pick.next(kSlotChoices)),
                          static_cast<int16_t>(pick.next(kBayChoices)), -1, 0};
    const auto peer = static_cast<int8_t>(static_cast<int>(pick.next(kPeerChoices)) - 1);
    return NameQuery{std::move(name), loc, ipct, peer};
}

orvex_fru_t pick_fru(orvex_fuzz::Picker &pick) {
    const orvex_fru_t fru = pick.next(ORVEX_FRU_COUNT);
    return orvex_fru_valid(fru) ? fru : orvex_fru_t{ORVEX_FRU_RP};
}

orvex_ipct_t pick_ipct(orvex_fuzz::Picker &pick) { return pick.next(kIpctChoices); }

// Each key as written, cut short (a prefix of several words) and over
// another transport; a name cut from the input's bytes (white space and
// comment marks included).
std::vector<NameQuery> name_queries(const TextWords &w, const uint8_t *data, size_t size,
                                    orvex_fuzz::Picker &pick) {
    std::vector<NameQuery> out;
    for (const KeyParts &k : w.keys) {
        out.push_back(name_query(k.name, k.fru, k.ipct, pick));
        const size_t cut = 1 + pick.next(static_cast<unsigned>(k.name.size()));
        out.push_back(name_query(k.name.substr(0, cut), k.fru, k.ipct, pick));
        out.push_back(name_query(k.name, pick_fru(pick), pick_ipct(pick), pick));
    }
    const size_t at = pick_wide(pick, size);
    const size_t len = 1 + pick.next(kRawNameMax);
    const std::string raw(reinterpret_cast<const char *>(data) + at, std::min(len, size - at));
    out.push_back(name_query(raw.c_str(), pick_fru(pick), pick_ipct(pick), pick));
    return out;
}

// Identifiers of any line start, inside a line or past the text, as a
// caller could hand back: the port request parses what they point at.
std::vector<orvex_sid_t> forged_sids(const TextWords &w, const SvcText &text,
                                     orvex_fuzz::Picker &pick) {
    std::vector<orvex_sid_t> out;
    for (size_t i = 0; i < kForgedOffsets; ++i) {
        uint32_t offset;
        if (!w.lines.empty() && pick.next(2))
            offset = w.lines[pick.next(static_cast<unsigned>(w.lines.size()))];
        else
            offset = pick_wide(pick, std::min<size_t>(text.size + 2, kWideChoices));
        const orvex_loc_t loc{pick_fru(pick), static_cast<int16_t>(pick.next(kSlotChoices)),
                              static_cast<int16_t>(pick.next(kBayChoices)), -1, 0};
        out.push_back(orvex::sid_encode(loc, pick_ipct(pick), offset, orvex::kPeerInstNone));
    }
    return out;
}

// The handle's results of a request, from the same state each time (a
// field a request leaves alone keeps this fill).
void reset_results(orvex_svcs_handle_t *h) {
    h->last_sid = h->lookup_sid = ORVEX_SID_INVALID;
    memset(h->lookup_name, kUnwritten, sizeof h->lookup_name);
    memset(&h->lookup_port, kUnwritten, sizeof h->lookup_port);
    h->lookup_ipct = ORVEX_IPCT_NOT_FOUND;
    h->lookup_owner = OPROC_COUNT;
    h->lookup_peer = UINT32_MAX;
}

bool same_port(const orvex_svc_port_t &a, const orvex_svc_port_t &b) {
    return memcmp(a.portname, b.portname, sizeof a.portname) == 0 && a.port == b.port &&
           memcmp(a.grp, b.grp, sizeof a.grp) == 0 && a.mode == b.mode &&
           a.peer_inst_id_flag == b.peer_inst_id_flag;
}

bool same_results(const orvex_svcs_handle_t &a, const orvex_svcs_handle_t &b) {
    return a.last_sid == b.last_sid && a.lookup_sid == b.lookup_sid &&
           memcmp(a.lookup_name, b.lookup_name, sizeof a.lookup_name) == 0 &&
           same_port(a.lookup_port, b.lookup_port) && a.lookup_ipct == b.lookup_ipct &&
           a.lookup_owner == b.lookup_owner && a.lookup_peer == b.lookup_peer;
}

// Runs `identify(h, &answer)`, which sets the identifier (and its error),
// then the port request of that identifier through the backend's slot,
// from the same handle state and trace count each time.
template <class Identify>
NameAnswer ask_port_of(Identify identify) {
    orvex_svcs_handle_t *h = orvex_fuzz::services_world().handle;
    NameAnswer a{};
    reset_results(h);
    take_traces();
    identify(h, &a);
    a.lookup_rc = orvex::sid_is_reserved(a.sid) || a.sid == ORVEX_SID_INVALID
                      ? EINVAL
                      : orvex::current_sid_lookup(h, a.sid);
    a.after = *h;
    a.traces = take_traces();
    return a;
}

NameAnswer ask_name(const NameQuery &q) {
    return ask_port_of([&q](orvex_svcs_handle_t *h, NameAnswer *a) {
        a->err = -1;
        a->sid = orvex_get_sid_ext(&q.loc, q.name.c_str(), q.ipct, q.peer, h, &a->err);
    });
}

NameAnswer ask_forged(orvex_sid_t sid) {
    return ask_port_of([sid](orvex_svcs_handle_t *, NameAnswer *a) { a->sid = sid; });
}

void check_name(const NameAnswer &fast, const NameAnswer &plain) {
    FUZZ_CHECK(fast.sid == plain.sid && fast.err == plain.err);
    FUZZ_CHECK(fast.lookup_rc == plain.lookup_rc && same_results(fast.after, plain.after));
    FUZZ_CHECK(fast.traces == plain.traces);
}

// Asks every request with what start-up built, then without it.
void compare_fast_and_plain(const uint8_t *data, size_t size) {
    const SvcText &text = *orvex::services_image();
    orvex_fuzz::Picker pick(data, size);
    const TextWords words = words_of(text);
    pick_bounds(words, pick);
    const std::vector<ReverseQuery> reverse = reverse_queries(words, text, pick);
    const std::vector<NameQuery> names = name_queries(words, data, size, pick);
    const std::vector<orvex_sid_t> forged = forged_sids(words, text, pick);

    std::vector<ReverseFast> reverse_fast;
    for (const ReverseQuery &q : reverse) reverse_fast.push_back(ask_reverse_fast(q));
    std::vector<NameAnswer> names_fast, forged_fast;
    for (const NameQuery &q : names) names_fast.push_back(ask_name(q));
    for (orvex_sid_t sid : forged) forged_fast.push_back(ask_forged(sid));

    orvex_fuzz::use_plain_lookups(text);
    for (size_t i = 0; i < reverse.size(); ++i)
        check_reverse(reverse[i], reverse_fast[i],
                      ask_reverse(reverse[i], orvex::reverse_lookup_by_walk));
    for (size_t i = 0; i < names.size(); ++i) check_name(names_fast[i], ask_name(names[i]));
    for (size_t i = 0; i < forged.size(); ++i) check_name(forged_fast[i], ask_forged(forged[i]));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    (void)orvex_fuzz::services_world();
    orvex_fuzz::count_traces();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;  // start-up stops the process on an empty file
    // Error traces on or off, by the input's last byte: the paths that
    // reparse or walk where an error would be traced, and those that do not.
    if (!orvex_fuzz::verbose_traces())
        trace_sim_set_level(kTraceLevels[data[size - 1] % kTraceLevelCount]);
    orvex_fuzz::check_each_line(data, size, orvex::current_services_init, check_line);
    check_forged(data, size);
    compare_fast_and_plain(data, size);
    return 0;
}
