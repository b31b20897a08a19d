#pragma once
// The published parameter table: the order and names in which hosts see the
// automatable parameters. By default the published order is the engine's own;
// a table text (the engine's getPublishedParamsText, compiled into the
// product) can fix another order and other names, so host automation keeps
// pointing at the same parameters across versions.
//
// Text revisions:
//   1  one entry per line: <published index>:<module>:<parameter>"<name>"
//      (at most 63 characters of a line count; other lines are ignored); an
//      empty name leaves the parameter its own.
//
// Each published index and each parameter is assigned once: a second line
// naming either is reported and ignored. Published indexes the text leaves
// open take the parameters it leaves open, both in ascending order.
//
// The product's table is data/com.z-ka.Velorin.publicparams.txt, compiled
// in: hosts store automation by published index, so once published an index
// stays with its parameter, and a parameter added later takes the next index
// after the last, wherever it stands in the engine's order. No file is read
// at run time, so no data folder found or missing moves an id. composeText
// writes such a text.
//
// Also here: the controller layout records (page, section, parameter) that
// the engine serves the plug-in adapters for hardware-controller pages.
//
// Threads: built once on the engaging thread (init, createCrossReference),
// then read from any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/params/OX_ParaMan.h"

class OX_EngineServices;
struct ParamInfo;

class ParamTableItem : public OX_Object {
public:
    int32_t publishedIndex = -1;  // -1: none yet
    int32_t defaultIndex = 0;
    char name[24] = {};       // published name, at most 23 characters
    char reference[24] = {};  // "<module>:<parameter>" once assigned
    int32_t assignedIndex = -1;
    int32_t internalIndex = -1;
};

class CustomParamTable : public OX_Object, public OX_PublishedParamSource {
public:
    static constexpr int32_t kNameChars = 23;
    static constexpr int32_t kMaxLineChars = 63;

    // One line of the file, as read.
    struct Line {
        int32_t published = -1;
        char module[16] = {};
        char parameter[64] = {};
        char name[kNameChars + 1] = {};
        bool hasTarget = false;  // the target had a ':' among its first 8 characters
    };

    CustomParamTable() = default;
    ~CustomParamTable() override;
    CustomParamTable(const CustomParamTable&) = delete;
    CustomParamTable& operator=(const CustomParamTable&) = delete;

    const char* getName() override { return "CustomParamTable"; }

    // Sizes the table for the engine's published parameters, each item
    // unassigned with its default index and the parameter's long name.
    void init(OX_EngineServices* engine);
    // Completes the table from a table text of `length` bytes (null or
    // empty: the engine's own order).
    void crossReferenceText(OX_EngineServices* engine, const char* text, size_t length);

    // publishedToInternal; out of range logs and gives 0.
    int32_t getInternalIDFromPublished(int32_t publishedIndex) override;
    // The published name; out of range logs and gives null.
    const char* getPublishedName(int32_t publishedIndex) override;

    int32_t getCount() const { return count; }
    int32_t getMovedCount() const { return moved; }
    const ParamTableItem* getItem(int32_t i) const {
        return i >= 0 && i < count ? &items[static_cast<size_t>(i)] : nullptr;
    }
    int32_t getDefaultFromPublished(int32_t publishedIndex) const {
        return publishedIndex >= 0 && publishedIndex < count ? publishedToDefault[publishedIndex] : -1;
    }

    // Reads one line; false unless it gives index, target and name.
    static bool scanLine(const char* line, Line* out);
    // One line of the file: <published>:<module>:<parameter>"<name>".
    static std::string formatLine(int32_t published, const char* module, const char* parameter, const char* name);
    // The file for `engine` that keeps what `existing` (a file's text, may
    // be empty) gives: each of its lines that names a published parameter
    // keeps its index and its name; every published parameter it does not
    // name follows, in the engine's order, from the index after its highest,
    // with an empty name (the parameter keeps its own). A line naming no
    // published parameter is left out and, with `dropped`, listed there.
    static std::string composeText(OX_EngineServices* engine, const std::string& existing,
                                   std::vector<std::string>* dropped = nullptr);

private:
    void release();
    void assign(OX_EngineServices* engine, int32_t published, int32_t item, const ParamInfo& info, const char* name);
    void fillGaps(OX_EngineServices* engine);

    int32_t count = 0;
    std::vector<ParamTableItem> items;
    int32_t* publishedToDefault = nullptr;   // tagged allocation, count entries
    int32_t* publishedToInternal = nullptr;  // tagged allocation, count entries
    int32_t moved = 0;
};

// --- controller layout ---------------------------------------------------------------

class OX_ControllerLayoutParameter {
public:
    OX_ControllerLayoutParameter(std::string parameterName, ParamInfo* info)
        : name(std::move(parameterName)), parameter(info) {}
    virtual ~OX_ControllerLayoutParameter() = default;
    const std::string& getName() const { return name; }
    // The bound parameter, null for an empty slot.
    ParamInfo* getParamInfo() const { return parameter; }

private:
    std::string name;
    ParamInfo* parameter = nullptr;
};

class OX_ControllerLayoutPageSection {
public:
    explicit OX_ControllerLayoutPageSection(std::string sectionName) : name(std::move(sectionName)) {}
    virtual ~OX_ControllerLayoutPageSection() = default;
    const std::string& getName() const { return name; }
    std::vector<OX_ControllerLayoutParameter>& getParameters() { return parameters; }
    const std::vector<OX_ControllerLayoutParameter>& getParameters() const { return parameters; }

private:
    std::string name;
    std::vector<OX_ControllerLayoutParameter> parameters;
};

class OX_ControllerLayoutPage {
public:
    explicit OX_ControllerLayoutPage(std::string pageName) : name(std::move(pageName)) {}
    const std::string& getName() const { return name; }
    std::vector<OX_ControllerLayoutPageSection>& getSections() { return sections; }
    const std::vector<OX_ControllerLayoutPageSection>& getSections() const { return sections; }

private:
    std::string name;
    std::vector<OX_ControllerLayoutPageSection> sections;
};
