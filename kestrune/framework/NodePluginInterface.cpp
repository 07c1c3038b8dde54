/*
 * Default answers for the optional questions of a node plug-in: no limit on parameter values, no
 * plug-in-wide settings, no description lines and no disabling. A plug-in overrides only the
 * answers it supports.
 */
#include "framework/NodePluginInterface.h"

std::vector<std::string> NodePluginInterface::getAllowedValues(const std::string&,
                                                               const std::string&) const {
    return {};
}

boost::any NodePluginInterface::getPluginParameter(const std::string&) const {
    return boost::any();
}

ErrorValue NodePluginInterface::setPluginParameter(const std::string&, boost::any) {
    return ErrorValue();
}

std::vector<std::string> NodePluginInterface::getDescription(const std::string&) const {
    return {};
}

bool NodePluginInterface::canBeDisabled(const std::string&) const {
    return false;
}
