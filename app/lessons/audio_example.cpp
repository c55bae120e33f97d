/*
 * Plays one WAV through the engine and keeps the shown state in step with it. The first play()
 * hands the file to the engine, later ones only ask for playback, and from then on each change of
 * the meters runs follow(), which moves the position or ends playback. Pausing keeps the position
 * for the next play(), and a refusal stops the example and keeps its detail as the error.
 */
#include "app/lessons/audio_example.hpp"

#include "app/engine/asset_id.hpp"
#include "app/engine/wav.hpp"
#include "app/lessons/engine_ask.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// How near the end (or how far back) a backing position counts as the end (or as a new start).
constexpr double nearEnd = 0.04;

}  // namespace

// Bytes whose length cannot be read as WAV give 0 seconds.
AudioExample::AudioExample(RigController& controller, std::string name, std::vector<std::uint8_t> bytes,
                           QObject* parent)
    : QObject(parent), controller_(controller), name_(std::move(name)), bytes_(std::move(bytes)) {
    seconds_ = wavSeconds(bytes_).value_or(0.0);
}

AudioExample::~AudioExample() {
    *alive_ = false;
    stopListening();
}

const std::string& AudioExample::text() const {
    if (!text_) text_ = base64Of(bytes_);
    return *text_;
}

// The id is computed from the base64 text, so the first call also encodes the whole file.
const std::string& AudioExample::asset() const {
    if (!asset_) asset_ = assetIdOf(text());
    return *asset_;
}

QCoro::Task<> AudioExample::play() {
    if (playing_) co_return;
    if (!controller_.capabilities() || !controller_.capabilities()->backing) co_return;
    // This copy keeps the flag alive after the example is destroyed, so the coroutine can test it
    // on resuming before it touches a member.
    auto alive = alive_;
    if (!put_) {
        PutAsset put{.asset = asset(),
                     .name = name_,
                     .form = Form::pedal,
                     .finish = Finish{},
                     .layout = {},
                     .format = Format::wav,
                     .text = text()};
        auto asked = askEngine(controller_, std::move(put), true);
        std::optional<Reply> reply = co_await asked;
        if (!reply || !*alive) co_return;
        if (const Refused* refusal = refusalOf(*reply)) {
            refused(refusal->detail);
            co_return;
        }
        put_ = true;
    }
    // leave() may have run during the wait for the upload, and left_ is not reset afterwards.
    if (left_) co_return;
    // With 10 seconds, a position of 9.97 starts again at 0, while 9.5 continues from there.
    const double at = position_ >= seconds_ - nearEnd ? 0.0 : position_;
    position_ = at;
    playing_ = true;
    error_.reset();
    listen();
    emit changed();
    auto played = playFrom(at);
    co_await played;
}

QCoro::Task<> AudioExample::playFrom(double at) {
    auto alive = alive_;
    PlayBacking play{.asset = asset(), .at = at, .from = 0, .to = seconds_, .speed = speed_};
    auto asked = askEngine(controller_, std::move(play), true);
    std::optional<Reply> reply = co_await asked;
    if (!reply || !*alive) co_return;
    if (const Refused* refusal = refusalOf(*reply)) {
        refused(refusal->detail);
        co_return;
    }
    // The meters current when playback started still tell the old place.
    playedMeters_ = controller_.metersReceived();
}

void AudioExample::refused(const std::string& detail) {
    playing_ = false;
    stopListening();
    error_ = detail;
    emit changed();
}

QCoro::Task<> AudioExample::pause() {
    if (!playing_) co_return;
    playing_ = false;
    stopListening();
    emit changed();
    auto asked = askEngine(controller_, StopBacking{}, true);
    std::optional<Reply> reply = co_await asked;
    (void)reply;
}

void AudioExample::restart() {
    // Set before the meters report the jump; otherwise follow() without loop would take the step
    // back for the end.
    position_ = 0;
    emit changed();
    if (playing_) {
        auto played = playFrom(0);
        (void)played;
    }
}

void AudioExample::setLoop(bool on) {
    loop_ = on;
    emit changed();
}

// The engine learns the speed only with a playback request, so a running example is asked for
// again from its current position.
void AudioExample::setSpeed(double speed) {
    speed_ = std::clamp(speed, 0.5, 1.0);
    emit changed();
    if (playing_) {
        auto played = playFrom(position_);
        (void)played;
    }
}

void AudioExample::leave() {
    left_ = true;
    if (!playing_) return;
    playing_ = false;
    stopListening();
    controller_.request(StopBacking{}, true);
}

void AudioExample::dispose() {
    leave();
}

// Meters counted before playback was last asked for are skipped, since they still hold the old
// place.
void AudioExample::follow() {
    if (!playing_ || controller_.metersReceived() == playedMeters_) return;
    const std::optional<double> p = controller_.meters().backingPosition;
    if (!p || !std::isfinite(*p)) return;
    // Without loop, at position 5.0 a reading of 0.1 means the range wrapped and playback ends,
    // while 4.98 is within the tolerance and is simply followed.
    if (!loop_ && (*p >= seconds_ - nearEnd || *p < position_ - nearEnd)) {
        // The end, or the engine already went back to the start of the range.
        playing_ = false;
        stopListening();
        position_ = seconds_;
        emit changed();
        controller_.request(StopBacking{}, true);
        return;
    }
    position_ = *p;
    emit changed();
}

// The guard keeps a second connection from running follow() twice per change.
void AudioExample::listen() {
    if (listening_) return;
    playedMeters_ = controller_.metersReceived();
    listening_ = connect(&controller_, &RigController::metersChanged, this, [this] { follow(); });
}

void AudioExample::stopListening() {
    if (listening_) disconnect(listening_);
    listening_ = {};
}

}  // namespace ondrel::app
