/*
 * Writes mixed audio to a WAV file of 32-bit float samples through libsndfile. Create checks the
 * format and opens the file before an object exists, so Write can rely on an open handle and a
 * positive channel count.
 */
#include <sndfile.h>

#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace platform::audio {

struct WavFileOutput::File {
    SNDFILE* handle = nullptr;
    // Closes the file on every path, and does nothing when the open failed and the handle is still
    // null.
    ~File() {
        if (handle) sf_close(handle);
    }
};

std::unique_ptr<WavFileOutput> WavFileOutput::Create(const std::filesystem::path& file, int rate,
                                                     int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (rate <= 0 || channels <= 0 || !sf_format_check(&info)) {
        LogError("WavFileOutput " + file.string() + ": unsupported format");
        return nullptr;
    }
    auto opened = std::make_unique<File>();
    opened->handle = sf_open(file.c_str(), SFM_WRITE, &info);
    if (opened->handle == nullptr) {
        LogError("WavFileOutput " + file.string() + ": " + sf_strerror(nullptr));
        return nullptr;
    }
    // Has libsndfile refresh the header after each write, so the lengths in it are current before
    // the file is closed.
    sf_command(opened->handle, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<WavFileOutput>(new WavFileOutput(std::move(opened), rate, channels));
}

WavFileOutput::WavFileOutput(std::unique_ptr<File> file, int rate, int channels)
    : file_(std::move(file)), rate_(rate), channels_(channels) {}

WavFileOutput::~WavFileOutput() = default;

void WavFileOutput::Write(std::span<const float> samples) {
    // A frame is one sample per channel, so 960 samples in stereo are 480 frames.
    const sf_count_t frames = sf_count_t(samples.size()) / channels_;
    if (sf_writef_float(file_->handle, samples.data(), frames) != frames)
        LogError(std::string("WavFileOutput: write failed: ") + sf_strerror(file_->handle));
}

}  // namespace platform::audio
