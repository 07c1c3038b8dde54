#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/NodeParameter.h"
#include "framework/NodePluginInterface.h"

namespace kestrune_test {

// Every parameter the plug-in reports for the type is one the fresh node
// declares, with the same name, type, default (none when the node reports
// none) and allowed values; all declarations are reported but `unreported`
// (those the node's other types or nobody lists).
inline void expectReportsDeclarations(const NodePluginInterface& plugin, const std::string& type,
                                      const ParameterList& declared, size_t unreported = 0) {
    SCOPED_TRACE(type);
    MessageDeclarationMap reported;
    plugin.getParameters(type, reported);
    EXPECT_EQ(reported.size() + unreported, declared.all().size());
    for (const auto& [name, declaration] : reported) {
        SCOPED_TRACE(name);
        const NodeParameterBase* parameter = declared.find(declaration.name);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->parameterName(), name);
        EXPECT_EQ(parameter->type(), declaration.type);
        const char* reportedDefault = plugin.getParameterDefault(type, name);
        EXPECT_EQ(reportedDefault != nullptr, parameter->reportedDefault().has_value());
        if (reportedDefault != nullptr && parameter->reportedDefault()) {
            EXPECT_EQ(reportedDefault, *parameter->reportedDefault());
        }
        EXPECT_EQ(plugin.getAllowedValues(type, name), parameter->allowedValues());
    }
}

}  // namespace kestrune_test
