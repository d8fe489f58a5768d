#pragma once

#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/AudioProcessor.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace sorvel::test {

// A sound source the test feeds by hand: it grants or refuses access as told, and hands the
// samples it is given to the processor while started.
class FedAudioSource final : public whisper::AudioProcessor::Source {
public:
    struct Control {
        bool allowed = true;
        bool failStart = false;
        int accessRequests = 0;
        // When set, access is answered only once it is set (a permission prompt).
        std::shared_ptr<async::Event> prompt;
        int starts = 0;
        int stops = 0;
        std::function<void(const float*, std::size_t)> deliver;

        void feed(const std::vector<float>& samples) {
            if (deliver) deliver(samples.data(), samples.size());
        }
    };

    explicit FedAudioSource(std::shared_ptr<Control> control)
        : m_control(std::move(control)) {}

    QCoro::Task<bool> requestAccess() override {
        const std::shared_ptr<Control> control = m_control;
        ++control->accessRequests;
        if (const std::shared_ptr<async::Event> prompt = control->prompt) co_await *prompt;
        co_return control->allowed;
    }
    void start(std::function<void(const float*, std::size_t)> deliver) override {
        if (m_control->failStart) throw std::runtime_error("the device went away");
        ++m_control->starts;
        m_control->deliver = std::move(deliver);
    }
    void stop() override {
        ++m_control->stops;
        m_control->deliver = nullptr;
    }

private:
    std::shared_ptr<Control> m_control;
};

// A processor over a fed source, and the source's control.
inline std::pair<std::unique_ptr<whisper::AudioProcessor>, std::shared_ptr<FedAudioSource::Control>>
fedProcessor() {
    auto control = std::make_shared<FedAudioSource::Control>();
    return {std::make_unique<whisper::AudioProcessor>(std::make_unique<FedAudioSource>(control)), control};
}

} // namespace sorvel::test
