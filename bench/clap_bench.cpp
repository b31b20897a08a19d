// The cost of one 256-frame CLAP process call of the default patch with eight
// held notes, and of one block of a resting instance (no note, transport
// stopped, main-thread service at rest: what a host's idle session pays for
// every instance), through Velorin.clap loaded as a host loads it and
// through the same adapter linked into this program.
//
// BM_ClapRestingBlockCold: the resting block through the bundle with the
// caches as a host's audio thread leaves them (cold:1, a 16 MB buffer
// written before every block; cold:2, the block's own time slept before
// every block, as a host's audio thread waits for its next period, while
// the machine's other work runs) or warm (cold:0). VELORIN_BENCH_CLAP names
// another Velorin.clap to load (an earlier build's, to compare the two in
// one sitting).
//
// BM_ClapRestingBlockFootprint: what one resting block touches, for
// callgrind (scripts/rest-footprint): each of its last blocks runs between
// CALLGRIND_START_INSTRUMENTATION and STOP, and the start empties the
// simulated caches, so with caches too large to evict the misses are the
// distinct lines (or, with 4 KB lines, pages) of code and data each block
// touches, summed over the blocks. Outside valgrind it times nothing worth reading.
//
// BM_ClapRestingBlockPages: which data pages each resting block touches and
// what touches them, by closing the process's data mappings between blocks
// (scripts/rest-pages runs it and names what it finds); it times nothing.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <alloca.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "BenchHome.h"
#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"

namespace {

constexpr uint32_t kFrames = 256;

// One instance, active for blocks of `frames` and processing; plugin stays
// null (and the benchmark is skipped) when it did not start. The benchmark
// thread is the audio thread here: the plug-in takes the threads it sees,
// without the host's thread check.
struct Started {
    claphost::Library library;
    std::unique_ptr<claphost::Host> host;
    const clap_plugin_t* plugin = nullptr;

    Started(benchmark::State& state, bool throughBundle, uint32_t frames) {
        // The instance's preferences and log go to a folder of this run's,
        // never into the user's home.
        static const bool homed = [] {
            namespace fs = std::filesystem;
            const fs::path home = fs::temp_directory_path() / ("velorin-bench-clap-" + std::to_string(getpid()));
            fs::create_directories(home);
            benchhome::pointHomeAt(home.string());
            return true;
        }();
        (void)homed;
        std::string error;
        const char* other = std::getenv("VELORIN_BENCH_CLAP");
        const bool loaded = throughBundle ? library.load(other && *other ? other : VELORIN_CLAP_PATH, &error)
                                          : library.attach(&OX_CLAP_Entry::entry(), "linked");
        if (!loaded) {
            state.SkipWithError(error.c_str());
            return;
        }
        claphost::HostOptions options;
        options.offers = claphost::kOfferAll & ~(claphost::kOfferThreadCheck | claphost::kOfferThreadPool);
        host = std::make_unique<claphost::Host>(library, options);
        if (!host->create("com.z-ka.Velorin") || !host->init() || !host->activate(48000, frames, frames)) {
            state.SkipWithError("the plug-in did not start");
            return;
        }
        plugin = host->plugin();
        plugin->start_processing(plugin);
    }
    ~Started() {
        if (plugin) plugin->stop_processing(plugin);
    }
};

void processHeldNotes(benchmark::State& state, bool throughBundle) {
    Started started(state, throughBundle, kFrames);
    const clap_plugin_t* plugin = started.plugin;
    if (!plugin) return;

    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{channels, nullptr, 2, 0, 0};
    claphost::EventList notes, none;
    for (int16_t key : {48, 52, 55, 59, 60, 64, 67, 71}) notes.addNote(CLAP_EVENT_NOTE_ON, 0, 0, key, 0.8);
    claphost::OutputEvents out;
    clap_process_t p{};
    p.frames_count = kFrames;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = notes.input();
    p.out_events = out.output();
    plugin->process(plugin, &p);
    // Past the patch's fade-in and the notes' attack.
    p.in_events = none.input();
    for (int i = 0; i < 200; ++i) {
        out.clear();
        plugin->process(plugin, &p);
    }
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(plugin->process(plugin, &p));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The measured blocks, in a function of their own so that callgrind can
// count them alone (--toggle-collect='*restingBlocks*').
[[gnu::noinline]] void restingBlocks(benchmark::State& state, const std::function<void()>& block) {
    for (auto _ : state) {
        block();
        benchmark::ClobberMemory();
    }
}

// A silent instance in an idle session, set up as a host leaves it: blocks
// of `frames` with a stopped transport (tempo, both timelines and the time
// signature given, as hosts send it every block) and the host's steady
// time, no event, the main loop served between them until the instance
// rests, as it does in a host whose editor is closed. `block` then renders
// one more block.
struct Resting {
    Started started;
    const clap_plugin_t* plugin = nullptr;
    uint32_t frames;
    std::vector<float> left, right;
    float* channels[2] = {nullptr, nullptr};
    clap_audio_buffer_t output{};
    clap_event_transport_t transport{};
    claphost::EventList none;
    claphost::OutputEvents out;
    clap_process_t p{};

    Resting(benchmark::State& state, bool throughBundle, uint32_t blockFrames)
        : started(state, throughBundle, blockFrames), frames(blockFrames), left(blockFrames), right(blockFrames) {
        if (!started.plugin) return;
        channels[0] = left.data();
        channels[1] = right.data();
        output = {channels, nullptr, 2, 0, 0};
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                          CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
        transport.tempo = 120.0;
        transport.tsig_num = 4;
        transport.tsig_denom = 4;
        p.frames_count = frames;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.transport = &transport;
        p.in_events = none.input();
        p.out_events = out.output();
        plugin = started.plugin;
        // Past the awake time, a block and then the main loop served for the
        // block's time, as a host does.
        const auto start = std::chrono::steady_clock::now();
        const auto awake = std::chrono::duration<double>(OX_CLAP_Plugin::kAwakeSeconds + 0.5);
        while (std::chrono::steady_clock::now() - start < awake) {
            block();
            started.host->pump(frames / 48000.0);
        }
        // A second of audio more, for the patch's tails to end however fast
        // the loop above went (under callgrind, a few blocks).
        for (uint32_t i = 0; i < 48000 / frames; ++i) block();
        if (!throughBundle) {
            const auto* instance = dynamic_cast<const OX_CLAP_Plugin*>(ClapPluginBase::from(plugin));
            if (!instance || !instance->isResting()) {
                state.SkipWithError("the instance did not rest");
                plugin = nullptr;
            }
        }
    }
    void block() {
        out.clear();
        benchmark::DoNotOptimize(plugin->process(plugin, &p));
        p.steady_time += frames;
    }
};

void processAtRest(benchmark::State& state, bool throughBundle) {
    Resting resting(state, throughBundle, static_cast<uint32_t>(state.range(0)));
    if (!resting.plugin) return;
    restingBlocks(state, [&resting] { resting.block(); });
    state.SetItemsProcessed(state.iterations() * resting.frames);
}

// The resting instance through the bundle as a host's audio thread meets
// it: between two blocks (10.7 ms apart at 512 frames) the host, the other
// plug-ins and the rest of the system use the caches and the address
// translations, so a block finds little of the instance's code and data
// there. Each block is timed on its own; with cold:1 a buffer of 16 MB
// (not timed) is written before every block, with cold:0 not, so the two
// differ only in what the caches hold; with cold:2 the thread sleeps for
// the block's time before every block, as a host's audio thread waits for
// its period, and whatever else runs on the machine takes the caches (the
// closest to a host, and as noisy as the machine). core_pct: a core's
// percentage one instance costs at 48 kHz (from the mean); median_ns: the
// median block, which a block the system preempted does not move.
void BM_ClapRestingBlockCold(benchmark::State& state) {
    Resting resting(state, true, static_cast<uint32_t>(state.range(0)));
    if (!resting.plugin) return;
    const int64_t cold = state.range(1);
    std::vector<unsigned char> other(cold == 1 ? size_t(16) << 20 : 0);
    unsigned char stamp = 0;
    const auto blockTime = std::chrono::duration<double>(resting.frames / 48000.0);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        if (cold == 1) {
            std::memset(other.data(), ++stamp, other.size());
            benchmark::ClobberMemory();
        } else if (cold == 2) {
            std::this_thread::sleep_for(blockTime);
        }
        const auto start = std::chrono::steady_clock::now();
        resting.block();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (times.size() < times.capacity()) times.push_back(seconds);
    }
    if (!times.empty()) {
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
        state.counters["median_ns"] = times[times.size() / 2] * 1e9;
    }
    state.SetItemsProcessed(state.iterations() * resting.frames);
    // Seconds per block over the block's seconds of audio.
    state.counters["core_pct"] = benchmark::Counter(resting.frames / 48000.0 / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The plug-in's process call alone, instrumented, with `depth` bytes more
// on the stack: where a page boundary falls in the block's frames moves its
// count of pages by one or two, and a host's stack puts it anywhere, so the
// blocks are measured at four depths alike.
[[gnu::noinline]] void processAtDepth(Resting& resting, size_t depth) {
    auto* pad = static_cast<volatile char*>(alloca(depth + 1));
    pad[depth] = 0;
    CALLGRIND_START_INSTRUMENTATION;
    resting.plugin->process(resting.plugin, &resting.p);
    CALLGRIND_STOP_INSTRUMENTATION;
    pad[0] = 0;
}

// Ten seconds of audio more first, for the meters' peaks to decay to
// nothing (at 32 frames that takes seconds), as in a long idle session;
// then blocks of 16384 frames, each from empty simulated caches: five or
// six of the run list's refreshes at 48 kHz (one every 3000 frames), which
// take the long path, and two whole periods of the work a rest does once
// every 8192 frames (the spring reverb's wobble batch at 48 kHz, at each
// measured block size: at 100 frames, 163 blocks fall short of them by 84
// frames), so the means hold that work's share whatever block
// it falls in.
void BM_ClapRestingBlockFootprint(benchmark::State& state) {
    Resting resting(state, true, static_cast<uint32_t>(state.range(0)));
    if (!resting.plugin) return;
    const int64_t measured = 16384 / state.range(0);
    for (int64_t i = 0; i < 10 * 48000 / state.range(0); ++i) resting.block();
    for (auto _ : state) {
        for (int64_t i = 0; i < measured; ++i) {
            resting.out.clear();
            processAtDepth(resting, static_cast<size_t>(i % 4) * 1024);
            resting.p.steady_time += resting.frames;
        }
    }
    state.counters["measured_blocks"] = static_cast<double>(measured);
}

void BM_ClapProcessThroughBundle(benchmark::State& state) { processHeldNotes(state, true); }
void BM_ClapProcessLinked(benchmark::State& state) { processHeldNotes(state, false); }
void BM_ClapRestingBlockThroughBundle(benchmark::State& state) { processAtRest(state, true); }
void BM_ClapRestingBlockLinked(benchmark::State& state) { processAtRest(state, false); }

// BM_ClapRestingBlockPages: which data pages a resting block touches, and
// what touches them (scripts/rest-pages reads its output). Between blocks
// every private data mapping of the process (heap, the libraries' data,
// bss, relocated read-only data and constants, anonymous mappings) except
// the stack, this program's own, the thread's control block and the
// kernel's is made inaccessible; each first touch of a page during the
// block then faults once, and the handler, on a stack of its own, records
// the page, the address and the instruction that touched it and gives the
// page its access back. Each of `blocks` blocks (16384 frames' worth) is
// probed on its own, after ten seconds of audio. FOOTPRINT_PAGES names the
// file written: the process's mappings, then one line per fault.
namespace pages {

struct Fault {
    uintptr_t address, ip;
    long thread;
};
struct Region {
    uintptr_t begin, end;
    int protection;
};
constexpr size_t kMaxFaults = 1 << 16, kMaxRegions = 4096;
// Reached from the handler while every other data page is closed: all of it
// lives in one mapping of its own, which is never closed.
struct Probe {
    Region regions[kMaxRegions];
    size_t regionCount;
    Fault faults[kMaxFaults];
    size_t faultCount;
    bool lost;
    // Every touch, not the first of each page: the page is opened for one
    // instruction (single-stepped) and closed again after it.
    bool everyTouch;
    long audioThread;
    Region pending[8];
    size_t pendingCount;
    alignas(64) char stack[1 << 16];  // the handler's
};
Probe* probe = nullptr;  // in this program's .bss, left open

long rawMprotect(uintptr_t at, size_t size, int protection) {
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "0"(10L /* SYS_mprotect */), "D"(at), "S"(size), "d"(long(protection))
                 : "rcx", "r11", "memory");
    return result;
}

void onFault(int, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    Probe& pr = *probe;
    for (size_t i = 0; i < pr.regionCount; ++i) {
        const Region& r = pr.regions[i];
        if (address < r.begin || address >= r.end) continue;
        long thread;
        asm volatile("syscall" : "=a"(thread) : "0"(186L /* SYS_gettid */) : "rcx", "r11", "memory");
        const size_t at = __atomic_fetch_add(&pr.faultCount, 1, __ATOMIC_RELAXED);
        if (at < kMaxFaults)
            pr.faults[at] = {address,
                             static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]),
                             thread};
        else
            pr.lost = true;
        const uintptr_t page = address & ~uintptr_t(4095);
        rawMprotect(page, 4096, r.protection);
        if (pr.everyTouch && thread == pr.audioThread && pr.pendingCount < 8) {
            pr.pending[pr.pendingCount++] = {page, page + 4096, r.protection};
            static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= 0x100;  // trap after one instruction
        }
        return;
    }
    // Not a page the probe closed: a real fault, reported as such.
    char text[64];
    int n = 0;
    auto hex = [&](uintptr_t v) {
        for (int shift = 60; shift >= 0; shift -= 4) text[n++] = "0123456789abcdef"[(v >> shift) & 15];
        text[n++] = ' ';
    };
    hex(address);
    hex(static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]));
    text[n++] = '\n';
    long ignored;
    asm volatile("syscall" : "=a"(ignored) : "0"(1L /* SYS_write */), "D"(2L), "S"(text), "d"(long(n)) : "rcx", "r11", "memory");
    signal(SIGSEGV, SIG_DFL);
}

// The instruction after a touch: its pages close again.
void onStep(int, siginfo_t*, void* context) {
    Probe& pr = *probe;
    for (size_t i = 0; i < pr.pendingCount; ++i) rawMprotect(pr.pending[i].begin, 4096, PROT_NONE);
    pr.pendingCount = 0;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~0x100L;
}

std::string readMaps() {
    std::ifstream in("/proc/self/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stack pointers of the process's other threads, which may wake during
// a block: their stacks stay open, for the handler to run on.
std::vector<uintptr_t> threadStacks() {
    std::vector<uintptr_t> stacks;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "syscall");
        std::string word, last, beforeLast;
        while (in >> word) {
            beforeLast = last;
            last = word;
        }
        if (!beforeLast.empty()) stacks.push_back(std::strtoul(beforeLast.c_str(), nullptr, 16));
    }
    return stacks;
}

// The mappings to close: private data, not the stacks, the kernel's pages,
// this program's own data or the pages about the thread's control block
// (which the handler's own code reads, for its stack guard, and where the
// kernel writes the thread's restartable-sequence area on every signal).
void collectRegions(const std::string& maps, const std::string& self, const std::vector<uintptr_t>& stacks) {
    const auto tcb = reinterpret_cast<uintptr_t>(__builtin_thread_pointer()) & ~uintptr_t(4095);
    const auto keep = reinterpret_cast<uintptr_t>(probe), pointer = reinterpret_cast<uintptr_t>(&probe);
    std::istringstream lines(maps);
    std::string line;
    probe->regionCount = 0;
    uintptr_t guardEnd = 0, lastEnd = 0;
    while (std::getline(lines, line)) {
        uintptr_t begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
        if (begin != lastEnd) guardEnd = 0;
        lastEnd = end;
        const bool guard = std::strcmp(perms, "---p") == 0;
        struct Next {
            uintptr_t& to;
            uintptr_t value;
            ~Next() { to = value; }
        } next{guardEnd, guard ? end : 0};
        if (guard) continue;
        const std::string rest = line;
        if (perms[0] != 'r' || perms[2] == 'x' || perms[3] != 'p') continue;
        if (rest.find("[stack") != std::string::npos || rest.find("[v") != std::string::npos) continue;
        if (rest.find(self) != std::string::npos) continue;
        if (keep >= begin && keep < end) continue;
        if (std::any_of(stacks.begin(), stacks.end(), [&](uintptr_t sp) { return sp >= begin && sp < end; }))
            continue;
        // A thread's stack from the thread library: its guard page just below.
        if (begin == guardEnd) continue;
        const int protection = PROT_READ | (perms[1] == 'w' ? PROT_WRITE : 0);
        auto add = [&](uintptr_t b, uintptr_t e) {
            if (b < e && probe->regionCount < kMaxRegions) probe->regions[probe->regionCount++] = {b, e, protection};
        };
        // The page of the probe's pointer stays open on its own: the kernel
        // joins the end of this program's .bss and the heap into one mapping
        // when the link leaves them side by side, and the heap is most of
        // what a block touches.
        auto addAround = [&](uintptr_t b, uintptr_t e) {
            const uintptr_t at = pointer & ~uintptr_t(4095);
            if (at >= b && at < e) {
                add(b, at);
                add(at + 4096, e);
            } else {
                add(b, e);
            }
        };
        if (tcb + 8192 > begin && tcb < end + 8192) {
            addAround(begin, std::max(begin, tcb - 8192));
            addAround(std::min(end, tcb + 8192), end);
        } else {
            addAround(begin, end);
        }
    }
}

// Closes the collected mappings, or gives them their access back.
void protectRegions(bool open) {
    for (size_t i = 0; i < probe->regionCount; ++i) {
        const Region& r = probe->regions[i];
        mprotect(reinterpret_cast<void*>(r.begin), r.end - r.begin, open ? r.protection : PROT_NONE);
    }
}

}  // namespace pages

void BM_ClapRestingBlockPages(benchmark::State& state) {
    Resting resting(state, true, static_cast<uint32_t>(state.range(0)));
    if (!resting.plugin) return;
    const char* path = std::getenv("FOOTPRINT_PAGES");
    for (int64_t i = 0; i < 10 * 48000 / state.range(0); ++i) resting.block();
    void* room = mmap(nullptr, sizeof(pages::Probe), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    pages::probe = static_cast<pages::Probe*>(room);
    stack_t alt{};
    alt.ss_sp = pages::probe->stack;
    alt.ss_size = sizeof pages::probe->stack;
    sigaltstack(&alt, nullptr);
    struct sigaction action {};
    action.sa_sigaction = pages::onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigaction(SIGSEGV, &action, nullptr);
    struct sigaction step {};
    step.sa_sigaction = pages::onStep;
    step.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigaction(SIGTRAP, &step, nullptr);
    const char* every = std::getenv("FOOTPRINT_EVERY_TOUCH");
    pages::probe->everyTouch = every && *every == '1';
    pages::probe->audioThread = gettid();
    char selfPath[4096] = {};
    const ssize_t selfLength = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    const std::string self(selfPath, selfLength > 0 ? size_t(selfLength) : 0);
    const int64_t blocks = 16384 / state.range(0);

    std::string report;
    for (auto _ : state) {
        for (int64_t b = 0; b < blocks; ++b) {
            resting.out.clear();
            const std::vector<uintptr_t> stacks = pages::threadStacks();
            const std::string maps = pages::readMaps();
            pages::collectRegions(maps, self, stacks);
            pages::probe->faultCount = 0;
            pages::protectRegions(false);
            resting.plugin->process(resting.plugin, &resting.p);
            pages::protectRegions(true);
            resting.p.steady_time += resting.frames;
            if (b == 0) report += "maps\n" + maps + "end maps\n";
            report += "block " + std::to_string(b) + "\n";
            char line[96];
            for (size_t f = 0; f < std::min(pages::probe->faultCount, pages::kMaxFaults); ++f) {
                const pages::Fault& fault = pages::probe->faults[f];
                std::snprintf(line, sizeof line, "%lx %lx %s\n", fault.address, fault.ip,
                              fault.thread == pages::probe->audioThread ? "audio" : std::to_string(fault.thread).c_str());
                report += line;
            }
        }
    }
    // The heap's blocks that hold the touched addresses, walked from the
    // heap's start by the allocator's size words, with each block's first
    // word (an object's table of virtual functions, for the script to name).
    uintptr_t heapBegin = 0, heapEnd = 0;
    {
        std::istringstream lines(pages::readMaps());
        std::string line;
        while (std::getline(lines, line))
            if (line.find("[heap]") != std::string::npos)
                std::sscanf(line.c_str(), "%lx-%lx", &heapBegin, &heapEnd);
        // The mapping may begin with the end of this program's .bss (the
        // kernel joins the two when they meet): the allocator's blocks begin
        // where the break began (the 47th field of the process's stat).
        std::ifstream statFile("/proc/self/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        const size_t afterName = stat.rfind(')');
        if (afterName != std::string::npos) {
            std::istringstream fields(stat.substr(afterName + 2));
            std::string field;
            uintptr_t startBrk = 0;
            // The fields after the name, from the third (the state) on.
            for (int i = 3; i <= 47 && fields >> field; ++i)
                if (i == 47) startBrk = std::strtoull(field.c_str(), nullptr, 10);
            if (startBrk > heapBegin && startBrk < heapEnd) heapBegin = startBrk;
        }
    }
    std::vector<uintptr_t> touched;
    for (size_t at = report.find("\nblock "); at != std::string::npos; at = report.find('\n', at + 1)) {
        uintptr_t address = 0;
        if (std::sscanf(report.c_str() + at + 1, "%lx ", &address) == 1 && address >= heapBegin && address < heapEnd)
            touched.push_back(address);
    }
    std::sort(touched.begin(), touched.end());
    report.reserve(report.size() + (size_t(1) << 20));
    report += "heap blocks\n";
    size_t next = 0;
    for (uintptr_t chunk = (heapBegin + 15) & ~uintptr_t(15); chunk + 16 < heapEnd && next < touched.size();) {
        const uintptr_t size = *reinterpret_cast<const uintptr_t*>(chunk + 8) & ~uintptr_t(7);
        if (size < 16) break;
        bool holds = false;
        while (next < touched.size() && touched[next] < chunk + size) {
            holds = holds || touched[next] >= chunk;
            ++next;
        }
        if (holds) {
            char line[96];
            std::snprintf(line, sizeof line, "%lx %lx %lx\n", chunk + 16, size - 16,
                          *reinterpret_cast<const uintptr_t*>(chunk + 16));
            report += line;
        }
        chunk += size;
    }
    signal(SIGSEGV, SIG_DFL);
    signal(SIGTRAP, SIG_DFL);
    alt.ss_flags = SS_DISABLE;
    sigaltstack(&alt, nullptr);
    if (pages::probe->lost) state.SkipWithError("too many faults to record");
    munmap(room, sizeof(pages::Probe));
    pages::probe = nullptr;
    if (path && *path) std::ofstream(path) << report;
    state.counters["probed_blocks"] = static_cast<double>(blocks);
}

}  // namespace

BENCHMARK(BM_ClapProcessThroughBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClapProcessLinked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClapRestingBlockThroughBundle)->Arg(32)->Arg(512)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ClapRestingBlockLinked)->Arg(32)->Arg(512)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ClapRestingBlockCold)
    ->ArgsProduct({{32, 512}, {0, 1}})
    ->ArgNames({"block", "cold"})
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ClapRestingBlockFootprint)->ArgName("block")->Arg(32)->Arg(100)->Arg(512)->Iterations(1);
BENCHMARK(BM_ClapRestingBlockPages)->ArgName("block")->Arg(32)->Arg(100)->Arg(512)->Iterations(1);
// Paced as a host paces it (cold:2): a fixed count of blocks, since each
// waits out its own time.
BENCHMARK(BM_ClapRestingBlockCold)
    ->ArgsProduct({{32, 512}, {2}})
    ->ArgNames({"block", "cold"})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
