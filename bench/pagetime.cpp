// Times the map's page in headless Chromium over the DevTools protocol:
//
//   vistac_pagetime <page.html> [steps [expression]]
//
// prints "<seconds until ready> <median ms of a zoom step> <median ms of a
// drag>" on standard output. A zoom step frames 0.7 times the view around
// its middle, a drag frames the view moved by a fifth of its width; each
// is timed inside the page from the call until the layers in view are drawn
// again, the default layers on. An expression, when given, is evaluated
// at the end and its text printed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "vistacmap_browser.h"

namespace {

// The median of some figures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds that a call of vistacmap.fit on a view made from the
// current one by `make` takes, inside the page.
bool TimedFit(Browser& browser, const std::string& make, double& ms) {
    std::string value;
    std::string expression = "(function () { var e = vistacmap.view().extent, w = e[2] - e[0], h = e[3] - e[1];"
                             " var cx = (e[0] + e[2]) / 2, cy = (e[1] + e[3]) / 2; var t = performance.now(); " +
                             make + "; return String(performance.now() - t); })()";
    if (!browser.Evaluate(expression, value) || value.empty()) return false;
    ms = std::stod(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: vistac_pagetime <page.html> [steps]\n", stderr);
        return 2;
    }
    int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::string chromium = Browser::Find();
    if (chromium.empty()) {
        std::fputs("vistac_pagetime: chromium is not on PATH\n", stderr);
        return 1;
    }
    std::string profile = std::filesystem::temp_directory_path() / ("vistac-pagetime-" + std::to_string(::getpid()));
    Browser browser;
    auto start = std::chrono::steady_clock::now();
    if (!browser.Start(chromium, profile) ||
        !browser.Open("file://" + std::filesystem::absolute(argv[1]).string(), 1400, 1000) ||
        !browser.WaitFor("document.documentElement.getAttribute('data-ready')", 6000)) {
        std::fprintf(stderr, "vistac_pagetime: %s\n", browser.error().c_str());
        std::filesystem::remove_all(profile);
        return 1;
    }
    double ready = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> zooms, drags;
    for (int i = 0; i < steps; ++i) {
        double ms = 0;
        const char* zoom = i % 2 ? "vistacmap.fit(cx - w / 1.4, cy - h / 1.4, cx + w / 1.4, cy + h / 1.4)"
                                 : "vistacmap.fit(cx - w * 0.35, cy - h * 0.35, cx + w * 0.35, cy + h * 0.35)";
        if (TimedFit(browser, zoom, ms)) zooms.push_back(ms);
        const char* drag = i % 2 ? "vistacmap.fit(e[0] - w / 5, e[1], e[2] - w / 5, e[3])"
                                 : "vistacmap.fit(e[0] + w / 5, e[1], e[2] + w / 5, e[3])";
        if (TimedFit(browser, drag, ms)) drags.push_back(ms);
    }
    std::printf("%.2f %.1f %.1f\n", ready, Median(zooms), Median(drags));
    std::string value;
    if (argc > 3 && browser.Evaluate(argv[3], value)) std::printf("%s\n", value.c_str());
    std::filesystem::remove_all(profile);
    return 0;
}
