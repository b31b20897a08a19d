/*
 * Lets processors change other modules' parameters for the length of a calculation, by adding an
 * amount to a value in a working copy and putting the old bits back afterwards. Each slot is a
 * link to one target: the wanted parameter is kept in the instance state, connectTargets resolves
 * it and hooks the slot into the target's list of modulations. The target then calls
 * applyModulation through that link, and restoreValues undoes the result. OX_ParaMod supplies the
 * amount from a list of values given per channel, per key or for all voices.
 */
#include "OrvexFrame/params/OX_ParameterProcessor.h"

#include <algorithm>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {
// A chain walk longer than this meets a loop.
constexpr int32_t kMaxChain = 1024;
}  // namespace

// --- OX_ParameterProcessor ------------------------------------------------------

OX_ParameterProcessor::OX_ParameterProcessor(OX_EngineServices* owner, const char* objectName,
                                             OX_ParameterProcessor* predecessor)
    : OX_AudioObject(owner, objectName), previousProcessor(predecessor) {
    // A predecessor that already has a successor is left as it is; stateReady then finds the right
    // place in the chain.
    if (predecessor && !predecessor->nextProcessor) predecessor->nextProcessor = this;
    for (int32_t i = 0; i < kSlots; ++i) {
        // A target holds only links, so each slot carries its owner and number to find the way
        // back when the modulation is applied.
        slots[i].owner = this;
        slots[i].slot = i;
    }
}

void OX_ParameterProcessor::setWantedTarget(int32_t slot, int32_t parameter) {
    if (!instanceState || slot < 0 || slot >= kSlots) return;
    // Changes only the stored wish. The slot keeps its present target until connectTargets
    // compares the two.
    std::memcpy(static_cast<uint8_t*>(instanceState) + kWantedTargetsOffset + 4 * slot, &parameter, 4);
}

// Completes the chain that the constructor could not. If A is already followed by B and C was
// built with A as predecessor, the walk starts at B, finds its end, and links C behind B.
void OX_ParameterProcessor::stateReady() {
    if (!nextProcessor && previousProcessor && previousProcessor->nextProcessor != this) {
        // Find this processor in the chain after the predecessor, or append it.
        OX_ParameterProcessor* before = previousProcessor;
        OX_ParameterProcessor* p = previousProcessor->nextProcessor;
        for (int32_t steps = 0; steps < kMaxChain; ++steps) {
            if (!p) {
                before->nextProcessor = this;
                previousProcessor = before;
                return;
            }
            if (p == this) {
                previousProcessor = before;
                break;
            }
            before = p;
            p = p->nextProcessor;
        }
    }
    // The ready message is sent once, even if the state is set again later.
    if (!registered) {
        send(0, kMsgProcessorReady, 0, nullptr);
        registered = true;
    }
}

void OX_ParameterProcessor::connectTargets(uintptr_t generation) {
    const int32_t count = std::min(getNumTargets(), kSlots);
    for (int32_t i = 0; i < count; ++i) {
        TargetSlot& s = slots[i];
        int32_t wanted = s.parameter;
        if (instanceState)
            std::memcpy(&wanted, static_cast<const uint8_t*>(instanceState) + kWantedTargetsOffset + 4 * i, 4);
        // Only a changed wish is resolved again, which spares an unchanged slot the lookup and the
        // target's count a needless change.
        if (wanted != s.parameter) setTarget(engine, wanted, i);
        if (!s.target) continue;
        // The slot may still point into a list from an earlier connection, so its forward link is
        // cleared before it registers. The link returned is the one before it, and both are joined
        // in the two directions.
        s.nextLink = nullptr;
        OX_ModulationLink* previous = s.target->registerModulation(&s, generation);
        s.previousLink = previous;
        if (previous) previous->nextLink = &s;
    }
}

// Releases the old target before looking for the new one, so each increase of a module's
// modulation count is matched by one decrease. A parameter below 1 just leaves the slot empty.
void OX_ParameterProcessor::setTarget(OX_EngineServices* owner, int32_t parameter, int32_t slot) {
    if (slot < 0 || slot >= kSlots) return;
    TargetSlot& s = slots[slot];
    if (s.target) {
        s.target->changeModulationCount(false);
        s.target = nullptr;
    }
    // Kept even if the lookup below fails, so connectTargets doesn't try and log the same wrong
    // parameter on every run.
    s.parameter = parameter;
    s.info = nullptr;
    s.outsideLogged = 0;
    if (parameter < 1) return;
    ParamInfo* info = owner ? owner->getParamInfo(parameter, false) : nullptr;
    // A target qualifies in either of two ways: as a continuous modulation target, or as an
    // automatable parameter the host may modulate, which can also be an integer.
    const bool continuousTarget = info && info->baseKind() == ParamInfo::kContinuous && info->isModTarget();
    const bool hostTarget = info && info->isAutomatable() && info->hasFlag2(ParamInfo::kFlag2HostModulatable);
    OX_AudioObject* module = (continuousTarget || hostTarget) ? owner->getModuleObject(info->moduleId) : nullptr;
    if (!module) {
        // The three digits are 1 for: parameter not found, not continuous, not a modulation
        // target.
        OX_STD::print("ALERT! - Wrong parameter for OX_ParameterProcessor %d %d %d", info ? 0 : 1,
                      !info || info->baseKind() != ParamInfo::kContinuous ? 1 : 0,
                      !info || !(info->flags & ParamInfo::kFlagModTarget) ? 1 : 0);
        return;
    }
    // The pointer is kept, not a copy, so the parameter table must outlive the connection.
    s.info = info;
    s.target = module;
    module->changeModulationCount(true);
}

// Finds the value's byte offset in the module's real parameters and changes the value at the same
// offset in the working copy, which must therefore have the same layout. The return value is true
// even when nothing could be applied.
bool OX_ParameterProcessor::applyToSlot(OX_AudioObject* module, int32_t voice, int32_t slot, int32_t subIndex,
                                        void* workingCopy, const void*) {
    if (!module || !workingCopy || slot < 0 || slot >= kSlots) return true;
    TargetSlot& s = slots[slot];
    const ParamInfo* info = s.info;
    if (!info) return true;
    OX_AudioObject* owner = module;
    // Some modules keep their parameters in the parent's block, so start and size must come from
    // the parent for the offset to be right.
    if (module->hasFlag(parametersInParent))
        if (OX_AudioObject* parent = module->getParentObject()) owner = parent;
    const uint8_t* place = static_cast<const uint8_t*>(module->getParameterPointer(info->localIndex));
    const uint8_t* base = static_cast<const uint8_t*>(owner->getInstanceState());
    const int64_t size = owner->getInstanceStateSize();
    const int64_t offset = place && base ? place - base : -1;
    // The whole value must lie inside the data owner's parameters.
    if (offset < 0 || offset > size - 4) {
        if (!s.outsideLogged) {
            s.outsideLogged = 1;
            OX_STD::print("Param %d Module %s - %s is outside param data struct", info->localIndex, module->getName(),
                          info->longName);
            OX_STD::print("paramSize %d, offsetInParamdata %d", static_cast<int32_t>(size),
                          static_cast<int32_t>(offset));
        }
        return true;
    }
    uint8_t* at = static_cast<uint8_t*>(workingCopy) + offset;
    const bool integer = info->baseKind() == ParamInfo::kInteger;
    uint32_t bits;
    // The raw bits are saved next to the converted value, because a large integer would not
    // survive the way through a float and back.
    std::memcpy(&bits, at, 4);
    float value;
    if (integer) {
        int32_t stored;
        std::memcpy(&stored, at, 4);
        value = static_cast<float>(stored);
    } else {
        std::memcpy(&value, at, 4);
    }
    const float amount = getModulationValue(module, voice, slot, subIndex);
    modulatedValue[slot] = at;
    savedBits[slot] = bits;
    savedValue[slot] = value;
    modulationAmount[slot] = amount;
    const float range = info->maxValue - info->minValue;
    // One hundredth of the range, or half of that if the range is symmetric about zero: 0 to 100
    // and -100 to 100 both give a step of 1.
    rangeStep[slot] = info->minValue == -info->maxValue ? range * 0.005f : range * 0.01f;

    float result = value + amount;
    if (result != result) {
        // A NaN would spread through the module: the value stays.
        if (!s.outsideLogged) {
            s.outsideLogged = 1;
            OX_STD::print("isnan %s OX_ModMatrix::performSlot %s %s %d %d %f -> %f", getName(), module->getName(),
                          info->longName, slot, subIndex, static_cast<double>(value), static_cast<double>(result));
        }
        result = value;
    }
    if (module->clampsModulation()) result = std::max(info->minValue, std::min(info->maxValue, result));
    if (integer) {
        // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. The limits are tested
        // before the cast, which is undefined for values that don't fit.
        const float rounded = result >= 0.0f ? result + 0.5f : result - 0.5f;
        const int32_t stored = rounded >= 2147483647.0f    ? INT32_MAX
                               : rounded <= -2147483648.0f ? INT32_MIN
                                                           : static_cast<int32_t>(rounded);
        std::memcpy(at, &stored, 4);
    } else {
        std::memcpy(at, &result, 4);
    }
    return true;
}

bool OX_ParameterProcessor::applyModulation(OX_ModulationLink* link, int32_t tag, int32_t valueIndex,
                                            OX_Globals* globals, void* parameterBlock) {
    return applyModulationAt(link, tag, valueIndex, parameterBlock, globals, 0);
}

// Builds a private copy of this processor's state, lets its own modulators write into that copy,
// then applies the slot to the caller's working copy. The depth limit ends the recursion when
// processors modulate each other in a circle, and the link limit ends a list that loops.
bool OX_ParameterProcessor::applyModulationAt(OX_ModulationLink* link, int32_t voice, int32_t subIndex,
                                              void* workingCopy, OX_Globals* globals, int32_t depth) {
    if (!link || link->owner != this) return false;
    auto* slot = static_cast<TargetSlot*>(link);
    uint8_t context[kInstanceBytes] = {};
    if (instanceState) std::memcpy(context, instanceState, sizeof context);
    // Processors modulating this one write into its local context.
    if (depth < kMaxDepth && OX_AudioObject::isModulated()) {
        OX_ModulationLink* own = getFirstModulation();
        for (int32_t n = 0; own && n < kMaxLinks; ++n, own = own->nextLink) {
            // Another processor is called directly so that the depth is passed on; its plain
            // applyModulation would start again at 0.
            if (auto* processor = dynamic_cast<OX_ParameterProcessor*>(own->owner))
                processor->applyModulationAt(own, voice, subIndex, context, globals, depth + 1);
            else if (own->owner)
                own->owner->applyModulation(own, voice, subIndex, globals, context);
        }
    }
    return applyToSlot(slot->target, voice, slot->slot, subIndex, workingCopy, context);
}

void OX_ParameterProcessor::restoreValues(OX_AudioObject* module) {
    // Runs backwards because two slots may change the same value: slot 1 then saved what slot 0
    // had written, and only undoing 1 before 0 brings back the original.
    for (int32_t i = kSlots - 1; i >= 0; --i) {
        if (!modulatedValue[i] || slots[i].target != module) continue;
        std::memcpy(modulatedValue[i], &savedBits[i], 4);
        modulatedValue[i] = nullptr;
    }
}

// --- OX_ParaMod -------------------------------------------------------------------

OX_ParaMod::OX_ParaMod(OX_EngineServices* owner, const char* objectName, OX_ParameterProcessor* predecessor)
    : OX_ParameterProcessor(owner, objectName, predecessor) {
    setLayout(2, 0, 2, 0, 0);
    // Space for the full list is taken once here, so setModValue can add values later without
    // allocating.
    values.reserve(kMaxValues);
}

void OX_ParaMod::stateReady() {
    values.clear();
    // With the time at 0 an empty list counts as never used, and purgeZeroValues doesn't report it
    // as run out.
    lastTime = 0;
}

float OX_ParaMod::getModulationValue(OX_AudioObject*, int32_t voice, int32_t, int32_t) {
    if (values.empty()) return 0.0f;
    int32_t channel = -1;
    int32_t key = -1;
    int32_t third = 0;
    // Without a channel and key for the voice nothing can be matched, so the value set last
    // applies.
    if (!resolver || !resolver->getVoiceChannelAndKey(voice, &channel, &key, &third)) return values.back().amount;
    // The most specific value wins: a key scores 2, a channel 1; among
    // equal scores the one nearest the front.
    float result = 0.0f;
    // For a voice on channel 3 and key 60, a value for key 60 scores 2 and beats one for channel 3
    // with 1; a value for both scores 3 and ends the search. One for all voices scores 0 and still
    // counts, as the test includes equality. With no match the amount is 0.
    int32_t best = 0;
    for (size_t k = values.size(); k-- > 0;) {
        const PModValue& v = values[k];
        if (v.channel != -1 && v.channel != channel) continue;
        if (v.key != -1 && v.key != key) continue;
        const int32_t score = (v.key != -1 ? 2 : 0) + (v.channel != -1 ? 1 : 0);
        if (score >= best) {
            best = score;
            result = v.amount;
            if (score == 3) break;
        }
    }
    return result;
}

bool OX_ParaMod::purgeZeroValues() {
    for (size_t k = 0; k < values.size();) {
        if (values[k].amount == 0.0f) {
            // The last value fills the gap, so the index stays put to test it as well. The order
            // of the list is not kept.
            values[k] = values.back();
            values.pop_back();
        } else {
            ++k;
        }
    }
    // True only if the list is empty and a value has been set since the last reset.
    return values.empty() && lastTime != 0;
}

bool OX_ParaMod::hasValues(bool channelGiven, bool keyGiven) {
    for (const PModValue& v : values)
        if ((v.channel != -1) == channelGiven && (v.key != -1) == keyGiven) return true;
    return false;
}

void OX_ParaMod::assignParameter(int32_t newParameter) {
    // The amounts were meant for the old parameter and must not act on the new one.
    if (newParameter != parameter) values.clear();
    parameter = newParameter;
    setWantedTarget(0, newParameter);
}

// Gives up the parameter once all its values have gone back to zero. True tells the caller that
// the wanted target has changed and the slot is free for another parameter.
bool OX_ParaMod::update() {
    if (parameter < 0 || !purgeZeroValues()) return false;
    assignParameter(-1);
    return true;
}

void OX_ParaMod::setModValue(int32_t channel, int32_t key, float amount, uint64_t time) {
    lastTime = time;
    // A new value replaces every value it covers: one for key 60 on all channels also removes the
    // value for channel 3 and key 60. A narrower one leaves the broader in place and wins over it
    // by its score.
    const auto covered = [channel, key](const PModValue& v) {
        if (channel == -1 && key == -1) return true;
        if (channel == -1) return v.key == key;
        if (key == -1) return v.channel == channel;
        return v.channel == channel && v.key == key;
    };
    values.erase(std::remove_if(values.begin(), values.end(), covered), values.end());
    if (values.size() >= kMaxValues) return;  // cannot happen with distinct patterns; never reallocate here
    // A zero amount is stored like any other and can override a broader value until
    // purgeZeroValues removes it.
    values.push_back(PModValue{amount, static_cast<int16_t>(key), static_cast<int16_t>(channel)});
}
