#pragma once

#include "framework/Node.h"

// The answer of a scale node whose settings live in a base of their own: the
// settings' answer, with onChange run when it changed a setting, or the node
// class's own answer (fallback) for a name the settings do not know.
template <class OnChange, class Fallback>
Node::MsgResult answerSettingsFirst(const Node::MsgResult& settings, OnChange&& onChange,
                                    Fallback&& fallback) {
    if (settings.outputsDirty) {
        onChange();
    }
    if (settings.returnType == Node::UnknownMessage) {
        return fallback();
    }
    return settings;
}
