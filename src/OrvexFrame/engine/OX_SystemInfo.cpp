/*
 * Gathers facts about the host machine into a text report and probes the processor for the levels
 * that renderers select by. The report side reads small system files through one bounded reader,
 * parses them, and gives each value a fallback, so an unreadable source yields "unknown", 0 or a
 * related figure instead of an error; logging splits the finished text into lines. The level side
 * is independent of it: CPUID is queried on first use, the result is kept in function statics, and
 * simdLevel is derived from the kept level.
 */
#include "OrvexFrame/engine/OX_SystemInfo.h"

#include <dlfcn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "OrvexFrame/std/OX_STD.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Reads at most `limit` bytes of a small system file; empty when unreadable.
std::string readSmallFile(const char* path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Allocates the full limit and then cuts to what arrived, so the file's reported size is not
    // needed; gcount stays right when the read ends early at end of file.
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string trimmed(std::string text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A number at the start of `text`, read without the locale; `fallback` when
// there is none.
double parseNumber(const std::string& text, double fallback) {
    // from_chars does not skip leading blanks, hence the trim. Text after the number is ignored,
    // and a value out of range also gives the fallback.
    const std::string t = trimmed(text);
    double value = fallback;
    const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
    return result.ec == std::errc() ? value : fallback;
}

struct CpuInfo {
    std::string vendor = "unknown";
    std::string brand = "unknown";
    // 0 when no core ids were found; describeSystem then uses the logical count.
    int physicalCores = 0;
    double megahertz = 0.0;
};

CpuInfo readCpuInfo() {
    CpuInfo info;
    const std::string text = readSmallFile("/proc/cpuinfo", 1 << 20);
    std::set<std::pair<std::string, std::string>> cores;
    std::string physicalId;
    bool haveVendor = false, haveBrand = false, haveSpeed = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (key == "vendor_id" && !haveVendor) {
            info.vendor = value;
            haveVendor = true;
        } else if ((key == "model name" || key == "Hardware") && !haveBrand) {
            info.brand = value;
            haveBrand = true;
        } else if (key == "cpu MHz" && !haveSpeed) {
            info.megahertz = parseNumber(value, 0.0);
            haveSpeed = true;
        } else if (key == "physical id") {
            physicalId = value;
        } else if (key == "core id") {
            // Core ids repeat for each hardware thread and start again in each package, so
            // distinct pairs are counted: two packages with core ids 0 to 3 and two threads per
            // core list 16 processors but give 8 pairs. This relies on the "physical id" line
            // coming before "core id".
            cores.emplace(physicalId, value);
        }
    }
    info.physicalCores = static_cast<int>(cores.size());
    return info;
}

double roundedToMegahertz(double gigahertz) { return std::round(gigahertz * 1000.0) / 1000.0; }

// A frequency file of /sys/devices/system/cpu (kHz), in GHz.
double frequencyGHz(const char* file, double fallback) {
    const std::string path = std::string("/sys/devices/system/cpu/cpu0/cpufreq/") + file;
    // -1 marks a missing or unparsable file, and 0 counts as missing too. 3600000 kHz gives 3.6;
    // the fallback is already in GHz.
    const double kilohertz = parseNumber(readSmallFile(path.c_str(), 64), -1.0);
    return roundedToMegahertz(kilohertz > 0.0 ? kilohertz / 1e6 : fallback);
}

std::string binaryPath() {
    Dl_info info{};
    // Asks which loaded binary holds this code, which for a shared library is the library and not
    // the host program. A name that is not absolute is passed over for the path of the process's
    // executable.
    if (dladdr(reinterpret_cast<void*>(&readSmallFile), &info) && info.dli_fname && info.dli_fname[0] == '/')
        return info.dli_fname;
    char path[4096];
    // readlink writes no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "unknown";
    path[n] = 0;
    return path;
}

std::string machineModel() {
    std::string model = trimmed(readSmallFile("/sys/devices/virtual/dmi/id/product_name", 256));
    if (model.empty()) model = trimmed(readSmallFile("/sys/firmware/devicetree/base/model", 256));
    // The device-tree text ends in a zero byte.
    while (!model.empty() && model.back() == '\0') model.pop_back();
    return model.empty() ? "unknown" : model;
}

}  // namespace

namespace OX_SystemInfo {

std::string describeSystem() {
    utsname names{};
    const bool haveNames = uname(&names) == 0;
    const CpuInfo cpu = readCpuInfo();
#if defined(__x86_64__) || defined(__i386__)
    const char* binaryKind = "x86";
#elif defined(__aarch64__) || defined(__arm__)
    const char* binaryKind = "arm";
#else
    const char* binaryKind = "unknown";
#endif
    // Kind and width describe this build, while names.machine comes from the kernel; a 32-bit
    // build on a 64-bit system shows both.
    const char* binaryBits = sizeof(void*) == 8 ? "64 bit" : "32 bit";
    const long logical = sysconf(_SC_NPROCESSORS_ONLN);
    const long logicalMax = sysconf(_SC_NPROCESSORS_CONF);
    const int physical = cpu.physicalCores > 0 ? cpu.physicalCores : static_cast<int>(logical);
    // Each value falls back on the one before: current on the cpuinfo speed, the range limits on
    // current, so without cpufreq files the range shrinks to a single figure.
    const double current = frequencyGHz("scaling_cur_freq", cpu.megahertz / 1000.0);
    const double lowest = frequencyGHz("cpuinfo_min_freq", current);
    const double highest = frequencyGHz("cpuinfo_max_freq", current);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Whole GiB, rounded down: 4,000,000 pages of 4096 bytes give 15. The cast comes before the
    // product so that a 32-bit long cannot overflow; a failed sysconf (-1) gives 0.
    const long long ram = pages > 0 && pageSize > 0 ? (static_cast<long long>(pages) * pageSize) >> 30 : 0;

    std::string text = fmt::format("Path: '{}'\n", binaryPath());
    text += fmt::format("Linux: {}\n", haveNames ? names.release : "unknown");
    text += fmt::format(
        "CPU Vendor: '{}'\nCPU Type: '{}'\nCPU Architecture: '{}'\nBinary: '{} {}'\nMachine Model: '{}'\n", cpu.vendor,
        cpu.brand, haveNames ? names.machine : "unknown", binaryKind, binaryBits, machineModel());
    text += fmt::format(
        "Logical Cores: {}/{} Physical Cores: {}/{} Frequency: {}GHz (Range: {} to {}Ghz) RAM: {}GB\n", logical,
        logicalMax, physical, physical, current, lowest, highest, ram);
    return text;
}

void logSystemInformation() {
    const std::string text = describeSystem();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Passed as an argument, not as the format, because paths and model names may contain
        // percent signs.
        OX_STD::print("%s", line.c_str());
        start = end + 1;
    }
}

namespace {

// Climbs a ladder: each level needs the bits of all levels below it, and the first missing one
// ends the climb at the level reached so far.
int32_t probeLevel() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    const auto bit = [](unsigned word, int n) { return ((word >> n) & 1u) != 0; };
    int32_t level = 0;
    if (!(bit(d, 0) && bit(d, 15) && bit(d, 23) && bit(d, 24) && bit(d, 25))) return level;
    level = 1;
    if (!bit(d, 26)) return level;
    level = 2;
    if (!bit(c, 0)) return level;
    level = 3;
    if (!bit(c, 9)) return level;
    level = 4;
    if (!bit(c, 19)) return level;
    level = 5;
    if (!(bit(c, 20) && bit(c, 23))) return level;
    level = 6;
    // Has to precede xgetbv, which is an invalid instruction unless the system has enabled XSAVE
    // (bit 27).
    if (!(bit(c, 27) && bit(c, 28))) return level;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const uint64_t xcr0 = (static_cast<uint64_t>(hi) << 32) | lo;
    // The processor having AVX is not enough: the system must also save the XMM and YMM registers,
    // or the level stays 6.
    if ((xcr0 & 0x6) != 0x6) return level;
    level = 7;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (!__get_cpuid_count(7, 0, &a7, &b7, &c7, &d7)) return level;
    if (!bit(b7, 5)) return level;
    level = 8;
    // AVX-512 also needs the mask and ZMM register state enabled, hence the wider mask.
    if (!(bit(b7, 16) && (xcr0 & 0xE6) == 0xE6)) return level;
    level = 9;
    if (bit(b7, 17) && bit(b7, 30) && bit(b7, 31)) level = 10;
    return level;
#else
    return 0;
#endif
}

bool hasSse3() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & 1u) != 0;
#else
    return false;
#endif
}

}  // namespace

int32_t instructionSetLevel() {
    static const int32_t level = probeLevel();
    return level;
}

int32_t simdLevel() {
    const int32_t level = instructionSetLevel();
    // Level 7 gives 6 and level 10 gives 9. Everything lower shares 5, including the 0 of other
    // processors, so 5 does not prove that any instruction set is present.
    return level >= 7 ? level - 1 : 5;
}

int32_t sse3Level() {
    static const bool sse3 = hasSse3();
    return sse3 ? 7 : 3;
}

}  // namespace OX_SystemInfo
