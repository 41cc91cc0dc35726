// Text forms of roles.
#include "common/name_lookup.h"
#include "common/trace.h"

namespace orvex {
namespace {

struct RoleName {
    const char *name;  // nullptr for the no-role code
};

constexpr const char *kOutsideRoleText = "";

// Row index = role code.
constexpr std::array<RoleName, ORVEX_ROLE_NONE + 1> kRoleNames = {{
    {"active"},
    {"standby"},
    {nullptr},
}};

static_assert(text_equal(kRoleNames[ORVEX_ROLE_ACTIVE].name, "active", Match::kExact), "active");
static_assert(text_equal(kRoleNames[ORVEX_ROLE_STANDBY].name, "standby", Match::kExact),
              "standby");
static_assert(kRoleNames[ORVEX_ROLE_NONE].name == nullptr, "no role has no text");

}  // namespace
}  // namespace orvex

extern "C" {

int orvex_role_valid(orvex_role_t role) { return role == ORVEX_ROLE_ACTIVE || role == ORVEX_ROLE_STANDBY; }

const char *orvex_role_to_string(orvex_role_t role, int *err) {
    return orvex::code_to_text(orvex::kRoleNames, &orvex::RoleName::name, role,
                               orvex::kOutsideRoleText, err);
}

orvex_role_t orvex_string_to_role(const char *text, int *err) {
    return orvex::text_to_code(orvex::kRoleNames, &orvex::RoleName::name, text,
                               orvex::Match::kExact, ORVEX_ROLE_NONE, err);
}

}  // extern "C"
