/*
 * FakeHost hands out the FakeDevices a test has filled in, and building a stream on one of them
 * yields a FakeStream plus a FakeStreamRecord that the device keeps. Device and stream share that
 * record, so a test can still see what was built and started after the code under test has
 * destroyed the stream. The stream owns its sink; the record only lends out a raw pointer, valid
 * while the stream lives.
 */
#pragma once
// A hand-driven audio facility for unit tests: devices with scripted configurations, and streams
// whose sinks the test calls directly in place of the facility's audio threads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ondrel-studio-host/audio_facility.hpp"

namespace ondrel::host::testing {

struct FakeStreamRecord {
    bool input = false;
    StreamConfig config;
    StreamSink* sink = nullptr;
    bool started = false;
    bool alive = true;
};

class FakeStream final : public FacilityStream {
public:
    FakeStream(std::shared_ptr<FakeStreamRecord> record, std::unique_ptr<StreamSink> sink,
               std::optional<std::string> start_error)
        : record_(std::move(record)), sink_(std::move(sink)), start_error_(std::move(start_error)) {
        // Taken from the member, since the parameter of nearly the same name is null once it has
        // been moved from.
        record_->sink = sink_.get();
    }
    ~FakeStream() override {
        // This body runs before sink_ is destroyed, so the record drops its pointer before that
        // could dangle.
        record_->alive = false;
        record_->sink = nullptr;
    }
    // A scripted error leaves `started` false and stays in place, so a second call fails the same
    // way.
    Result<void> start() override {
        if (start_error_) return error(*start_error_);
        record_->started = true;
        return {};
    }

private:
    std::shared_ptr<FakeStreamRecord> record_;
    std::unique_ptr<StreamSink> sink_;
    std::optional<std::string> start_error_;
};

class FakeDevice final : public FacilityDevice {
public:
    std::optional<std::string> name_value;
    std::optional<std::string> id_value;
    std::optional<DeviceConfig> default_input, default_output;
    // An empty list is a successful answer with no configurations; nullopt makes ranges() fail
    // instead.
    std::optional<std::vector<ConfigRange>> input_ranges = std::vector<ConfigRange>{};
    std::optional<std::vector<ConfigRange>> output_ranges = std::vector<ConfigRange>{};
    std::optional<std::string> build_error;
    std::optional<std::string> start_error;
    // One entry for each successful build, oldest first; entries of destroyed streams stay, with
    // `alive` false.
    std::vector<std::shared_ptr<FakeStreamRecord>> streams;

    FakeDevice(std::string name, std::string id) : name_value(std::move(name)), id_value(std::move(id)) {}

    std::optional<std::string> name() const override { return name_value; }
    std::optional<std::string> id() const override { return id_value; }
    std::optional<DeviceConfig> default_config(bool input) const override {
        return input ? default_input : default_output;
    }
    Result<std::vector<ConfigRange>> ranges(bool input) const override {
        const auto& r = input ? input_ranges : output_ranges;
        if (!r) return error("cannot list");
        return *r;
    }
    Result<std::unique_ptr<FacilityStream>> build_stream(bool input, const StreamConfig& config,
                                                         std::unique_ptr<StreamSink> sink) override {
        // A refused build adds no record, and the sink handed in is destroyed on return.
        if (build_error) return error(*build_error);
        auto record = std::make_shared<FakeStreamRecord>();
        record->input = input;
        record->config = config;
        streams.push_back(record);
        // The start error is copied here, so changing it on the device later does not affect
        // streams already built.
        return std::unique_ptr<FacilityStream>(std::make_unique<FakeStream>(record, std::move(sink), start_error));
    }

    // The sink of the newest stream that is still alive, or null.
    StreamSink* sink() const {
        // Input and output streams share the list: with an input built first and an output second,
        // this gives the output's sink until that stream is destroyed, then the input's.
        for (auto it = streams.rbegin(); it != streams.rend(); ++it)
            if ((*it)->alive) return (*it)->sink;
        return nullptr;
    }
    // Unlike sink(), this gives the newest stream even when it is already destroyed; null only
    // when none was built.
    const FakeStreamRecord* record() const { return streams.empty() ? nullptr : streams.back().get(); }
};

class FakeHost final : public FacilityHost {
public:
    std::vector<std::shared_ptr<FakeDevice>> inputs, outputs;
    // Set apart from the lists: a default that is in neither list is not found by device_by_id.
    std::shared_ptr<FakeDevice> default_input, default_output;

    int refreshes = 0;

    std::string name() const override { return "fake"; }
    void refresh() override { ++refreshes; }
    DevicePtr default_device(bool input) override { return input ? default_input : default_output; }
    Result<std::vector<DevicePtr>> devices(bool input) override {
        std::vector<DevicePtr> list;
        for (const auto& d : input ? inputs : outputs) list.push_back(d);
        return list;
    }
    DevicePtr device_by_id(const std::string& id) override {
        // Inputs come first, so an id present in both lists gives the input's device; a device
        // without an id never matches.
        for (const auto* list : {&inputs, &outputs})
            for (const auto& d : *list)
                if (d->id_value == id) return d;
        return nullptr;
    }
};

inline ConfigRange range(std::uint16_t channels, std::uint32_t lowest, std::uint32_t highest,
                         SampleFormat format = SampleFormat::f32, std::optional<BufferSpan> buffer = std::nullopt) {
    // The buffer span goes before the format here, the reverse of the parameter order.
    return ConfigRange{channels, lowest, highest, buffer, format};
}

}  // namespace ondrel::host::testing
