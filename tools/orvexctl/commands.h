// Registration of the subcommands and the state they share.
#pragma once

#include <string>

#include "orvex_svcs.h"

namespace CLI {
class App;
}

namespace orvexctl {

void register_location_commands(CLI::App &app);  // where, active, standby, mastership
void register_slot_commands(CLI::App &app);      // limits, slots, slot
void register_address_commands(CLI::App &app);   // addr, role-addr, locate
void register_service_commands(CLI::App &app);   // sid, sid-decode, service-name, services
void register_dynport_commands(CLI::App &app);   // dynports show, dynports record
void register_name_commands(CLI::App &app);      // names
void register_feature_commands(CLI::App &app);   // features
void register_check_services(CLI::App &app);     // check-services
void register_demo(CLI::App &app);               // demo
void register_cluster(CLI::App &app);            // cluster up|status|exec|failover|down
void register_store_commands(CLI::App &app);     // store load, store dump
// help COMMAND, --version and the help footer.
void register_help(CLI::App &app, const std::string &version);

// The command of `app` nearest to a mistyped `word`, or "" when none is
// close.
std::string suggest_command(CLI::App &app, const std::string &word);

// Exit status of a command that printed its result but found a problem
// (check-services with errors).
void set_exit_status(int status);
int exit_status();

// The calling thread's service handle, created on first use once the
// services file is known to be mappable (the library would stop the
// process otherwise).
orvex_svcs_handle_t *service_handle();

// Directory of the global property store, as the platform forms it.
std::string global_store_path();
// The same without ORVEX_PROPDIR_GLOBAL: the store of the sysroot in force.
std::string system_store_path();

// 1 when the platform is multi-chassis.
bool multi_chassis();

}  // namespace orvexctl
