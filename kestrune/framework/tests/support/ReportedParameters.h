#pragma once

#include <set>
#include <string>

#include "framework/NodeParameter.h"
#include "framework/NodePluginInterface.h"

namespace kestrune_test {

// Which rows a plug-in reports beside a fresh node's declarations.
struct ReportedRows {
    // Reported by the plug-in alone: the node takes them apart outside its list.
    std::set<std::string> pluginOwn;
    // Every declaration of the node is reported (some types report a subset).
    bool everyDeclaration = true;
};

// Holds the parameters a plug-in reports for one node type to what a fresh
// node of the type declares, so that a second declaration cannot drift: every
// row is the CPU node's parameter of its message name, with the same reported
// name, type, default (none for a custom value) and allowed values, and the
// GPU twin declares it alike where it has it.
void expectReportedAsDeclared(const NodePluginInterface& plugin, const char* type,
                              const ReportedRows& rows = {});

// The same for declarations the caller holds: every parameter the plug-in
// reports for the type is one of `declared`, and all declarations are reported
// but `unreported` (those the node's other types or nobody lists).
void expectReportsDeclarations(const NodePluginInterface& plugin, const std::string& type,
                               const ParameterList& declared, size_t unreported = 0);

}  // namespace kestrune_test
