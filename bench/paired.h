// Measurements that hold from run to run: a figure and its floor timed in the same process in
// many interleaved pairs, each pair's ratio and difference kept, and their medians reported
// with the quartiles around them (Google Benchmark only runs each such measurement once and
// writes its counters to the JSON that bench/run.sh reads).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace dravenok::bench {

// Sets `name`, `name`_q1 and `name`_q3 to the median and quartiles of `values`.
inline void report_quartiles(benchmark::State& state, const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
    };
    state.counters[name] = at(0.5);
    state.counters[std::string(name) + "_q1"] = at(0.25);
    state.counters[std::string(name) + "_q3"] = at(0.75);
}

// Microseconds that `count` runs of `work` take.
template <class Work>
double batch_us(Work& work, long count) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// How many runs of `work` make a batch of about `target_us`.
template <class Work>
long batch_size(Work& work, double target_us) {
    long count = 1;
    for (;;) {
        const double us = batch_us(work, count);
        if (us >= target_us || count >= (1L << 30))
            return std::max(1L, static_cast<long>(count * target_us / std::max(us, 1e-3)));
        count *= us < target_us / 16 ? 8 : 2;
    }
}

// `pairs` batches of `program` each beside a batch of `floor` of the same size, the one first
// in one pair and the other in the next, so that both meet the same moments of the machine's
// load. Counters: ratio (program time / floor time), extra_us (the program's microseconds a run
// beyond the floor's), us and floor_us (a run of each), each with its quartiles. A batch takes
// about `batch_target_us` of the floor; 1 when that is 0 (a whole process a run). `between`
// runs before each batch, outside its time.
template <class Program, class Floor, class Between = void (*)()>
void paired(
    benchmark::State& state, Program program, Floor floor, int pairs, double batch_target_us, Between between = [] {}) {
    const long count = batch_target_us > 0 ? batch_size(floor, batch_target_us) : 1;
    const auto timed = [&](auto& work) {
        between();
        return batch_us(work, count);
    };
    std::vector<double> ratio, extra, us, floor_us;
    for (auto _ : state) {
        for (int warm = 0; warm < 2; ++warm) {
            timed(program);
            timed(floor);
        }
        for (int i = 0; i < pairs; ++i) {
            double p, f;
            if (i % 2) {
                f = timed(floor);
                p = timed(program);
            } else {
                p = timed(program);
                f = timed(floor);
            }
            ratio.push_back(p / f);
            extra.push_back((p - f) / static_cast<double>(count));
            us.push_back(p / static_cast<double>(count));
            floor_us.push_back(f / static_cast<double>(count));
        }
    }
    report_quartiles(state, "ratio", ratio);
    report_quartiles(state, "extra_us", extra);
    report_quartiles(state, "us", us);
    report_quartiles(state, "floor_us", floor_us);
}

// `batches` batches of `work` of about `batch_target_us` each (1 run each when 0). Counter: us
// (a run), with its quartiles.
template <class Work>
void sampled(benchmark::State& state, Work work, int batches, double batch_target_us) {
    const long count = batch_target_us > 0 ? batch_size(work, batch_target_us) : 1;
    std::vector<double> us;
    for (auto _ : state) {
        batch_us(work, count);
        for (int i = 0; i < batches; ++i) us.push_back(batch_us(work, count) / static_cast<double>(count));
    }
    report_quartiles(state, "us", us);
}

}  // namespace dravenok::bench
