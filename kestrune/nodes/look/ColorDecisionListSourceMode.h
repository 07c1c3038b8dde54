#pragma once

#include "nodes/look/ColorDecisionListGrade.h"

class MetaDataMap;
class MetaDatum;
class Node;

// The grade-source steps of the colour decision list nodes, CPU and GPU alike.
// Failures are logged by `node` and thrown with "Processing failed in node
// <id>" in front.

// Takes the grade of a header datum (see ColorDecisionListGrade::readHeaderGrade),
// keeping the node's own; the grade is unchanged on a failure.
void takeHeaderGrade(const Node& node, ColorDecisionListGrade& grade, const MetaDatum& datum);
// Announces the grade as saved messages through the node's channel.
void announceGrade(Node& node, const ColorDecisionListGrade& grade);
// Carries out a source mode switch at the frame after it: "Header" takes the
// grade of the first frame whose metadata holds a header datum, "Node" brings
// the node's own grade back; either way the tables follow and the grade is
// announced.
void runSourceModeStep(Node& node, ColorDecisionListGrade& grade, MetaDataMap& metadata);

// Puts one saved value through the node's channel; throws a failed put.
void publishSaved(Node& node, const NamedValue& value);
