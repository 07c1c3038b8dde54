/*
 * Expands the host's plugin entry-point macro for the CastrelNode class.
 */
#include "castrel/CastrelNode.h"
#include "host/FXNodePluginEntryPoints.h"

FXNODE_PLUGIN_ENTRY_POINTS(CastrelNode)
