// Reading an ipgraph description into a graph processor.

#include <tinyxml.h>

#include <array>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>

#include "SarthIP/ImageLuMaLu.h"
#include "core/LutBuffers.h"
#include "core/MemAllocator.h"
#include "core/RegularFile.h"
#include "graph/DataSourceFactory.h"
#include "graph/GraphNumbers.h"
#include "graph/NodeFactory.h"
#include "graph/NodeParameterStore.h"
#include "graph/ProcessorIpGraph.h"

namespace {

// Each LUT index must lie in 0..65535, and entries are written straight into the tables at their
// index, so every table must hold this many entries.
constexpr long kLutEntries = 65536;

// The suffix every error about an element ends with, using the line tinyxml recorded for it.
std::string atLine(const TiXmlElement* element) {
    return " at line " + std::to_string(element->Row());
}

bool isNamed(const TiXmlElement* element, const char* name) {
    return element->ValueStr() == name;
}

// Type name of a parameter value given without a type.
std::string inferType(const std::string& value) {
    // The words true and false are checked before anything else. For example, "42" gives int,
    // "2.5" gives double, "1.2.3" gives string and "-1" gives string, because any character other
    // than a digit or a point makes the value a string.
    if (value == "true" || value == "false") {
        return "bool";
    }
    if (value.empty()) {
        return "string";
    }
    int points = 0;
    for (const char c : value) {
        if (c == '.') {
            ++points;
        } else if (c < '0' || c > '9') {
            return "string";
        }
    }
    if (points == 0) {
        return "int";
    }
    return points == 1 ? "double" : "string";
}

bool readVersion(const std::string& text, uint32_t (&version)[4]) {
    int parts[4] = {0, 0, 0, 0};
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        version[i] = static_cast<uint32_t>(parts[i]);
    }
    return true;
}

// Why a data file cannot be read from inside folder, or "" when it can; the
// resolved path is in resolved, or when the path resolves to nothing, the
// system's reason in unresolved.
std::string resolveInside(const std::string& folder, const std::string& path, std::string& resolved,
                          int& unresolved) {
    // The checks run in order: a folder must be set, the path must be relative and not empty, and
    // no '/'-separated segment may be "..". Only then does the file system get asked.
    if (folder.empty()) {
        return "no data folder is set";
    }
    if (path.empty() || path[0] == '/') {
        return "only paths relative to the data folder are read";
    }
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "..") {
            return "the path leaves the data folder";
        }
    }
    char* base = realpath(folder.c_str(), nullptr);
    if (base == nullptr) {
        return "the data folder does not exist";
    }
    // The trailing slash makes the prefix test match whole folder names, so a target such as
    // "/data/lutsX/a" does not pass for the base "/data/luts".
    const std::string baseText = std::string(base) + "/";
    std::free(base);
    const std::string joined = folder + "/" + path;
    char* target = realpath(joined.c_str(), nullptr);
    if (target == nullptr) {
        // errno is taken at once, before any other call can change it. resolved stays as the
        // caller passed it, so readLutData reports the system's reason for a path that does not
        // exist.
        unresolved = errno;
        return "";
    }
    resolved = target;
    std::free(target);
    // realpath follows symbolic links, so a link inside the folder that points outside it is
    // refused here even though the text of the path has no "..".
    if (resolved.compare(0, baseText.size(), baseText) != 0) {
        return "the path leaves the data folder";
    }
    return "";
}

// These overloads pick the reading for the table's number type: doubles for the first LUT and
// integers for the second.
bool readEntryValue(graph_numbers::NumberReader& reader, double& value) {
    return reader.nextDouble(value);
}

bool readEntryValue(graph_numbers::NumberReader& reader, long& value) {
    return reader.nextInteger(value);
}

bool entryValueFits(double) {
    return true;
}

// Integer entries must fit 0..65535, while double entries are accepted as read.
bool entryValueFits(long value) {
    return value >= 0 && value <= 65535;
}

// Reads the "index value value value" entries of a LUT's data into the tables
// of the first three records, which start out unset; returns the size the
// entries reach. Value is the number type the table's entries are read as.
template <class Value, class Record>
long readLutEntries(const std::string& content, const std::string& name,
                    std::array<Record, 5>& records, std::vector<std::string>& errors) {
    using Entry = typename std::remove_reference_t<decltype(*records[0].table.data())>;
    // All five records start from a default table with intValues[0] = -1 and intValues[1] = 3.
    // Only the first three receive entries below.
    for (Record& record : records) {
        record.table = decltype(record.table)();
        record.intValues[0] = -1;
        record.intValues[1] = 3;
    }
    graph_numbers::NumberReader reader(content);
    long index = 0;
    long size = 0;
    // Each entry is an index followed by three values. For example, "0 1 2 3 5 4 5 6" writes
    // indexes 0 and 5 and returns 6. The size comes from the last entry stored, so entries 10 then
    // 3 give 4.
    while (reader.nextInteger(index)) {
        Value values[3] = {};
        if (!readEntryValue(reader, values[0]) || !readEntryValue(reader, values[1]) ||
            !readEntryValue(reader, values[2])) {
            errors.push_back("The data of LUT '" + name + "' end in an incomplete entry");
            // An incomplete entry ends the reading; the entries before it stay stored.
            break;
        }
        if (index < 0 || index >= kLutEntries) {
            errors.push_back("Index " + std::to_string(index) + " in the data of LUT '" + name +
                             "' is outside 0..65535");
            // An index outside the table is reported and skipped, and reading goes on with the
            // next entry.
            continue;
        }
        if (!entryValueFits(values[0]) || !entryValueFits(values[1]) ||
            !entryValueFits(values[2])) {
            errors.push_back("Entry " + std::to_string(index) + " in the data of LUT '" + name +
                             "' holds a value outside 0..65535");
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // Value k goes into record k, converted to that table's element type.
            records[k].table.data()[index] = static_cast<Entry>(values[k]);
        }
        size = index + 1;
    }
    // Text that is not a number stops the loop above; it is reported once here.
    if (reader.stoppedOnText()) {
        errors.push_back("The data of LUT '" + name + "' hold text that is no number");
    }
    return size;
}

}  // namespace

bool readAttribute(const TiXmlElement* element, const char* name, std::string& out) {
    const char* value = element->Attribute(name);
    // out is always overwritten, so a missing attribute never leaves a caller's earlier text
    // behind.
    out = value != nullptr ? value : "";
    return value != nullptr;
}

bool requireAttribute(const TiXmlElement* element, const char* name, std::string& out,
                      std::vector<std::string>& errors) {
    if (readAttribute(element, name, out)) {
        return true;
    }
    errors.push_back("Missing attribute '" + std::string(name) + "' at line " +
                     std::to_string(element->Row()));
    return false;
}

bool ProcessorIpGraph::parseXml(const TiXmlElement* root, std::vector<std::string>& errors) {
    // The graph is emptied first, so a failed description leaves no part of the previous graph
    // behind.
    clear();
    if (root == nullptr) {
        errors.push_back("No root element found.");
        return false;
    }
    // A wrong root name is only recorded. Parsing goes on, but the result is false because errors
    // is no longer empty.
    if (!isNamed(root, "ipgraph")) {
        errors.push_back("Root element is not <ipgraph>, found <" + root->ValueStr() +
                         "> instead.");
    }
    // Both passes start at the first <node> child, so elements before it are not read. A root with
    // no <node> returns right after clearing.
    const TiXmlElement* first = root->FirstChildElement("node");
    if (first == nullptr) {
        return true;
    }
    // The first pass only creates nodes, so that connections in the second pass can name nodes
    // that appear later in the file.
    for (const TiXmlElement* element = first; element != nullptr;
         element = element->NextSiblingElement()) {
        if (!isNamed(element, "node")) {
            continue;
        }
        std::string id;
        std::string type;
        if (!readAttribute(element, "id", id)) {
            errors.push_back("Found node with no id attribute" + atLine(element));
            continue;
        }
        if (!readAttribute(element, "type", type)) {
            errors.push_back("Node '" + id + "' has no type attribute" + atLine(element));
            continue;
        }
        // The uniqueness test looks up the instance name alone. A later node with an id already
        // taken is reported and not created.
        if (findNodeIdByName(nodes_, id).second) {
            errors.push_back("Node ID '" + id + "' is not unique" + atLine(element));
            continue;
        }
        bool isRoot = false;
        Node* node = nullptr;
        const ErrorValue created = createNode(type.c_str(), id.c_str(), &isRoot, &node);
        // A failed creation is recorded with its line, and the loop goes on with the next node.
        if (created.isError()) {
            errors.push_back(created.getMsg() + atLine(element));
        }
    }
    for (const TiXmlElement* element = first; element != nullptr;
         element = element->NextSiblingElement()) {
        if (isNamed(element, "node")) {
            readNodeDetails(element, errors);
        } else if (isNamed(element, "lumalu")) {
            readLumalu(element, errors);
        } else if (isNamed(element, "datasources")) {
            readDataSources(element, errors);
        } else {
            errors.push_back("Expected <node>, <lut>, <lumalu> or <colormap> element, found <" +
                             element->ValueStr() + ">" + atLine(element));
        }
    }
    // Edges are built only after every node's connections have been read.
    const ErrorValue built = buildGraph();
    if (built.isError()) {
        errors.push_back(built.getMsg());
    }
    // For each parameter bound to a named data source that has entries in the table, every
    // name/value pair is passed to its data source.
    for (auto& entry : nodes_) {
        NodeRecord& record = *entry.second;
        for (ParamRecord& parameter : record.parameters) {
            // The default iterator is never compared, because the null check of the table comes
            // first in the condition below.
            const auto pairs = dataSourceTable_ != nullptr
                                   ? dataSourceTable_->find(parameter.dataSourceName)
                                   : DataSourceParameterTable::iterator();
            if (dataSourceTable_ == nullptr || parameter.dataSourceName.empty() ||
                pairs == dataSourceTable_->end()) {
                continue;
            }
            for (const auto& pair : pairs->second) {
                debug("parseXml: Sending '%s'='%s' to datasource '%s'", pair.first.c_str(),
                      pair.second.c_str(), parameter.dataSourceName.c_str());
                if (parameter.dataSource == nullptr) {
                    errors.push_back("missing data source plugin for '" + pair.first + "' '" +
                                     pair.second + "'");
                } else {
                    static_cast<void>(
                        parameter.dataSource->setSourceParameter(pair.first, pair.second));
                }
            }
        }
        // Each connection adds one to its parent's count, so a parent feeding two inputs counts 2.
        for (const ConnectionRecord& conn : record.connections) {
            if (NodeRecord* parent = findRecord(conn.parent)) {
                ++parent->consumerCount;
            }
        }
    }
    // Only root nodes get their parameters sent here, with no globals. A thrown ErrorValue becomes
    // one more entry of errors.
    for (auto& entry : nodes_) {
        NodeRecord& record = *entry.second;
        if (!record.isRoot) {
            continue;
        }
        try {
            bool graphChanged = false;
            sendNodeMessages(record, {}, parameterSendingDefinition(), &graphChanged);
        } catch (const ErrorValue& failure) {
            errors.push_back(failure.getMsg());
        }
    }
    debug("parseXml: Found %ld nodes", static_cast<long>(nodes_.size()));
    // True only when no stage added an error, including the root name check.
    return errors.empty();
}

void ProcessorIpGraph::readNodeDetails(const TiXmlElement* element,
                                       std::vector<std::string>& errors) {
    std::string id;
    std::string type;
    // Both attributes were checked in the first pass; a node whose creation failed has no record,
    // and its details are skipped without a second error.
    static_cast<void>(readAttribute(element, "id", id));
    static_cast<void>(readAttribute(element, "type", type));
    const ElementIdHashedString key(type, id);
    NodeRecord* record = findRecord(key);
    if (record == nullptr) {
        return;
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (isNamed(child, "param")) {
            readNodeParameter(child, element, *record, key, errors);
        } else if (isNamed(child, "connection")) {
            readConnection(child, id, *record, errors);
        } else {
            errors.push_back("Node '" + id + "' contains unknown element '" + child->ValueStr() +
                             "'" + atLine(child));
        }
    }
}

void ProcessorIpGraph::readNodeParameter(const TiXmlElement* element,
                                         const TiXmlElement* nodeElement, NodeRecord& record,
                                         const ElementIdHashedString& nodeId,
                                         std::vector<std::string>& errors) {
    ParamRecord parameter;
    // Missing name or value attributes are reported, and the parameter still goes on with empty
    // text.
    static_cast<void>(requireAttribute(element, "name", parameter.name, errors));
    static_cast<void>(requireAttribute(element, "value", parameter.value, errors));
    static_cast<void>(readAttribute(element, "type", parameter.typeName));
    static_cast<void>(readAttribute(element, "datasource", parameter.dataSourceName));
    // A type is inferred only when neither a type nor a data source is given.
    if (parameter.typeName.empty() && parameter.dataSourceName.empty()) {
        parameter.typeName = inferType(parameter.value);
    }
    const std::string nodeText = nodeId.toString();
    // typeTable_ maps type names to type codes; a name it does not hold ends the parameter with an
    // error.
    const auto typeCode = typeTable_.find(parameter.typeName);
    if (typeCode == typeTable_.end()) {
        errors.push_back(formatString("Unknown type '%s' for parameter '%s' of node '%s'",
                                      parameter.typeName.c_str(), parameter.name.c_str(),
                                      nodeText.c_str()));
        return;
    }
    const std::string& nodeType = record.typeName;
    const MessageDeclarationMap* table = nodeFactory_->findMessageDeclarations(nodeType);
    std::string messageName;
    uint32_t storedType = typeCode->second;
    // When the node type declares messages, a parameter it does not declare is dropped without an
    // error. With no declarations, messageName stays empty and the check below reports it.
    if (table != nullptr && !table->empty()) {
        const auto declared = table->find(parameter.name);
        if (declared == table->end()) {
            return;
        }
        const MessageDeclaration& declaration = declared->second;
        if (declaration.type == typeCode->second) {
            messageName = declaration.name;
        } else {
            // On a type mismatch, the plugin's version is compared with the node's version
            // attribute. The comparison runs only when that attribute parses as four numbers, the
            // type info is valid and the plugin reports a version that is not all zeros.
            std::string versionText;
            uint32_t described[4] = {0, 0, 0, 0};
            const NodeTypeInfo info = nodeFactory_->getNodeTypeInfo(nodeType);
            const uint32_t* plugin = info.version;
            const bool reported =
                plugin[0] != 0 || plugin[1] != 0 || plugin[2] != 0 || plugin[3] != 0;
            bool older = false;
            if (readAttribute(nodeElement, "version", versionText) &&
                readVersion(versionText, described) && info.valid && reported) {
                int differing = -1;
                for (int i = 0; i < 4 && differing < 0; ++i) {
                    if (plugin[i] != described[i]) {
                        differing = i;
                    }
                }
                if (differing >= 0 && plugin[differing] > described[differing]) {
                    older = true;
                } else if (plugin[3] != described[3]) {
                    errors.push_back("Plugin for node type '" + nodeType + "' is outdated. " +
                                     "The XML has been created from version " + versionText +
                                     ", your plugin reports version " + std::to_string(plugin[0]) +
                                     "." + std::to_string(plugin[1]) + "." +
                                     std::to_string(plugin[2]) + "." + std::to_string(plugin[3]) +
                                     ". " + "Please update the plugin. " + "(Found at line " +
                                     std::to_string(nodeElement->Row()) + ")");
                    return;
                }
            }
            if (!older) {
                const char* declaredName = messageTypeName(declaration.type);
                errors.push_back(formatString(
                    "Wrong type of parameter '%s' of node '%s': Expected %s, found %s.\nPlease "
                    "use <param name=\"%s\" value=\"...\" type=\"%s\"> in the XML file.",
                    parameter.name.c_str(), nodeType.c_str(), declaredName,
                    parameter.typeName.c_str(), parameter.name.c_str(), declaredName));
                return;
            }
            // For a description older than the plugin, the declared type replaces the written one,
            // so the value is converted as the plugin now expects.
            parameter.typeName = messageTypeName(declaration.type);
            storedType = declaration.type;
            messageName = declaration.name;
        }
    }
    if (messageName.empty()) {
        errors.push_back(formatString("Node '%s' does not have a parameter with name '%s'",
                                      nodeType.c_str(), parameter.name.c_str()));
        return;
    }
    // A literal value is converted to the stored type. When stored is false, nothing goes to the
    // store, yet the record below still keeps the parameter.
    if (parameter.dataSourceName.empty()) {
        boost::any value;
        bool stored = false;
        const ErrorValue converted = convertValue(storedType, parameter.value, value, stored);
        if (converted.isError()) {
            errors.push_back(converted.getMsg());
            return;
        }
        if (stored) {
            parameterStore_->setParameter(nodeId, NamedValue(messageName, value));
        }
    } else {
        // A data-source parameter is always treated as text. Its source comes from the plugin
        // registered for the node's type, and the raw value is stored.
        parameter.typeName = "string";
        DataSourcePluginManager* plugins =
            dataSourceFactory_ != nullptr ? dataSourceFactory_->plugins() : nullptr;
        DataSourcePluginInterface* plugin =
            plugins != nullptr ? plugins->getPlugin(nodeType) : nullptr;
        parameter.dataSource =
            plugin != nullptr ? plugin->createDataSource(nodeType, parameter) : nullptr;
        if (parameter.dataSource == nullptr) {
            errors.push_back("No DataSource plugin found for node '" + nodeType + "', parameter '" +
                             parameter.name + atLine(element));
        } else {
            parameterStore_->setParameter(nodeId, NamedValue(messageName, parameter.value));
        }
    }
    // A repeated name replaces the earlier record and releases that record's data source, so the
    // last <param> of a name wins and each name appears once.
    for (auto earlier = record.parameters.begin(); earlier != record.parameters.end(); ++earlier) {
        if (earlier->name == parameter.name) {
            if (earlier->dataSource != nullptr && dataSourceFactory_ != nullptr) {
                static_cast<void>(dataSourceFactory_->releaseDataSource(earlier->dataSource));
            }
            record.parameters.erase(earlier);
            break;
        }
    }
    record.parameters.push_back(parameter);
}

void ProcessorIpGraph::readConnection(const TiXmlElement* element, const std::string& nodeName,
                                      NodeRecord& record, std::vector<std::string>& errors) {
    std::string parentName;
    if (!readAttribute(element, "parent", parentName)) {
        errors.push_back("Node '" + nodeName +
                         "' has a <connection> element without parent attribute" + atLine(element));
    }
    // The connection is stored with whatever the lookup gives.
    const auto parent = findNodeIdByName(nodes_, parentName);
    std::string outPort;
    std::string inPort;
    // Ports default to "out" on the parent and "in" on this node.
    if (!readAttribute(element, "outport", outPort)) {
        outPort = "out";
    }
    if (!readAttribute(element, "inport", inPort)) {
        inPort = "in";
    }
    record.connections.emplace_back(parent.first, outPort, inPort);
}

void ProcessorIpGraph::readLumalu(const TiXmlElement* element, std::vector<std::string>& errors) {
    std::string setName;
    if (!readAttribute(element, "name", setName)) {
        errors.push_back("Found lumalu with no name attribute at line " +
                         std::to_string(element->Row()));
        return;
    }
    std::string colormapName;
    // A colormap without a data child is reported, and one with empty data text is skipped without
    // an error.
    if (const TiXmlElement* colormap = element->FirstChildElement("colormap")) {
        const TiXmlElement* data = colormap->FirstChildElement("data");
        if (data == nullptr) {
            errors.push_back("Found colormap with no 'data' element at line " +
                             std::to_string(element->Row()));
        } else if (data->GetText() != nullptr && *data->GetText() != '\0') {
            const std::string text = data->GetText();
            Brovik::matrix<double> matrix(3, 3, Brovik::ImgAlignment(64, 16, 0, 8, 1),
                                          Oxel::Memory::StandardMemAllocator());
            matrix.zero();
            graph_numbers::NumberReader reader(text);
            int count = 0;
            double number = 0.0;
            // The first nine numbers fill the matrix row by row: number k goes to row k / 3 and
            // column k % 3, so the fifth number (k = 4) lands at (1, 1). Missing numbers stay
            // zero, and any beyond nine are ignored.
            while (count < 9 && reader.nextDouble(number)) {
                matrix(count / 3, count % 3) = number;
                ++count;
            }
            static_cast<void>(requireAttribute(colormap, "name", colormapName, errors));
            if (count < 9) {
                errors.push_back("Colormap '" + colormapName + "' holds " + std::to_string(count) +
                                 " of 9 numbers" + atLine(data));
            }
            // The offset stays 0 when the element is absent, empty, or does not start with a
            // number.
            float offset = 0.0f;
            if (const TiXmlElement* offsetElement = colormap->FirstChildElement("offset")) {
                if (offsetElement->GetText() != nullptr) {
                    const std::string offsetText = offsetElement->GetText();
                    graph_numbers::NumberReader offsetReader(offsetText);
                    double value = 0.0;
                    if (offsetReader.nextDouble(value)) {
                        offset = static_cast<float>(value);
                    }
                }
            }
            static_cast<void>(lumaluFactory_->addColormap(colormapName, matrix));
            static_cast<void>(lumaluFactory_->addOffset(colormapName, offset));
        }
    }
    std::string content;
    std::string preLutName;
    // An absent <lut1> counts as read with empty content, so nothing is added and preLutName stays
    // empty for defineSet.
    if (readLutData(element, "lut1", content, preLutName, errors) && !content.empty()) {
        std::array<PreLutRecord, 5> records;
        const long size = readLutEntries<double>(content, preLutName, records, errors);
        debug("size of lut 1: %ld", size);
        static_cast<void>(lumaluFactory_->addPreLut(preLutName, records));
    }
    // Cleared so that the first LUT's text cannot make the second look present.
    content.clear();
    std::string postLutName;
    if (readLutData(element, "lut2", content, postLutName, errors) && !content.empty()) {
        std::array<PostLutRecord, 5> records;
        const long size = readLutEntries<long>(content, postLutName, records, errors);
        debug("size of lut 2: %d", static_cast<int>(size));
        static_cast<void>(lumaluFactory_->addPostLut(postLutName, records));
        // Content that is not empty means readLutData found this child, so lut2 is not null here.
        const TiXmlElement* lut2 = element->FirstChildElement("lut2");
        if (const TiXmlElement* scaling = lut2->FirstChildElement("lutscaling")) {
            std::string minText;
            std::string maxText;
            // The scaling defaults to 0..65535 for any bound that is missing; a present bound is
            // read from its leading number.
            const double from = requireAttribute(scaling, "min", minText, errors)
                                    ? graph_numbers::leadingDouble(minText)
                                    : 0.0;
            const double to = requireAttribute(scaling, "max", maxText, errors)
                                  ? graph_numbers::leadingDouble(maxText)
                                  : 65535.0;
            static_cast<void>(lumaluFactory_->addScaling(postLutName, from, to));
        }
    }
    static_cast<void>(requireAttribute(element, "name", setName, errors));
    // The set is defined even when some of its parts failed, using whatever names were found,
    // possibly empty ones.
    static_cast<void>(lumaluFactory_->defineSet(setName, colormapName, preLutName, postLutName));
}

bool ProcessorIpGraph::readLutData(const TiXmlElement* element, const char* childName,
                                   std::string& content, std::string& lutName,
                                   std::vector<std::string>& errors) {
    const TiXmlElement* child = element->FirstChildElement(childName);
    if (child == nullptr) {
        // An absent child is not an error; content is left as the caller passed it.
        return true;
    }
    if (!requireAttribute(child, "name", lutName, errors)) {
        return false;
    }
    std::string path;
    if (!requireAttribute(child, "datafile", path, errors)) {
        return false;
    }
    const std::string line = std::to_string(child->Row());
    std::string resolved;
    int unresolved = 0;
    // A refused path names the rule it broke, and nothing is read.
    const std::string refused = resolveInside(dataFolder_, path, resolved, unresolved);
    if (!refused.empty()) {
        errors.push_back("Refused file " + path + " from line " + line + ": " + refused);
        return false;
    }
    // The system's reason is filled in first, so it is the message when the path did not resolve.
    // The read is also limited to kMaxLutDataFileBytes.
    std::string reason = std::strerror(unresolved);
    if (resolved.empty() ||
        RegularFile::readWhole(resolved, kMaxLutDataFileBytes, "a LUT data file", content,
                               reason) != RegularFile::Whole::Read) {
        errors.push_back("Could not open file " + path + " from line " + line + ": " + reason);
        return false;
    }
    debug("%s file %s with %ld bytes has been read", childName, path.c_str(),
          static_cast<long>(content.size()));
    return true;
}

void ProcessorIpGraph::readDataSources(const TiXmlElement* element,
                                       std::vector<std::string>& errors) {
    // Pairs are appended under the source's name, so a source named twice collects the pairs of
    // both. A parameter missing a name or value is reported and left out.
    for (const TiXmlElement* source = element->FirstChildElement("source"); source != nullptr;
         source = source->NextSiblingElement("source")) {
        std::string sourceName;
        if (!requireAttribute(source, "name", sourceName, errors)) {
            continue;
        }
        for (const TiXmlElement* param = source->FirstChildElement("param"); param != nullptr;
             param = param->NextSiblingElement("param")) {
            std::string name;
            std::string value;
            const bool hasName = requireAttribute(param, "name", name, errors);
            const bool hasValue = requireAttribute(param, "value", value, errors);
            if (hasName && hasValue && dataSourceTable_ != nullptr) {
                (*dataSourceTable_)[sourceName].emplace_back(name, value);
            }
        }
    }
}

ErrorValue ProcessorIpGraph::buildGraph() {
    // The edges are rebuilt from the records on every call.
    graph_.clear();
    ErrorValue result;
    for (auto& entry : nodes_) {
        NodeRecord& record = *entry.second;
        for (auto conn = record.connections.begin(); conn != record.connections.end(); ++conn) {
            // A connection to a node that does not exist is removed, and the build stops at once
            // with that error, which does not get the extra message below.
            if (findRecord(conn->parent) == nullptr) {
                const ErrorValue missing(
                    "buildGraph: Node %s has connection to non-exisiting node %s (%s).",
                    entry.first.toString().c_str(), conn->parent.toString().c_str(),
                    conn->parent.getInstanceName().c_str());
                record.connections.erase(conn);
                error("buildGraph: %s", missing.getMsg().c_str());
                return missing;
            }
            // When connecting fails, that connection is removed and the rest of this node's
            // connections are skipped, but other nodes still connect.
            const ErrorValue connected = connectNodes(record.node.get(), *conn);
            if (connected.isError()) {
                record.connections.erase(conn);
                error("buildGraph: %s", connected.getMsg().c_str());
                // A later success must not hide it.
                if (!result.isError()) {
                    result = connected;
                }
                break;
            }
        }
    }
    if (result.isError()) {
        // The extra message is added only to a failed connect; the first such failure is the one
        // returned.
        static_cast<void>(result.addMessage("Error building graph"));
    }
    return result;
}
