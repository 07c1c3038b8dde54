#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/ErrorValue.h"
#include "framework/MessageAnswer.h"
#include "framework/NodeMessage.h"
#include "framework/NodePluginInterface.h"

class ParameterList;

// The message a parameter is delivered as and the name its plug-in's type table
// gives it (the name of the graph descriptions); the same unless both are given.
struct ParameterName {
    ParameterName(const char* name) : message(name), parameter(name) {}
    ParameterName(std::string name) : message(std::move(name)), parameter(message) {}
    ParameterName(std::string messageName, std::string parameterName)
        : message(std::move(messageName)), parameter(std::move(parameterName)) {}

    std::string message;
    std::string parameter;
};

// The text a parameter starts from and the default its plug-in reports, which
// may differ or be none; the same unless both are given.
struct ParameterDefault {
    ParameterDefault(const char* text) : start(text), reported(start) {}
    ParameterDefault(std::string text) : start(std::move(text)), reported(start) {}
    ParameterDefault(std::string startText, std::optional<std::string> reportedText)
        : start(std::move(startText)), reported(std::move(reportedText)) {}

    std::string start;
    std::optional<std::string> reported;
};

// One message a node accepts with its value: declared once, as a member of the
// node, with its name, default text and check. It registers itself in the
// node's list, which answers the messages, the declarations and the plug-in's
// defaults from it, so a name exists once and cannot be mistyped in a second
// place.
class NodeParameterBase {
public:
    NodeParameterBase(ParameterList& list, ParameterName name, uint32_t type,
                      ParameterDefault defaultText, std::vector<std::string> allowedValues,
                      bool affectsOutput);
    // Leaves the list again.
    virtual ~NodeParameterBase();

    NodeParameterBase(const NodeParameterBase&) = delete;
    NodeParameterBase& operator=(const NodeParameterBase&) = delete;

    const std::string& name() const { return name_; }
    uint32_t type() const { return type_; }
    const std::string& defaultText() const { return defaultText_; }
    // As the plug-in's type table reports it.
    const std::string& parameterName() const { return parameterName_; }
    const std::optional<std::string>& reportedDefault() const { return reportedDefault_; }
    const std::vector<std::string>& allowedValues() const { return allowedValues_; }
    // A new value makes the node's outputs dirty (threading settings do not).
    bool affectsOutput() const { return affectsOutput_; }
    // {name, type, default text}, the record of the plug-in's table.
    NodeMessage declaration() const { return NodeMessage(name_, type_, defaultText_); }

    // Called after every change of the value, for tables or kernels derived from it.
    void whenChanged(std::function<void()> action) { changed_ = std::move(action); }

    // Takes the message value, checks it and stores it; `changed` tells whether
    // the stored value differs now. Never throws: failures are in the answer.
    Node::MsgResult receive(const ElementIdHashedString& node, const NamedValue& message,
                            bool& changed);

protected:
    // Stores the value held by the message; true when it differed.
    virtual bool store(const NamedValue& message, Node::MsgResult& result) = 0;

private:
    ParameterList& list_;
    std::string name_;
    std::string parameterName_;
    uint32_t type_;
    std::string defaultText_;
    std::optional<std::string> reportedDefault_;
    std::vector<std::string> allowedValues_;
    bool affectsOutput_;
    std::function<void()> changed_;
};

// The message type code of each value type a parameter can hold.
template <class T>
struct ParameterType;
template <>
struct ParameterType<int> {
    static constexpr uint32_t code = MessageTypeInt;
};
template <>
struct ParameterType<double> {
    static constexpr uint32_t code = MessageTypeDouble;
};
template <>
struct ParameterType<bool> {
    static constexpr uint32_t code = MessageTypeBool;
};
template <>
struct ParameterType<std::string> {
    static constexpr uint32_t code = MessageTypeString;
};

// A parameter of value type T (int, double, bool or std::string). The value
// starts as the default text read the way the plug-in's defaults are read
// (C locale, NodeMessage getters). Reads convert to const T&.
template <class T>
class NodeParameter : public NodeParameterBase {
public:
    // Refuses a value by returning an error; its text is the answer's text.
    using Check = std::function<ErrorValue(const T& value)>;

    // Throws ErrorValue when the default does not pass the check.
    NodeParameter(ParameterList& list, ParameterName name, ParameterDefault defaultText,
                  Check check = Check(), std::vector<std::string> allowedValues = {},
                  bool affectsOutput = true);

    operator const T&() const { return value_; }
    const T& get() const { return value_; }
    // Sets the value directly, without a message: nothing is marked dirty.
    NodeParameter& operator=(const T& value) {
        value_ = value;
        return *this;
    }

    friend bool operator==(const NodeParameter& parameter, const T& value) {
        return parameter.value_ == value;
    }
    friend bool operator!=(const NodeParameter& parameter, const T& value) {
        return !(parameter == value);
    }
    friend std::ostream& operator<<(std::ostream& out, const NodeParameter& parameter) {
        return out << parameter.value_;
    }

protected:
    bool store(const NamedValue& message, Node::MsgResult& result) override;

private:
    Check check_;
    T value_{};
};

// A declared message that the node takes apart itself (a table, a LUT, a
// custom value): declared once like the others, so the plug-in reports it and
// the base dispatches it. The handler applies the value, sets its own request
// flags and failures in the result, and returns whether anything changed; a
// value of the wrong type may simply fail its any_cast.
class NodeCustomParameter : public NodeParameterBase {
public:
    using Handler = std::function<bool(const NamedValue& message, Node::MsgResult& result)>;

    NodeCustomParameter(ParameterList& list, ParameterName name, uint32_t type,
                        ParameterDefault defaultText, Handler handler, bool affectsOutput = true,
                        std::vector<std::string> allowedValues = {})
        : NodeParameterBase(list, std::move(name), type, std::move(defaultText),
                            std::move(allowedValues), affectsOutput),
          handler_(std::move(handler)) {}

protected:
    bool store(const NamedValue& message, Node::MsgResult& result) override {
        return handler_(message, result);
    }

private:
    Handler handler_;
};

// The parameters of one node, in declaration order; names are unique.
class ParameterList {
public:
    ParameterList() = default;
    ParameterList(const ParameterList&) = delete;
    ParameterList& operator=(const ParameterList&) = delete;

    // Throws ErrorValue for a name declared already.
    void add(NodeParameterBase& parameter);
    void remove(const NodeParameterBase& parameter);
    NodeParameterBase* find(const std::string& name) const;
    // out[name] := {name, type} for every parameter.
    void declare(MessageDeclarationMap& out) const;
    const std::vector<NodeParameterBase*>& all() const { return parameters_; }
    // The node's answer to a message for one of its parameters (unknown for
    // any other name); a change that affects the output calls markDirty and
    // sets outputsDirty.
    Node::MsgResult answer(const ElementIdHashedString& node, const NamedValue& message,
                           const std::function<void()>& markDirty) const;

private:
    std::vector<NodeParameterBase*> parameters_;
};

// Reads a default text into `out` by its declared type; fails on a type the
// getters do not read.
ErrorValue readParameterText(const NodeMessage& declaration, int* out);
ErrorValue readParameterText(const NodeMessage& declaration, double* out);
ErrorValue readParameterText(const NodeMessage& declaration, bool* out);
ErrorValue readParameterText(const NodeMessage& declaration, std::string* out);

template <class T>
NodeParameter<T>::NodeParameter(ParameterList& list, ParameterName name,
                                ParameterDefault defaultText, Check check,
                                std::vector<std::string> allowedValues, bool affectsOutput)
    : NodeParameterBase(list, std::move(name), ParameterType<T>::code, std::move(defaultText),
                        std::move(allowedValues), affectsOutput),
      check_(std::move(check)) {
    ErrorValue read = readParameterText(declaration(), &value_);
    if (!read.isError() && check_) {
        read = check_(value_);
    }
    if (read.isError()) {
        throw read.addMessage("Default '%s' of parameter '%s' is invalid",
                              this->defaultText().c_str(), this->name().c_str());
    }
}

template <class T>
bool NodeParameter<T>::store(const NamedValue& message, Node::MsgResult& result) {
    const T& value = boost::any_cast<const T&>(message.value);
    if (check_) {
        const ErrorValue refused = check_(value);
        if (refused.isError()) {
            result.setError(Node::Failed, "%s", refused.getMsg().c_str());
            return false;
        }
    }
    if (value == value_) {
        return false;
    }
    value_ = value;
    return true;
}
