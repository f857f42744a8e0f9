#pragma once
// A benchmark program's own flags ("--name=VALUE", or "--name" alone), taken out of argv before
// the benchmark library reads the rest.
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <vector>

struct BenchFlag {
    const char* name; // "--entries=" for a flag with a value, "--noop-host" for one without
    const char* rule; // what the value must be, for the error line ("takes a number above 0")
    std::function<bool(const QString& value)> take; // false: the value is refused
};

// Takes the flags out of argv and hands the rest to the benchmark library. False, with a line on
// standard error, for a refused value or an argument neither knows.
inline bool initializeBenchmarks(const char* program, int argc, char** argv,
                                 const std::vector<BenchFlag>& flags) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const BenchFlag* flag = nullptr;
        for (const BenchFlag& candidate : flags) {
            const QString name = QString::fromLatin1(candidate.name);
            if (name.endsWith(QLatin1Char('=')) ? arg.startsWith(name) : arg == name)
                flag = &candidate;
        }
        if (!flag) {
            rest.push_back(argv[i]);
            continue;
        }
        const QString name = QString::fromLatin1(flag->name);
        if (!flag->take(arg.mid(name.size()))) {
            std::fprintf(stderr, "%s: %s %s\n", program,
                         name.chopped(name.endsWith(QLatin1Char('=')) ? 1 : 0).toLocal8Bit().constData(),
                         flag->rule);
            return false;
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return !benchmark::ReportUnrecognizedArguments(restCount, rest.data());
}
