// The process-type table: code and name of every platform process type.
#include "common/proct_table.h"

#include <stdint.h>
#include <string.h>

#include "common/name_lookup.h"
#include "common/trace.h"

namespace orvex {
namespace {

// Row position and `code` must agree, because lookups by code index the array directly and lookups
// by name return the row index as the code. rows_well_formed() checks that agreement during
// compilation.
struct ProctRow {
    orvex_proct_t code;  // equals the row index
    const char *name;    // matched exactly
};

// A surplus row does not compile. A missing last row would be filled with code 0 and a null name,
// which rows_well_formed() rejects because 0 is not its index. A row inserted in the middle shifts
// the rows after it, so each of them needs a new code.
constexpr std::array<ProctRow, OPROC_COUNT> kProctRows = {{
    //  code  name
    {0, "OPROC_ZEPD_RP"},        {1, "OPROC_ZEPD_FP"},        {2, "OPROC_ZEPD_CC"},
    {3, "OPROC_ZEPD_FC"},        {4, "OPROC_ZEPD_BP"},        {5, "OPROC_CHASSISD"},
    {6, "OPROC_SHELFD"},         {7, "OPROC_FRUMGR_RP"},      {8, "OPROC_FRUMGR_FP"},
    {9, "OPROC_FRUMGR_CC"},      {10, "OPROC_PSUD"},          {11, "OPROC_NRD"},
    {12, "OPROC_HAMGR"},         {13, "OPROC_REDUNDANCYD"},   {14, "OPROC_IPCD"},
    {15, "OPROC_RIPC_BROKER"},   {16, "OPROC_LIPC_BROKER"},   {17, "OPROC_MQIPC_BROKER"},
    {18, "OPROC_TRACED"},        {19, "OPROC_ERRMSGD"},       {20, "OPROC_LOGROTATED"},
    {21, "OPROC_ALLOCD"},        {22, "OPROC_FANCTLD"},       {23, "OPROC_THERMALD"},
    {24, "OPROC_LEDD"},          {25, "OPROC_CPLDD"},         {26, "OPROC_FPGAD"},
    {27, "OPROC_PORTMGR"},       {28, "OPROC_LINKMGR"},       {29, "OPROC_SERDESMGR"},
    {30, "OPROC_FABRICMGR"},     {31, "OPROC_FWDMGR_FP"},     {32, "OPROC_FWDMGR_CC"},
    {33, "OPROC_PROPDIRD"},      {34, "OPROC_PEXAD"},         {35, "OPROC_CONFIGD"},
    {36, "OPROC_BOOTMGR"},       {37, "OPROC_IMAGED"},        {38, "OPROC_UPGRADED"},
    {39, "OPROC_LICENSEMGR"},    {40, "OPROC_MAX"},           {41, "OPROC_SELF"},
    {42, "OPROC_ANY"},           {43, "OPROC_INVALID"},       {44, "OPROC_UNKNOWN"},
    {45, "OPROC_HWMGR_RP"},      {46, "OPROC_HWMGR_FP"},      {47, "OPROC_HWMGR_CC"},
    {48, "OPROC_HWMGR_FC"},      {49, "OPROC_HWMGR_BP"},      {50, "OPROC_ENVMON_RP"},
    {51, "OPROC_ENVMON_FP"},     {52, "OPROC_ENVMON_CC"},     {53, "OPROC_ENVMON_FC"},
    {54, "OPROC_ENVMON_BP"},     {55, "OPROC_PWRCTL_RP"},     {56, "OPROC_PWRCTL_FP"},
    {57, "OPROC_PWRCTL_CC"},     {58, "OPROC_PWRCTL_FC"},     {59, "OPROC_PWRCTL_BP"},
    {60, "OPROC_RESETD_RP"},     {61, "OPROC_RESETD_FP"},     {62, "OPROC_RESETD_CC"},
    {63, "OPROC_RESETD_FC"},     {64, "OPROC_RESETD_BP"},     {65, "OPROC_DIAGMGR_RP"},
    {66, "OPROC_DIAGMGR_FP"},    {67, "OPROC_DIAGMGR_CC"},    {68, "OPROC_DIAGMGR_FC"},
    {69, "OPROC_DIAGMGR_BP"},    {70, "OPROC_CONSOLEMGR_RP"}, {71, "OPROC_CONSOLEMGR_FP"},
    {72, "OPROC_CONSOLEMGR_CC"}, {73, "OPROC_CONSOLEMGR_FC"}, {74, "OPROC_CONSOLEMGR_BP"},
    {75, "OPROC_EEPROMD_RP"},    {76, "OPROC_EEPROMD_FP"},    {77, "OPROC_EEPROMD_CC"},
    {78, "OPROC_EEPROMD_FC"},    {79, "OPROC_EEPROMD_BP"},    {80, "OPROC_SSHD"},
    {81, "OPROC_TELNETD"},       {82, "OPROC_NTPD"},          {83, "OPROC_DHCPD"},
    {84, "OPROC_DNSD"},          {85, "OPROC_SNMPD"},         {86, "OPROC_SYSLOGD"},
    {87, "OPROC_CROND"},         {88, "OPROC_WATCHDOGD"},     {89, "OPROC_INETD"},
    {90, "OPROC_TFTPD"},         {91, "OPROC_FTPD"},          {92, "OPROC_HTTPD"},
    {93, "OPROC_RESTCONFD"},     {94, "OPROC_NETCONFD"},      {95, "OPROC_GNMID"},
    {96, "OPROC_TELEMETRYD"},    {97, "OPROC_STREAMD"},       {98, "OPROC_AAAD"},
    {99, "OPROC_RADIUSD"},       {100, "OPROC_TACACSD"},      {101, "OPROC_CERTMGR"},
    {102, "OPROC_KEYMGR"},       {103, "OPROC_CRYPTOD"},      {104, "OPROC_IPSECD"},
    {105, "OPROC_MACSECD"},      {106, "OPROC_BFDD"},         {107, "OPROC_OSPFD"},
    {108, "OPROC_OSPF6D"},       {109, "OPROC_ISISD"},        {110, "OPROC_BGPD"},
    {111, "OPROC_RIPD"},         {112, "OPROC_PIMD"},         {113, "OPROC_IGMPD"},
    {114, "OPROC_MLDD"},         {115, "OPROC_LDPD"},         {116, "OPROC_RSVPD"},
    {117, "OPROC_MPLSD"},        {118, "OPROC_SRD"},          {119, "OPROC_VRRPD"},
    {120, "OPROC_LACPD"},        {121, "OPROC_LLDPD"},        {122, "OPROC_STPD"},
    {123, "OPROC_CFMD"},         {124, "OPROC_OAMD"},         {125, "OPROC_PTPD"},
    {126, "OPROC_SYNCED"},       {127, "OPROC_QOSMGR"},       {128, "OPROC_ACLMGR"},
    {129, "OPROC_POLICYD"},      {130, "OPROC_NATD"},         {131, "OPROC_FIREWALLD"},
    {132, "OPROC_DPID"},         {133, "OPROC_FLOWD"},        {134, "OPROC_SFLOWD"},
    {135, "OPROC_ARPD"},         {136, "OPROC_NDD"},          {137, "OPROC_RIBD"},
    {138, "OPROC_FIBD"},         {139, "OPROC_ADJMGR"},       {140, "OPROC_MFIBD"},
    {141, "OPROC_L2RIBD"},       {142, "OPROC_MACMGR"},       {143, "OPROC_VLANMGR"},
    {144, "OPROC_VXLAND"},       {145, "OPROC_EVPND"},        {146, "OPROC_BRIDGED"},
    {147, "OPROC_TUNNELD"},      {148, "OPROC_GRED"},         {149, "OPROC_L2TPD"},
    {150, "OPROC_PPPD"},         {151, "OPROC_DHCP_RELAYD"},  {152, "OPROC_DHCP6D"},
    {153, "OPROC_RAD"},          {154, "OPROC_ICMPD"},        {155, "OPROC_PROBED"},
    {156, "OPROC_SENSORD"},      {157, "OPROC_POWERMGR"},     {158, "OPROC_CLOCKD"},
    {159, "OPROC_RTCD"},         {160, "OPROC_GPSD"},         {161, "OPROC_TIMINGD"},
    {162, "OPROC_INVENTORYD"},   {163, "OPROC_OIRD"},         {164, "OPROC_HOTPLUGD"},
    {165, "OPROC_DIAGD"},        {166, "OPROC_POSTD"},        {167, "OPROC_BISTD"},
    {168, "OPROC_CRASHD"},       {169, "OPROC_COREMGR"},      {170, "OPROC_DUMPD"},
    {171, "OPROC_MEMMGR"},       {172, "OPROC_CPUMGR"},       {173, "OPROC_PROCMGR"},
    {174, "OPROC_SPAWND"},       {175, "OPROC_REAPERD"},      {176, "OPROC_HEALTHD"},
    {177, "OPROC_HEARTBEATD"},   {178, "OPROC_CLUSTERD"},     {179, "OPROC_NODEMGR"},
    {180, "OPROC_STACKMGR"},     {181, "OPROC_MCMGR"},        {182, "OPROC_PATCHD"},
    {183, "OPROC_ROLLBACKD"},    {184, "OPROC_CHECKPOINTD"},  {185, "OPROC_SYNCMGR"},
    {186, "OPROC_DBSYNCD"},      {187, "OPROC_STATED"},       {188, "OPROC_EVENTD"},
    {189, "OPROC_ALARMD"},       {190, "OPROC_NOTIFYD"},      {191, "OPROC_AUDITD"},
    {192, "OPROC_ACCTD"},        {193, "OPROC_CLID"},         {194, "OPROC_SHELLD"},
    {195, "OPROC_CONSOLED"},     {196, "OPROC_TTYD"},         {197, "OPROC_USBD"},
    {198, "OPROC_STORAGED"},     {199, "OPROC_FLASHMGR"},     {200, "OPROC_FSMGR"},
    {201, "OPROC_MOUNTD"},       {202, "OPROC_LOGD"},         {203, "OPROC_LOGFWDD"},
    {204, "OPROC_ARCHIVED"},     {205, "OPROC_BOOTSTRAPD"},   {206, "OPROC_PROVISIOND"},
    {207, "OPROC_ZTPD"},         {208, "OPROC_PLUGINMGR"},    {209, "OPROC_APPMGR"},
    {210, "OPROC_QUEUEMGR"},     {211, "OPROC_BUFMGR"},       {212, "OPROC_TCAMMGR"},
    {213, "OPROC_ASICMGR"},      {214, "OPROC_PHYMGR"},       {215, "OPROC_OPTICSD"},
    {216, "OPROC_XCVRD"},        {217, "OPROC_PKTIOD"},       {218, "OPROC_PUNTD"},
    {219, "OPROC_INJECTD"},      {220, "OPROC_LAGMGR"},       {221, "OPROC_ECMPMGR"},
    {222, "OPROC_MIRRORD"},      {223, "OPROC_SPAND"},        {224, "OPROC_STATSD"},
    {225, "OPROC_COUNTERD"},     {226, "OPROC_HISTORYD"},     {227, "OPROC_RMOND"},
    {228, "OPROC_RATELIMITD"},   {229, "OPROC_STORMCTLD"},    {230, "OPROC_DOT1XD"},
    {231, "OPROC_PORTSECD"},     {232, "OPROC_SRCGUARDD"},    {233, "OPROC_ARPINSPD"},
    {234, "OPROC_URPFD"},        {235, "OPROC_MSTPD"},        {236, "OPROC_RSTPD"},
    {237, "OPROC_ERPSD"},        {238, "OPROC_TWAMPD"},       {239, "OPROC_SLAMGR"},
    {240, "OPROC_ETHOAMD"},      {241, "OPROC_LINKOAMD"},     {242, "OPROC_IGMPSNOOPD"},
    {243, "OPROC_MLDSNOOPD"},    {244, "OPROC_DHCPSNOOPD"},   {245, "OPROC_RADVD"},
    {246, "OPROC_PCEPD"},        {247, "OPROC_BMPD"},         {248, "OPROC_RPKID"},
    {249, "OPROC_MSDPD"},        {250, "OPROC_VRFMGR"},       {251, "OPROC_L3VPND"},
    {252, "OPROC_L2VPND"},       {253, "OPROC_PWMGR"},        {254, "OPROC_TEMGR"},
    {255, "OPROC_GRMGR"},        {256, "OPROC_NSRMGR"},       {257, "OPROC_ROUTEPOLICYD"},
    {258, "OPROC_PREFIXMGR"},    {259, "OPROC_IPAMD"},        {260, "OPROC_ADDRMGR"},
    {261, "OPROC_IFMGR"},        {262, "OPROC_IFSTATSD"},     {263, "OPROC_NHMGR"},
    {264, "OPROC_LABELMGR"},     {265, "OPROC_TOPOD"},
}};

constexpr const char *kProctPrefix = "OPROC_";

// A text shorter than the prefix is never read past its end: its NUL differs from the prefix
// character at that position and ends the loop with false.
constexpr bool has_prefix(const char *text, const char *prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

// The code is compared before the name, so a row left at its default (code 0, null name) fails on
// its code and the null name is not read. Row 0 is the one place where a default code would pass.
constexpr bool rows_well_formed() {
    for (size_t i = 0; i < kProctRows.size(); ++i)
        if (kProctRows[i].code != i || !has_prefix(kProctRows[i].name, kProctPrefix)) return false;
    return true;
}

// `code` must lie inside the table. The function indexes without a test of its own, and it serves
// the compile-time assertion below.
constexpr bool row_named(orvex_proct_t code, const char *name) {
    return text_equal(kProctRows[code].name, name, Match::kExact);
}

static_assert(rows_well_formed(), "codes equal row indexes and every name is OPROC_*");
// Ties the constants of the public header to their rows, so that renumbering on one side alone
// stops the build. The special values sit in the middle: OPROC_MAX is row 40 and real process
// types follow it, so the bound for a valid code is OPROC_COUNT, not OPROC_MAX.
static_assert(row_named(OPROC_ZEPD_RP, "OPROC_ZEPD_RP") && row_named(OPROC_NRD, "OPROC_NRD") &&
                  row_named(OPROC_MAX, "OPROC_MAX") && row_named(OPROC_SELF, "OPROC_SELF") &&
                  row_named(OPROC_ANY, "OPROC_ANY") && row_named(OPROC_INVALID, "OPROC_INVALID") &&
                  row_named(OPROC_UNKNOWN, "OPROC_UNKNOWN"),
              "rows the library relies on");

// Names are found through an open-addressing table built at compile time:
// the services file names an owner on every line, and a walk of the rows
// made that a third of the file's load. Names are unique, so an exact match
// finds the row a comparison of whole names in row order finds.
// Four bytes as a little-endian number: one load at run time, the same
// value when the table is built at compile time.
constexpr uint32_t le32(const char *p) {
    constexpr unsigned kBitsPerByte = 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // memcpy cannot run during constant evaluation, so the table build takes the loop below while
    // run-time lookups on little-endian machines take this load. Both must give the same number,
    // or a lookup would start probing at a different slot than the one the build chose. memcpy
    // also allows `p` to be unaligned.
    if (!__builtin_is_constant_evaluated()) {
        uint32_t word = 0;
        memcpy(&word, p, sizeof word);
        return word;
    }
#endif
    uint32_t word = 0;
    // Runs from the last byte to the first so that p[0] ends in the low byte: "_MAX" gives
    // 0x58414D5F. The cast to unsigned char keeps a byte of 0x80 or more from sign-extending over
    // the bytes already gathered.
    for (int i = 3; i >= 0; --i) word = word << kBitsPerByte | static_cast<unsigned char>(p[i]);
    return word;
}

// Names share their "OPROC_" start: the length and the last eight bytes
// tell them apart, with three independent multiplies.
constexpr uint32_t name_hash(const char *text, size_t len) {
    constexpr uint32_t kMixLen = 0x9E3779B1u;
    constexpr uint32_t kMixA = 0x85EBCA77u;
    constexpr uint32_t kMixB = 0xC2B2AE3Du;
    constexpr size_t kTail = 8;
    constexpr unsigned kFold = 15;
    uint32_t h = static_cast<uint32_t>(len) * kMixLen;
    // The two loads cover the last eight bytes: "OPROC_NRD" has nine, so they read "PROC" and
    // "_NRD". A text under eight bytes would make the first load start before the text, so it is
    // hashed byte by byte instead. No name in the table is that short, but a caller's text can be.
    if (len >= kTail) {
        h ^= le32(text + len - kTail) * kMixA;
        h ^= le32(text + len - kTail / 2) * kMixB;
    } else {
        for (size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * kMixA;
    }
    // The low bits of a product depend only on the low bits of its factors, and the slot index
    // keeps just the low ten bits. Folding the upper bits down lets the later bytes of each word
    // affect the slot too.
    return h ^ (h >> kFold);
}

// Does the work of strlen in a form that constant evaluation accepts, since the slot table is
// built by the compiler.
constexpr size_t name_length(const char *text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// A power of two over twice the rows: probes stay short.
constexpr size_t kProctSlotCount = 1024;
// Marks a slot without a row. Zero could not serve, as it is the index of the first row.
constexpr uint16_t kEmptySlot = UINT16_MAX;
// Keeping at least half of the slots empty guarantees that each probe loop meets an empty slot and
// ends; 266 rows need 532 slots. The upper bound keeps row indexes below the kEmptySlot mark. A
// new size must also stay a power of two, because probes wrap with a mask.
static_assert(kProctSlotCount >= 2 * OPROC_COUNT && kProctSlotCount < kEmptySlot,
              "slot table size");

struct ProctSlots {
    uint16_t row[kProctSlotCount];
    // One byte holds the length, so a name must stay under 256 characters; a longer one would be
    // stored truncated and its row would not be found.
    uint8_t name_len[OPROC_COUNT];  // of each row's name: a probe compares lengths first
};

constexpr ProctSlots build_proct_slots() {
    ProctSlots slots{};
    // `slots{}` starts with zeros, which would read as row 0 in every slot, so the marks must be
    // set before the first insertion.
    for (uint16_t &r : slots.row) r = kEmptySlot;
    for (size_t i = 0; i < kProctRows.size(); ++i) {
        const char *name = kProctRows[i].name;
        slots.name_len[i] = static_cast<uint8_t>(name_length(name));
        // Linear probing: a taken slot passes the row on to the next one, and the mask wraps slot
        // 1023 to slot 0. find_proct_row() must use the same hash, step and wrap, or it would stop
        // at an empty slot before reaching a displaced row.
        size_t at = name_hash(name, name_length(name)) & (kProctSlotCount - 1);
        while (slots.row[at] != kEmptySlot) at = (at + 1) & (kProctSlotCount - 1);
        // Rows go in by ascending index, so if two rows had the same name, the lower one would be
        // met first by a lookup.
        slots.row[at] = static_cast<uint16_t>(i);
    }
    return slots;
}
// Being constexpr, the table is computed by the compiler and needs no initialisation at run time.
// A changed row or hash takes effect with the next build.
constexpr ProctSlots kProctSlots = build_proct_slots();

// Equality of `len` bytes: a name of eight to sixteen bytes (most are)
// is compared as its first and last eight, without a call.
bool same_bytes(const char *a, const char *b, size_t len) {
    constexpr size_t kWord = sizeof(uint64_t);
    // Below eight bytes the word loads would run past the text, and above sixteen they would leave
    // a gap in the middle, so both cases go to memcmp.
    if (len < kWord || len > 2 * kWord) return memcmp(a, b, len) == 0;
    uint64_t a0, a1, b0, b1;
    memcpy(&a0, a, kWord);
    memcpy(&b0, b, kWord);
    // The second word ends at the last byte and may overlap the first: for nine bytes the words
    // cover bytes 0 to 7 and 1 to 8. Byte order does not matter, since the words are only tested
    // for equality.
    memcpy(&a1, a + len - kWord, kWord);
    memcpy(&b1, b + len - kWord, kWord);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// The row named by `len` bytes at `text`, or kNoRow.
size_t find_proct_row(const char *text, size_t len) {
    // The loop has no end condition of its own; it relies on the empty slots that the size
    // assertion guarantees. `text` needs no NUL, as only `len` bytes are read.
    for (size_t at = name_hash(text, len) & (kProctSlotCount - 1);;
         at = (at + 1) & (kProctSlotCount - 1)) {
        const uint16_t row = kProctSlots.row[at];
        // Rows are never removed from the table, so an empty slot proves that the name was not
        // placed further along.
        if (row == kEmptySlot) return kNoRow;
        // The length test also protects the byte comparison, which would otherwise read past the
        // end of a shorter name. The match is exact, so "oproc_nrd" finds nothing. A different row
        // in the slot is only a collision, and the probe moves on.
        if (kProctSlots.name_len[row] == len && same_bytes(kProctRows[row].name, text, len))
            return row;
    }
}

}  // namespace

// The special rows answer with their own names, so code 43 gives "OPROC_INVALID"; only a code past
// the table gives nullptr. The text is a literal and must not be freed.
const char *proct_name(orvex_proct_t code) {
    return code < kProctRows.size() ? kProctRows[code].name : nullptr;
}

// A null text counts as not found: OPROC_INVALID with ENOENT. The text "OPROC_INVALID" gives the
// same code but sets *err to 0, so only the error slot tells the two apart. If *err is nonzero on
// entry, the answer is kCodeLookupFailed instead and no search is made.
orvex_proct_t owner_string_to_proct(const char *text, int *err) {
    return text_to_code_by([text] { return text ? find_proct_row(text, strlen(text)) : kNoRow; },
                           OPROC_INVALID, err);
}

// Serves callers that hold a piece of a longer text, such as one word of a line. Without an error
// slot, an unknown name and the literal name "OPROC_INVALID" give the same answer.
orvex_proct_t owner_text_to_proct(const char *text, size_t len) {
    const size_t row = find_proct_row(text, len);
    if (row == kNoRow) return OPROC_INVALID;
    return static_cast<orvex_proct_t>(row);
}

}  // namespace orvex
