#pragma once

#include <boost/any.hpp>

#include <string>
#include <utility>

// A node message, and the record of channels and of the parameter store.
struct NamedValue {
    NamedValue() = default;
    NamedValue(std::string name, boost::any value)
        : name(std::move(name)), value(std::move(value)) {}

    std::string name;
    boost::any value;
};
