/*
 * Checks a plug-in's parameter report against the parameter lists of fresh nodes: each row must
 * match its declaring parameter, row counts must add up, and a GPU twin, where present, must
 * declare the parameter the same way.
 */
#include "framework/tests/support/ReportedParameters.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/NodeGpuProc.h"
#include "framework/NodeImgProc.h"

namespace kestrune_test {

namespace {

// One reported row against the parameter that declares it.
void expectRowAsDeclared(const NodePluginInterface& plugin, const std::string& type,
                         const std::string& name, const MessageDeclaration& declaration,
                         const NodeParameterBase& parameter) {
    // One row must match its parameter in name, type, default rule and allowed values.
    EXPECT_EQ(parameter.parameterName(), name);
    EXPECT_EQ(parameter.type(), declaration.type);
    const char* reportedDefault = plugin.getParameterDefault(type, name);
    // A custom-typed parameter must report no default. Any other parameter reports one exactly
    // when it has a reported default, and then with the same text.
    if (parameter.type() == MessageTypeCustom) {
        EXPECT_EQ(reportedDefault, nullptr);
    } else {
        // ASSERT ends this helper when the two disagree, so the default is never dereferenced.
        ASSERT_EQ(reportedDefault != nullptr, parameter.reportedDefault().has_value());
        if (reportedDefault != nullptr) {
            EXPECT_EQ(reportedDefault, *parameter.reportedDefault());
        }
    }
    EXPECT_EQ(plugin.getAllowedValues(type, name), parameter.allowedValues());
}

}  // namespace

void expectReportedAsDeclared(const NodePluginInterface& plugin, const char* type,
                              const ReportedRows& rows) {
    SCOPED_TRACE(type);
    // These nodes exist only to read their lists. The CPU node must exist and must be a
    // NodeImgProc, or the dynamic_cast throws std::bad_cast.
    std::unique_ptr<Node> cpu(plugin.createCpuNode(type, ElementIdHashedString(type, "fresh"),
                                                   Brovik::ImgAlignment(), nullptr));
    ASSERT_NE(cpu, nullptr);
    const ParameterList& cpuList = dynamic_cast<NodeImgProc&>(*cpu).parameters;
    std::unique_ptr<Node> gpu(
        plugin.createGpuNode(type, ElementIdHashedString(type, "fresh"), nullptr));
    // A type with no GPU node has no twin list, so its twin checks are skipped.
    const ParameterList* gpuList = gpu ? &dynamic_cast<NodeGpuProc&>(*gpu).parameters : nullptr;

    MessageDeclarationMap reported;
    plugin.getParameters(type, reported);
    ASSERT_FALSE(reported.empty());
    if (rows.everyDeclaration) {
        // Example: 5 declared parameters and pluginOwn {"a"} expect 6 rows.
        EXPECT_EQ(reported.size(), cpuList.all().size() + rows.pluginOwn.size());
    }
    for (const auto& [name, declaration] : reported) {
        SCOPED_TRACE(name);
        // Rows are matched by the declaration's own name, not the map key. A row with no such
        // parameter must be listed in pluginOwn.
        const NodeParameterBase* parameter = cpuList.find(declaration.name);
        if (parameter == nullptr) {
            EXPECT_EQ(rows.pluginOwn.count(name), 1u);
            continue;
        }
        expectRowAsDeclared(plugin, type, name, declaration, *parameter);
        const NodeParameterBase* twin = gpuList ? gpuList->find(declaration.name) : nullptr;
        if (twin != nullptr) {
            EXPECT_EQ(twin->parameterName(), parameter->parameterName());
            EXPECT_EQ(twin->type(), parameter->type());
            EXPECT_EQ(twin->defaultText(), parameter->defaultText());
            EXPECT_EQ(twin->reportedDefault(), parameter->reportedDefault());
            EXPECT_EQ(twin->allowedValues(), parameter->allowedValues());
        }
    }
}

void expectReportsDeclarations(const NodePluginInterface& plugin, const std::string& type,
                               const ParameterList& declared, size_t unreported) {
    SCOPED_TRACE(type);
    MessageDeclarationMap reported;
    plugin.getParameters(type, reported);
    // Example: 6 declarations with unreported 1 expect 5 rows. ASSERT_NE below stops at the first
    // row that has no declaration.
    EXPECT_EQ(reported.size() + unreported, declared.all().size());
    for (const auto& [name, declaration] : reported) {
        SCOPED_TRACE(name);
        const NodeParameterBase* parameter = declared.find(declaration.name);
        ASSERT_NE(parameter, nullptr);
        expectRowAsDeclared(plugin, type, name, declaration, *parameter);
    }
}

}  // namespace kestrune_test
