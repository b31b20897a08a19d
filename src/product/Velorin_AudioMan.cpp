/*
 * Builds the synthesizer's engine: it registers the plug-in, creates the module tree, ties
 * modulation selectors to their sources and decides which parameters are hidden, learnable or open
 * to the host. Later steps find modules by the short names given at creation ("ENV1", "Filt3"), so
 * creation has to come before wiring, and renaming a module means changing the wiring tables too.
 * The pointers kept from creation then serve the idle tick, the editor flag and host modulation,
 * which shares sixteen slots among the parameters the host modulates. One flag, read by both
 * engagement and default patch loading, keeps them from both arranging the effect grid.
 */
#include "product/Velorin_AudioMan.h"

#include <cstdlib>

#include <cstring>

#include "ObjectLibrary/OX_Lfo.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "OrvexFrame/engine/OX_GridCircuit.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/params/OX_ParameterProcessor.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/voice/ModExpressionHelper.h"
#include "OrvexFrame/voice/OX_MIDI_RPNs.h"
#include "nks/NKS_File.h"
#include "OrvexFrame/voice/OX_MPE_GlobalChannelProcessor.h"
#include "OrvexFrame/voice/OX_SimpleVoiceMixer.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"
#include "product/Corella_Delay.h"
#include "product/Corella_Phaser.h"
#include "product/KAV_Ramp.h"
#include "product/OX_Distortion.h"
#include "product/OX_Oscilloscope.h"
#include "product/OX_SpringReverb.h"
#include "product/Velorin_ADSR.h"
#include "product/Velorin_DefaultPatch.h"
#include "product/Velorin_PublishedParams.h"
#include "product/Velorin_Filter.h"
#include "product/Velorin_Lag.h"
#include "product/Velorin_ModOsc.h"
#include "product/Velorin_Multiple.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_ParameterAdjustments.h"
#include "product/Velorin_Sequencer.h"

namespace {

using Velorin_ParameterAdjustments::NamedParameter;

// The closing nullptr marks the end of the list, because the definition gets only the pointer and
// no count.
const char* const kFeatures[] = {"instrument", "synthesizer", "digital", "fm", "pm", "modular", "polyphonic", nullptr};

// The version text the product's title carries ("1.1.3").
char gVersionText[64];

// Named module texts: short id, colon, blank, long name.
void moduleName(char (&out)[32], const char* shortFormat, const char* longFormat, int32_t n) {
    // Each part has to fit 15 characters and the whole text 31. With n = 2, "Osc%d" and
    // "Oscillator%d" give "Osc2: Oscillator2"; the part before the colon is what the wiring tables
    // look up.
    char shortId[16];
    char longName[16];
    OX_STD::snprintf(shortId, sizeof shortId, shortFormat, n);
    OX_STD::snprintf(longName, sizeof longName, longFormat, n);
    OX_STD::snprintf(out, sizeof out, "%s: %s", shortId, longName);
}

// Each missing lookup of the wiring gets its own text, numbered as the
// product has always numbered them ("Couldn't find MapSrc object1" ...).
struct MapSourceText {
    // Returned by value, so the caller's array owns the characters. The lookup lists store plain
    // pointers into it, so that array must live until the last list has been applied.
    char text[40];
};
MapSourceText mapSourceText(int32_t n) {
    MapSourceText t{};
    // The mark is printed with %c, so a number of 10 or more still takes a single character and
    // the text keeps its length.
    OX_STD::snprintf(t.text, sizeof t.text, "Couldn't find MapSrc object%c", Velorin_ParameterAdjustments::lookupMark(n));
    return t;
}

// Pins a selector to one source: minimum, maximum and default.
void pinTo(ParamInfo* info, int32_t, void* context) {
    // With minimum and maximum equal, the selector has one legal value left. A source that was not
    // found arrives here as 0 and pins the selector to 0.
    const float source = static_cast<float>(*static_cast<const int32_t*>(context));
    info->minValue = source;
    info->maxValue = source;
    info->defaultValue = source;
}

// The context is a whole array, and the position of the parameter in the applied list picks its
// element. The const_cast only fits pinTo's signature; pinTo reads the value and does not write
// it.
void pinEach(ParamInfo* info, int32_t position, void* context) {
    const int32_t* sources = static_cast<const int32_t*>(context);
    pinTo(info, position, const_cast<int32_t*>(&sources[position]));
}

// Minimum and default stay as the module declared them, so a maximum below the default would leave
// the two in conflict.
void setMaximum(ParamInfo* info, int32_t, void* context) {
    info->maxValue = static_cast<float>(*static_cast<const int32_t*>(context));
}

// The context is a C string; a text longer than the field is cut and still terminated.
void setLongName(ParamInfo* info, int32_t, void* context) {
    std::snprintf(info->longName, sizeof info->longName, "%s", static_cast<const char*>(context));
}

}  // namespace

// The version is unpacked from the same kVersion that the constructor writes into the process
// description, so the two change together.
void Velorin_AudioMan::registerPluginDefinition() {
    OX_PluginDefinition d{};
    d.kind = 0;
    d.plugInID = kPlugInID;
    d.flavour = 2;
    d.productName = "Velorin";
    d.manufacturerCode = kManufacturerCode;
    d.makerName = "z-ka";
    d.numInputBuses = 0;
    d.maxChannelsPerBus = 2;
    d.minChannelsPerBus = 2;
    d.numOutputBuses = 1;
    d.editorWidth = 1220;
    d.editorHeight = 720;
    d.version = OX_VersionInfo::fromPacked(kVersion);
    d.tagLine = "Monster from the deep";
    d.productPage = "";
    d.manualLink = "";
    d.supportPage = "";
    d.features = kFeatures;
    // A second registration of the same ID is refused and changes nothing.
    (void)OX_PluginRegistry::registerPluginDefinition(d);
}

Velorin_AudioMan::Velorin_AudioMan(int32_t id) : OX_AudioMan(nullptr, 10, 0) {
    NKS_installEngineReader();  // loadPreset reads ".nksf" and ".nksfx"
    registerPluginDefinition();
    setPlugInID(id);
    effectGrid = nullptr;
    OX_STD::Strcpy32(processDescription.componentName, "Velorin");
    OX_STD::Strcpy32(processDescription.makerName, "z-ka");
    // An engine with another ID has registered the definition and set its names by now; it goes
    // without the product title, the skin editing flag and the version number.
    if (id != kPlugInID) return;
    const OX_VersionInfo version = OX_VersionInfo::fromPacked(kVersion);
    OX_STD::snprintf(gVersionText, sizeof gVersionText, "%d.%d.%d", version.major, version.minor, version.patch);
    OX_STD::snprintf(processDescription.productTitle, sizeof processDescription.productTitle, "Velorin %s",
                     gVersionText);
    OX_STD::Strcpy32(processDescription.productName, "Velorin");
    // Skin editing is for designers: only an explicit VELORIN_SKIN_EDIT=1
    // at load turns it on (or a test host through its hook).
    const char* skinEdit = std::getenv("VELORIN_SKIN_EDIT");
    // The null test has to come before strcmp, as getenv returns null for an unset variable.
    // Values such as "true" or "01" leave the flag at 0.
    processDescription.controlFlag0 = skinEdit && std::strcmp(skinEdit, "1") == 0 ? 1 : 0;
    processDescription.versionNumber = kVersion;
    numControlEntries = 0;
    processDescription.moduleQualifiedNames = 1;
}

Velorin_AudioMan::~Velorin_AudioMan() = default;

// --- the module tree ------------------------------------------------------------

void Velorin_AudioMan::createModules() {
    // Without modules the kept pointers have nothing to point at, which is why engage, idleTick,
    // setEditorShown and setParameterModulation test theirs before use.
    if (!isProduct()) return;
    char name[32];

    // Host modulation: 16 slots chained in creation order.
    OX_ParaMod* previous = nullptr;
    for (int32_t n = 1; n <= kParaMods; ++n) {
        moduleName(name, "PMod%d", "ParaMod %d", n);
        auto* mod = new OX_ParaMod(this, name, previous);
        mod->setInheritedId(-1, false, false);
        mod->setParameterSlotBase(kParaModSlotBase);
        buildMainCircuit(mod);
        // "PMod1" lands at index 0. setParameterModulation searches the slots in this order, so
        // lower numbers are taken first.
        paraMods[n - 1] = mod;
        previous = mod;
    }

    rpns = new OX_MIDI_RPNs(this, "RPNs: RPNs");
    buildMainCircuit(rpns);
    rpns->stateReady();
    mpe = new OX_MPE_GlobalChannelProcessor(this, "MPE: MPE");
    buildMainCircuit(mpe);
    mpe->stateReady();

    // The host modulation slots were created before this circuit, so they receive it as their
    // voice resolver in a separate loop once it exists.
    voiceCircuit = new OX_VoiceCircuit(this, "VCC: VoiceCircuit", 16, 1, 2, 2);
    voiceCircuit->setStandardLayout();
    voiceCircuit->setVoiceCountFromTable(true);
    buildMainCircuit(voiceCircuit);
    // Host modulation per channel and key asks the voice circuit which note
    // a voice plays.
    for (OX_ParaMod* mod : paraMods) mod->setVoiceResolver(voiceCircuit);

    expressions = new ModExpressionHelper(this, "ModX: ModX");
    voiceCircuit->add(expressions);
    expressions->addStandardExpressions();

    for (int32_t n = 1; n <= 4; ++n) {
        moduleName(name, "ENV%d", "Env%d", n);
        // The last argument turns key gating on: triggers from other modules count only while the
        // key is held, and a looping envelope ends with its release after the key is up.
        auto* envelope = new Velorin_ADSR(this, name, true);
        voiceCircuit->add(envelope);
        envelope->setAlwaysActive(true);
        // The envelope keeps the pointer without owning the names, so the list must outlive it.
        // The count also sets the highest value "Trig" accepts.
        envelope->setTriggerNames(Velorin_ADSR::productTriggerNames(), Velorin_ADSR::kProductTriggerNames);
    }
    for (int32_t n = 1; n <= 2; ++n) {
        moduleName(name, "LFO%d", "LFO%d", n);
        auto* lfo = new OX_Lfo(this, name, true, true);
        // Not switchable before the circuit counts its switch parameters:
        // the LFOs always run, and a switch of no module would be a nameless
        // parameter in every patch.
        lfo->messageMask &= ~static_cast<uint32_t>(OX_AudioObject::switchable);
        voiceCircuit->add(lfo);
        lfo->setProcessVariant(1);
        lfo->setAlwaysActive(true);
        lfo->setFadeCurve(1);
        lfo->setDelayTimeScale(2.5f);
    }
    for (int32_t n = 1; n <= 2; ++n) {
        moduleName(name, "Ramp%d", "Ramp%d", n);
        auto* ramp = new KAV_Ramp(this, name);
        voiceCircuit->add(ramp);
        ramp->setAlwaysActive(true);
    }
    for (int32_t n = 1; n <= 2; ++n) {
        moduleName(name, "MMap%d", "MMap%d", n);
        auto* mapper = new OX_ModMapper(this, name, false);
        voiceCircuit->add(mapper);
        mapper->setAlwaysActive(true);
        // The oscillator block is handed these maps further down, so they have to be allocated
        // before that.
        mapper->allocateTapMaps();
        mappers[n - 1] = mapper;
    }

    auto* block = new Velorin_Osc(this, "Cordx: Velorin");
    voiceCircuit->add(block);
    block->setMapTables(mappers[0]->getTapMaps(), mappers[1]->getTapMaps());
    for (int32_t i = 0; i < 4; ++i) {
        moduleName(name, "Osc%d", "Oscillator%d", i + 1);
        // Names count from 1 but the index passed to the module counts from 0: i = 0 creates
        // "Osc1". The multiples, filters and lags below follow the same scheme.
        block->add(new Velorin_ModOsc(this, name, block, i));
    }
    for (int32_t i = 0; i < 4; ++i) {
        moduleName(name, "Multi%d", "Multiple%d", i + 1);
        block->add(new Velorin_Multiple<Velorin_OscParams>(this, name, block, i));
    }
    for (int32_t i = 0; i < 4; ++i) {
        moduleName(name, "Filt%d", "Filter%d", i + 1);
        // Filters 1 and 2 are built with 256, filters 3 and 4 with 1. The latter pair also has its
        // "ResSrc" parameter hidden in connectModules, so a change to this split concerns both
        // places.
        block->add(new Velorin_Filter<Velorin_OscParams>(this, name, block, i, i < 2 ? 256 : 1));
    }
    for (int32_t i = 0; i < 2; ++i) {
        moduleName(name, "Lag%d", "Lag%d", i + 1);
        block->add(new Velorin_Lag(this, name, block, i));
    }

    auto* vca1 = new OX_SimpleVoiceMixer(this, "VCA1: VoiceMix1", 1, 0);
    vca1->setPanDepthIsPan(true);
    voiceCircuit->add(vca1);
    auto* vca2 = new OX_SimpleVoiceMixer(this, "VCA2: VoiceMix2", 1, 0);
    vca2->setPanDepthIsPan(true);
    vca2->linkTo(1, vca1);
    voiceCircuit->add(vca2);

    // The sequencer runs in the main circuit but holds on to the oscillator block, so it can only
    // be created after it.
    buildMainCircuit(new Velorin_Sequencer(this, "Seq1: Sequencer1", block, 0));
    scope = new OX_Oscilloscope(this, "Scope1: Scope1");
    // The editor may have been reported as shown before the scope existed; the remembered flag
    // catches up here.
    scope->setShown(editorShown);
    buildMainCircuit(scope);

    effectGrid = new OX_GridCircuit(this, "FXGrid: FXGrid", 2, 0, 1, 4);
    buildMainCircuit(effectGrid);
    effectGrid->enableCellOffRequests();
    OX_AudioObject* effects[] = {new OX_SpringReverb(this, "SpRev1: Spring Reverb"),
                                 new OX_Distortion(this, "Dist1: Distortion"), new Corella_Phaser(this, "Phase1: Phaser"),
                                 new Corella_Delay(this, "Delay1: Delay")};
    // This is creation order, not grid order: arrangeEffectGrid looks the effects up by name and
    // sets the rows itself.
    for (OX_AudioObject* effect : effects) {
        effect->messageMask &= ~static_cast<uint32_t>(OX_AudioObject::switchable);
        effectGrid->add(effect);
    }
}

// --- wiring ------------------------------------------------------------------------

void Velorin_AudioMan::connectSources() {
    // Fixed sources of the oscillator block.
    static const char* const kSourceNames[] = {"StackVoice", "Alternate", "Random", "MMap1", "MMap2", "Ramp1", "Ramp2"};
    int32_t sources[7];
    for (int32_t i = 0; i < 7; ++i) {
        sources[i] = findModSource(kSourceNames[i]);
        // A missing source is only reported. Its entry stays 0 and the wiring carries on.
        if (sources[i] == 0) OX_STD::print("Couldn't find modulation source %s", kSourceNames[i]);
    }
    const MapSourceText mapTexts[20] = {mapSourceText(0),  mapSourceText(1),  mapSourceText(2),  mapSourceText(3),
                                        mapSourceText(4),  mapSourceText(5),  mapSourceText(6),  mapSourceText(7),
                                        mapSourceText(8),  mapSourceText(9),  mapSourceText(10), mapSourceText(11),
                                        mapSourceText(12), mapSourceText(13), mapSourceText(14), mapSourceText(15),
                                        mapSourceText(16), mapSourceText(17), mapSourceText(18), mapSourceText(19)};
    // The order must match kSourceNames, since entry i is pinned to sources[i]: entry 5, "Rp1Src",
    // gets the number found for "Ramp1".
    const NamedParameter pinned[] = {
        {"Cordx", "StkSrc", "Couldn't find RandSrc object"}, {"Cordx", "AltSrc", "Couldn't find RandSrc object"},
        {"Cordx", "RandSrc", "Couldn't find RandSrc object"}, {"Cordx", "MM1Src", mapTexts[0].text},
        {"Cordx", "MM2Src", mapTexts[1].text},               {"Cordx", "Rp1Src", mapTexts[2].text},
        {"Cordx", "Rp2Src", mapTexts[3].text},
    };
    Velorin_ParameterAdjustments::apply(this, pinned, 7, pinEach, sources);

    // Selectors of engine sources end at the oscillator block's last output.
    int32_t lastSource = findModSource("CV2");
    // If the lookup fails, the selectors below get a maximum of 0.
    if (lastSource == 0) OX_STD::print("Couldn't find modulation source CV2");
    const NamedParameter firstMaxima[] = {
        {"LFO1", "DMS1", mapTexts[4].text},
        {"LFO2", "DMS1", mapTexts[5].text},
        {"LFO1", "FMS1", mapTexts[6].text},
    };
    Velorin_ParameterAdjustments::apply(this, firstMaxima, 3, setMaximum, &lastSource);
    const NamedParameter depthDefault[] = {{"LFO1", "DMD1", mapTexts[6].text}};
    // Only the default changes; the range stays. The lambda captures nothing, so it can be passed
    // as a plain function pointer and needs no context.
    Velorin_ParameterAdjustments::apply(
        this, depthDefault, 1, [](ParamInfo* info, int32_t, void*) { info->defaultValue = 0.0f; }, nullptr);
    const NamedParameter maxima[] = {
        {"LFO2", "FMS1", mapTexts[7].text},   {"MMap1", "MSrc", mapTexts[8].text},  {"MMap2", "MSrc", mapTexts[9].text},
        {"ENV1", "RMSrc", mapTexts[10].text}, {"ENV2", "RMSrc", mapTexts[11].text}, {"ENV3", "RMSrc", mapTexts[12].text},
        {"ENV4", "RMSrc", mapTexts[13].text}, {"ENV1", "LMSrc", mapTexts[14].text}, {"ENV2", "LMSrc", mapTexts[15].text},
        {"ENV3", "LMSrc", mapTexts[16].text}, {"ENV4", "LMSrc", mapTexts[17].text},
    };
    Velorin_ParameterAdjustments::apply(this, maxima, 11, setMaximum, &lastSource);

    static const char* const kHidden1[][2] = {{"ENV1", "CRate"}, {"ENV2", "CRate"}, {"ENV3", "CRate"},
                                              {"ENV4", "CRate"}, {"VCA1", "Pan"},   {"VCA2", "Pan"},
                                              {"VCA1", "ModDpt"}, {"VCA2", "ModDpt"}};
    for (const auto& p : kHidden1) hideParameter(p[0], p[1]);

    const NamedParameter panDepths[] = {{"VCA1", "PanDpt", mapTexts[18].text}, {"VCA2", "PanDpt", mapTexts[19].text}};
    Velorin_ParameterAdjustments::apply(this, panDepths, 2, setLongName, const_cast<char*>("Pan/Mod"));
}

void Velorin_AudioMan::connectModules() {
    if (!isProduct()) return;
    hideParameter("VCC", "QtzKeys");
    connectSources();

    static const char* const kHidden2[][2] = {{"VCA2", "AttS"},   {"Filt1", "DCBlk"}, {"Filt2", "DCBlk"},
                                              {"Filt3", "DCBlk"}, {"Filt4", "DCBlk"}, {"Filt3", "ResSrc"},
                                              {"Filt4", "ResSrc"}, {"Delay1", "Difus"}, {"LFO1", "Swing"},
                                              {"LFO2", "Swing"}};
    for (const auto& p : kHidden2) hideParameter(p[0], p[1]);

    static const char* const kMultiInputs[] = {"In1A", "In1B", "InRM", "In2A", "In2B"};
    for (int32_t m = 1; m <= 4; ++m) {
        // Eight bytes hold "Multi4" and its terminator with one to spare; a longer module name
        // needs a larger buffer.
        char module[8];
        OX_STD::snprintf(module, sizeof module, "Multi%d", m);
        for (const char* input : kMultiInputs) makeAutomatable(module, input, 3653);
    }

    static const char* const kNotLearnable[][2] = {
        {"PCore", "SBase"}, {"PCore", "Swing"},  {"VCC", "ContEn"},   {"ENV1", "Attr"},   {"ENV1", "Lag"},
        {"ENV2", "Attr"},   {"ENV2", "Lag"},     {"ENV3", "Attr"},    {"ENV3", "Lag"},    {"ENV4", "Attr"},
        {"ENV4", "Lag"},    {"Cordx", "FiltSat"}, {"Cordx", "FiltHP"}, {"Cordx", "FiltPr"}, {"Cordx", "FTTmp"},
        {"Cordx", "Qly"},   {"VCA1", "ModSrc"},  {"VCA2", "ModSrc"},  {"Scope1", "Mode"}, {"Scope1", "Inp"},
        {"Scope1", "cs1"},  {"Scope1", "cs2"},   {"Scope1", "pc"},    {"Scope1", "Mod"},  {"Scope1", "frq"},
        {"Scope1", "scl"}};
    for (const auto& p : kNotLearnable) hideParameterFromMIDILearn(p[0], p[1]);

    // The general mark comes first and the exceptions after it, so that it cannot undo them.
    markHostModulatable(true);

    static const char* const kNotHostModulated[][2] = {{"VCC", "Porta"}, {"VCC", "Porta2"}, {"VCC", "PRange"}};
    for (const auto& p : kNotHostModulated) hideParameterFromHostModulation(p[0], p[1]);
}

// --- engagement, default patch, idle tick ------------------------------------------------

void Velorin_AudioMan::engage() {
    // The base class goes first because its engagement may load the default patch, and with it
    // arrange the grid; the test below relies on the outcome.
    OX_AudioMan::engage();
    if (!effectGrid || getEngageState() != 2) return;
    // The engagement loaded the default patch, whose arrangement stands;
    // only an engine that loaded none is arranged here.
    if (!effectGridArranged) arrangeEffectGrid();
}

void Velorin_AudioMan::arrangeEffectGrid() {
    // Set even if an effect turns out to be missing, so a failed lookup is not tried again at
    // engagement.
    effectGridArranged = true;
    effectGrid->clearCells();
    static const char* const kRows[] = {"Dist1", "SpRev1", "Delay1", "Phase1"};
    for (int32_t row = 0; row < 4; ++row) {
        const int32_t index = findModuleIndex(kRows[row]);
        // A missing effect leaves its row empty without moving the others: if "SpRev1" is absent,
        // "Delay1" still goes to row 2.
        if (index < 0) {
            OX_STD::print("Couldn't find effect %s for the grid", kRows[row]);
            continue;
        }
        effectGrid->setCell(0, row, index, 0, 0, 0);
    }
}

void Velorin_AudioMan::loadDefaultPatch() {
    if (!isProduct()) return;
    // The engagement loads the default patch once its modules are laid out:
    // the grid takes the product's arrangement first, so that the patch's
    // own (the reverb and the delay switched on) is the one it keeps.
    if (effectGrid && !effectGridArranged) arrangeEffectGrid();
    setStateInfo(Velorin_DefaultPatch::text(), Velorin_DefaultPatch::length(), 0);
}

std::string_view Velorin_AudioMan::getPublishedParamsText() const {
    // The view copies nothing; it points at the text itself and takes its size from length().
    return {Velorin_PublishedParams::text(), static_cast<size_t>(Velorin_PublishedParams::length())};
}

void Velorin_AudioMan::setEditorShown(bool shown) {
    // Stored even without a scope, so that createModules can pass it on.
    editorShown = shown;
    if (scope) scope->setShown(shown);
}

void Velorin_AudioMan::idleTick(float milliseconds) {
    OX_AudioMan::idleTick(milliseconds);
    for (OX_ModMapper* mapper : mappers)
        if (mapper) mapper->updateTapMaps();
    if (scope) scope->reportFrequency();
    if (voiceCircuit) voiceCircuit->drainLog();
    if (rpns) rpns->drainLog();
    if (mpe) mpe->drainLog();
    if (expressions) expressions->drainLog();
}

// Of the product's own idle jobs only a pending tap map update counts as work here; the frequency
// report and the log drains do not.
OX_RESTING_PATH bool Velorin_AudioMan::hasIdleWork() const {
    if (OX_AudioMan::hasIdleWork()) return true;
    for (const OX_ModMapper* mapper : mappers)
        if (mapper && mapper->needsTapMapUpdate()) return true;
    return false;
}

// --- host modulation ---------------------------------------------------------------

void Velorin_AudioMan::setParameterModulation(int32_t parameter, int32_t, int32_t channel, int32_t key,
                                              int32_t sampleOffset, float amount) {
    // createModules fills all slots in one loop, so the first one stands for the rest.
    if (!paraMods[0]) return;
    wakeFromRest();
    const int64_t chunk = globals ? globals->chunkCounter : 0;
    // Sample offsets become chunks of 16 samples with the remainder dropped: chunk 100 and offset
    // 40 give 102.
    const int64_t at = chunk + sampleOffset / 16;
    // A negative sum is held at 0, because converted to unsigned it would become a huge time that
    // later events could not pass.
    const uint64_t time = at > 0 ? static_cast<uint64_t>(at) : 0;
    bool changed = false;
    // The slots are updated once for each advance in time. A second event for chunk 102 skips the
    // pass, as does one that falls earlier.
    if (paraModLastTime < time) {
        for (OX_ParaMod* mod : paraMods)
            if (mod->update()) changed = true;
        paraModLastTime = time;
    }
    OX_ParaMod* chosen = nullptr;
    // A parameter that already has a slot keeps it, so this search must come before the one for a
    // free slot; otherwise one parameter could occupy two.
    for (OX_ParaMod* mod : paraMods)
        if (mod->getServedParameter() == parameter) {
            chosen = mod;
            break;
        }
    if (!chosen) {
        for (OX_ParaMod* mod : paraMods)
            if (mod->getServedParameter() < 0) {
                chosen = mod;
                break;
            }
        if (!chosen) {
            // With no slot free, the one whose last time is oldest is taken over and its former
            // parameter loses it. The strict comparison keeps the earlier slot on a tie: last
            // times 40, 12, 12 choose index 1.
            chosen = paraMods[0];
            for (OX_ParaMod* mod : paraMods)
                if (mod->getLastTime() < chosen->getLastTime()) chosen = mod;
        }
        chosen->assignParameter(parameter);
        changed = true;
    }
    // The value follows the assignment, so a slot that was just taken over receives it for its new
    // parameter.
    chosen->setModValue(channel, key, amount, time);
    // A new value in a slot that keeps its parameter asks for no update by itself; a new
    // assignment or a slot whose update returned true does.
    if (changed) requestControlEntryUpdate();
    noteRestChange();
}
