/*
 * Adds no commands: the five registration functions defined here leave the app unchanged.
 */
#include <CLI/CLI.hpp>
#include "commands.h"
namespace orvexctl {
void register_address_commands(CLI::App &) {}
void register_service_commands(CLI::App &) {}
void register_dynport_commands(CLI::App &) {}
void register_name_commands(CLI::App &) {}
void register_demo(CLI::App &) {}
}
