/*
 * Translates dotted names from scripts into positions in the parameter manager's global table,
 * either ahead of time or on the spot. resolveObject does the string work once: it cuts the name,
 * finds the modules, probes numbered parameter families and stores first index, count and stride
 * in an accessor. When compiled code later reads or writes, that accessor works out the index from
 * its subscripts without searching names. getValue, setValue and callObjectMethod instead look the
 * name up on each call. These paths share the component buffers filled by split, so they hold the
 * load lock while using them; the accessors take no lock.
 */
#include "OrvexFrame/script/ParamKeyWords.h"

#include <charconv>
#include <cstring>

#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/script/OX_ScriptLog.h"
#include "OrvexFrame/std/OX_Scan.h"

using namespace OX_Script;

namespace {

// A bounded name builder for the lookups ("Filt" + 2, "Att" + 1 + " Time").
struct Name {
    // Room for the longest lookup name: two components of up to 31 characters, a space and up to
    // three digits stay well below the 95 usable characters, so the silent cut in add does not
    // shorten a name built in this code.
    char text[96];
    int len = 0;
    Name() { text[0] = 0; }
    Name& add(const char* s) {
        while (*s && len < static_cast<int>(sizeof text) - 1) text[len++] = *s++;
        text[len] = 0;
        return *this;
    }
    // to_chars writes no terminator, so one byte of the buffer is kept back for it; an int needs
    // at most 11 characters including the sign.
    Name& add(int v) {
        char digits[16];
        auto r = std::to_chars(digits, digits + sizeof digits - 1, v);
        *r.ptr = 0;
        return add(digits);
    }
};

// A trailing '@' marks a component that was written with a subscript. The length test keeps an
// empty component from being read one byte before its start.
bool endsWithAt(const char* s) {
    size_t n = std::strlen(s);
    return n > 0 && s[n - 1] == '@';
}

void stripAt(char* s) {
    size_t n = std::strlen(s);
    if (n > 0 && s[n - 1] == '@') s[n - 1] = 0;
}

// Attribute words of a parameter; -1 for another word.
int parameterAttribute(const char* w) {
    if (!std::strcmp(w, "type")) return ParamKeyWords::kType;
    if (!std::strcmp(w, "id")) return ParamKeyWords::kId;
    if (!std::strcmp(w, "min")) return ParamKeyWords::kMin;
    if (!std::strcmp(w, "max")) return ParamKeyWords::kMax;
    if (!std::strcmp(w, "moduleID")) return ParamKeyWords::kModuleId;
    if (!std::strcmp(w, "modSource")) return ParamKeyWords::kModSource;
    return -1;
}

// These attributes are whole numbers whatever the parameter's kind is, so their accessors can be
// marked as integer without looking at a descriptor.
bool intAttribute(int attribute) {
    return attribute == ParamKeyWords::kType || attribute == ParamKeyWords::kId ||
           attribute == ParamKeyWords::kModuleId || attribute == ParamKeyWords::kModSource;
}

bool isModSource(const OX_ScriptParamDesc& d) {
    return d.kind == ParamInfo::kInteger && (d.flags & ParamInfo::kFlagModSource) &&
           !(d.flags & (ParamInfo::kFlagPreferredDefault | ParamInfo::kFlagDefaultSource));
}

// Shared reads of the two parameter accessors.
int readInt(OX_ParamBinding* mgr, int p, int attribute);
// readFloat and readInt hand each other the attributes they don't serve themselves: value, min and
// max are answered here, the other four in readInt. Between them they cover the whole enum, which
// is what ends the recursion. An attribute of -1 would bounce back and forth without end, so
// resolveObject must reject or replace it before it builds an accessor.
float readFloat(OX_ParamBinding* mgr, int p, int attribute) {
    OX_ScriptParamDesc d;
    if (p < 0 || !mgr->getParamDesc(p, d)) return 0.f;
    switch (attribute) {
        case ParamKeyWords::kValue: return mgr->getParameterValue(p);
        case ParamKeyWords::kMin: return d.minValue;
        case ParamKeyWords::kMax: return d.maxValue;
        default: return static_cast<float>(readInt(mgr, p, attribute));
    }
}
int readInt(OX_ParamBinding* mgr, int p, int attribute) {
    OX_ScriptParamDesc d;
    // A subscript that selects nothing arrives as -1 and reads as 0, so a script carries on
    // instead of failing.
    if (p < 0 || !mgr->getParamDesc(p, d)) return 0;
    switch (attribute) {
        case ParamKeyWords::kType: return d.kind;
        case ParamKeyWords::kId: return d.paramID;
        case ParamKeyWords::kModuleId: return d.moduleId;
        case ParamKeyWords::kModSource: return isModSource(d) ? 1 : 0;
        default: return floatToInt(readFloat(mgr, p, attribute));
    }
}

class OX_GlobalProperty : public OXM_ObjectProperty {
public:
    OX_GlobalProperty(int kind, OX_ParamBinding* mgr) : kind_(kind), mgr_(mgr) {
        intResult = 1;
        flag = 1;
    }
    // The manager is asked on each read, so the script sees the current count and not the one from
    // load time.
    int getInt(OX_PScript*) override { return kind_ == 0 ? mgr_->getNumModules() : mgr_->getNumParameters(); }
    float getFloat(OX_PScript* m) override { return static_cast<float>(getInt(m)); }

private:
    int kind_;
    OX_ParamBinding* mgr_;
};

// The value or one attribute of a parameter picked by up to three subscripts: indexValues[0] for
// the module, [1] for the parameter and [2] for the sub-parameter. Members of a family are reached
// by base plus stride, so they have to lie evenly spaced in the global table.
class OX_ParamProperty : public OXM_ObjectProperty {
public:
    int moduleCount = 1;
    int paramCount = 1;
    int paramStride = 0;
    int subCount = 0;
    int subStride = 0;
    // Set for Global.Parameter@: the subscript is then a zero-based global index, and strides and
    // modules play no part.
    bool direct = false;
    int attribute = ParamKeyWords::kValue;
    // Global index of the first family member in each selected module. A negative entry marks a
    // module without that parameter, and resolve answers -1 for it.
    int bases[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    OX_ParamBinding* mgr = nullptr;
    int logLevel = kLogNormal;

    explicit OX_ParamProperty(OX_ParamBinding* m) : mgr(m) { flag = 1; }

    // The selected parameter's global index, or -1.
    int resolve() const {
        int p;
        if (direct) {
            int r = indexValues[1];
            if (r < 0 || r >= paramCount) return -1;
            p = bases[0] + r;
        } else {
            // Turns a one-based subscript into a zero-based offset. Zero and negative values mean
            // the first member, and a dimension with fewer than two members ignores its subscript.
            // With a count of 4, subscripts 0 and 1 give 0, 4 gives 3 and 5 gives -1.
            auto pick = [&](int value, int count, const char* what) {
                if (count < 2) return 0;
                int i = value <= 0 ? 0 : value - 1;
                OX_SCRIPT_LOG(logLevel, kLogTrace, what, i);
                return i < count ? i : -1;
            };
            int mi = pick(indexValues[0], moduleCount, "ModuleIndex %d!\n");
            int pi = pick(indexValues[1], paramCount, "ParamIndex %d!\n");
            int si = pick(indexValues[2], subCount, "SubParamIndex %d!\n");
            if (mi < 0 || pi < 0 || si < 0 || mi >= 8 || bases[mi] < 0) return -1;
            // With base 40, stride 6 and subStride 2, parameter subscript 3 and sub-parameter
            // subscript 2 give 40 + 2 * 6 + 1 * 2 = 54. The strides were measured in the first
            // module and are applied to the others too, so their parameters must be laid out
            // alike.
            p = bases[mi] + pi * paramStride + si * subStride;
        }
        // The table size is checked again at run time, because the base and strides were fixed
        // when the name was resolved.
        return p >= 0 && p < mgr->getNumParameters() ? p : -1;
    }

    int getInt(OX_PScript*) override { return readInt(mgr, resolve(), attribute); }
    float getFloat(OX_PScript*) override { return readFloat(mgr, resolve(), attribute); }
    // Both setters meet in setFloat so that the checks exist once; whole numbers beyond 2^24 may
    // be rounded on the way.
    void setInt(int value) override { setFloat(static_cast<float>(value)); }
    void setFloat(float value) override {
        // Only the plain value can be written. A write to an attribute such as min is dropped
        // without a message, as is one whose subscript selects nothing or whose parameter is of
        // kind 3 or 4.
        if (attribute != ParamKeyWords::kValue) return;
        int p = resolve();
        OX_ScriptParamDesc d;
        if (p < 0 || !mgr->getParamDesc(p, d) || d.kind == 3 || d.kind == 4) return;
        if (d.kind == 5) {
            // A parameter reference may only point at a modulation target.
            float v = value < d.minValue ? d.minValue : value > d.maxValue ? d.maxValue : value;
            OX_ScriptParamDesc target;
            // The clamped value is itself a global parameter index. If it names no parameter, or
            // one that is not a continuous modulation target, the write is dropped and the old
            // reference stays.
            if (!mgr->getParamDesc(floatToInt(v), target) || target.kind != ParamInfo::kContinuous ||
                !(target.flags & ParamInfo::kFlagModTarget))
                return;
            value = v;
        }
        // Tested on the descriptor fetched for this very write, so a flag that changes after the
        // script was loaded still takes effect.
        if ((d.flags & (ParamInfo::kFlagPresetOnly | ParamInfo::kFlagExcluded | ParamInfo::kFlagsNeverSaved)) ||
            (d.flags2 & ParamInfo::kFlag2NoScript))
            return;
        OX_SCRIPT_LOG(logLevel, kLogNormal, "setting Parameter %d (%s) to %.2f\n", d.paramID, d.longName,
                      static_cast<double>(value));
        mgr->setParameterValue(p, value);
    }
};

// Modules chosen by index at run time: any module ("Module@") or a member
// of a family.
struct ModuleSelection {
    int count = 0;
    int modules[8] = {};

    // The subscript counts from zero for "any module" but from one for a family, where 0 also
    // means the first member. With three members, 0 and 1 give modules[0], 3 gives modules[2] and
    // 4 gives -1.
    int resolve(OX_ParamBinding* mgr, int r) const {
        if (count > 0 && modules[0] == -1) return r >= 0 && r < mgr->getNumModules() ? r : -1;
        if (r < 0 || r > count) return -1;
        return r <= 1 ? modules[0] : modules[r - 1];
    }

    // "Name@" selects the numbered modules Name1, Name2, ... up to the first
    // missing one (at most 8).
    void addNumbered(OX_ParamBinding* mgr, const char* family) {
        char base[32];
        // The family name comes from a component buffer that holds at most 31 characters and a
        // terminator, so it fits.
        std::strcpy(base, family);
        stripAt(base);
        for (int k = 1; k <= 8; ++k) {
            Name mn;
            mn.add(base).add(k);
            int idx = mgr->findModuleIndex(mn.text);
            // An index of 0 ends the family just like a miss, so numbering has to start at 1 and
            // have no gaps: with Filt1, Filt2 and Filt4 present, only the first two are selected.
            if (idx < 1) break;
            modules[count++] = idx;
        }
    }
};

class OX_AnyModuleProperty : public OXM_ObjectProperty {
public:
    // The selection is copied, since the one passed in is a local of resolveObject and is gone
    // before the script runs.
    OX_AnyModuleProperty(int attr, const ModuleSelection& sel, OX_ParamBinding* m) : attribute_(attr), sel_(sel), mgr_(m) {
        intResult = 1;
        flag = 1;
    }
    int getInt(OX_PScript*) override {
        int m = sel_.resolve(mgr_, indexValues[0]);
        if (m < 0) {
            OX_STD::print("NO MODULE FOUND! %d\n", static_cast<int>(indexValues[0]));
            return 0;
        }
        // The codes are the ones resolveObject assigns: 0 for "active", 1 for "id", and 2 for
        // "numParameters".
        switch (attribute_) {
            case 0: return mgr_->isModuleEnabled(m) ? 1 : 0;
            case 1: return mgr_->getModuleObjectId(m);
            default: return mgr_->countModuleParameters(m);
        }
    }
    float getFloat(OX_PScript* p) override { return static_cast<float>(getInt(p)); }

private:
    int attribute_;
    ModuleSelection sel_;
    OX_ParamBinding* mgr_;
};

// Reaches any parameter of a selected module by position. Which parameter it will be is unknown
// until the script runs, so only the attributes that are whole numbers by nature are marked as
// integer; value, min and max count as float.
class OX_AnyParamProperty : public OXM_ObjectProperty {
public:
    OX_AnyParamProperty(int attr, const ModuleSelection& sel, OX_ParamBinding* m, int level)
        : attribute_(attr), sel_(sel), mgr_(m), logLevel_(level) {
        intResult = intAttribute(attr) ? 1 : 0;
        flag = 1;
    }
    int resolve() const {
        int m = sel_.resolve(mgr_, indexValues[0]);
        if (m < 0) return -1;
        int count = mgr_->countModuleParameters(m);
        int r = indexValues[1];
        // Zero-based within the module, unlike the family subscripts of OX_ParamProperty. For a
        // module at offset 30 with 12 parameters, 0 to 11 give 30 to 41 and 12 selects nothing.
        if (r < 0 || r >= count) return -1;
        int p = mgr_->getModuleParameterOffset(m) + r;
        if (logLevel_ >= kLogTrace) {
            OX_ScriptParamDesc d;
            mgr_->getParamDesc(p, d);
            OX_STD::print("Module '%s' has %d Params, %d is '%s'\n", mgr_->getModuleName(m), count, p, d.longName);
        }
        return p >= 0 && p < mgr_->getNumParameters() ? p : -1;
    }
    int getInt(OX_PScript*) override { return readInt(mgr_, resolve(), attribute_); }
    float getFloat(OX_PScript*) override { return readFloat(mgr_, resolve(), attribute_); }
    void setInt(int value) override { setFloat(static_cast<float>(value)); }
    void setFloat(float value) override {
        // As in OX_ParamProperty, attributes are read-only and a write that cannot be placed is
        // dropped silently.
        if (attribute_ != ParamKeyWords::kValue) return;
        int p = resolve();
        OX_ScriptParamDesc d;
        if (p < 0 || !mgr_->getParamDesc(p, d) || d.kind == 3 || d.kind == 4) return;
        if (d.flags & ParamInfo::kFlagsNeverSaved) return;
        mgr_->setParameterValue(p, value);
    }

private:
    int attribute_;
    ModuleSelection sel_;
    OX_ParamBinding* mgr_;
    int logLevel_;
};

}  // namespace

ParamKeyWords::ParamKeyWords(OX_ParamBinding* manager) : manager_(manager) {}
ParamKeyWords::~ParamKeyWords() = default;

int ParamKeyWords::split(const char* name) {
    // Emptying all buffers first lets callers compare C[1] or C[2] without checking the component
    // count: a part that is absent reads as an empty string and not as a leftover of the previous
    // name.
    for (auto& c : components_) c[0] = 0;
    int dots = 0, comp = 0, len = 0;
    bool fits = true;
    for (const char* s = name; *s; ++s) {
        if (*s == '.') {
            ++dots;
            // Once the buffers run out, each further dot restarts the last one, so only the text
            // after the final dot survives there.
            if (dots >= kComponents) {
                OX_STD::print("Eeeek, more than 7 dots in an Object. That doesn't work here/n");
                comp = kComponents - 1;
            } else {
                comp = dots;
            }
            len = 0;
            components_[comp][0] = 0;
            continue;
        }
        // A component may have 31 characters, which leaves one byte for the terminator. One
        // character more makes the whole name answer 0, which callers treat as not found.
        if (len >= 31) {
            fits = false;  // a longer component could only match by accident
            continue;
        }
        components_[comp][len++] = *s;
        components_[comp][len] = 0;
    }
    if (!fits) return 0;
    // "Env1.Att.Time" has two dots and answers 3. An empty name answers 1 with an empty first
    // component.
    return dots + 1 < kComponents ? dots + 1 : kComponents;
}

// Counts the members of a numbered family by asking for 1, 2, 3 and so on until a name is missing.
// If Sel1 to Sel3 sit at 20, 23 and 26 and there is no Sel4, the count is 3, first is 20 and
// stride is 3. The stride comes from the first two members alone; later ones are taken to follow
// at the same distance.
int ParamKeyWords::probe(int module, const char* format, const char* a, const char* b, int& first, int& stride) {
    // format: which part gets the number: 'A' "a<k> b", 'B' "a b<k>", 'C' "a<k> b1", 'D' "a1 b<k>", 'P' "a<k>".
    int count = 0;
    int second = -1;
    first = -1;
    for (int k = 1; k <= 256; ++k) {
        Name n;
        switch (*format) {
            case 'A': n.add(a).add(k).add(" ").add(b); break;
            case 'B': n.add(a).add(" ").add(b).add(k); break;
            case 'C': n.add(a).add(k).add(" ").add(b).add("1"); break;
            case 'D': n.add(a).add("1 ").add(b).add(k); break;
            default: n.add(a).add(k); break;
        }
        int idx = manager_->findParameterIndex(module, n.text);
        // Index 0 counts as a miss here, so callers can take first >= 1 as proof that the family
        // has a member.
        if (idx < 1) break;
        if (k == 1) first = idx;
        if (k == 2) second = idx;
        ++count;
    }
    stride = count >= 2 ? second - first : 0;
    return count;
}

OXM_ObjectAccessor* ParamKeyWords::findObject(const char* name) { return resolveObject(name); }
OX_AudioObjectMethod* ParamKeyWords::findObjectMethod(const char* name) { return resolveMethod(name); }

OXM_ObjectAccessor* ParamKeyWords::resolveObject(const char* name) {
    // The lock has to span the whole function, because C points into the shared component buffers.
    // It is recursive, so a thread that already holds it can enter.
    std::lock_guard<std::recursive_mutex> lock(loadMutex());
    int n = split(name);
    if (n == 0) return nullptr;
    char (*C)[32] = components_;

    // Modules.
    ModuleSelection sel;
    bool anyModule = false;
    if (endsWithAt(C[0])) {
        OX_SCRIPT_LOG(logLevel, kLogTrace, "found Object Array: %s\n", C[0]);
        if (!std::strcmp(C[0], "Module@")) {
            anyModule = true;
            // The -1 is the marker ModuleSelection::resolve looks for; the count of 1 carries it
            // past the empty-selection test below.
            sel.modules[0] = -1;
            sel.count = 1;
        } else {
            sel.addNumbered(manager_, C[0]);
        }
    } else {
        int m = manager_->findModuleIndex(C[0]);
        if (m >= 0) sel.modules[sel.count++] = m;
        // "Global" names are tried before the selection is judged, as they need no module. One
        // that matches none of these words goes on as an ordinary module name.
        if (!std::strcmp(C[0], "Global") && n >= 2) {
            OXM_ObjectAccessor* acc = nullptr;
            if (!std::strcmp(C[1], "numModules")) acc = new OX_GlobalProperty(0, manager_);
            if (!std::strcmp(C[1], "numParameters")) acc = new OX_GlobalProperty(1, manager_);
            if (!std::strcmp(C[1], "Parameter@")) {
                int attribute = kValue;
                if (n == 3) {
                    attribute = parameterAttribute(C[2]);
                    if (attribute < 0) return nullptr;
                }
                auto* p = new OX_ParamProperty(manager_);
                p->direct = true;
                // The upper bound for the subscript is fixed at this moment; resolve also compares
                // with the current table size.
                p->paramCount = manager_->getNumParameters();
                p->paramStride = 1;
                p->bases[0] = 0;
                p->attribute = attribute;
                p->intResult = intAttribute(attribute) ? 1 : 0;
                p->logLevel = logLevel;
                acc = p;
            }
            if (acc) {
                pushKeyword(acc);
                return acc;
            }
        }
    }
    if (sel.count == 0) return nullptr;

    // Attribute and parameter form.
    int attribute = kValue;
    bool sub = false;
    // From here the number of components decides the meaning: two are a module attribute or a
    // parameter, three add an attribute or a sub-parameter, and four are a sub-parameter with an
    // attribute, as in "Env1.Att.Time.max".
    bool anyParameter = !std::strcmp(C[1], "Parameter@");
    if (n == 4) {
        OX_SCRIPT_LOG(logLevel, kLogTrace, "woah, numStrings == 4\n");
        if (anyModule || anyParameter) {
            OX_STD::print("Cannot directly access parameters of Module[] or Parameter[]/n");
            return nullptr;
        }
        sub = true;
        attribute = parameterAttribute(C[3]);
        if (attribute < 0) return nullptr;
    } else if (n == 2) {
        // The module words win over parameter names, so a parameter called "active" or "id" is not
        // reachable in this two-part form.
        int moduleAttribute = !std::strcmp(C[1], "active") ? 0 : !std::strcmp(C[1], "id") ? 1
                              : !std::strcmp(C[1], "numParameters") ? 2 : -1;
        if (moduleAttribute >= 0) {
            auto* acc = new OX_AnyModuleProperty(moduleAttribute, sel, manager_);
            pushKeyword(acc);
            return acc;
        }
    } else {
        OX_SCRIPT_LOG(logLevel, kLogTrace, "woah, numStrings = %d\n", n);
        if (n == 1) return nullptr;
        attribute = parameterAttribute(C[2]);
        // Attribute words are tried first: "Osc1.Vol.min" is the minimum of Vol, while
        // "Env1.Att.Time" has no attribute word at the end and so becomes the value of the
        // sub-parameter "Att Time".
        if (n == 3 && attribute < 0) {
            if (anyParameter) return nullptr;
            sub = true;
            attribute = kValue;
        }
        if (n >= 5 && attribute < 0) return nullptr;
    }

    if (anyParameter) {
        auto* acc = new OX_AnyParamProperty(attribute, sel, manager_, logLevel);
        pushKeyword(acc);
        return acc;
    }
    // The name lookups below need the index of a real module, but modules[0] is -1 here, so
    // "Module@" goes no further than module attributes and Parameter@.
    if (anyModule) {
        if (sub) OX_STD::print("Cannot directly access parameters of Module[]/n");
        return nullptr;
    }

    // The parameters, in the first module of the selection.
    int module = sel.modules[0];
    int first = -1, stride = 0, count = 0, subCount = 0, subStride = 0;
    // The full name of the family's first member, kept so that the same parameter can be looked up
    // in the other modules.
    Name used;
    if (sub) {
        OX_SCRIPT_LOG(logLevel, kLogTrace, "%s must be subparametized\n", name);
        bool fam1 = endsWithAt(C[1]), fam2 = endsWithAt(C[2]);
        char c1[32], c2[32];
        std::strcpy(c1, C[1]);
        std::strcpy(c2, C[2]);
        stripAt(c1);
        stripAt(c2);
        if (fam1 && fam2) {
            // Both parts are numbered, so two probes measure a grid from its first member. If
            // "Att1 Time1" is at 10, "Att2 Time1" at 14 and "Att1 Time2" at 11, stride is 4 and
            // subStride is 1, and subscripts 2 and 2 reach 15.
            count = probe(module, "C", c1, c2, first, stride);
            int subFirst = -1;
            // subFirst is not needed afterwards: both probes begin with the same name, so first
            // already holds that index.
            subCount = probe(module, "D", c1, c2, subFirst, subStride);
            used.add(c1).add("1 ").add(c2).add("1");
        } else if (fam1) {
            count = probe(module, "A", c1, c2, first, stride);
            used.add(c1).add("1 ").add(c2);
        } else if (fam2) {
            // Only the second part is numbered, so the family goes into the sub-parameter
            // dimension and the parameter dimension shrinks to a single entry whose subscript is
            // ignored.
            subCount = probe(module, "B", c1, c2, first, subStride);
            count = first >= 1 ? 1 : 0;
            used.add(c1).add(" ").add(c2).add("1");
        } else {
            used.add(c1).add(" ").add(c2);
            first = manager_->findParameterIndex(module, used.text);
            if (first < 0) return nullptr;
            count = 1;
        }
    } else if (endsWithAt(C[1])) {
        OX_SCRIPT_LOG(logLevel, kLogTrace, "found Object Param Array: %s\n", C[1]);
        char c1[32];
        std::strcpy(c1, C[1]);
        stripAt(c1);
        count = probe(module, "P", c1, "", first, stride);
        used.add(c1).add("1");
    } else {
        used.add(C[1]);
        first = manager_->findParameterIndex(module, used.text);
        if (first < 0) return nullptr;
        count = 1;
    }
    // Leaves before anything is allocated when a family turned out to be empty.
    if (count == 0 || first < 0) return nullptr;

    OX_SCRIPT_LOG(logLevel, kLogTrace, "found %d x %s, striding %d [%d x %d], in %d * %s\n", count, used.text, stride,
                  subCount, subStride, sel.count, C[0]);
    auto* p = new OX_ParamProperty(manager_);
    p->moduleCount = sel.count;
    p->paramCount = count;
    p->paramStride = stride;
    p->subCount = subCount;
    p->subStride = subStride;
    p->attribute = attribute;
    p->bases[0] = first;
    // A module that lacks the parameter keeps its place with a negative base, so the subscripts of
    // the modules after it do not shift.
    for (int k = 1; k < sel.count; ++k) p->bases[k] = manager_->findParameterIndex(sel.modules[k], used.text);
    OX_ScriptParamDesc d;
    // The result type is settled now, from the first member alone, and holds for the whole family.
    // For kinds 0 and 5, value, min and max are read as integers.
    bool intValue = manager_->getParamDesc(first, d) && (d.kind == 0 || d.kind == 5);
    p->intResult = intAttribute(attribute) || ((attribute == kValue || attribute == kMin || attribute == kMax) && intValue);
    p->logLevel = logLevel;
    pushKeyword(p);
    return p;
}

OX_AudioObjectMethod* ParamKeyWords::resolveMethod(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(loadMutex());
    int n = split(name);
    // A method name needs at least a module and a method component.
    if (n < 2) return nullptr;
    int dots = n - 1;
    char (*C)[32] = components_;
    ModuleSelection sel;
    if (endsWithAt(C[0])) {
        sel.addNumbered(manager_, C[0]);
    } else {
        int m = manager_->findModuleIndex(C[0]);
        if (m >= 0) sel.modules[sel.count++] = m;
    }
    if (sel.count == 0) return nullptr;
    // The first selected module decides which method is created; the loop below then lists all
    // selected modules in it, up to kMaxModules. A null answer means the name is no method.
    OX_AudioObjectMethod* method = manager_->createObjectMethod(sel.modules[0], C[1], dots);
    if (!method) return nullptr;
    method->flag = 1;
    method->moduleCount = 0;
    for (int k = 0; k < sel.count && k < OX_AudioObjectMethod::kMaxModules; ++k) {
        OX_SCRIPT_LOG(logLevel, kLogTrace, "Adding to OX_AudioObjectMethod: '%s'\n",
                      manager_->getModuleName(sel.modules[k]));
        method->modules[method->moduleCount++] = sel.modules[k];
    }
    // A signature that does not fit its field would be read past its end.
    method->signature[sizeof method->signature - 1] = 0;
    pushKeyword(method);
    return method;
}

int ParamKeyWords::getParsePosition() { return manager_->getParsePosition(); }
void ParamKeyWords::setParsePosition(int position) { manager_->setParsePosition(position); }

namespace {

// "Parameter<n>" names a global parameter index; 0 when the name has
// another form, -1 for "Parameter0" or a number outside the table.
int numberedParameter(OX_ParamBinding* mgr, const char* c1) {
    if (std::strncmp(c1, "Parameter", 9) != 0 || c1[9] == 0) return 0;
    int p = 0;
    OX_STD::SScanf(c1 + 9, "%d", &p);
    // p starts at 0, so a suffix from which no number is stored, as well as "Parameter0", is
    // refused. The number is a global index, not a position within the module named before the
    // dot.
    if (p <= 0 || p >= mgr->getNumParameters()) return -1;
    return p;
}

}  // namespace

// A true result does not prove that the name exists: one that matches no module and is not a
// Modulator name yields 1, and so does a parameter or third word that is not found. False is left
// for names that don't fit, numbers outside the table and unknown modulators.
bool ParamKeyWords::getValue(const char* name, float* result) {
    std::lock_guard<std::recursive_mutex> lock(loadMutex());
    float dummy = 0.f;
    // Callers may pass null when they only want the return value.
    if (!result) result = &dummy;
    int n = split(name);
    if (n == 0) return false;
    char (*C)[32] = components_;
    const char* parts[kComponents];
    // These pointers lead into the shared buffers and hold only until the next split.
    for (int k = 0; k < kComponents; ++k) parts[k] = C[k];
    int m = manager_->findModuleIndex(C[0]);
    if (m >= 0) {
        // By name, "id" answers the module's index, whereas the accessor built by resolveObject
        // answers getModuleObjectId.
        if (!std::strcmp(C[1], "id")) {
            *result = static_cast<float>(m);
            return true;
        }
        if (!std::strcmp(C[1], "NumParameters")) {
            *result = static_cast<float>(manager_->countModuleParameters(m));
            return true;
        }
        int p = numberedParameter(manager_, C[1]);
        if (p < 0) return false;
        // A result of 0 from numberedParameter means an ordinary name, which is then searched
        // within the module.
        if (p == 0) p = manager_->findParameterIndex(m, C[1]);
        OX_ScriptParamDesc d;
        if (p < 1 || !manager_->getParamDesc(p, d)) {
            OX_STD::print("Couldn't find ParameterID");
        } else if (n < 3) {
            if (d.kind == 4) {
                manager_->getComplexValue(m, d.localIndex, parts, n, result);
                return true;
            }
            *result = d.kind == 3 || d.kind >= 6 ? 0.f : manager_->getParameterValue(p);
            return true;
        } else {
            const char* c2 = C[2];
            if (!std::strcmp(c2, "id")) {
                *result = static_cast<float>(p);
                return true;
            }
            if (!std::strcmp(c2, "type")) {
                *result = static_cast<float>(d.kind);
                return true;
            }
            if (d.kind == 4) {
                if (manager_->getComplexValue(m, d.localIndex, parts, n, result)) return true;
            } else if (!std::strcmp(c2, "min")) {
                *result = d.minValue;
                return true;
            } else if (!std::strcmp(c2, "max")) {
                *result = d.maxValue;
                return true;
            } else if (!std::strcmp(c2, "isModSource")) {
                *result =
                    (d.flags & ParamInfo::kFlagModSource) && !(d.flags & ParamInfo::kFlagPreferredDefault) ? 1.f : 0.f;
                return true;
            }
        }
    }
    if (!std::strcmp(C[0], "Modulator")) {
        if (!std::strcmp(C[1], "count")) {
            *result = static_cast<float>(manager_->getNumModSources());
            return true;
        }
        if (n == 2) {
            for (int s = 0; s < manager_->getNumModSources(); ++s) {
                // A component has at most 31 characters, so comparing 32 includes its terminator
                // and demands a full match, not just a common beginning.
                if (!std::strncmp(manager_->getModSourceName(s), C[1], 32)) {
                    *result = static_cast<float>(s);
                    return true;
                }
            }
        }
        OX_STD::print("ERROR: No Modulator with that name: %s\n", C[1]);
        return false;
    }
    *result = 1.f;
    return true;
}

// An unknown module or parameter is ignored and still answers true. False means that the name does
// not fit, that its number is outside the table, or that the parameter's kind takes no plain
// number.
bool ParamKeyWords::setValue(const char* name, float value) {
    std::lock_guard<std::recursive_mutex> lock(loadMutex());
    int n = split(name);
    if (n == 0) return false;
    char (*C)[32] = components_;
    const char* parts[kComponents];
    for (int k = 0; k < kComponents; ++k) parts[k] = C[k];
    int m = manager_->findModuleIndex(C[0]);
    if (m < 0) return true;
    int p = numberedParameter(manager_, C[1]);
    if (p < 0) return false;
    if (p == 0) p = manager_->findParameterIndex(m, C[1]);
    OX_ScriptParamDesc d;
    if (p < 1 || !manager_->getParamDesc(p, d)) {
        OX_STD::print("ERROR: Can't find writable Parameter %s in Module %s\n", C[1], C[0]);
        return true;
    }
    if (n < 3) {
        if (d.kind == 0 || d.kind == 1 || d.kind == 2 || d.kind == 5) {
            // Kind 0 holds whole numbers, so the fraction is removed before the value is stored.
            if (d.kind == 0) value = static_cast<float>(floatToInt(value));
            // The flag is cleared ahead of the write, so it is already gone when setParameterValue
            // runs.
            manager_->clearParameterFlags(p, 0x4000000u);
            manager_->setParameterValue(p, value);
            return true;
        }
        OX_STD::print("ERROR: Can't write numerical value to  %s.%s\n", C[0], C[1]);
        return false;
    }
    // Longer names are writable only for kind 4, with the whole path passed on. Here the flag is
    // cleared only after the write succeeded; a failure is printed but still answers true.
    if (d.kind == 4 && manager_->setComplexValue(m, d.localIndex, parts, n, value))
        manager_->clearParameterFlags(p, 0x4000000u);
    else
        OX_STD::print("ERROR: Can't write to %s.%s.%s\n", C[0], C[1], C[2]);
    return true;
}

bool ParamKeyWords::callObjectMethod(const char* name, const float* args, int count, void* extra) {
    std::lock_guard<std::recursive_mutex> lock(loadMutex());
    // A name without a dot cannot address a parameter, so it is left to the base class, which also
    // receives extra.
    if (!std::strchr(name, '.')) return KeyWordMan::callObjectMethod(name, args, count, extra);
    int n = split(name);
    // The dotted form needs module, parameter and method, and only parameters of kind 4 have
    // methods.
    if (n < 3) return false;
    char (*C)[32] = components_;
    const char* parts[kComponents];
    for (int k = 0; k < kComponents; ++k) parts[k] = C[k];
    int m = manager_->findModuleIndex(C[0]);
    if (m < 0) return false;
    int p = manager_->findParameterIndex(m, C[1]);
    OX_ScriptParamDesc d;
    if (p < 1 || !manager_->getParamDesc(p, d)) {
        OX_STD::print("ERROR: Can't find method for %s in Module %s\n", C[1], C[0]);
        return false;
    }
    if (d.kind == 4 && manager_->callComplexMethod(m, d.localIndex, parts, n, args, count)) {
        manager_->clearParameterFlags(p, 0x4000000u);
        return true;
    }
    OX_STD::print("ERROR: No method for %s.%s.%s\n", C[0], C[1], C[2]);
    OX_STD::print("ERROR: No method for %s.%s\n", C[0], C[1]);
    return false;
}
