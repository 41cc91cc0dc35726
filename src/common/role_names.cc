// Text forms of roles.
#include "common/role_names.h"

#include "common/name_lookup.h"
#include "common/trace.h"

namespace orvex {
namespace {

struct RoleName {
    const char *name;  // nullptr for the no-role code
};

// Stands for a code beyond the last row. It is a real pointer, so the caller can tell that case
// from ORVEX_ROLE_NONE, whose row holds nullptr.
constexpr const char *kOutsideRoleText = "";

// Row index = role code.
constexpr std::array<RoleName, ORVEX_ROLE_NONE + 1> kRoleNames = {{
    {"active"},
    {"standby"},
    {nullptr},
}};

// The rows are found by index, so these checks tie each row to its role code: swapping two rows or
// renumbering the roles breaks the build instead of returning the wrong name.
static_assert(text_equal(kRoleNames[ORVEX_ROLE_ACTIVE].name, "active", Match::kExact), "active");
static_assert(text_equal(kRoleNames[ORVEX_ROLE_STANDBY].name, "standby", Match::kExact), "standby");
static_assert(kRoleNames[ORVEX_ROLE_NONE].name == nullptr, "no role has no text");

}  // namespace

// ORVEX_ROLE_NONE has a row in the table but is not valid here.
int role_valid(orvex_role_t role) {
    return role == ORVEX_ROLE_ACTIVE || role == ORVEX_ROLE_STANDBY;
}

const char *role_to_string(orvex_role_t role, int *err) {
    return code_to_text(kRoleNames, &RoleName::name, role, kOutsideRoleText, err);
}

orvex_role_t string_to_role(const char *text, int *err) {
    return text_to_code(kRoleNames, &RoleName::name, text, Match::kExact, ORVEX_ROLE_NONE, err);
}

}  // namespace orvex
