/*
 * Keeps what one writer reports so that other threads can read it without locks: each text is
 * stored first and its address published after.
 */
#include "archives/OX_DisplayInfo.h"

#include <algorithm>
#include <cmath>

namespace OX_DisplayInfo {

SingleReporterProgress::SingleReporterProgress() : texts_(1), currentText_(texts_.front().c_str()) {}

void SingleReporterProgress::pushText(const std::string& text) {
    if (texts_.back() == text) return;
    texts_.push_back(text);
    currentText_.store(texts_.back().c_str(), std::memory_order_release);
}

void SingleReporterProgress::setProgress(float percent) {
    // NaN has to go first, because clamp would pass it through.
    if (std::isnan(percent)) percent = 0.0f;
    progress_.store(std::clamp(percent, 0.0f, 100.0f), std::memory_order_relaxed);
}

int displayedPercent(float percent) { return static_cast<int>(std::lround(std::isnan(percent) ? 0.0f : percent)); }

}  // namespace OX_DisplayInfo
