/*
 * Shared host tables and user count; host_log gives a Log entry or null.
 */
#include "pellgrave/StereoOutput.h"

HostTables host_tables;
int stereo_users = 0;

krl_log::Print host_log(int entry) {
    return host_tables.log ? krl_entry<krl_log::Print>(host_tables.log, entry) : nullptr;
}
