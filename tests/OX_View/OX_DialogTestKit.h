#pragma once
// Shared pieces of the dialog tests: captured log lines, a locale whose
// files are a folder (strings and dialog descriptions written by the test),
// and a delegate with fixed measures for the layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/OX_DialogDelegate.h"
#include "OrvexFrame/files/OX_Locale.h"
#include "TestEnv.h"

namespace dialogtest {

// Everything logged from its making until the first look at it.
class Log {
public:
    Log() { testing::internal::CaptureStderr(); }
    ~Log() {
        if (!taken) testing::internal::GetCapturedStderr();
    }
    const std::string& text() {
        if (!taken) {
            captured = testing::internal::GetCapturedStderr();
            taken = true;
        }
        return captured;
    }
    bool has(const std::string& part) { return text().find(part) != std::string::npos; }
    size_t count(const std::string& part) {
        size_t n = 0;
        for (size_t at = text().find(part); at != std::string::npos; at = text().find(part, at + part.size())) ++n;
        return n;
    }

private:
    bool taken = false;
    std::string captured;
};

class LocaleHost : public OX_LocaleHost {
public:
    const OX_ProductInfo* localeProductInfo() const override { return &info; }
    int64_t localeMouseDownCount() const override { return 0; }
    void enqueueLocaleTask(const void*, std::function<int()>) override {}
    void showLocaleReport(const std::string&) override {}
    int showPlainMessageBox(const std::string&, const std::string&, int, int) override { return 1; }
    OX_ProductInfo info = makeProductInfo("Velorin 1.0", "z-ka", "Velorin", "Velorin");
};

// The machine folder re-rooted for the test; the English files are the
// folder ".../Locale/en.zka-locale".
class LocaleFolder {
public:
    LocaleFolder() {
        const char* old = std::getenv("XDG_DATA_DIRS");
        if (old) saved = old;
        const std::string root = velorin::test::makeTempDir("dialogs");
        setenv("XDG_DATA_DIRS", root.c_str(), 1);
        folder = root + "/z-ka/Velorin/Locale/en.zka-locale";
        write("config.json", R"({"type": "zka-locale", "language": "en", "revision": 1})");
        write("strings.json", "{}");
    }
    ~LocaleFolder() {
        if (saved) setenv("XDG_DATA_DIRS", saved->c_str(), 1);
        else unsetenv("XDG_DATA_DIRS");
    }
    void write(const std::string& relative, const std::string& text) {
        ASSERT_TRUE(velorin::test::writeFile(folder + "/" + relative, text));
    }
    // A locale over the folder, its strings loaded (owned by the caller).
    OX_Locale* makeLocale() {
        auto* locale = new OX_Locale(&host);
        locale->set("en");
        return locale;
    }

    std::string folder;
    LocaleHost host;

private:
    std::optional<std::string> saved;
};

// Fixed measures: a label 10 points per byte by 10, a button 40 x 20, a
// check box 10 points per byte + 20 by 16, a text input 30 x 20; no padding
// unless a test sets it. Records what is added.
class FixedDelegate : public OX_Dialog::Delegate {
public:
    FixedDelegate() : Delegate(nullptr) {
        defaults.controlPadding = {};
        defaults.rootPadding = {};
    }
    void beginDialog(const OX_Rect& r, const std::string& t) override { calls.push_back("begin " + t), dialog = r; }
    OX_Rect labelSize(const std::string& t) override { return {0, 0, 10.0f * static_cast<float>(t.size()), 10}; }
    OX_Rect buttonSize(const std::string&) override { return {0, 0, 40, 20}; }
    OX_Rect checkBoxSize(const std::string& t) override {
        return {0, 0, 10.0f * static_cast<float>(t.size()) + 20, 16};
    }
    OX_Rect textInputSize(const std::string&) override { return {0, 0, 30, 20}; }
    OX_Rect multilineTextInputSize(const std::string&) override { return {}; }
    OX_Rect scrollTextSize(const std::string&) override { return {}; }
    void addLabel(const OX_Rect&, const std::string& t) override { calls.push_back("label " + t); }
    void addButton(const OX_Rect&, const std::string& t, const std::string& a, bool d,
                   std::optional<int32_t>) override {
        calls.push_back("button " + t + " " + a + (d ? " default" : ""));
    }
    void addCheckBox(const OX_Rect&, const std::string& v, const std::string& tag, const std::string&,
                     std::optional<int32_t>) override {
        calls.push_back("checkbox " + tag + " " + v);
    }
    void addTextInput(const OX_Rect&, const std::string& t, const std::string& tag, int32_t size,
                      const std::optional<std::string>&, bool, std::optional<int32_t>) override {
        calls.push_back("input " + tag + " '" + t + "' " + std::to_string(size));
    }
    void addMultilineTextInput(const OX_Rect&, const std::string& t, const std::string& tag, int32_t,
                               const std::optional<std::string>&, bool, std::optional<int32_t>) override {
        calls.push_back("multiline " + tag + " '" + t + "'");
    }
    void addScrollText(const OX_Rect&, const std::string& t) override { calls.push_back("scroll " + t); }
    void show() override { calls.push_back("show"); }
    OX_Dialog::LayoutDefaults& layoutDefaults() override { return defaults; }

    OX_Dialog::LayoutDefaults defaults;
    OX_Rect dialog{};
    std::vector<std::string> calls;
};

}  // namespace dialogtest
