// Services file of the legacy format (per-FRU sections of nine-word
// lines), through the legacy backend table: loading and its section index,
// identifiers by bare name, port records and accessors, and the name by
// port. The input is the file. An identifier must name the start of a line
// of nine words whose first is the name asked for; records and names must
// be terminated within their buffers.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "directory/backend_tables.h"
#include "directory/legacy_format.h"
#include "services_fuzz_support.h"

namespace {

using orvex::LegacyRecord;
using orvex::SvcText;

constexpr unsigned kSlotChoices = 20;
constexpr unsigned kBayChoices = 20;
constexpr unsigned kNameBufChoices = 40;
constexpr orvex_fru_t kFrus[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC,
                                 ORVEX_FRU_BP};

const orvex::LegacyImage *g_image;

std::string word(const SvcText &text, const LegacyRecord &r, orvex::LegacyWord w) {
    return std::string(text.data + r.pos[w], r.len[w]);
}

void check_identifier(const SvcText &text, orvex_svcs_handle_t *h, const std::string &name,
                      orvex_ipct_t ipct, orvex_sid_t sid) {
    uint32_t offset = 0;
    if (!orvex_fuzz::identifier_offset(text, sid, &offset)) return;
    const int rec = orvex::record_at(g_image->base, offset);
    FUZZ_CHECK(rec >= 0);
    const LegacyRecord &line = g_image->records[rec];
    FUZZ_CHECK(line.words == orvex::kLegacyWords);
    FUZZ_CHECK(word(text, line, orvex::kLegacyName) == name);
    FUZZ_CHECK(orvex::kSidPeerFlag.get(sid) == 0);  // the legacy format has no peer instances

    orvex_svc_port_t rec_out;
    const int rc = orvex_sid_get_port(h, sid, &rec_out);
    // A later section may answer the request, but a lookup refuses
    // offsets beyond the section of the identifier's FRU type; numbered
    // transports refuse a port word that is no port number.
    const orvex_fru_t fru = orvex::kSidFru.get(sid);
    const bool beyond_section = offset > g_image->base.bounds[fru].end;
    const bool numbered = ipct == ORVEX_IPCT_RIPC || ipct == ORVEX_IPCT_CIPC ||
                          ipct == ORVEX_IPCT_WEBSOCKET || ipct == ORVEX_IPCT_ERIPC;
    FUZZ_CHECK(rc == 0 || (rc == EINVAL && (ipct == ORVEX_IPCT_NATIVE || beyond_section ||
                                            (numbered && !line.port_valid))));
    orvex_fuzz::check_port_record(rec_out);
    orvex_proct_t owner, peer;
    FUZZ_CHECK(orvex_sid_get_owner(h, sid, &owner) == rc);
    FUZZ_CHECK(orvex_sid_get_peer(h, sid, &peer) == rc);
}

void check_line(const SvcText &text, size_t pos, orvex_fuzz::Picker &pick, bool reverse) {
    orvex_svcs_handle_t *h = orvex_fuzz::services_world().handle;
    const int rec = orvex::record_at(g_image->base, static_cast<uint32_t>(pos));
    if (rec < 0) return;
    const LegacyRecord &line = g_image->records[rec];
    FUZZ_CHECK(line.words >= orvex::kScanEof && line.words <= orvex::kLegacyWords);
    if (line.words < orvex::kLegacyWords) return;

    const std::string name = word(text, line, orvex::kLegacyName);
    const std::string port = word(text, line, orvex::kLegacyPort);
    int err = 0;
    const orvex_ipct_t ipct =
        orvex_string_to_ipct(word(text, line, orvex::kLegacyTransport).c_str(), &err);
    const orvex_fru_t fru = kFrus[pick.next(sizeof kFrus / sizeof kFrus[0])];
    if (err == 0) {
        const orvex_loc_t loc{fru, static_cast<int16_t>(pick.next(kSlotChoices)),
                              static_cast<int16_t>(pick.next(kBayChoices)), -1, 0};
        int sid_err = -1;
        const orvex_sid_t sid = orvex_get_sid_ext(&loc, name.c_str(), ipct, -1, h, &sid_err);
        if (sid == ORVEX_SID_INVALID)
            FUZZ_CHECK(sid_err == EINVAL);
        else
            check_identifier(text, h, name, ipct, sid);
    }

    if (!reverse) return;
    const size_t len = 1 + pick.next(kNameBufChoices);
    std::string answer(len, '\x7f');
    const int rc = orvex_port_get_service_name(
        &answer[0], len, fru, static_cast<unsigned>(strtoull(port.c_str(), nullptr, 10)),
        port.c_str());
    FUZZ_CHECK(rc == 0 || rc == EINVAL);
    if (rc == 0) FUZZ_CHECK(memchr(answer.data(), '\0', len) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    (void)orvex_fuzz::services_world();
    // The library never chooses the legacy table itself; a process that
    // wants it installs it, as here.
    orvex_services_vft = &legacy_services_vft;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_image = orvex_fuzz::load_legacy_services(data, size);
    if (!g_image) return 0;
    orvex_fuzz::check_each_line(g_image->base.text, data, size, check_line);
    return 0;
}
