#pragma once

#include <boost/any.hpp>

#include <string>
#include <utility>

#include "core/ErrorValue.h"

struct ParamRecord;

// A source through which a graph parameter takes its value; made and released
// by a data-source plug-in.
class DataSource {
public:
    DataSource(std::string pluginName, std::string name)
        : pluginName_(std::move(pluginName)), name_(std::move(name)) {}
    virtual ~DataSource() = default;

    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Receives the pairs that the graph description gives the source.
    virtual ErrorValue setSourceParameter(const std::string& name, const std::string& value) = 0;
    // The value the node receives for a stored value.
    virtual boost::any mapValue(const boost::any& value) = 0;

    const std::string& getPluginName() const { return pluginName_; }
    const std::string& getName() const { return name_; }

private:
    std::string pluginName_;
    std::string name_;
};

// A plug-in that makes data sources for the parameters of node types.
class DataSourcePluginInterface {
public:
    virtual ~DataSourcePluginInterface() = default;
    // Null when the plug-in has no source for the parameter.
    virtual DataSource* createDataSource(const std::string& nodeType, ParamRecord& parameter) = 0;
    // Takes back a source it made.
    virtual ErrorValue releaseDataSource(DataSource* source) = 0;
};
