// Address windows of the port-adapter bays (subslots) of the local board.
// The board model comes from the CPLD texts "platform_type" and
// "board_subtype"; most models have a constant per bay, two read a device
// register, and one depends on the crypto status of its Octeon.
#include "addr/subslot_addr.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/env.h"
#include "common/errno_text.h"
#include "common/trace.h"
#include "location/cpld_reader.h"

namespace orvex {
namespace {

constexpr char kCpldRootVar[] = "ORVEX_CPLD_ROOT";
constexpr char kPlatformTypeName[] = "platform_type";
constexpr char kBoardSubtypeName[] = "board_subtype";
constexpr char kDefaultPlatformTypePath[] = "/sys/bus/platform/devices/cpld/platform_type";
constexpr char kDefaultBoardSubtypePath[] = "/sys/bus/platform/devices/cpld/board_subtype";
constexpr char kCryptoStatusPath[] = "/sys/bus/platform/devices/cpld/reg_octeon_stat_cntrl";

constexpr size_t kRootPathLen = 128;  // paths built from ORVEX_CPLD_ROOT
constexpr size_t kTextMax = 32;       // one read of at most this many bytes
constexpr uint64_t kCryptoBit = 0x4000;
constexpr uint32_t kFirstRegister = 0;  // the devices keep the window base there
constexpr int kBase16 = 16;

// A text read from one attribute file; len 0 means no text.
struct ModelText {
    char bytes[kTextMax + 1];
    size_t len;
};

// ---- Reading the attribute files ----

// At most kTextMax bytes, through the CPLD reader. The file gives no text
// when it cannot be read or is empty.
ModelText read_text_file(const char *path) {
    ModelText text{};
    if (read_cpld_file(path, text.bytes, sizeof text.bytes, CpldFit::kCut, &text.len) != 0)
        text.len = 0;
    return text;
}

// Path of a model file: under ORVEX_CPLD_ROOT when set (a path that does
// not fit gives no file), else the sysfs path under the sysroot.
bool model_file_path(const char *name, const char *fixed, char *path, size_t len) {
    const char *root = read_env(kCpldRootVar);
    if (root == nullptr) return platform_fixed_path(fixed, path, len) == 0;
    int n = snprintf(path, kRootPathLen, "%s/%s", root, name);
    if (n < 0 || static_cast<size_t>(n) >= kRootPathLen) {
        SVC_ERROR("Path of CPLD attribute %s under %s is too long", name, root);
        return false;
    }
    return true;
}

ModelText read_model_text(const char *name, const char *fixed) {
    char path[PATH_MAX];
    static_assert(sizeof(path) >= kRootPathLen, "room for the root-based paths");
    if (!model_file_path(name, fixed, path, sizeof path)) return ModelText{};
    return read_text_file(path);
}

// A text names a code when it is the code or a leading part of it.
bool names_code(const ModelText &text, const char *code) {
    return text.len >= 1 && strncmp(text.bytes, code, text.len) == 0;
}

// ---- The model table ----

enum class Cell : uint8_t {
    kConst,       // value
    kFatal,       // bay the model does not have
    kLinear,      // value + (bay - origin) * kLinearStep, signed 64-bit
    kKestrelReg,  // first register of the kestrel FPGA
    kSysPlatReg,  // first register of the system platform device, else value
    kCrypto,      // value with the crypto bit set, alt without
};

struct BayCell {
    Cell kind;
    uint64_t value;
    uint64_t alt;
};

constexpr int kTableBays = 4;  // bays 0..3 have their own cells
constexpr int64_t kLinearStep = 0x1000000;

struct ModelRow {
    const char *code;  // board subtype; nullptr for the rows matched otherwise
    BayCell bay[kTableBays];
    BayCell other;          // any other bay, negative ones included
    const char *wrong_bay;  // model named in the fatal trace, or nullptr
    bool reads_crypto;      // crypto status is read before the bay is looked at
};

constexpr BayCell C(uint64_t v) { return {Cell::kConst, v, 0}; }
constexpr BayCell kF{Cell::kFatal, 0, 0};
constexpr BayCell Lin(uint64_t base, uint64_t origin) { return {Cell::kLinear, base, origin}; }
constexpr BayCell kKestrel{Cell::kKestrelReg, 0, 0};
constexpr BayCell SysPlat(uint64_t fallback) { return {Cell::kSysPlatReg, fallback, 0}; }
constexpr BayCell Crypto(uint64_t set, uint64_t clear) { return {Cell::kCrypto, set, clear}; }

// Boards of another platform family.
constexpr ModelRow kOtherPlatform = {nullptr,
                                     {C(0xA5000000), C(0xA6000000), C(0xA6000000), C(0xA6000000)},
                                     C(0xA6000000),
                                     nullptr,
                                     false};

constexpr ModelRow kDefaultLayout = {nullptr,
                                     {C(0xC0000000), C(0xC1000000), C(0xC2000000), C(0xC3000000)},
                                     C(0xC0000000),
                                     nullptr,
                                     false};

constexpr uint64_t k7tfBase = 0xE00000000ULL;  // 14 * 2^32
constexpr uint64_t kSysPlatFallback = 0xC2000000;

// Board subtypes in the order they are tried; the first match wins.
constexpr ModelRow kModels[] = {
    {"7TF",
     {Lin(k7tfBase, 0), Lin(k7tfBase, 0), Lin(k7tfBase, 0), Lin(k7tfBase, 0)},
     Lin(k7tfBase, 0),
     nullptr,
     false},
    {"6VB",
     {kKestrel, Lin(0xC9000000, 1), Lin(0xC9000000, 1), Lin(0xC9000000, 1)},
     Lin(0xC9000000, 1),
     nullptr,
     false},
    {"8QZ", {C(0xFED40000), SysPlat(kSysPlatFallback), kF, kF}, kF, nullptr, false},
    {"9DW", {C(0xC7000000), C(0xC6000000), C(0xC0000000), kF}, kF, "9DW QPN", false},
    {"BRINX", {C(0xF1000000), C(0xF0000000), C(0xF2000000), kF}, kF, "BRINX QPN", false},
    {"4XM", {C(0xF2000000), C(0xF1000000), C(0xF0000000), kF}, kF, "4XM QPN", false},
    {"3BJ", {C(0xF2000000), kF, kF, kF}, kF, "3BJ QPN", false},
    {"5HT",
     {Crypto(0xCF000000, 0xC9000000), Crypto(0xCE000000, 0xC8000000), kF, kF},
     kF,
     "5HT QPN",
     true},
    {"6PW", {C(0xF2000000), kF, kF, kF}, kF, "6PW QPN", false},
    {"8FY", {C(0xE4000000), C(0xE8000000), kF, kF}, kF, "8FY QPN", false},
    {"DUMEL",
     {kDefaultLayout.bay[0], kDefaultLayout.bay[1], kDefaultLayout.bay[2], kDefaultLayout.bay[3]},
     kDefaultLayout.other,
     nullptr,
     false},
    {"QPN_40G", {C(0xCE000000), kF, kF, kF}, kF, "QPN PAD", false},
    {"QPN_100G", {C(0xD0000000), C(0xE0000000), kF, kF}, kF, "QPN-100G", false},
    {"OMU", {C(0xE5000000), C(0xE4000000), kF, kF}, kF, "OMU", false},
};
static_assert(sizeof(kModels) / sizeof(kModels[0]) == 14, "fourteen board subtypes");

constexpr const char *kPlatformFamilies[] = {"qan", "jiv"};

bool of_served_family(const ModelText &platform_type) {
    if (platform_type.len == 0) return true;  // no text counts as one of them
    for (const char *family : kPlatformFamilies)
        if (names_code(platform_type, family)) return true;
    return false;
}

const ModelRow &board_model() {
    ModelText platform_type = read_model_text(kPlatformTypeName, kDefaultPlatformTypePath);
    ModelText subtype = read_model_text(kBoardSubtypeName, kDefaultBoardSubtypePath);
    if (!of_served_family(platform_type)) return kOtherPlatform;
    for (const ModelRow &row : kModels)
        if (names_code(subtype, row.code)) return row;
    return kDefaultLayout;
}

// ---- Special cells ----

// Crypto bit of the Octeon status "<word> <hex>"; a missing number is 0.
bool crypto_enabled() {
    char path[PATH_MAX];
    if (platform_fixed_path(kCryptoStatusPath, path, sizeof path) != 0)
        SVC_FATAL("Failed to open file reg_octeon_stat_cntrl for Crypto stat");
    char text[kTextMax + 1] = {};
    const int rc = read_cpld_file(path, text, sizeof text, CpldFit::kCut, nullptr);
    if (rc == ENODATA) SVC_FATAL("Failed to read reg_octeon_stat_cntrl for Crypto stat");
    if (rc != 0) SVC_FATAL("Failed to open file reg_octeon_stat_cntrl for Crypto stat");
    const char *p = text;
    p += strspn(p, " \t\n\v\f\r");
    size_t word = strcspn(p, " \t\n\v\f\r");
    if (word == 0) return false;  // no word, so no number either
    // 64-bit conversion: the same answer whatever the width of long.
    uint64_t status = strtoull(p + word, nullptr, kBase16);
    return (status & kCryptoBit) != 0;
}

uint64_t kestrel_bay0() {
    boardio_device_t *device = nullptr;
    int rc = boardio_kestrel_fpga_init(&device);
    if (rc != 0) {
        boardio_destroy_device(device);
        SVC_FATAL("Unable to connect to Kestrel FPGA device: %s", orvex_errno_text(rc));
    }
    uint64_t value = 0;
    rc = boardio_read_register_n(device, kFirstRegister, &value);
    boardio_destroy_device(device);
    if (rc != 0) SVC_FATAL("Unable to read Bay 0 address: %s", orvex_errno_text(rc));
    return value;
}

uint64_t sys_platform_bay(int bay, uint64_t fallback) {
    constexpr int kSysPlatformWhich = 1;
    boardio_device_t *device = nullptr;
    uint64_t value = 0;
    int rc = boardio_sys_platform_init(&device, kSysPlatformWhich);
    if (rc == 0) rc = boardio_read_register_n(device, kFirstRegister, &value);
    boardio_destroy_device(device);
    if (rc == 0) return value;
    SVC_ERROR("Unable to read Bay %d address: %s, hence using hardcoded address", bay,
              orvex_errno_text(rc));
    return fallback;
}

[[noreturn]] void wrong_bay(const ModelRow &row, int bay) {
    if (row.wrong_bay != nullptr) SVC_FATAL("Wrong Bay# %d for %s", bay, row.wrong_bay);
    SVC_FATAL("Wrong Bay# %d", bay);
}

uint64_t bay_address(const ModelRow &row, int bay, bool crypto) {
    const BayCell &cell = bay >= 0 && bay < kTableBays ? row.bay[bay] : row.other;
    switch (cell.kind) {
        case Cell::kConst: return cell.value;
        case Cell::kLinear:
            return static_cast<uint64_t>(
                static_cast<int64_t>(cell.value) +
                (static_cast<int64_t>(bay) - static_cast<int64_t>(cell.alt)) * kLinearStep);
        case Cell::kKestrelReg: return kestrel_bay0();
        case Cell::kSysPlatReg: return sys_platform_bay(bay, cell.value);
        case Cell::kCrypto: return crypto ? cell.value : cell.alt;
        case Cell::kFatal: break;
    }
    wrong_bay(row, bay);
}

}  // namespace

uint64_t subslot_virt_addr(int bay) {
    const ModelRow &row = board_model();
    bool crypto = row.reads_crypto && crypto_enabled();
    return bay_address(row, bay, crypto);
}

}  // namespace orvex
