// Time and memory of refusing the hostile picture fixtures (platform/vcl/testdata/, made by
// make_pictures.py): JPEG headers that claim 65500 x 65500 and 16000 x 16000 pixels, a
// progressive one, a bitmap header of 65500 x 65500, and the GIF of 100 frames that each widen
// the canvas (which is decoded, not refused). Beside them a normal small JPEG and the widest one
// the loader takes, for scale. Each run reports the peak memory that the load added
// ("peak_MiB", from the kernel's high-water mark, reset before each load), so that both bounds
// are read off one table.
#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/procstatus.h"
#include "appearance/gif.h"
#include "foundation/filetext.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"

namespace {

std::string Fixture(const char* name) {
    return std::string(QM_SOURCE_DIR) + "/platform/vcl/testdata/" + name;
}

void Measure(benchmark::State& state, const std::function<bool()>& load) {
    long worst = 0;
    int refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakMemory();
        const long before = ProcMemoryKb("VmRSS:");
        state.ResumeTiming();
        if (!load()) ++refused;
        state.PauseTiming();
        worst = std::max(worst, ProcMemoryKb("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = static_cast<double>(worst) / 1024.0;
    state.counters["refused"] = refused > 0 ? 1 : 0;
}

void Jpeg(benchmark::State& state, const char* name) {
    const std::string path = Fixture(name);
    Measure(state, [&] {
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromFile(path.c_str());
        } catch (const EInvalidGraphic&) {
            return false;
        }
        return true;
    });
}

void Bitmap(benchmark::State& state, const char* name) {
    const std::string path = Fixture(name);
    Measure(state, [&] {
        TBitmap bitmap;
        try {
            bitmap.LoadFromFile(path.c_str());
        } catch (const EInvalidGraphic&) {
            return false;
        }
        return true;
    });
}

void WideningGif(benchmark::State& state) {
    AnsiString data;
    LoadFile((std::string(QM_SOURCE_DIR) + "/appearance/testdata/widen100.gif").c_str(), data);
    Measure(state, [&] {
        std::vector<int> delays(GIF_MAX_FRAMES);
        int colour = 0, loops = 0;
        AList<AnsiString> frames =
            gif_data_frames_to_bmp_data(data, true, &colour, delays.data(), GIF_MAX_FRAMES, &loops);
        benchmark::DoNotOptimize(frames.Count());
        return frames.Count() == 100;
    });
}

BENCHMARK_CAPTURE(Jpeg, huge_65500, "huge_65500.jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Jpeg, huge_16000, "huge_16000.jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Jpeg, huge_progressive, "huge_progressive.jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Jpeg, normal_16x16, "grey16.jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Jpeg, widest_taken_16384x8, "side_limit.jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Bitmap, huge_65500, "huge_65500.bmp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Bitmap, huge_topdown, "huge_topdown.bmp")->Unit(benchmark::kMicrosecond);
BENCHMARK(WideningGif)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
