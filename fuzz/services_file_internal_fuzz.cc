// Services file of the current format: the entry parser at every line,
// and the lookups over the mapped file (identifier by name, port by
// identifier, accessors, service name by port). The input is the file.
// An identifier must point at the start of a line holding the key it was
// asked for; every record and name handed out must be terminated within
// its buffer; forged identifiers must be refused or answered, never
// followed out of the file.
#include <errno.h>
#include <string.h>
#include <strings.h>

#include "services/service_entry.h"
#include "services_fuzz_support.h"

namespace {

using orvex::ServiceEntry;
using orvex::SvcText;

constexpr unsigned kSlotChoices = 20;  // beyond the 16 reserved slots too
constexpr unsigned kBayChoices = 20;   // beyond 15 too
constexpr unsigned kPeerChoices = 66;  // -1, 0..63 and the refused 64
constexpr unsigned kNameBufChoices = 40;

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    (void)orvex_fuzz::services_world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    orvex_fuzz::check_each_line(data, size, orvex::current_services_init, check_line);
    check_forged(data, size);
    return 0;
}
