#pragma once
// Points the home and XDG folders of a benchmark process at `home`, so the
// programs under measurement never read or write the user's own files. The
// machine-wide data folder is "<home>/machine".
#include <cstdlib>
#include <string>

namespace benchhome {

inline void pointHomeAt(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (home + "/machine").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
}

}  // namespace benchhome
