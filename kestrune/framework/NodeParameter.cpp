/*
 * Parameter objects join their node's ParameterList when constructed and leave it when destroyed.
 * A message is routed by name from answer to that parameter's receive. receive calls the
 * subclass's store and turns exceptions into error answers. answer then marks the node dirty when
 * an output-affecting value changed. readParameterText adapts the NodeMessage getters so a default
 * text can be read into a typed value.
 */
#include "framework/NodeParameter.h"

#include <algorithm>

NodeParameterBase::NodeParameterBase(ParameterList& list, ParameterName name, uint32_t type,
                                     ParameterDefault defaultText,
                                     std::vector<std::string> allowedValues, bool affectsOutput)
    : list_(list),
      name_(std::move(name.message)),
      parameterName_(std::move(name.parameter)),
      type_(type),
      defaultText_(std::move(defaultText.start)),
      reportedDefault_(std::move(defaultText.reported)),
      allowedValues_(std::move(allowedValues)),
      affectsOutput_(affectsOutput) {
    // add throws on a duplicate name; because this is inside the constructor, the destructor never
    // runs and nothing is removed.
    list.add(*this);
}

NodeParameterBase::~NodeParameterBase() {
    // list_ is a reference, so the list must outlive every parameter registered in it.
    list_.remove(*this);
}

Node::MsgResult NodeParameterBase::receive(const ElementIdHashedString& node,
                                           const NamedValue& message, bool& changed) {
    // Reset first so that a throwing store leaves changed false.
    changed = false;
    Node::MsgResult result;
    try {
        changed = store(message, result);
        // The callback runs inside the try, so if it throws the answer is unknownDataTypeAnswer
        // while changed stays true.
        if (changed && changed_) {
            changed_();
        }
    } catch (const boost::bad_any_cast& failure) {
        return invalidDataTypeAnswer(node, message, failure.what());
    } catch (...) {
        return unknownDataTypeAnswer(node, message);
    }
    return result;
}

void ParameterList::add(NodeParameterBase& parameter) {
    // Uniqueness is checked on the message name, not on parameterName.
    if (find(parameter.name()) != nullptr) {
        throw ErrorValue("Parameter '%s' is declared twice", parameter.name().c_str());
    }
    parameters_.push_back(&parameter);
}

void ParameterList::remove(const NodeParameterBase& parameter) {
    // Erase-remove drops every entry that points to this parameter.
    parameters_.erase(std::remove(parameters_.begin(), parameters_.end(), &parameter),
                      parameters_.end());
}

NodeParameterBase* ParameterList::find(const std::string& name) const {
    for (NodeParameterBase* parameter : parameters_) {
        if (parameter->name() == name) {
            return parameter;
        }
    }
    return nullptr;
}

void ParameterList::declare(MessageDeclarationMap& out) const {
    for (const NodeParameterBase* parameter : parameters_) {
        // Overwrites any entry of the same name already in out.
        out[parameter->name()] = MessageDeclaration(parameter->name(), parameter->type());
    }
}

ErrorValue readParameterText(const NodeMessage& declaration, int* out) {
    ErrorValue result;
    // The getter checks the declared type, so an int declaration read as double reports an error.
    declaration.getInt(result, out);
    return result;
}

ErrorValue readParameterText(const NodeMessage& declaration, double* out) {
    ErrorValue result;
    declaration.getDouble(result, out);
    return result;
}

ErrorValue readParameterText(const NodeMessage& declaration, bool* out) {
    ErrorValue result;
    declaration.getBool(result, out);
    return result;
}

ErrorValue readParameterText(const NodeMessage& declaration, std::string* out) {
    ErrorValue result;
    declaration.getString(result, out);
    return result;
}

Node::MsgResult ParameterList::answer(const ElementIdHashedString& node, const NamedValue& message,
                                      const std::function<void()>& markDirty) const {
    // Looks up by message name; an unknown name never reaches any parameter.
    NodeParameterBase* parameter = find(message.name);
    if (parameter == nullptr) {
        return unknownMessageAnswer(node, message);
    }
    bool changed = false;
    Node::MsgResult result = parameter->receive(node, message, changed);
    // A parameter with affectsOutput false, such as a threading setting, updates its value without
    // marking anything dirty.
    if (changed && parameter->affectsOutput()) {
        markDirty();
        result.outputsDirty = true;
    }
    return result;
}
