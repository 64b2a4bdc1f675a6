#include "os/alsa_tones.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/platform.h"
#include "os/square_wave.h"

// ALSA calls this with every message it would print; the program shows
// nothing of its own device trouble, the tones just fall back.
extern "C" {
static void quillfernSwallowAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
}

namespace quillfern {

namespace {

// The library is opened at run time, so its header gives the types and
// constants, and the functions are taken by name with the header's own
// signatures; nothing links against it.
constexpr int kBlocking = 0;
constexpr unsigned kMonoChannels = 1;
constexpr int kSoftResample = 1;
constexpr unsigned kLatencyMicros = 100000;

struct AlsaLibrary {
    void* handle = nullptr;
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_pcm_nonblock) nonblock = nullptr;
    decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
    // May be missing; only tidies up.
    decltype(&snd_config_update_free_global) freeConfig = nullptr;
};

// ALSA keeps the configuration it read until told otherwise; freed before
// the library is unloaded, or it would be lost memory.
void unloadAlsa(const AlsaLibrary& alsa) {
    if (alsa.freeConfig != nullptr) {
        alsa.freeConfig();
    }
    ::dlclose(alsa.handle);
}

template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

// The library with every function found, or one whose handle is null.
AlsaLibrary loadAlsa() {
    AlsaLibrary alsa;
    alsa.handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa.handle == nullptr) {
        return alsa;
    }
    void* h = alsa.handle;
    const bool complete =
        resolve(h, "snd_pcm_open", alsa.open) && resolve(h, "snd_pcm_set_params", alsa.setParams) &&
        resolve(h, "snd_pcm_writei", alsa.writei) && resolve(h, "snd_pcm_recover", alsa.recover) &&
        resolve(h, "snd_pcm_drain", alsa.drain) && resolve(h, "snd_pcm_drop", alsa.drop) &&
        resolve(h, "snd_pcm_close", alsa.close) && resolve(h, "snd_pcm_nonblock", alsa.nonblock) &&
        resolve(h, "snd_lib_error_set_handler", alsa.setErrorHandler);
    if (!complete) {
        ::dlclose(h);
        alsa.handle = nullptr;
        return alsa;
    }
    resolve(h, "snd_config_update_free_global", alsa.freeConfig);
    return alsa;
}

// An open playback device, closed on every way out of a signal.
class PcmDevice {
public:
    // A device that another program holds would make a blocking open wait
    // until it is free, so it is opened without waiting and refuses at once;
    // the samples are then written blocking, paced by the device.
    explicit PcmDevice(const AlsaLibrary& alsa) : alsa_(alsa) {
        if (alsa_.open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            pcm_ = nullptr;
            return;
        }
        if (alsa_.nonblock(pcm_, kBlocking) < 0 ||
            alsa_.setParams(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, kMonoChannels,
                            kAlsaSampleRate, kSoftResample, kLatencyMicros) < 0) {
            alsa_.close(pcm_);
            pcm_ = nullptr;
        }
    }
    ~PcmDevice() {
        if (pcm_ != nullptr) {
            alsa_.close(pcm_);
        }
    }
    PcmDevice(const PcmDevice&) = delete;
    PcmDevice& operator=(const PcmDevice&) = delete;

    bool ready() const { return pcm_ != nullptr; }
    snd_pcm_t* get() const { return pcm_; }

private:
    const AlsaLibrary& alsa_;
    snd_pcm_t* pcm_ = nullptr;
};

class AlsaTones : public Tones {
public:
    AlsaTones(AlsaLibrary alsa, Interrupts* interrupts) : alsa_(alsa), interrupts_(interrupts) {}
    ~AlsaTones() override {
        firstDevice_.reset();
        unloadAlsa(alsa_);
    }
    AlsaTones(const AlsaTones&) = delete;
    AlsaTones& operator=(const AlsaTones&) = delete;

    // Opens the device for the first signal; false when it cannot be had.
    bool openFirstDevice() {
        firstDevice_ = std::make_unique<PcmDevice>(alsa_);
        return firstDevice_->ready();
    }

    // The whole signal goes out as one stream of samples, so its second
    // tone starts exactly where the first ends; then the device plays out
    // what it holds before it is closed, unless an interrupt came. The
    // device is held only while a signal sounds.
    void play(std::span<const Tone> signal) override {
        const std::vector<std::int16_t> samples = squareWave(signal, kAlsaSampleRate);
        const std::unique_ptr<PcmDevice> device =
            firstDevice_ ? std::move(firstDevice_) : std::make_unique<PcmDevice>(alsa_);
        if (!device->ready() || samples.empty()) {
            return;
        }
        if (writeSamples(device->get(), samples) && !interrupted()) {
            alsa_.drain(device->get());
        } else {
            alsa_.drop(device->get());
        }
    }

private:
    bool interrupted() const { return interrupts_ != nullptr && interrupts_->pendingSignal() != 0; }

    // Underruns and signals are recovered from and writing goes on; false
    // on an error the device cannot recover from, or an interrupt.
    bool writeSamples(snd_pcm_t* pcm, const std::vector<std::int16_t>& samples) {
        std::size_t done = 0;
        while (done < samples.size()) {
            snd_pcm_sframes_t written =
                alsa_.writei(pcm, samples.data() + done, samples.size() - done);
            if (written < 0) {
                if (interrupted()) {
                    return false;
                }
                written = alsa_.recover(pcm, static_cast<int>(written), 1);
                if (written < 0) {
                    return false;
                }
                continue;
            }
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    AlsaLibrary alsa_;
    Interrupts* interrupts_;
    std::unique_ptr<PcmDevice> firstDevice_;
};

}  // namespace

std::unique_ptr<Tones> openAlsaTones(Interrupts* interrupts) {
    AlsaLibrary alsa = loadAlsa();
    if (alsa.handle == nullptr) {
        return nullptr;
    }
    alsa.setErrorHandler(quillfernSwallowAlsaMessage);
    // The device that decides whether ALSA can sound at all is the one the
    // first signal then plays on, so a system without a working default
    // device gets the next kind of tone rather than silence.
    auto tones = std::make_unique<AlsaTones>(alsa, interrupts);
    if (!tones->openFirstDevice()) {
        return nullptr;
    }
    return tones;
}

}  // namespace quillfern
