#include "platform/Resampler.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace tarnwick::platform
{
namespace
{
// Taps of each filter phase, and where the pass band ends as a fraction of the
// lower rate's half: flat within 0.01 dB to 0.85 of it (18.7 kHz at 44.1 kHz),
// and more than 90 dB down from the half on.
constexpr int filterTaps = 64;
constexpr double cutoff = 0.95;
constexpr int kaiserBeta = 10;
} // namespace

struct Resampler::Impl
{
    SwrContext* context = nullptr;
    double ratio = 1.0; // input frames per output frame

    // Input held inside right after an output-complete block, learnt at the
    // first one after a reset: what the filter needs ahead of its output.
    double lead = -1.0;

    ~Impl() { swr_free (&context); }
};

Resampler::Resampler (int channels, double inRate, double outRate)
    : impl (std::make_unique<Impl>()), numChannels (channels), inputRate (inRate), outputRate (outRate)
{
    AVChannelLayout layout{};
    av_channel_layout_default (&layout, channels);

    if (swr_alloc_set_opts2 (&impl->context, &layout, AV_SAMPLE_FMT_FLTP, (int)std::lround (outRate), &layout,
                             AV_SAMPLE_FMT_FLTP, (int)std::lround (inRate), 0, nullptr) < 0)
    {
        av_channel_layout_uninit (&layout);
        return;
    }

    av_channel_layout_uninit (&layout);
    av_opt_set_int (impl->context, "filter_size", filterTaps, 0);
    av_opt_set_double (impl->context, "cutoff", cutoff, 0);
    av_opt_set_int (impl->context, "kaiser_beta", kaiserBeta, 0);
    av_opt_set_int (impl->context, "phase_shift", 10, 0);
    av_opt_set_int (impl->context, "linear_interp", 1, 0);
    av_opt_set_int (impl->context, "exact_rational", 1, 0);
    impl->ratio = inRate / outRate;

    if (swr_init (impl->context) < 0)
        swr_free (&impl->context);
}

Resampler::~Resampler() = default;

bool Resampler::isValid() const noexcept
{
    return impl->context != nullptr;
}

void Resampler::reset()
{
    if (impl->context == nullptr)
        return;

    swr_close (impl->context);
    if (swr_init (impl->context) < 0)
        swr_free (&impl->context);
    impl->lead = -1.0;
}

int Resampler::process (const float* const* input, int inputFrames, float* const* output, int maxOutputFrames)
{
    if (impl->context == nullptr || maxOutputFrames < 0)
        return 0;

    const auto made = swr_convert (
        impl->context, reinterpret_cast<uint8_t**> (const_cast<float**> (output)), maxOutputFrames,
        input != nullptr ? reinterpret_cast<const uint8_t**> (const_cast<const float**> (input)) : nullptr,
        input != nullptr ? inputFrames : 0);

    if (made < 0)
        return 0;

    if (impl->lead < 0.0 && made == maxOutputFrames && maxOutputFrames > 0)
        impl->lead = getBufferedInputFrames();

    return made;
}

double Resampler::getBufferedInputFrames() const
{
    if (impl->context == nullptr)
        return 0.0;

    // In units of 1 / (input rate × 1000): a fraction of a frame.
    return (double)swr_get_delay (impl->context, (int64_t)std::lround (inputRate) * 1000) / 1000.0;
}

int Resampler::inputFramesNeededFor (int outputFrames) const
{
    const auto surplus = impl->lead >= 0.0 ? getBufferedInputFrames() - impl->lead : 0.0;
    return std::max (1, (int)std::ceil ((double)outputFrames * impl->ratio - surplus));
}

} // namespace tarnwick::platform
