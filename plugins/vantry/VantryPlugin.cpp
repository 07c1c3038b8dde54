/*
 * Exports the host's plugin entry points for FXVantryNode.
 */
#include "vantry/VantryNode.h"
#include "host/FXNodePluginEntryPoints.h"

FXNODE_PLUGIN_ENTRY_POINTS(FXVantryNode)
