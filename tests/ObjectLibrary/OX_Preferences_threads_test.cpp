// The settings shared between threads: the per-product stores, the first
// lookups of the choices, preference files read while they are rewritten,
// and a MIDI-learn map edited while it is written.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/std/OX_STD.h"
#include "SettingsTestKit.h"
#include "TestEnv.h"

namespace {

// Runs `fn` on `count` threads, each with its own index from 0, and returns after all have ended.
// The tests rely on that wait: their lambdas capture local variables by reference, and they check
// the results without a lock afterwards.
template <class Fn>
void onThreads(int count, Fn fn) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(fn, i);
    for (std::thread& t : threads) t.join();
}

}  // namespace

TEST(SettingsThreads, SharedStoresAreMadeOnce) {
    settingstest::MutedLog muted;
    const OX_ProductInfo info = settingstest::product("ThreadsShared");
    // The vectors get their full size before the threads start. Each thread then writes its own
    // slot and nothing is reallocated, so the results need no lock.
    std::vector<OX_PreferencesAudio*> audio(8);
    std::vector<OX_PreferencesView*> views(8);
    onThreads(8, [&](int i) {
        audio[static_cast<size_t>(i)] = OX_PreferencesAudio::getInstance(&info);
        views[static_cast<size_t>(i)] = OX_PreferencesView::getInstance("ThreadsShared");
    });
    // Comparing with slot 0 is enough: if seven pointers equal the first, all eight threads
    // received the same store.
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(audio[static_cast<size_t>(i)], audio[0]);
        EXPECT_EQ(views[static_cast<size_t>(i)], views[0]);
    }
    OX_PreferencesView::destroy(views[0]);
}

TEST(SettingsThreads, FirstLookupsOfChoicesRace) {
    std::vector<AudioPrefEnum*> found(8);
    // Odd threads look up "YES" and even ones "CC 7 Volume", so both choice lists are searched at
    // once. That is why slot 0 must hold 7 and slot 1 must hold 1.
    onThreads(8, [&](int i) {
        found[static_cast<size_t>(i)] = i % 2 ? NKS_ColourFit::first()->find("YES")
                                               : OX_PreferencesAudio::controlDefaultChoices(true)[0]->find("CC 7 Volume");
    });
    for (int i = 0; i < 8; ++i) ASSERT_NE(found[static_cast<size_t>(i)], nullptr);
    EXPECT_EQ(found[0]->value, 7);
    EXPECT_EQ(found[1]->value, 1);
}

TEST(SettingsThreads, FilesAreReadWholeWhileTheyAreRewritten) {
    settingstest::MutedLog muted;
    const OX_ProductInfo info = settingstest::product("ThreadsFiles");
    const std::string name = OX_Preferences::fileNameFor(&info, false);
    // The threads count bad reads here, and the test checks the sum once they have all been
    // joined.
    std::atomic<int> incomplete{0};
    onThreads(6, [&](int i) {
        for (int round = 0; round < 40; ++round) {
            // Threads 0, 2 and 4 write while 1, 3 and 5 read the same file.
            if (i % 2 == 0) {
                // Three entries per file, all carrying this writer's round.
                OX_PreferenceEntry e[3];
                for (int k = 0; k < 3; ++k) {
                    OX_STD::Strcpy32(e[k].group, "g");
                    OX_STD::Strcpy32(e[k].name, ("n" + std::to_string(k)).c_str());
                    // The value names the writer and its round: thread 2 in round 7 writes 2007.
                    // Rounds stay below 40, so no two writes share a value and a mixture of two
                    // files would show.
                    OX_STD::Strcpy32(e[k].value, std::to_string(i * 1000 + round).c_str());
                    e[k].next = k < 2 ? &e[k + 1] : nullptr;
                }
                OX_Preferences::writePreferences(name.c_str(), e, &info, "writer");
            } else {
                settingstest::RecordingStorage storage;
                OX_Preferences::loadPreferences(&info, &storage);
                if (storage.delivered.empty()) continue;  // before the first write
                // A whole file has one author and three entries that carry the same value. A cut
                // file fails on the counts, and one pieced together from two writes fails on the
                // values.
                bool whole = storage.delivered.size() == 3 && storage.authors.size() == 1;
                for (const auto& d : storage.delivered) whole = whole && d.value == storage.delivered[0].value;
                if (!whole) ++incomplete;
            }
        }
    });
    EXPECT_EQ(incomplete.load(), 0);
}

TEST(SettingsThreads, MapEditsRaceItsWrites) {
    settingstest::MutedLog muted;
    settingstest::StandardProvider provider;
    MidiAssignMap map;
    const std::string path = velorin::test::makeTempDir("threadmap") + "/map.txt";
    // Thread 0 writes the map to the file, thread 1 removes assignments of one parameter, and
    // threads 2 and 3 add new ones.
    onThreads(4, [&](int i) {
        for (int round = 0; round < 50; ++round) {
            if (i == 0) {
                MidiAssignMap::writeFile(path, &map, &provider);
            } else if (i == 1) {
                map.removeAssignmentsForParameter(provider.tune);
            } else {
                MidiAssignEntry e{};
                // The channel is the thread's index, 2 or 3, and the controller is the round, so
                // the two adding threads never use the same pair.
                e.channel = static_cast<uint8_t>(i);
                e.controller = static_cast<uint8_t>(round);
                // Odd rounds add the parameter that thread 1 keeps removing, while even rounds add
                // one it leaves alone.
                e.parameter = round % 2 ? provider.tune : provider.cutoff;
                // The caller holds the map's mutex while it adds, and the lock ends with each
                // round so the other threads get their turn.
                std::lock_guard<std::mutex> lock(map.getMutex());
                map.addAssignment(e);
            }
        }
    });
    // Written once more after the join, because the last write in thread 0 may have come before
    // the final edits. How many entries survive depends on timing, so the map read back is
    // compared with the live one and not with a fixed number.
    MidiAssignMap::writeFile(path, &map, &provider);
    MidiAssignMap back;
    ASSERT_TRUE(MidiAssignMap::readFile(path, &back, &provider));
    EXPECT_EQ(back.getNumberOfMIDIassigns(), map.getNumberOfMIDIassigns());
}

TEST(SettingsThreads, ChoicesChangeWhileTheyAreRead) {
    settingstest::MutedLog muted;
    const OX_ProductInfo info = settingstest::product("ThreadsChoices");
    OX_PreferencesAudio* prefs = OX_PreferencesAudio::getInstance(&info);
    std::atomic<int> bad{0};
    // Thread 0 keeps switching the choice while the other three read it.
    onThreads(4, [&](int i) {
        for (int round = 0; round < 500; ++round) {
            if (i == 0) {
                prefs->setPreference("Convert Units", round % 2 ? "display both" : "off");
            } else {
                AudioPrefEnum* current = prefs->findPreference("Convert Units");
                // Whichever setting a reader meets, it must find a choice whose value is 0 or 1. A
                // null pointer or another value counts as bad.
                if (!current || (current->value != 0 && current->value != 1)) ++bad;
            }
        }
    });
    EXPECT_EQ(bad.load(), 0);
}
