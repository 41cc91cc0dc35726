// Hardware access: the simulated kestrel FPGA and system platform device.
// A device exists when its variable is set; its register 0 holds the
// variable's number. It has no other registers: reading one is EINVAL.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "orvex_platform.h"
#include "platform_internal.h"

struct boardio_device {
    uint64_t reg0;
};

namespace orvex {
namespace {

constexpr const char *kKestrelReg0Env = "ORVEX_BOARDIO_KESTREL_REG0";
constexpr const char *kSysPlatformReg0Env = "ORVEX_BOARDIO_SYSPLAT_REG0";
constexpr uint32_t kFirstRegister = 0;

int open_device(const char *env_name, boardio_device_t **device) {
    if (!device) return EINVAL;
    *device = nullptr;
    const char *text = getenv(env_name);
    if (!text) return ENODEV;
    uint64_t reg0 = 0;
    if (!parse_u64(text, strlen(text), &reg0)) return EINVAL;
    auto *dev = static_cast<boardio_device_t *>(malloc(sizeof(boardio_device_t)));
    if (!dev) return ENOMEM;
    dev->reg0 = reg0;
    *device = dev;
    return 0;
}

}  // namespace
}  // namespace orvex

extern "C" int boardio_kestrel_fpga_init(boardio_device_t **device) {
    return orvex::open_device(orvex::kKestrelReg0Env, device);
}

// `which` selects nothing: the simulation has one system platform device.
extern "C" int boardio_sys_platform_init(boardio_device_t **device, int which) {
    (void)which;
    return orvex::open_device(orvex::kSysPlatformReg0Env, device);
}

extern "C" int boardio_read_register_n(boardio_device_t *device, uint32_t reg, uint64_t *value) {
    if (!device || !value || reg != orvex::kFirstRegister) return EINVAL;
    *value = device->reg0;
    return 0;
}

extern "C" void boardio_destroy_device(boardio_device_t *device) { free(device); }
