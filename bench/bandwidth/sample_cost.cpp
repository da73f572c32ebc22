// Cost of one meter sample without the window: reading the interface table,
// the arithmetic, and the texts the window would show. Target: at most 30 us
// of CPU for one sample. BM_ReadWithAttributes is the read while the details
// window is open (every interface's attributes again at each sample), the
// cost every sample had before the attributes were kept between reads.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/c_ip_helper.h"
#include "core/interface_choice.h"
#include "core/meter_model.h"
#include "core/number_format.h"

namespace {

std::chrono::nanoseconds Now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void BM_ReadInterfaceTable(benchmark::State& state) {
    CIpHelper helper;
    for (auto _ : state)
        benchmark::DoNotOptimize(helper.Interfaces());
    state.counters["interfaces"] = static_cast<double>(helper.Current()->Count());
}
BENCHMARK(BM_ReadInterfaceTable)->Unit(benchmark::kMicrosecond);

void BM_ReadWithAttributes(benchmark::State& state) {
    CIpHelper helper;
    helper.SetAttributesEverySample(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(helper.Interfaces());
    state.counters["interfaces"] = static_cast<double>(helper.Current()->Count());
}
BENCHMARK(BM_ReadWithAttributes)->Unit(benchmark::kMicrosecond);

void BM_ArithmeticAndTexts(benchmark::State& state) {
    CIpHelper helper;
    const auto interfaces = helper.Interfaces();
    MeterModel model;
    MeterReading reading =
        ReadingOf(Now(), *interfaces, helper.BytesReceived(), helper.BytesSent());
    const QLocale locale = QLocale::system();
    for (auto _ : state) {
        reading.time += std::chrono::milliseconds(500);
        for (InterfaceReading& row : reading.interfaces)
            row.received += 1500;
        model.AddSample(reading);
        benchmark::DoNotOptimize(FormatRate(*model.IncomingRate(), locale));
        benchmark::DoNotOptimize(FormatRate(*model.OutgoingRate(), locale));
        benchmark::DoNotOptimize(TrayTipText(model.TotalReceived(), model.TotalSent(), locale));
        benchmark::DoNotOptimize(QString::number(*model.ReceivedSinceStart()));
    }
}
BENCHMARK(BM_ArithmeticAndTexts)->Unit(benchmark::kMicrosecond);

void BM_OneSample(benchmark::State& state) {
    CIpHelper helper;
    MeterModel model;
    const QLocale locale = QLocale::system();
    const InterfaceChoice choice = InterfaceChoice::All();
    for (auto _ : state) {
        const auto interfaces = helper.Interfaces();
        model.AddSample(Chosen(
            ReadingOf(Now(), *interfaces, helper.BytesReceived(), helper.BytesSent()), choice));
        if (model.IncomingRate()) {
            benchmark::DoNotOptimize(FormatRate(*model.IncomingRate(), locale));
            benchmark::DoNotOptimize(FormatRate(*model.OutgoingRate(), locale));
        }
        benchmark::DoNotOptimize(TrayTipText(model.TotalReceived(), model.TotalSent(), locale));
    }
}
BENCHMARK(BM_OneSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
