/*
 * Holds the single definition of the table, zero-filled at load.
 */
#include "host_api.h"

HostApiTable HostApi;
