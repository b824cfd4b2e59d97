// What the benchmarks share: their command line, and medians of paired runs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// [--baseline TARVELO] [--runs N] [--wine LAUNCHER --windows TARVELO.EXE [--windows-baseline
// TARVELO.EXE]] [TARVELO]: the Tarvelo measured (by default the one beside the benchmark),
// another build's to compare it with, how many runs of each; and, for the Wine tables, the
// command that starts a Windows program, the Windows Tarvelo and another build's.
struct Arguments {
    std::filesystem::path own_folder;  // the benchmark's, where the programs it compares with are
    std::string tarvelo;
    std::string baseline;
    int runs = 5;
    std::string wine;
    std::string windows;
    std::string windows_baseline;
};

inline Arguments arguments(int argc, char** argv, const char* name) {
    namespace fs = std::filesystem;
    Arguments given;
    given.own_folder = fs::absolute(fs::path(argv[0]).parent_path());
    given.tarvelo = (given.own_folder / "tarvelo").string();
    bool wrong = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--baseline" && i + 1 < argc) {
            given.baseline = fs::absolute(argv[++i]).string();
        } else if (word == "--runs" && i + 1 < argc) {
            given.runs = std::max(1, std::atoi(argv[++i]));
        } else if (word == "--wine" && i + 1 < argc) {
            given.wine = fs::absolute(argv[++i]).string();
        } else if (word == "--windows" && i + 1 < argc) {
            given.windows = fs::absolute(argv[++i]).string();
        } else if (word == "--windows-baseline" && i + 1 < argc) {
            given.windows_baseline = fs::absolute(argv[++i]).string();
        } else if (word.rfind("-", 0) != 0) {
            given.tarvelo = fs::absolute(word).string();
        } else {
            wrong = true;
        }
    }
    if (wrong || given.wine.empty() != given.windows.empty() ||
        (given.windows.empty() && !given.windows_baseline.empty())) {
        std::fprintf(stderr,
                     "usage: %s [--baseline TARVELO] [--runs N] [--wine LAUNCHER --windows "
                     "TARVELO.EXE [--windows-baseline TARVELO.EXE]] [TARVELO]\n",
                     name);
        std::exit(2);
    }
    return given;
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Medians of `ours` and `theirs` measured alternately, `runs` times each, and of the paired
// ratios ours / theirs, with the lowest and the highest of those.
struct Paired {
    double ours = 0;
    double theirs = 0;
    double ratio = 0;
    double lowest = 0;
    double highest = 0;
};

template <class Measure>
Paired paired(int runs, Measure measure) {
    std::vector<double> ours, theirs, ratios;
    for (int i = 0; i < runs; ++i) {
        double mine = 0;
        double other = 0;
        if (i % 2 == 0) {
            mine = measure(true);
            other = measure(false);
        } else {
            other = measure(false);
            mine = measure(true);
        }
        ours.push_back(mine);
        theirs.push_back(other);
        ratios.push_back(mine / other);
    }
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    return {median(ours), median(theirs), median(ratios), *lowest, *highest};
}

}  // namespace bench
